#pragma once
// Fixtures of the screen tests: solid host frames, and the view target of a screen read back on
// the test thread (the view's texture is shared with the test's context).

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "Decoder/CVFrame.h"
#include "OpenGL/GLDevice/EGLViewDevice.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace screentest {

using Pixel = std::array<int, 4>;

inline std::shared_ptr<MediaFrame> SolidFrame(int width, int height, Pixel rgba) {
  auto mat = std::make_shared<cv::Mat>(height, width, CV_8UC4, cv::Scalar(rgba[0], rgba[1], rgba[2], rgba[3]));
  return CVFrame::Create(mat);
}

inline EGLViewDevice* View(GLDevice* device) {
  auto* view = dynamic_cast<EGLViewDevice*>(device);
  EXPECT_NE(view, nullptr);
  return view;
}

// The whole view as RGBA rows (bottom row first, as GL reads them); floats scaled to 0-255.
class ViewPixels {
 public:
  explicit ViewPixels(EGLViewDevice* view) : width_(view->ViewWidth()), height_(view->ViewHeight()) {
    std::vector<float> values(static_cast<size_t>(width_ * height_ * 4), -1.0f);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view->ViewTexture(), 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, values.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    values_ = std::move(values);
  }
  Pixel At(int x, int y) const {
    Pixel p{};
    for (int c = 0; c < 4; ++c) p[c] = static_cast<int>(values_[static_cast<size_t>((y * width_ + x) * 4 + c)] * 255.0f + 0.5f);
    return p;
  }
  float Channel(int x, int y, int c) const { return values_[static_cast<size_t>((y * width_ + x) * 4 + c)]; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_;
  int height_;
  std::vector<float> values_;
};

inline bool Near(const Pixel& a, const Pixel& b, int tolerance = 3) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

inline std::string ToString(const Pixel& p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
         std::to_string(p[3]) + ")";
}

const Pixel kBackground{0x14, 0x15, 0x17, 255};

}  // namespace screentest
