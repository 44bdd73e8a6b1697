#pragma once
// ModelInfo: the catalogue of one category's models: its options in order, the admissible
// values of each, the model names and their display texts. Read-only once loaded, so any
// number of threads may read it.

#include <memory>
#include <string>
#include <vector>

class ModelFile;

class ModelInfo {
 public:
  virtual ~ModelInfo() = default;

  // Option names in catalogue order (for example style, scale, resolution).
  virtual const std::vector<std::string>& GetOptions() const = 0;
  // The admissible values of the option; empty for an option the catalogue lacks.
  virtual std::vector<std::string> GetParameters(const std::string& option) const = 0;
  // Every model name, ascending byte-wise.
  virtual std::vector<std::string> GetModelNames() const = 0;
  // The model's file object; null when it cannot be opened.
  virtual std::shared_ptr<ModelFile> OpenModelFile(const std::string& name) const = 0;
  // "" for a name the catalogue lacks.
  virtual std::string GetModelTag(const std::string& name) const = 0;
  // Value first, option second; the value itself when no title is known.
  virtual std::string GetParamTitle(const std::string& value, const std::string& option,
                                    const std::string& language) const = 0;
  // "" when no description is known.
  virtual std::string GetParamDescription(const std::string& value, const std::string& option,
                                          const std::string& language) const = 0;
};
