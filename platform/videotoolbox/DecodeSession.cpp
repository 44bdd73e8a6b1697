/*
 * Turns compressed samples into pictures by running libavcodec on the driving thread or on one
 * lazily started worker. DecodeSample copies a sample into a packet; Decode records a Pending
 * entry and feeds the codec; Receive and Deliver match pictures to entries and convert them; Emit
 * runs callbacks from the front of the queue, so one unfinished sample holds back those behind it.
 * The codec, frames, scaler and order queue carry no lock: a synchronous call must first wait
 * until the job queue is empty and the worker idle. Release joins the worker before it frees any
 * of them.
 */
#include "videotoolbox/DecodeSession.h"

#include "videotoolbox/VaapiDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Samples waiting for the worker; DecodeSample blocks beyond this, as a hardware queue would.
constexpr size_t kMaxQueuedSamples = 8;

// The six ProRes types share one decoder id, and both HEVC types share another. AV_CODEC_ID_NONE
// is the answer Create and CanDecodeCodecType treat as not decodable.
AVCodecID CodecIdFor(uint32_t codecType) {
  switch (codecType) {
    case kCodecTypeH264: return AV_CODEC_ID_H264;
    case kCodecTypeHEVC:
    case MakeFourCC('h', 'e', 'v', '1'): return AV_CODEC_ID_HEVC;
    case kCodecTypeVP9: return AV_CODEC_ID_VP9;
    case kCodecTypeProRes422Proxy:
    case kCodecTypeProRes422LT:
    case kCodecTypeProRes422:
    case kCodecTypeProRes422HQ:
    case kCodecTypeProRes4444:
    case kCodecTypeProRes4444XQ: return AV_CODEC_ID_PRORES;
    default: return AV_CODEC_ID_NONE;
  }
}

// Walks the decoder's hardware configurations until libavcodec returns null past the last one. The
// device-context method is required because Create attaches only hw_device_ctx and sets up no
// frames context.
bool SupportsVaapi(const AVCodec* decoder) {
  for (int i = 0;; ++i) {
    const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, i);
    if (config == nullptr) return false;
    if (config->device_type == AV_HWDEVICE_TYPE_VAAPI && (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
      return true;
  }
}

// The YUVJ formats mean full range by themselves, whatever color_range says; for other formats
// only an explicit JPEG range counts, so an unspecified range is taken as limited.
bool IsFullRange(const AVFrame* frame) {
  switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return frame->color_range == AVCOL_RANGE_JPEG;
  }
}

// Depth of the first component; a format without a descriptor counts as 8 bits, which makes
// Convert pick the 8-bit output.
int BitDepth(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return descriptor ? descriptor->comp[0].depth : 8;
}

// One sample's place in decode order. It is done once it has its picture or is known to give none;
// a decoding error alone sets the status and leaves it waiting.
struct Pending {
  uint64_t sequence = 0;
  bool done = false;
  DecodedPicture result;
};

// The packet is a raw owning pointer: whoever takes the job out of the queue, or runs it directly,
// must free it.
struct Job {
  AVPacket* packet = nullptr;
  DecodeTime pts;
  DecodeTime duration;
};

}  // namespace

struct DecodeSession::Impl {
  ~Impl() { Release(); }

  // Fixed after Create.
  std::shared_ptr<const VideoFormatDescription> format;
  DecodeOutputCallback callback;
  uint32_t pixelFormat = 0;
  int outputWidth = 0;  // 0: the decoded size
  int outputHeight = 0;
  // Says that a device was attached, not that it is in use; PickFormat may still refuse it later.
  bool hardwareDevice = false;
  std::string fallbackReason;
  // Set by libavcodec's format choice when a hardware device is attached but not offered.
  std::atomic<bool> hardwareRefused{false};
  int lostAfter = -1;  // simulated device loss
  // Counts successful conversions only, so it stops growing once the simulated loss begins.
  int delivered = 0;

  // Decoding state: the worker's while it has jobs or runs one, otherwise the driving thread's
  // (which waits for the worker to go idle before it touches any of it).
  AVCodecContext* codec = nullptr;
  AVBufferRef* device = nullptr;
  AVFrame* decoded = nullptr;
  AVFrame* transferred = nullptr;
  SwsContext* scaler = nullptr;
  std::deque<Pending> order;  // samples in decode order whose callback has not run
  uint64_t nextSequence = 0;

  // Driving thread only.
  bool invalid = false;

  // Guards jobs, busy and stop. Nothing else is taken while it is held; callbacks never run
  // under it.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  bool busy = false;
  bool stop = false;
  std::thread worker;  // started with the first asynchronous sample

  // libavcodec calls this with a list ended by AV_PIX_FMT_NONE. VAAPI wins wherever it stands in
  // the list; otherwise the refusal is recorded and the first format that is not a hardware one is
  // taken, so decoding continues in software.
  static AVPixelFormat PickFormat(AVCodecContext* context, const AVPixelFormat* offered) {
    auto* self = static_cast<Impl*>(context->opaque);
    for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == AV_PIX_FMT_VAAPI) return *f;
    self->hardwareRefused = true;
    for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f) {
      const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*f);
      if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
    }
    return AV_PIX_FMT_NONE;
  }

  // The worker is joined first because it may be inside Decode, using the codec and frames freed
  // below. Running this twice is harmless, and happens when Invalidate is followed by ~Impl: the
  // FFmpeg free calls null their pointers, while sws_freeContext does not, hence the explicit
  // reset.
  void Release() {
    StopWorker();
    avcodec_free_context(&codec);
    av_buffer_unref(&device);
    av_frame_free(&decoded);
    av_frame_free(&transferred);
    sws_freeContext(scaler);
    scaler = nullptr;
    order.clear();
  }

  // Jobs still queued are freed without a callback. A job already running is finished, callbacks
  // included, before join returns.
  void StopWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      for (Job& job : jobs) av_packet_free(&job.packet);
      jobs.clear();
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }

  // Both conditions matter: the queue is already empty while the last job is still being decoded.
  // Once this returns, the driving thread may touch the decoding state.
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return jobs.empty() && !busy; });
  }

  // The lock is held except while a job is decoded, so callbacks can take their time without
  // blocking the queue. Stop is tested before the next job is taken.
  void WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stop || !jobs.empty(); });
      if (stop) return;
      Job job = jobs.front();
      jobs.pop_front();
      // Set under the same lock as the pop, so WaitIdle cannot see an empty queue and an idle
      // worker in between.
      busy = true;
      lock.unlock();
      changed.notify_all();  // room in the queue
      Decode(job, true);
      av_packet_free(&job.packet);
      lock.lock();
      busy = false;
      // Wakes a driving thread blocked in WaitIdle.
      changed.notify_all();
    }
  }

  Pending* FindPending(uint64_t sequence) {
    for (Pending& p : order)
      if (p.sequence == sequence) return &p;
    return nullptr;
  }

  // Returns the verdict on sending this packet only. The sample's callback may come in a later
  // call, because its picture can be held back for reordering.
  DecodeStatus Decode(Job& job, bool async) {
    Pending pending;
    pending.sequence = nextSequence++;
    pending.result.pts = job.pts;
    pending.result.duration = job.duration;
    order.push_back(pending);
    // The sequence rides through libavcodec in the packet position, which every decoded
    // picture carries back: that ties a picture to its sample whatever its timestamps.
    job.packet->pos = static_cast<int64_t>(pending.sequence);
    int ret = avcodec_send_packet(codec, job.packet);
    // EAGAIN means the decoder has output that must be read first. Receive empties it, after which
    // the same packet can be sent again.
    if (ret == AVERROR(EAGAIN)) {
      Receive();
      ret = avcodec_send_packet(codec, job.packet);
    }
    DecodeStatus status = DecodeStatus::kOk;
    if (ret < 0) {
      status = ret == AVERROR(ENOMEM) ? DecodeStatus::kOutOfMemory : DecodeStatus::kBadData;
      // The entry is not marked done here. A later picture or Drain completes it as dropped, and
      // its callback then carries this status.
      if (Pending* mine = FindPending(pending.sequence)) mine->result.status = status;
    }
    Receive();
    Emit(async);
    return status;
  }

  void Receive() {
    for (;;) {
      int ret = avcodec_receive_frame(codec, decoded);
      if (ret < 0) return;  // wants input, drained, or failed on data already reported
      Deliver(decoded);
      av_frame_unref(decoded);
    }
  }

  // Attaches one decoded picture to its sample and marks the entry done; Emit runs the callback
  // afterwards. A failed transfer or conversion still completes the entry, with an error status
  // and no image.
  void Deliver(AVFrame* frame) {
    DecodeStatus status = DecodeStatus::kOk;
    std::shared_ptr<PictureBuffer> image;
    const AVFrame* source = frame;
    if (frame->format == AV_PIX_FMT_VAAPI) {
      av_frame_unref(transferred);
      // The transfer copies pixels into system memory but not the metadata; the properties are
      // copied as well because Convert reads the colour range and tags from the source frame.
      if (av_hwframe_transfer_data(transferred, frame, 0) < 0 || av_frame_copy_props(transferred, frame) < 0)
        status = DecodeStatus::kDecoderMalfunction;
      source = transferred;
    }
    // With lostAfter 2, two pictures succeed and delivered stays at 2, so the third and all later
    // ones fail.
    if (lostAfter >= 0 && delivered >= lostAfter) status = DecodeStatus::kDecoderMalfunction;
    if (status == DecodeStatus::kOk) {
      image = Convert(source);
      if (!image) status = DecodeStatus::kDecoderMalfunction;
    }
    if (status == DecodeStatus::kOk) ++delivered;

    Pending* mine = FindPending(static_cast<uint64_t>(frame->pkt_pos));
    if (mine == nullptr || mine->done) {
      // A decoder that lost the position: fall back on the first sample still waiting.
      mine = nullptr;
      for (Pending& p : order)
        if (!p.done) {
          mine = &p;
          break;
        }
      if (mine == nullptr) return;
    }
    mine->done = true;
    mine->result.image = std::move(image);
    if (status != DecodeStatus::kOk) mine->result.status = status;
    if (!mine->result.image) mine->result.infoFlags |= kDecodeInfoFrameDropped;

    // Pictures leave the decoder in presentation order, so an earlier-presented sample that
    // has not given its picture by now never will: it was dropped (corrupt, or not shown).
    for (Pending& p : order) {
      // Only samples decoded before this one are judged. With times 0, 3, 1, 2 in decode order,
      // picture 1 leaves sample 3 waiting since 3 is later; had sample 0 given nothing, it would
      // be marked dropped here.
      if (&p == mine) break;
      if (!p.done && p.result.pts.IsValid() && mine->result.pts.IsValid() &&
          CompareDecodeTimes(p.result.pts, mine->result.pts) < 0) {
        p.done = true;
        p.result.infoFlags |= kDecodeInfoFrameDropped;
      }
    }
  }

  // Returns null on any failure, which Deliver reports as a decoder malfunction. Unless a size was
  // set at creation, the output follows each source frame, so it can change in mid-stream.
  std::shared_ptr<PictureBuffer> Convert(const AVFrame* source) {
    uint32_t wanted = pixelFormat;
    if (wanted == 0) wanted = BitDepth(source->format) > 8 ? kPixelFormat422YpCbCr10BiPlanar : kPixelFormat422YpCbCr8;
    AVPixelFormat target = wanted == kPixelFormat422YpCbCr10BiPlanar ? AV_PIX_FMT_P210LE : AV_PIX_FMT_YUV422P;
    int width = outputWidth > 0 ? outputWidth : source->width;
    int height = outputHeight > 0 ? outputHeight : source->height;
    // Reuses the scaler while sizes and formats stay the same and otherwise replaces it, freeing
    // the old one. The result must therefore be stored back, even when it is null.
    scaler = sws_getCachedContext(scaler, source->width, source->height, static_cast<AVPixelFormat>(source->format),
                                  width, height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return nullptr;
    // Keep the stream's range: a full-range picture stays full range.
    bool fullRange = IsFullRange(source);
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    // The same coefficients and range on both sides keep the scaler from altering colours; 0 is
    // neutral brightness, and 1 << 16 is 1.0 in 16.16 fixed point for contrast and saturation.
    sws_setColorspaceDetails(scaler, coefficients, fullRange, coefficients, fullRange, 0, 1 << 16, 1 << 16);

    AVFrame* out = av_frame_alloc();
    if (out == nullptr) return nullptr;
    out->format = target;
    out->width = width;
    out->height = height;
    if (av_frame_get_buffer(out, 0) < 0 ||
        sws_scale(scaler, source->data, source->linesize, 0, source->height, out->data, out->linesize) != height) {
      av_frame_free(&out);
      return nullptr;
    }
    PictureBuffer::Color color;
    color.primaries = source->color_primaries;
    color.transfer = source->color_trc;
    color.matrix = source->colorspace;
    color.fullRange = fullRange;
    return PictureBuffer::Adopt(out, wanted, color);
  }

  // Runs the callbacks of the samples at the front of the decode order that are done.
  void Emit(bool async) {
    // Stops at the first unfinished entry, which keeps callbacks in decode order. The asynchronous
    // flag tells where the callback runs, so a sample given synchronously gets it if a later
    // queued job completes it.
    while (!order.empty() && order.front().done) {
      DecodedPicture result = std::move(order.front().result);
      order.pop_front();
      if (async) result.infoFlags |= kDecodeInfoAsynchronous;
      if (callback) callback(result);
    }
  }

  // A null packet puts the decoder in draining mode, so Receive gets the pictures it was holding.
  // Call it only with the worker idle, as FinishDelayedFrames does.
  void Drain() {
    avcodec_send_packet(codec, nullptr);
    Receive();
    // Ready for new input: a drained libavcodec decoder takes none until flushed.
    avcodec_flush_buffers(codec);
    for (Pending& p : order)
      if (!p.done) {
        p.done = true;
        p.result.infoFlags |= kDecodeInfoFrameDropped;
      }
    Emit(false);
  }
};

DecodeSession::DecodeSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DecodeSession::~DecodeSession() { Invalidate(); }

namespace {
// Read once per Create, so changing it does not affect sessions that already exist.
std::atomic<int> simulatedDeviceLoss{-1};
}  // namespace

void DecodeSession::SimulateDeviceLossAfter(int pictures) { simulatedDeviceLoss = pictures; }

// Each early return destroys the partly built Impl, whose destructor frees whatever was allocated
// so far. Arguments and the configuration record are checked before anything is allocated.
std::unique_ptr<DecodeSession> DecodeSession::Create(std::shared_ptr<const VideoFormatDescription> format,
                                                     const DecoderSpecification* decoderSpec,
                                                     const DestinationImageAttributes& destination,
                                                     DecodeOutputCallback callback, DecodeStatus* status,
                                                     const DecodeSessionOptions& options) {
  auto fail = [status](DecodeStatus why) {
    if (status) *status = why;
    return nullptr;
  };
  if (!format) return fail(DecodeStatus::kInvalidArgument);
  if (destination.pixelFormat != 0 && destination.pixelFormat != kPixelFormat422YpCbCr8 &&
      destination.pixelFormat != kPixelFormat422YpCbCr10BiPlanar)
    return fail(DecodeStatus::kInvalidArgument);
  // Both sizes must be set or both zero: 1280 x 0 is refused.
  if (destination.width < 0 || destination.height < 0 || (destination.width > 0) != (destination.height > 0))
    return fail(DecodeStatus::kInvalidArgument);

  AVCodecID id = CodecIdFor(format->CodecType());
  const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (decoder == nullptr) return fail(DecodeStatus::kDecoderNotFound);

  // The configuration record the codec's samples need.
  const DecoderSpecification& extensions = format->Extensions();
  const std::vector<uint8_t>* record = nullptr;
  if (id == AV_CODEC_ID_H264) {
    record = extensions.FindAtom("avcC");
    if (record == nullptr || record->empty()) return fail(DecodeStatus::kUnsupportedDataFormat);
  } else if (id == AV_CODEC_ID_HEVC) {
    record = extensions.FindAtom("hvcC");
    if (record == nullptr || record->empty()) return fail(DecodeStatus::kUnsupportedDataFormat);
  } else if (id == AV_CODEC_ID_VP9) {
    // Only checked: the VP9 decoder reads everything it needs from the frames themselves.
    const std::vector<uint8_t>* vpcc = extensions.FindAtom("vpcC");
    // A missing vpcC is accepted; one that is present must have at least 12 bytes and start with
    // 1.
    if (vpcc != nullptr && (vpcc->size() < 12 || (*vpcc)[0] != 1)) return fail(DecodeStatus::kUnsupportedDataFormat);
  }

  auto impl = std::make_unique<Impl>();
  impl->format = format;
  impl->callback = std::move(callback);
  impl->lostAfter = simulatedDeviceLoss.load();
  impl->pixelFormat = destination.pixelFormat;
  if (destination.width > 0) {
    impl->outputWidth = destination.width;
    impl->outputHeight = destination.height;
  } else if (decoderSpec != nullptr && decoderSpec->HasReducedResolution()) {
    impl->outputWidth = decoderSpec->ReducedWidth();
    impl->outputHeight = decoderSpec->ReducedHeight();
  } else if (extensions.HasReducedResolution()) {
    impl->outputWidth = extensions.ReducedWidth();
    impl->outputHeight = extensions.ReducedHeight();
  }

  impl->codec = avcodec_alloc_context3(decoder);
  impl->decoded = av_frame_alloc();
  impl->transferred = av_frame_alloc();
  if (!impl->codec || !impl->decoded || !impl->transferred) return fail(DecodeStatus::kOutOfMemory);
  AVCodecContext* codec = impl->codec;
  // PickFormat finds the Impl through this pointer. It stays valid when the unique_ptr moves into
  // the session, since the object itself does not move.
  codec->opaque = impl.get();
  codec->width = format->Width();
  codec->height = format->Height();
  codec->codec_tag = format->CodecType();
  // Negative counts become 0, which lets libavcodec choose.
  codec->thread_count = std::max(0, options.threadCount);
  codec->thread_type = options.frameThreads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
  if (record != nullptr) {
    // libavcodec requires zeroed padding after extradata because its readers may run past the end.
    // The buffer must come from av_malloc's family, as avcodec_free_context frees it.
    codec->extradata = static_cast<uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (codec->extradata == nullptr) return fail(DecodeStatus::kOutOfMemory);
    std::memcpy(codec->extradata, record->data(), record->size());
    codec->extradata_size = static_cast<int>(record->size());
  }

  bool wantHardware = decoderSpec == nullptr || decoderSpec->enableHardware || decoderSpec->requireHardware;
  if (wantHardware) {
    if (!SupportsVaapi(decoder)) {
      impl->fallbackReason = std::string("the ") + decoder->name + " decoder has no VAAPI support";
    } else {
      impl->fallbackReason = OpenVaapiDevice(options.renderNodeFolder, &impl->device);
      if (impl->device != nullptr) {
        // The codec gets a reference of its own, released with its context; impl->device is
        // released separately.
        codec->hw_device_ctx = av_buffer_ref(impl->device);
        codec->get_format = &Impl::PickFormat;
        impl->hardwareDevice = true;
      }
    }
  }

  // Must come after the fields above are set: extradata, threading and the device are taken into
  // account when the codec opens.
  int ret = avcodec_open2(codec, decoder, nullptr);
  if (ret < 0)
    return fail(ret == AVERROR(ENOMEM) ? DecodeStatus::kOutOfMemory : DecodeStatus::kUnsupportedDataFormat);
  if (status) *status = DecodeStatus::kOk;
  return std::unique_ptr<DecodeSession>(new DecodeSession(std::move(impl)));
}

DecodeStatus DecodeSession::DecodeSample(const CompressedSample& sample, uint32_t flags) {
  if (!impl_ || impl_->invalid) return DecodeStatus::kInvalidSession;
  if (sample.data == nullptr || sample.size == 0 || sample.size > static_cast<size_t>(INT32_MAX))
    return DecodeStatus::kInvalidArgument;
  Job job;
  job.packet = av_packet_alloc();
  if (job.packet == nullptr || av_new_packet(job.packet, static_cast<int>(sample.size)) < 0) {
    // Also correct when the allocation itself failed, since av_packet_free accepts a null packet.
    av_packet_free(&job.packet);
    return DecodeStatus::kOutOfMemory;
  }
  std::memcpy(job.packet->data, sample.data, sample.size);
  job.packet->pts = sample.pts.IsValid() ? sample.pts.value : AV_NOPTS_VALUE;
  job.packet->dts = sample.dts.IsValid() ? sample.dts.value : AV_NOPTS_VALUE;
  job.packet->duration = sample.duration.IsValid() ? sample.duration.value : 0;
  job.pts = sample.pts;
  job.duration = sample.duration;

  Impl& impl = *impl_;
  if (flags & kDecodeFlagAsynchronous) {
    std::unique_lock<std::mutex> lock(impl.mutex);
    // The new thread blocks on the mutex held here until the wait below releases it.
    if (!impl.worker.joinable()) impl.worker = std::thread([&impl] { impl.WorkerLoop(); });
    // Holds the caller back while eight samples wait; the one being decoded is no longer counted.
    impl.changed.wait(lock, [&impl] { return impl.stop || impl.jobs.size() < kMaxQueuedSamples; });
    impl.jobs.push_back(job);
    lock.unlock();
    impl.changed.notify_all();
    return DecodeStatus::kOk;
  }
  // Samples already queued come first.
  impl.WaitIdle();
  // The worker is idle now and only this thread can queue more, so the decoding state can be used
  // without the lock.
  DecodeStatus status = impl.Decode(job, false);
  av_packet_free(&job.packet);
  return status;
}

DecodeStatus DecodeSession::FinishDelayedFrames() {
  if (!impl_ || impl_->invalid) return DecodeStatus::kInvalidSession;
  impl_->WaitIdle();
  impl_->Drain();
  return DecodeStatus::kOk;
}

DecodeStatus DecodeSession::WaitForAsynchronousFrames() {
  if (!impl_ || impl_->invalid) return DecodeStatus::kInvalidSession;
  impl_->WaitIdle();
  return DecodeStatus::kOk;
}

void DecodeSession::Invalidate() {
  if (!impl_ || impl_->invalid) return;
  // Joins the worker, so no callback can run after this. Entries still in order are cleared
  // without one.
  impl_->Release();
  impl_->invalid = true;
}

// Can turn from true to false once decoding starts, because libavcodec may ask PickFormat only
// when it sees the stream.
bool DecodeSession::UsesHardware() const { return impl_->hardwareDevice && !impl_->hardwareRefused; }

const std::string& DecodeSession::HardwareFallbackReason() const {
  static const std::string kRefused = "the VAAPI decoder does not take this stream";
  if (impl_->hardwareDevice && impl_->hardwareRefused) return kRefused;
  return impl_->fallbackReason;
}

uint32_t DecodeSession::OutputPixelFormat() const { return impl_->pixelFormat; }

// Checks both the mapping and the libavcodec build in use, which may lack a decoder for a known
// id. It does not test whether a particular stream can be opened.
bool CanDecodeCodecType(uint32_t codecType) {
  AVCodecID id = CodecIdFor(codecType);
  return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}
