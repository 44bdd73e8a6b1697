// The model catalogue, read from a file as the model manager does, then every query.
#include "FuzzTarget.h"
#include "ModelPackage/ModelInfoJson.h"

namespace model_catalogue {
// Load parses the file, and the target then feeds each option and value it lists back into the
// lookups. The override hands out no model file, so only the catalogue's JSON is exercised.
class Catalogue : public ModelInfoJson {
 public:
  std::shared_ptr<ModelFile> OpenModelFile(const std::string&) const override { return nullptr; }
};
}  // namespace model_catalogue

ZENTIQ_FUZZ_TARGET(model_catalogue) {
  const std::string path = fuzz::Scratch() + "/catalogue.json";
  fuzz::WriteFile(path, data, size);
  model_catalogue::Catalogue catalogue;
  // Only Load may throw, which counts as a refused input; an exception from the queries below
  // leaves the target uncaught.
  try {
    catalogue.Load(path);
  } catch (...) {
    return 0;
  }
  for (const std::string& option : catalogue.GetOptions()) {
    for (const std::string& value : catalogue.GetParameters(option)) {
      catalogue.GetParamTitle(value, option, "en");
      catalogue.GetParamDescription(value, option, "de");
    }
  }
  for (const std::string& name : catalogue.GetModelNames()) {
    catalogue.GetModelTag(name);
    catalogue.GetModelFileName(name);
  }
  return 0;
}
