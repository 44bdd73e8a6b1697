#pragma once
// Text items and their resources.
//
// A text item (TextResItem) is an entity of the text item folder with three keys of its own:
// "style_file" (a file beside the entity file), "donghua" (held, unused) and "category" ("text",
// "sticker" or "shape" in any letter case; none: text; anything else drops the entity).
// TextResource is the effect resource of one item; the child resources are the fixed kinds of a
// text item's parts, one process-wide list of seven.
//
// The parts' effect classes are built by the text part module, which registers a factory per
// child kind (SetTextChildFactory); a child resource without one throws BVException when asked
// for its effect, rather than making an effect that is not there.
//
// Threads: the process-wide state (item root, child list, subtitle resource, factories) is
// written during set-up, before items are used, and read afterwards.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/EffectResource.h"
#include "PluginManager/PluginResItem.h"
#include "PluginManager/PluginResItemLoader.h"

class Effect;
class PluginItemRoot;

using TextItemKind = int32_t;  // 0 text, 1 sticker, 2 shape, 3 unknown

class TextResItem : public PluginResItem {
 public:
  ~TextResItem() override;

  std::string mStyleFile;  // relative to the entity file's folder; empty when absent
  TextItemKind mKind = 0;
  int32_t mDonghua = 0;
};

class TextResItemLoader : public PluginResItemLoader {
 public:
  using PluginResItemLoader::PluginResItemLoader;
  ~TextResItemLoader() override;

  // The base item plus the text keys; null for an entity the base refuses or of unknown kind.
  std::unique_ptr<PluginItem> CreateItem(const rapidjson::Value& value) override;
  std::unique_ptr<PluginItem> NewItem() override;
};

// Loads the item root over the folders and keeps it process-wide (a later load replaces it).
PluginItemRoot* LoadTextItems(const std::string& language, const std::string& builtinFolder,
                              const std::string& userFolder);
PluginItemRoot* GetTextItemRoot();
// Replaces the process-wide root (null drops it).
void SetTextItemRoot(std::unique_ptr<PluginItemRoot> root);

PluginItem* FindTextItemByName(const std::string& name);
PluginItem* FindTextItemByName(const char* name);
std::string TextTranslate(const std::string& group, const std::string& key);
std::string TextTranslate(const std::string& key);
void EnumerateTextNames(const std::function<void(const std::string&)>& visit);
// The first item named "default_text03" (any letter case), tabs in order, a tab's own items
// before its groups'.
PluginItem* FindDefaultTextItem();

class TextResource : public VideoEffectResource {
 public:
  TextResource();
  ~TextResource() override;

  bool Init(const std::string& path) override;
  // Stores the path relative to the resource base folder.
  bool Open(const std::string& path);
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
  // A text resource is made again from its item: nothing is written or read.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  bool HasVideo() const override { return true; }
  bool HasAudio() const override { return false; }
  bool HasText() const override { return kind_ == 0; }
  // Effects of a text resource come through its block attributes.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
  // The item's own effect by kind (text item, sticker, shape), named after the title; empty for
  // another kind.
  static std::vector<std::shared_ptr<Effect>> CreateMainEffects(const std::shared_ptr<TextResource>& resource,
                                                                const std::shared_ptr<IBlockDuration>& duration);
  // A block of the default duration: the main effect, a mask (text items only here), no
  // transform and a blender, in a video attribute.
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttribute(const std::shared_ptr<EventManagerSender>& context,
                                                             bool withoutAudio) override;
  // The same with a mask for every kind, in a text attribute.
  std::shared_ptr<IBlockAttribute> CreateTextBlockAttribute(const std::shared_ptr<EventManagerSender>& context) override;

  const std::string& GetItemName() const { return itemName_; }
  const std::string& GetStyleFile() const { return styleFile_; }
  TextItemKind GetKind() const { return kind_; }
  void SetKind(TextItemKind kind) { kind_ = kind; }
  void SetItemName(const std::string& name) { itemName_ = name; }
  void SetStyleFile(const std::string& path) { styleFile_ = path; }

 private:
  std::string itemName_;
  std::string styleFile_;  // the entity file's folder + "/" + the item's style file
  TextItemKind kind_ = 0;
};

// Kinds of the text item's parts, in the order of the process-wide child list.
enum class TextChildKind { kChar = 0, kBorder, kShadow, kBase, kAttr, kTrans, kBkgrd };

class TextChildResource : public EffectResource {
 public:
  explicit TextChildResource(TextChildKind kind);
  ~TextChildResource() override;

  bool Init(const std::string& path) override { return Open(path); }
  bool Open(const std::string&) { return true; }
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override { return image; }
  void CancelCreateThumbnail(std::shared_ptr<HostImage>&) override {}
  rapidjson::Value Serialize(rapidjson::Document&) override { return rapidjson::Value(); }
  void Unserialize(const rapidjson::Value&) override {}
  // The part's effect, made from this resource with no owner; the duration is not used.
  // BVException while no factory is registered for the kind.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
  void setUUIDs(const std::string& uuid) { SetUUID(uuid); }
  TextChildKind Kind() const { return kind_; }

 private:
  TextChildKind kind_;
};

#define TEXT_CHILD_RESOURCE(Name, Base, KindValue)         \
  class Name : public Base {                               \
   public:                                                 \
    Name() : Base(KindValue) {}                            \
                                                           \
   protected:                                              \
    explicit Name(TextChildKind kind) : Base(kind) {}      \
  };

TEXT_CHILD_RESOURCE(TextBkgrdRes, TextChildResource, TextChildKind::kBkgrd)
TEXT_CHILD_RESOURCE(TextPlaceholderRes, TextChildResource, TextChildKind::kBase)
TEXT_CHILD_RESOURCE(TextBaseRes, TextPlaceholderRes, TextChildKind::kBase)
TEXT_CHILD_RESOURCE(TextAttrRes, TextPlaceholderRes, TextChildKind::kAttr)
TEXT_CHILD_RESOURCE(TextTransRes, TextPlaceholderRes, TextChildKind::kTrans)
TEXT_CHILD_RESOURCE(TextCharChildRes, TextChildResource, TextChildKind::kChar)
TEXT_CHILD_RESOURCE(TextBorderChildRes, TextChildResource, TextChildKind::kBorder)
TEXT_CHILD_RESOURCE(TextShadowChildRes, TextChildResource, TextChildKind::kShadow)
#undef TEXT_CHILD_RESOURCE

// Makes the part effect of one kind from its resource, with a null owner.
using TextChildFactory = std::function<std::shared_ptr<Effect>(std::shared_ptr<TextChildResource>)>;
void SetTextChildFactory(TextChildKind kind, TextChildFactory factory);

// The seven child resources, made once: char, border, shadow, base, attr, trans, bkgrd.
const std::vector<std::shared_ptr<EffectResource>>& GetTextChildResources();
