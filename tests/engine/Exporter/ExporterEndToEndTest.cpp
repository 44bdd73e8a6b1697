#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/AudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/IExporter.h"
#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "support/TempFolder.h"

namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

class ExporterEndToEnd : public encodertest::EncoderTest {
 protected:
  void SetUp() override {
    EncoderTest::SetUp();
    registry_ = std::make_unique<GlobalOpenGL>();
    registry_->SetHousekeepingEnabled(false);
    ASSERT_TRUE(registry_->Init(nullptr)) << "no GL context";
    GlobalOpenGL::SetInstance(registry_.get());
    // The application sets the output colour space at start-up.
    GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  }
  void TearDown() override {
    GLPainter::SetSDROutputColorParameter(nullptr);
    GlobalOpenGL::SetInstance(nullptr);
    registry_.reset();
    EncoderTest::TearDown();
  }
  std::unique_ptr<GlobalOpenGL> registry_;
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
  std::string probe = Capture("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + out + "'");
  EXPECT_NE(probe.find("h264,64,48"), std::string::npos) << probe;
  EXPECT_NE(probe.find("aac"), std::string::npos) << probe;
  std::string frames = Capture("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                               "stream=nb_read_frames -of csv=p=0 '" + out + "'");
  EXPECT_EQ(frames, "25\n");
  double duration = std::atof(Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out + "'").c_str());
  EXPECT_NEAR(duration, 1.0, 0.1);
  EXPECT_EQ(Capture("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
}
