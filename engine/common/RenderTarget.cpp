/*
 * Holds a picture or a pending inference request and turns the request's output tensors into a
 * texture frame on first successful Render. The producer fills the target with SetFrame or
 * SetAIFrame, the service stores an outcome with SetInferFinished, and that wakes the consumers
 * waiting on condition_. Render then runs compose, alpha merge, crop, rotation and scaling in
 * ComposeLocked under mutex_. A successful composition replaces frame_ and drops the request data,
 * so later calls return the stored frame.
 */
#include "common/RenderTarget.h"

#include <tuple>

#include "Decoder/CVFrame.h"
#include "Decoder/FrameContract.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

// Pixel format for the merged colour and alpha picture; the later passes take the format of their
// source texture.
constexpr int kFormatRGBA8 = 2;

// A static vector, because GetInferOutputs returns a reference that must stay valid after the
// call.
const std::vector<IImageAIInference::Data>& NoOutputs() {
  static const std::vector<IImageAIInference::Data> empty;
  return empty;
}

// An empty list passes, which is what lets a tile leave out its second inputs and outputs.
bool AllHaveBuffers(const std::vector<IImageAIInference::Data>& tensors) {
  for (const auto& tensor : tensors) {
    if (!tensor.data) return false;
  }
  return true;
}

// One drawing pass into a pooled frame of the given size: binds it, lets draw() paint, then
// unbinds and fences it. Null when the framebuffer does not take the frame.
template <typename Draw>
std::shared_ptr<VideoFrame> DrawPass(GLDevice* device, FrameBufferObject* fbo, const PairF& size, int pixelFormat,
                                     Draw draw) {
  // A null result can mean no pooled frame, a failed bind or a failed fence. ComposeLocked treats
  // them alike and returns the picture of the stage before.
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(size, pixelFormat);
  if (!target || !fbo->Bind(target)) return nullptr;
  draw();
  fbo->Unbind(true);
  if (!target->FenceTexture()) return nullptr;
  return target;
}

}  // namespace

// The flag goes to the Pipeline::Frame base alone; the MediaFrame flag starts as false.
RenderTarget::RenderTarget(bool flag) : MediaFrame(false), Pipeline::Frame(flag) {}

RenderTarget::RenderTarget(std::shared_ptr<VideoFrame> frame) : RenderTarget(false) {
  SetFrame(std::move(frame), nullptr, ValueKey(0.0));
}

RenderTarget::~RenderTarget() = default;

void RenderTarget::SetFrame(std::shared_ptr<VideoFrame> frame, std::shared_ptr<VideoFrame> nextFrame,
                            const ValueKey& position) {
  // Requiring an empty frame_ is what makes this a one-time call, also after the constructor that
  // takes a frame.
  ZENTIQ_FRAME_CONTRACT(frame && !frame_, "Set invalid output.");
  frame_ = std::move(frame);
  nextFrame_ = std::move(nextFrame);
  position_ = position;
}

std::shared_ptr<VideoFrame> RenderTarget::GetFrame(std::shared_ptr<VideoFrame>& nextFrame, ValueKey& position) const {
  nextFrame = nextFrame_;
  position = position_;
  return frame_;
}

void RenderTarget::SetAIFrame(std::shared_ptr<VideoFrame> frame, std::shared_ptr<ModelSource> model,
                              const PostParams& params, ComposeFunction compose,
                              const std::vector<std::shared_ptr<VideoAICache>>& caches,
                              std::shared_ptr<ImageAIInferenceDataVec> data) {
  // data is tested before it is dereferenced, so the order of these terms matters. The empty
  // caches_ check rejects a second request while one is held. A size of 1920x1080 passes, but
  // 1920.5x1080 or 0x1080 does not.
  bool valid = frame && !caches.empty() && data && IsValidInferenceData(*data) && caches_.empty() &&
               params.size.IsIntegral() && params.size > PairF(0.0, 0.0);
  ZENTIQ_FRAME_CONTRACT(valid, "Set invalid ai data to RenderTarget.");
  // Set before the target is shared and never cleared, not even after composition. That is why the
  // other methods can test it without the mutex.
  awaitingInference_ = true;
  frame_ = std::move(frame);
  model_ = std::move(model);
  postParams_ = params;
  compose_ = compose;
  caches_ = caches;
  data_ = std::move(data);
}

void RenderTarget::GetOutputs(std::shared_ptr<ModelSource>& model, std::shared_ptr<ImageAIInferenceDataVec>& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The caller gets shared ownership, so the tensors stay alive for it even if a composition
  // resets data_ meanwhile. After a composition data comes back null, while the model is still
  // given.
  model = model_;
  data = data_;
}

void RenderTarget::SetInferFinished(int code, const std::string& message) {
  if (!awaitingInference_) return;
  // -1 is the value the waits test for as "no outcome yet"; storing it would leave every waiter
  // asleep.
  ZENTIQ_FRAME_CONTRACT(code != -1, "Invalid flag for RenderTarget.");
  std::lock_guard<std::mutex> lock(mutex_);
  inferState_ = code;
  message_ = message;
  condition_.notify_all();
}

bool RenderTarget::IsInferFinished() {
  if (!awaitingInference_) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  return inferState_ != -1;
}

// False also covers a pending outcome and a target without a request, so it does not prove that
// inference failed.
bool RenderTarget::GetInferResult() {
  if (!awaitingInference_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return inferState_ == 0;
}

int RenderTarget::GetInferState(std::string* message) {
  if (!awaitingInference_) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (message) *message = message_;
  return inferState_;
}

const std::string& RenderTarget::GetInferMessage() {
  static const std::string empty;
  if (!awaitingInference_) return empty;
  { std::lock_guard<std::mutex> lock(mutex_); }
  return message_;
}

void RenderTarget::WaitInferFinished() {
  if (!awaitingInference_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested before sleeping, so an outcome stored earlier returns at once, and a
  // spurious wake-up goes back to waiting.
  condition_.wait(lock, [this] { return inferState_ != -1; });
}

const std::vector<IImageAIInference::Data>& RenderTarget::GetInferOutputs() {
  if (!awaitingInference_) return NoOutputs();
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return inferState_ != -1; });
  // Any outcome gets this far, a failed one included, so check the code before using the tensors.
  // The reference points into data_, and once Render has composed the picture, new calls get the
  // empty list.
  if (data_ && !data_->items.empty() && data_->items.front()) return data_->items.front()->outputs;
  return NoOutputs();
}

PairF RenderTarget::OutputSize() const {
  // This is the size the composed picture will have; until then frame_ may hold a request picture
  // of another size.
  if (awaitingInference_) return postParams_.size;
  if (frame_) return frame_->Size();
  return PairF(0.0, 0.0);
}

std::shared_ptr<VideoFrame> RenderTarget::Render(GLDevice* device, bool wait) {
  if (!awaitingInference_) return frame_;
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait) condition_.wait(lock, [this] { return inferState_ != -1; });
  // Without wait, a pending outcome (-1) returns the request's picture here. Failed outcomes do
  // the same, and after a composition the emptied caches_ lead to the stored result.
  if (inferState_ != 0 || caches_.empty() || !data_ || !compose_) return frame_;
  // Composition needs the consumer's GL device; without one the request's picture stands.
  if (!device) return frame_;
  return ComposeLocked(device);
}

// The caller must hold mutex_. Each early return hands back the best picture so far without
// storing it, so the request survives and the next Render composes again.
std::shared_ptr<VideoFrame> RenderTarget::ComposeLocked(GLDevice* device) {
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (!fbo) return frame_;

  // Named copies, not a structured binding: the drawing lambda below captures them, which
  // clang before 16 refuses for bindings.
  std::shared_ptr<CVFrame> colour, alpha;
  std::tie(colour, alpha) = compose_(data_);
  if (!colour) return frame_;

  colour->ToTextureFrame(device, false);
  if (!colour->HasTexture()) return frame_;
  std::shared_ptr<VideoFrame> picture;
  // An alpha picture without a mat is ignored, and the colour picture goes on alone.
  if (alpha && alpha->HasMat()) {
    alpha->ToTextureFrame(device, false);
    device->AddTempFrame(colour);
    device->AddTempFrame(alpha);
    picture = DrawPass(device, fbo, colour->Size(), kFormatRGBA8,
                       [&] { painter->MergeRGBA(colour->Texture(), alpha->Texture()); });
    if (!picture) return colour;
  } else {
    device->AddTempFrame(colour);
    picture = colour;
  }

  const auto& crop = postParams_.crop;
  // A crop of {8, 4, 640, 360} draws into a 640x360 frame; a zero width or height skips the pass.
  if (crop[2] > 0 && crop[3] > 0) {
    std::shared_ptr<VideoFrame> source = picture;
    picture = DrawPass(device, fbo, PairF(crop[2], crop[3]), source->Texture()->PixelFormat(), [&] {
      painter->RenderCropper(source->Texture(), crop[0], crop[1], crop[2], crop[3], true);
    });
    if (!picture) return source;
  }

  int rotation = postParams_.rotation;
  if (rotation % 360 != 0) {
    std::shared_ptr<VideoFrame> source = picture;
    PairF size = source->Size();
    // Quarter turns swap the sides: 640x360 turned by 90 or 270 degrees needs a 360x640 frame,
    // while 180 keeps the size.
    if (rotation % 180 != 0) size = PairF(size.y, size.x);
    picture = DrawPass(device, fbo, size, source->Texture()->PixelFormat(),
                       [&] { painter->RenderTransform(source->Texture(), false, false, rotation); });
    if (!picture) return source;
  }

  // The last pass runs only if the size is still off. The 360x640 picture above is scaled for a
  // final size of 720x1280 and left alone for 360x640.
  if (!picture->Size().EqualsAsIntegers(postParams_.size)) {
    std::shared_ptr<VideoFrame> source = picture;
    device->AddTempFrame(source);
    const PairF& size = postParams_.size;
    picture = DrawPass(device, fbo, size, source->Texture()->PixelFormat(), [&] {
      painter->RenderTextureMatrix(source->Texture(), PairF(0.5, 0.5), PairF(1.0, 1.0), ValueKey(0.0),
                                   CanvasInfo(size, ValueKey(1.0)), ValueKey(1.0), true);
    });
    if (!picture) return source;
  }

  // Only a complete run reaches this point. Dropping the request frees the tensors and makes later
  // Renders return frame_, which takes the target's time because it was newly made.
  frame_ = picture;
  data_.reset();
  compose_ = nullptr;
  caches_.clear();
  frame_->SetTime(GetTime());
  return frame_;
}

bool IsValidInferenceData(const ImageAIInferenceDataVec& data) {
  if (data.items.empty()) return false;
  for (const auto& tile : data.items) {
    // Colour inputs and outputs are required in every tile, so one bad tile rejects the whole
    // request.
    if (!tile || tile->inputs.empty() || tile->outputs.empty()) return false;
    if (!AllHaveBuffers(tile->inputs) || !AllHaveBuffers(tile->outputs) || !AllHaveBuffers(tile->secondInputs) ||
        !AllHaveBuffers(tile->secondOutputs)) {
      return false;
    }
  }
  return true;
}

namespace {

std::shared_ptr<RenderTarget> ContentTarget(std::shared_ptr<RenderTarget> target) {
  // Both bases declare GetFlag, so each call names its base. Either flag means the target carries
  // no picture to show.
  if (!target || target->Pipeline::Frame::GetFlag() || target->MediaFrame::GetFlag()) return nullptr;
  return target;
}

}  // namespace

// Null stands for a marker as well as for a pop that gave no target, so callers cannot tell the
// two apart by the result.
std::shared_ptr<RenderTarget> PopRenderTarget(Pipeline::FrameQueue& queue) {
  return ContentTarget(queue.Pop<RenderTarget>());
}

std::shared_ptr<RenderTarget> PopRenderTarget(Pipeline::FrameQueue& queue, unsigned long long index) {
  return ContentTarget(queue.Pop<RenderTarget>(index));
}

std::shared_ptr<RenderTarget> PopRenderTargetTo(Pipeline::FrameQueue& queue, unsigned long long index) {
  return ContentTarget(queue.PopTo<RenderTarget>(index));
}
