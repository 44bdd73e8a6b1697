/*
 * Opens MP4 files through Mp4File and prepares the codec parameters an FFmpeg decoder needs. Open
 * keeps the file in nativeHandle, rebuilds the codec's configuration record from the first video
 * track and joins it with properties of the already filled stream. The accessors cast nativeHandle
 * back, so they give null before Open and after Close, and the Mp4File pointer dies with Close.
 * The mutex is recursive because Open calls NativeStream, which locks it again.
 */
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "mp4/Mp4File.h"

namespace {

// FFmpeg reads extra data in wide words: the tail after the record is zeroed padding.
constexpr size_t kExtraDataPadding = 64;

// Appends the low bytes of value, highest first: 0x1234 with bytes = 2 gives 0x12, 0x34. Higher
// bits are dropped.
void PutBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
}

// Puts a 16-bit length before each unit, so a unit may have at most 65535 bytes; 300 bytes give
// the prefix 0x01 0x2C.
void PutUnits(std::string& out, const std::vector<std::vector<uint8_t>>& units) {
  for (const auto& unit : units) {
    PutBigEndian(out, unit.size(), 2);
    out.append(reinterpret_cast<const char*>(unit.data()), unit.size());
  }
}

}  // namespace

std::string BuildAvcDecoderConfigurationRecord(const Mp4Track& track) {
  const Mp4AvcConfig& c = track.AvcConfig();
  std::string out;
  out += static_cast<char>(c.configurationVersion);
  out += static_cast<char>(c.profile);
  out += static_cast<char>(c.profileCompatibility);
  out += static_cast<char>(c.level);
  // Reserved bits are written as ones and the length size is stored minus one: 4 gives 0xFC | 3 =
  // 0xFF.
  out += static_cast<char>(0xFC | ((c.naluLengthSize - 1) & 0x03));
  // The count takes the low five bits: one sequence parameter set gives 0xE1.
  out += static_cast<char>(0xE0 | (c.sequenceParameters.size() & 0x1F));
  PutUnits(out, c.sequenceParameters);
  out += static_cast<char>(c.pictureParameters.size());
  PutUnits(out, c.pictureParameters);
  return out;
}

std::string BuildHevcDecoderConfigurationRecord(const Mp4Track& track) {
  const Mp4HevcConfig& c = track.HevcConfig();
  std::string out;
  out += static_cast<char>(c.configurationVersion);
  // Two bits of profile space, one of tier, five of profile: space 0, tier flag set and profile 2
  // give 0x22.
  out += static_cast<char>(c.generalProfileSpace << 6 | (c.generalTierFlag ? 1 : 0) << 5 | (c.generalProfile & 0x1F));
  PutBigEndian(out, c.generalProfileCompatibilityFlags, 4);
  PutBigEndian(out, c.generalConstraintIndicatorFlags, 6);
  out += static_cast<char>(c.generalLevel);
  PutBigEndian(out, 0xF000 | (c.minSpatialSegmentation & 0x0FFF), 2);
  out += static_cast<char>(0xFC | c.parallelismType);
  out += static_cast<char>(0xFC | c.chromaFormat);
  // Depths are stored as the excess over 8, so 10 bits give 0xF8 | 2 = 0xFA. A depth below 8 does
  // not fit this field.
  out += static_cast<char>(0xF8 | (c.lumaBitDepth - 8));
  out += static_cast<char>(0xF8 | (c.chromaBitDepth - 8));
  PutBigEndian(out, c.averageFrameRate, 2);
  // Four fields share this byte: constantFrameRate 0, one temporal layer, nested ids and 4-byte
  // lengths give 0x08 | 0x04 | 0x03 = 0x0F.
  out += static_cast<char>(c.constantFrameRate << 6 | (c.numTemporalLayers & 0x07) << 3 |
                           (c.temporalIdNested ? 1 : 0) << 2 | ((c.naluLengthSize - 1) & 0x03));
  out += static_cast<char>(c.arrays.size());
  for (const auto& array : c.arrays) {
    // A complete array of type 32 with the reserved bit clear gives 0x80 | 0x20 = 0xA0.
    out += static_cast<char>((array.completeness ? 1 : 0) << 7 | (array.reserved ? 1 : 0) << 6 | (array.nalUnitType & 0x3F));
    PutBigEndian(out, array.units.size(), 2);
    PutUnits(out, array.units);
  }
  return out;
}

MP4FileHandle::MP4FileHandle() = default;

MP4FileHandle::~MP4FileHandle() { Close(); }

std::unique_ptr<Mp4File> MP4FileHandle::OpenFile(const std::string& path) {
  std::string why;
  std::unique_ptr<Mp4File> file = Mp4File::Open(path, &why);
  // Not a fault: the resource then reads the file through FFmpeg.
  if (!file) LogPrint(LOG_DEBUG, __FILE__, __LINE__, "MP4FileHandle: %s not read: %s", path.c_str(), why.c_str());
  return file;
}

bool MP4FileHandle::Open() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (nativeHandle != nullptr) return true;
  // Ownership passes to the untyped nativeHandle; Close deletes it.
  nativeHandle = OpenFile(path).release();
  if (nativeHandle == nullptr) return false;
  Mp4Track* track = NativeStream();
  Mp4Sample first;
  if (track == nullptr || !track->GetSample(0, first)) return false;
  auto video = std::dynamic_pointer_cast<FFmpegVideoStream>(stream);
  if (!video) return false;

  std::string record;
  switch (track->SampleEntryKind()) {
    case Mp4SampleEntryKind::kAvc: record = BuildAvcDecoderConfigurationRecord(*track); break;
    case Mp4SampleEntryKind::kHevc: record = BuildHevcDecoderConfigurationRecord(*track); break;
    case Mp4SampleEntryKind::kMpeg4Video:
      // This kind needs no rebuilding: the track's decoder configuration is used byte for byte.
      record.assign(track->DecoderConfig().begin(), track->DecoderConfig().end());
      break;
    default: return false;
  }
  AVCodecParameters* par = avcodec_parameters_alloc();
  if (par == nullptr) return false;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  // Codec, format and size come from the stream, not the MP4 track, so the stream must be filled
  // before Open.
  par->codec_id = static_cast<AVCodecID>(video->CodecID());
  par->codec_tag = video->CodecTag();
  par->format = video->PixelFormat();
  par->width = video->CodecWidth();
  par->height = video->CodecHeight();
  if (!record.empty()) {
    // Must come from FFmpeg's allocator, because avcodec_parameters_free releases it. A 40-byte
    // record allocates 104 bytes, but extradata_size stays 40.
    par->extradata = static_cast<uint8_t*>(av_mallocz(record.size() + kExtraDataPadding));
    if (par->extradata == nullptr) {
      avcodec_parameters_free(&par);
      return false;
    }
    std::memcpy(par->extradata, record.data(), record.size());
    par->extradata_size = static_cast<int>(record.size());
  }
  // Replaces parameters that CopyFrom may have left, and only once the new set is complete.
  avcodec_parameters_free(&codecParameters);
  codecParameters = par;
  return true;
}

void MP4FileHandle::Close() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The cast is needed for the destructor to run; deleting null does nothing, so Close may be
  // repeated.
  delete static_cast<Mp4File*>(nativeHandle);
  nativeHandle = nullptr;
  avcodec_parameters_free(&codecParameters);
}

void* MP4FileHandle::GetNativeStream() { return NativeStream(); }

Mp4Track* MP4FileHandle::NativeStream() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto* file = static_cast<Mp4File*>(nativeHandle);
  return file != nullptr ? file->GetTrack(Mp4TrackType::kVideo, 0) : nullptr;
}

Mp4File* MP4FileHandle::File() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return static_cast<Mp4File*>(nativeHandle);
}

// Adds a deep copy of the codec parameters to what the base class copies, so each handle frees its
// own. Parameters already present here are kept.
void MP4FileHandle::CopyFrom(const std::shared_ptr<FileHandle>& other) {
  FileHandle::CopyFrom(other);
  auto mp4 = std::dynamic_pointer_cast<MP4FileHandle>(other);
  if (!mp4 || mp4.get() == this || mp4->codecParameters == nullptr || codecParameters != nullptr) return;
  codecParameters = avcodec_parameters_alloc();
  // A failed copy ends with null parameters, not half-filled ones.
  if (codecParameters != nullptr && avcodec_parameters_copy(codecParameters, mp4->codecParameters) < 0)
    avcodec_parameters_free(&codecParameters);
}

std::shared_ptr<FileHandle> MP4FileHandle::Clone() {
  auto clone = std::make_shared<MP4FileHandle>();
  // Borrowed for the call: the handle need not be owned by a shared pointer.
  clone->CopyFrom(std::shared_ptr<FileHandle>(std::shared_ptr<FileHandle>(), this));
  return clone;
}

// Null for a null handle, another kind of handle or one that is not open.
Mp4File* GetMP4File(const std::shared_ptr<FileHandle>& handle) {
  auto mp4 = std::dynamic_pointer_cast<MP4FileHandle>(handle);
  return mp4 ? mp4->File() : nullptr;
}

Mp4Track* GetMP4Track(const std::shared_ptr<FileHandle>& handle) {
  auto mp4 = std::dynamic_pointer_cast<MP4FileHandle>(handle);
  return mp4 ? mp4->NativeStream() : nullptr;
}
