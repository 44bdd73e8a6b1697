// A whole segment cache: the manifest (through the crash-safe store) and the segment files,
// checksums mended, opened for reading or for append, then read to the end as the mux does.
//
// Input: the first line holds options ("append", "tail", "boundary", in any order); then
// "==> manifest" and "==> <segment file name>" files (see SplitFiles).
#include <algorithm>
#include <filesystem>

#include "Base/CrashSafeFile.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "FuzzTarget.h"
#include "SegmentSupport.h"

// Rebuilds a segment folder on disk from the packed input, then takes one cache object through
// opening, the resume and size queries, reading and closing. Files must be in place before Open,
// and packets are read only once PrepareForRead succeeds. The seeds go the other way: they write a
// sample cache, finished or not, and pack its folder into one input.
ZENTIQ_FUZZ_TARGET(segment_cache) {
  fuzz::ClearScratch();
  const std::string target = fuzz::Scratch() + "/out.mp4";
  const std::string folder = SegmentFolderPath(target);
  std::filesystem::create_directories(folder);
  std::string options;
  for (auto& [name, body] : fuzz::SplitFiles(data, size)) {
    // The part without a name is the text ahead of the first file header, and only its first line
    // counts as options.
    if (name.empty()) {
      options = body.substr(0, body.find('\n'));
    } else if (name == "manifest") {
      fuzz::FixManifestSum(body);
      // A failed save does not end the run: the cache is then opened without this manifest having
      // been stored.
      try {
        CrashSafeFile().Save(ManifestPath(folder), body.data(), body.size());
      } catch (...) {
      }
    } else if (name.find('/') == std::string::npos && name != "." && name != "..") {
      // Names with a slash, "." and ".." have been dropped by now, so the write stays directly
      // inside the segment folder.
      fuzz::FixSegmentChecksums(body);
      fuzz::WriteFile(folder + "/" + name, body);
    }
  }
  // Options are found as substrings, so order and separators do not matter: "append tail boundary"
  // turns on all three.
  const bool append = options.find("append") != std::string::npos;
  SegmentCacheOptions cacheOptions;
  cacheOptions.segmentMs = 1000;
  cacheOptions.checkpointIntervalMs = 200;
  MultiSegmentContext cache;
  if (!cache.Open(target, append ? MultiSegmentContext::APPEND : MultiSegmentContext::READ, cacheOptions)) return 0;
  cache.GetResumePoint();
  cache.CollectAudioTrackPts();
  cache.TotalBytes();
  if (cache.PrepareForRead(options.find("tail") != std::string::npos, options.find("boundary") != std::string::npos)) {
    for (int i = 0; i < 100000; ++i) {
      AVPacket* video = cache.ReadVideo();
      AVPacket* audio = cache.ReadAudio();
      if (video) FreeAVPacket(&video);
      if (audio) FreeAVPacket(&audio);
      if (!video && !audio) break;
    }
    cache.ProbeFirstGop(0);
  }
  cache.CloseAll();
  return 0;
}

ZENTIQ_FUZZ_SEEDS(segment_cache) {
  const std::string out = fuzz::ProcessFolder() + "/cache-seeds";
  for (bool finish : {true, false}) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string target = out + "/out.mp4";
    fuzz::WriteSampleCache(target, finish);
    const std::string cacheFolder = SegmentFolderPath(target);
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("", finish ? "tail\n" : "append tail boundary\n");
    size_t length = 0;
    // If the manifest cannot be loaded, the seed is still written, from the segment files alone.
    try {
      std::unique_ptr<uint8_t[]> manifest = CrashSafeFile().Load(ManifestPath(cacheFolder), &length);
      if (manifest) files.emplace_back("manifest", std::string(reinterpret_cast<const char*>(manifest.get()), length));
    } catch (...) {
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting keeps the order of the files in the seed
    // stable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) files.emplace_back(name, fuzz::ReadFile(cacheFolder + "/" + name));
    fuzz::WriteFile(folder + (finish ? "/finished-cache" : "/crashed-cache"), fuzz::JoinFiles(files));
  }
}
