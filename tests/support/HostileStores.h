#pragma once
// Stores no writer of ours makes, put where one of the program's own stores belongs, and a
// watchdog for the loads that meet them: a load that blocks on a pipe or streams the CRC of a
// terabyte fails the test instead of hanging it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Base/CrashSafeFile.h"

struct HostileStore {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* reason;  // found in the reason the store's notice gives
};

// A crash-safe slot "a" at path's store with the given header fields; fileBytes of file, the
// payload (if any) left as a hole.
inline void WriteHostileSlot(const std::string& path, uint64_t generation, uint64_t declared, uint32_t payloadCrc,
                             uint64_t fileBytes, const std::string& payload = std::string()) {
  CrashSafeFile::SlotHeader header;
  CrashSafeFile::MakeHeader(header, generation, 0, nullptr);
  header.payloadLength = declared;
  header.payloadCrc = payloadCrc;
  header.headerCrc = Crc32(&header, 28);  // the test host is little-endian
  std::filesystem::create_directories(path + ".d");
  {
    std::ofstream out(path + ".d/a", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out << payload;
  }
  std::filesystem::resize_file(path + ".d/a", fileBytes);
}

// One byte more than the own stores' bound (CrashSafeFile::kMaxPayloadBytes), not derived from it.
inline constexpr uint64_t kJustAboveStoreBound = (256ull << 20) + 1;

// validText: what the store holds when it is sound, for the row whose only fault is its slot's
// generation.
inline std::vector<HostileStore> HostileStores(const std::string& validText) {
  return {
      {"a folder", [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); },
       "it is a folder, not a file"},
      {"a pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }, "it is a pipe, not a file"},
      {"a sparse file of 32 GiB",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "{";
         std::filesystem::resize_file(path, 32ull << 30);
       },
       "the file is larger than any store Zentiq writes"},
      // Just above the bound, written as a number of its own: a bound raised by mistake would read
      // this one.
      {"a sparse file of 256 MiB + 1 byte",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "{";
         std::filesystem::resize_file(path, kJustAboveStoreBound);
       },
       "the file is larger than any store Zentiq writes"},
      {"a crash-safe slot declaring 1 TiB with a wrong CRC",
       [](const std::string& path) { WriteHostileSlot(path, 1, 1ull << 40, 0x12345678, 64 + (1ull << 40)); },
       "the file is larger than any store Zentiq writes"},
      // Refused for its size before its CRC is streamed: a raised bound would stream it and find
      // it damaged instead.
      {"a crash-safe slot declaring 256 MiB + 1 byte with a wrong CRC",
       [](const std::string& path) { WriteHostileSlot(path, 1, kJustAboveStoreBound, 0x12345678, 64 + kJustAboveStoreBound); },
       "the file is larger than any store Zentiq writes"},
      {"a crash-safe slot at the last generation",
       [validText](const std::string& path) {
         WriteHostileSlot(path, UINT64_MAX, validText.size(), Crc32(validText.data(), validText.size()),
                          64 + validText.size(), validText);
       },
       "No valid crash-safe data"},
  };
}

// Runs work and says whether it ended within limit. Past the limit, pipes under folder are opened
// for writing and closed again, which lets a reader blocked on one meet the end of its data; a
// load still running 10 s later ends the test process, as nothing else can stop it.
inline bool FinishesWithin(std::chrono::seconds limit, const std::string& folder, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::atomic<bool> inTime{true};
  std::thread watchdog([&] {
    const auto late = std::chrono::steady_clock::now() + limit;
    while (!done) {
      const auto now = std::chrono::steady_clock::now();
      if (now > late) {
        inTime = false;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
          if (!std::filesystem::is_fifo(it->symlink_status(error))) continue;
          const int fd = ::open(it->path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        if (now > late + std::chrono::seconds(10)) {
          std::fprintf(stderr, "a load still runs %lld s after its limit: the test process ends\n",
                       static_cast<long long>(limit.count()) + 10);
          std::_Exit(1);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  try {
    work();
  } catch (...) {
    done = true;
    watchdog.join();
    throw;
  }
  done = true;
  watchdog.join();
  return inTime;
}
