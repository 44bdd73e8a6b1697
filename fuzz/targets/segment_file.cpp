// One segment file of an export's cache, its checksums mended: validation (fast, full, tail),
// the data check, reading every packet, the first group's scan and the audio helpers; with
// bit 1 of the first byte also the reopening for append. Bit 0 picks video (0) or audio (1).
// An audio packet read from the valid data must end at a representable time: the resume point
// lies at its end, and wrapped arithmetic would show nothing but a wrong resume.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "FuzzTarget.h"
#include "SegmentSupport.h"

ZENTIQ_FUZZ_TARGET(segment_file) {
  if (size < 1) return 0;
  fuzz::ClearScratch();
  const StreamKind kind = (data[0] & 1) ? StreamKind::Audio : StreamKind::Video;
  const bool append = (data[0] & 2) != 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::FixSegmentChecksums(bytes);
  const std::string path = fuzz::Scratch() + (kind == StreamKind::Audio ? "/a0.seg" : "/v0.seg");
  fuzz::WriteFile(path, bytes);

  SegmentValidation validation;
  {
    SegmentFile file;
    if (!file.OpenRead(path, kind, 0)) return 0;
    validation = file.Validate();
    file.ValidateTailBoundary();
    file.CheckDataCrc(validation);
    if (file.PrepareRead(validation.dataEnd)) {
      for (int i = 0; i < 100000; ++i) {
        AVPacket* packet = file.Read();
        if (!packet) break;
        const int64_t duration = std::max<int64_t>(0, packet->duration);
        int64_t end = 0;
        if (kind == StreamKind::Audio && (__builtin_add_overflow(packet->pts, duration, &end) ||
                                          __builtin_add_overflow(packet->dts, duration, &end))) {
          std::fprintf(stderr, "segment_file: valid audio data holds a packet ending past the largest time\n");
          std::abort();
        }
        FreeAVPacket(&packet);
      }
    }
    file.ScanFirstGopDtsShift(validation.dataEnd);
  }
  if (kind == StreamKind::Audio) {
    MultiSegmentContext::AudioPacketEnds(path, validation.dataEnd);
    MultiSegmentContext::FindAudioFrameBoundary(path, validation.nextPts);
  }
  if (append && validation.valid) {
    SegmentFile file;
    if (file.OpenAppend(path, kind, 0, validation)) file.Finish(true);
  }
  return 0;
}

ZENTIQ_FUZZ_SEEDS(segment_file) {
  const std::string out = fuzz::ProcessFolder() + "/segment-seeds";
  for (bool finish : {true, false}) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    fuzz::WriteSampleCache(out + "/out.mp4", finish);
    for (const char* name : {"v0.seg", "a0.seg", "v2.seg", "a2.seg"}) {
      const std::string bytes = fuzz::ReadFile(SegmentFolderPath(out + "/out.mp4") + "/" + name);
      if (bytes.empty()) continue;
      const char mode = static_cast<char>((name[0] == 'a' ? 1 : 0) | (finish ? 0 : 2));
      fuzz::WriteFile(folder + "/" + (finish ? "finished-" : "crashed-") + name, std::string(1, mode) + bytes);
    }
  }
}
