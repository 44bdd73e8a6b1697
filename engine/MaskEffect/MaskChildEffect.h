#pragma once
// MaskChildEffect: one shape of a mask (line, double line, quad, circle and further kinds), drawn
// by the shape's own shaders. Its settings are those of its folder entry's options, then "Skip"
// (second to last) and "EnableRange" (last), which are found by position.
//
// The shape kind is the position of the effect's resource in the mask shape resource list
// (MaskResourceIndex), -1 when it is not there; the mask control picks its handler by it.
//
// Rendering: alone (Render, the "single_shader" variant) or as one pass of a combined mask
// (DrawMultiplePass, the "multiple_shader" variant); each variant keeps its own program id.
// Threads: rendering on the thread with the device's context current; settings are guarded by
// their own locks, so the mask control may edit them meanwhile.

#include <memory>
#include <string>
#include <vector>

#include "Base/TimeKey.h"
#include "MaskEffect/MaskBlockEffect.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderEffectRuntime.h"

class GLPainter;

class MaskChildEffect : public MaskBlockEffect {
 public:
  MaskChildEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect, const TimeKey& duration,
                  bool fileTime, bool elliptical);
  MaskChildEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute, const TimeKey& duration,
                  bool fileTime, bool elliptical);
  ~MaskChildEffect() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;
  std::string GetGLCtrlName() override;
  GLCtrlBase* CreateGLCtrl(std::string name) override;

  bool UsesFileTime() const { return fileTime_; }
  int ShapeKind() const { return shapeKind_; }
  bool IsOneLineKind() const { return shapeKind_ == 0; }
  bool IsDoubleLineKind() const { return shapeKind_ == 1; }
  bool IsCycleKind() const { return shapeKind_ == 3; }
  bool IsQuadKind() const { return shapeKind_ > 1 && shapeKind_ != 3; }
  bool IsElliptical() const { return elliptical_; }
  void SetElliptical() { elliptical_ = true; }
  bool IsNotSkipped();
  void SetShown(bool shown);
  // Not skipped and inside the visible range; always true outside a main mask effect.
  bool IsActiveAt(const TimeKey& time);
  // Default size that looks square (kind 4: slightly wide) on a width x height frame.
  void FitSizeToFrame(int width, int height);

  std::string ProgramName(bool single) const;
  std::string ShaderFilePath(const std::string& fullPath, bool single) const;
  bool PrepareProgram(GLPainter* painter, bool single);
  bool PrepareMultipleProgram(GLPainter* painter) { return PrepareProgram(painter, false); }
  // One pass of a combined mask: previous on unit 0 (iTexture01), frames from unit 1, and
  // "IsFirstTime". The caller prepared the multiple program and bound the target.
  bool DrawMultiplePass(GLPainter* painter, const TimeKey& time, const ShaderInputs& inputs,
                        Texture2D* previous, const std::vector<std::shared_ptr<MediaFrame>>& frames, bool hdr,
                        bool first);

 private:
  void BuildSettings(const TimeKey& duration);
  TIME_REFERENCE TimeReference() const;
  std::string MaskName() const;

  bool fileTime_;
  int shapeKind_;
  bool elliptical_;
  unsigned int singleProgram_ = 0;
  unsigned int multipleProgram_ = 0;
  std::vector<SamplerType> samplerTypes_;
};
