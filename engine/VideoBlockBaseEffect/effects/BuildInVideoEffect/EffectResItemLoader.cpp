/*
 * Turns the JSON entities of an effect folder into effect items and finds an item's place in the
 * menu. CreateItem checks the shader key first, lets the base loader make the item, and then adds
 * the keys that only shader effects have.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/EffectResItemLoader.h"

#include <rapidjson/document.h>

#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/PluginItemTab.h"

namespace {

// A number stored as text, such as "5", counts as absent and gives the fallback.
double NumberOr(const rapidjson::Value& object, const char* key, double fallback) {
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : fallback;
}

}  // namespace

EffectResItemLoader::EffectResItemLoader(const std::string& language, const std::string& builtinFolder)
    : PluginResItemLoader(language, builtinFolder, std::string()) {}

EffectResItemLoader::~EffectResItemLoader() = default;

std::unique_ptr<PluginItem> EffectResItemLoader::NewItem() { return std::make_unique<EffectResItem>(); }

std::unique_ptr<PluginItem> EffectResItemLoader::CreateItem(const rapidjson::Value& value) {
  if (!value.IsObject()) return nullptr;
  // Without a shader there is nothing to run; the entity is skipped like any unreadable one.
  auto shader = value.FindMember("shader");
  if (shader == value.MemberEnd() || !shader->value.IsString()) return nullptr;
  std::unique_ptr<PluginItem> item = PluginResItemLoader::CreateItem(value);
  // The cast also turns a null from the base loader into a null here, so both cases end in
  // refusal.
  auto* effectItem = dynamic_cast<EffectResItem*>(item.get());
  if (effectItem == nullptr) return nullptr;
  effectItem->shader = shader->value.GetString();
  auto generator = value.FindMember("generator");
  // Only a JSON true counts; 1 or "true" gives false.
  effectItem->generator = generator != value.MemberEnd() && generator->value.IsBool() && generator->value.GetBool();
  effectItem->duration = NumberOr(value, "duration", -1.0);
  effectItem->minDuration = NumberOr(value, "minDur", -1.0);
  effectItem->maxDuration = NumberOr(value, "maxDur", -1.0);
  return item;
}

std::vector<std::string> GetFoldersAndMenu(const PluginItem* item, std::string* folder) {
  if (item == nullptr) return {};
  // The group is looked at first. A group without a tab still gives its title but leaves folder
  // untouched.
  if (item->mGroup != nullptr) {
    if (folder && item->mGroup->mTab) *folder = item->mGroup->mTab->mTitle;
    return {item->mGroup->mTitle};
  }
  if (folder && item->mTab) *folder = item->mTab->mTitle;
  return {};
}
