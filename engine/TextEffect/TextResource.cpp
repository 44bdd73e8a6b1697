#include "TextEffect/TextResource.h"

#include <rapidjson/document.h>

#include <mutex>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/TextAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "MaskEffect/MaskMainRes.h"
#include "TextEffect/TextRenderEffect.h"
#include "TextEffect/TextShapeEffect.h"
#include "TextEffect/TextStickerEffect.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "PluginManager/PluginItemGroup.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginItemTab.h"
#include "PluginManager/PluginLoad.h"
#include "TextEngine/FontManager.h"

namespace {

std::unique_ptr<PluginItemRoot>& Root() {
  static std::unique_ptr<PluginItemRoot> root;
  return root;
}

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

TextChildFactory& Factory(TextChildKind kind) {
  static TextChildFactory factories[7];
  return factories[static_cast<int>(kind)];
}

bool EqualsIgnoringCase(const std::string& a, const char* b) { return brevanto::equal_ignore_case(a, b); }

}  // namespace

TextResItem::~TextResItem() = default;

TextResItemLoader::~TextResItemLoader() = default;

std::unique_ptr<PluginItem> TextResItemLoader::NewItem() { return std::make_unique<TextResItem>(); }

std::unique_ptr<PluginItem> TextResItemLoader::CreateItem(const rapidjson::Value& value) {
  std::unique_ptr<PluginItem> item = PluginResItemLoader::CreateItem(value);
  auto* text = dynamic_cast<TextResItem*>(item.get());
  if (text == nullptr) return nullptr;
  if (value.IsObject()) {
    auto style = value.FindMember("style_file");
    if (style != value.MemberEnd() && style->value.IsString()) text->mStyleFile = style->value.GetString();
    auto donghua = value.FindMember("donghua");
    if (donghua != value.MemberEnd() && donghua->value.IsInt()) text->mDonghua = donghua->value.GetInt();
    auto category = value.FindMember("category");
    if (category != value.MemberEnd()) {
      const std::string c = category->value.IsString() ? category->value.GetString() : "";
      if (EqualsIgnoringCase(c, "sticker")) {
        text->mKind = 1;
      } else if (EqualsIgnoringCase(c, "shape")) {
        text->mKind = 2;
      } else if (EqualsIgnoringCase(c, "text")) {
        text->mKind = 0;
      } else {
        text->mKind = 3;
      }
    }
  }
  if (text->mKind == 3) return nullptr;
  return item;
}

PluginItemRoot* LoadTextItems(const std::string& language, const std::string& builtinFolder,
                              const std::string& userFolder) {
  TextResItemLoader loader(language, builtinFolder, userFolder);
  Root() = loader.LoadRoot();
  return Root().get();
}

PluginItemRoot* GetTextItemRoot() { return Root().get(); }

void SetTextItemRoot(std::unique_ptr<PluginItemRoot> root) { Root() = std::move(root); }

PluginItem* FindTextItemByName(const std::string& name) {
  if (!Root()) return nullptr;
  return PluginFindItemByName(Root().get(), name);
}

PluginItem* FindTextItemByName(const char* name) {
  if (!Root() || name == nullptr) return nullptr;
  return PluginFindItemByName(Root().get(), name);
}

std::string TextTranslate(const std::string& group, const std::string& key) {
  if (!Root()) return key;
  return PluginTranslate(Root().get(), group, key);
}

std::string TextTranslate(const std::string& key) {
  if (!Root()) return key;
  return PluginTranslate(Root().get(), key);
}

void EnumerateTextNames(const std::function<void(const std::string&)>& visit) {
  if (!Root() || !visit) return;
  PluginFindItem(Root().get(), [&visit](PluginItem* item) {
    visit(item->mName);
    return false;
  });
}

PluginItem* FindDefaultTextItem() {
  PluginItem* found = nullptr;
  PluginFindItem(Root().get(), [&found](PluginItem* item) {
    if (!EqualsIgnoringCase(item->mName, "default_text03")) return false;
    found = item;
    return true;
  });
  return found;
}

TextResource::TextResource() {
  SetLoaded(false);
  SetType(ResourceType::TEXT);
  SetDuration(TimeKey(5000.0));
}

TextResource::~TextResource() = default;

bool TextResource::Init(const std::string& path) { return Open(path); }

bool TextResource::Open(const std::string& path) {
  SetRelativePath(path);
  return true;
}

std::shared_ptr<HostImage> TextResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void TextResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

rapidjson::Value TextResource::Serialize(rapidjson::Document&) { return rapidjson::Value(); }

void TextResource::Unserialize(const rapidjson::Value&) {}

std::shared_ptr<Effect> TextResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) { return nullptr; }

std::vector<std::shared_ptr<Effect>> TextResource::CreateMainEffects(const std::shared_ptr<TextResource>& resource,
                                                                     const std::shared_ptr<IBlockDuration>& duration) {
  if (!resource) return {};
  const TimeKey length = duration ? duration->GetPlayDuration() : resource->GetDefaultDuration();
  std::shared_ptr<Effect> effect;
  switch (resource->GetKind()) {
    case 0:
      effect = std::make_shared<TextMainEffect>(resource, nullptr, length);
      break;
    case 1:
      effect = std::make_shared<TextStickerEffect>(resource, nullptr, length);
      break;
    case 2:
      effect = std::make_shared<TextShapeEffect>(resource, nullptr, length);
      break;
    default:
      return {};
  }
  effect->SetTitle(resource->TitleRef());
  return {effect};
}

namespace {

std::shared_ptr<BlockAttribute> MakeTextBlock(const std::shared_ptr<TextResource>& self,
                                              const std::shared_ptr<EventManagerSender>& context, bool textAttribute) {
  const TimeKey length = self->GetDefaultDuration();
  std::shared_ptr<IBlockDuration> duration = BlockDuration::Create(length, false, nullptr);
  EffectMap lists;
  lists[kAttributeEffectBase] = TextResource::CreateMainEffects(self, duration);
  lists[kAttributeEffectMask] = {};
  if (textAttribute || self->GetKind() == 0) {
    if (auto mask = std::make_shared<MaskMainRes>()->CreateEffect(duration)) lists[kAttributeEffectMask].push_back(mask);
  }
  lists[kAttributeEffectTransform] = {};
  if (auto blender = std::make_shared<BlenderResource>()->CreateEffect(duration)) {
    lists[kAttributeEffectComposite].push_back(blender);
  }
  std::shared_ptr<MediaAttribute> attribute;
  if (textAttribute) {
    attribute = std::make_shared<TextAttribute>(self, nullptr, std::move(lists), nullptr);
  } else {
    attribute = std::make_shared<VideoAttribute>(self, nullptr, std::move(lists), nullptr);
  }
  return BlockAttribute::Create(context, length, false, std::vector<std::shared_ptr<MediaAttribute>>{attribute});
}

}  // namespace

std::shared_ptr<IBlockAttribute> TextResource::CreateVideoBlockAttribute(
    const std::shared_ptr<EventManagerSender>& context, bool) {
  return MakeTextBlock(std::static_pointer_cast<TextResource>(shared_from_this()), context, false);
}

std::shared_ptr<IBlockAttribute> TextResource::CreateTextBlockAttribute(
    const std::shared_ptr<EventManagerSender>& context) {
  return MakeTextBlock(std::static_pointer_cast<TextResource>(shared_from_this()), context, true);
}

TextChildResource::TextChildResource(TextChildKind kind) : kind_(kind) {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
}

TextChildResource::~TextChildResource() = default;

std::shared_ptr<Effect> TextChildResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  TextChildFactory factory;
  {
    std::lock_guard<std::mutex> guard(FactoryMutex());
    factory = Factory(kind_);
  }
  if (!factory) {
    throw BVException("the text part effect of this kind is not available", "TextChildResource::CreateEffect",
                      __FILE__, __LINE__);
  }
  return factory(std::static_pointer_cast<TextChildResource>(shared_from_this()));
}

void SetTextChildFactory(TextChildKind kind, TextChildFactory factory) {
  std::lock_guard<std::mutex> guard(FactoryMutex());
  Factory(kind) = std::move(factory);
}

const std::vector<std::shared_ptr<EffectResource>>& GetTextChildResources() {
  static const std::vector<std::shared_ptr<EffectResource>> list = [] {
    std::vector<std::shared_ptr<EffectResource>> out;
    auto add = [&out](std::shared_ptr<TextChildResource> r, const char* uuid) {
      r->setUUIDs(uuid);
      out.push_back(std::move(r));
    };
    add(std::make_shared<TextCharChildRes>(), "345a1cda-8f81-403b-9b15-c817dd2b2424");
    add(std::make_shared<TextBorderChildRes>(), "b29cb935-d2e8-4326-a63e-ef3135fce266");
    add(std::make_shared<TextShadowChildRes>(), "b117b3b6-d052-4698-a7f1-b26bfd084e85");
    add(std::make_shared<TextBaseRes>(), "77fceb92-5cfd-40c6-ad14-f730a6a1b43f");
    add(std::make_shared<TextAttrRes>(), "1b2d0bd0-b0d5-4ec0-b0d3-3a412e8317f5");
    add(std::make_shared<TextTransRes>(), "cbafd54f-4f24-4079-98de-4bb7b1683b8c");
    add(std::make_shared<TextBkgrdRes>(), "87237b6a-48a5-4469-8ba8-42f744fd96c6");
    return out;
  }();
  return list;
}
