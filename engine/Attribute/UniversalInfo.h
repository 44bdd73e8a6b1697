#pragma once
// UniversalInfo: the render information handed to every effect for one frame, as a shared
// object. The renderers that make it (preview player, exporter, screenshot task) fill the
// fields past the sizes; here they have their types and initial values. Copying copies every
// field.
//
// Threads: made and filled by one render thread, then read by the effects on that thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

class Block;
class EffectSettingBase;
class GLDevice;
class Resource;
class VideoStream;
enum TIME_REFERENCE : int32_t;

class UniversalInfo {
 public:
  // An effect size with a component of 0 or less becomes (0, 0); a view size with a component
  // of 0 or less becomes the effect size. The sizes are kept as their integer parts.
  UniversalInfo(GLDevice* device, const PairF& effectSize, const PairF& firstViewSize = PairF(),
                const PairF& secondViewSize = PairF());
  virtual ~UniversalInfo();
  UniversalInfo(const UniversalInfo&) = default;
  UniversalInfo& operator=(const UniversalInfo&) = default;

  // Sets the canvas and both view sizes. A component of 0 or less is a broken precondition:
  // logged, then BVException.
  void SetEffectSize(const PairF& size);
  PairF CanvasSize() const;
  // The frame time for a setting: times[1] for one counted in file time, times[2] for one in
  // source-block time, times[3] without a setting.
  ValueKey FilterTime(const std::shared_ptr<EffectSettingBase>& setting) const;
  // The frame time in a time frame: times[1] for file time, times[2] for any other reference.
  ValueKey FilterTime(TIME_REFERENCE reference) const;

  int32_t mode = 3;
  GLDevice* device;  // the device the render runs on; not owned
  bool isExport = false;
  bool isHDR = false;
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  float factors[3] = {1.0f, 1.0f, 1.0f};
  ValueKey times[5];  // see FilterTime
  std::shared_ptr<Resource> resource;
  bool flag = false;
  int32_t firstViewWidth = 1920;
  int32_t firstViewHeight = 1080;
  int32_t secondViewWidth = 1920;
  int32_t secondViewHeight = 1080;
  ValueKey value{1.0};
  PairF point{0.0, 0.0};
  PairF scale{1.0, 1.0};
  ValueKey rate{30.0};
  std::shared_ptr<VideoStream> videoStream;
  std::shared_ptr<Block> block;
  std::string key;
  uint64_t channel = 0;  // channel of render requests, copied into render targets
  std::shared_ptr<void> userData;
  std::function<void(double)> progress;  // fraction done of a long render; may be empty
  // Lets the block background effect draw; nothing in the engine sets it yet.
  bool background = false;
};
