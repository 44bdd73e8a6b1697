#pragma once
// The interface of the super-resolution effect, as blocks and tasks ask it for the size it
// produces. Reached from an Effect by a dynamic cast.
//
// Threads: Init changes the effect's sizes; callers use one thread at a time per effect.

#include "Base/PairF.h"

class IVideoEnhancerSREffect {
 public:
  virtual ~IVideoEnhancerSREffect() = default;

  // The output size computed by the last Init.
  virtual PairF GetOutputSize() = 0;
  // Prepares the effect for frames of inputSize and computes its output size.
  virtual void Init(const PairF& inputSize) = 0;
  // True when the stored input and output sizes are whole numbers greater than (0, 0).
  virtual bool IsInitialized() = 0;
};
