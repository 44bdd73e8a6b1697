#pragma once
// Shared fixtures of the GL runtime tests: a registry of the test's own (surfaceless EGL, no
// display) with one lent device bound on the test thread, a log capture, and read-backs.
// A test that cannot get a GL context fails; it never skips.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"

// Collects the log lines written while it lives.
class LogCapture {
 public:
  struct Line {
    int level;
    std::string text;
  };

  LogCapture() {
    SetLogCallback(&LogCapture::Collect);
    InitLog(LOG_DEBUG, 8192, this);
  }
  ~LogCapture() {
    SetLogCallback(nullptr);
    InitLog(LOG_DEBUG, 8192, nullptr);
  }

  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& text, int level) {
    for (const Line& line : Lines()) {
      if (line.level == level && line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void Collect(void* userData, int level, const char* text, const char*, int, void*) {
    auto* self = static_cast<LogCapture*>(userData);
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({level, text});
  }

  std::mutex mutex_;
  std::vector<Line> lines_;
};

// A registry with housekeeping off (tests call Housekeep themselves) and one lent device bound
// on the test thread for the whole test.
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    liveTexturesBefore_ = LiveTextureCount();
    registry_ = std::make_unique<GlobalOpenGL>();
    registry_->SetHousekeepingEnabled(false);
    ASSERT_TRUE(registry_->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
    device_ = registry_->CreateDevice("GLTest", true);
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(device_->IsReady());
    environment_ = std::make_unique<GLEnvironment>(device_);
  }

  // A texture still live once the registry has gone is one a test kept: later tests of the
  // same process would see it, so it fails the test that left it.
  void TearDown() override {
    environment_.reset();
    if (device_) registry_->RecycleDevice(device_);
    registry_.reset();
    EXPECT_EQ(LiveTextureCount(), liveTexturesBefore_) << TextureLeakReport();
  }

  Texture2D* NewTexture(const char* tag = "test") { return device_->AcquireTexture(PairF(), tag); }

  // Reads one plane of a texture (rows bottom-up, tightly packed) through a framebuffer.
  std::vector<uint8_t> ReadPlane(Texture2D* texture, int plane, size_t bytes) {
    std::vector<uint8_t> pixels(bytes, 0xCD);
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.AttachTexturePlane(texture, plane, false));
    texture->ExportToHost(pixels.data(), plane, 1);
    fbo.Unbind(false);
    return pixels;
  }

  std::unique_ptr<GlobalOpenGL> registry_;
  GLDevice* device_ = nullptr;
  std::unique_ptr<GLEnvironment> environment_;
  size_t liveTexturesBefore_ = 0;
};
