#pragma once
// TextBaseInfoEffect: the base information of a text item, in one of three kinds fixed by its
// hidden setting 0: the characters ("Text": rich text and texture picture), the layout
// ("Layout": direction, alignment, character and line spacing) and the position ("Position":
// resize reference, scales, angle, centre, anchor). A text item has one of each as its children
// 0, 1 and 2 and reads them every frame; it draws nothing.
//
// Settings by kind (index: id):
//   all       0 "hidden-effect-type-option-d4ac9e6ef03a" (int kind, invisible)
//   text      1 "baseinfo-char-data-cce60a7f2f14" (TitleData), 2 "baseinfo-char-texture" (image)
//   layout    1 "text-direction-option-dd3703d51a1c", 2 "text-alignment-option-2ecba03dfa0a",
//             3 "text-charspace-option-44087a44e478", 4 "text-linespace-option-1b3d3702ab52"
//   position  1 "text-center-base-option-45690asd9fgef03a" (ResizeRefType), 2 angle lock,
//             3 width and 4 height scale, 5 keep aspect, 6 "text-angle-option-d6d31b94391a",
//             7 "text-position-option-f91785e7deab" (centre, curve), 8 anchor angle,
//             9 "text-anchor-pos-option-0d2dda45011d" (anchor as an offset from the centre)
// Positions are normalised to the canvas; angles are degrees. Geometry that turns points
// stretches x by the item's aspect (width over height) first, so turns keep their shape.
//
// Threads: no lock of its own; the text item reads it under its item lock and each setting
// guards its value. One position edit (BeginEdit ... EndEdit) is open at a time.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "TextEffect/TextHolderEffect.h"
#include "TextEngine/CharData.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/TitleSettings.h"

class AttributeCommand;
class PluginOptionsTitle;
class PluginOptionsTitleAttr;
class PluginOptionsTitleColors;
class TextPresetAttris;
class TextPresetChars;

// The reference point of a resize: the item's centre, or (any other value) its anchor point.
enum ResizeRefType : int { RESIZE_REF_CENTER = 0, RESIZE_REF_ANCHOR = 1 };

class TextBaseInfoEffect : public TextHolderEffect {
 public:
  enum Kind : int { kChars = 0, kLayout = 1, kPosition = 2 };

  TextBaseInfoEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner);
  TextBaseInfoEffect(std::shared_ptr<EffectResource> resource, Effect* parent);
  ~TextBaseInfoEffect() override;

  // Kind initialisers: each empties the settings and declares its kind's. Options may be null.
  // text replaces the characters' code points (UTF-8; empty keeps the markup's).
  void InitCharsSettings(const PluginOptionsTitle* title, const PluginOptionsTitleColors* colours,
                         const std::string& text, const TimeKey& duration);
  void InitLayoutSettings(const PluginOptionsTitleAttr* layout, const TimeKey& duration);
  // "Resize Center" starts at 0 when the configuration's "ZoomMode" is 0 or absent, else 1
  // (also when there is no configuration, which is logged). Without an option: scales 1, angle
  // 0, centre (0.5, 0.5).
  void InitPositionSettings(const PluginOptionsTitleAttr* layout, const TimeKey& duration);
  bool IsCharsKind();
  bool IsLayoutKind();
  bool IsPositionKind();

  // Text kind.
  TitleData CharsAtTime(const TimeKey& time) override;
  void SetCharsAtTime(const TitleData& chars, const TimeKey& time) override;
  std::string TexturePathAtTime(const TimeKey& time) override;
  // Sets the path and the application resource found for it (none when the host has none).
  void SetTexturePathAtTime(const std::string& path, const TimeKey& time);
  // The colouring of the text at time 0, every character taking the colour.
  void SetCharsColor(int ctype, uint32_t colour, const std::vector<GradientPoint>& gradient, float angle);
  // A style preset's characters and colouring: line i of the text takes the styles of preset
  // line min(i, last) character by character (the last preset character of the line beyond its
  // end); an empty line on either side keeps its styles. Code points stay.
  void ApplyPresetChars(const std::vector<brevanto::CharData>& presetChars, int ctype, float angle,
                        const std::string& gradient, const std::string& image);

  void ApplyPresetChars(TextPresetChars& chars, TextPresetAttris& attributes);

  // Layout kind.
  TitleDirection DirectionAtTime(const TimeKey& time) override;
  void SetDirectionAtTime(const TitleDirection& direction, const TimeKey& time) override;
  int AlignmentAtTime(const TimeKey& time) override;
  void SetAlignmentAtTime(int alignment, const TimeKey& time) override;
  int CharSpaceAtTime(const TimeKey& time) override;
  void SetCharSpaceAtTime(int space, const TimeKey& time);
  int LineSpaceAtTime(const TimeKey& time) override;
  void SetLineSpaceAtTime(int space, const TimeKey& time);

  // Position kind (switches at time 0).
  int GetResizeRefType();
  void SetResizeRefType(int type);
  bool IsAngleLocked();
  void SetAngleLocked(bool locked);
  bool IsKeepAspect();
  void SetKeepAspect(bool keep);
  ValueKey WidthScaleAtTime(const TimeKey& time);
  ValueKey HeightScaleAtTime(const TimeKey& time);
  Scale ScaleAtTime(const TimeKey& time) override;
  void SetScaleAtTime(const Scale& scale, const TimeKey& time) override;
  ValueKey AngleAtTime(const TimeKey& time) override;
  void SetAngleAtTime(const ValueKey& angle, const TimeKey& time) override;
  PairF CenterAtTime(const TimeKey& time);
  void SetCenterAtTime(const PairF& centre, const TimeKey& time);
  ValueKey AnchorAngleAtTime(const TimeKey& time) override;
  void SetAnchorAngleAtTime(const ValueKey& angle, const TimeKey& time) override;

  // Anchor and placement geometry.
  PairF AnchorPointAtTime(const TimeKey& time);
  void SetAnchorPointAtTime(const PairF& point, const TimeKey& time);
  std::pair<PairF, PairF> CenterAndAnchorPointAtTime(const TimeKey& time);
  void SetCenterAndAnchorPointAtTime(const PairF& centre, const PairF& anchor, const TimeKey& time);
  // The centre turned about the anchor point by minus the anchor angle, x stretched by the
  // aspect while turning. An aspect that is not a positive number leaves the centre unturned.
  PairF AnchoredCenterAtTime(const TimeKey& time, float aspect);
  PairF AnchoredCenterAtTime(const TimeKey& time, const PairF& size);
  bool IsAnchorMovedAtTime(const TimeKey& time);

  // One position edit at one time, undone as one step.
  void BeginEdit(const PairF& itemSize, const TimeKey& time, const std::string& name);
  std::shared_ptr<AttributeCommand> EndEdit(bool push);
  // With "Resize Center" not 0 the centre's distance from the anchor scales with the scales.
  void EditScale(const ValueKey& width, const ValueKey& height);
  // With the angle lock on, the other angle turns by the same amount.
  void EditAngle(const ValueKey& angle);
  void EditAnchorAngle(const ValueKey& angle);
  // Moves the whole item so that its turned centre lands on point.
  void EditPosition(const PairF& point);
  // Moves the anchor; with an anchor angle the item moves with it.
  void EditAnchorPoint(const PairF& point);

  std::shared_ptr<EffectSetting<int>> ResizeRefSetting();
  std::shared_ptr<EffectSetting<bool>> AngleLockSetting();
  std::shared_ptr<EffectSetting<ValueKey>> WidthScaleSetting();
  std::shared_ptr<EffectSetting<ValueKey>> HeightScaleSetting();
  std::shared_ptr<EffectSetting<bool>> KeepAspectSetting();
  std::shared_ptr<EffectSetting<ValueKey>> AngleSetting();
  std::shared_ptr<EffectSetting<PairF>> CenterSetting();
  std::shared_ptr<EffectSetting<ValueKey>> AnchorAngleSetting();
  std::shared_ptr<EffectSetting<PairF>> AnchorPositionSetting();

  // Effect operations.
  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The Effect copy, then the presets switch.
  bool Copy(std::shared_ptr<Effect> source) override;
  // Text kind: the style preset tree, loaded once; other kinds: none.
  PluginItemRoot* GetPresetRoot(const std::string& language, const std::string& builtinRoot,
                                const std::string& userRoot) override;
  // Text kind only: the item's look at the range's start as a user preset titled title, filed
  // under category and group (plain names only: no dots, slashes or "..", as they become a
  // dotted location and folder names), its icon drawn from the item; false at the first step
  // that fails, else whether the user's preset folder was written. The icon argument is not used.
  bool SaveAsPreset(const std::string& title, const std::string& icon, const PresetInfo& range,
                    const std::string& category, const std::string& group) override;
  // Text kind inside a text item: a new text style preset (a TextPresetItem) of the item's look at
  // the range's start, named by the resource. Otherwise none.
  std::unique_ptr<AttributePreset> CreatePreset(const PresetInfo& range) override;
  // Text kind: the whole text preset applied to the parent item at start; true. Others: false.
  bool ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey& end,
                   std::shared_ptr<AttributeEvent> event) override;
  bool isTransformPart() override { return IsPositionKind(); }
  // The text item's set-up and reads: the kind follows the child resource (characters, layout
  // or transform); the item's names for the placement reads lead to the operations above.
  void initBaseInfo(PluginOptions* titleOrAttributes, PluginOptions* colours, const std::string& itemName,
                    const TimeKey& duration) override;
  PairF PositionAtTime(const TimeKey& time) override { return CenterAtTime(time); }
  PairF AnchorAtTime(const TimeKey& time) override { return AnchorPointAtTime(time); }
  PairF RotatedPositionAtTime(const TimeKey& time, float aspect) override { return AnchoredCenterAtTime(time, aspect); }
  void SetPositionAndAnchorAtTime(const PairF& position, const PairF& anchor, const TimeKey& time) override {
    SetCenterAndAnchorPointAtTime(position, anchor, time);
  }
  bool IsLayoutPart() override { return IsLayoutKind(); }
  // True unless the kind is layout or position (false without settings).
  bool isCharsPart() override;

  // "root.<category or custom>.<group or user_group>"; none when either is not a plain name.
  static std::optional<std::string> UserPresetLocation(const std::string& category, const std::string& group);
  // Replaces the characters' code points with those of text, styles kept; added characters
  // copy the last one's style (or the default font's). Empty or unreadable text: unchanged.
  static void ReplaceText(std::vector<brevanto::CharData>& chars, const std::string& text);

 private:
  std::optional<int> KindValue();
  void AppendKind(int kind, const TimeKey& duration);
  float EditAspect() const;

  PairF refSize_{-1.0, -1.0};
  ValueKey editTime_{-1.0};
  PairF startCenter_;
  Scale startScale_{1.0f, 1.0f};
};
