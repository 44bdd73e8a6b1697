#include "Decoder/FFmpegDecoder/KeytimeReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>

#include "Base/FileOperations.h"
#include "Base/StringUtils.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/Demuxer/H264Analyser.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/VideoStream.h"
#include "mp4/Mp4File.h"

namespace {

constexpr const char* kPacketTag = "FFmpegKeytimeReader::run";
// The scan ends once it has seen this many key frames: enough for seek planning near the
// start, and a long file is not read whole.
constexpr size_t kMaxScannedKeyFrames = 101;

int64_t ValueOr0(const std::shared_ptr<int64_t>& value) { return value ? *value : 0; }

}  // namespace

KeytimeReader::KeytimeReader(KeytimeReaderMgr* manager) : manager_(manager) {}

KeytimeReader::~KeytimeReader() { Exit(true); }

void KeytimeReader::StartRead(const std::shared_ptr<Resource>& resource, int streamIndex) {
  auto ffmpegResource = std::dynamic_pointer_cast<FFmpegResource>(resource);
  std::shared_ptr<VideoStream> stream;
  if (ffmpegResource) {
    stream = std::dynamic_pointer_cast<FFmpegVideoStream>(ffmpegResource->FindStreamByIndex(streamIndex));
  }
  if (!stream || stream->IsStatic() || stream->HasKeyTimes()) {
    if (manager_) manager_->ReturnReader(this);
    return;
  }
  Join();
  path_ = resource->GetFullPath();
  stream_ = std::move(stream);
  if (!Start("KeytimeReader") && manager_) {
    // Exit was requested: the reader is being released, the request is dropped.
    stream_.reset();
    manager_->ReturnReader(this);
  }
}

void KeytimeReader::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = true;
}

void KeytimeReader::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
  }
  condition_.notify_all();
}

void KeytimeReader::StopAndWait() {
  // A paused scan would otherwise sit out its wait before it sees the stop.
  Resume();
  Stop(true);
}

void KeytimeReader::Run() {
  bool cutShort = false;
  std::set<int64_t> keyTimes = ReadKeyTimes(cutShort);
  // A scan a stop cut short knows the start of the stream or nothing; handed over, it would stand
  // for the stream's index for good (the first set stays), also in every form saved afterwards,
  // such as the backup written at quit. Without one, the stream is indexed again once restored.
  if (!cutShort) stream_->SetKeyTimes(keyTimes);
  // The manager joins this thread before it writes stream_ again, so clearing it after the
  // return is safe.
  if (manager_) manager_->ReturnReader(this);
  stream_.reset();
}

std::set<int64_t> KeytimeReader::ReadKeyTimes(const std::string& path, std::shared_ptr<VideoStream> stream) {
  KeytimeReader reader(nullptr);
  reader.path_ = path;
  reader.stream_ = std::move(stream);
  bool cutShort = false;
  return reader.ReadKeyTimes(cutShort);
}

std::set<int64_t> KeytimeReader::ReadKeyTimes(bool& cutShort) {
  cutShort = false;
  std::set<int64_t> keyTimes;
  if (!stream_) return keyTimes;
  const std::string extension = ToLower(FileOperations::GetExtension(path_));
  if ((extension != "mp4" && extension != "mov") || !ReadSyncSamples(keyTimes)) cutShort = !ScanPackets(keyTimes);
  return keyTimes;
}

bool KeytimeReader::ReadSyncSamples(std::set<int64_t>& keyTimes) {
  keyTimes.clear();
  std::unique_ptr<Mp4File> file = MP4FileHandle::OpenFile(path_);
  if (!file) return false;
  Mp4Track* track = file->GetTrack(Mp4TrackType::kVideo, 0);
  Mp4Sample first;
  if (track == nullptr || !track->GetSample(0, first)) return false;
  // The MP4 demuxer gives sample 0 the stream's first packet time (FFmpeg applies the edit
  // list that the sample tables do not) and measures from the stream's start; so do we.
  const int64_t shift = ValueOr0(stream_->FirstPacket()) - first.cts - ValueOr0(stream_->StartInfo());
  Mp4Sample sample;
  for (uint32_t i = 0; track->GetSample(i, sample); ++i) {
    if (sample.sync) keyTimes.insert(sample.cts + shift);
  }
  return true;
}

void KeytimeReader::WaitWhilePaused() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !paused_; });
}

bool KeytimeReader::ScanPackets(std::set<int64_t>& keyTimes) {
  keyTimes.clear();
  AVFormatContext* context = FFmpegFileHandle::OpenFile(path_);
  if (context == nullptr) return true;
  const int index = stream_->Index();
  if (index < 0 || static_cast<unsigned>(index) >= context->nb_streams) {
    avformat_close_input(&context);
    return true;
  }
  // MPEG-TS packets often lack the key flag; their I slices tell the key frames instead.
  const bool analyse = context->streams[index]->codecpar->codec_id == AV_CODEC_ID_H264 && IsMpegTsContainer(context);
  const int64_t start = ValueOr0(stream_->StartInfo());

  AVPacket* packet = nullptr;
  bool haveLast = false;
  int64_t last = 0;
  bool ended = false;
  while (!ended && !IsStopRequested()) {
    WaitWhilePaused();
    ReuseTrackedAVPacket(&packet, kPacketTag);
    if (packet == nullptr || av_read_frame(context, packet) < 0) {
      ended = true;
      break;
    }
    if (packet->stream_index != index) continue;
    // Without a presentation time a packet cannot be placed (and the subtraction would
    // overflow): it takes no part.
    if (packet->pts == AV_NOPTS_VALUE) continue;
    last = packet->pts - start;
    haveLast = true;
    const bool key = analyse ? H264Analyser::Analyse(packet).HasIFrame() : (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (key) {
      keyTimes.insert(last);
      ended = keyTimes.size() >= kMaxScannedKeyFrames;
    }
  }
  // Marks where the scan stopped.
  if (!keyTimes.empty() && haveLast) keyTimes.insert(last);
  FreeTrackedAVPacket(&packet);
  avformat_close_input(&context);
  return ended;
}
