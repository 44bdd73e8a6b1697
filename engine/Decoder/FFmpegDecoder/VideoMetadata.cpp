/*
 * Works out a stream's duration, frame rate, rotation, colour data and ICC profile from what
 * FFmpeg and Exiv2 report. Each value has several possible sources, tried in a fixed order, and
 * zero, missing or non-finite inputs fall through to the next source or to a default. The frame
 * rate is chosen in two steps: ChooseVideoFrameRate weighs FFmpeg's three rates, then
 * GuessVideoFrameRate may replace the result with a standard rate backed by the frame count and
 * duration. The functions keep no state apart from the one-time set-up of the XMP parser.
 */
#include "Decoder/FFmpegDecoder/VideoMetadata.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixfmt.h>
}

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>

// Exiv2 0.27 hands images out as std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FFmpegColorParameter.h"

namespace {

// Candidates for SnapToStandardFrameRate, which takes the closest one, so their order does not
// matter. Neighbours such as 24000/1001 and 24 are just 0.1 percent apart.
constexpr AVRational kStandardFrameRates[] = {
    {5, 1},      {15, 2},  {8, 1},      {10, 1},  {12, 1},     {25, 2},  {15000, 1001}, {15, 1},   {20000, 1001},
    {20, 1},     {24000, 1001}, {24, 1}, {25, 1},  {30000, 1001}, {30, 1}, {48000, 1001}, {48, 1}, {50, 1},
    {60000, 1001}, {60, 1}, {100, 1},   {120000, 1001}, {120, 1}, {240000, 1001}, {240, 1},
};

// An unset rate of 0/0 gives NaN and x/0 gives infinity; both fail the comparisons and count as
// unusable.
bool IsUsableFrameRate(double rate) { return rate > 0 && rate < 1000; }

// A base-10 integer that consumed at least one character; end receives where it stopped.
std::optional<long long> ParseInteger(const char* text, const char** end) {
  char* stop = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good number
  // look bad.
  errno = 0;
  const long long value = std::strtoll(text, &stop, 10);
  if (stop == text || errno == ERANGE) return std::nullopt;
  *end = stop;
  return value;
}

// Packets and frames number their side data types differently, so the caller passes the two type
// values to match. The size is checked before the cast, and a block shorter than the structure is
// ignored.
void ApplySideData(FFmpegColorParameter& color, int type, const uint8_t* data, size_t size, int masteringType,
                   int lightType) {
  if (data == nullptr || size == 0) return;
  if (type == masteringType && size >= sizeof(AVMasteringDisplayMetadata)) {
    color.ApplyMasteringDisplay(*reinterpret_cast<const AVMasteringDisplayMetadata*>(data));
  } else if (type == lightType && size >= sizeof(AVContentLightMetadata)) {
    color.ApplyContentLight(*reinterpret_cast<const AVContentLightMetadata*>(data));
  }
}

std::optional<int> RotationFromMatrix(const uint8_t* data, size_t size) {
  // A display matrix is nine 32-bit numbers, 36 bytes; av_display_rotation_get reads them without
  // knowing the size.
  if (data == nullptr || size < 9 * sizeof(int32_t)) return std::nullopt;
  return RotationFromDisplayAngle(av_display_rotation_get(reinterpret_cast<const int32_t*>(data)));
}

// Exiv2's XMP parser must be set up once per process before images are opened; a failed set-up
// is tried again on the next call.
bool InitXmpParserOnce() {
  static std::mutex mutex;
  static bool initialised = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (!initialised) initialised = Exiv2::XmpParser::initialize();
  return initialised;
}

// Gives a null image when the parser cannot be set up. Exiv2 throws for data it cannot open, and
// the caller has to catch that.
Exiv2::Image::AutoPtr OpenExifImage(const uint8_t* bytes, long size) {
  if (!InitXmpParserOnce()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "ExifMetaData::exiv2ImageOpen XmpParser initialize fail.");
    return Exiv2::Image::AutoPtr();
  }
  return Exiv2::ImageFactory::open(bytes, size);
}

}  // namespace

// The stream's own duration wins: 900000 units of 1/90000 are 10 s, so 10000 ms. Without a
// positive duration and a valid time base the container's is used.
TimeKey StreamDurationMs(const AVFormatContext* container, const AVStream* stream) {
  if (stream != nullptr && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE &&
      stream->time_base.num > 0 && stream->time_base.den > 0) {
    return TimeKey(static_cast<double>(stream->duration) * stream->time_base.num / stream->time_base.den * 1000.0);
  }
  return ContainerDurationFromStreamStartMs(container, stream);
}

// A container's duration runs from its earliest time stamp to its end. The resource later moves
// every stream's start back to the earliest start and lengthens the stream by the distance
// (Stream::AlignStart), so a stream that takes the container's duration must begin it at its own
// first time stamp, or that distance is counted twice.
TimeKey ContainerDurationFromStreamStartMs(const AVFormatContext* container, const AVStream* stream) {
  if (container == nullptr || container->duration == AV_NOPTS_VALUE || container->duration <= 0) return TimeKey(0.0);
  int64_t duration = container->duration;
  if (stream != nullptr && stream->start_time != AV_NOPTS_VALUE && stream->time_base.num > 0 &&
      stream->time_base.den > 0) {
    const int64_t containerStart = container->start_time != AV_NOPTS_VALUE ? container->start_time : 0;
    // Both starts are compared in microseconds. With a container of 10000000 starting at 0 and a
    // stream starting at 45000 units of 1/90000, the stream is 500000 late and gets 9500000, which
    // is 9500 ms.
    const int64_t lateBy = av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q) - containerStart;
    // A stream that starts with the container or before it keeps the full duration, and so does
    // one whose start lies at or past the end, which would leave zero or less.
    if (lateBy > 0 && lateBy < duration) duration -= lateBy;
  }
  return TimeKey(static_cast<double>(duration) * 1000.0 / 1000000.0);
}

// The average rate leads, but it is often slightly off, so a guessed or real base rate within 2
// percent of it is preferred as the more exact fraction. An average of 29.95 with a guess of
// 30000/1001 gives 30000/1001. Without a usable average the guess comes first, then the real base
// rate, then 25.
Rational ChooseVideoFrameRate(AVRational average, AVRational realBase, AVRational guessed) {
  const double averageRate = av_q2d(average);
  const double realBaseRate = av_q2d(realBase);
  const double guessedRate = av_q2d(guessed);
  AVRational result{25, 1};
  if (IsUsableFrameRate(averageRate)) {
    if (IsUsableFrameRate(guessedRate) && std::fabs(averageRate - guessedRate) < 0.02 * averageRate) {
      result = guessed;
    } else if (IsUsableFrameRate(realBaseRate) && std::fabs(averageRate - realBaseRate) < 0.02 * averageRate) {
      result = realBase;
    } else {
      result = average;
    }
  } else if (IsUsableFrameRate(guessedRate)) {
    result = guessed;
  } else if (IsUsableFrameRate(realBaseRate)) {
    result = realBase;
  }
  const double value = av_q2d(result);
  if (!(value > 0) || value >= 1000) result = AVRational{25, 1};
  return Rational(result.num, result.den);
}

// The rate from the tags is a correction, not a replacement: it counts only if it is near a
// standard rate and that standard rate is also near FFmpeg's result. Otherwise FFmpeg's result
// stands.
Rational GuessVideoFrameRate(AVFormatContext* container, AVStream* stream) {
  const AVRational guessed = av_guess_frame_rate(container, stream, nullptr);
  Rational result = ChooseVideoFrameRate(stream->avg_frame_rate, stream->r_frame_rate, guessed);
  const std::optional<double> tagged = FrameRateFromTags(container, stream);
  if (!tagged) return result;
  const std::optional<Rational> standard = SnapToStandardFrameRate(*tagged);
  if (!standard) return result;
  const double s = standard->ToValueKey().Value();
  // The difference is relative to the standard rate, the same measure that FrameRateTolerance
  // returns.
  if (std::fabs(result.ToValueKey().Value() - s) / s <= FrameRateTolerance(stream, s)) return *standard;
  return result;
}

// Reads hours:minutes:seconds, where the seconds may have a fraction: "00:01:30.5" gives 90.5.
// Negative parts are refused, minutes above 59 are accepted, and text after the seconds is
// ignored.
std::optional<double> ParseTagDuration(const char* text) {
  if (text == nullptr) return std::nullopt;
  const char* at = text;
  const std::optional<long long> hours = ParseInteger(at, &at);
  if (!hours || *hours < 0 || *at != ':') return std::nullopt;
  const std::optional<long long> minutes = ParseInteger(at + 1, &at);
  if (!minutes || *minutes < 0 || *at != ':') return std::nullopt;
  char* stop = nullptr;
  const double seconds = std::strtod(at + 1, &stop);
  // strtod also accepts "inf" and "nan", which must not reach the frame rate division.
  if (stop == at + 1 || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
  return static_cast<double>(*hours) * 3600.0 + static_cast<double>(*minutes) * 60.0 + seconds;
}

// Frames divided by seconds: 2880 frames and a DURATION of "00:02:00" give 24. A positive
// NUMBER_OF_FRAMES tag overrides the stream's own count, which is 0 when unknown.
std::optional<double> FrameRateFromTags(const AVFormatContext* container, const AVStream* stream) {
  long long frames = stream->nb_frames;
  if (const AVDictionaryEntry* entry = av_dict_get(stream->metadata, "NUMBER_OF_FRAMES", nullptr, 0)) {
    const char* end = nullptr;
    const std::optional<long long> tagged = entry->value ? ParseInteger(entry->value, &end) : std::nullopt;
    if (tagged && *tagged > 0) frames = *tagged;
  }
  if (frames <= 0) return std::nullopt;
  double seconds = 0;
  if (const AVDictionaryEntry* entry = av_dict_get(stream->metadata, "DURATION", nullptr, 0)) {
    seconds = ParseTagDuration(entry->value).value_or(0);
  }
  // The next source is tried only while there is no positive length: the tag first, then the
  // stream's duration, then the container's in microseconds.
  if (!(seconds > 0) && stream->duration > 0 && stream->time_base.num > 0 && stream->time_base.den > 0) {
    seconds = static_cast<double>(stream->duration) * stream->time_base.num / stream->time_base.den;
  }
  if (!(seconds > 0) && container != nullptr && container->duration != AV_NOPTS_VALUE && container->duration > 0) {
    seconds = static_cast<double>(container->duration) / 1000000.0;
  }
  if (!(seconds > 0)) return std::nullopt;
  const double rate = static_cast<double>(frames) / seconds;
  if (!(rate > 0)) return std::nullopt;
  return rate;
}

// Errors are relative to the standard rate. For 23.98, 24000/1001 is off by about 0.00017 and 24
// by about 0.00083, so 24000/1001 wins. An error equal to bound does not count, and the answer is
// empty when no entry is closer.
std::optional<Rational> SnapToStandardFrameRate(double rate, double bound) {
  if (!(rate > 0)) return std::nullopt;
  std::optional<Rational> best;
  double bestError = bound;
  for (const AVRational& entry : kStandardFrameRates) {
    const double value = av_q2d(entry);
    const double error = std::fabs(rate - value) / value;
    if (error < bestError) {
      bestError = error;
      best = Rational(entry.num, entry.den);
    }
  }
  return best;
}

// Time base times rate is the share of one frame's length that a single time stamp unit makes up,
// so coarse stamps allow a larger deviation. Units of 1/1000 at 60 frames a second give 0.06;
// 1/90000 at 25 gives 0.0003, raised to 0.02; 1/25 at 25 gives 1, cut to 0.25. Without a valid
// time base, milliseconds are assumed.
double FrameRateTolerance(const AVStream* stream, double standardRate) {
  const double timeBase = (stream != nullptr && stream->time_base.num > 0 && stream->time_base.den > 0)
                              ? av_q2d(stream->time_base)
                              : 0.001;
  const double tolerance = timeBase * standardRate;
  if (tolerance < 0.02) return 0.02;
  if (tolerance > 0.25) return 0.25;
  return tolerance;
}

// Turns FFmpeg's counterclockwise angle into a clockwise one: -90 gives 90, 90 gives 270, and 0
// gives 360. The fraction is dropped, so -89.9 gives 89. A matrix without a valid rotation yields
// NaN and no answer.
std::optional<int> RotationFromDisplayAngle(double angle) {
  if (!std::isfinite(angle)) return std::nullopt;
  const int degrees = static_cast<int>(angle);  // toward zero
  return degrees < 0 ? -degrees : 360 - degrees;
}

// The "rotate" tag comes first, then the orientation tag, then the first display matrix in the
// side data. When the answer is false, rotation has not been written.
bool ReadDisplayRotation(const AVDictionary* dictionary, const AVPacketSideData* sideData, int count,
                         int& rotation) {
  if (dictionary != nullptr) {
    const AVDictionaryEntry* rotate = av_dict_get(dictionary, "rotate", nullptr, AV_DICT_MATCH_CASE);
    if (rotate != nullptr && rotate->value != nullptr) {
      int value = std::atoi(rotate->value);
      // Brings -90 to 270. A full turn is added just once, and values of 360 or more are kept.
      if (value < 0) value += 360;
      rotation = value;
      return true;
    }
    // Matches a key that merely begins with this word, in upper or lower case.
    const AVDictionaryEntry* orientation = av_dict_get(dictionary, "Orientation", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (orientation != nullptr && orientation->value != nullptr) {
      // These are EXIF orientation codes. Each mirrored variant shares the angle of an unmirrored
      // one; the mirroring itself is not reported.
      switch (std::atoi(orientation->value)) {
        case 1:
        case 2:
          rotation = 0;
          break;
        case 6:
        case 7:
          rotation = 90;
          break;
        case 3:
        case 4:
          rotation = 180;
          break;
        case 5:
        case 8:
          rotation = 270;
          break;
        // An unknown code leaves the caller's rotation as it was, yet the answer is true and the
        // display matrix is not consulted.
        default:
          break;
      }
      return true;
    }
  }
  for (int i = 0; sideData != nullptr && i < count; ++i) {
    if (sideData[i].type != AV_PKT_DATA_DISPLAYMATRIX) continue;
    const std::optional<int> found = RotationFromMatrix(sideData[i].data, sideData[i].size);
    // The first display matrix decides: if it is too short or has no valid angle, later entries
    // are not tried.
    if (!found) return false;
    rotation = *found;
    return true;
  }
  return false;
}

// Passes on all four colour codes, even unspecified ones, unlike FillColorParameterFromFrame,
// which leaves out what a frame does not state.
void FillColorParameterFromStream(FFmpegColorParameter& color, const AVStream* stream) {
  const AVCodecParameters* parameters = stream->codecpar;
  color.SetCodes(parameters->color_range, parameters->color_space, parameters->color_primaries,
                 parameters->color_trc);
  for (int i = 0; i < stream->nb_side_data; ++i) {
    const AVPacketSideData& entry = stream->side_data[i];
    ApplySideData(color, entry.type, entry.data, entry.size, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                  AV_PKT_DATA_CONTENT_LIGHT_LEVEL);
  }
}

// A packet has no colour codes of its own; only HDR mastering and light level data can come from
// here.
void FillColorParameterFromPacket(FFmpegColorParameter& color, const AVPacket* packet) {
  if (packet == nullptr) return;
  for (int i = 0; i < packet->side_data_elems; ++i) {
    const AVPacketSideData& entry = packet->side_data[i];
    ApplySideData(color, entry.type, entry.data, entry.size, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                  AV_PKT_DATA_CONTENT_LIGHT_LEVEL);
  }
}

void FillColorParameterFromFrame(FFmpegColorParameter& color, const AVFrame* frame) {
  if (frame == nullptr) return;
  // Each code is set only when the frame states it, so an unspecified value does not wipe out what
  // the stream supplied earlier.
  if (frame->color_range != AVCOL_RANGE_UNSPECIFIED) color.SetColorRange(frame->color_range);
  if (frame->colorspace != AVCOL_SPC_UNSPECIFIED) color.SetColorSpace(frame->colorspace);
  if (frame->color_primaries != AVCOL_PRI_UNSPECIFIED) color.SetColorPrimaries(frame->color_primaries);
  if (frame->color_trc != AVCOL_TRC_UNSPECIFIED) color.SetTransferCharacteristic(frame->color_trc);
  for (int i = 0; i < frame->nb_side_data; ++i) {
    const AVFrameSideData* entry = frame->side_data[i];
    if (entry == nullptr) continue;
    // Frames use the AV_FRAME_DATA constants here, not the AV_PKT_DATA ones of streams and
    // packets.
    ApplySideData(color, entry->type, entry->data, entry->size, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA,
                  AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
  }
}

// An empty result stands for every outcome without a profile: the file does not open, Exiv2
// refuses the data, or the image has none.
std::vector<uint8_t> ReadStillImageIccProfile(const std::string& path) {
  FileOperations::File file(path, "rb");
  try {
    file.Open();
  } catch (const std::exception&) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "FileOpen failed.");
    return {};
  }
  std::vector<uint8_t> profile;
  // Exiv2 reads the bytes in place: they must outlive the image.
  std::unique_ptr<char[]> bytes;
  // Declared after bytes on purpose: locals are destroyed in reverse order, so the image goes
  // before the memory it reads from.
  Exiv2::Image::AutoPtr image;
  try {
    bytes = file.ReadAll();
    const int64_t size = file.Size();
    if (bytes == nullptr) return {};
    image = OpenExifImage(reinterpret_cast<const uint8_t*>(bytes.get()), static_cast<long>(size));
  } catch (const Exiv2::AnyError& error) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Exiv2::ImageFactory::open open failed:%s,file:%s", error.what(),
             path.c_str());
    return {};
  }
  if (image.get() == nullptr) return {};
  try {
    image->readMetadata();
    const Exiv2::DataBuf* icc = image->iccProfile();
    // The profile belongs to the image and is gone when this function returns, so its bytes are
    // copied.
    if (icc != nullptr && icc->size_ > 0) profile.assign(icc->pData_, icc->pData_ + icc->size_);
  } catch (const Exiv2::AnyError& error) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "ExifMetaData::readExifMetaData readMetadata error:%s,file:%s",
             error.what(), path.c_str());
    // Whatever was copied before the error is dropped, so the caller never gets a partial result.
    profile.clear();
  }
  return profile;
}

bool PixelFormatHasAlpha(int pixelFormat) {
  switch (static_cast<AVPixelFormat>(pixelFormat)) {
    // A palette format counts as well, because FFmpeg's palette entries are 32-bit colours that
    // include alpha.
    case AV_PIX_FMT_PAL8:
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_YA8:
    case AV_PIX_FMT_YA16BE:
    case AV_PIX_FMT_YA16LE:
    case AV_PIX_FMT_YUVA422P:
    case AV_PIX_FMT_YUVA444P:
    case AV_PIX_FMT_YUVA420P9BE:
    case AV_PIX_FMT_YUVA420P9LE:
    case AV_PIX_FMT_YUVA422P9BE:
    case AV_PIX_FMT_YUVA422P9LE:
    case AV_PIX_FMT_YUVA444P9BE:
    case AV_PIX_FMT_YUVA444P9LE:
    case AV_PIX_FMT_YUVA420P10BE:
    case AV_PIX_FMT_YUVA420P10LE:
    case AV_PIX_FMT_YUVA422P10BE:
    case AV_PIX_FMT_YUVA422P10LE:
    case AV_PIX_FMT_YUVA444P10BE:
    case AV_PIX_FMT_YUVA444P10LE:
    case AV_PIX_FMT_YUVA420P16BE:
    case AV_PIX_FMT_YUVA420P16LE:
    case AV_PIX_FMT_YUVA422P16BE:
    case AV_PIX_FMT_YUVA422P16LE:
    case AV_PIX_FMT_YUVA444P16BE:
    case AV_PIX_FMT_YUVA444P16LE:
    case AV_PIX_FMT_YUVA422P12BE:
    case AV_PIX_FMT_YUVA422P12LE:
    case AV_PIX_FMT_YUVA444P12BE:
    case AV_PIX_FMT_YUVA444P12LE:
    case AV_PIX_FMT_RGBA64BE:
    case AV_PIX_FMT_RGBA64LE:
    case AV_PIX_FMT_BGRA64BE:
    case AV_PIX_FMT_BGRA64LE:
      return true;
    default:
      return false;
  }
}
#pragma GCC diagnostic pop
