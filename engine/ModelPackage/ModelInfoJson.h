#pragma once
// ModelInfoJson: a model catalogue read from JSON ("arguments" with "options" and one value list
// per option, "models" name -> [file, tag], optional "titles"). Read-only once loaded; any number
// of threads may read it. Opening model files is left to the platform's subclass.

#include <rapidjson/fwd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/SerializationBase.h"
#include "common/ImageAI/ModelInfo.h"

class ModelInfoJson : public ModelInfo, public SerializationBase {
 public:
  const std::vector<std::string>& GetOptions() const override { return options; }
  std::vector<std::string> GetParameters(const std::string& option) const override;
  std::vector<std::string> GetModelNames() const override;
  std::string GetModelTag(const std::string& name) const override;
  std::string GetParamTitle(const std::string& value, const std::string& option,
                            const std::string& language) const override;
  std::string GetParamDescription(const std::string& value, const std::string& option,
                                  const std::string& language) const override;

  // A catalogue is never written: a null value.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Throws SerializationException on a malformed catalogue; a non-string element or a model or
  // title entry with fewer than two strings is refused the same way.
  void Unserialize(const rapidjson::Value& value) override;

  // The model's package file name; "" for an unknown name and for one that is no plain file
  // name (IsPlainModelFileName).
  std::string GetModelFileName(const std::string& name) const;

 protected:
  std::vector<std::string> options;
  std::map<std::string, std::vector<std::string>> parameters;
  std::map<std::string, std::pair<std::string, std::string>> models;
  std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> titles;
};
