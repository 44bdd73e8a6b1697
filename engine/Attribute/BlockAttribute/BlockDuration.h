#pragma once
// The timing of a block (default duration, current duration, optional curve speed). Effect
// resources hand it to the effects that need the block's durations.

class BlockDuration {
 public:
  virtual ~BlockDuration() = default;
};
