#pragma once
// What one export pass exports. The enhancement task creates a VEEncodeTarget with the initial
// values below and sets its stage fields; the exporter completes the durations, range, size,
// frame rate and audio flag; the export configuration keeps it as its source and reads it.
// Threads: plain data, filled on the run's thread and only read afterwards.

#include <memory>

#include "Base/PairF.h"
#include "Base/Rational.h"
#include "Base/ValueKey.h"

class BlockAttribute;
class Effect;
class Resource;

class EncodeTarget {
 public:
  virtual ~EncodeTarget() = default;

  ValueKey videoDuration{0.0};     // ms
  ValueKey audioDuration{0.0};     // ms; 0 without audio
  ValueKey subtitleDuration{0.0};  // ms of subtitle text
  ValueKey rangeStart{0.0};        // ms of the source
  ValueKey rangeEnd{0.0};          // ms of the source
  PairF outputSize{1920.0, 1080.0};
  Rational frameRate{30, 1};
  bool canCopyAudio = true;  // the source audio may be copied without re-encoding
};

class VEEncodeTarget : public EncodeTarget {
 public:
  std::shared_ptr<Resource> resource;
  std::shared_ptr<BlockAttribute> blockAttribute;
  std::shared_ptr<Effect> aiEffect;  // the stage's AI effect; null for a plain pass
  bool firstStage = false;
  bool lastStage = false;
};
