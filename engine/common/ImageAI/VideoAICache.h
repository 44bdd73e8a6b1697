#pragma once
// VideoAICache: an AI effect's record of one frame's inference buffers. A render target keeps
// the records of its request alive until its result is composed.

class VideoAICache {
 public:
  virtual ~VideoAICache() = default;
};
