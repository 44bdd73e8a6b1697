#pragma once
// The interface of the super-resolution effect, as blocks, tasks and the user interface hold
// it: its size choice, blend settings and the sizes it produces. Reached from an Effect by a
// dynamic cast.
//
// Threads: Init, SetSRParams and the size queries take the effect's own lock; the blend and
// parameter getters do not (see VideoEnhancerSREffect).

#include <memory>
#include <string>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

class SRSScale;
class SuperResolutionVEAI;

class IVideoEnhancerSREffect {
 public:
  virtual ~IVideoEnhancerSREffect() = default;

  // Prepares the effect for frames of size; size receives the model input size. False only
  // when the source is too large for the smallest scale.
  virtual bool Init(PairF& size) = 0;
  virtual bool SetSRParams(const std::string& style, const SRSScale& scale, bool turbo, bool step) = 0;
  virtual void GetSRParams(std::string& style, SRSScale& scale, bool& turbo, bool& step) = 0;
  virtual void SetBlendParams(const ValueKey& strength, const ValueKey& colour) = 0;
  virtual void GetBlendParams(ValueKey& strength, ValueKey& colour) = 0;
  // True when the input and output sizes are whole numbers greater than (0, 0).
  virtual bool IsInited() = 0;
  virtual PairF GetSourceSize() = 0;
  // The output size when enabled, else the source size.
  virtual PairF GetResultSize() = 0;
  virtual std::shared_ptr<SuperResolutionVEAI> GetWorker() = 0;
};
