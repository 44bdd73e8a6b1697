#pragma once
// One open view of a media file for one of its streams. Demuxers and decoders read packets
// through it; several readers each hold their own handle of one file. The kinds that open
// files (FFmpeg, MP4) implement Open, Close, GetNativeStream and Clone.
//
// Threads: the description (path, stream, kind) is written by Init or CopyFrom before the
// handle is shared. mutex (recursive) guards nativeHandle inside the kinds' Open, Close and
// GetNativeStream. failedHardware and accelerationFailed belong to the decoder thread that
// owns the task's handles.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Decoder/FFmpegDecoder/DecoderHardware.h"

class Stream;
class VideoStream;
class AudioStream;
class TextStream;

enum FileHandleKind : int32_t {
  kFileHandleVideo = 0,  // moving video
  kFileHandleImage = 1,  // a still picture
  kFileHandleAudio = 2,
  kFileHandleText = 3,
};

class FileHandle : public std::enable_shared_from_this<FileHandle> {
 public:
  FileHandle();
  virtual ~FileHandle();

  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Under mutex: opens the file when no native object is held; true when one is held after.
  virtual bool Open() = 0;
  // Under mutex: frees the native object, if any.
  virtual void Close() = 0;
  // Under mutex: the native per-stream object of the served stream; null when not open.
  virtual void* GetNativeStream() = 0;
  // Copies path, stream (shared, not duplicated), kind and the failed hardware kinds; the copy
  // opens its own native object and asks for acceleration afresh. Nothing for itself or null.
  virtual void CopyFrom(const std::shared_ptr<FileHandle>& other);
  // A new, unopened handle of the same kind, given this one's description.
  virtual std::shared_ptr<FileHandle> Clone() = 0;

  // Stores both and sets the kind from the stream; false (kind unchanged) for a stream that
  // is none of video, audio or text, or for none.
  bool Init(const std::string& path, const std::shared_ptr<Stream>& stream);

  std::string GetPath() const { return path; }
  std::shared_ptr<Stream> GetStream() const { return stream; }
  std::shared_ptr<VideoStream> GetVideoStream() const;
  std::shared_ptr<AudioStream> GetAudioStream() const;
  std::shared_ptr<TextStream> GetTextStream() const;
  // -1 without a stream.
  int StreamIndex() const;
  FileHandleKind GetKind() const { return kind; }
  bool IsVideo() const { return kind == kFileHandleVideo; }
  bool IsImage() const { return kind == kFileHandleImage; }
  bool IsAudio() const { return kind == kFileHandleAudio; }
  bool IsText() const { return kind == kFileHandleText; }
  void* NativeHandle() const { return nativeHandle; }
  // No lock: the kinds call it with mutex held.
  void SetNativeHandle(void* handle) { nativeHandle = handle; }

  // The stream's time stamps in ticks; 0 without a stream or before the value is known.
  int64_t FirstPacketPts() const;
  int64_t StartPts() const;
  int64_t StartFrame() const;

  // Software decoding (4) is never recorded.
  void AddFailedHardware(DECODER_HARDWARE kind);
  bool IsHardwareUsable(DECODER_HARDWARE kind) const;
  void SetAccelerationFailed() { accelerationFailed = true; }
  bool IsAccelerationUsable() const { return !accelerationFailed; }

 protected:
  std::recursive_mutex mutex;  // guards nativeHandle in Open, Close and GetNativeStream
  std::string path;            // full path of the media file
  std::shared_ptr<Stream> stream;
  FileHandleKind kind = kFileHandleVideo;
  void* nativeHandle = nullptr;  // created in Open and freed in Close by the kind
  std::set<DECODER_HARDWARE> failedHardware;
  bool accelerationFailed = false;
};
