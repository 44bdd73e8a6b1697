#include "ModelPackage/ModelInfoJson.h"

#include <rapidjson/document.h>

#include "Base/BVException.h"
#include "common/ImageAI/OnnxModelFile.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  throw SerializationException(message, "Unserialize", "modelinfojson", __LINE__);
}

std::string Text(const rapidjson::Value& value) {
  if (!value.IsString()) Fail("catalogue element is not a string");
  return std::string(value.GetString(), value.GetStringLength());
}

bool IsPairOfTexts(const rapidjson::Value& value) {
  return value.IsArray() && value.Size() >= 2 && value[0].IsString() && value[1].IsString();
}

}  // namespace

std::vector<std::string> ModelInfoJson::GetParameters(const std::string& option) const {
  auto found = parameters.find(option);
  return found == parameters.end() ? std::vector<std::string>() : found->second;
}

std::vector<std::string> ModelInfoJson::GetModelNames() const {
  std::vector<std::string> names;
  for (const auto& entry : models) names.push_back(entry.first);
  return names;
}

std::string ModelInfoJson::GetModelTag(const std::string& name) const {
  auto found = models.find(name);
  return found == models.end() ? std::string() : found->second.second;
}

std::string ModelInfoJson::GetModelFileName(const std::string& name) const {
  auto found = models.find(name);
  if (found == models.end()) return std::string();
  // The name is joined to the model folder: one that could leave it counts as none.
  return IsPlainModelFileName(found->second.first) ? found->second.first : std::string();
}

std::string ModelInfoJson::GetParamTitle(const std::string& value, const std::string& option,
                                         const std::string& language) const {
  auto key = titles.find(option + "_" + value);
  if (key == titles.end()) return value;
  auto entry = key->second.find(language);
  return entry == key->second.end() ? value : entry->second.first;
}

std::string ModelInfoJson::GetParamDescription(const std::string& value, const std::string& option,
                                               const std::string& language) const {
  auto key = titles.find(option + "_" + value);
  if (key == titles.end()) return "";
  auto entry = key->second.find(language);
  return entry == key->second.end() ? "" : entry->second.second;
}

rapidjson::Value ModelInfoJson::Serialize(rapidjson::Document&) { return rapidjson::Value(); }

void ModelInfoJson::Unserialize(const rapidjson::Value& value) {
  options.clear();
  parameters.clear();
  models.clear();
  titles.clear();
  if (!value.IsObject()) Fail("incorrect date type");
  auto arguments = value.FindMember("arguments");
  if (arguments == value.MemberEnd() || !arguments->value.IsObject())
    Fail("arguments field not found or incorrect date type");
  if (!value.HasMember("models")) Fail("no models fields fount");
  auto optionList = arguments->value.FindMember("options");
  if (optionList == arguments->value.MemberEnd() || !optionList->value.IsArray())
    Fail("options field not found or incorrect date type");
  for (const auto& option : optionList->value.GetArray()) options.push_back(Text(option));
  for (const std::string& option : options) {
    auto values = arguments->value.FindMember(rapidjson::Value(rapidjson::StringRef(option.c_str(), option.size())));
    if (values == arguments->value.MemberEnd() || !values->value.IsArray())
      Fail(StringFormat("%s field not found or incorrect date type", option.c_str()));
    std::vector<std::string> list;
    for (const auto& item : values->value.GetArray()) list.push_back(Text(item));
    parameters[option] = std::move(list);
  }
  const rapidjson::Value& modelObject = value["models"];
  if (modelObject.IsObject()) {
    for (const auto& model : modelObject.GetObject()) {
      if (!IsPairOfTexts(model.value)) Fail(StringFormat("model %s is not a file name and a tag", model.name.GetString()));
      models[Text(model.name)] = {Text(model.value[0]), Text(model.value[1])};
    }
  }
  auto titleObject = value.FindMember("titles");
  if (titleObject == value.MemberEnd() || !titleObject->value.IsObject()) return;
  for (const auto& title : titleObject->value.GetObject()) {
    if (!title.value.IsObject()) Fail(StringFormat("title %s is not an object", title.name.GetString()));
    std::map<std::string, std::pair<std::string, std::string>> languages;
    for (const auto& language : title.value.GetObject()) {
      if (!language.value.IsArray()) continue;
      if (!IsPairOfTexts(language.value)) Fail(StringFormat("title %s is not a title and a description", title.name.GetString()));
      languages.emplace(Text(language.name), std::make_pair(Text(language.value[0]), Text(language.value[1])));
    }
    if (!languages.empty()) titles.emplace(Text(title.name), std::move(languages));
  }
}
