#include "Decoder/FFmpegDecoder/PacketTracker.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <map>
#include <mutex>

namespace {

struct PacketRegister {
  // Guards the two fields below.
  std::mutex mutex;
  std::map<AVPacket*, const char*> live;
  int64_t count = 0;
};

// Never destroyed: queues in static objects may still release packets during exit.
PacketRegister& Register() {
  static PacketRegister* instance = new PacketRegister();
  return *instance;
}

}  // namespace

AVPacket* AllocTrackedAVPacket(const char* tag) {
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return nullptr;
  PacketRegister& reg = Register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  ++reg.count;
  reg.live.emplace(packet, tag);  // an address already recorded keeps its first tag
  return packet;
}

void FreeAVPacket(AVPacket** packet) {
  if (packet == nullptr || *packet == nullptr) return;
  {
    PacketRegister& reg = Register();
    std::lock_guard<std::mutex> lock(reg.mutex);
    --reg.count;
    reg.live.erase(*packet);
  }
  av_packet_free(packet);
}

int64_t TrackedPacketCount() {
  PacketRegister& reg = Register();
  std::lock_guard<std::mutex> lock(reg.mutex);
  return reg.count;
}
