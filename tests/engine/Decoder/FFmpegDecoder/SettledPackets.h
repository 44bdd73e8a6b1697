#pragma once
// Counting live tracked packets in a test process that also opens media resources.

#include <chrono>
#include <cstdint>
#include <thread>

#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"

// The live tracked packets once the process-wide key-frame index is idle: resources opened by
// earlier tests queue key-frame scans, whose packets would otherwise come and go in the count.
inline int64_t SettledPacketCount() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (KeytimeReaderMgr::Instance().BusyCount() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return TrackedPacketCount();
}
