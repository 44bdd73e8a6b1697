#pragma once
// A setting on a test block whose timing the test chooses: a trim offset into the source file,
// the played duration, the direction and whether a speed curve drives it.

#include <memory>

#include "Attribute/AttributeCurve/AttributeCurve.h"
#include "Attribute/AttributeCurve/EffectSettingBase.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"

class TestBlock : public BlockAttribute {};

class BlockSetting : public EffectSettingBase {
 public:
  explicit BlockSetting(double durationMs) : EffectSettingBase(durationMs), playDuration(durationMs) {}

  std::shared_ptr<BlockAttribute> ParentBlockAttr() const override { return block; }
  TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration>) override {
    return reversed ? TimeKey(offset + playDuration - time) : TimeKey(offset + time);
  }
  TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration>) override {
    return reversed ? TimeKey(offset + playDuration - time) : TimeKey(time - offset);
  }
  bool HasBlockCurveSpeed(std::shared_ptr<IBlockDuration>) override { return speedCurve; }
  bool IsBlockReversed(std::shared_ptr<IBlockDuration>) override { return reversed; }
  TimeKey GetBlockPlayDuration(std::shared_ptr<IBlockDuration>) override { return playDuration; }
  AttributeCurve* CloneCurve() override { return curve ? curve->Clone().release() : nullptr; }

  std::shared_ptr<BlockAttribute> block = std::make_shared<TestBlock>();
  double offset = 0;
  double playDuration;
  bool reversed = false;
  bool speedCurve = false;
  AttributeCurve* curve = nullptr;  // the curve this setting holds, not owned
};
