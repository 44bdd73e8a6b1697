#pragma once
// A shader effect whose body the user writes: the text is the last setting ("custom_shader"),
// compiled when asked (GetShaderSource) or after a folder load or a copy marks the effect dirty.
// A body that does not compile gives the driver's log and no program; the effect then draws the
// default body (its input unchanged) until the text changes. Bodies over kMaxShaderBodyBytes are
// refused the same way.
//
// Folder form: <parent>/<name>/configure.json ({"file1".."file4": picture file names, "shader":
// "<name>.glsl"}) beside the files. Names read from configure.json must be plain names inside the
// folder; others are skipped. The first four settings are the pictures.
// Threads: Render and GetShaderSource on the render thread; folders on the model thread.

#include <memory>
#include <string>
#include <vector>

#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/VideoEffectHandle.h"

class WritableVEHandle : public VideoEffectHandle {
 public:
  WritableVEHandle(std::shared_ptr<ShaderVideoEffectResource> resource, MediaAttribute* owner, bool createSettings);
  ~WritableVEHandle() override;

  // A clone starts dirty, so its first draw compiles the text it was cloned with.
  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool IsSavable() override { return true; }
  // Compiles the text now; returns the driver's log, hasSource = whether a program exists.
  std::string GetShaderSource(GLDevice* device, bool& hasSource) override;
  // Throws FileOperations::FileException when a file cannot be written or copied, BVException
  // for a name that is not a plain file name.
  void SaveToFolder(const std::string& folder, const std::string& name) override;
  void LoadFromFolder(const std::string& folder) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;

  const std::string& SourceCache() const { return sourceCache_; }
  bool Dirty() const { return dirty_; }

 private:
  std::string ShaderText();
  void RebuildProgram(std::string* log);
  void EnsureProgram();

  // Render thread, and the model thread while the effect is not rendered (copies, loads).
  std::string sourceCache_;
  bool dirty_ = false;
  bool defaultTried_ = false;
};
