#pragma once
// The few things the GL runtime needs of the media frames (VideoFrame, CVFrame), kept in one
// place: included only by the runtime's .cpp files. The frame classes are built apart from
// the runtime; until they are in the tree nobody can hold a frame, so every frame pointer
// seen here is empty, and making a frame throws.

#include <memory>

#include "Base/BVException.h"
#include "Base/PairF.h"

class Texture2D;
class VideoFrame;

#if __has_include("Decoder/VideoFrame.h") && __has_include("Decoder/CVFrame.h")
#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"
#define ZENTIQ_HAVE_VIDEO_FRAMES 1
#else
#define ZENTIQ_HAVE_VIDEO_FRAMES 0
#endif

namespace glframes {

inline Texture2D* TextureOf(const std::shared_ptr<VideoFrame>& frame) {
#if ZENTIQ_HAVE_VIDEO_FRAMES
  return frame ? frame->Texture() : nullptr;
#else
  (void)frame;
  return nullptr;
#endif
}

inline int WidthOf(const std::shared_ptr<VideoFrame>& frame) {
#if ZENTIQ_HAVE_VIDEO_FRAMES
  return frame ? frame->Width() : -1;
#else
  (void)frame;
  return -1;
#endif
}

inline int HeightOf(const std::shared_ptr<VideoFrame>& frame) {
#if ZENTIQ_HAVE_VIDEO_FRAMES
  return frame ? frame->Height() : -1;
#else
  (void)frame;
  return -1;
#endif
}

[[noreturn]] inline void ThrowFramesMissing(const char* function, const char* file, int line) {
  throw BVException(std::string("video frames are not built yet: ") + function, function, file, line);
}

}  // namespace glframes
