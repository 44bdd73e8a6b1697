#pragma once
// The interface of the frame-interpolation effect; blocks and tasks use it to recognise the
// effect (a dynamic cast from Effect).

class IVideoFrameInterpolation {
 public:
  virtual ~IVideoFrameInterpolation() = default;
};
