#pragma once
// RenderTarget: one picture on its way through rendering and neural inference. It is a media
// frame (with a time) and a pipeline frame (with an index), so it travels through the
// player's and the exporter's frame queues like a decoded frame.
//
// A target holds either a finished picture or the promise of one: the inference request an
// AI effect prepared with SetAIFrame (model, tiles, compose function, post-processing) and
// the picture to show until the result is there (or when inference fails). The inference
// service reads the request with GetOutputs and reports the outcome with SetInferFinished;
// the consumer calls Render, which waits for the outcome when asked to, composes the outputs
// on its GL device once and keeps the result as the target's frame.
//
// Outcome codes: 0 success; 1 not run (service stopping, request cancelled or replaced,
// invalid target); 2 the model could not be loaded; 3 inference failed. -1 means none yet.
// A failed outcome is not an error of the target: Render keeps returning the request's
// picture, and the code and message tell what happened.
//
// Threads: the producer fills the target (SetFrame, SetAIFrame, time, index, channel) before
// sharing it, without locking. Afterwards mutex_ guards the outcome, the message, the request
// fields and the whole composition: Render holds it from before its wait until it returns, so
// concurrent Renders compose once. GL work in Render runs on the caller's thread, whose
// current GL context must be the device's. Waits have no time-out: the inference service
// answers every target it accepts, cancels or drops.

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "Decoder/MediaFrame.h"
#include "SecureThread/PipelineFrameQueue.h"
#include "common/ImageAI/IImageAIInference.h"
#include "common/ImageAI/ImageAIInferenceData.h"

class Block;
class CVFrame;
class GLDevice;
class ModelSource;
struct VideoAICache;
class VideoFrame;

class RenderTarget : public MediaFrame, public Pipeline::Frame {
 public:
  // Post-processing of the composed picture, applied in the order crop, rotation, size.
  struct PostParams {
    PairF size;                         // final size
    int rotation = 0;                   // degrees, a multiple of 90
    std::array<int, 4> crop{0, 0, 0, 0};  // x, y, width, height; no crop unless both are > 0
  };

  // Turns the inference outputs into a colour picture and an optional alpha picture.
  using ComposeFunction = std::pair<std::shared_ptr<CVFrame>, std::shared_ptr<CVFrame>> (*)(
      std::shared_ptr<ImageAIInferenceDataVec>);

  // flag: a marker target of a frame queue.
  explicit RenderTarget(bool flag = false);
  // A target that holds the source picture; a null frame stops the process.
  explicit RenderTarget(std::shared_ptr<VideoFrame> frame);
  ~RenderTarget() override;

  // Both bases have a flag: SetFlag(bool) marks a queue marker (Pipeline::Frame), SetFlag() an
  // end-marker media frame. GetFlag must be qualified with the base meant.
  using MediaFrame::SetFlag;
  using Pipeline::Frame::SetFlag;

  // Keeps the player's task object alive with the target; never read.
  void SetOwner(std::shared_ptr<void> owner) { owner_ = std::move(owner); }
  // Made before playback output starts: the exporter passes it over, the player shows it at once.
  bool IsSkip() const { return skip_; }
  void SetSkip(bool skip) { skip_ = skip; }
  // The first target of playback output; the player shows it without waiting.
  bool IsFirst() const { return first_; }
  void SetFirst(bool first) { first_ = first; }
  // Shown while scrubbing changed direction or timed out, before the request's own first frame.
  bool IsInterim() const { return interim_; }
  void SetInterim(bool interim) { interim_ = interim; }
  // The block the picture belongs to; empty unless the producer sets it.
  std::shared_ptr<Block> GetBlock() const { return block_; }
  void SetBlock(std::shared_ptr<Block> block) { block_ = std::move(block); }
  // The requester's channel; the inference service replaces queued targets of one channel.
  uint64_t GetChannel() const { return channel_; }
  void SetChannel(uint64_t channel) { channel_ = channel; }

  // Allowed once, with a frame: anything else stops the process. No lock.
  void SetFrame(std::shared_ptr<VideoFrame> frame, std::shared_ptr<VideoFrame> nextFrame, const ValueKey& position);
  // No lock.
  std::shared_ptr<VideoFrame> GetFrame(std::shared_ptr<VideoFrame>& nextFrame, ValueKey& position) const;

  // The decoded source frames around a pair, before any effect drew on them: the one before the
  // pair's first, the pair itself and the one after its second. Any may be null (an end of the
  // source, or a producer that does not look around). No lock.
  struct LookAround {
    std::shared_ptr<VideoFrame> before;
    std::shared_ptr<VideoFrame> first;
    std::shared_ptr<VideoFrame> second;
    std::shared_ptr<VideoFrame> after;
  };
  void SetLookAround(LookAround around) { lookAround_ = std::move(around); }
  const LookAround& GetLookAround() const { return lookAround_; }

  // Makes the target await inference. Called by the AI effect before the target is shared;
  // invalid data (no frame, no caches, invalid tiles, a second request, a size that is not a
  // positive whole size) stops the process. No lock.
  void SetAIFrame(std::shared_ptr<VideoFrame> frame, std::shared_ptr<ModelSource> model, const PostParams& params,
                  ComposeFunction compose, const std::vector<std::shared_ptr<VideoAICache>>& caches,
                  std::shared_ptr<ImageAIInferenceDataVec> data);
  // The inference service's way in.
  void GetOutputs(std::shared_ptr<ModelSource>& model, std::shared_ptr<ImageAIInferenceDataVec>& data);

  // Ignored while the target awaits no inference; code -1 stops the process.
  void SetInferFinished(int code, const std::string& message);
  // An outcome is stored. Reads the state without locking: for code that already holds the
  // target's mutex or owns the target alone.
  bool HasInferResult() const { return inferState_ != -1; }
  bool IsInferFinished();
  bool GetInferResult();
  // 0 while the target awaits no inference; else the outcome (-1 while pending), with its
  // message copied into *message when given.
  int GetInferState(std::string* message);
  const std::string& GetInferMessage();
  void WaitInferFinished();
  // The first tile's output tensors once the outcome is there; empty without a request.
  const std::vector<IImageAIInference::Data>& GetInferOutputs();
  // The post-parameter size while awaiting inference, else the frame's size, else (0, 0).
  PairF OutputSize() const;

  // The target's picture; see the class comment. May throw a FrameException when the compose
  // function returns a picture no texture can take.
  std::shared_ptr<VideoFrame> Render(GLDevice* device, bool wait);

 private:
  std::shared_ptr<VideoFrame> ComposeLocked(GLDevice* device);

  std::shared_ptr<void> owner_;
  bool skip_ = false;
  bool first_ = false;
  bool interim_ = false;
  std::shared_ptr<Block> block_;
  uint64_t channel_ = 0;
  std::shared_ptr<VideoFrame> frame_;
  std::shared_ptr<VideoFrame> nextFrame_;
  ValueKey position_{0.0};
  LookAround lookAround_;
  std::vector<std::shared_ptr<VideoAICache>> caches_;
  PostParams postParams_;
  bool awaitingInference_ = false;

  // Guards everything below and the request fields above once the target is shared; held for
  // the whole composition. Nothing else is locked while it is held.
  std::mutex mutex_;
  std::condition_variable condition_;
  int inferState_ = -1;
  std::string message_;
  std::shared_ptr<ModelSource> model_;
  std::shared_ptr<ImageAIInferenceDataVec> data_;
  ComposeFunction compose_ = nullptr;
};

// Every tile has colour inputs and outputs, and no tensor of any list lacks its buffer.
bool IsValidInferenceData(const ImageAIInferenceDataVec& data);

// Typed pops of a render-target queue: null for a marker target and for an end-marker target.
std::shared_ptr<RenderTarget> PopRenderTarget(Pipeline::FrameQueue& queue);
std::shared_ptr<RenderTarget> PopRenderTarget(Pipeline::FrameQueue& queue, unsigned long long index);
std::shared_ptr<RenderTarget> PopRenderTargetTo(Pipeline::FrameQueue& queue, unsigned long long index);
