/*
 * Wraps FFmpeg's allocate, reference and release calls so that live frames and packets stay listed
 * in one process-wide register. An allocation goes through FFmpeg first and is then recorded by
 * Track; a free runs the other way round, with Untrack first, then LetGoOf, then the FFmpeg call.
 * The register's mutex is held for the bookkeeping alone, so it does not serialise FFmpeg work on
 * different threads. Frames and packets share the templates, which reach the right map and counter
 * through member pointers.
 */
#include "Decoder/FFmpegDecoder/PacketTracker.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <map>
#include <mutex>

#include "Base/RaceDetectorHandOver.h"

namespace {

// FFmpeg counts a buffer's references with atomics the race detector cannot see, and the thread
// that lets the last one go frees the buffer: what each thread did with it is handed over as it
// lets its reference go, and taken over by the thread that lets the last one go.
#ifdef ZENTIQ_RACE_DETECTOR
void LetGo(const AVBufferRef* reference) {
  // Unused entries of a frame's buf array are null, and so is the buf of a packet that holds no
  // reference.
  if (reference == nullptr) return;
  // The key is the shared buffer, not the reference: each holder has its own AVBufferRef, while
  // the buffer behind them is the same.
  RaceDetectorHandOver(reference->buffer);
  if (av_buffer_get_ref_count(reference) == 1) RaceDetectorTakeOver(reference->buffer);
}

void LetGoOf(const AVFrame* frame) {
  for (const AVBufferRef* reference : frame->buf) LetGo(reference);
  for (int i = 0; i < frame->nb_extended_buf; ++i) LetGo(frame->extended_buf[i]);
}

void LetGoOf(const AVPacket* packet) { LetGo(packet->buf); }
#else
void LetGoOf(const AVFrame*) {}
void LetGoOf(const AVPacket*) {}
#endif

struct TrackerRegister {
  // Guards the four fields below. No FFmpeg call runs while it is held.
  std::mutex mutex;
  std::map<AVFrame*, const char*> liveFrames;
  std::map<AVPacket*, const char*> livePackets;
  int64_t frameCount = 0;
  int64_t packetCount = 0;
};

// Never destroyed: queues in static objects may still release packets during exit.
TrackerRegister& Register() {
  // Initialisation of a local static is thread-safe, so the first calls may come from several
  // threads at once.
  static TrackerRegister* instance = new TrackerRegister();
  return *instance;
}

// The map and the counter passed in must be of the same kind; the compiler checks the map's type
// but not the counter. The count rises even when the address is already recorded, so it can differ
// from the map's size.
template <typename T>
void Track(T* object, const char* tag, std::map<T*, const char*> TrackerRegister::*live,
           int64_t TrackerRegister::*count) {
  TrackerRegister& reg = Register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  ++(reg.*count);
  (reg.*live).emplace(object, tag);  // an address already recorded keeps its first tag
}

template <typename T>
void Untrack(T* object, std::map<T*, const char*> TrackerRegister::*live, int64_t TrackerRegister::*count) {
  TrackerRegister& reg = Register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  --(reg.*count);
  (reg.*live).erase(object);
}

template <typename T>
std::string Dump(const char* heading, std::map<T*, const char*> TrackerRegister::*live) {
  // Grouping goes by the tag's address, not its text: equal texts at two addresses give two lines.
  // The output text is built after the lock is released.
  std::map<const char*, int64_t> perTag;
  {
    TrackerRegister& reg = Register();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (const auto& entry : reg.*live) ++perTag[entry.second];
  }
  std::string text = heading;
  for (const auto& [tag, count] : perTag) {
    text += tag != nullptr ? tag : "(null)";
    text += ' ';
    text += std::to_string(count);
    text += '\n';
  }
  return text;
}

int64_t ReadCount(int64_t TrackerRegister::*count) {
  TrackerRegister& reg = Register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  return reg.*count;
}

}  // namespace

AVFrame* AllocTrackedAVFrame(const char* tag) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return nullptr;
  Track(frame, tag, &TrackerRegister::liveFrames, &TrackerRegister::frameCount);
  return frame;
}

void FreeTrackedAVFrame(AVFrame** frame) {
  if (frame == nullptr || *frame == nullptr) return;
  // Must come before the free: a freed address can be handed to another thread at once, and a late
  // Untrack would erase that thread's new record.
  Untrack(*frame, &TrackerRegister::liveFrames, &TrackerRegister::frameCount);
  LetGoOf(*frame);
  av_frame_free(frame);
}

void ReuseTrackedAVFrame(AVFrame** holder, const char* tag) {
  if (holder == nullptr) return;
  // A held frame keeps its record and its first tag; the tag given here is used for a new
  // allocation alone. If that allocation fails, the holder stays null.
  if (*holder != nullptr) {
    LetGoOf(*holder);
    av_frame_unref(*holder);
  } else {
    *holder = AllocTrackedAVFrame(tag);
  }
}

AVPacket* AllocTrackedAVPacket(const char* tag) {
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return nullptr;
  Track(packet, tag, &TrackerRegister::livePackets, &TrackerRegister::packetCount);
  return packet;
}

void FreeAVPacket(AVPacket** packet) {
  if (packet == nullptr || *packet == nullptr) return;
  Untrack(*packet, &TrackerRegister::livePackets, &TrackerRegister::packetCount);
  LetGoOf(*packet);
  av_packet_free(packet);
}

void ReuseTrackedAVPacket(AVPacket** holder, const char* tag) {
  if (holder == nullptr) return;
  if (*holder != nullptr) {
    LetGoOf(*holder);
    av_packet_unref(*holder);
  } else {
    *holder = AllocTrackedAVPacket(tag);
  }
}

void CopyAVFrameRef(AVFrame* destination, AVFrame* source) {
  if (destination == nullptr || source == nullptr) return;
  // av_frame_ref expects an empty destination and would overwrite, and so leak, references still
  // held there. The two frames must be different, since this step would otherwise empty the
  // source.
  LetGoOf(destination);
  av_frame_unref(destination);
  av_frame_ref(destination, source);
}

void CopyAVPacketRef(AVPacket* destination, AVPacket* source) {
  if (destination == nullptr || source == nullptr) return;
  LetGoOf(destination);
  av_packet_unref(destination);
  av_packet_ref(destination, source);
}

bool IsValidTimestamp(int64_t timestamp) { return timestamp != AV_NOPTS_VALUE; }

std::string DumpTrackedFrames() { return Dump("Frames:\n", &TrackerRegister::liveFrames); }
std::string DumpTrackedPackets() { return Dump("Packets:\n", &TrackerRegister::livePackets); }

int64_t TrackedFrameCount() { return ReadCount(&TrackerRegister::frameCount); }
int64_t TrackedPacketCount() { return ReadCount(&TrackerRegister::packetCount); }
