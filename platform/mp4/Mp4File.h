#pragma once
// A read-only view of an MP4 or MOV file's movie: its tracks and their sample tables, and the
// bytes of single samples. Only files whose whole sample table sits in the movie box are read;
// fragmented files and anything this reader does not understand are refused, so that callers
// fall back to FFmpeg.
//
// The file is outside input: every box size, entry count and sample position is checked against
// the file's size before anything is allocated from it, and inconsistent tables are refused.
// Memory follows the movie box, which the tracks keep (their sample sizes and chunk offsets are
// read where it holds them), and the runs its other tables make; never a count of samples or
// boxes: an open file costs at most about twice its movie box. Files past the reader's limits
// (movie box size, counts of top-level boxes, tracks and parameter sets that no real file
// reaches) are refused like the others.
//
// Threads: Open builds the object on one thread; afterwards the tracks are read-only and
// ReadSample may be called from any thread (positioned reads, no shared file position).
// Nothing here logs (this layer sits below the engine's log sink): failures come back as
// results with a reason text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mp4/Mp4Track.h"

class Mp4File {
 public:
  ~Mp4File();
  Mp4File(const Mp4File&) = delete;
  Mp4File& operator=(const Mp4File&) = delete;

  // Null when the file cannot be opened or read; why (when given) then says what was wrong.
  static std::unique_ptr<Mp4File> Open(const std::string& path, std::string* why = nullptr);

  const std::string& Path() const { return path_; }
  uint64_t FileSize() const { return fileSize_; }
  // The movie header's time scale and duration.
  uint32_t MovieTimeScale() const { return movieTimeScale_; }
  uint64_t MovieDuration() const { return movieDuration_; }

  const std::vector<std::unique_ptr<Mp4Track>>& Tracks() const { return tracks_; }
  // The index-th track of the type in file order; null when there is none.
  Mp4Track* GetTrack(Mp4TrackType type, uint32_t index = 0) const;

  // Reads the sample's bytes into data, which must hold sample.size bytes. False on a short
  // read or an I/O error.
  bool ReadSample(const Mp4Sample& sample, uint8_t* data) const;
  bool ReadSample(const Mp4Sample& sample, std::vector<uint8_t>& data) const;

 private:
  Mp4File() = default;

  std::string path_;
  int fd_ = -1;
  uint64_t fileSize_ = 0;
  uint32_t movieTimeScale_ = 0;
  uint64_t movieDuration_ = 0;
  std::vector<std::unique_ptr<Mp4Track>> tracks_;

  friend class Mp4Parser;
};
