#pragma once
// What the demuxers and decoders reach behind a resource's file handles: the FFmpeg context,
// stream and codec parameters, and whether a container's time stamps can be trusted for
// seeking. Stateless; the shared pointers are only borrowed for the call.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

class FileHandle;
class Rational;
struct AVCodecParameters;
struct AVFormatContext;
struct AVStream;

// True for a container whose bytes can be seeked but whose time stamps cannot be trusted:
// FFmpeg's "mpegts" demuxer, or any format declaring discontinuous, non-strict or negative
// time stamps. False for null, for a context without an input format, for formats that seek
// by presentation time stamp and for formats that cannot seek by byte position.
bool IsMpegTsContainer(const AVFormatContext* context);

// Seeks stream index to the key frame at or before target (in the stream's time base); true
// when the context moved. A file cut short (Matroska without its cues, say) indexes only the key
// frames read so far, so a time before the first of them has no key frame to land on and the
// seek fails, though nothing decodable lies before that key frame: the seek then lands there.
bool SeekKeyFrameBackward(AVFormatContext* context, int index, int64_t target);

// Null for an empty pointer and for handles of other kinds (an MP4 handle answers the codec
// parameters with its own copy).
AVFormatContext* GetFormatContext(const std::shared_ptr<FileHandle>& handle);
AVStream* GetAVStream(const std::shared_ptr<FileHandle>& handle);
AVCodecParameters* GetCodecParameters(const std::shared_ptr<FileHandle>& handle);

// Rational::ToAVRational unpacked.
AVRational ToFFmpegRational(const Rational& value);
