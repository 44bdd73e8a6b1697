/*
 * Checks what the decoder plug-in shows to its host: the table of file extensions, the forwarding
 * of FFmpeg's messages to the engine log, and object creation and registration by interface
 * version. The fixture routes the engine log into a static list that the tests read back. FFmpeg's
 * log callback and level belong to the whole process, and registering the plug-in changes them, so
 * they are put back after each test.
 */
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <memory>
#include <string>
#include <vector>

#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "TestHostServices.h"

namespace {

// Keeps its own copy of the text, so a line can be read after the log callback has returned.
struct LogLine {
  int level;
  std::string text;
};

class FFmpegDecoderPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is static and outlives each test, so lines of the previous one have to go first.
    Lines().clear();
    SetLogCallback(&Capture);
    InitLog(LOG_DEBUG, 8192, nullptr);
  }
  void TearDown() override {
    // FFmpeg is detached before the engine's callback and log go away, so none of its messages can
    // arrive at a log already released.
    av_log_set_callback(&av_log_default_callback);
    av_log_set_level(AV_LOG_INFO);
    SetLogCallback(nullptr);
    ReleaseLog();
  }
  static std::vector<LogLine>& Lines() {
    static std::vector<LogLine> lines;
    return lines;
  }

 private:
  // Static, so it can be passed as a plain function; without a fixture object it reaches the list
  // through Lines().
  static void Capture(void*, int level, const char* text, const char*, int, void*) {
    Lines().push_back({level, text});
  }
};

TEST_F(FFmpegDecoderPluginTest, TheExtensionTableIsOneObjectWithFortyThreeExtensions) {
  FFmpegDecoderPlugin first;
  FFmpegDecoderPlugin second;
  const IDecoderPlugin::ExtensionTable& table = first.GetSupportedExtensions();
  EXPECT_EQ(&table, &second.GetSupportedExtensions());

  // Fatal on a mismatch, because the table is indexed up to 3 below.
  ASSERT_EQ(table.size(), 4u);
  std::vector<ResourceType::Type> types;
  std::vector<std::string> categories;
  size_t count = 0;
  for (const auto& [type, list] : table) {
    types.push_back(type);
    for (const auto& [name, extensions] : list) {
      categories.push_back(name);
      count += extensions.size();
    }
  }
  EXPECT_EQ(types, (std::vector<ResourceType::Type>{ResourceType::VIDEO, ResourceType::AUDIO, ResourceType::IMAGE,
                                                     ResourceType::TEXT}));
  EXPECT_EQ(categories, (std::vector<std::string>{"common video", "common audio", "lossless audio", "common image",
                                                   "subtitle"}));
  EXPECT_EQ(count, 43u);
  // Index 0 is VIDEO, so .gif is listed as video and not as image.
  EXPECT_EQ(table[0].second[0].second.back(), ".gif");
  EXPECT_EQ(table[3].second[0].second.back(), ".webtt");
}

TEST_F(FFmpegDecoderPluginTest, FFmpegMessagesReachTheEngineLogAtInfoByLevel) {
  RegisterFFmpegDecoderPlugin(nullptr);  // installs the level and the callback only
  EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);

  av_log(nullptr, AV_LOG_ERROR, "broken %d", 1);
  av_log(nullptr, AV_LOG_WARNING, "odd %s", "thing");
  av_log(nullptr, AV_LOG_INFO, "dropped at level warning");
  // 20 lies between AV_LOG_ERROR (16) and AV_LOG_WARNING (24), so the threshold alone would let it
  // through. It is dropped for matching no known level, and again below at AV_LOG_TRACE.
  av_log(nullptr, 20, "never forwarded");
  av_log_set_level(AV_LOG_TRACE);
  av_log(nullptr, AV_LOG_VERBOSE, "verbose");
  av_log(nullptr, AV_LOG_DEBUG, "debug");
  av_log(nullptr, 20, "never forwarded");
  // Called directly: AV_LOG_QUIET is -8, below every threshold, and still must give no line.
  FFmpegDecoderPlugin::LogCallback(nullptr, AV_LOG_QUIET, "quiet", nullptr);

  std::vector<std::string> texts;
  for (const LogLine& line : Lines()) {
    // The engine level is the same for all; FFmpeg's severity survives only in the prefix, where
    // verbose messages share "ff info".
    EXPECT_EQ(line.level, LOG_INFO) << line.text;
    texts.push_back(line.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"ff error: broken 1", "ff warn: odd thing", "ff info: verbose",
                                              "ff debug: debug"}));
}

TEST_F(FFmpegDecoderPluginTest, ObjectsAreMadeOnlyForInterfaceVersionOne) {
  PluginPlatformServices version2{nullptr, 2, 0, nullptr, nullptr};
  PluginObjectParams params{"ffmpegdecoder", &version2};
  EXPECT_EQ(CreateFFmpegDecoderPlugin(&params), nullptr);
  EXPECT_EQ(CreateFFmpegDecoderPlugin(nullptr), nullptr);

  PluginPlatformServices version1{nullptr, 1, 0, nullptr, nullptr};
  // Only the services record changes, so the version alone decides between null and an object.
  params.platformServices = &version1;
  void* object = CreateFFmpegDecoderPlugin(&params);
  ASSERT_NE(object, nullptr);
  // The cast from void* is valid only if the factory returned exactly an IDecoderPlugin pointer.
  auto* plugin = static_cast<IDecoderPlugin*>(object);
  EXPECT_FALSE(plugin->CreateDecoder(nullptr));
  EXPECT_EQ(DestroyFFmpegDecoderPlugin(object), 0);
  EXPECT_EQ(DestroyFFmpegDecoderPlugin(nullptr), 0);
  EXPECT_EQ(FFmpegDecoderPluginExit(), 0);
}

int32_t g_registrations = 0;
int32_t CountRegistration(const char*, const char*, const PluginRegisterParams*, void*) {
  ++g_registrations;
  return 0;
}

TEST_F(FFmpegDecoderPluginTest, AnotherInterfaceVersionRegistersNothing) {
  // The first record registered stays for the process: this binary's own table goes first, so
  // the tests that install services after this one still reach them.
  decodertest::RegisterTestServices();
  // Static, so the record stays valid after the test body ends.
  static PluginPlatformServices version2{nullptr, 2, 0, &CountRegistration, nullptr};
  // Back to FFmpeg's default, so the line caught below proves that the refused registration still
  // installed the callback.
  av_log_set_callback(&av_log_default_callback);
  EXPECT_EQ(RegisterFFmpegDecoderPlugin(&version2), nullptr);
  EXPECT_EQ(g_registrations, 0);
  EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
  av_log(nullptr, AV_LOG_WARNING, "routed");
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].text, "ff warn: routed");
}

}  // namespace
