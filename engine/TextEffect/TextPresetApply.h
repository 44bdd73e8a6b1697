#pragma once
// Moving looks between text items and text presets: a preset made from a text item's parts,
// a preset applied part by part, and the placeholder style (the remembered look of items made
// from the default text resource, "<user presets>/entity/placeholder.json").
//
// The part classes belong to the text part module; the operations are written over them as the
// template TextPresetApplier<BaseInfo, CharPart, Border, Shadow, Bkgrd>, which that module
// instantiates with its classes. What each part offers is named at each use below.
//
// Threads: none; everything runs on the thread that edits text items.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Base/StringUtils.h"
#include "Base/TimeKey.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"
#include "TextEffect/TextPreset.h"
#include "TextEffect/TextRenderEffect.h"

class EffectResource;

inline constexpr const char* kDefaultTextResourceUuid = "Text@96c768f8-0257-4ea9-8d78-e1923827f5e5";

bool IsDefaultTextEffect(const Effect* effect);
bool IsDefaultTextResource(const EffectResource* resource);
// The placeholder item (made on the first call after the presets were loaded); null before.
TextPresetItem* LoadPlaceholderPreset();
// A texture colour type whose picture is gone falls back to colour type 0 without picture.
void CheckPlaceholderTexture(TextPresetItem* item);
// "<user presets>/entity/placeholder.json"; empty without a preset root or user folder.
std::string PlaceholderPresetPath();
// Writes the placeholder as pretty JSON; failures are swallowed.
void WritePlaceholderPreset(TextPresetItem* item);
// The characters of current followed by those of previous past current's length.
std::vector<brevanto::CharData> MergePlaceholderChars(const std::vector<brevanto::CharData>& current,
                                                      const std::vector<brevanto::CharData>& previous);

template <typename BaseInfo, typename CharPart, typename Border, typename Shadow, typename Bkgrd>
struct TextPresetApplier {
  template <typename T>
  static std::shared_ptr<T> As(const std::shared_ptr<Effect>& e) {
    return std::dynamic_pointer_cast<T>(e);
  }

  // BaseInfo: CharsAtTime, TexturePathAtTime, IsLayoutPart, DirectionAtTime, AlignmentAtTime.
  // CharPart: followsBaseChars, PatternAtTime. Border, Shadow, Bkgrd: see the preset parts'
  // SetFromEffect.
  static std::unique_ptr<TextPresetItem> CreateTextPresetFromEffect(Effect* child, const TimeKey& time) {
    auto* owner = child ? dynamic_cast<TextMainEffect*>(child->GetParentEffect().get()) : nullptr;
    if (owner == nullptr) return nullptr;
    auto children = owner->GetChildren();
    auto item = std::make_unique<TextPresetItem>();
    item->mUuid = GenerateUUID();
    item->mIsUser = true;
    if (!children.empty()) {
      if (auto base = As<BaseInfo>(children[0])) {
        const TitleData data = base->CharsAtTime(time);
        item->chars.SetFromTitleData(data);
        item->attris.SetFromTitleData(data);
        item->attris.setImage(base->TexturePathAtTime(time));
      }
    }
    for (auto& c : children) {
      if (auto bkgrd = As<Bkgrd>(c)) {
        item->bkgrd.SetFromEffect(*bkgrd, time);
        continue;
      }
      if (auto layout = As<BaseInfo>(c); layout && layout->IsLayoutPart()) {
        item->attris.setLayout(layout->DirectionAtTime(time).dir, layout->AlignmentAtTime(time));
      }
      if (auto chars = As<CharPart>(c); chars && !chars->followsBaseChars()) {
        auto part = std::make_unique<TextPresetAttris>();
        part->SetFromTitlePattern(chars->PatternAtTime(time));
        item->items.push_back(std::move(part));
      } else if (auto border = As<Border>(c)) {
        auto part = std::make_unique<TextPresetBorder>();
        part->SetFromEffect(*border, time);
        item->items.push_back(std::move(part));
      } else if (auto shadow = As<Shadow>(c)) {
        auto part = std::make_unique<TextPresetShadow>();
        part->SetFromEffect(*shadow, time);
        item->items.push_back(std::move(part));
      }
    }
    return item;
  }

  // BaseInfo: ApplyPresetChars(chars, attris), SetDirectionAtTime, SetAlignmentAtTime.
  // CharPart, Border, Shadow, Bkgrd: ApplyPreset(part or null, time).
  static void ApplyTextPreset(Effect* effect, TextPresetItem* item, const TimeKey& time) {
    auto* text = dynamic_cast<TextMainEffect*>(effect);
    if (text == nullptr || item == nullptr) return;
    auto children = text->GetChildren();
    if (children.empty()) return;
    if (auto base = As<BaseInfo>(children[0])) base->ApplyPresetChars(item->chars, item->attris);
    int colours = 0, borders = 0, shadows = 0;
    for (size_t i = 1; i < children.size(); ++i) {
      auto& c = children[i];
      if (auto chars = As<CharPart>(c)) {
        if (!chars->followsBaseChars()) chars->ApplyPreset(item->AttrisAt(colours++), time);
        continue;
      }
      if (auto layout = As<BaseInfo>(c); layout && layout->IsLayoutPart()) {
        layout->SetDirectionAtTime(TitleDirection(item->attris.direction()), time);
        layout->SetAlignmentAtTime(item->attris.alignment(), time);
      }
      if (auto border = As<Border>(c)) {
        border->ApplyPreset(item->BorderAt(borders++), time);
      } else if (auto shadow = As<Shadow>(c)) {
        shadow->ApplyPreset(item->ShadowAt(shadows++), time);
      } else if (auto bkgrd = As<Bkgrd>(c)) {
        bkgrd->ApplyPreset(&item->bkgrd, time);
      }
    }
  }

  static void ApplyTextPresetFromChild(Effect* child, TextPresetItem* item, const TimeKey& time) {
    if (child == nullptr || item == nullptr) return;
    auto owner = child->GetParentEffect();
    if (owner) ApplyTextPreset(owner.get(), item, time);
  }

  static void ApplyTextPresetByUUID(Effect* child, const std::string& uuid, const TimeKey& time) {
    PluginItemRoot* root = TextPresetItemLoader::Instance();
    if (root == nullptr) return;
    ApplyTextPresetFromChild(child, dynamic_cast<TextPresetItem*>(PluginFindItemByUUID(root, uuid)), time);
  }

  static void UpdatePlaceholderFromEffect(Effect* effect, TextPresetItem* placeholder, const TimeKey& time) {
    auto* text = dynamic_cast<TextMainEffect*>(effect);
    if (text == nullptr || placeholder == nullptr) return;
    auto children = text->GetChildren();
    const TimeKey zero(0.0);
    if (!children.empty()) {
      if (auto base = As<BaseInfo>(children[0])) {
        const TitleData data = base->CharsAtTime(zero);
        placeholder->attris.SetFromTitleData(data);
        placeholder->attris.setImage(base->TexturePathAtTime(zero));
        placeholder->chars.SetChars(MergePlaceholderChars(data.chars, placeholder->chars.chars()));
      }
    }
    if (children.size() > 1) {
      if (auto layout = As<BaseInfo>(children[1])) {
        placeholder->attris.setLayout(layout->DirectionAtTime(zero).dir, layout->AlignmentAtTime(zero));
      }
    }
    for (auto& c : children) {
      if (auto border = As<Border>(c)) {
        if (auto* part = placeholder->BorderAt(0)) part->SetFromEffect(*border, time);
      } else if (auto shadow = As<Shadow>(c)) {
        if (auto* part = placeholder->ShadowAt(0)) part->SetFromEffect(*shadow, time);
      }
    }
  }

  static Effect* OwnerOrSelf(Effect* effect) {
    if (effect == nullptr) return nullptr;
    auto owner = effect->GetParentEffect();
    return owner ? owner.get() : effect;
  }

  static void SavePlaceholderPreset(Effect* effect, const TimeKey& time) {
    Effect* text = OwnerOrSelf(effect);
    if (dynamic_cast<TextMainEffect*>(text) == nullptr || !IsDefaultTextEffect(text)) return;
    TextPresetItem* placeholder = LoadPlaceholderPreset();
    if (placeholder == nullptr || TextPresetItemLoader::Instance() == nullptr) return;
    UpdatePlaceholderFromEffect(text, placeholder, time);
    WritePlaceholderPreset(placeholder);
  }

  static void ApplyPlaceholderPreset(Effect* effect, const TimeKey& time) {
    Effect* text = OwnerOrSelf(effect);
    if (text != nullptr && IsDefaultTextEffect(text)) ApplyTextPreset(text, LoadPlaceholderPreset(), time);
  }
};
