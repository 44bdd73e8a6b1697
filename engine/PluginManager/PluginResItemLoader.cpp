#include "PluginManager/PluginResItemLoader.h"

#include <rapidjson/document.h>

#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginResItem.h"
#include "PluginManager/PluginTitleOptions.h"

PluginResItemLoader::PluginResItemLoader(std::string language, std::string builtinFolder, std::string userFolder)
    : PluginItemLoader(std::move(language), std::move(builtinFolder), std::move(userFolder)) {}

PluginResItemLoader::~PluginResItemLoader() = default;

std::unique_ptr<PluginItem> PluginResItemLoader::CreateItem(const rapidjson::Value& value) {
  std::unique_ptr<PluginItem> item = PluginItemLoader::CreateItem(value);
  auto* resource = dynamic_cast<PluginResItem*>(item.get());
  if (resource == nullptr) return item;
  auto description = value.FindMember("description");
  resource->mDescription = description != value.MemberEnd() ? Translate(description->value) : std::string();
  auto options = value.FindMember("options");
  if (options != value.MemberEnd()) {
    for (auto& option : ReadOptions(options->value)) resource->mOptions.push_back(option.release());
  }
  return item;
}

std::unique_ptr<PluginItem> PluginResItemLoader::NewItem() { return std::make_unique<PluginResItem>(); }

int32_t PluginResItemLoader::OptionTypeFromName(const std::string& name) { return ::OptionTypeFromName(name); }

std::unique_ptr<PluginOptions> PluginResItemLoader::AllocOption(int32_t type) {
  switch (type) {
    case kOptionFloat: return std::make_unique<PluginOptionsFloat>();
    case kOptionInt: return std::make_unique<PluginOptionsInt>();
    case kOptionBool: return std::make_unique<PluginOptionsBool>();
    case kOptionColor: return std::make_unique<PluginOptionsColor>();
    case kOptionText: return std::make_unique<PluginOptionsText>();
    case kOptionTitle: return std::make_unique<PluginOptionsTitle>();
    case kOptionTitleAttr: return std::make_unique<PluginOptionsTitleAttr>();
    case kOptionTitleColors: return std::make_unique<PluginOptionsTitleColors>();
    case kOptionTitleBorder: return std::make_unique<PluginOptionsTitleBorder>();
    case kOptionTitleShadow: return std::make_unique<PluginOptionsTitleShadow>();
    case kOptionTitleBkgrd: return std::make_unique<PluginOptionsTitleBkgrd>();
    case kOptionPos: return std::make_unique<PluginOptionsPos>();
    case kOptionSize: return std::make_unique<PluginOptionsSize>();
    case kOptionRect: return std::make_unique<PluginOptionsRect>();
    case kOptionSegments: return std::make_unique<PluginOptionsSegments>();
    case kOptionRange: return std::make_unique<PluginOptionsRange>();
    case kOptionTime: return std::make_unique<PluginOptionsTime>();
    case kOptionFArray: return std::make_unique<PluginOptionsFArray>();
    case kOptionIArray: return std::make_unique<PluginOptionsIArray>();
    case kOptionPicture: return std::make_unique<PluginOptionsPicture>();
    case kOptionAudio: return std::make_unique<PluginOptionsAudio>();
    case kOptionAngle: return std::make_unique<PluginOptionsAngle>();
    default: return nullptr;
  }
}

std::vector<std::unique_ptr<PluginOptions>> PluginResItemLoader::ReadOptions(const rapidjson::Value& options) {
  std::vector<std::unique_ptr<PluginOptions>> list;
  if (!options.IsArray()) return list;
  for (const rapidjson::Value& entry : options.GetArray()) {
    if (auto option = ReadOption(entry)) list.push_back(std::move(option));
  }
  return list;
}

std::unique_ptr<PluginOptions> PluginResItemLoader::ReadOption(const rapidjson::Value& entry) {
  if (!entry.IsObject()) return nullptr;
  auto type = entry.FindMember("type");
  if (type == entry.MemberEnd() || !type->value.IsString()) return nullptr;
  int32_t kind = OptionTypeFromName(std::string(type->value.GetString(), type->value.GetStringLength()));
  std::unique_ptr<PluginOptions> option = AllocOption(kind);
  if (!option) return nullptr;
  option->mType = kind;

  auto text = [&entry](const char* key) {
    auto member = entry.FindMember(key);
    return member != entry.MemberEnd() && member->value.IsString()
               ? std::string(member->value.GetString(), member->value.GetStringLength())
               : std::string();
  };
  auto flag = [&entry](const char* key, bool fallback) {
    auto member = entry.FindMember(key);
    return member != entry.MemberEnd() && member->value.IsBool() ? member->value.GetBool() : fallback;
  };
  auto title = entry.FindMember("title");
  option->mTitle = title != entry.MemberEnd() ? Translate(title->value) : std::string();
  option->mUuid = text("uuid");
  option->mLocation = text("location");
  option->mEditable = flag("editable", true);
  option->mAnimate = flag("animate", false);
  auto affect = entry.FindMember("affect");
  option->mAffect = affect != entry.MemberEnd() ? ParseOptionAffect(affect->value) : 0;

  ReadOptionMembers(*option, entry, mCurrentFolder);
  return option;
}
