/*
 * Keeps the description of one file view (path, stream, kind) and answers questions from it. Init
 * derives the kind from the stream's dynamic type, while CopyFrom takes it over from another
 * handle, so one of them has to run before the getters have a stream to ask. The getters store no
 * results: they cast or ask the stream anew at each call.
 */
#include "Decoder/FileHandle.h"

#include "Decoder/AudioStream.h"
#include "Decoder/TextStream.h"
#include "Decoder/VideoStream.h"

FileHandle::FileHandle() = default;
FileHandle::~FileHandle() = default;

void FileHandle::CopyFrom(const std::shared_ptr<FileHandle>& other) {
  if (!other || other.get() == this) return;
  path = other->path;
  stream = other->stream;
  kind = other->kind;
  failedHardware = other->failedHardware;
}

bool FileHandle::Init(const std::string& filePath, const std::shared_ptr<Stream>& fileStream) {
  path = filePath;
  stream = fileStream;
  if (auto video = std::dynamic_pointer_cast<VideoStream>(fileStream)) {
    kind = video->IsStatic() ? kFileHandleImage : kFileHandleVideo;
  } else if (std::dynamic_pointer_cast<AudioStream>(fileStream)) {
    kind = kFileHandleAudio;
  } else if (std::dynamic_pointer_cast<TextStream>(fileStream)) {
    kind = kFileHandleText;
  } else {
    return false;
  }
  return true;
}

// Non-null for a still picture too, since Init makes both kinds from a VideoStream; only the kind
// tells them apart.
std::shared_ptr<VideoStream> FileHandle::GetVideoStream() const {
  return std::dynamic_pointer_cast<VideoStream>(stream);
}

std::shared_ptr<AudioStream> FileHandle::GetAudioStream() const {
  return std::dynamic_pointer_cast<AudioStream>(stream);
}

std::shared_ptr<TextStream> FileHandle::GetTextStream() const {
  return std::dynamic_pointer_cast<TextStream>(stream);
}

int FileHandle::StreamIndex() const {
  std::shared_ptr<Stream> s = stream;
  return s ? s->Index() : -1;
}

namespace {
// A null pointer stands for a value not known yet, so callers cannot tell it from a real time
// stamp of 0.
int64_t ValueOrZero(const std::shared_ptr<int64_t>& value) { return value ? *value : 0; }
}  // namespace

int64_t FileHandle::FirstPacketPts() const {
  std::shared_ptr<Stream> s = stream;
  return s ? ValueOrZero(s->FirstPacket()) : 0;
}

int64_t FileHandle::StartPts() const {
  std::shared_ptr<Stream> s = stream;
  return s ? ValueOrZero(s->StartInfo()) : 0;
}

int64_t FileHandle::StartFrame() const {
  std::shared_ptr<Stream> s = stream;
  return s ? ValueOrZero(s->StartFrame()) : 0;
}

void FileHandle::AddFailedHardware(DECODER_HARDWARE hardware) {
  if (hardware == DECODER_HARDWARE_NONE) return;
  failedHardware.insert(hardware);
}

// AddFailedHardware keeps DECODER_HARDWARE_NONE out of the set, so software decoding stays usable
// after every hardware kind has failed.
bool FileHandle::IsHardwareUsable(DECODER_HARDWARE hardware) const {
  return failedHardware.count(hardware) == 0;
}
