#pragma once
// A setting on a real block chain (block attribute, media attribute, effect) whose block timing
// the test chooses: a trim offset into the source file, the played duration, the direction and
// whether a speed curve drives it.

#include <memory>

#include "Attribute/AttributeCurve/AttributeCurve.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "engine/Attribute/EffectTestKinds.h"
#include "plugin_base/EffectSetting.h"

// Stands for itself in every block attribute it is given to (a clone is the same object).
class TestBlockDuration : public BlockDuration {
 public:
  explicit TestBlockDuration(double durationMs)
      : BlockDuration(TimeKey(durationMs), false, nullptr), playDuration(durationMs) {}
  std::shared_ptr<IBlockDuration> Clone(BlockAttribute*) override { return shared_from_this(); }

  TimeKey GetSourceBlockDuration() override { return playDuration; }
  TimeKey GetPlayDuration() override { return playDuration; }
  bool HasCurveSpeed() override { return speedCurve; }
  bool IsReversePlay() override { return reversed; }
  TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase>) override {
    return reversed ? TimeKey(offset + playDuration - time) : TimeKey(offset + time);
  }
  TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase>) override {
    return reversed ? TimeKey(offset + playDuration - time) : TimeKey(time - offset);
  }

  double offset = 0;
  double playDuration;
  bool reversed = false;
  bool speedCurve = false;
};

// Built before the setting, which takes the effect as its parent.
struct TestBlockChain {
  explicit TestBlockChain(double durationMs)
      : timing(std::make_shared<TestBlockDuration>(durationMs)),
        media(std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{})),
        block(BlockAttribute::Create(nullptr, timing, {media})),
        effect(effecttest::MakeKind("effect-uuid", effecttest::Bare())->Make(media.get())) {}

  std::shared_ptr<TestBlockDuration> timing;
  std::shared_ptr<MediaAttribute> media;
  std::shared_ptr<BlockAttribute> block;  // reset it to take the setting off its block
  std::shared_ptr<Effect> effect;
};

// A setting whose curve is one the test holds, so that CloneCurve answers like a curve-driven
// setting's.
class BlockSetting : public TestBlockChain, public EffectSetting<double> {
 public:
  explicit BlockSetting(double durationMs)
      : TestBlockChain(durationMs),
        EffectSetting<double>(REFERENCE_SOURCE_BLOCK_TIME, durationMs, 0.0, nullptr, nullptr, nullptr,
                              effect.get()) {}

  AttributeCurve* CloneCurve() override { return curve ? curve->Clone().release() : nullptr; }

  AttributeCurve* curve = nullptr;  // not owned
};
