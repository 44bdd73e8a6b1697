#pragma once
// MaskMainEffect: the mask an effect holds (Effect::SetMaskEffect). Its children are the masks
// (MaskChildEffect), position 0 the front, drawn last. Render lets every active mask draw once,
// back to front, each receiving the picture the masks before it left; the holding effect uses the
// alpha of the result as its matte.
//
// One hidden setting, the counter: the low 32 bits number the next mask name ("Mask 1" ...), the
// high 32 bits the next palette colour; it is stored with the project, so numbering continues.
//
// Threads: editing operations on the editing thread; each base operation locks the effect's
// recursive mutex and each setting its own, and AddMask holds the effect's mutex across its count
// test, insertion and counters (making the new mask happens before, without the mutex) so that
// concurrent calls neither pass 15 masks nor share a name. Render works on a copy of the
// child list, so edits take effect at the next frame.

#include <cstdint>
#include <memory>
#include <string>

#include "Base/TimeKey.h"
#include "MaskEffect/MaskBlockEffect.h"

class MaskChildEffect;
template <typename T>
class EffectSetting;
class PixPos;

class MaskMainEffect : public MaskBlockEffect {
 public:
  static constexpr size_t kMaxMasks = 15;

  MaskMainEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute, const TimeKey& duration,
                 bool useFileTime);
  ~MaskMainEffect() override;

  // The base read; with children the first becomes current.
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // Without masks to draw: the input frame itself.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;
  // Removes every mask (the current index is left for its readers to check), then the base reset.
  bool Reset(std::shared_ptr<AttributeEvent> event) override;
  // Keeps the current index on the same mask where it can; an emptied list resets the counters.
  bool RemoveChild(std::shared_ptr<Effect> child) override;
  std::string GetGLCtrlName() override;
  GLCtrlBase* CreateGLCtrl(std::string name) override;

  int GetCurrentChildIndex() const { return currentChildIndex_; }
  void SetCurrentChildIndex(int index);
  std::shared_ptr<MaskChildEffect> GetCurrentChild();
  std::string NextMaskName();
  ColorF NextMaskColor();
  uint64_t AdvanceCounter(bool color);
  void ResetCounters();
  std::shared_ptr<EffectSetting<unsigned long long>> CounterSetting();

  // List editing.
  bool HasMasks();
  bool CanAddMask();
  void AddMaskOfShape(int shapeIndex, const TimeKey& time);
  // The new mask goes to the front, named and coloured from the counters, with the current mask's
  // values at time, and becomes current. Nothing at 15 masks.
  void AddMask(std::shared_ptr<EffectResource> shape, const TimeKey& time);
  void ChangeCurrentShapeByIndex(int shapeIndex);
  // Replaces the current mask by one of another shape in its place, keeping its name, colour,
  // visible range and position. The new mask is made before the old one goes, so a failure
  // leaves the list as it was.
  void ChangeCurrentShape(std::shared_ptr<EffectResource> shape);
  bool RemoveMask(std::shared_ptr<Effect> child) { return RemoveChild(std::move(child)); }
  void SetFirstMaskFrameSize(int width, int height);
  bool ValueCopyAndPrune(std::shared_ptr<Effect> other, std::shared_ptr<IBlockDuration> sourceDuration);
  void RemoveMasksWithoutRange();
  void NameNewMask(const std::shared_ptr<MaskChildEffect>& child);
  static void CopyMaskName(const std::shared_ptr<MaskChildEffect>& from, const std::shared_ptr<MaskChildEffect>& to);
  static void CopyMatchingSettings(const std::shared_ptr<MaskChildEffect>& to,
                                   const std::shared_ptr<MaskChildEffect>& from, const TimeKey& time);
  static std::shared_ptr<EffectSetting<PixPos>> FindPositionSetting(
      const std::vector<std::shared_ptr<EffectSettingBase>>& settings);

 private:
  TIME_REFERENCE TimeReference() const;
  // A new mask of shape for this block, visible over the whole block; not inserted yet.
  std::shared_ptr<MaskChildEffect> NewMask(const std::shared_ptr<EffectResource>& shape);

  bool useFileTime_;
  int currentChildIndex_ = -1;
};

// Copies source's value at time into target when both are settings of one value type of the
// copyable kinds (numbers, strings, ValueKey, PairF, colours, sizes, rectangles, HHMMSS,
// Segments, Scale, Angle, Offset); anything else copies nothing.
void CopySettingValueAt(const std::shared_ptr<EffectSettingBase>& target,
                        const std::shared_ptr<EffectSettingBase>& source, const TimeKey& time);
