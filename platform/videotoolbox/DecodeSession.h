#pragma once
// A decompression session: compressed samples of one stream in, decoded pictures out through a
// callback, in the order the samples were given (decode order; reordering into presentation
// order is the caller's), each with the times its sample carried.
//
// Underneath, libavcodec decodes: through VAAPI when hardware is asked for and a render node
// opens, in software otherwise (the session says which, and why it fell back). Pictures are
// converted with libswscale to the requested picture format and size.
//
// Threads: one thread drives a session (every public method). Samples given with
// kDecodeFlagAsynchronous are decoded on the session's own worker thread, and their callbacks
// run there; everything else, callbacks included, runs on the driving thread before the call
// returns. The callback must not call back into the session. After Invalidate (or destruction)
// returns, no callback runs any more.
// Errors: results are DecodeStatus values; nothing throws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "videotoolbox/DecodeTypes.h"
#include "videotoolbox/DecoderSpecification.h"
#include "videotoolbox/PictureBuffer.h"
#include "videotoolbox/VideoFormatDescription.h"

// What the caller wants the pictures to look like.
struct DestinationImageAttributes {
  // kPixelFormat422YpCbCr8, kPixelFormat422YpCbCr10BiPlanar, or 0 to let the session pick by
  // the stream's bit depth (8 bits: the first, more: the second).
  uint32_t pixelFormat = 0;
  // Output size; 0 x 0 takes the reduced resolution of the decoder setup record or of the
  // format's extensions when either has one, else the decoded size.
  int width = 0;
  int height = 0;
};

// Settings of the layer itself, not of the stream.
struct DecodeSessionOptions {
  std::string renderNodeFolder = "/dev/dri";  // searched for "renderD*" nodes
  int threadCount = 0;                        // libavcodec's decoding threads; 0 picks
  // Frame threads decode faster but report a sample's error with a later sample, and hold
  // pictures back longer; slice threads keep every verdict with its own sample.
  bool frameThreads = false;
};

// Flags of DecodeSample.
constexpr uint32_t kDecodeFlagAsynchronous = 1u << 0;

// Flags of a callback.
constexpr uint32_t kDecodeInfoAsynchronous = 1u << 0;  // ran on the worker thread
constexpr uint32_t kDecodeInfoFrameDropped = 1u << 1;  // the sample gave no picture

struct CompressedSample {
  const uint8_t* data = nullptr;  // copied by DecodeSample; the caller's bytes may go at once
  size_t size = 0;
  DecodeTime pts;
  DecodeTime dts;
  DecodeTime duration;
};

// One callback per sample. image is null when the sample gave no picture (then
// kDecodeInfoFrameDropped is set, and status says why when decoding failed).
struct DecodedPicture {
  DecodeStatus status = DecodeStatus::kOk;
  uint32_t infoFlags = 0;
  std::shared_ptr<PictureBuffer> image;
  DecodeTime pts;
  DecodeTime duration;
};

using DecodeOutputCallback = std::function<void(const DecodedPicture&)>;

class DecodeSession {
 public:
  // setup record may be null (then hardware is tried). Failures: kDecoderNotFound for a codec
  // type this layer cannot decode, kUnsupportedDataFormat for a description without the record
  // its codec needs or with one the decoder refuses, kInvalidArgument for a picture format
  // outside the two or a bad size, kDecoderMalfunction when libavcodec cannot be set up.
  static std::unique_ptr<DecodeSession> Create(std::shared_ptr<const VideoFormatDescription> format,
                                               const DecoderSpecification* decoderSpec,
                                               const DestinationImageAttributes& destination,
                                               DecodeOutputCallback callback, DecodeStatus* status = nullptr,
                                               const DecodeSessionOptions& options = {});

  ~DecodeSession();  // Invalidate
  DecodeSession(const DecodeSession&) = delete;
  DecodeSession& operator=(const DecodeSession&) = delete;

  // Decodes one sample. Synchronously: the result is the decoder's verdict on the sample
  // (kBadData for corrupt data; decoding goes on with the next one). Asynchronously: kOk once
  // queued (waiting while the queue is full); the verdict comes with the callback.
  DecodeStatus DecodeSample(const CompressedSample& sample, uint32_t flags);
  // Emits every picture the decoder still holds back (and a dropped callback for every sample
  // that gave none), on the calling thread after queued samples are done. Afterwards decoding
  // starts afresh and needs a key frame.
  DecodeStatus FinishDelayedFrames();
  // Returns when every queued sample has been decoded and its callback has run.
  DecodeStatus WaitForAsynchronousFrames();
  // Stops the session: queued samples and held pictures are dropped without callbacks; every
  // later call answers kInvalidSession.
  void Invalidate();

  bool UsesHardware() const;
  // Empty when hardware decodes or was not asked for; otherwise why software decodes.
  const std::string& HardwareFallbackReason() const;
  // The picture format asked for (0: chosen per picture by its bit depth).
  uint32_t OutputPixelFormat() const;

  // Sessions created from now on lose their device after this many pictures, as a GPU that
  // resets does: every later picture fails with kDecoderMalfunction. Negative: never. Lets the
  // callers' software fallback be exercised on machines whose decoder never fails.
  static void SimulateDeviceLossAfter(int pictures);

 private:
  struct Impl;
  explicit DecodeSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether a session can be made for the codec type with this machine's libavcodec
// (H.264, HEVC, VP9 and the ProRes family).
bool CanDecodeCodecType(uint32_t codecType);
