#pragma once
// UniversalInfo: the render information handed to effects for one frame, as a shared object.
// Declared with the fields the AI effect base touches; the renderers that make it (player,
// exporter, screenshot task) fill the rest. Copying copies every field.

#include <cstdint>
#include <functional>

#include "Base/PairF.h"

class GLDevice;

class UniversalInfo {
 public:
  // A canvas with a component of 0 or less becomes (0, 0).
  UniversalInfo(GLDevice* device, const PairF& canvasSize);
  virtual ~UniversalInfo();
  UniversalInfo(const UniversalInfo&) = default;
  UniversalInfo& operator=(const UniversalInfo&) = default;

  PairF CanvasSize() const;

  GLDevice* device;  // the device the render runs on; not owned
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  uint64_t channel = 0;                   // channel of render requests, copied into render targets
  std::function<void(double)> progress;   // fraction done of a long render; may be empty
};
