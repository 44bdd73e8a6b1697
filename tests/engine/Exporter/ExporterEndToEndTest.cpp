#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "Attribute/AttributeEffectType.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/AudioStream.h"
#include "Decoder/FrontEnd/VideoFrameMerger.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/ExporterTesting.h"
#include "Exporter/IExporter.h"
#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"
#include "common/ImageAI/ProcessingLog.h"
#include "VideoBlockBaseEffect/effects/Vignetter/Vignetter.h"
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"
#include "plugin_base/EffectSetting.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "support/TempFolder.h"
#include "support/ResumedFiles.h"
#include "support/ToolOutput.h"

namespace {

// How long an export may go without a sign of progress (a frame handed on, a byte written) before
// it counts as stuck: it is waited for as long as it moves on, since a loaded machine slows the
// longest export here (a 170 s clip resumed from two segments, some 40 s) down many times over.
// Instrumented code runs two to three times slower under the address sanitizer and some five
// times under the thread sanitizer (the trees' time scales).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kExportWaitSeconds = 270;
#elif defined(__SANITIZE_THREAD__)
constexpr int kExportWaitSeconds = 450;
#else
constexpr int kExportWaitSeconds = 90;
#endif

class ExporterEndToEnd : public encodertest::EncoderTest {
 protected:
  void SetUp() override {
    EncoderTest::SetUp();
    registry_ = std::make_unique<GlobalOpenGL>();
    registry_->SetHousekeepingEnabled(false);
    ASSERT_TRUE(registry_->Init(nullptr)) << "no GL context";
    // The sessions' devices come from this registry, whatever an earlier test made.
    previous_ = GlobalOpenGL::ExchangeInstance(registry_.get());
    // The application sets the output colour space at start-up.
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  }
  void TearDown() override {
    GLPainter::SetSDROutputColorParameter(nullptr);
    GlobalOpenGL::ExchangeInstance(previous_);
    registry_.reset();
    EncoderTest::TearDown();
  }
  // The 1 s 64x48 testsrc2 + sine clip, made once per process.
  static std::string Source() {
    static TempFolder folder;
    static const std::string path = [] {
      const std::string p = folder / "source.mp4";
      EXPECT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i "
                             "sine=frequency=440:sample_rate=44100:duration=1 -c:v libx264 -preset ultrafast "
                             "-pix_fmt yuv420p -c:a aac -shortest '" + p + "'")
                                .c_str()),
                0);
      return p;
    }();
    return path;
  }

  // Exports the source from rangeStartMs_ to rangeEndMs_ into dir/clip.<ext> through a session;
  // adjust edits the configuration the session made. The result, or a failure state when
  // nothing was reported. source and durationMs (the block's length; 0: the resource's duration,
  // as a block made from the file has) default to the 1 s clip; progress sees every progress
  // report; afterStart runs once the session has started (to stop it, say).
  EncoderResult Export(const std::string& dir, const std::function<void(EncoderConfig&)>& adjust,
                       const std::string& source = "", double durationMs = 1000.0,
                       std::function<void(EncodeProgress)> progress = nullptr,
                       const std::function<void(IExporter&)>& afterStart = nullptr) {
    auto resource = std::make_shared<FFmpegResource>();
    EXPECT_TRUE(resource->Init(source.empty() ? Source() : source));
    auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), videoEffects_);
    auto audio = std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), EffectMap{});
    auto target = std::make_shared<VEEncodeTarget>();
    target->resource = resource;
    const TimeKey blockMs = durationMs > 0 ? TimeKey(durationMs) : resource->GetDuration();
    target->blockAttribute = BlockAttribute::Create(nullptr, blockMs, true, {video, audio});
    target->firstStage = true;
    target->lastStage = true;

    std::unique_ptr<IExporter> exporter = CreateExporter();
    auto done = std::make_shared<std::promise<EncoderResult>>();
    auto reported = std::make_shared<bool>(false);
    using Clock = std::chrono::steady_clock;
    auto lastProgress = std::make_shared<std::atomic<Clock::rep>>(Clock::now().time_since_epoch().count());
    auto noteProgress = [progress, lastProgress](EncodeProgress report) {
      lastProgress->store(Clock::now().time_since_epoch().count());
      if (progress) progress(report);
    };
    exporter->SetCallbacks(nullptr, noteProgress, [done, reported](EncoderResult r) {
      if (!*reported) done->set_value(r);
      *reported = true;
    });
    auto config = exporter->CreateConfig({}, target, dir + "/task.data", rangeStartMs_, rangeEndMs_);
    EncoderResult failed;
    failed.video.state = failed.audio.state = AVEncoderRet::kWritingFailed;
    if (!config) return failed;
    config->SetOutputDir(dir);
    config->SetOutputName("clip");
    auto concrete = std::dynamic_pointer_cast<EncoderConfig>(config);
    if (adjust) adjust(*concrete);
    auto models = exporter->SetOperations(config);
    if (!exporter->Start(config, models)) {
      failed.video.message = "Start refused";
      return failed;
    }
    if (afterStart) afterStart(*exporter);
    auto result = done->get_future();
    lastProgress->store(Clock::now().time_since_epoch().count());
    while (result.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
      const Clock::time_point last{Clock::duration(lastProgress->load())};
      if (Clock::now() - last < std::chrono::seconds(kExportWaitSeconds)) continue;
      exporter->Stop();
      failed.video.message = "no result and no progress for " + std::to_string(kExportWaitSeconds) + " s";
      return failed;
    }
    exporter->Stop();
    return result.get();
  }

  // The warnings and errors logged so far, for failure messages.
  static std::string Warnings() {
    std::string text;
    for (const auto& line : encodertest::CapturedLog())
      if (line.level >= LOG_WARN) text += "\n  " + line.text;
    return text;
  }

  // Exports source again without interruption into temp's "plain" folder and expects file to
  // have its frame count, packet times and duration; plainFile is the uninterrupted file.
  void ExpectLikeUninterrupted(const TempFolder& temp, const std::string& source, int seconds, int frames,
                               const std::string& file, std::string& plainFile);

  std::unique_ptr<GlobalOpenGL> registry_;
  GlobalOpenGL* previous_ = nullptr;
  EffectMap videoEffects_;  // the video attribute's effects in the exports of Export
  double rangeStartMs_ = 0.0;  // where the exports of Export start in the source
  double rangeEndMs_ = -1.0;   // and end (0 or less: its end)
};

}  // namespace

TEST_F(ExporterEndToEnd, PlainPassExportsAnMp4WithH264AndAac) {
  TempFolder temp;
  const std::string source = temp / "source.mp4";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100:duration=1 -c:v libx264 -preset ultrafast "
                         "-pix_fmt yuv420p -c:a aac -shortest '" + source + "'")
                            .c_str()),
            0);
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(source));
  auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{});
  auto audio = std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), EffectMap{});
  auto target = std::make_shared<VEEncodeTarget>();
  target->resource = resource;
  target->blockAttribute = BlockAttribute::Create(nullptr, TimeKey(1000.0), true, {video, audio});
  target->firstStage = true;
  target->lastStage = true;

  std::unique_ptr<IExporter> exporter = CreateExporter();
  std::promise<EncoderResult> done;
  bool reported = false;
  exporter->SetCallbacks(nullptr, nullptr, [&](EncoderResult r) {
    if (!reported) done.set_value(r);
    reported = true;
  });
  auto config = exporter->CreateConfig({}, target, temp / "task.data", 0.0, -1.0);
  ASSERT_TRUE(config);
  config->SetOutputDir(temp / "out");
  config->SetOutputName("clip");
  auto models = exporter->SetOperations(config);
  EXPECT_TRUE(models.empty());
  ASSERT_TRUE(exporter->Start(config, models));
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EncoderResult r = result.get();
  exporter->Stop();
  EXPECT_TRUE(r.IsSuccessful()) << r.video.state << " " << r.video.message << " / " << r.audio.state << " "
                                << r.audio.message;
  const std::string out = temp / "out/clip.mp4";
  std::string probe = ToolOutput("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + out + "'");
  EXPECT_NE(probe.find("h264,64,48"), std::string::npos) << probe;
  EXPECT_NE(probe.find("aac"), std::string::npos) << probe;
  std::string frames = ToolOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                               "stream=nb_read_frames -of csv=p=0 '" + out + "'");
  EXPECT_EQ(frames, "25\n");
  double duration = std::atof(ToolOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out + "'").c_str());
  EXPECT_NEAR(duration, 1.0, 0.1);
  EXPECT_EQ(ToolOutput("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
}

// The GL contexts a session's threads borrowed go when the session does, and so do the free
// textures they leave: an idle one's driver state holds the last frames it drew, and kept free
// textures hold pictures of whatever format they last had, which a queue of exports would keep.
// A device lent elsewhere (a player's) stays and still draws.
TEST_F(ExporterEndToEnd, AnEndedSessionLeavesNoIdleGLContextNorFreeTextureButKeepsLentOnes) {
  GLDevice* player = registry_->CreateDevice("Player", true);
  ASSERT_NE(player, nullptr);
  TempFolder temp;
  {
    const EncoderResult r = Export(temp.Path(), nullptr);
    ASSERT_TRUE(r.IsSuccessful()) << r.video.message << Warnings();
  }
  EXPECT_EQ(registry_->PooledDeviceCount(), 0u);
  EXPECT_EQ(registry_->FreeTextureCount(), 0u);
  EXPECT_EQ(registry_->LargeTextureCount(), 0u);
  {
    GLEnvironment bound(player);
    std::shared_ptr<VideoFrame> frame = player->GetTempFrame(PairF(8, 8), PIXEL_FORMAT_RGBA);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(player->Painter()->FBO()->AttachAndDetach(frame, PlayerColorF(1.0f, 0.0f, 0.0f, 1.0f)));
  }
  registry_->RecycleDevice(player);
  EXPECT_EQ(registry_->PooledDeviceCount(), 1u);
  // The next session makes contexts of its own.
  const EncoderResult again = Export(temp / "again", nullptr);
  EXPECT_TRUE(again.IsSuccessful()) << again.video.message << Warnings();
  EXPECT_EQ(registry_->PooledDeviceCount(), 0u);
  EXPECT_EQ(registry_->FreeTextureCount(), 0u);
}

// A decoded frame whose upload the driver cannot confirm ends the merger's output early: the
// export fails with the driver's words instead of passing the frames before it off as the video.
TEST_F(ExporterEndToEnd, AFailedUploadFenceFailsTheExportInsteadOfEndingTheVideo) {
  TempFolder temp;
  std::atomic<int> uploads{0};
  VideoFrameMerger::SetUploadFenceForTesting([&](VideoFrame& frame) {
    if (++uploads == 10) return false;
    return frame.FenceTexture();
  });
  const EncoderResult r = Export(temp.Path(), nullptr);
  VideoFrameMerger::SetUploadFenceForTesting(nullptr);
  EXPECT_GE(uploads.load(), 10);
  EXPECT_FALSE(r.IsSuccessful()) << "reported finished after " << uploads.load() << " uploads";
  EXPECT_EQ(r.video.state, AVEncoderRet::kEncodingFailed);
  EXPECT_EQ(r.video.message, Texture2D::FenceFailureText());
}

// A subtitle track whose first cue is plain ASCII keeps its UTF-8 cues in the exported file.
TEST_F(ExporterEndToEnd, Utf8CuesAfterAnAsciiFirstCueReachTheExportedFile) {
  TempFolder temp;
  const std::string crossing = "\xC3\x9C" "bergang \xE2\x80\x94 \xE5\xA4\x9C";  // "Übergang — 夜"
  const std::string cues = temp / "cues.srt";
  std::ofstream(cues, std::ios::binary) << "1\n00:00:00,200 --> 00:00:00,700\nCity at night\n\n"
                                           "2\n00:00:00,800 --> 00:00:01,300\n" + crossing + "\n\n"
                                           "3\n00:00:01,400 --> 00:00:01,900\nNight " + crossing + "\n\n";
  const std::string source = temp / "source.mkv";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100:duration=2 -i '" + cues +
                         "' -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -c:s srt "
                         "-shortest '" + source + "'")
                            .c_str()),
            0);
  const std::string out = temp / "out";
  EncoderResult r = Export(out, nullptr, source, 2000.0);
  ASSERT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
  EXPECT_EQ(ToolOutput("ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 '" + out +
                    "/clip.mp4'"),
            "mov_text\n");
  // The texts whole, in order (the times are the writer's matter).
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + out + "/clip.mp4' -map 0:s:0 -f srt - | tr -d '\\r' | "
                    "grep -v ' --> '"),
            "1\nCity at night\n\n2\n" + crossing + "\n\n3\nNight " + crossing + "\n\n");
}

TEST_F(ExporterEndToEnd, EveryOutputOfTheMatrixIsProducedThroughTheSession) {
  struct Case {
    const char* name;
    MEDIA_FORMAT format;
    VIDEO_CODEC video;
    AUDIO_CODEC audio;
    bool withVideo;
    bool withAudio;
    const char* encoders;  // the FFmpeg encoders the row needs, any of them for a '|' list
    const char* file;      // the committed file's name
    const char* codecs;    // ffprobe's codec names of all streams; empty: the file is not probed
    int frames;            // of the first video stream; 0: not counted
  };
  const Case cases[] = {
      {"MP4 H.265", MEDIA_FORMAT_MP4, VIDEO_CODEC_H265, AUDIO_CODEC_AAC, true, true, "libx265", "clip.mp4",
       "hevc;aac", 25},
      {"MP4 AV1", MEDIA_FORMAT_MP4, VIDEO_CODEC_AV1, AUDIO_CODEC_AAC, true, true, "libsvtav1|librav1e|libaom-av1",
       "clip.mp4", "av1;aac", 25},
      {"MOV ProRes", MEDIA_FORMAT_MOV, VIDEO_CODEC_PRORES, AUDIO_CODEC_AAC, true, true, "prores_ks|prores",
       "clip.mov", "prores;aac", 25},
      {"MOV H.264", MEDIA_FORMAT_MOV, VIDEO_CODEC_H264, AUDIO_CODEC_AAC, true, true, "libx264", "clip.mov",
       "h264;aac", 25},
      {"MKV H.265 AC3", MEDIA_FORMAT_MKV, VIDEO_CODEC_H265, AUDIO_CODEC_AC3, true, true, "libx265", "clip.mkv",
       "hevc;ac3", 25},
      {"WebM VP9 Opus", MEDIA_FORMAT_WEBM, VIDEO_CODEC_VP9, AUDIO_CODEC_OPUS, true, true, "libvpx-vp9",
       "clip.webm", "vp9;opus", 25},
      {"GIF", MEDIA_FORMAT_GIF, VIDEO_CODEC_GIF, AUDIO_CODEC_AAC, true, false, "gif", "clip.gif", "gif", 25},
      {"APNG", MEDIA_FORMAT_APNG, VIDEO_CODEC_PNG, AUDIO_CODEC_AAC, true, false, "apng", "clip.png", "apng", 25},
      {"AVIF", MEDIA_FORMAT_AVIF, VIDEO_CODEC_AV1, AUDIO_CODEC_AAC, true, false, "libsvtav1|librav1e|libaom-av1",
       "clip.avif", "av1", 0},
      {"WebP", MEDIA_FORMAT_WEBP, VIDEO_CODEC_WEBP, AUDIO_CODEC_AAC, true, false, "libwebp_anim", "clip.webp", "",
       0},
      {"MP3", MEDIA_FORMAT_MP3, VIDEO_CODEC_H264, AUDIO_CODEC_MP3, false, true, "libmp3lame", "clip.mp3", "mp3", 0},
      {"M4A", MEDIA_FORMAT_M4A, VIDEO_CODEC_H264, AUDIO_CODEC_AAC, false, true, "aac", "clip.m4a", "aac", 0},
      {"WAV", MEDIA_FORMAT_WAV, VIDEO_CODEC_H264, AUDIO_CODEC_WAV, false, true, "pcm_s16le", "clip.wav", "", 0},
      {"FLAC", MEDIA_FORMAT_FLAC, VIDEO_CODEC_H264, AUDIO_CODEC_FLAC, false, true, "flac", "clip.flac", "flac", 0},
      {"Opus", MEDIA_FORMAT_OPUS, VIDEO_CODEC_H264, AUDIO_CODEC_OPUS, false, true, "libopus|opus", "clip.opus",
       "opus", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool available = false;
    std::string list = c.encoders;
    for (size_t at = 0; at <= list.size();) {
      size_t bar = list.find('|', at);
      if (bar == std::string::npos) bar = list.size();
      available = available || avcodec_find_encoder_by_name(list.substr(at, bar - at).c_str()) != nullptr;
      at = bar + 1;
    }
    if (!available) {
      std::printf("[  SKIPPED ] %s: this FFmpeg build has no encoder %s\n", c.name, c.encoders);
      continue;
    }
    TempFolder temp;
    EncoderResult r = Export(temp / "out", [&c](EncoderConfig& config) {
      config.format = c.format;
      config.video.codec = c.video;
      config.video.bExportVideo = c.withVideo;
      config.audio.codec = c.audio;
      config.audio.bExportAudio = c.withAudio;
    });
    ASSERT_TRUE(r.IsSuccessful()) << r.video.state << " " << r.video.message << " / " << r.audio.state << " "
                                  << r.audio.message << Warnings();
    const std::string out = temp / ("out/" + std::string(c.file));
    ASSERT_TRUE(std::filesystem::exists(out)) << out;
    // Nothing but the committed file and the stored task is left beside it; a GIF keeps the
    // MP4 of its first stage, from which a later run converts again.
    for (const auto& entry : std::filesystem::directory_iterator(temp / "out")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == c.file || name.rfind("task.data", 0) == 0 ||
                  (c.format == MEDIA_FORMAT_GIF && name == "clip.mp4"))
          << name;
    }
    if (c.format == MEDIA_FORMAT_WEBP) {
      // FFmpeg 5.1 cannot decode animated WebP: check its container and animation chunk.
      const std::string bytes = TempFolder::Read(out);
      ASSERT_GT(bytes.size(), 30u);
      EXPECT_EQ(bytes.substr(0, 4), "RIFF");
      EXPECT_EQ(bytes.substr(8, 4), "WEBP");
      EXPECT_NE(bytes.find("ANIM"), std::string::npos);
      continue;
    }
    auto all = ProbeValues(out, "");
    if (*c.codecs != '\0') {
      EXPECT_EQ(all["codec_name"], c.codecs);
    }
    if (c.withVideo) {
      auto video = ProbeValues(out, "v:0");
      EXPECT_EQ(video["width"], "64");
      EXPECT_EQ(video["height"], "48");
      if (c.frames > 0) {
        EXPECT_EQ(video["nb_read_frames"], std::to_string(c.frames));
      }
    }
    // FFmpeg gives APNG no duration and reads an AVIF sequence as its still item.
    if (c.format != MEDIA_FORMAT_AVIF && c.format != MEDIA_FORMAT_APNG) {
      EXPECT_NEAR(std::atof(all["duration"].c_str()), 1.0, 0.15);
    }
    EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + out + "' -f null - 2>&1"), "");
  }
}

namespace {

// The canvas size of an animated WebP (its VP8X chunk: 24-bit width and height minus one);
// FFmpeg 5.1 cannot read it.
std::string WebpCanvasSize(const std::string& bytes) {
  if (bytes.size() < 30 || bytes.compare(12, 4, "VP8X") != 0) return "no VP8X";
  auto field = [&](size_t at) {
    return 1 + (static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                static_cast<unsigned char>(bytes[at + 2]) << 16);
  };
  return std::to_string(field(24)) + "x" + std::to_string(field(27));
}

// Where the first audio stream's last packet ends, in seconds; 0 without audio packets.
double AudioEndSeconds(const std::string& file) {
  const std::string text = ToolOutput("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time "
                                   "-of csv=p=0 '" + file + "'");
  double end = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    double pts = 0, duration = 0;
    if (std::sscanf(text.substr(start, stop - start).c_str(), "%lf,%lf", &pts, &duration) == 2) {
      end = std::max(end, pts + duration);
    }
    start = stop + 1;
  }
  return end;
}

}  // namespace

// Sources of odd size reach every video encoder: encoders of subsampled chroma (4:2:0, 4:2:2)
// get the picture less its odd last line or column, 4:4:4 and RGB outputs keep the source's
// size. Each file has its frames, duration and audio, and decodes without an error.
TEST_F(ExporterEndToEnd, OddSizedSourcesExportThroughEveryVideoCodec) {
  // The MPEG-2 clip of an odd height is a common size; MPEG-2 codes only a few display aspects,
  // so the odd width is H.264 4:4:4 with square pixels.
  struct Source {
    int width, height;
    const char* codec;
  };
  const Source sources[] = {{720, 405, "-c:v mpeg2video -pix_fmt yuv420p"},
                            {853, 480, "-c:v libx264 -preset ultrafast -pix_fmt yuv444p"}};
  struct Case {
    const char* name;
    MEDIA_FORMAT format;
    VIDEO_CODEC video;
    EXPORT_CHROMA_FORMAT chroma;
    AUDIO_CODEC audio;  // AUDIO_CODEC_AAC with withAudio false: no audio
    bool withAudio;
    bool subsampled;  // the output is cut to even sides
    const char* file;
    const char* codecs;  // ffprobe's codec names of all streams
  };
  const Case cases[] = {
      {"MP4 H.264", MEDIA_FORMAT_MP4, VIDEO_CODEC_H264, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, true, true, "clip.mp4",
       "h264;aac"},
      {"MP4 H.264 4:4:4", MEDIA_FORMAT_MP4, VIDEO_CODEC_H264, EXPORT_CHROMA_444, AUDIO_CODEC_AAC, true, false,
       "clip.mp4", "h264;aac"},
      {"MOV H.264", MEDIA_FORMAT_MOV, VIDEO_CODEC_H264, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, true, true, "clip.mov",
       "h264;aac"},
      {"MP4 H.265", MEDIA_FORMAT_MP4, VIDEO_CODEC_H265, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, true, true, "clip.mp4",
       "hevc;aac"},
      {"MKV H.265 AC3", MEDIA_FORMAT_MKV, VIDEO_CODEC_H265, EXPORT_CHROMA_420, AUDIO_CODEC_AC3, true, true,
       "clip.mkv", "hevc;ac3"},
      {"MP4 AV1", MEDIA_FORMAT_MP4, VIDEO_CODEC_AV1, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, true, true, "clip.mp4",
       "av1;aac"},
      {"MOV ProRes 4:2:2", MEDIA_FORMAT_MOV, VIDEO_CODEC_PRORES, EXPORT_CHROMA_422, AUDIO_CODEC_AAC, true, true,
       "clip.mov", "prores;aac"},
      {"MOV ProRes 4:4:4", MEDIA_FORMAT_MOV, VIDEO_CODEC_PRORES, EXPORT_CHROMA_444, AUDIO_CODEC_AAC, true, false,
       "clip.mov", "prores;aac"},
      {"WebM VP9 Opus", MEDIA_FORMAT_WEBM, VIDEO_CODEC_VP9, EXPORT_CHROMA_420, AUDIO_CODEC_OPUS, true, true,
       "clip.webm", "vp9;opus"},
      {"GIF", MEDIA_FORMAT_GIF, VIDEO_CODEC_GIF, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, false, true, "clip.gif", "gif"},
      {"APNG", MEDIA_FORMAT_APNG, VIDEO_CODEC_PNG, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, false, false, "clip.png",
       "apng"},
      {"AVIF", MEDIA_FORMAT_AVIF, VIDEO_CODEC_AV1, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, false, true, "clip.avif",
       "av1"},
      {"WebP", MEDIA_FORMAT_WEBP, VIDEO_CODEC_WEBP, EXPORT_CHROMA_420, AUDIO_CODEC_AAC, false, true, "clip.webp", ""},
  };
  TempFolder temp;
  for (const Source& source : sources) {
    const std::string size = std::to_string(source.width) + "x" + std::to_string(source.height);
    // The even testsrc2 picture scaled to the odd size; PCM audio of exactly one second, like
    // the video (10 frames).
    const std::string clip = temp / ("source" + size + ".mkv");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" +
                           std::to_string(source.width + 1) + "x" + std::to_string(source.height + 1) +
                           ":rate=10:duration=1 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -vf "
                           "scale=" + std::to_string(source.width) + ":" + std::to_string(source.height) +
                           ",setsar=1 " + source.codec + " -c:a pcm_s16le '" + clip + "'")
                              .c_str()),
              0);
    for (const Case& c : cases) {
      SCOPED_TRACE(size + " " + c.name);
      const std::string out = temp / (size + " " + c.name);
      EncoderResult r = Export(
          out,
          [&c](EncoderConfig& config) {
            config.format = c.format;
            config.video.codec = c.video;
            config.video.chromaformat = c.chroma;
            config.audio.codec = c.audio;
            config.audio.bExportAudio = c.withAudio;
          },
          clip);
      ASSERT_TRUE(r.IsSuccessful()) << r.video.state << " " << r.video.message << " / " << r.audio.state << " "
                                    << r.audio.message << Warnings();
      const std::string file = out + "/" + c.file;
      ASSERT_TRUE(std::filesystem::exists(file)) << file;
      const int width = c.subsampled ? source.width / 2 * 2 : source.width;
      const int height = c.subsampled ? source.height / 2 * 2 : source.height;
      if (c.format == MEDIA_FORMAT_WEBP) {
        EXPECT_EQ(WebpCanvasSize(TempFolder::Read(file)), std::to_string(width) + "x" + std::to_string(height));
        continue;
      }
      auto all = ProbeValues(file, "");
      EXPECT_EQ(all["codec_name"], c.codecs);
      auto video = ProbeValues(file, "v:0");
      EXPECT_EQ(video["width"] + "x" + video["height"], std::to_string(width) + "x" + std::to_string(height));
      // An AVIF sequence reads as its still item.
      if (c.format != MEDIA_FORMAT_AVIF) {
        EXPECT_EQ(video["nb_read_frames"], "10");
      }
      if (c.format != MEDIA_FORMAT_AVIF && c.format != MEDIA_FORMAT_APNG) {
        EXPECT_NEAR(std::atof(all["duration"].c_str()), 1.0, 0.15);
      }
      if (c.withAudio) {
        EXPECT_NEAR(AudioEndSeconds(file), 1.0, 0.15);
      }
      EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
    }
  }
}

// A file cut short keeps the full duration its header declares. It is exported whole all the
// same, up to where it really ends: its video is not padded to the declared end with repeats of
// its last decoded frame, nor its audio with silence, and the log and the processing log shown
// beside the task say where the source ended.
TEST_F(ExporterEndToEnd, ACutSourceExportsWhatItHoldsAndSaysWhereItEnded) {
  TempFolder temp;
  const std::string full = temp / "full.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=4 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100:duration=4 -c:v libx264 -preset ultrafast -g 25 "
                         "-pix_fmt yuv420p -c:a aac '" + full + "'")
                            .c_str()),
            0);
  const std::string bytes = TempFolder::Read(full);
  const std::string cut = temp / "cut.mkv";
  {
    FILE* file = std::fopen(cut.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size() * 2 / 5, file), bytes.size() * 2 / 5);
    std::fclose(file);
  }
  const int decodable = std::atoi(ToolOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                          "stream=nb_read_frames -of csv=p=0 '" + cut + "'").c_str());
  ASSERT_GT(decodable, 10);
  ASSERT_LT(decodable, 90);
  const double audioEnd = AudioEndSeconds(cut);
  ASSERT_LT(audioEnd, 3.5);

  std::mutex messagesMutex;
  std::vector<ProcessingLog::Message> messages;
  ProcessingLog::Instance().SetMessageCallback([&](ProcessingLog::Message m) {
    std::lock_guard<std::mutex> lock(messagesMutex);
    messages.push_back(m);
  });
  EncoderResult r = Export(temp / "out", nullptr, cut, 4000.0);
  ProcessingLog::Instance().SetMessageCallback(nullptr);
  ASSERT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
  // The source's video starts some ms after its audio: its end lies that much past its frames.
  EXPECT_NEAR(r.sourceEndMs, decodable * 40.0, 40.0);

  const std::string out = temp / "out/clip.mp4";
  EXPECT_NEAR(std::atoi(ProbeValues(out, "v:0")["nb_read_frames"].c_str()), decodable, 1);
  const double videoEnd = std::atof(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=duration "
                                               "-of csv=p=0 '" + out + "'").c_str());
  EXPECT_NEAR(videoEnd, r.sourceEndMs / 1000.0, 0.041) << "the video ends where the source's does";
  EXPECT_NEAR(AudioEndSeconds(out), audioEnd, 0.05) << "the audio ends where the source's does";
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + out + "' -f null - 2>&1"), "");

  int warned = 0;
  for (const auto& line : encodertest::CapturedLog()) {
    warned += line.level >= LOG_WARN && line.text.find("ends early") != std::string::npos;
  }
  EXPECT_EQ(warned, 1) << Warnings();
  int told = 0;
  for (const auto& m : messages) {
    if (m.text.find("ends early") == std::string::npos) continue;
    ++told;
    EXPECT_EQ(m.level, 2);
    // Named in seconds: where the last decoded frame ends.
    const size_t at = m.text.find(" at ");
    double seconds = -1;
    ASSERT_NE(at, std::string::npos) << m.text;
    std::sscanf(m.text.c_str() + at + 4, "%lf", &seconds);
    EXPECT_NEAR(seconds, decodable / 25.0, 0.05) << m.text;
  }
  EXPECT_EQ(told, 1);
}

namespace {

// The crash tests' child: this executable run again with only the case below and these set.
constexpr const char* kChildDirVariable = "ZENTIQ_EXPORT_CHILD_DIR";
constexpr const char* kChildSourceVariable = "ZENTIQ_EXPORT_CHILD_SOURCE";
constexpr const char* kChildSecondsVariable = "ZENTIQ_EXPORT_CHILD_SECONDS";
constexpr const char* kChildCodecVariable = "ZENTIQ_EXPORT_CHILD_CODEC";  // a VIDEO_CODEC; unset: the default
constexpr const char* kChildFormatVariable = "ZENTIQ_EXPORT_CHILD_FORMAT";  // a MEDIA_FORMAT; unset: the default
constexpr int kCrashRate = 2;  // frames per second: a 60 s segment is 120 frames
constexpr int kDoubleCrashRate = 1;  // fewer frames for the longer clip of the double crash
constexpr int kCrashWidth = 64;
constexpr int kCrashHeight = 48;

// Lists every entry under folder except those under skip, with size and modification time.
std::string Snapshot(const std::string& folder, const std::string& skip) {
  std::string text;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.rfind(skip, 0) == 0) continue;
    text += path;
    if (it->is_regular_file()) {
      text += " " + std::to_string(it->file_size()) + " " +
              std::to_string(it->last_write_time().time_since_epoch().count());
    }
    text += "\n";
  }
  return text;
}

// A testsrc2 + sine clip of the crash tests' size, unless told.
std::string MakeCrashSource(const TempFolder& temp, int seconds, int rate, int width = kCrashWidth,
                            int height = kCrashHeight) {
  const std::string source = temp / "long.mp4";
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                              std::to_string(height) + ":rate=" + std::to_string(rate) +
                              ":duration=" + std::to_string(seconds) + " -f lavfi -i sine=frequency=440:duration=" +
                              std::to_string(seconds) +
                              " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest '" + source +
                              "'";
  return std::system(command.c_str()) == 0 ? source : std::string();
}

// The bytes of the regular files under folder; 0 for a missing one.
uintmax_t BytesUnder(const std::string& folder) {
  uintmax_t bytes = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code gone;
    if (it->is_regular_file(gone)) bytes += it->file_size(gone);
  }
  return bytes;
}

// Exports source into out in a child process and kills it with SIGKILL once the segment file
// `killWhen` exists (the one before it is then finished) and holds at least minBytes. The child is
// waited for while it writes on (as an export is, kExportWaitSeconds without a written byte count
// as stuck). Fails the test unless the child was killed in time with no committed file. codec and
// format below 0: the default.
void ExportInChildUntil(const std::string& source, int seconds, const std::string& out, const std::string& killWhen,
                        uintmax_t minBytes = 0, int codec = -1, int format = -1) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kChildDirVariable, out.c_str(), 1);
    setenv(kChildSourceVariable, source.c_str(), 1);
    setenv(kChildSecondsVariable, std::to_string(seconds).c_str(), 1);
    if (codec >= 0) setenv(kChildCodecVariable, std::to_string(codec).c_str(), 1);
    if (format >= 0) setenv(kChildFormatVariable, std::to_string(format).c_str(), 1);
    execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=ExporterEndToEnd.CrashChildExportsUntilKilled",
          static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  bool reached = false;
  uintmax_t written = BytesUnder(out);
  auto movedOn = std::chrono::steady_clock::now();
  while (!reached && std::chrono::steady_clock::now() - movedOn < std::chrono::seconds(kExportWaitSeconds)) {
    std::error_code missing;
    const uintmax_t size = std::filesystem::file_size(killWhen, missing);
    reached = !missing && size >= minBytes;
    if (!reached) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (const uintmax_t now = BytesUnder(out); now != written) {
        written = now;
        movedOn = std::chrono::steady_clock::now();
      }
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(reached) << "the child never reached " << killWhen << " (exit status " << status << ")";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
  // The committed file is "clip." and its extension; the cache and the records beside it have more.
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    ASSERT_FALSE(name.rfind("clip.", 0) == 0 && name.find('.', 5) == std::string::npos)
        << "the killed export committed " << name;
  }
}

// The resume point the last session logged: the video segment it writes into and its first
// video timestamp; false when none was logged.
bool LoggedResume(int& videoSegment, long long& nextPts) {
  bool found = false;
  for (const auto& line : encodertest::CapturedLog()) {
    int valid = 0, segment = 0, audioSegment = 0;
    long long pts = 0;
    if (std::sscanf(line.text.c_str(), "MFC: resume valid=%d vSeg=%d aSeg=%d vNextPts=%lld", &valid, &segment,
                    &audioSegment, &pts) == 4 &&
        valid == 1) {
      videoSegment = segment;
      nextPts = pts;
      found = true;
    }
  }
  return found;
}

// The timestamps and durations of every packet of one stream ("v:0", "a:0"), one per line.
std::string PacketTimes(const std::string& file, const std::string& stream) {
  return ToolOutput("ffprobe -v error -select_streams " + stream +
                 " -show_entries packet=pts,dts,duration -of csv=p=0 '" + file + "'");
}

// Every video frame of file as 8-bit 4:2:0 at the crash tests' size, one string per frame.
std::vector<std::string> DecodedFrames(const std::string& file) {
  std::vector<std::string> frames;
  FILE* pipe = popen(("ffmpeg -nostdin -v error -i '" + file + "' -map 0:v:0 -f rawvideo -pix_fmt yuv420p -").c_str(), "r");
  if (!pipe) return frames;
  const size_t frameBytes = kCrashWidth * kCrashHeight * 3 / 2;
  std::string frame(frameBytes, '\0');
  while (std::fread(frame.data(), 1, frameBytes, pipe) == frameBytes) frames.push_back(frame);
  pclose(pipe);
  return frames;
}

// Peak signal-to-noise ratio of two equally sized 8-bit pictures; 100 for identical ones.
double Psnr(const std::string& a, const std::string& b) {
  double squared = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double d = static_cast<double>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]);
    squared += d * d;
  }
  if (squared == 0) return 100.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squared);
}

void ExporterEndToEnd::ExpectLikeUninterrupted(const TempFolder& temp, const std::string& source, int seconds,
                                               int frames, const std::string& file, std::string& plainFile) {
  const std::string plainOut = temp / "plain";
  EncoderResult plain = Export(plainOut, nullptr, source, seconds * 1000.0);
  ASSERT_TRUE(plain.IsSuccessful()) << plain.video.message << " / " << plain.audio.message;
  plainFile = plainOut + "/clip.mp4";
  EXPECT_EQ(ProbeValues(file, "v:0")["nb_read_frames"], std::to_string(frames));
  EXPECT_EQ(PacketTimes(file, "v:0"), PacketTimes(plainFile, "v:0"));
  EXPECT_EQ(PacketTimes(file, "a:0"), PacketTimes(plainFile, "a:0"));
  EXPECT_EQ(ProbeValues(file, "")["duration"], ProbeValues(plainFile, "")["duration"]);
}

}  // namespace

// Runs only as a crash test's child, which kills it mid-export.
TEST_F(ExporterEndToEnd, CrashChildExportsUntilKilled) {
  const char* dir = std::getenv(kChildDirVariable);
  const char* source = std::getenv(kChildSourceVariable);
  const char* seconds = std::getenv(kChildSecondsVariable);
  if (dir == nullptr || source == nullptr || seconds == nullptr) {
    GTEST_SKIP() << "runs only as the child of a crash test";
  }
  const char* codec = std::getenv(kChildCodecVariable);
  const char* format = std::getenv(kChildFormatVariable);
  auto adjust = [codec, format](EncoderConfig& config) {
    if (format != nullptr) config.SetFormat(static_cast<MEDIA_FORMAT>(std::atoi(format)));
    if (codec != nullptr) config.SetVideoCodec(static_cast<VIDEO_CODEC>(std::atoi(codec)));
  };
  Export(dir, adjust, source, std::atoi(seconds) * 1000.0);
  std::_Exit(3);  // not reached when the parent kills the export in time
}

// Killed once its first segment is finished, the export resumes from it: the segment is reused
// as it is, and the file shows an uninterrupted export's pictures up to the seam and matches the
// source as closely after it.
TEST_F(ExporterEndToEnd, AKilledExportResumesFromItsFinishedSegment) {
  constexpr int kSeconds = 80;  // a finished segment and an open one
  TempFolder temp;
  const std::string source = MakeCrashSource(temp, kSeconds, kCrashRate);
  ASSERT_FALSE(source.empty());
  const std::string out = temp / "out";
  const std::string segs = out + "/clip.mp4.segs";
  const std::string before = Snapshot(temp.Path(), out);

  ExportInChildUntil(source, kSeconds, out, segs + "/v1.seg");
  if (HasFatalFailure()) return;
  const std::string firstSegment = TempFolder::Read(segs + "/v0.seg");
  ASSERT_FALSE(firstSegment.empty());

  // The resumed pass: the last bytes of v0.seg seen while it runs are those the killed pass left.
  std::mutex seenMutex;
  std::string seen;
  EncoderResult r = Export(out, nullptr, source, kSeconds * 1000.0, [&](EncodeProgress) {
    std::string bytes = TempFolder::Read(segs + "/v0.seg");
    if (bytes.empty()) return;
    std::lock_guard<std::mutex> lock(seenMutex);
    seen = std::move(bytes);
  });
  ASSERT_TRUE(r.IsSuccessful()) << r.video.state << " " << r.video.message << " / " << r.audio.state << " "
                                << r.audio.message << Warnings();
  EXPECT_EQ(seen.size(), firstSegment.size());
  EXPECT_TRUE(seen == firstSegment) << "the finished segment was rewritten";
  // The writer took the cache: a valid resume past the finished segment.
  int videoSegment = -1;
  long long seam = -1;
  ASSERT_TRUE(LoggedResume(videoSegment, seam)) << "no valid resume was logged";
  EXPECT_GE(videoSegment, 1);

  const std::string file = out + "/clip.mp4";
  auto all = ProbeValues(file, "");
  EXPECT_EQ(all["codec_name"], "h264;aac");
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
  EXPECT_FALSE(std::filesystem::exists(segs));
  // Nothing outside the output folder changed.
  EXPECT_EQ(Snapshot(temp.Path(), out), before);

  // The same export uninterrupted, beside the resumed one.
  std::string plainFile;
  ExpectLikeUninterrupted(temp, source, kSeconds, kSeconds * kCrashRate, file, plainFile);
  if (HasFatalFailure()) return;

  // Frame by frame: the same pictures up to the seam, as close to the source after it as the
  // uninterrupted export's frames are. Before the seam the bound is loose enough for x264, whose
  // output in this process can differ run to run by a few levels in one GOP, and tight enough
  // to catch a neighbouring or stale picture (about 30 dB). The resume point is in the video
  // stream's time base, kept by the mux.
  int timeBaseNum = 0, timeBaseDen = 0;
  ASSERT_EQ(std::sscanf(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of csv=p=0 '" +
                                file + "'")
                            .c_str(),
                        "%d/%d", &timeBaseNum, &timeBaseDen),
            2);
  ASSERT_GT(timeBaseDen, 0);
  seam = seam * timeBaseNum * kCrashRate / timeBaseDen;
  const std::vector<std::string> resumed = DecodedFrames(file);
  const std::vector<std::string> uninterrupted = DecodedFrames(plainFile);
  const std::vector<std::string> original = DecodedFrames(source);
  ASSERT_EQ(resumed.size(), static_cast<size_t>(kSeconds * kCrashRate));
  ASSERT_EQ(uninterrupted.size(), resumed.size());
  ASSERT_EQ(original.size(), resumed.size());
  ASSERT_GT(seam, 0);
  ASSERT_LT(seam, static_cast<long long>(resumed.size()));
  for (size_t i = 0; i < resumed.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i) + ", seam at " + std::to_string(seam));
    if (static_cast<long long>(i) < seam) {
      ASSERT_GT(Psnr(resumed[i], uninterrupted[i]), 40.0);
    } else {
      const double resumedPsnr = Psnr(resumed[i], original[i]);
      const double plainPsnr = Psnr(uninterrupted[i], original[i]);
      EXPECT_GE(resumedPsnr, plainPsnr - 1.0);
      EXPECT_GT(resumedPsnr, 30.0);
    }
  }
}

// A killed export leaves its temporary subtitle file in the output folder; the resumed export
// removes it with its own, so only the file is left, with its subtitle track.
TEST_F(ExporterEndToEnd, AResumedExportLeavesNoSubtitleFileOfTheKilledOne) {
  constexpr int kSeconds = 80;
  TempFolder temp;
  const std::string video = MakeCrashSource(temp, kSeconds, kCrashRate);
  ASSERT_FALSE(video.empty());
  const std::string srt = temp / "cues.srt";
  {
    FILE* file = std::fopen(srt.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text = "1\n00:00:01,000 --> 00:00:03,000\nFirst\n\n2\n00:01:10,000 --> 00:01:12,000\nLast\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  const std::string source = temp / "subtitled.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i '" + video + "' -i '" + srt +
                         "' -map 0 -map 1 -c:v copy -c:a copy -c:s mov_text '" + source + "'")
                            .c_str()),
            0);
  const std::string out = temp / "out";
  ExportInChildUntil(source, kSeconds, out, out + "/clip.mp4.segs/v0.seg");
  if (HasFatalFailure()) return;
  auto subtitleFiles = [&out] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Subtitle ", 0) == 0) names.push_back(name);
    }
    return names;
  };
  ASSERT_FALSE(subtitleFiles().empty()) << "the killed export left no subtitle file to clean up";

  EncoderResult r = Export(out, nullptr, source, kSeconds * 1000.0);
  ASSERT_TRUE(r.IsSuccessful()) << r.video.state << " " << r.video.message << " / " << r.audio.state << " "
                                << r.audio.message << Warnings();
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "clip.mp4" || name.rfind("task.data", 0) == 0) << name;
  }
  EXPECT_EQ(ProbeValues(out + "/clip.mp4", "")["codec_name"], "h264;aac;mov_text");
}

// Killed, resumed, killed again once a further segment is finished and resumed again: both
// finished segments are reused unchanged and the file is that of an uninterrupted export.
TEST_F(ExporterEndToEnd, AnExportKilledTwiceResumesFromBothFinishedSegments) {
  constexpr int kSeconds = 170;  // two finished segments and an open one
  TempFolder temp;
  const std::string source = MakeCrashSource(temp, kSeconds, kDoubleCrashRate);
  ASSERT_FALSE(source.empty());
  const std::string out = temp / "out";
  const std::string segs = out + "/clip.mp4.segs";

  ExportInChildUntil(source, kSeconds, out, segs + "/v1.seg");
  if (HasFatalFailure()) return;
  const std::string firstSegment = TempFolder::Read(segs + "/v0.seg");
  ASSERT_FALSE(firstSegment.empty());

  // The resumed run, killed once the segment it went on with is finished.
  ExportInChildUntil(source, kSeconds, out, segs + "/v2.seg");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(TempFolder::Read(segs + "/v0.seg") == firstSegment) << "the second run rewrote v0.seg";
  const std::string secondSegment = TempFolder::Read(segs + "/v1.seg");
  ASSERT_FALSE(secondSegment.empty());

  // The last run: what it sees of both segments while it runs is what the killed runs left.
  std::mutex seenMutex;
  std::string seenFirst, seenSecond;
  EncoderResult r = Export(out, nullptr, source, kSeconds * 1000.0, [&](EncodeProgress) {
    std::string first = TempFolder::Read(segs + "/v0.seg");
    std::string second = TempFolder::Read(segs + "/v1.seg");
    std::lock_guard<std::mutex> lock(seenMutex);
    if (!first.empty()) seenFirst = std::move(first);
    if (!second.empty()) seenSecond = std::move(second);
  });
  ASSERT_TRUE(r.IsSuccessful()) << r.video.state << " " << r.video.message << " / " << r.audio.state << " "
                                << r.audio.message << Warnings();
  EXPECT_TRUE(seenFirst == firstSegment) << "v0.seg was rewritten";
  EXPECT_TRUE(seenSecond == secondSegment) << "v1.seg was rewritten";
  int videoSegment = -1;
  long long seam = -1;
  ASSERT_TRUE(LoggedResume(videoSegment, seam)) << "no valid resume was logged";
  EXPECT_GE(videoSegment, 2);

  const std::string file = out + "/clip.mp4";
  std::string plainFile;
  ExpectLikeUninterrupted(temp, source, kSeconds, kSeconds * kDoubleCrashRate, file, plainFile);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
  EXPECT_FALSE(std::filesystem::exists(segs));
}

namespace {

// The decoded samples of file's first audio stream, interleaved, as they come out of the decoder.
std::vector<int16_t> DecodedSamples(const std::string& file) {
  const std::string bytes = ToolBytes("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -f s16le -");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace

// Killed at about half of its first segment and resumed from what that segment holds, the export
// is the file an uninterrupted export writes: picture for picture and sample for sample.
TEST_F(ExporterEndToEnd, AnExportKilledInsideASegmentResumesIntoTheUninterruptedFile) {
  constexpr int kSeconds = 30;  // inside the first segment
  constexpr int kRate = 10;
  for (const VIDEO_CODEC codec : {VIDEO_CODEC_H264, VIDEO_CODEC_H265}) {
    SCOPED_TRACE(codec == VIDEO_CODEC_H264 ? "H.264" : "H.265");
    TempFolder temp;
    const std::string source = MakeCrashSource(temp, kSeconds, kRate);
    ASSERT_FALSE(source.empty());
    auto withCodec = [codec](EncoderConfig& config) { config.SetVideoCodec(codec); };
    const std::string plainOut = temp / "plain";
    EncoderResult plain = Export(plainOut, withCodec, source, kSeconds * 1000.0);
    ASSERT_TRUE(plain.IsSuccessful()) << plain.video.message << " / " << plain.audio.message;
    const std::string plainFile = plainOut + "/clip.mp4";

    const std::string out = temp / "out";
    const uintmax_t half = SegmentBytesBefore(plainFile, kSeconds / 2.0);
    ExportInChildUntil(source, kSeconds, out, out + "/clip.mp4.segs/v0.seg", half, codec);
    if (HasFatalFailure()) return;
    encodertest::CapturedLog().clear();
    EncoderResult r = Export(out, withCodec, source, kSeconds * 1000.0);
    ASSERT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
    int videoSegment = -1;
    long long seam = -1;
    ASSERT_TRUE(LoggedResume(videoSegment, seam)) << "no valid resume was logged";
    EXPECT_GT(seam, 0) << "the resume did not start inside the segment";
    const std::string file = out + "/clip.mp4";

    EXPECT_EQ(PacketTimes(file, "v:0"), PacketTimes(plainFile, "v:0"));
    const std::vector<std::string> pictures = PictureHashes(file), plainPictures = PictureHashes(plainFile);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kSeconds * kRate));
    ASSERT_EQ(plainPictures.size(), pictures.size());
    int differing = 0;
    for (size_t i = 0; i < pictures.size(); ++i) differing += pictures[i] != plainPictures[i];
    EXPECT_EQ(differing, 0) << "pictures differ from the uninterrupted file's";
    const std::vector<int16_t> sound = DecodedSamples(file), plainSound = DecodedSamples(plainFile);
    ASSERT_EQ(sound.size(), plainSound.size());
    size_t firstDiffering = sound.size();
    for (size_t i = 0; i < sound.size() && firstDiffering == sound.size(); ++i)
      if (sound[i] != plainSound[i]) firstDiffering = i;
    EXPECT_EQ(firstDiffering, sound.size()) << "the sound departs from the uninterrupted file's";
  }
}

// An AV1 export killed at a third and again at two thirds of its first segment, then resumed, is
// the file an uninterrupted export writes, in MP4 and in Matroska (whose stored AV1 header is the
// av1C record, not the encoder's bare sequence header): picture for picture, packet for packet and
// sample for sample, and no part of the cache was set aside as incompatible.
TEST_F(ExporterEndToEnd, AnAV1ExportKilledTwiceResumesIntoTheUninterruptedFile) {
  if (avcodec_find_encoder_by_name("libsvtav1") == nullptr) GTEST_SKIP() << "this FFmpeg build has no libsvtav1";
  constexpr int kSeconds = 20;  // four restart points inside the first segment
  constexpr int kRate = 10;
  struct Case {
    const char* name;
    MEDIA_FORMAT format;
    const char* file;
  };
  for (const Case& c : {Case{"MP4", MEDIA_FORMAT_MP4, "clip.mp4"}, Case{"MKV", MEDIA_FORMAT_MKV, "clip.mkv"}}) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    // SVT-AV1 takes no picture lower than 64 lines.
    const std::string source = MakeCrashSource(temp, kSeconds, kRate, 64, 64);
    ASSERT_FALSE(source.empty());
    auto av1 = [&c](EncoderConfig& config) {
      config.SetFormat(c.format);
      config.SetVideoCodec(VIDEO_CODEC_AV1);
    };
    const std::string plainFile = temp / "plain" + "/" + c.file;
    EncoderResult plain = Export(temp / "plain", av1, source, kSeconds * 1000.0);
    ASSERT_TRUE(plain.IsSuccessful()) << plain.video.message << " / " << plain.audio.message << Warnings();

    const std::string out = temp / "out";
    const std::string segment = out + "/" + c.file + ".segs/v0.seg";
    for (const double share : {1.0 / 3.0, 2.0 / 3.0}) {
      ExportInChildUntil(source, kSeconds, out, segment, SegmentBytesBefore(plainFile, kSeconds * share),
                         VIDEO_CODEC_AV1, c.format);
      if (HasFatalFailure()) return;
    }
    encodertest::CapturedLog().clear();
    EncoderResult r = Export(out, av1, source, kSeconds * 1000.0);
    ASSERT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
    int videoSegment = -1;
    long long seam = -1;
    ASSERT_TRUE(LoggedResume(videoSegment, seam)) << "no valid resume was logged";
    EXPECT_GT(seam, 0) << "the resume did not start inside the segment";
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find(".incompatible") == std::string::npos) << "the cache was set aside: " << name << Warnings();
    }
    const std::string file = out + "/" + c.file;
    EXPECT_EQ(ProbeValues(file, "v:0")["codec_name"], "av1");
    EXPECT_EQ(PacketTimes(file, "v:0"), PacketTimes(plainFile, "v:0"));
    EXPECT_EQ(PacketTimes(file, "a:0"), PacketTimes(plainFile, "a:0"));
    const std::vector<std::string> pictures = PictureHashes(file), plainPictures = PictureHashes(plainFile);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kSeconds * kRate));
    ASSERT_EQ(plainPictures.size(), pictures.size());
    int differing = 0;
    for (size_t i = 0; i < pictures.size(); ++i) differing += pictures[i] != plainPictures[i];
    EXPECT_EQ(differing, 0) << "pictures differ from the uninterrupted file's";
    EXPECT_TRUE(DecodedSamples(file) == DecodedSamples(plainFile)) << "the sound differs from the uninterrupted file's";
  }
}

// Stopped as it starts, before any frame is written: the stop is no end of the video, so the
// resumed export writes every frame instead of closing with an empty video. Stopped later, with
// its segment open but the encoder's first packets still in its look-ahead, the resumed export
// starts where an uninterrupted one does, not a seam's shift later.
TEST_F(ExporterEndToEnd, AnExportStoppedAsItStartsResumesWithEveryFrame) {
  TempFolder plainTemp;
  const std::string plainOut = plainTemp / "plain";
  ASSERT_TRUE(Export(plainOut, nullptr).IsSuccessful());
  const auto plainTimes = PacketTimes(plainOut + "/clip.mp4", "v:0");
  for (int delayMs : {0, 0, 1, 2, 5, 10, 60, 200}) {
    SCOPED_TRACE("stopped after " + std::to_string(delayMs) + " ms");
    TempFolder temp;
    const std::string out = temp / "out";
    EncoderResult stopped = Export(out, nullptr, "", 1000.0, nullptr, [delayMs](IExporter& exporter) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      exporter.Stop();
    });
    if (stopped.IsSuccessful()) continue;  // finished before the stop came
    EncoderResult resumed = Export(out, nullptr);
    ASSERT_TRUE(resumed.IsSuccessful()) << resumed.video.state << " " << resumed.video.message << " / "
                                        << resumed.audio.state << " " << resumed.audio.message << Warnings();
    EXPECT_EQ(ProbeValues(out + "/clip.mp4", "v:0")["nb_read_frames"], "25");
    EXPECT_EQ(PacketTimes(out + "/clip.mp4", "v:0"), plainTimes);
  }
}

// A stop that comes while the export thread is still starting its sides: the writer's encoders,
// which the audio side asks where to resume, are released only once that thread has ended. The
// audio side's start is held until the stop waits for the thread, after the stop's other steps.
TEST_F(ExporterEndToEnd, AStopWhileTheSidesStartReleasesTheWriterAfterThem) {
  ExporterTesting::HoldAudioSideStarts(true);
  struct LetGo {
    ~LetGo() { ExporterTesting::HoldAudioSideStarts(false); }
  } letGo;
  TempFolder temp;
  encodertest::CapturedLog().clear();
  bool held = false;
  EncoderResult stopped = Export(temp / "out", nullptr, "", 1000.0, nullptr, [&held](IExporter& exporter) {
    held = ExporterTesting::WaitForAHeldAudioSideStart(std::chrono::seconds(kExportWaitSeconds));
    exporter.Stop();
  });
  ASSERT_TRUE(held) << "the export thread never came to start its audio side" << Warnings();
  EXPECT_TRUE(stopped.video.state == AVEncoderRet::kUserCanceled || stopped.video.state == AVEncoderRet::kPartialSuccess)
      << stopped.video.state << " " << stopped.video.message;
  // Released first, the writer has no audio encoder left to say where the held side resumes.
  int unresumable = 0;
  for (const auto& line : encodertest::CapturedLog()) {
    unresumable += line.text.find("AudioReadAllStreamFrame fail") != std::string::npos;
  }
  EXPECT_EQ(unresumable, 0) << "the writer was released before the audio side asked it where to resume" << Warnings();
}

// A 2 s block without speed curve, for an effect made outside a block.
class PlainBlockDuration : public BlockDuration {
 public:
  PlainBlockDuration() : BlockDuration(TimeKey(2000.0), false, nullptr) {}
  bool HasCurveSpeed() override { return false; }
  TimeKey GetPlayDuration() override { return TimeKey(2000.0); }
};

// A block effect of the exported block shows in the file, from the resource's own list and from
// the list of effects the user adds: a hard black vignette darkens the corners of a white clip and
// leaves its centre white.
TEST_F(ExporterEndToEnd, TheBlocksEffectsAreRenderedIntoTheFile) {
  TempFolder temp;
  const std::string source = temp / "white.mp4";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=white:size=64x48:rate=25:duration=1 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100:duration=1 -c:v libx264 -preset ultrafast "
                         "-pix_fmt yuv420p -c:a aac -shortest '" + source + "'")
                            .c_str()),
            0);
  struct Case {
    const char* name;
    AttributeEffectType list;
  };
  for (const Case& c : {Case{"resource", kAttributeEffectBase}, Case{"added", kAttributeEffectAdded}}) {
    SCOPED_TRACE(c.name);
    auto vignette = std::dynamic_pointer_cast<Vignetter>(
        std::make_shared<VignetterResource>()->CreateEffect(std::make_shared<PlainBlockDuration>()));
    ASSERT_TRUE(vignette);
    ASSERT_TRUE(vignette->GetAmountSetting()->SetValue(TimeKey(0.0), ValueKey(-100.0)));
    vignette->GetSizeSetting()->SetValue(TimeKey(0.0), ValueKey(0.0));
    videoEffects_ = EffectMap{{c.list, {vignette}}};
    const std::string dir = temp / c.name;
    std::filesystem::create_directories(dir);
    const EncoderResult r = Export(dir, nullptr, source);
    ASSERT_TRUE(r.IsSuccessful()) << r.video.message << Warnings();
    const std::string out = dir + "/clip.mp4";
    const std::string raw = ToolBytes("ffmpeg -v error -i '" + out + "' -frames:v 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(raw.size(), 64u * 48u);
    auto at = [&](int x, int y) { return static_cast<int>(static_cast<unsigned char>(raw[y * 64 + x])); };
    EXPECT_LT(at(1, 1), 40) << "top-left corner";
    EXPECT_LT(at(62, 46), 40) << "bottom-right corner";
    EXPECT_GT(at(32, 24), 200) << "centre";
    EXPECT_EQ(ToolOutput("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
  }
}

namespace {

// Every picture of the file's first video stream as 8-bit grey at width x height, one string per
// frame, as the file times them (none repeated or dropped to fill a frame rate).
std::vector<std::string> GreyFrames(const std::string& file, int width, int height) {
  const std::string bytes = ToolBytes("ffmpeg -nostdin -v error -i '" + file +
                                      "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt gray -s " +
                                      std::to_string(width) + "x" + std::to_string(height) + " -");
  const size_t size = static_cast<size_t>(width) * height;
  std::vector<std::string> frames;
  for (size_t at = 0; at + size <= bytes.size(); at += size) frames.push_back(bytes.substr(at, size));
  return frames;
}

}  // namespace

// Matroska gives its streams no duration of their own, and its header's duration runs to the end
// of the last stream. A remux of an MP4 with AAC starts its video one AAC frame (21 ms) after its
// sound; here the sound also goes on 0.2 s after the picture, or starts 0.5 s late and ends 0.5 s
// after it. The video is as long as its pictures, as in the MP4: exported whole or from 1 s, it
// has one frame per 40 ms up to the picture's end and ends on the source's last frame, shown once,
// and the source is not said to end early; a range past the picture's end, where only sound is,
// gives what the MP4 gives, the last picture frozen with the sound.
TEST_F(ExporterEndToEnd, AVideoStartingAfterItsSoundEndsOnItsLastFrame) {
  struct Case {
    const char* name;
    const char* sound;  // the ffmpeg tool's input options and source of the tone
    double soundOnlyFromMs;  // a range from here to 3500 ms lies after the picture; 0: none
  };
  const Case cases[] = {
      {"the sound 0.2 s longer", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3.2", 0.0},
      {"the sound 0.5 s late and 0.5 s longer",
       "-itsoffset 0.5 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3", 3100.0},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp / (c.soundOnlyFromMs > 0 ? "late" : "longer");
    std::filesystem::create_directories(folder);
    const std::string mp4 = folder + "/clip.mp4";
    const std::string mkv = folder + "/clip.mkv";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x90:rate=25:duration=3 " +
                           std::string(c.sound) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" + mp4 +
                           "' && ffmpeg -nostdin -v error -y -i '" + mp4 + "' -c copy '" + mkv + "'")
                              .c_str()),
              0);
    const std::vector<std::string> source = GreyFrames(mkv, 160, 90);
    ASSERT_EQ(source.size(), 75u);
    const double pictureEndMs = 1000.0 * std::atof(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                                              "stream=start_time -of csv=p=0 '" + mkv + "'").c_str()) +
                                75 * 40.0;
    ASSERT_GT(1000.0 * std::atof(ProbeValues(mkv, "")["duration"].c_str()), pictureEndMs + 150.0)
        << "the sound no longer outlasts the picture";

    auto exportRange = [&](const std::string& file, double startMs, double endMs) {
      rangeStartMs_ = startMs;
      rangeEndMs_ = endMs;
      const std::string dir = file + "-from" + std::to_string(static_cast<int>(startMs));
      const EncoderResult r = Export(dir, nullptr, file, 0.0);
      EXPECT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
      EXPECT_LT(r.sourceEndMs, 0.0) << "the source was said to end early, at " << r.sourceEndMs << " ms";
      const std::string out = dir + "/clip.mp4";
      EXPECT_EQ(ToolOutput("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
      return out;
    };
    for (const double startMs : {0.0, 1000.0}) {
      SCOPED_TRACE("from " + std::to_string(startMs) + " ms");
      const std::string out = exportRange(mkv, startMs, -1.0);
      // From 0 the first frame also stands for the time before the picture starts.
      const int expected = static_cast<int>(std::ceil((pictureEndMs - startMs) / 40.0 - 1e-6));
      EXPECT_EQ(ProbeValues(out, "v:0")["nb_read_frames"], std::to_string(expected));
      const std::vector<std::string> frames = GreyFrames(out, 160, 90);
      ASSERT_GE(frames.size(), 2u);
      const double toLast = Psnr(frames.back(), source.back());
      const double toPrevious = Psnr(frames.back(), source[source.size() - 2]);
      EXPECT_GT(toLast, toPrevious + 5.0) << "against the source's last frame " << toLast << " dB, its previous "
                                           << toPrevious << " dB";
      EXPECT_LT(Psnr(frames.back(), frames[frames.size() - 2]), 40.0) << "the last frame is repeated";
    }
    if (c.soundOnlyFromMs <= 0) continue;
    SCOPED_TRACE("the sound-only range from " + std::to_string(c.soundOnlyFromMs) + " ms");
    const std::string fromMkv = exportRange(mkv, c.soundOnlyFromMs, 3500.0);
    const std::string fromMp4 = exportRange(mp4, c.soundOnlyFromMs, 3500.0);
    const std::string frameCount = ProbeValues(fromMkv, "v:0")["nb_read_frames"];
    EXPECT_EQ(frameCount, ProbeValues(fromMp4, "v:0")["nb_read_frames"]);
    EXPECT_EQ(frameCount, std::to_string(static_cast<int>((3500.0 - c.soundOnlyFromMs) / 40.0)));
    for (const std::string& frame : GreyFrames(fromMkv, 160, 90)) {
      EXPECT_GT(Psnr(frame, source.back()), Psnr(frame, source[source.size() - 2]) + 5.0) << "not the last picture";
    }
    auto soundMs = [](const std::string& file) {
      return 1000.0 * std::atof(ToolOutput("ffprobe -v error -select_streams a:0 -show_entries stream=duration "
                                           "-of csv=p=0 '" + file + "'").c_str());
    };
    EXPECT_NEAR(soundMs(fromMkv), soundMs(fromMp4), 1.0);
    EXPECT_NEAR(soundMs(fromMkv), 3500.0 - c.soundOnlyFromMs, 25.0);
  }
}

// A remux to Matroska starts the video one AAC frame after the sound, and the export's first
// frame times before the first picture repeat that picture: the same source frame goes to the
// encoder twice in a row, the frame sender waiting on its fence and fencing it again while the
// encoder filter still waits on the fence of the hand-over before. No wait may find its fence
// gone (a failed wait) in any of many tiny exports.
TEST_F(ExporterEndToEnd, TheRepeatedFirstPictureOfAVideoThatStartsAfterItsSoundIsHandedOnWithoutAFailedWait) {
  TempFolder temp;
  const std::string mkv = temp / "late.mkv";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=32x24:rate=25:duration=0.4 -f lavfi "
                         "-i sine=frequency=440:sample_rate=48000:duration=0.4 -c:v libx264 -preset ultrafast "
                         "-pix_fmt yuv420p -c:a aac '" + mkv + "'")
                            .c_str()),
            0);
  const double videoStartMs = 1000.0 * std::atof(ToolOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                                            "stream=start_time -of csv=p=0 '" + mkv + "'").c_str());
  ASSERT_GT(videoStartMs, 10.0);
  ASSERT_LT(videoStartMs, 40.0) << "the video no longer starts within the first frame time";
  int failedWaits = 0;
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE("export " + std::to_string(run));
    encodertest::CapturedLog().clear();
    const std::string dir = temp / ("out" + std::to_string(run));
    const EncoderResult r = Export(dir, nullptr, mkv, 0.0);
    ASSERT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
    for (const auto& line : encodertest::CapturedLog()) {
      if (line.text.find("waiting for the fence failed") != std::string::npos) ++failedWaits;
    }
    if (run == 0) {
      const std::string out = dir + "/clip.mp4";
      EXPECT_EQ(ProbeValues(out, "v:0")["nb_read_frames"], "11");
      EXPECT_EQ(ToolOutput("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
    }
    std::filesystem::remove_all(dir);
  }
  EXPECT_EQ(failedWaits, 0);
}

namespace {

constexpr int kSamplesPerMs = 48;

// The file's first audio stream as the ffmpeg tool plays it: mono floats at 48 kHz.
std::vector<float> MonoSamples(const std::string& file) {
  const std::string bytes =
      ToolBytes("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -f f32le -ac 1 -ar 48000 -");
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Where the first sample louder than threshold is; -1 when none is.
long FirstAbove(const std::vector<float>& samples, float threshold) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > threshold) return static_cast<long>(i);
  return -1;
}

// The shift, within maxLag samples, that best lines the first count samples of late up with
// early: late[n] is early[n - lag], so a positive lag is late's delay. The shifts are first scored
// on every 8th sample, then the best one's neighbourhood on every sample.
int BestLag(const std::vector<float>& early, const std::vector<float>& late, size_t count, int maxLag) {
  count = std::min({count, early.size(), late.size()});
  auto score = [&](int lag, int step) {
    const long from = std::max(lag, 0);
    const long to = std::min<long>(static_cast<long>(count), static_cast<long>(count) + lag);
    const float* a = late.data();
    const float* b = early.data() - lag;
    double sum = 0;
    for (long n = from; n < to; n += step) sum += a[n] * b[n];
    return sum;
  };
  auto best = [&](int low, int high, int step) {
    int chosen = low;
    double chosenScore = score(low, step);
    for (int lag = low + 1; lag <= high; ++lag) {
      const double s = score(lag, step);
      if (s > chosenScore) {
        chosenScore = s;
        chosen = lag;
      }
    }
    return chosen;
  };
  constexpr int kCoarse = 8;
  const int rough = best(-maxLag, maxLag, kCoarse);
  return best(std::max(-maxLag, rough - kCoarse), std::min(maxLag, rough + kCoarse), 1);
}

}  // namespace

// Whatever codec and container carry it, the source's sound reaches the export in place from its
// very first sample: a click at 0 ms comes out at 0 ms, not lost to a silent start, and an encoder
// delay the source's edit list skips is skipped once, not twice. A range from a later start stays
// in place too, to the sample: Matroska times its packets in whole ms, and from 1.3 s a seek
// finds an AAC frame stamped 32 samples early and a PCM block 16 samples late.
TEST_F(ExporterEndToEnd, TheSourcesSoundStartsInPlaceFromAnyStart) {
  struct Case {
    const char* name;
    const char* file;
    const char* audio;  // the ffmpeg tool's audio options
    double laterStartMs;
  };
  const Case cases[] = {
      {"AAC in MP4 with an edit list", "aac.mp4", "-c:a aac", 1000.0},
      {"AAC in MP4 without an edit list", "aac-plain.mp4", "-c:a aac -use_editlist 0", 1000.0},
      {"AC-3 in MP4 with an edit list", "ac3.mp4", "-c:a ac3", 1000.0},
      {"AC-3 in MP4 without an edit list", "ac3-plain.mp4", "-c:a ac3 -use_editlist 0", 1000.0},
      // FFmpeg 5.1 puts no PCM into MP4; its QuickTime sibling holds it.
      {"PCM in MOV", "pcm.mov", "-c:a pcm_s16le", 1000.0},
      // An MP3 frame leans on the bytes of the frames before it (its bit reservoir).
      {"MP3 in MP4", "mp3.mp4", "-c:a libmp3lame", 1000.0},
      {"Opus in MP4", "opus.mp4", "-c:a libopus", 1000.0},
      {"AAC in MKV", "aac.mkv", "-c:a aac", 1300.0},
      {"AC-3 in MKV", "ac3.mkv", "-c:a ac3", 1300.0},
      {"PCM in MKV", "pcm.mkv", "-c:a pcm_s16le", 1300.0},
      {"MP3 in MKV", "mp3.mkv", "-c:a libmp3lame", 1300.0},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A quiet tone with a loud 2 ms click every 0.5 s, from 0 ms on.
    const std::string source = temp / c.file;
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i "
                           "\"aevalsrc=0.2*sin(2*PI*440*t)+0.7*lt(mod(t\\,0.5)\\,0.002):s=48000:d=2\" -c:v libx264 "
                           "-preset ultrafast -pix_fmt yuv420p " + std::string(c.audio) + " -shortest '" + source + "'")
                              .c_str()),
              0);
    const std::vector<float> whole = MonoSamples(source);
    ASSERT_GT(whole.size(), 1500u * kSamplesPerMs);
    ASSERT_LT(FirstAbove(whole, 0.5f), 25 * kSamplesPerMs) << "the first click, after any encoder delay the file holds";
    for (const double startMs : {0.0, c.laterStartMs}) {
      SCOPED_TRACE("from " + std::to_string(startMs) + " ms");
      rangeStartMs_ = startMs;
      const std::string dir = temp / (std::string(c.file) + "-" + std::to_string(static_cast<int>(startMs)));
      const EncoderResult r = Export(dir, nullptr, source, 0.0);
      ASSERT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
      const std::vector<float> out = MonoSamples(dir + "/clip.mp4");
      const std::vector<float> in(whole.begin() + static_cast<long>(startMs) * kSamplesPerMs, whole.end());
      ASSERT_GT(out.size(), 500u * kSamplesPerMs);
      EXPECT_NEAR(FirstAbove(out, 0.5f), FirstAbove(in, 0.5f), kSamplesPerMs / 2)
          << "where the first click is, in samples at 48 kHz";
      EXPECT_EQ(BestLag(in, out, 100 * kSamplesPerMs, 10 * kSamplesPerMs), 0) << "over the first 100 ms";
      EXPECT_EQ(BestLag(in, out, out.size(), 10 * kSamplesPerMs), 0) << "over the whole export";
    }
  }
}


namespace {

// Clicks come this far apart: a spacing that is no multiple of the tempo change's blocks puts each
// click at another place in its block, where a round spacing put them all at one.
constexpr double kClickSpacing = 0.4817;

// Where each click of the click clip (1 ms clicks every kClickSpacing s from 0.25 s over a quiet tone) lies
// in file, against where `ratio` times slower puts it: the distance in ms from the click's place to
// the centre of the energy it left above the tone, one figure per click in order.
std::vector<double> ClickOffsetsMs(const std::string& file, double ratio) {
  const std::string bytes = ToolBytes("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
  std::vector<int16_t> sound(bytes.size() / 2);
  std::memcpy(sound.data(), bytes.data(), sound.size() * 2);
  constexpr int kRate = 48000;
  constexpr double kAboveTone = 0.3 * 32768;
  std::vector<double> offsets;
  for (double source = 0.25;; source += kClickSpacing) {
    const double at = (source + 0.0005) * ratio;  // the click's own centre
    const long from = std::lround((at - 0.08) * kRate), to = std::lround((at + 0.08) * kRate);
    if (to > static_cast<long>(sound.size())) break;
    double moment = 0, weight = 0;
    for (long i = from; i < to; ++i) {
      const double level = std::abs(static_cast<double>(sound[static_cast<size_t>(i)]));
      if (level < kAboveTone) continue;
      moment += level * static_cast<double>(i);
      weight += level;
    }
    // A click lost altogether is as far from its place as the window reaches.
    offsets.push_back(weight == 0 ? 80.0 : (moment / weight / kRate - at) * 1000.0);
  }
  return offsets;
}

}  // namespace

// Slowed two and four times, the sound keeps its pictures' time: each of its clicks comes where
// the slowed clip puts it, not 25 to 60 ms before (the tempo change takes its output from a little
// ahead of the input's time) nor a few milliseconds either side of it (the change's overlapping
// blocks move each click by another amount); and it ends with the pictures instead of up to an
// encoder frame later.
TEST_F(ExporterEndToEnd, SlowedSoundKeepsThePicturesTime) {
  TempFolder temp;
  const std::string source = temp / "clicks.mov";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=6 -f lavfi -i "
                         "\"aevalsrc=0.05*sin(2*PI*220*t)+0.8*gte(t\\,0.25)*lt(mod(t-0.25\\,0.4817)\\,0.001):s=48000:d=6\" "
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le '" + source + "'").c_str()),
            0);
  const std::vector<double> unslowed = ClickOffsetsMs(source, 1.0);
  ASSERT_EQ(unslowed.size(), 12u) << "the clicks of the clip";
  for (size_t i = 0; i < unslowed.size(); ++i) EXPECT_NEAR(unslowed[i], 0.0, 0.1) << "click " << i << " of the clip";
  for (const double ratio : {2.0, 4.0}) {
    SCOPED_TRACE("slowed " + std::to_string(ratio) + " times");
    const std::string out = temp / ("out" + std::to_string(static_cast<int>(ratio)));
    EncoderResult r = Export(out, [ratio](EncoderConfig& config) {
      ValueKey slowed(ratio);
      config.SetSlowMotionRatio(slowed);
    }, source, 6000.0);
    ASSERT_TRUE(r.IsSuccessful()) << r.video.message << " / " << r.audio.message << Warnings();
    const std::string file = out + "/clip.mp4";
    auto duration = [&file](const char* stream) {
      return std::atof(ToolOutput(std::string("ffprobe -v error -select_streams ") + stream +
                                  " -show_entries stream=duration -of csv=p=0 '" + file + "'").c_str());
    };
    const double pictures = duration("v:0"), sound = duration("a:0");
    EXPECT_NEAR(pictures, 6.0 * ratio, 0.001);
    EXPECT_NEAR(sound, pictures, 0.001) << "the sound does not end with the pictures";
    const std::vector<double> offsets = ClickOffsetsMs(file, ratio);
    ASSERT_EQ(offsets.size(), unslowed.size()) << "the clicks of the slowed clip";
    const auto [nearest, farthest] = std::minmax_element(offsets.begin(), offsets.end());
    std::printf("[ measured ] slowed %.0fx: clicks %+.2f to %+.2f ms from their place, sound %.4f s for %.4f s of "
                "pictures\n", ratio, *nearest, *farthest, sound, pictures);
    // One by one: a mean over the clicks hides a click early and another late.
    for (size_t i = 0; i < offsets.size(); ++i) {
      EXPECT_NEAR(offsets[i], 0.0, 2.0) << "click " << i << " is not where the slowed clip has it";
    }
  }
}
