#include "Decoder/FFmpegDecoder/FFmpegResource.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/TextAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/PairF.h"
#include "Base/StringUtils.h"
#include "Decoder/AudioStream.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/DeferredThumbnails.h"
#include "Decoder/FFmpegDecoder/FFmpegAudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/FFmpegTextStream.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"
#include "Decoder/FFmpegDecoder/MediaDecoder.h"
#include "Decoder/FFmpegDecoder/ResourceStreamInitTool.h"
#include "Decoder/HostImage.h"
#include "Decoder/InvalidResource.h"
#include "Decoder/TextStream.h"
#include "Decoder/VideoStream.h"
#include "MaskEffect/MaskMainRes.h"
#include "TextEffect/SubtitleEffect.h"
#include "VideoBlockBaseEffect/effects/Background/BlockBGPResource.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColorResource.h"
#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"
#include "VideoBlockBaseEffect/effects/Stabilization/StabilizationResource.h"
#include "VideoBlockBaseEffect/effects/Transformer/TransformerResource.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"

namespace {

constexpr double kSubtitleBlockMs = 10000.0;

[[noreturn]] void ThrowBadRecord() {
  throw SerializationException("error unserialize ffmpeg resource object", "Unserialize", __FILE__, __LINE__);
}

template <typename T>
int PositionOf(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& best) {
  if (!best) return -1;
  auto found = std::find(list.begin(), list.end(), best);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

template <typename T>
rapidjson::Value StreamArray(const std::vector<std::shared_ptr<T>>& list, rapidjson::Document& doc) {
  rapidjson::Value array(rapidjson::kArrayType);
  for (const auto& stream : list) array.PushBack(stream->Serialize(doc), doc.GetAllocator());
  return array;
}

std::shared_ptr<VideoStream> NewVideoStream() { return std::make_shared<FFmpegVideoStream>(); }
std::shared_ptr<AudioStream> NewAudioStream() { return std::make_shared<FFmpegAudioStream>(); }
std::shared_ptr<TextStream> NewTextStream() { return std::make_shared<FFmpegTextStream>(); }

// Reads one saved list into a new list; the element at position best becomes *bestOut.
template <typename T, typename Make>
std::vector<std::shared_ptr<T>> ReadStreams(const rapidjson::Value& array, int best, Make make,
                                            std::shared_ptr<T>* bestOut) {
  std::vector<std::shared_ptr<T>> list;
  for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
    std::shared_ptr<T> stream = make();
    stream->Unserialize(array[i]);
    if (static_cast<int>(i) == best) *bestOut = stream;
    list.push_back(std::move(stream));
  }
  return list;
}

void Append(EffectList& list, const std::shared_ptr<EffectResource>& resource,
            const std::shared_ptr<IBlockDuration>& blockDuration) {
  list.push_back(resource->CreateEffect(blockDuration));
}

}  // namespace

FFmpegResource::FFmpegResource() = default;
FFmpegResource::~FFmpegResource() = default;

rapidjson::Value FFmpegResource::Serialize(rapidjson::Document& doc) {
  rapidjson::Value object = Resource::Serialize(doc);
  auto& allocator = doc.GetAllocator();
  object.AddMember("bestvideo", PositionOf(videoStreams, bestVideo), allocator);
  object.AddMember("videostream", StreamArray(videoStreams, doc), allocator);
  object.AddMember("bestaudio", PositionOf(audioStreams, bestAudio), allocator);
  object.AddMember("audiostream", StreamArray(audioStreams, doc), allocator);
  object.AddMember("bestsub", PositionOf(textStreams, bestSubtitle), allocator);
  object.AddMember("subtitlestream", StreamArray(textStreams, doc), allocator);
  return object;
}

void FFmpegResource::Unserialize(const rapidjson::Value& value) {
  Resource::Unserialize(value);
  if (!value.IsObject()) ThrowBadRecord();
  auto integer = [&value](const char* key) {
    auto member = value.FindMember(key);
    if (member == value.MemberEnd() || !member->value.IsInt()) ThrowBadRecord();
    return member->value.GetInt();
  };
  auto array = [&value](const char* key) -> const rapidjson::Value& {
    auto member = value.FindMember(key);
    if (member == value.MemberEnd() || !member->value.IsArray()) ThrowBadRecord();
    return member->value;
  };
  const int bestVideoAt = integer("bestvideo");
  const int bestAudioAt = integer("bestaudio");
  const int bestSubAt = integer("bestsub");
  const rapidjson::Value& videoArray = array("videostream");
  const rapidjson::Value& audioArray = array("audiostream");
  const rapidjson::Value& subArray = array("subtitlestream");

  // Built aside and then swapped in: reading a record twice must not duplicate the streams.
  std::shared_ptr<VideoStream> newBestVideo;
  std::shared_ptr<AudioStream> newBestAudio;
  std::shared_ptr<TextStream> newBestSub;
  auto videos = ReadStreams<VideoStream>(videoArray, bestVideoAt, &NewVideoStream, &newBestVideo);
  auto audios = ReadStreams<AudioStream>(audioArray, bestAudioAt, &NewAudioStream, &newBestAudio);
  auto texts = ReadStreams<TextStream>(subArray, bestSubAt, &NewTextStream, &newBestSub);
  videoStreams = std::move(videos);
  audioStreams = std::move(audios);
  textStreams = std::move(texts);
  bestVideo = std::move(newBestVideo);
  bestAudio = std::move(newBestAudio);
  bestSubtitle = std::move(newBestSub);
  for (const auto& stream : GetStreams()) stream->SetOwner(this);
}

bool FFmpegResource::Init(const std::string& path) { return Probe(path, TimeKey(0.0)); }

bool FFmpegResource::Probe(const std::string& path, TimeKey duration) {
  // The resource keeps the path and everyone reopens the file by it later, from wherever the
  // process then is: a relative path is made absolute against the working directory now.
  std::string absolute = path;
  if (!path.empty() && path.front() != '/') {
    std::error_code error;
    const std::filesystem::path made = std::filesystem::absolute(path, error);
    if (error) return false;
    absolute = made.string();
  }
  AVFormatContext* context = OpenFormat(absolute, duration, true);
  if (context == nullptr) return false;
  avformat_close_input(&context);
  return true;
}

namespace {

// Closes the context when the open sequence gives up.
struct ContextCloser {
  AVFormatContext* context;
  ~ContextCloser() {
    if (context != nullptr) avformat_close_input(&context);
  }
  AVFormatContext* Release() { return std::exchange(context, nullptr); }
};

// Puts the read position back at the first packet. OpenFile may have read packets already (to
// complete AAC parameters). A transport stream goes back by bytes: its time stamps are not
// exact enough to land on the first packet. A format that cannot seek is left where it is,
// which for a context just opened is its start. A failed seek may leave the read position
// anywhere (Matroska without cues reads on to the end looking for the time), so a file cut short
// goes to its first indexed key frame instead; else its probe would decode nothing.
void RewindToStart(AVFormatContext* context) {
  if (IsMpegTsContainer(context)) {
    av_seek_frame(context, -1, 0, AVSEEK_FLAG_BYTE);
    return;
  }
  const int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
  if (avformat_seek_file(context, -1, INT64_MIN, start, start, 0) >= 0) return;
  if (av_seek_frame(context, -1, start, AVSEEK_FLAG_BACKWARD) >= 0) return;
  const int index = av_find_default_stream_index(context);
  if (index < 0) return;
  SeekKeyFrameBackward(context, index, av_rescale_q(start, AV_TIME_BASE_Q, context->streams[index]->time_base));
}

// Scanning a file for its duration gives up after this long (a very large file on a slow disk):
// the file is then refused with a plain reason rather than opened as a still picture.
constexpr auto kDurationScanLimit = std::chrono::seconds(30);
constexpr int64_t kVideoEndScanMs = 1000;
// A file whose packets end this much before the end its header declares was cut short; less is
// the rounding of declared durations.
constexpr int64_t kCutShortUs = 500000;

bool HasAnyDuration(const AVFormatContext* context) {
  if (context->duration != AV_NOPTS_VALUE && context->duration > 0) return true;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) return true;
  }
  return false;
}

using PacketPointer = std::unique_ptr<AVPacket, void (*)(AVPacket*)>;

PacketPointer NewPacket() {
  return PacketPointer(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
}

// Reads scan from where it stands to its end, raising ends[i] to the end (pts + duration, in the
// stream's time base) of stream i's packets and counting them. False when the scan gives up at
// the deadline (a very large file on a slow disk).
bool ReadPacketEnds(AVFormatContext* scan, std::vector<int64_t>& ends, std::vector<int64_t>& packets,
                    std::chrono::steady_clock::time_point deadline, const std::string& path) {
  PacketPointer packet = NewPacket();
  if (!packet) return false;
  const unsigned count = static_cast<unsigned>(ends.size());
  for (int64_t read = 1; av_read_frame(scan, packet.get()) >= 0; ++read) {
    const unsigned index = static_cast<unsigned>(packet->stream_index);
    const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const int64_t length = std::max<int64_t>(packet->duration, 0);
    if (index < count) {
      // A packet without a time stamp (a raw stream) follows the one before it.
      const int64_t end = at != AV_NOPTS_VALUE ? at + length : (ends[index] == AV_NOPTS_VALUE ? 0 : ends[index]) + length;
      if (ends[index] == AV_NOPTS_VALUE || end > ends[index]) ends[index] = end;
      ++packets[index];
    }
    av_packet_unref(packet.get());
    if (read % 4096 == 0 && std::chrono::steady_clock::now() > deadline) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "FFmpegResource: duration scan of %s stopped after %lld packets",
               path.c_str(), static_cast<long long>(read));
      return false;
    }
  }
  return true;
}

// A file written through a pipe (Matroska, say) has no duration in its header and FFmpeg's probe
// estimates none for it: each stream's end is read from its packets, on a context of our own so
// that the open one keeps its read position, and stored in the open context as if the header had
// given it. False only when a stream of several packets (a moving picture or sound) is left
// without a duration; a single picture has none and needs none.
bool ReadMissingDurations(AVFormatContext* context, const std::string& path) {
  if (HasAnyDuration(context)) return true;
  ContextCloser scan{FFmpegFileHandle::OpenFile(path)};
  if (scan.context == nullptr || scan.context->nb_streams != context->nb_streams) return false;
  const unsigned count = context->nb_streams;
  std::vector<int64_t> ends(count, AV_NOPTS_VALUE);
  std::vector<int64_t> packets(count, 0);
  if (!ReadPacketEnds(scan.context, ends, packets, std::chrono::steady_clock::now() + kDurationScanLimit, path)) {
    return false;
  }
  bool complete = true;
  int64_t longest = 0;
  for (unsigned i = 0; i < count; ++i) {
    AVStream* stream = context->streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 || packets[i] < 2) continue;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t duration =
        ends[i] == AV_NOPTS_VALUE
            ? 0
            : av_rescale_q(ends[i], scan.context->streams[i]->time_base, stream->time_base) - start;
    if (duration <= 0) {
      complete = false;
      continue;
    }
    stream->duration = duration;
    longest = std::max(longest, av_rescale_q(duration, stream->time_base, AV_TIME_BASE_Q));
  }
  if (longest > 0) context->duration = longest;
  return complete;
}

// Matroska (and FLV) gives a stream no duration of its own, only the whole file one, which runs
// to the end of its last stream: a picture that ends before its sound would be taken as long as
// the sound, its last frame held to the sound's end or the source said to end early. Each video
// stream without a duration takes the end of its last packet instead, read on a context of our
// own from a key frame at least kVideoEndScanMs before the file's end and stored in the open
// context as if the header had given it. One whose end cannot be read that way (the seek fails),
// or a single picture, keeps the file's; so does every stream of a file whose packets all end
// well before the end its header declares (cut short: the export then says where the source
// really ends).
void ReadVideoEnds(AVFormatContext* context, const std::string& path) {
  if (context->duration == AV_NOPTS_VALUE || context->duration <= 0) return;
  std::vector<unsigned> wanted;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
      continue;
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) wanted.push_back(i);
  }
  if (wanted.empty()) return;
  ContextCloser scan{FFmpegFileHandle::OpenFile(path)};
  if (scan.context == nullptr || scan.context->nb_streams != context->nb_streams) return;
  const unsigned count = context->nb_streams;
  const int first = static_cast<int>(wanted.front());
  const int64_t fileStart = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
  // Short of the end, so that a stream of key frames only still shows more than one packet.
  const int64_t from = std::max(fileStart, fileStart + context->duration - kVideoEndScanMs * 1000);
  const int64_t target = av_rescale_q(from, AV_TIME_BASE_Q, scan.context->streams[first]->time_base);
  if (!SeekKeyFrameBackward(scan.context, first, target)) return;
  std::vector<int64_t> ends(count, AV_NOPTS_VALUE);
  std::vector<int64_t> packets(count, 0);
  if (!ReadPacketEnds(scan.context, ends, packets, std::chrono::steady_clock::now() + kDurationScanLimit, path)) return;
  int64_t lastEnd = AV_NOPTS_VALUE;
  for (unsigned i = 0; i < count; ++i) {
    if (ends[i] == AV_NOPTS_VALUE) continue;
    lastEnd = std::max(lastEnd, av_rescale_q(ends[i], scan.context->streams[i]->time_base, AV_TIME_BASE_Q));
  }
  if (lastEnd == AV_NOPTS_VALUE || lastEnd < fileStart + context->duration - kCutShortUs) return;
  for (const unsigned i : wanted) {
    AVStream* stream = context->streams[i];
    if (ends[i] == AV_NOPTS_VALUE || packets[i] < 2) continue;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t duration = av_rescale_q(ends[i], scan.context->streams[i]->time_base, stream->time_base) - start;
    if (duration > 0) stream->duration = duration;
  }
}

}  // namespace

std::shared_ptr<HostImage> FFmpegResource::ProbeStream(const std::string& path, const std::shared_ptr<Stream>& stream,
                                                       bool thumbnail, std::shared_ptr<HostImage> into) {
  // Each probe reads through a context of its own from the start of the data: probes that
  // shared one would each start where the last stopped and record a later first packet.
  AVFormatContext* context = FFmpegFileHandle::OpenFile(path);
  if (context == nullptr) return nullptr;
  RewindToStart(context);
  auto handle = std::make_shared<FFmpegFileHandle>(context);
  handle->Init(path, stream);
  return RunStreamInitTool(handle, thumbnail, std::move(into));
}

std::shared_ptr<HostImage> FFmpegResource::RunStreamInitTool(const std::shared_ptr<FileHandle>& handle,
                                                             bool thumbnail, std::shared_ptr<HostImage> into) {
  ResourceStreamInitTool tool(weak_from_this().lock(), handle, PairF(ValueKey(300.0), ValueKey(200.0)));
  return thumbnail ? tool.init(std::move(into)) : tool.Probe();
}

AVFormatContext* FFmpegResource::OpenFormat(const std::string& path, TimeKey requestedDuration, bool thumbnails) {
  openError_.clear();
  ContextCloser closer{FFmpegFileHandle::OpenFile(path)};
  AVFormatContext* context = closer.context;
  if (context == nullptr) return nullptr;
  if (!ReadMissingDurations(context, path)) {
    openError_ = "the file has no duration, and none can be read from its packets";
    LogPrint(LOG_WARN, __FILE__, __LINE__, "FFmpegResource: %s (%s)", openError_.c_str(), path.c_str());
    return nullptr;
  }
  ReadVideoEnds(context, path);

  const int bestVideoIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int bestAudioIndex = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const int bestSubIndex = av_find_best_stream(context, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  if (bestVideoIndex < 0 && bestAudioIndex < 0 && bestSubIndex < 0) return nullptr;

  TimeKey running(context->duration != AV_NOPTS_VALUE && context->duration > 0
                      ? static_cast<double>(context->duration) * 1000.0 / 1000000.0
                      : 0.0);
  auto lengthen = [&running](const Stream& stream) {
    if (stream.Duration() > running) running = stream.Duration();
  };

  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* avStream = context->streams[i];
    switch (avStream->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        auto stream = std::make_shared<FFmpegVideoStream>();
        if (!stream->InitFromStream(context, avStream)) break;
        videoStreams.push_back(stream);
        if (avStream->index == bestVideoIndex) {
          bestVideo = stream;
          lengthen(*stream);
        }
        break;
      }
      case AVMEDIA_TYPE_AUDIO: {
        auto stream = std::make_shared<FFmpegAudioStream>();
        if (!stream->InitFromStream(context, avStream)) break;
        audioStreams.push_back(stream);
        const AVCodecParameters* parameters = avStream->codecpar;
        if (avStream->index == bestAudioIndex ||
            (bestAudioIndex < 0 && parameters->sample_rate > 0 && parameters->ch_layout.nb_channels > 0)) {
          bestAudio = stream;
          lengthen(*stream);
        }
        break;
      }
      case AVMEDIA_TYPE_SUBTITLE: {
        auto stream = std::make_shared<FFmpegTextStream>();
        if (!stream->InitFromStream(context, avStream)) break;
        textStreams.push_back(stream);
        if (avStream->index == bestSubIndex) {
          bestSubtitle = stream;
          lengthen(*stream);
        }
        break;
      }
      default:
        break;
    }
  }
  for (const auto& stream : GetStreams()) stream->SetOwner(this);

  SetUUID(MakeFileId(path.c_str()));
  SetRelativePath(path);

  if (audioStreams.empty() && textStreams.empty() && !videoStreams.empty()) {
    const bool allStill = std::all_of(videoStreams.begin(), videoStreams.end(),
                                      [](const auto& stream) { return stream->IsStatic(); });
    SetType(allStill ? ResourceType::IMAGE : ResourceType::VIDEO);
  } else if (bestVideo && !bestVideo->IsCoverArt()) {
    SetType(ResourceType::VIDEO);
  } else if (bestAudio) {
    SetType(ResourceType::AUDIO);
  } else if (bestSubtitle) {
    SetType(ResourceType::TEXT);
  } else {
    return nullptr;
  }
  SetTitle(FileOperations::GetBaseName(path));
  SetPath("");

  const std::string fullPath = GetFullPath();
  std::optional<TimeKey> earliestStart;
  auto noteStart = [&earliestStart](const Stream& stream) {
    const TimeKey start = stream.StartTimeMs();
    if (!earliestStart || start < *earliestStart) earliestStart = start;
  };
  for (const auto& stream : videoStreams) {
    std::shared_ptr<HostImage> image = ProbeStream(fullPath, stream, false);
    if (thumbnails && image && !HasThumbnail()) SetThumbnail(image);
    noteStart(*stream);
  }
  for (const auto& stream : audioStreams) {
    ProbeStream(fullPath, stream, false);
    noteStart(*stream);
  }
  if (earliestStart) {
    for (const auto& stream : videoStreams) {
      stream->AlignStart(*earliestStart);
      lengthen(*stream);
    }
    for (const auto& stream : audioStreams) {
      stream->AlignStart(*earliestStart);
      lengthen(*stream);
    }
  }
  SetDuration(requestedDuration > 0.0 ? requestedDuration : running);
  // Moving video gets its key-frame index in the background, whether or not a frame decoded. Key
  // times are measured from the stream's start: queued at the picture's probe, a reading could end
  // before the sound's earlier start moved it, and keep times measured from a start gone.
  if (std::shared_ptr<Resource> self = weak_from_this().lock()) {
    for (const auto& stream : videoStreams) {
      if (dynamic_cast<FFmpegVideoStream*>(stream.get()) && !stream->IsStatic() && !stream->HasKeyTimes())
        KeytimeReaderMgr::Instance().AddTask(self, stream->Index());
    }
  }

  if (bestVideo && !HasThumbnail()) {
    std::shared_ptr<HostImage> image = ProbeStream(fullPath, bestVideo, true);
    if (image) {
      SetThumbnail(image);
    } else if (type != ResourceType::AUDIO) {
      return nullptr;
    }
  }

  std::vector<std::shared_ptr<FFmpegTextStream>> texts;
  for (const auto& stream : textStreams) texts.push_back(std::static_pointer_cast<FFmpegTextStream>(stream));
  const bool readable = std::any_of(texts.begin(), texts.end(),
                                    [](const auto& stream) { return stream->IsDecodable() && !stream->IsBitmap(); });
  if (readable) {
    RewindToStart(context);
    ReadSubtitleStreams(context, texts);
  }
  if (!textStreams.empty()) av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD);
  return closer.Release();
}

bool FFmpegResource::HasThumbnail() const {
  std::lock_guard<std::mutex> lock(thumbnailMutex_);
  return thumbnail != nullptr;
}

bool FFmpegResource::IsSameMedia(const std::shared_ptr<Resource>& other) const {
  if (!other) return false;
  if (dynamic_cast<const InvalidResource*>(other.get()) != nullptr) return other->TypeRef() == type;
  const auto* media = dynamic_cast<const FFmpegResource*>(other.get());
  if (media == nullptr || media->type != type) return false;
  // Only IMAGE and TRACK_LUT resources take their default duration from the host.
  switch (type) {
    case ResourceType::VIDEO: {
      const auto& mine = bestVideo;
      const auto& theirs = media->bestVideo;
      return mine && theirs && mine->Width() == theirs->Width() && mine->Height() == theirs->Height() &&
             mine->Framerate().ToValueKey() == theirs->Framerate().ToValueKey() && theirs->Duration() == duration;
    }
    case ResourceType::AUDIO: {
      const auto& mine = bestAudio;
      const auto& theirs = media->bestAudio;
      return mine && theirs && mine->SampleBits() == theirs->SampleBits() &&
             mine->SampleRate() == theirs->SampleRate() && mine->Channels() == theirs->Channels() &&
             theirs->Duration() == duration;
    }
    default:
      return true;
  }
}

std::vector<std::shared_ptr<Stream>> FFmpegResource::GetStreams() const {
  std::vector<std::shared_ptr<Stream>> streams;
  streams.insert(streams.end(), videoStreams.begin(), videoStreams.end());
  streams.insert(streams.end(), audioStreams.begin(), audioStreams.end());
  streams.insert(streams.end(), textStreams.begin(), textStreams.end());
  return streams;
}

bool FFmpegResource::HasVideoAndAudio() const { return HasVideo() && HasAudio(); }
bool FFmpegResource::HasVideo() const { return bestVideo && !bestVideo->IsCoverArt(); }
bool FFmpegResource::HasAudio() const { return bestAudio != nullptr; }
bool FFmpegResource::HasText() const { return bestSubtitle != nullptr; }
bool FFmpegResource::HasEffect() const { return false; }
std::shared_ptr<VideoStream> FFmpegResource::GetVideoStream() const { return bestVideo; }
std::shared_ptr<AudioStream> FFmpegResource::GetAudioStream() const { return bestAudio; }
std::shared_ptr<TextStream> FFmpegResource::GetTextStream() const { return bestSubtitle; }

std::shared_ptr<IBlockAttribute> FFmpegResource::CreateVideoBlockAttribute(
    const std::shared_ptr<EventManagerSender>& context, bool withoutAudio) {
  if (!HasVideo()) return nullptr;
  std::shared_ptr<IBlockDuration> blockDuration =
      BlockDuration::Create(GetDefaultDuration(), !bestVideo->IsStatic(), nullptr);
  blockDuration->SetCurveFrameDuration(bestVideo->Framerate());
  std::vector<std::shared_ptr<MediaAttribute>> attributes;
  std::shared_ptr<VideoAttribute> video = CreateDefaultEffects(blockDuration);
  video->SetStream(bestVideo);
  attributes.push_back(video);
  if (!withoutAudio && bestAudio) {
    if (std::shared_ptr<AudioAttribute> audio = CreateDefaultAudioEffects(blockDuration)) {
      audio->SetStream(bestAudio);
      attributes.push_back(audio);
    }
  }
  return BlockAttribute::Create(context, blockDuration, std::move(attributes));
}

std::shared_ptr<IBlockAttribute> FFmpegResource::CreateAudioBlockAttribute(
    const std::shared_ptr<EventManagerSender>& context) {
  if (!HasAudio()) return nullptr;
  const TimeKey length = GetDefaultDuration();
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(length, false, nullptr);
  std::vector<std::shared_ptr<MediaAttribute>> attributes;
  if (std::shared_ptr<AudioAttribute> audio = CreateDefaultAudioEffects(blockDuration)) {
    audio->SetStream(bestAudio);
    attributes.push_back(audio);
  }
  return BlockAttribute::Create(context, length, true, std::move(attributes));
}

std::shared_ptr<IBlockAttribute> FFmpegResource::CreateTextBlockAttribute(
    const std::shared_ptr<EventManagerSender>& context) {
  if (!HasText()) return nullptr;
  TimeKey length = GetDefaultDuration();
  if (!(length > 0.0)) length = TimeKey(kSubtitleBlockMs);
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(length, false, nullptr);
  std::shared_ptr<TextAttribute> text = CreateDefaultSubtitleEffects(blockDuration);
  text->SetStream(bestSubtitle);
  return BlockAttribute::Create(context, blockDuration, {text});
}

std::shared_ptr<IBlockAttribute> FFmpegResource::CreateEffectBlockAttribute(const std::shared_ptr<EventManagerSender>&) {
  return nullptr;
}

std::shared_ptr<IBlockAttribute> FFmpegResource::CreateVideoBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                                       bool curveSpeed,
                                                                                       bool withoutAudio) {
  if (!HasVideo()) return nullptr;
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(defaultDuration, curveSpeed, nullptr);
  blockDuration->SetCurveFrameDuration(bestVideo->Framerate());
  std::vector<std::shared_ptr<MediaAttribute>> attributes{CreateDefaultEffects(blockDuration)};
  if (!withoutAudio && bestAudio) {
    if (std::shared_ptr<AudioAttribute> audio = CreateDefaultAudioEffects(blockDuration)) attributes.push_back(audio);
  }
  return BlockAttribute::Create(nullptr, blockDuration, std::move(attributes));
}

std::shared_ptr<IBlockAttribute> FFmpegResource::CreateAudioBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                                       bool curveSpeed) {
  if (!HasAudio()) return nullptr;
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(defaultDuration, false, nullptr);
  std::vector<std::shared_ptr<MediaAttribute>> attributes;
  if (std::shared_ptr<AudioAttribute> audio = CreateDefaultAudioEffects(blockDuration)) attributes.push_back(audio);
  return BlockAttribute::Create(nullptr, defaultDuration, curveSpeed, std::move(attributes));
}

std::shared_ptr<IBlockAttribute> FFmpegResource::CreateTextBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                                      bool curveSpeed) {
  if (!HasText()) return nullptr;
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(defaultDuration, curveSpeed, nullptr);
  std::vector<std::shared_ptr<MediaAttribute>> attributes{CreateDefaultSubtitleEffects(blockDuration)};
  return BlockAttribute::Create(nullptr, blockDuration, std::move(attributes));
}

std::shared_ptr<FileHandle> FFmpegResource::CreateFileHandle(int streamIndex) {
  std::shared_ptr<Stream> stream = FindStreamByIndex(streamIndex);
  if (!stream) return nullptr;
  const std::string fullPath = GetFullPath();
  const auto* video = dynamic_cast<const FFmpegVideoStream*>(stream.get());
  const std::string extension = ToLower(FileOperations::GetExtension(fullPath));
  if (video != nullptr && !video->IsStatic() && (extension == "mp4" || extension == "mov") &&
      (video->CodecID() == AV_CODEC_ID_H264 || video->CodecID() == AV_CODEC_ID_HEVC ||
       video->CodecID() == AV_CODEC_ID_MPEG4)) {
    auto mp4 = std::make_shared<MP4FileHandle>();
    mp4->Init(fullPath, stream);
    const bool opened = mp4->Open();
    mp4->Close();
    // Its user opens it again; a file our reader refuses is read through FFmpeg instead.
    if (opened) return mp4;
  }
  auto handle = std::make_shared<FFmpegFileHandle>();
  handle->Init(fullPath, stream);
  return handle;
}

std::shared_ptr<IDecoder> FFmpegResource::CreateDecoder() { return std::make_shared<MediaDecoder>(); }

std::shared_ptr<HostImage> FFmpegResource::CreateThumbnail(std::shared_ptr<HostImage>&) { return nullptr; }

void FFmpegResource::MakeThumbnailLater() {
  if (!bestVideo) return;
  std::shared_ptr<HostImage> image;
  {
    std::lock_guard<std::mutex> lock(thumbnailMutex_);
    if (!thumbnail) thumbnail = HostImage::Create(nullptr, "");
    image = thumbnail;
  }
  if (image->IsReady()) return;
  DeferredThumbnails::Instance().Add(std::static_pointer_cast<FFmpegResource>(shared_from_this()), image);
}

void FFmpegResource::MakeThumbnailNow(const std::shared_ptr<HostImage>& image) {
  if (!bestVideo || !ProbeStream(GetFullPath(), bestVideo, true, image)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "FFmpegResource: no thumbnail could be made of %s", GetFullPath().c_str());
    if (!image->IsReady()) image->Reset(true);
  }
  for (const auto& stream : videoStreams) {
    if (!stream->IsStatic() && !stream->HasKeyTimes())
      KeytimeReaderMgr::Instance().AddTask(shared_from_this(), stream->Index());
  }
}

void FFmpegResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<VideoAttribute> FFmpegResource::CreateDefaultEffects(std::shared_ptr<IBlockDuration> blockDuration) {
  EffectMap lists{{kAttributeEffectBase, {}},     {kAttributeEffectAdded, {}},     {kAttributeEffectMask, {}},
                  {kAttributeEffectReserved, {}}, {kAttributeEffectTransform, {}}, {kAttributeEffectComposite, {}}};
  EffectList& base = lists[kAttributeEffectBase];
  if (bestVideo && !bestVideo->IsStatic()) {
    Append(base, std::make_shared<VideoSettingsResource>(), blockDuration);
    Append(base, std::make_shared<StabilizationResource>(), blockDuration);
  }
  Append(base, std::make_shared<LensCorrectionResource>(), blockDuration);
  Append(base, std::make_shared<CropperResource>(), blockDuration);
  Append(base, std::make_shared<LUTResource>(ResourceType::EFFECT, "", "", "", ""), blockDuration);
  Append(base, std::make_shared<MultiColorResource>(), blockDuration);
  Append(base, std::make_shared<VignetterResource>(), blockDuration);
  Append(base, std::make_shared<DenoiseAIResource>(), blockDuration);
  Append(base, std::make_shared<SharpenResource>(), blockDuration);
  Append(lists[kAttributeEffectMask], std::make_shared<MaskMainRes>(), blockDuration);
  Append(lists[kAttributeEffectTransform], std::make_shared<TransformerResource>(), blockDuration);
  Append(lists[kAttributeEffectComposite], std::make_shared<BlockBGPResource>(), blockDuration);
  Append(lists[kAttributeEffectComposite], std::make_shared<BlenderResource>(), blockDuration);
  return std::make_shared<VideoAttribute>(weak_from_this().lock(), bestVideo, std::move(lists), nullptr);
}

std::shared_ptr<AudioAttribute> FFmpegResource::CreateDefaultAudioEffects(std::shared_ptr<IBlockDuration>) {
  return nullptr;
}

std::shared_ptr<TextAttribute> FFmpegResource::CreateDefaultSubtitleEffects(
    std::shared_ptr<IBlockDuration> blockDuration) {
  std::shared_ptr<Resource> self = weak_from_this().lock();
  auto subtitle = std::make_shared<SubtitleEffect>(self, GetSubtitleTextResource(), nullptr,
                                                   blockDuration->GetPlayDuration());
  EffectMap lists;
  lists[kAttributeEffectBase].push_back(subtitle);
  Append(lists[kAttributeEffectComposite], std::make_shared<BlenderResource>(), blockDuration);
  return std::make_shared<TextAttribute>(self, bestSubtitle, std::move(lists), nullptr);
}

std::shared_ptr<Stream> FFmpegResource::FindStreamByIndex(int index) const {
  for (const auto& stream : GetStreams()) {
    if (stream->Index() == index) return stream;
  }
  return nullptr;
}

int32_t FFmpegResource::GetStreamKind(int index) const {
  if (type == ResourceType::IMAGE) return 1;
  for (const auto& stream : videoStreams)
    if (stream->Index() == index) return 0;
  for (const auto& stream : audioStreams)
    if (stream->Index() == index) return 2;
  return 3;
}
