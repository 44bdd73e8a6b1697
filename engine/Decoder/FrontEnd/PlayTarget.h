#pragma once
// PlayTarget: what the player (or the exporter) plays: a block, its video and audio sources,
// their lengths and frame rate, and the playable range. Milliseconds throughout.

#include <memory>

#include "Base/ValueKey.h"

class Block;
class SimpleSource;

struct PlayTarget {
  std::shared_ptr<Block> block;
  std::shared_ptr<SimpleSource> videoSource;
  std::shared_ptr<SimpleSource> audioSource;
  ValueKey videoDuration{0.0};
  ValueKey audioDuration{0.0};
  ValueKey frameRate{30.0};
  ValueKey mediaStart{0.0};  // earliest playable time
  ValueKey mediaEnd{-1.0};   // latest playable time; negative: the longer of the two durations
};
