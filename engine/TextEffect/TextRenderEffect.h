#pragma once
// The text effects' common base, the text item and the base of its part effects.
//
// TextEffectBase: a video effect with the slots the on-screen transform control drives (control
// edits, transform read and write, kind queries, the position curve) and typed accessors of the
// effect's own settings. Text items, subtitles, stickers and shapes derive from it.
//
// TextMainEffect (a title): its settings live in child effects made on the first GetChildren
// from the fixed child resources: 0 characters, 1 layout, 2 transform (base-info parts), then one
// child per colours, border or shadow option of the item, last the background. Each frame it
// reads the children at the frame time into its TextDataHolder, wraps the frame's framebuffer in
// a TextGpuSurface and lets the children draw from last to first, so the background goes under
// everything and the characters over everything.
//
// TextChildEffect: the base of the parts. Besides the drawing slots it declares the reads and
// writes the text item makes on its base-info parts; a part that is no base-info part keeps the
// defaults, which throw BVException, so a mismatch fails loudly.
//
// Threads: Render and SaveSnapshot run on a render thread with its GL context current and hold
// the item lock (not re-entrant); children are created before the lock is taken, under it.
// Editing runs on the UI thread; settings guard themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Attribute/VideoEffect.h"
#include "Base/PairF.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "TextEffect/TextDataHolder.h"
#include "TextEffect/TextGpuSurface.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/TitleData.h"
#include "plugin_base/TitleDirection.h"

class AttributeCommand;
class AttributeCurve;
class PluginOptions;

// What the transform control exchanges with the text effects.
struct TextCtrlParams {
  float angle = 0;           // degrees
  float position[2] = {0, 0};  // item centre, fractions of the canvas, y from the bottom
  float size[2] = {0, 0};      // item size as fractions of the canvas, scale included
  float anchorAngle = 0;       // rotation of the position about the anchor, degrees
  float anchor[2] = {0, 0};
};

// One INFO line "text:[index,count]message" of the part effects.
void TextLog(const Effect* child, int index, unsigned long count, const std::string& message);

class TextEffectBase : public VideoEffect {
 public:
  TextEffectBase(std::shared_ptr<EffectResource> resource, MediaAttribute* owner);
  ~TextEffectBase() override;

  virtual void beginControlEdit() {}
  virtual void transformAtTime(TextCtrlParams&, const TimeKey&) {}
  virtual void setTransformAtTime(const TextCtrlParams&, const TimeKey&) {}
  virtual std::shared_ptr<AttributeCommand> endControlEdit(bool) { return nullptr; }
  virtual bool controlFlag() { return false; }
  virtual bool isText() { return false; }
  virtual bool isSticker() { return false; }
  virtual bool isShape() { return false; }
  // A copy of the position's curve; null when the effect has none.
  virtual std::shared_ptr<AttributeCurve> positionCurve() { return nullptr; }
  virtual void refreshPositionCurve(const AttributeCurve*) {}

  // The own setting at index as T; null when it holds another type. std::out_of_range past the
  // end.
  template <typename T>
  std::shared_ptr<EffectSetting<T>> getSettingAt(size_t index) {
    std::lock_guard<std::recursive_mutex> lock(mutex);  // a sticker's fit swaps settings
    return std::dynamic_pointer_cast<EffectSetting<T>>(settings.at(index));
  }
  // A setting of another type reads as out of range: logged, and T's default answered.
  template <typename T>
  T getSettingValueAtTime(const TimeKey& time, size_t index) {
    auto setting = getSettingAt<T>(index);
    if (!setting) {
      TextLog(this, static_cast<int>(index), settings.size(), "get_value out of range.");
      return T();
    }
    return setting->GetValue(time);
  }
  // False, logged, for a setting of another type.
  template <typename T>
  bool setSettingValueAtTime(const T& value, const TimeKey& time, size_t index) {
    auto setting = getSettingAt<T>(index);
    if (!setting) {
      TextLog(this, static_cast<int>(index), settings.size(), "set_value out of range.");
      return false;
    }
    return setting->SetValue(time, value);
  }
};

// The drawing state handed to TextChildEffect::draw.
struct TextDrawState {
  TimeKey time;
  TextDataHolder* holder = nullptr;
  canvas::Canvas2D* canvas = nullptr;
};

class TextChildEffect : public Effect {
 public:
  TextChildEffect(std::shared_ptr<EffectResource> resource, Effect* owner);
  TextChildEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner);
  ~TextChildEffect() override;

  // A part is neither cloned nor rendered on its own.
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo>, std::vector<std::shared_ptr<MediaFrame>>) override {
    return nullptr;
  }

  virtual void initSettings(PluginOptions*, const TimeKey&, int) {}
  virtual void applyAtTime(const TimeKey&) {}
  virtual void draw(const TextDrawState&) {}
  virtual bool isTransformPart() { return false; }
  virtual bool followsBaseChars() { return false; }
  virtual void applyBaseChars(const TitleData&, const std::string&) {}
  virtual bool isEnabled() { return true; }
  virtual void setEnabled(bool) {}
  virtual bool isCharsPart() { return true; }

  // Base-info parts. Set-up: the characters part takes the title option, the main colours
  // option, the item name and the duration; the layout and transform parts take the attributes
  // option (colours null). Options may be null.
  virtual void initBaseInfo(PluginOptions* titleOrAttributes, PluginOptions* colours, const std::string& itemName,
                            const TimeKey& duration);
  virtual TitleData CharsAtTime(const TimeKey& time);
  virtual void SetCharsAtTime(const TitleData& chars, const TimeKey& time);
  virtual std::string TexturePathAtTime(const TimeKey& time);
  virtual TitleDirection DirectionAtTime(const TimeKey& time);
  virtual int AlignmentAtTime(const TimeKey& time);
  virtual int CharSpaceAtTime(const TimeKey& time);
  virtual int LineSpaceAtTime(const TimeKey& time);
  virtual void SetDirectionAtTime(const TitleDirection& direction, const TimeKey& time);
  virtual void SetAlignmentAtTime(int alignment, const TimeKey& time);
  virtual Scale ScaleAtTime(const TimeKey& time);
  virtual ValueKey AngleAtTime(const TimeKey& time);
  virtual ValueKey AnchorAngleAtTime(const TimeKey& time);
  virtual PairF PositionAtTime(const TimeKey& time);
  virtual PairF AnchorAtTime(const TimeKey& time);
  virtual PairF RotatedPositionAtTime(const TimeKey& time, float aspect);
  virtual void SetScaleAtTime(const Scale& scale, const TimeKey& time);
  virtual void SetAngleAtTime(const ValueKey& angle, const TimeKey& time);
  virtual void SetAnchorAngleAtTime(const ValueKey& angle, const TimeKey& time);
  virtual void SetPositionAndAnchorAtTime(const PairF& position, const PairF& anchor, const TimeKey& time);
  virtual bool IsLayoutPart();
};

class TextMainEffect : public TextEffectBase {
 public:
  using DrawState = TextDrawState;

  TextMainEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner, const TimeKey& duration);
  ~TextMainEffect() override;

  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  std::vector<std::shared_ptr<Effect>> GetChildren() override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  // Same resource and child count required (BVException otherwise); children copy pairwise.
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;
  std::string GetGLCtrlName() override { return "TextTransformCtrl"; }
  // A new TextTransformCtrl, owned by the caller.
  GLCtrlBase* CreateGLCtrl(std::string name) override;

  void beginControlEdit() override;
  std::shared_ptr<AttributeCommand> endControlEdit(bool keep) override;
  void transformAtTime(TextCtrlParams& params, const TimeKey& time) override;
  void setTransformAtTime(const TextCtrlParams& params, const TimeKey& time) override;
  bool controlFlag() override { return false; }
  bool isText() override { return true; }
  std::shared_ptr<AttributeCurve> positionCurve() override;
  void refreshPositionCurve(const AttributeCurve* curve) override;

  // Draws the item on a raster surface of the holder's view size and writes its thumbnail.
  void SaveSnapshot(const TimeKey& time, const std::string& path);
  // The laid-out text's size as fractions of the working canvas.
  PairF ItemSize();
  TextDataHolder& Holder() { return holder_; }
  const TimeKey& Duration() const { return duration_; }

  void SyncWithSettings(const TimeKey& time, const UniversalInfo& info);
  void DrawChildren(const TimeKey& time, canvas::Canvas2D* canvas);

 protected:
  void CreateChildren();
  std::shared_ptr<VideoFrame> DrawToTarget(const UniversalInfo& info, const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                           const TimeKey& time);
  void DrawTextToFrameBuffer(uint32_t fbo, int width, int height, const TimeKey& time);
  std::vector<std::shared_ptr<TextChildEffect>> Parts();
  // The frame time the item's settings count in.
  TimeKey FrameTime(const UniversalInfo& info);

  TimeKey duration_;
  TextDataHolder holder_;
  TextGpuSurface surface_;
  // The item lock: render, snapshot and child creation. Not re-entrant; taken after the
  // effect's own mutex is released.
  std::mutex itemMutex_;
};

// Sends an empty attribute event through the block of the effect's owner, when there is one.
void NotifyTextAttributeChanged(Effect* effect);
// Whether the child of the text item named name is its characters part; false otherwise.
bool IsTextCharsChild(Effect* effect, const std::string& name, void* unused);
