/*
 * Checks how a GL device is bound to a thread, lends temporary frames, forwards window events and
 * is created. A GLEnvironment binds a device for its lifetime, and the fixture already holds one
 * in environment_, so a test that needs the device unbound resets that first. Frames come from a
 * pool that belongs to the device and is usable only while it is bound. Events go to installed
 * callbacks and otherwise get fixed answers. The last test runs without the fixture, because it
 * needs a thread that starts with no device.
 */
#include "OpenGL/GLDevice/GLDevice.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Base/BVException.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/VideoFrame.h"
#include "GLTestSupport.h"
#include "OpenGL/GLDevice/GenGLDevice.h"
#include "gl/GLContext.h"

namespace {

using GLDeviceTest = GLTest;

TEST_F(GLDeviceTest, ASecondThreadsEnvironmentWaitsUntilTheFirstEnds) {
  std::atomic<bool> bound{false};
  std::thread thread([&] {
    // Blocks here while the fixture's environment on the main thread still holds the device, so
    // bound stays false until that one ends.
    GLEnvironment environment(device_);
    bound = true;
    EXPECT_TRUE(device_->IsBoundHere());
  });
  // Gives the thread time to take the device wrongly. A slow start cannot make the test fail,
  // because bound is false in that case too.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(bound.load());
  // Must come before the join: the thread is waiting for this binding, and joining first would
  // wait forever.
  environment_.reset();
  thread.join();
  EXPECT_TRUE(bound.load());
  // The answer depends on the calling thread, and this one has given its binding up.
  EXPECT_FALSE(device_->IsBoundHere());
}

TEST_F(GLDeviceTest, AnInnerEnvironmentOnTheSameDeviceLeavesTheBindingInPlace) {
  GLContext* context = GLContext::Current();
  ASSERT_NE(context, nullptr);
  {
    // The device is already bound on this thread, so this environment must neither wait for it nor
    // release it when the block ends.
    GLEnvironment inner(device_);
    EXPECT_TRUE(device_->IsBoundHere());
  }
  EXPECT_TRUE(device_->IsBoundHere());
  EXPECT_EQ(GLContext::Current(), context);
  EXPECT_EQ(registry_->CurrentDevice(), device_);
  // Without frames made in the binding, nothing else changed either.
  EXPECT_EQ(device_->GetTexturePool().InUseCount(), 0u);
}

TEST_F(GLDeviceTest, AnEnvironmentOnAnotherDeviceGivesTheOuterOneItsContextBack) {
  GLContext* outer = GLContext::Current();
  GLDevice* other = registry_->CreateDevice("other", true);
  {
    // Makes the other device's context current and remembers the outer one; its end has to restore
    // both the context and the registry's current device.
    GLEnvironment inner(other);
    EXPECT_NE(GLContext::Current(), outer);
    EXPECT_EQ(registry_->CurrentDevice(), other);
  }
  EXPECT_EQ(GLContext::Current(), outer);
  EXPECT_EQ(registry_->CurrentDevice(), device_);
  // The outer binding can still draw.
  Texture2D* texture = NewTexture();
  EXPECT_TRUE(texture->Create(4, 4, PIXEL_FORMAT_RGBA));
  // GL keeps an error flag until it is read, so this one read also covers the texture creation
  // above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The texture is released while its own device's context is current.
  texture->Reset();
  other->Recycle();
}

TEST_F(GLDeviceTest, AnEnvironmentWithoutADeviceIsLoggedAndInert) {
  LogCapture log;
  {
    // The cast selects the constructor that takes a device rather than the one that takes a name.
    // The environment binds nothing, so its end must leave the outer binding alone.
    GLEnvironment inert(static_cast<GLDevice*>(nullptr));
    EXPECT_EQ(inert.GetDevice(), nullptr);
  }
  EXPECT_TRUE(log.Contains("Create GLEnvironment with none gl device.", LOG_ERR));
  EXPECT_TRUE(device_->IsBoundHere());
}

TEST_F(GLDeviceTest, TemporaryFramesExistOnlyInsideABinding) {
  // Drops the fixture's binding; the request below has the same size and format as ones that
  // succeed while the device is bound.
  environment_.reset();
  EXPECT_EQ(device_->GetTempFrame(PairF(4, 4), PIXEL_FORMAT_RGBA), nullptr);
}

// A pooled frame whose last picture was left in colours of its own (PQ, say) is handed out for a
// picture in the canvas's: of the same size and format, and after a new size or format.
TEST_F(GLDeviceTest, APooledFrameForgetsThePictureColoursOfItsLastUse) {
  const struct {
    PairF size;
    int format;
  } uses[] = {{PairF(4, 4), PIXEL_FORMAT_RGBA}, {PairF(4, 4), PIXEL_FORMAT_RGBA}, {PairF(8, 2), PIXEL_FORMAT_RGBA_HALF}};
  VideoFrame* first = nullptr;
  for (const auto& use : uses) {
    // Held only for the loop body, so the frame is free again before the next request and the pool
    // has no need to make another.
    std::shared_ptr<VideoFrame> frame = device_->GetTempFrame(use.size, use.format);
    ASSERT_NE(frame, nullptr);
    if (first == nullptr) first = frame.get();
    EXPECT_EQ(frame.get(), first) << "the pool should hand out its one free frame again";
    // Null stands for the canvas's own colours. The check precedes the marking below, so the
    // second and third rounds test what the round before left behind.
    EXPECT_EQ(frame->PictureColors(), nullptr);
    frame->SetPictureColors(ColorParameterBT2020::Instance());
  }
}

// An encoder's thread reads a pooled frame's colours and drops it; the pool's thread learns of
// that only through the frame's reference count (the flag below orders nothing). Its next lending
// writes the colours again: the drop must happen before that, which ThreadSanitizer checks.
TEST_F(GLDeviceTest, AFrameDroppedOnAnotherThreadIsLentAgainOnlyAfterItsLastRead) {
  // Guards the hand-over to the reader only. It cannot order the way back, because the main thread
  // writes the colours of the next round before it takes this lock.
  std::mutex handOver;
  std::shared_ptr<VideoFrame> slot;
  std::atomic<int> dropped{0};
  std::atomic<bool> quit{false};
  std::atomic<int> coloured{0};
  std::thread reader([&] {
    while (!quit.load(std::memory_order_relaxed)) {
      std::shared_ptr<VideoFrame> frame;
      {
        std::lock_guard<std::mutex> guard(handOver);
        frame = std::move(slot);
      }
      if (!frame) {
        std::this_thread::yield();
        continue;
      }
      if (frame->PictureColors()) coloured.fetch_add(1, std::memory_order_relaxed);
      // The reference must go before the counter rises. Otherwise the main thread could ask for a
      // frame while this one is still held, and the pool would have to make a second.
      frame.reset();
      dropped.fetch_add(1, std::memory_order_relaxed);
    }
  });
  constexpr int kRounds = 50;
  VideoFrame* pooled = nullptr;
  // Every round ends by waiting until dropped exceeds its index: round 0 goes on at 1 and round 49
  // at 50. Only one frame is therefore ever out at a time.
  for (int round = 0; round < kRounds; ++round) {
    std::shared_ptr<VideoFrame> frame = device_->GetTempFrame(PairF(4, 4), PIXEL_FORMAT_RGBA);
    ASSERT_NE(frame, nullptr);
    if (pooled == nullptr) pooled = frame.get();
    EXPECT_EQ(frame.get(), pooled) << "the one frame comes back once its reader let go";
    EXPECT_EQ(frame->PictureColors(), nullptr);
    frame->SetPictureColors(ColorParameterBT2020::Instance());
    {
      std::lock_guard<std::mutex> guard(handOver);
      // Moving leaves the main thread without a reference, so the reader's reset is what sets the
      // frame free.
      slot = std::move(frame);
    }
    while (dropped.load(std::memory_order_relaxed) <= round) std::this_thread::yield();
  }
  // All rounds have been counted as dropped by now, so the slot is empty and the reader can stop
  // without losing a frame.
  quit = true;
  reader.join();
  // The relaxed counter can be read here because the join orders the reader's work before it. A
  // total of 50 means that no round's colours were cleared before they were read.
  EXPECT_EQ(coloured.load(), kRounds);
  EXPECT_EQ(device_->TempFrameCount(), 1u);
}

TEST_F(GLDeviceTest, EventsWithoutCallbacksAnswerTheArrowOrFalse) {
  const PairF point(0.25, 0.5);
  EXPECT_EQ(static_cast<MouseShapeType>(device_->OnMousePress(point, 1, 0)), MOUSE_SHAPE_ARROW);
  EXPECT_EQ(static_cast<MouseShapeType>(device_->OnKeyRelease(point, 0x1000000, 0)), MOUSE_SHAPE_ARROW);
  MouseShape shape(MOUSE_SHAPE_NONE, ValueKey(1.0));
  EXPECT_FALSE(device_->OnDragEnter(shape));
  EXPECT_FALSE(device_->OnDragMove(point, shape));
  EXPECT_FALSE(device_->OnDrop(shape));
  EXPECT_FALSE(device_->OnWheel(point, 1, 0));
  EXPECT_FALSE(device_->OnStringInsert(u"a"));
  device_->OnFocusOut();
  device_->OnFrameChanged();
  // With no mappers installed, points pass through both mappings unchanged.
  EXPECT_EQ(device_->ViewToCanvas(point), point);
  EXPECT_EQ(device_->MapPoint(point), point);
}

TEST_F(GLDeviceTest, EventsReachTheInstalledCallbacks) {
  int wheelDelta = 0;
  int frameChanges = 0;
  // Callbacks are matched by position, and null keeps the place of an event without one. Mouse
  // move is among those, which is why it still answers the arrow below while a press is answered
  // by the lambda.
  device_->SetEventCallbacks(
      [](const PairF&, int button, int) { return MouseShape(button == 2 ? MOUSE_SHAPE_CROSS : MOUSE_SHAPE_MOVE, 1.0); },
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      [](MouseShape& shape) {
        // The shape is passed by reference, so the callback's choice reaches the caller's
        // variable; the return value only says whether the drag is accepted.
        shape = MOUSE_SHAPE_CLOSED_HAND;
        return true;
      },
      nullptr, nullptr, nullptr,
      [&](const PairF&, int delta, int) {
        wheelDelta = delta;
        return true;
      });
  device_->SetFrameChangedCallback([&] { ++frameChanges; });
  // Only the first mapper is set, and ViewToCanvas uses it: (1, 2) becomes (2, 4). MapPoint
  // depends on the second and returns its point unchanged.
  device_->SetPointMappers([](const PairF& p) { return PairF(p.x * 2.0, p.y * 2.0); }, nullptr);

  EXPECT_EQ(static_cast<MouseShapeType>(device_->OnMousePress(PairF(), 2, 0)), MOUSE_SHAPE_CROSS);
  EXPECT_EQ(static_cast<MouseShapeType>(device_->OnMouseMove(PairF(), 2, 0)), MOUSE_SHAPE_ARROW);
  MouseShape shape(MOUSE_SHAPE_NONE, ValueKey(1.0));
  EXPECT_TRUE(device_->OnDragEnter(shape));
  EXPECT_EQ(shape.type, MOUSE_SHAPE_CLOSED_HAND);
  EXPECT_TRUE(device_->OnWheel(PairF(), -3, 0));
  EXPECT_EQ(wheelDelta, -3);
  device_->OnFrameChanged();
  EXPECT_EQ(frameChanges, 1);
  EXPECT_EQ(device_->ViewToCanvas(PairF(1, 2)), PairF(2, 4));
  EXPECT_EQ(device_->MapPoint(PairF(1, 2)), PairF(1, 2));
}

TEST_F(GLDeviceTest, DevicesWithoutADisplayHaveNoViewAndReportTheirHDRFlag) {
  LogCapture log;
  // HDR is requested, and the log line records it as hdr:1, yet this device without a registry
  // reports false. The caller owns the returned pointer.
  std::unique_ptr<GLDevice> root(GenGLDevice(nullptr, false, true));
  EXPECT_TRUE(root->IsReady());
  EXPECT_FALSE(root->IsHDR());
  EXPECT_EQ(root->ViewWidth(), 0);
  EXPECT_EQ(root->ViewHeight(), 0);
  EXPECT_EQ(root->CurrentDrawFBO(), 0u);
  EXPECT_EQ(root->LockContext(), 0u);
  EXPECT_EQ(root->CursorCanvasPos(), PairF());
  EXPECT_EQ(root->ViewSize(), PairF());
  EXPECT_EQ(root->Painter(), nullptr);  // no registry, no painter
  EXPECT_TRUE(log.Contains("GenGLDevice global device:(nil) offscreen:0 hdr:1", LOG_INFO));

  // With a registry, the flag decides: the same call gives an HDR device for true and a plain one
  // for false.
  std::unique_ptr<GLDevice> hdr(GenGLDevice(registry_.get(), true, true));
  EXPECT_TRUE(hdr->IsReady());
  EXPECT_TRUE(hdr->IsHDR());
  std::unique_ptr<GLDevice> sdr(GenGLDevice(registry_.get(), true, false));
  EXPECT_FALSE(sdr->IsHDR());
}

TEST(GLEnvironmentByName, AThreadWithoutADeviceBorrowsOneAndGivesItBack) {
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
  registry->SetHousekeepingEnabled(false);
  EXPECT_EQ(GlobalOpenGL::Create(), registry);
  // Devices may already be in the pool from earlier use of the shared registry, so the final count
  // is compared with this one and not with a fixed number.
  const size_t pooled = registry->PooledDeviceCount();
  GLDevice* borrowed = nullptr;
  std::thread thread([&] {
    GLEnvironment environment("Export Converter");
    borrowed = environment.GetDevice();
    // A failed assertion leaves only the lambda, not the test, but it does keep the null pointer
    // from being used below.
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->Name(), "Export Converter");
    EXPECT_EQ(registry->CurrentDevice(), borrowed);
    {
      // A thread that has a device keeps using it.
      GLEnvironment inner("AITargetRenderer");
      EXPECT_EQ(inner.GetDevice(), borrowed);
    }
    // The inner request for another name must not have renamed the device either.
    EXPECT_EQ(borrowed->Name(), "Export Converter");
  });
  thread.join();
  // Given back to the pool: a new device when the pool was empty, else the one it lent.
  EXPECT_EQ(registry->PooledDeviceCount(), std::max<size_t>(pooled, 1));
  EXPECT_FALSE(borrowed->IsBoundHere());
}

}  // namespace
