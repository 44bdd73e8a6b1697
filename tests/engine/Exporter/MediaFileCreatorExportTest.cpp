// Real encodes through the output writer: frames made here, packets into segments, the mux, the
// commit, and stop, resume and repair of the segment cache.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Decoder/AudioFrame.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/VideoFrame.h"
#include "Encoder/AudioResumeInfo.h"
#include "Exporter/MediaFileCreator.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "support/StubResource.h"
#include "support/TempFolder.h"
#include "support/ToolOutput.h"

namespace fs = std::filesystem;

namespace {

std::string DecodeErrors(const std::string& path) {
  return ToolOutput("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}

// Audio frames of a 440 Hz tone in the encoder's own format, timed in ms of source time.
std::shared_ptr<MediaFrame> ToneFrame(const AudioResumeInfo& info, int sourceIndex, int64_t first) {
  AVFrame* frame = AllocTrackedAVFrame("MediaFileCreatorExportTest");
  frame->format = info.sampleFormat;
  av_channel_layout_copy(&frame->ch_layout, &info.channelLayout);
  frame->sample_rate = info.sampleRate;
  frame->nb_samples = info.frameSize;
  EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
  const int channels = info.channelLayout.nb_channels;
  for (int i = 0; i < info.frameSize; ++i) {
    const double value = 0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(first + i) / info.sampleRate);
    for (int c = 0; c < channels; ++c) {
      const int plane = planar ? c : 0;
      const int index = planar ? i : i * channels + c;
      switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format))) {
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(frame->extended_data[plane])[index] = static_cast<float>(value); break;
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->extended_data[plane])[index] = static_cast<int16_t>(value * 32767); break;
        case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(frame->extended_data[plane])[index] = static_cast<int32_t>(value * INT32_MAX); break;
        default: ADD_FAILURE() << "sample format " << frame->format; break;
      }
    }
  }
  auto media = FFmpegAudioFrame::Create(frame);
  std::static_pointer_cast<FFmpegAudioFrame>(media)->streamIndex = sourceIndex;
  media->SetTime(TimeKey(1000.0 * static_cast<double>(first) / info.sampleRate));
  return media;
}

class WriterExportTest : public encodertest::GLEncoderTest {
 protected:
  std::shared_ptr<VideoFrame> Frame(int index, double ms) {
    auto frame = device_->CreateFrame(PairF(64, 48), PIXEL_FORMAT_RGBA, "test");
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.AttachAndClearWith(frame->Texture(), PlayerColorF((index % 10) / 10.0f, 0.5f, 0.3f, 1.0f)));
    fbo.Unbind(true);
    glFinish();
    frame->SetTime(TimeKey(ms));
    return frame;
  }

  // A 64 x 48 export of durationMs into folder/name.<ext>; audio from a tone file when audio.
  std::shared_ptr<EncoderConfig> MakeConfig(const TempFolder& folder, MEDIA_FORMAT format, double durationMs, int rate,
                                            bool audio) {
    auto target = encodertest::MakeTarget(durationMs, audio ? durationMs : 0.0, 64, 48);
    target->frameRate = Rational(rate, 1);
    if (audio) {
      const std::string tone = folder / "tone.wav";
      if (!fs::exists(tone)) {
        EXPECT_EQ(std::system(("ffmpeg -v error -y -nostdin -f lavfi -i sine=frequency=440:duration=" +
                               std::to_string(static_cast<int>(durationMs / 1000) + 1) + " '" + tone + "'")
                                  .c_str()),
                  0);
      }
      auto resource = std::make_shared<StubResource>();
      resource->SetRelativePath(tone);
      target->resource = resource;
    }
    auto config = std::make_shared<EncoderConfig>();
    EXPECT_TRUE(config->InitFromSource(target, {}, "", false));
    config->format = format;
    config->video.codec = VIDEO_CODEC_H264;
    config->video.CropW = 64;
    config->video.CropH = 48;
    config->audio.bExportAudio = audio;
    config->audio.codec = AUDIO_CODEC_AAC;
    config->audio.bitrate = 128000;
    config->dir = folder.Path();
    config->name = "clip";
    return config;
  }

  // Video frames [first, last) at rate on this thread (it holds the GL context) and the audio
  // of the same span on another, as the export session's producers do: either may block while
  // the writer waits for the other stream.
  // With end, each producer ends its stream, so that a lagging video encoder drains before the
  // writer waits for more audio.
  // With audioLeftRunning the audio producer is handed back instead of joined, for a caller that
  // stops the writer while audio may still wait for room.
  void Feed(MediaFileCreator& writer, int first, int last, int rate, bool audio, bool end, bool video = true,
            std::thread* audioLeftRunning = nullptr) {
    std::thread audioProducer;
    if (audio) {
      audioProducer = std::thread([&writer, first, last, rate, end] {
        const AudioResumeInfo info = writer.GetAudioResumeInfo();
        const int64_t begin = static_cast<int64_t>(info.sampleRate) * first / rate;
        const int64_t stop = static_cast<int64_t>(info.sampleRate) * last / rate;
        // Frames on the encoder's own grid from where it starts (a resumed one from the export's start).
        for (const auto& [source, start] : info.startPts) {
          (void)source;
          for (int64_t at = start; at < stop; at += info.frameSize) {
            if (at + info.frameSize <= begin) continue;
            for (const auto& [other, otherStart] : info.startPts) {
              (void)otherStart;
              const int result = writer.AddFrame(ToneFrame(info, other, at));
              if (result == 2) return;  // stopped
              EXPECT_EQ(result, 0) << writer.ErrorMessage();
              if (result != 0) return;
            }
          }
          break;  // every source shares the grid of the first
        }
        if (end) {
          EXPECT_EQ(writer.AddFrame(AudioFrame::CreateEnd()), -1);
        }
      });
    }
    for (int i = first; video && i < last; ++i) {
      const int result = writer.AddFrame(Frame(i, 1000.0 * i / rate));
      EXPECT_EQ(result, 0) << writer.ErrorMessage();
      if (result != 0) break;
    }
    if (end && video) {
      EXPECT_EQ(writer.AddFrame(VideoFrame::CreateEnd()), -1);
    }
    if (audioLeftRunning != nullptr) {
      *audioLeftRunning = std::move(audioProducer);
    } else if (audioProducer.joinable()) {
      audioProducer.join();
    }
  }
};

TEST_F(WriterExportTest, ExportsVideoAndAudioIntoACommittedFile) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, 2000.0, 25, true);
  config->SetPreview(true);
  const std::string output = folder / "clip.mp4";
  MediaFileCreator writer;
  std::vector<std::pair<long long, float>> reports;
  ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
  writer.SetProgressCallback([&](long long ms, float fraction, float) { reports.emplace_back(ms, fraction); });
  // A second start while the writer runs is refused and leaves the pass alone.
  EXPECT_FALSE(writer.Start(config, {}));
  // Before the mux there is nothing at the target, only the segment cache.
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(fs::is_directory(output + ".segs"));

  Feed(writer, 0, 50, 25, true, true);
  EXPECT_EQ(writer.AddFrame(std::make_shared<MediaFrame>()), 1);  // neither video nor audio
  EXPECT_EQ(writer.AddFrame(nullptr), -1);
  writer.Join();

  EXPECT_EQ(writer.State(), 0) << writer.ErrorMessage();
  EXPECT_TRUE(writer.MuxFinalized());
  EXPECT_TRUE(writer.EncodePassDone());
  EXPECT_EQ(writer.MuxPhase(), 2);
  ASSERT_TRUE(fs::exists(output));
  EXPECT_FALSE(fs::exists(MediaFileCreator::StagedOutputPath(output)));
  EXPECT_FALSE(fs::exists(output + ".segs"));  // a clean finish removes the cache
  EXPECT_FALSE(config->HasEncodeState());
  auto video = ProbeValues(output, "v:0");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], "64");
  EXPECT_EQ(video["nb_read_frames"], "50");
  EXPECT_NEAR(std::stod(video["duration"].empty() ? "0" : video["duration"]), 2.0, 0.1);
  EXPECT_EQ(ProbeValues(output, "a:0")["codec_name"], "aac");
  EXPECT_EQ(DecodeErrors(output), "");
  // A pass shorter than the preview target gives a preview of all of it.
  const std::string preview = folder / "clip.preview.mp4";
  EXPECT_EQ(ProbeValues(preview, "v:0")["nb_read_frames"], "50");
  EXPECT_EQ(DecodeErrors(preview), "");
  // The last report covers the whole range.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().first, 2000);
  EXPECT_FLOAT_EQ(reports.back().second, 1.0f);
}

TEST_F(WriterExportTest, AVideoStreamWithoutAnyVideoPacketFailsTheMux) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, 2000.0, 25, true);
  const std::string output = config->GetOutputPath();
  MediaFileCreator writer;
  ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
  writer.AddFrame(VideoFrame::CreateEnd());  // the video ends before its first frame
  Feed(writer, 0, 50, 25, true, true, false);
  writer.AddFrame(nullptr);
  writer.Join();
  EXPECT_NE(writer.State(), 0);
  EXPECT_NE(writer.ErrorMessage().find("video stream but no video packet"), std::string::npos)
      << writer.ErrorMessage();
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(WriterExportTest, AStoppedPassLeavesAFileAtTheTargetAlone) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, 2000.0, 25, false);
  const std::string output = folder / "clip.mp4";
  std::ofstream(output) << "an earlier export";
  MediaFileCreator writer;
  ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
  Feed(writer, 0, 20, 25, false, false);
  writer.Stop();
  EXPECT_EQ(writer.State(), 2);
  EXPECT_EQ(TempFolder::Read(output), "an earlier export");
  EXPECT_EQ(writer.AddFrame(Frame(20, 800.0)), 2);  // after a stop every frame gets the state back
}

// The encoder took its end and flushed while the writer still held packets of it: a stop then
// must not mark the cached video finished without them, or the resumed export comes out short.
TEST_F(WriterExportTest, AStopBeforeTheLastPacketsAreWrittenLeavesTheVideoToResume) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, 120.0, 25, false);
  const std::string output = folder / "clip.mp4";
  {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    // Reports come at most every 200 ms of the run, so the first one after this wait comes with
    // the first written packet: the writer waits in it for the stop. (The report at the end of
    // the encode, 1.0, would mean the pass got through.)
    std::atomic<bool> holding{false};
    writer.SetProgressCallback([&](long long, float fraction, float) {
      if (fraction >= 1.0f) return;
      holding = true;
      while (writer.State() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Feed(writer, 0, 3, 25, false, true);
    for (int i = 0; i < 500 && !holding; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(holding);
    // Time for the encoder to queue the two other packets and end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer.Stop();
    EXPECT_FALSE(writer.VideoFinished());
  }
  MediaFileCreator writer;
  ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
  Feed(writer, 0, 3, 25, false, true);
  EXPECT_EQ(writer.AddFrame(nullptr), -1);
  EXPECT_EQ(writer.State(), 0) << writer.ErrorMessage();
  EXPECT_EQ(ProbeValues(output, "v:0")["nb_read_frames"], "3");
  EXPECT_EQ(DecodeErrors(output), "");
}

TEST_F(WriterExportTest, AFailedCommitKeepsTheSegmentsAndTheNextPassOnlyMuxes) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, 2000.0, 25, false);
  const std::string output = folder / "clip.mp4";
  // A folder in the target's place makes the final rename fail.
  fs::create_directories(output + "/blocker");
  {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    Feed(writer, 0, 50, 25, false, true);
    EXPECT_EQ(writer.AddFrame(nullptr), -1);
    EXPECT_EQ(writer.State(), 5);
    EXPECT_EQ(writer.ErrorMessage().rfind("cannot commit validated staged output: ", 0), 0u) << writer.ErrorMessage();
    EXPECT_FALSE(writer.MuxFinalized());
    EXPECT_TRUE(writer.EncodePassDone());
  }
  EXPECT_TRUE(fs::exists(MediaFileCreator::StagedOutputPath(output)));  // validated, left where it was
  EXPECT_TRUE(fs::exists(output + ".segs/v0.seg"));
  EXPECT_TRUE(config->HasEncodeState());

  fs::remove_all(output);
  encodertest::CapturedLog().clear();
  MediaFileCreator writer;
  ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
  EXPECT_TRUE(writer.CacheStreamsFinished());
  EXPECT_EQ(writer.AddFrame(Frame(0, 0.0)), 0);  // the video is complete: frames are dropped
  EXPECT_EQ(writer.AddFrame(nullptr), -1);
  EXPECT_EQ(writer.State(), 0) << writer.ErrorMessage();
  EXPECT_TRUE(writer.MuxFinalized());
  EXPECT_EQ(CountLog(LOG_INFO, "MFC: resume segments already complete (video=1 audio=0), skip encode pass"), 1);
  EXPECT_EQ(ProbeValues(output, "v:0")["nb_read_frames"], "50");
  EXPECT_FALSE(fs::exists(MediaFileCreator::StagedOutputPath(output)));
  EXPECT_FALSE(fs::exists(output + ".segs"));
}

TEST_F(WriterExportTest, SubtitlesAreMuxedAsTheContainersTextCodec) {
  struct Case {
    MEDIA_FORMAT format;
    const char* codecs;
    const char* packets;
  };
  // MP4's muxer fills the gaps before and between the two cues with empty samples.
  const Case cases[] = {{MEDIA_FORMAT_MP4, "h264;mov_text", "4\n"}, {MEDIA_FORMAT_MKV, "h264;subrip", "2\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codecs);
    TempFolder folder;
    auto config = MakeConfig(folder, c.format, 2000.0, 25, false);
    const std::string output = config->GetOutputPath();
    const std::string subtitles = folder.Write("cues.srt",
                                               "1\n00:00:00,100 --> 00:00:00,900\nfirst\n\n"
                                               "2\n00:00:01,000 --> 00:00:01,800\nsecond\n\n");
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {{"eng", subtitles}})) << writer.ErrorMessage();
    Feed(writer, 0, 50, 25, false, true);
    EXPECT_EQ(writer.AddFrame(nullptr), -1);
    EXPECT_EQ(writer.State(), 0) << writer.ErrorMessage();
    EXPECT_EQ(ProbeValues(output, "")["codec_name"], c.codecs);
    EXPECT_EQ(ToolOutput("ffprobe -v error -select_streams s:0 -count_packets -show_entries stream=nb_read_packets "
                         "-of csv=p=0 '" + output + "'"),
              c.packets);
    EXPECT_FALSE(fs::exists(subtitles));  // a subtitle source handed to the writer is its to remove
  }
}

TEST_F(WriterExportTest, EveryOutputKindIsWrittenAndCommittedUnderItsTargetName) {
  struct Case {
    const char* name;
    MEDIA_FORMAT format;
    VIDEO_CODEC video;  // ignored without video
    AUDIO_CODEC audio;
    bool withVideo;
    bool withAudio;
    const char* codecs;  // ffprobe's codec names of all streams; empty: not probed
  };
  const Case cases[] = {
      {"MKV H.265 AC3", MEDIA_FORMAT_MKV, VIDEO_CODEC_H265, AUDIO_CODEC_AC3, true, true, "hevc;ac3"},
      {"MOV ProRes", MEDIA_FORMAT_MOV, VIDEO_CODEC_PRORES, AUDIO_CODEC_AAC, true, false, "prores"},
      {"WebM VP9 Opus", MEDIA_FORMAT_WEBM, VIDEO_CODEC_VP9, AUDIO_CODEC_OPUS, true, true, "vp9;opus"},
      {"APNG", MEDIA_FORMAT_APNG, VIDEO_CODEC_PNG, AUDIO_CODEC_AAC, true, false, "apng"},
      {"WebP", MEDIA_FORMAT_WEBP, VIDEO_CODEC_WEBP, AUDIO_CODEC_AAC, true, false, ""},
      {"MP3 audio only", MEDIA_FORMAT_MP3, VIDEO_CODEC_H264, AUDIO_CODEC_MP3, false, true, "mp3"},
  };
  constexpr int kShortRate = 10;
  constexpr int kShortFrames = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto config = MakeConfig(folder, c.format, 1000.0, kShortRate, c.withAudio);
    config->video.codec = c.video;
    config->video.bExportVideo = c.withVideo;
    config->audio.codec = c.audio;
    const std::string output = config->GetOutputPath();
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    Feed(writer, 0, kShortFrames, kShortRate, c.withAudio, true, c.withVideo);
    EXPECT_EQ(writer.AddFrame(nullptr), -1);
    EXPECT_EQ(writer.State(), 0) << writer.ErrorMessage();
    EXPECT_TRUE(writer.MuxFinalized());
    ASSERT_TRUE(fs::exists(output));
    EXPECT_GT(fs::file_size(output), 0u);
    // Nothing but the target is left in the folder (the tone source aside).
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == fs::path(output).filename().string() || name == "tone.wav") << name;
    }
    if (*c.codecs == '\0') continue;
    EXPECT_EQ(ProbeValues(output, "")["codec_name"], c.codecs);
    if (c.withVideo) {
      EXPECT_EQ(ProbeValues(output, "v:0")["nb_read_frames"], std::to_string(kShortFrames));
    }
    EXPECT_EQ(DecodeErrors(output), "");
  }
}

}  // namespace

namespace {

constexpr int kRate = 5;          // frames per second: one 60 s segment is 300 frames
constexpr int kFrames = 400;      // 80 s: a finished segment and an open one
constexpr int kStopAfter = 370;   // the encoder holds some 40 frames back

class WriterResumeTest : public WriterExportTest {
 protected:
  // A pass stopped once its first segment is finished, as a killed export leaves it.
  void StoppedPass(const std::shared_ptr<EncoderConfig>& config, const std::string& output) {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    // Without an end the writer drains audio only beside video packets, so audio may wait for
    // room until the stop.
    std::thread audio;
    Feed(writer, 0, kStopAfter, kRate, config->IsExportAudio(), false, true, &audio);
    const std::string second = output + ".segs/v1.seg";
    for (int i = 0; i < 200 && !fs::exists(second); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    writer.Stop();
    if (audio.joinable()) audio.join();
    ASSERT_TRUE(fs::exists(second)) << "the first segment never rolled";
    EXPECT_EQ(writer.State(), 2);
    EXPECT_FALSE(writer.MuxFinalized());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(MediaFileCreator::StagedOutputPath(output)));
    EXPECT_TRUE(config->HasEncodeState());
  }

  // Runs a whole pass over the cache; the v0.seg bytes seen during the mux go to muxedFirst.
  void FinishPass(const std::shared_ptr<EncoderConfig>& config, const std::string& output, std::string* muxedFirst,
                  double* videoResumeMs) {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    writer.SetProgressCallback([&](long long, float, float) {
      if (muxedFirst != nullptr && muxedFirst->empty() && writer.MuxPhase() == 1)
        *muxedFirst = TempFolder::Read(output + ".segs/v0.seg");
    });
    ValueKey video(0.0);
    ValueKey audio(0.0);
    const bool resumed = writer.ComputeResumeTimes(video, audio);
    *videoResumeMs = resumed ? video.Value() : -1.0;
    Feed(writer, 0, kFrames, kRate, config->IsExportAudio(), true);
    EXPECT_EQ(writer.AddFrame(nullptr), -1);
    EXPECT_EQ(writer.State(), 0) << writer.ErrorMessage();
    EXPECT_TRUE(writer.MuxFinalized());
  }

  // The whole export arrived: every frame, the full length, clean decode, no cache left.
  void ExpectComplete(const std::string& output) {
    auto video = ProbeValues(output, "v:0");
    EXPECT_EQ(video["nb_read_frames"], std::to_string(kFrames));
    EXPECT_NEAR(std::stod(video["duration"].empty() ? "0" : video["duration"]), kFrames / double(kRate), 0.3);
    EXPECT_EQ(DecodeErrors(output), "");
    EXPECT_FALSE(fs::exists(output + ".segs"));
  }

  int EncodedPacketsLogged() {
    for (const auto& line : encodertest::CapturedLog()) {
      long long packets = 0;
      if (std::sscanf(line.text.c_str(), "MFC: encode done packets=%lld", &packets) == 1) return static_cast<int>(packets);
    }
    return -1;
  }
};

TEST_F(WriterResumeTest, ResumeReusesTheFinishedSegmentAndRedoesADamagedOne) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;  // applied to v0.seg after the stop
    double lowestResumeMs;                           // where the second pass may pick up; -1: fresh
    double highestResumeMs;
  };
  const Case cases[] = {
      // The finished segment and the recovered groups of the open one are kept.
      {"intact", nullptr, 60000.0, 70000.0},
      // A complete segment whose data no longer matches its CRC is dropped with what follows.
      {"flipped byte", [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekg(400);
         char byte = 0;
         file.read(&byte, 1);
         byte = static_cast<char>(byte ^ 0x5A);
         file.seekp(400);
         file.write(&byte, 1);
       }, -1.0, -1.0},
      // A cut segment is no longer complete: nothing after it is trusted.
      {"truncated", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }, -1.0, 30000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    encodertest::CapturedLog().clear();
    TempFolder folder;
    auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, kFrames * 1000.0 / kRate, kRate, false);
    const std::string output = folder / "clip.mp4";
    StoppedPass(config, output);
    const std::string first = output + ".segs/v0.seg";
    const std::string kept = TempFolder::Read(first);
    if (c.damage) {
      c.damage(first);
    }
    encodertest::CapturedLog().clear();
    std::string muxedFirst;
    double resumeMs = 0.0;
    FinishPass(config, output, c.damage ? nullptr : &muxedFirst, &resumeMs);
    EXPECT_GE(resumeMs, c.lowestResumeMs);
    EXPECT_LE(resumeMs, c.highestResumeMs);
    // Only what lies after the resume point is encoded again.
    EXPECT_EQ(EncodedPacketsLogged(), kFrames - static_cast<int>(std::max(resumeMs, 0.0) * kRate / 1000));
    if (!c.damage) {
      EXPECT_TRUE(muxedFirst == kept) << "the finished segment was rewritten";
    }
    ExpectComplete(output);
  }
}

}  // namespace

namespace {

TEST_F(WriterResumeTest, AChangedSettingSetsTheCacheAsideAndExportsFresh) {
  struct Case {
    const char* name;
    std::function<void(EncoderConfig&)> change;
    bool archiveTaken;  // an earlier archive holds the first name
    const char* warning;
  };
  const Case cases[] = {
      // The resume fingerprint carries the frame rate.
      {"frame rate", [](EncoderConfig& c) { c.Framerate = Rational(10, 1); }, true,
       "MFC: breakpoint fingerprint mismatch, archive old cache and export fresh"},
      // HDR is not in the fingerprint; the cached stream template shows 8-bit against 10-bit.
      {"HDR", [](EncoderConfig& c) { c.bHDR = true; }, false, "MFC: cached streams differ from this pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, kFrames * 1000.0 / kRate, kRate, false);
    const std::string output = folder / "clip.mp4";
    StoppedPass(config, output);
    ASSERT_TRUE(fs::exists(output + ".segs/streams.mp4"));
    if (c.archiveTaken) {
      fs::create_directories(output + ".segs.incompatible");
    }
    c.change(*config);
    encodertest::CapturedLog().clear();
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    ValueKey video(0.0);
    ValueKey audio(0.0);
    EXPECT_FALSE(writer.ComputeResumeTimes(video, audio));  // nothing to resume from
    writer.Stop();
    const std::string archive = output + (c.archiveTaken ? ".segs.incompatible.2" : ".segs.incompatible");
    ASSERT_TRUE(fs::exists(archive + "/v0.seg"));
    int warned = 0;
    for (const auto& line : encodertest::CapturedLog()) warned += line.text.rfind(c.warning, 0) == 0;
    EXPECT_EQ(warned, 1);
    EXPECT_FALSE(fs::exists(output + ".segs/v1.seg"));
  }
}

}  // namespace

namespace {

TEST_F(WriterResumeTest, PartialFileFromTheSegmentsOfAStoppedPass) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, kFrames * 1000.0 / kRate, kRate, false);
  const std::string output = folder / "clip.mp4";
  MediaFileCreator writer;
  std::string made = "stale";
  EXPECT_FALSE(writer.CreateFileFromSegments(config, nullptr, &made));
  EXPECT_EQ(made, "");
  EXPECT_EQ(writer.ErrorMessage(), "no segment folder to create file");

  StoppedPass(config, output);
  ASSERT_TRUE(MediaFileCreator::CanCreatePartialFromSegments(output));
  // A file of the partial name that this export did not make is never written over.
  const std::string taken = folder / "clip_partial.mp4";
  std::ofstream(taken) << "not ours";
  ASSERT_TRUE(writer.CreateFileFromSegments(config, nullptr, &made)) << writer.ErrorMessage();
  EXPECT_NE(made, taken);
  EXPECT_EQ(TempFolder::Read(taken), "not ours");
  auto video = ProbeValues(made, "v:0");
  // The finished segment and the recovered groups of the open one, no more.
  const int frames = std::stoi(video["nb_read_frames"].empty() ? "0" : video["nb_read_frames"]);
  EXPECT_GE(frames, 300);
  EXPECT_LT(frames, kStopAfter);
  EXPECT_EQ(DecodeErrors(made), "");
  // The cache is only read: the export can still resume.
  EXPECT_TRUE(fs::exists(output + ".segs/v0.seg"));
  EXPECT_TRUE(config->HasEncodeState());
}

}  // namespace

namespace {

TEST_F(WriterResumeTest, ASecondStopInTheResumedPassStillResumes) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, kFrames * 1000.0 / kRate, kRate, false);
  const std::string output = folder / "clip.mp4";
  StoppedPass(config, output);
  double firstResumeMs = 0.0;
  {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    ValueKey video(0.0);
    ValueKey audio(0.0);
    ASSERT_TRUE(writer.ComputeResumeTimes(video, audio));
    firstResumeMs = video.Value();
    Feed(writer, 0, kFrames - 5, kRate, false, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    writer.Stop();
    EXPECT_EQ(writer.State(), 2);
  }
  double secondResumeMs = 0.0;
  FinishPass(config, output, nullptr, &secondResumeMs);
  EXPECT_GE(secondResumeMs, firstResumeMs);
  ExpectComplete(output);
}

}  // namespace

namespace {

// A file size limit for this process, as a full disk shows itself to the writer (EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { Lift(); }
  void Lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
  bool lifted_ = false;
};

TEST_F(WriterResumeTest, AFullDiskFailsThePassWithTheWritersErrorAndResumesOnceLifted) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, kFrames * 1000.0 / kRate, kRate, false);
  const std::string output = folder / "clip.mp4";
  {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    FileSizeLimit limit(16 * 1024);
    int result = 0;
    for (int i = 0; i < kFrames && result == 0; ++i) result = writer.AddFrame(Frame(i, 1000.0 * i / kRate));
    if (result == 0) writer.AddFrame(VideoFrame::CreateEnd());
    // Once failed, the end of input gives the state back without waiting; the writer ends itself.
    for (int i = 0; i < 200 && writer.AddFrame(nullptr) == -1; ++i) {
    }
    writer.Join();
    limit.Lift();
    EXPECT_EQ(writer.State(), 5);
    EXPECT_EQ(writer.ErrorMessage().rfind("Write video segment failed.", 0), 0u) << writer.ErrorMessage();
    EXPECT_FALSE(writer.MuxFinalized());
  }
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(fs::exists(output + ".segs"));
  double resumeMs = 0.0;
  FinishPass(config, output, nullptr, &resumeMs);
  ExpectComplete(output);
}

}  // namespace

namespace {

TEST_F(WriterResumeTest, AFinishedStampFarShortOfTheRangeIsDiscarded) {
  TempFolder folder;
  const std::string output = folder / "clip.mp4";
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, 20000.0, kRate, false);
  // A finished 20 s cache whose commit failed (a folder holds the target's name).
  fs::create_directories(output + "/blocker");
  {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    Feed(writer, 0, 100, kRate, false, true);
    writer.AddFrame(nullptr);
    ASSERT_EQ(writer.State(), 5);
  }
  fs::remove_all(output);
  // A stored state without fingerprint is not compared, so only the stamp check can tell that
  // the cache ends at 20 s of an 80 s range.
  config->encodeState.resumeFingerprint.clear();
  config->VideoDuration = kFrames * 1000.0 / kRate;
  config->StoryboardEnd = kFrames * 1000.0 / kRate;
  encodertest::CapturedLog().clear();
  double resumeMs = 0.0;
  FinishPass(config, output, nullptr, &resumeMs);
  EXPECT_EQ(resumeMs, -1.0);
  EXPECT_EQ(CountLog(LOG_ERR,
                     "MFC: resume finished stamp invalid (last pts << expected duration), discard breakpoint and export fresh"),
            1);
  ExpectComplete(output);
}

}  // namespace

namespace {

TEST_F(WriterResumeTest, AResumedPassContinuesTheAudioWhereTheCacheEnds) {
  TempFolder folder;
  auto config = MakeConfig(folder, MEDIA_FORMAT_MP4, kFrames * 1000.0 / kRate, kRate, true);
  const std::string output = folder / "clip.mp4";
  StoppedPass(config, output);
  double resumeMs = 0.0;
  FinishPass(config, output, nullptr, &resumeMs);
  EXPECT_GE(resumeMs, 60000.0);
  ExpectComplete(output);
  const std::string audio = ToolOutput("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration "
                                       "-of csv=p=0 '" + output + "'");
  ASSERT_EQ(audio.rfind("aac,", 0), 0u) << audio;
  EXPECT_NEAR(std::stod(audio.substr(4)), kFrames / double(kRate), 0.2) << audio;
}

}  // namespace
