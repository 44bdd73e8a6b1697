#pragma once
// A file handle over our own MP4 and MOV sample-table reader (platform/mp4), read only for the
// file's first video track, with the FFmpeg codec parameters a decoder needs for that track
// (codec from the stream description, extra data rebuilt from the track's configuration).
// Files the reader refuses (fragmented ones, say) fail to open, and the resource falls back to
// its FFmpeg handle.
//
// Threads: Open, Close and the native queries serialise on the handle's recursive mutex; the
// Mp4File and Mp4Track they return are used by the caller outside the lock (closing the handle
// while another thread reads through them is the caller's to avoid). CopyFrom and Clone take
// no lock.

#include <memory>
#include <string>

#include "Decoder/FileHandle.h"

class Mp4File;
class Mp4Track;
struct AVCodecParameters;

class MP4FileHandle : public FileHandle {
 public:
  MP4FileHandle();
  ~MP4FileHandle() override;

  // Null when the reader refuses the file.
  static std::unique_ptr<Mp4File> OpenFile(const std::string& path);

  // True when a file is attached afterwards and its first video track's H.264, HEVC or MPEG-4
  // video description gave codec parameters. False otherwise; a file opened on the way stays
  // attached until Close.
  bool Open() override;
  void Close() override;
  // The first video track (an Mp4Track); null while closed.
  void* GetNativeStream() override;
  Mp4Track* NativeStream();
  Mp4File* File();
  // Owned by the handle; null before a successful Open and after Close.
  AVCodecParameters* CodecParameters() const { return codecParameters; }

  // Also copies the other MP4 handle's codec parameters when this one has none.
  void CopyFrom(const std::shared_ptr<FileHandle>& other) override;
  // A new, closed handle with this one's description and codec parameters.
  std::shared_ptr<FileHandle> Clone() override;

 private:
  AVCodecParameters* codecParameters = nullptr;
};

// The handle's reader and first video track when it is an open MP4FileHandle; else null.
Mp4File* GetMP4File(const std::shared_ptr<FileHandle>& handle);
Mp4Track* GetMP4Track(const std::shared_ptr<FileHandle>& handle);

// The decoder configuration records FFmpeg takes as extra data, rebuilt from the track's
// parsed configuration.
std::string BuildAvcDecoderConfigurationRecord(const Mp4Track& track);
std::string BuildHevcDecoderConfigurationRecord(const Mp4Track& track);
