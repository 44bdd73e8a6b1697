#pragma once
// A texture object with a size and a pixel format but no GL object, for testing what frames do
// with the textures they hold.

#include "OpenGL/GLDevice/Texture2D.h"

class TestTexture : public Texture2D {
 public:
  TestTexture(int width, int height, int pixelFormat) {
    width_ = width;
    height_ = height;
    pixelFormat_ = pixelFormat;
  }
};
