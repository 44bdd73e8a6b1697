#pragma once
// A model catalogue for the benchmarks, as the model manager would register one: the options with
// their values and the model names given, and no packages (the benches read converted files).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ImageAI/ModelInfo.h"

class BenchCatalogue : public ModelInfo {
 public:
  using Options = std::vector<std::pair<std::string, std::vector<std::string>>>;
  BenchCatalogue(Options options, std::vector<std::string> names)
      : values_(std::move(options)), names_(std::move(names)) {
    for (const auto& option : values_) options_.push_back(option.first);
  }
  const std::vector<std::string>& GetOptions() const override { return options_; }
  std::vector<std::string> GetParameters(const std::string& option) const override {
    for (const auto& [name, values] : values_)
      if (name == option) return values;
    return {};
  }
  std::vector<std::string> GetModelNames() const override { return names_; }
  std::shared_ptr<ModelFile> OpenModelFile(const std::string&) const override { return nullptr; }
  std::string GetModelTag(const std::string&) const override { return ""; }
  std::string GetParamTitle(const std::string& value, const std::string&, const std::string&) const override {
    return value;
  }
  std::string GetParamDescription(const std::string&, const std::string&, const std::string&) const override {
    return "";
  }

 private:
  Options values_;
  std::vector<std::string> options_;
  std::vector<std::string> names_;
};
