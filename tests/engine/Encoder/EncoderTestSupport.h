/*
 * Gives encoder tests a controlled host around the code under test. The store pointer and the
 * captured log live in function-local statics, because the callbacks that use them capture nothing
 * and so cannot reach a fixture. SetUp fills that shared state and TearDown detaches it again, so
 * derived fixtures have to call both. RecordingConfig works apart from the fixtures and keeps its
 * record in the object itself.
 */
#pragma once
// Shared pieces of the encoder tests: the process's host-service table with a swappable
// configuration store, a log capture, and a configuration whose option rules are stand-ins that
// record each call, so the restore can be checked on its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderOptionTables.h"
#include "EnhanceTask/EncodeTarget.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "PluginManager/PluginPlatformServices.h"

namespace encodertest {

// The store "GetConfiguration" answers with; null answers -2 like an application without data.
inline CConfigurations*& CurrentStore() {
  static CConfigurations* store = nullptr;
  return store;
}

inline void RegisterTestServices() {
  // The table is static because its address is handed to the host services and has to stay valid
  // after this function returns. Unknown services and a null data pointer are answered with -1,
  // which keeps them apart from the -2 of a missing store.
  static PluginPlatformServices table{nullptr, 1, 0, nullptr, [](const char* serviceName, void* data, void*) {
                                        if (std::string(serviceName) != "GetConfiguration" || !data) return int32_t{-1};
                                        // The pointer is looked up on each request, so a test can
                                        // swap or clear the store without registering the table
                                        // again.
                                        static_cast<ConfigurationRequest*>(data)->configuration = CurrentStore();
                                        return CurrentStore() ? int32_t{0} : int32_t{-2};
                                      }};
  RegisterHostServices(&table);
}

struct LogLine {
  int level;
  std::string text;
};

inline std::vector<LogLine>& CapturedLog() {
  static std::vector<LogLine> lines;
  return lines;
}

// Captures every log line for the life of the fixture and gives the test an empty store.
class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestServices();
    // The buffer outlives each test, so it is emptied before the callback is installed. Otherwise
    // lines of an earlier test would enter the counts.
    CapturedLog().clear();
    SetLogCallback([](void*, int level, const char* text, const char*, int, void*) {
      CapturedLog().push_back({level, text});
    });
    InitLog(LOG_DEBUG, 4096, nullptr);
    store_.reset(CJsonConfigurations::Create());
    store_->Load(folder_ + "/none.json");
    CurrentStore() = store_.get();
  }
  void TearDown() override {
    // The shared pointer does not own the store. It is cleared here because store_ is destroyed
    // with the fixture soon after, and a later request would then reach a dead object.
    CurrentStore() = nullptr;
    SetLogCallback(nullptr);
    ReleaseLog();
  }

  bool CapturedLogEmptyAtWarn() const {
    // Levels are taken to rise with severity, so errors count here as well as warnings.
    for (const auto& line : CapturedLog())
      if (line.level >= LOG_WARN) return false;
    return true;
  }

  int CountLog(int level, const std::string& text) const {
    int count = 0;
    // Each comparison adds 0 or 1. The level and the whole text must match, so a line that merely
    // contains the text is not counted.
    for (const auto& line : CapturedLog()) count += line.level == level && line.text == text;
    return count;
  }

  std::string folder_ = "/nonexistent-zentiq-store";
  std::unique_ptr<CJsonConfigurations> store_;
};

// The process-wide registry that the read-back filter's "Export Converter" device comes from,
// and a device of the test thread that renders the input frames.
class GLEncoderTest : public EncoderTest {
 protected:
  void SetUp() override {
    EncoderTest::SetUp();
    GlobalOpenGL* registry = GlobalOpenGL::Create();
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but GoogleTest still runs
    // TearDown. That is why TearDown must cope with a null device_.
    ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
    device_ = registry->CreateDevice("EncoderTest", true);
    ASSERT_NE(device_, nullptr);
    environment_ = std::make_unique<GLEnvironment>(device_);
  }
  void TearDown() override {
    // The environment was built on the device, so it has to go before the device is recycled. The
    // log and the store are detached last and remain usable during both steps.
    environment_.reset();
    if (device_ != nullptr) GlobalOpenGL::Instance()->RecycleDevice(device_);
    EncoderTest::TearDown();
  }

  GLDevice* device_ = nullptr;
  std::unique_ptr<GLEnvironment> environment_;
};

// Durations are in milliseconds, and a duration of 0 stands for a source without that stream.
inline std::shared_ptr<VEEncodeTarget> MakeTarget(double videoMs, double audioMs, double width = 1920,
                                                  double height = 1080) {
  auto target = std::make_shared<VEEncodeTarget>();
  target->videoDuration = videoMs;
  target->audioDuration = audioMs;
  target->rangeEnd = 0.0;
  target->outputSize = PairF(width, height);
  target->frameRate = Rational(25, 1);
  return target;
}

// The option rules as plain list checks, every call recorded as "Name=value" in calls.
class RecordingConfig : public EncoderConfig {
 public:
  std::vector<std::string> calls;

  bool SetFormat(MEDIA_FORMAT value) override {
    // Each setter records before it checks or forwards, so refused calls appear in the list too.
    Record("SetFormat", value);
    return EncoderConfig::SetFormat(value);
  }
  bool SetVideoCodec(VIDEO_CODEC codec) override {
    Record("SetVideoCodec", codec);
    // The list depends on the current container, so the format has to be set first. With MP4
    // selected, ProRes is refused and both fields keep their values.
    if (!ListContains(GetVideoCodecList(), codec)) return false;
    video.codec = codec;
    // This must follow the codec assignment, as the chroma list is chosen by video.codec. ProRes
    // gives 4:2:2 here, the other codecs 4:2:0.
    video.chromaformat = GetChromaFormatList().front();
    return true;
  }
  bool SetChromaFormat(EXPORT_CHROMA_FORMAT chroma) override {
    Record("SetChromaFormat", chroma);
    if (!ListContains(GetChromaFormatList(), chroma)) return false;
    video.chromaformat = chroma;
    return true;
  }
  void SetUseGPU(bool on) override {
    Record("SetUseGPU", on);
    EncoderConfig::SetUseGPU(on);
  }
  void SetAlpha(bool on) override {
    Record("SetAlpha", on);
    EncoderConfig::SetAlpha(on);
  }
  void SetGop(int gop) override {
    Record("SetGop", gop);
    EncoderConfig::SetGop(gop);
  }
  bool SetQuality(int quality) override {
    Record("SetQuality", quality);
    if (!ListContains(GetQualityList(), quality)) return false;
    video.quality = quality;
    return true;
  }
  bool SetBitrateMode(BITRATE_MODE mode) override {
    Record("SetBitrateMode", mode);
    if (mode > BITRATE_MODE_ABR) return false;
    video.btmode = mode;
    return true;
  }
  void SetBest(bool on) override {
    Record("SetBest", on);
    EncoderConfig::SetBest(on);
  }
  // Reading the bitrate is not recorded, so calls holds setter calls only.
  int GetBitrate() override { return video.bitrate; }
  bool SetBitrate(int bitsPerSecond) override {
    Record("SetBitrate", bitsPerSecond);
    return EncoderConfig::SetBitrate(bitsPerSecond);
  }
  void VideoCrop(const Rational& aspect, int x, int y, int width, int height) override {
    Record("VideoCrop", x, y, width, height);
    // A crop may touch the frame's edge but not pass it: in a frame 1920 wide, x = 100 allows a
    // width of 1820, and 1821 throws. The check comes before the assignments, so a rejected crop
    // leaves the old one whole.
    if (x < 0 || y < 0 || x + width > Resolution.x.ToInt() || y + height > Resolution.y.ToInt())
      throw std::runtime_error("crop outside the frame");
    video.CropAspectRatio = aspect;
    video.CropX = x;
    video.CropY = y;
    video.CropW = width;
    video.CropH = height;
  }
  void SetSubtitleType(int type) override {
    Record("SetSubtitleType", type);
    // Without a subtitle the type is dropped silently, and the recorded call is the only trace of
    // it.
    if (HasSubtitle()) video.SubtitleType = type;
  }
  bool SetAudioCodec(AUDIO_CODEC codec) override {
    Record("SetAudioCodec", codec);
    if (!ListContains(GetAudioCodecList(), codec)) return false;
    audio.codec = codec;
    // The mode follows the codec, so MP3 forces CBR whatever was set before. A mode restored
    // earlier than the codec can therefore be replaced here.
    audio.btmode = AudioBitrateModeForCodec(codec, audio.btmode);
    return true;
  }
  bool SetSampleRate(int value) override {
    Record("SetSampleRate", value);
    return EncoderConfig::SetSampleRate(value);
  }
  bool SetChannelLayout(int value) override {
    Record("SetChannelLayout", value);
    return EncoderConfig::SetChannelLayout(value);
  }
  bool SetAudioBitrate(int value) override {
    Record("SetAudioBitrate", value);
    return EncoderConfig::SetAudioBitrate(value);
  }
  bool SetCompressionLevel(int value) override {
    Record("SetCompressionLevel", value);
    return EncoderConfig::SetCompressionLevel(value);
  }
  bool SetAudioQuality(int value) override {
    Record("SetAudioQuality", value);
    return EncoderConfig::SetAudioQuality(value);
  }

  // The recorded names only, for order checks.
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    // Record puts one "=" after the name, so cutting there turns "SetGop=30" into "SetGop".
    for (const auto& call : calls) names.push_back(call.substr(0, call.find('=')));
    return names;
  }

 private:
  // Takes any number of values and joins them with commas, so VideoCrop with 10, 20, 640 and 480
  // becomes "VideoCrop=10,20,640,480". The cast to long long lets enums, bools and ints share one
  // conversion; a bool is recorded as 0 or 1 and an enum as its number.
  template <typename... T>
  void Record(const char* name, T... values) {
    std::string text = std::string(name) + "=";
    bool first = true;
    ((text += (first ? "" : ",") + std::to_string(static_cast<long long>(values)), first = false), ...);
    calls.push_back(text);
  }
};

}  // namespace encodertest
