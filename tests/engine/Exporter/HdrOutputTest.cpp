// HDR output through the writer, for every container and codec the export settings offer with
// HDR on: each file is tagged BT.2020 PQ in its stream and in its pictures, carries the mastering
// display, and claims the light levels its pictures really have, also after a remux.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Decoder/VideoFrame.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderEnums.h"
#include "Exporter/MediaFileCreator.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "support/HdrLight.h"
#include "support/TempFolder.h"
#include "support/ToolOutput.h"

// Named, not anonymous: the test executable is built in unity files.
namespace hdroutput {

constexpr int kWidth = 128, kHeight = 72, kRate = 12, kFrames = 12;

// The value of key=value in ffprobe's output, or "" when absent.
std::string Field(const std::string& probe, const std::string& key) {
  const std::string line = "\n" + key + "=";
  const size_t at = probe.find(line);
  if (at == std::string::npos) return std::string();
  const size_t begin = at + line.size();
  return probe.substr(begin, probe.find('\n', begin) - begin);
}

bool Has(const std::string& probe, const std::string& line) { return probe.find("\n" + line + "\n") != std::string::npos; }

class HdrOutputTest : public encodertest::GLEncoderTest {
 protected:
  // Frame index of count, a half-float canvas frame (linear light, 1.0 at SDR white): a grey that
  // grows brighter frame by frame, so the brightest mean is the last frame's, and in frame patchAt
  // alone a reddish patch far brighter than any grey, so the brightest pixel is there.
  std::shared_ptr<VideoFrame> Frame(int index, int count, int rate, int patchAt) {
    auto frame = device_->CreateFrame(PairF(kWidth, kHeight), PIXEL_FORMAT_RGBA_HALF, "test");
    const float grey = 0.3f + 1.65f * static_cast<float>(index) / static_cast<float>(count - 1);
    FrameBufferObject fbo;
    EXPECT_TRUE(fbo.AttachAndClearWith(frame->Texture(), PlayerColorF(grey, grey, grey, 1.0f)));
    if (index == patchAt) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(24, 16, 24, 24);
      glClearColor(5.0f, 1.5f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }
    fbo.Unbind(true);
    glFinish();
    frame->SetTime(TimeKey(1000.0 * index / rate));
    return frame;
  }

  // An HDR export configuration over a silent source of count frames, as the window makes one.
  std::shared_ptr<EncoderConfig> HdrConfig(const TempFolder& folder, int count = kFrames, int rate = kRate) {
    auto target = encodertest::MakeTarget(1000.0 * count / rate, 0.0, kWidth, kHeight);
    target->frameRate = Rational(rate, 1);
    auto config = std::make_shared<EncoderConfig>();
    EXPECT_TRUE(config->InitFromSource(target, {}, "", false));
    EXPECT_TRUE(config->SetHDR(true));
    config->video.CropW = kWidth;
    config->video.CropH = kHeight;
    config->dir = folder.Path();
    config->name = "clip";
    return config;
  }

  // Writes count frames and the end (on a resume the writer drops those the segments hold). The
  // output path, or "" when the export failed.
  std::string Export(const std::shared_ptr<EncoderConfig>& config, int count = kFrames, int rate = kRate,
                     int patchAt = 4) {
    MediaFileCreator writer;
    if (!writer.Start(config, {})) {
      ADD_FAILURE() << writer.ErrorMessage();
      return std::string();
    }
    ValueKey video(0.0), audio(0.0);
    writer.ComputeResumeTimes(video, audio);
    for (int i = 0; i < count; ++i) EXPECT_EQ(writer.AddFrame(Frame(i, count, rate, patchAt)), 0) << writer.ErrorMessage();
    EXPECT_EQ(writer.AddFrame(VideoFrame::CreateEnd()), -1);
    writer.AddFrame(nullptr);
    writer.Join();
    EXPECT_TRUE(writer.MuxFinalized()) << writer.ErrorMessage();
    return config->GetOutputPath();
  }

  // The first stopAt frames, stopped once the first segment is finished, as a killed export
  // leaves its cache.
  void StoppedPass(const std::shared_ptr<EncoderConfig>& config, int stopAt, int count, int rate, int patchAt) {
    MediaFileCreator writer;
    ASSERT_TRUE(writer.Start(config, {})) << writer.ErrorMessage();
    for (int i = 0; i < stopAt; ++i) EXPECT_EQ(writer.AddFrame(Frame(i, count, rate, patchAt)), 0) << writer.ErrorMessage();
    const std::string second = config->GetOutputPath() + ".segs/v1.seg";
    for (int i = 0; i < 200 && !std::filesystem::exists(second); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    writer.Stop();
    ASSERT_TRUE(std::filesystem::exists(second)) << "the first segment never rolled";
    ASSERT_TRUE(config->HasEncodeState());
  }
};

// What a probe of a file's stream must show of HDR output; the light levels it claims.
struct Claimed {
  int maxCll = -1;
  int maxFall = -1;
};
Claimed ExpectHdrStream(const std::string& streams) {
  for (const char* line : {"color_space=bt2020nc", "color_transfer=smpte2084", "color_primaries=bt2020",
                           "side_data_type=Mastering display metadata", "side_data_type=Content light level metadata"})
    EXPECT_TRUE(Has(streams, line)) << line << " in\n" << streams;
  // 1000 cd/m², as ten-thousandths (MP4, MOV) or reduced (Matroska).
  const std::string peak = Field(streams, "max_luminance");
  EXPECT_TRUE(peak == "10000000/10000" || peak == "1000/1") << "max_luminance=" << peak;
  Claimed claimed;
  if (!Field(streams, "max_content").empty()) claimed.maxCll = std::stoi(Field(streams, "max_content"));
  if (!Field(streams, "max_average").empty()) claimed.maxFall = std::stoi(Field(streams, "max_average"));
  return claimed;
}

std::string Probe(const std::string& what, const std::string& file) {
  return "\n" + ToolOutput("ffprobe -v error -select_streams v:0 " + what + " '" + file + "'");
}

TEST_F(HdrOutputTest, EveryOfferedPairWritesATaggedFileThatClaimsItsOwnLight) {
  TempFolder folder;
  auto offered = HdrConfig(folder);
  const std::vector<MEDIA_FORMAT> hdrFormats = HdrMediaFormats();
  const std::vector<VIDEO_CODEC> hdrCodecs = HdrVideoCodecs();
  int pairs = 0;
  // The pairs the export settings let a user choose with HDR on (the lists, less what HDR turns off).
  for (MEDIA_FORMAT format : offered->GetFormatList()) {
    if (std::find(hdrFormats.begin(), hdrFormats.end(), format) == hdrFormats.end()) continue;
    ASSERT_TRUE(offered->SetFormat(format));
    for (VIDEO_CODEC codec : offered->GetVideoCodecList()) {
      if (std::find(hdrCodecs.begin(), hdrCodecs.end(), codec) == hdrCodecs.end()) continue;
      const std::string name = std::string(MediaFormatName(format)) + " " + VideoCodecName(codec);
      SCOPED_TRACE(name);
      ++pairs;
      auto config = HdrConfig(folder);
      ASSERT_TRUE(config->SetFormat(format));
      ASSERT_TRUE(config->SetVideoCodec(codec));
      config->name = MediaFormatName(format) + std::string("-") + std::to_string(codec);
      const std::string file = Export(config);
      ASSERT_FALSE(file.empty());

      const Claimed claimed = ExpectHdrStream(Probe("-show_streams", file));
      const std::string picture = Probe("-show_frames -read_intervals %+#1", file);
      for (const char* line : {"color_space=bt2020nc", "color_transfer=smpte2084", "color_primaries=bt2020"})
        EXPECT_TRUE(Has(picture, line)) << line << " in the first picture:\n" << picture;
      // The stream itself says what the container says (HEVC's SEI, AV1's metadata OBUs): a
      // decoder sees them in the pictures.
      if (codec == VIDEO_CODEC_H265 || codec == VIDEO_CODEC_AV1) {
        EXPECT_TRUE(Has(picture, "side_data_type=Mastering display metadata")) << picture;
        EXPECT_TRUE(Has(picture, "side_data_type=Content light level metadata")) << picture;
        EXPECT_EQ(Field(picture, "max_luminance"), codec == VIDEO_CODEC_AV1 ? "256000/256" : "10000000/10000") << picture;
        EXPECT_EQ(Field(picture, "max_content"), std::to_string(claimed.maxCll)) << picture;
        EXPECT_EQ(Field(picture, "max_average"), std::to_string(claimed.maxFall)) << picture;
      }
      EXPECT_EQ(ToolOutput("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");

      const hdrlight::FileLight decoded = hdrlight::DecodedLight(file);
      ASSERT_EQ(decoded.error, "");
      EXPECT_EQ(decoded.pictures, kFrames);
      std::printf("[ measured ] %s: claims MaxCLL %d MaxFALL %d, decoded %.0f %.0f\n", name.c_str(), claimed.maxCll,
                  claimed.maxFall, decoded.maxCll, decoded.maxFall);
      EXPECT_NEAR(claimed.maxCll, decoded.maxCll, 0.1 * decoded.maxCll);
      EXPECT_NEAR(claimed.maxFall, decoded.maxFall, 0.1 * decoded.maxFall);

      // A remux keeps them: into Matroska from the container's boxes, and HEVC's into MPEG-TS,
      // which has none, from the stream itself.
      const std::string mkv = file + ".remux.mkv";
      ASSERT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -i '" + file + "' -c copy '" + mkv + "' 2>&1"), "");
      const Claimed remuxed = ExpectHdrStream(Probe("-show_streams", mkv));
      EXPECT_EQ(remuxed.maxCll, claimed.maxCll);
      EXPECT_EQ(remuxed.maxFall, claimed.maxFall);
      if (codec == VIDEO_CODEC_H265) {
        const std::string ts = file + ".remux.ts";
        ASSERT_EQ(ToolOutput("ffmpeg -nostdin -v error -y -i '" + file + "' -c copy '" + ts + "' 2>&1"), "");
        const std::string first = Probe("-show_frames -read_intervals %+#1", ts);
        EXPECT_TRUE(Has(first, "side_data_type=Mastering display metadata")) << first;
        EXPECT_TRUE(Has(first, "side_data_type=Content light level metadata")) << first;
        EXPECT_EQ(Field(first, "max_content"), std::to_string(claimed.maxCll)) << first;
        EXPECT_EQ(Field(first, "max_average"), std::to_string(claimed.maxFall)) << first;
      }
    }
  }
  // MP4 and MKV with H.265 and AV1, MOV with ProRes and H.265.
  EXPECT_EQ(pairs, 6);
}

// A pass killed after its first segment and resumed: the resumed pass encodes only what follows
// the segments, the bright picture among them, yet the file claims the light of all of it, the
// same as an export never stopped. A resume state kept before the levels were (an older one)
// makes the file say they are unknown rather than claim too little.
TEST_F(HdrOutputTest, AResumedExportClaimsTheLightOfTheWholeFile) {
  constexpr int kLongRate = 5, kLongFrames = 400;  // 80 s: one finished 60 s segment and more
  constexpr int kStopAt = 370, kPatchAt = 10;      // the bright picture at 2 s, in the first segment
  TempFolder straightFolder;
  const std::string straight = Export(HdrConfig(straightFolder, kLongFrames, kLongRate), kLongFrames, kLongRate, kPatchAt);
  ASSERT_FALSE(straight.empty());
  const Claimed whole = ExpectHdrStream(Probe("-show_streams", straight));

  struct Case {
    const char* name;
    bool keptLevels;
  };
  for (const Case c : {Case{"levels kept", true}, Case{"a state without levels", false}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto config = HdrConfig(folder, kLongFrames, kLongRate);
    StoppedPass(config, kStopAt, kLongFrames, kLongRate, kPatchAt);
    if (!c.keptLevels) {
      EncodeState state;
      ASSERT_TRUE(config->GetEncodeState(state));
      ASSERT_TRUE(state.hasLightLevels);
      state.hasLightLevels = false;
      config->SetEncodeState(state);
    }
    encodertest::CapturedLog().clear();
    const std::string file = Export(config, kLongFrames, kLongRate, kPatchAt);
    ASSERT_FALSE(file.empty());
    long long encoded = -1;
    for (const auto& line : encodertest::CapturedLog()) std::sscanf(line.text.c_str(), "MFC: encode done packets=%lld", &encoded);
    EXPECT_GT(encoded, 0);
    EXPECT_LT(encoded, kLongFrames - kStopAt / 2) << "the pass did not resume";

    const Claimed claimed = ExpectHdrStream(Probe("-show_streams", file));
    if (c.keptLevels) {
      EXPECT_EQ(claimed.maxCll, whole.maxCll);
      EXPECT_EQ(claimed.maxFall, whole.maxFall);
      const hdrlight::FileLight decoded = hdrlight::DecodedLight(file);
      EXPECT_EQ(decoded.pictures, kLongFrames);
      EXPECT_NEAR(claimed.maxCll, decoded.maxCll, 0.1 * decoded.maxCll);
      EXPECT_NEAR(claimed.maxFall, decoded.maxFall, 0.1 * decoded.maxFall);
    } else {
      EXPECT_EQ(claimed.maxCll, 0);
      EXPECT_EQ(claimed.maxFall, 0);
    }
    // The stream's own light level SEI says the same as the container.
    const std::string first = Probe("-show_frames -read_intervals %+#1", file);
    EXPECT_EQ(Field(first, "max_content"), std::to_string(claimed.maxCll)) << first;
  }
}

}  // namespace hdroutput
