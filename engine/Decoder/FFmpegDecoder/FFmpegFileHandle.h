#pragma once
// A file handle whose native object is a libavformat context, owned by the handle: Close and
// the destructor close it. OpenFile is the decoder's open routine.
//
// Safety: OpenFile opens through OpenLocalMediaInput (LocalMediaInput.h), like every other
// reader of media files: local files only, and no demuxer that opens further files or network
// streams named inside the file (playlists, concat lists, manifests, scripts).
//
// Threads: Open, Close and NativeStream serialise on the handle's recursive mutex; the context
// they return is used by the caller outside the lock. Clone takes no lock.

#include <memory>
#include <string>

#include "Decoder/FileHandle.h"

struct AVFormatContext;
struct AVStream;

class FFmpegFileHandle : public FileHandle {
 public:
  FFmpegFileHandle();
  // Takes ownership of an open context (may be null); the handle starts open with it.
  explicit FFmpegFileHandle(AVFormatContext* context);
  ~FFmpegFileHandle() override;

  // An open context whose stream information has been read, or null (logged at WARN). Every
  // AAC stream that lacks its channel count or sample rate is completed from its first ADTS
  // header; the read position is then not at the start, so readers seek first.
  static AVFormatContext* OpenFile(const std::string& path);

  // True when a context is open afterwards.
  bool Open() override;
  void Close() override;
  // The AVStream of the served stream.
  void* GetNativeStream() override;
  AVStream* NativeStream();
  // A new, closed handle with this one's path, stream, kind and failed hardware kinds.
  std::shared_ptr<FileHandle> Clone() override;

  // Null while closed.
  AVFormatContext* FormatContext();
};

// A one-line account of a failed open for the log: FFmpeg's code and text, errno, whether the
// path exists and its size, e.g.
//   avRet=-2 avErr="No such file or directory" errno=2 exists=0 sizeErr=2
std::string DescribeOpenError(const std::string& path, int avResult);

// Fills a missing channel count or sample rate of an AAC stream of the context from the first
// ADTS header among its packets; reads on from the current position. Other streams are left.
void CompleteAacParameters(AVFormatContext* context, AVStream* stream);

// The sample rate of an ADTS sampling-frequency index; 0 for an index beyond the table.
int AdtsSampleRate(int index);
