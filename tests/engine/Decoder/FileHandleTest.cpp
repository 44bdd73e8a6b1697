/*
 * Checks how a file handle derives its kind from the stream given to Init, reads stream values
 * through that stream, and keeps track of hardware that failed. A stub handle that opens nothing
 * stands in for a real file, and its Clone goes through CopyFrom, so the copy rules are tested
 * there. The streams are shared with the handles, which lets a test change a stream after Init and
 * look at the result through the handle.
 */
#include "Decoder/FileHandle.h"

#include <gtest/gtest.h>

#include "DecoderTestKinds.h"

namespace {

// A kind without a native file: only the description matters here.
class TestFileHandle : public FileHandle {
 public:
  bool Open() override { return false; }
  void Close() override {}
  void* GetNativeStream() override { return nullptr; }
  // Needs a handle owned by a shared_ptr: shared_from_this throws on one living on the stack, as
  // some tests below create them.
  std::shared_ptr<FileHandle> Clone() override {
    auto copy = std::make_shared<TestFileHandle>();
    copy->CopyFrom(shared_from_this());
    return copy;
  }
};

// Belongs to none of the video, audio or text kinds, so Init has to refuse it.
class OtherStream : public Stream {
 public:
  bool IsAVStream() const override { return false; }
};

}  // namespace

TEST(FileHandleTest, InitTakesTheKindFromTheStream) {
  auto still = std::make_shared<TestVideoStream>();
  still->static_ = true;
  struct Case {
    const char* name;
    std::shared_ptr<Stream> stream;
    bool accepted;
    FileHandleKind kind;
  };
  const Case cases[] = {
      {"video", std::make_shared<TestVideoStream>(), true, kFileHandleVideo},
      {"still picture", still, true, kFileHandleImage},
      {"audio", std::make_shared<TestAudioStream>(), true, kFileHandleAudio},
      {"text", std::make_shared<TestTextStream>(), true, kFileHandleText},
      {"other kind", std::make_shared<OtherStream>(), false, kFileHandleAudio},
      {"none", nullptr, false, kFileHandleAudio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFileHandle handle;
    // Starts out as audio, which is also the kind expected after a refused Init. The path changes
    // to the new one even then.
    handle.Init("/a.mp4", std::make_shared<TestAudioStream>());
    EXPECT_EQ(handle.Init("/b.mp4", c.stream), c.accepted);
    EXPECT_EQ(handle.GetKind(), c.kind);
    EXPECT_EQ(handle.GetPath(), "/b.mp4");
  }
  // A still picture is a video stream with static_ set: the kind is image, not video, yet
  // GetVideoStream still returns it.
  TestFileHandle handle;
  handle.Init("/b.mp4", still);
  EXPECT_TRUE(handle.IsImage());
  EXPECT_FALSE(handle.IsVideo());
  EXPECT_EQ(handle.GetVideoStream(), still);
  EXPECT_EQ(handle.GetAudioStream(), nullptr);
}

TEST(FileHandleTest, StreamValuesAreReadThroughTheStream) {
  TestFileHandle empty;
  EXPECT_EQ(empty.StreamIndex(), -1);
  EXPECT_EQ(empty.FirstPacketPts(), 0);
  EXPECT_EQ(empty.StartPts(), 0);
  EXPECT_EQ(empty.StartFrame(), 0);

  auto stream = std::make_shared<TestVideoStream>();
  stream->index_ = 3;
  TestFileHandle handle;
  handle.Init("/b.mp4", stream);
  EXPECT_EQ(handle.StreamIndex(), 3);
  EXPECT_EQ(handle.StartPts(), 0);
  // Set after Init on purpose: the handle must show the new values, so it cannot have copied them.
  // Negative pts values are kept.
  stream->SetFirstPacket(-1001);
  stream->SetStartInfo(1001);
  stream->SetStartFrame(2002);
  EXPECT_EQ(handle.FirstPacketPts(), -1001);
  EXPECT_EQ(handle.StartPts(), 1001);
  EXPECT_EQ(handle.StartFrame(), 2002);
}

TEST(FileHandleTest, FailedHardwareIsRememberedAndCopiedButSoftwareNever) {
  auto handle = std::make_shared<TestFileHandle>();
  handle->Init("/b.mp4", std::make_shared<TestVideoStream>());
  // Software decoding is the last resort, so reporting it as failed has no effect.
  handle->AddFailedHardware(DECODER_HARDWARE_NONE);
  EXPECT_TRUE(handle->IsHardwareUsable(DECODER_HARDWARE_NONE));
  handle->AddFailedHardware(DECODER_HARDWARE_VIDEOTOOLBOX);
  handle->AddFailedHardware(DECODER_HARDWARE_VIDEOTOOLBOX);
  EXPECT_FALSE(handle->IsHardwareUsable(DECODER_HARDWARE_VIDEOTOOLBOX));
  EXPECT_TRUE(handle->IsHardwareUsable(static_cast<DECODER_HARDWARE>(0)));
  handle->SetAccelerationFailed();
  // Serves as a recognisable address only; the test never reads through it.
  int native = 0;
  handle->SetNativeHandle(&native);

  // The clone shares the stream and inherits the failed hardware, but starts without the native
  // handle and with acceleration usable again.
  std::shared_ptr<FileHandle> copy = handle->Clone();
  EXPECT_EQ(copy->GetPath(), "/b.mp4");
  EXPECT_EQ(copy->GetStream(), handle->GetStream());
  EXPECT_EQ(copy->GetKind(), kFileHandleVideo);
  EXPECT_FALSE(copy->IsHardwareUsable(DECODER_HARDWARE_VIDEOTOOLBOX));
  EXPECT_EQ(copy->NativeHandle(), nullptr);
  EXPECT_TRUE(copy->IsAccelerationUsable());
  EXPECT_FALSE(handle->IsAccelerationUsable());

  // Copying from itself or from null must change nothing; a self-copy that cleared fields first
  // would lose the native handle.
  handle->CopyFrom(handle);
  handle->CopyFrom(nullptr);
  EXPECT_EQ(handle->NativeHandle(), &native);
  EXPECT_EQ(handle->GetPath(), "/b.mp4");
}
