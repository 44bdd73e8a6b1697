#pragma once
// A model catalogue for the benchmarks, as the model manager would register one: the options with
// their values and the model names given, and no packages (the benches read converted files).

#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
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

// The options and model names of a packed catalogue (config/<file> of a packed bundle, as the model
// manager reads it); false when it is missing or not of that shape.
inline bool ReadPackedCatalogue(const std::string& path, BenchCatalogue::Options& options,
                                std::vector<std::string>& names) {
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("arguments") || !doc["arguments"].IsObject() ||
      !doc["arguments"].HasMember("options") || !doc["arguments"]["options"].IsArray() || !doc.HasMember("models") ||
      !doc["models"].IsObject())
    return false;
  for (const auto& option : doc["arguments"]["options"].GetArray()) {
    if (!option.IsString() || !doc["arguments"].HasMember(option.GetString()) ||
        !doc["arguments"][option.GetString()].IsArray())
      return false;
    std::vector<std::string> values;
    for (const auto& value : doc["arguments"][option.GetString()].GetArray())
      if (value.IsString()) values.emplace_back(value.GetString());
    options.push_back({option.GetString(), values});
  }
  for (auto it = doc["models"].MemberBegin(); it != doc["models"].MemberEnd(); ++it) names.emplace_back(it->name.GetString());
  return true;
}
