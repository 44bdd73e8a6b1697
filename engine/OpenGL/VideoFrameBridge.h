#pragma once
// The few things the GL runtime needs of the media frames (VideoFrame, CVFrame), kept in one
// place: included only by the runtime's .cpp files, so that its headers need no frame header.

#include <memory>

#include "Decoder/CVFrame.h"
#include "Decoder/VideoFrame.h"

class Texture2D;

namespace glframes {

inline Texture2D* TextureOf(const std::shared_ptr<VideoFrame>& frame) { return frame ? frame->Texture() : nullptr; }

inline int WidthOf(const std::shared_ptr<VideoFrame>& frame) { return frame ? frame->Width() : -1; }

inline int HeightOf(const std::shared_ptr<VideoFrame>& frame) { return frame ? frame->Height() : -1; }

}  // namespace glframes
