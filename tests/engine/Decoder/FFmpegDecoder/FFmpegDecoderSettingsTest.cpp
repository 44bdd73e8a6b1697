/*
 * Checks how decoder settings are loaded from the configuration store, copied, and compared to
 * decide whether two tasks may share a decoding pipeline. For the loading tests the fixture
 * installs a "GetConfiguration" service that answers with a global store pointer; UseStore fills a
 * store from JSON text and publishes it there, and Load then picks it up through the service. The
 * copy and pipeline tests work on plain records and need no store.
 */
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <rapidjson/document.h>

#include "Base/CJsonConfigurations.h"
#include "TestHostServices.h"

namespace {

// The store the "GetConfiguration" service answers with; null answers "no store".
CJsonConfigurations* g_store = nullptr;

// Owns the store through store_, while g_store is only the borrowed pointer that the service hands
// out. The two have to change together.
class FFmpegDecoderSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures nothing and reads the global, so it doesn't depend on a particular
    // fixture object. Its return values are spelled int32_t because every return in a lambda
    // without a declared return type must deduce the same type.
    decodertest::InstallTestService("GetConfiguration", [](void* request) {
      if (!request) return int32_t{-1};
      // Written even when there is no store, so the caller sees null along with the -2.
      static_cast<ConfigurationRequest*>(request)->configuration = g_store;
      return g_store ? int32_t{0} : int32_t{-2};
    });
  }
  void TearDown() override {
    // Cleared before the delete: the service is not uninstalled here, and a later request must get
    // "no store" instead of a freed one.
    g_store = nullptr;
    delete store_;
  }

  // A store holding the JSON object text, answered by the service.
  void UseStore(const char* json) {
    // A test may call this repeatedly, as the key loop does, so the previous store is released
    // first; on the first call the pointer is null and delete does nothing.
    delete store_;
    store_ = CJsonConfigurations::Create();
    rapidjson::Document doc;
    doc.Parse(json);
    ASSERT_FALSE(doc.HasParseError()) << json;
    store_->Unserialize(doc);
    g_store = store_;
  }

  CJsonConfigurations* store_ = nullptr;
};

TEST_F(FFmpegDecoderSettingsTest, AnEmptyConfigurationGivesTheDefaults) {
  UseStore("{}");
  auto record = std::make_shared<FFmpegDecoderSettings>();
  // These four start with values other than the defaults (0, false, 5 and 9 against 2, true, -1
  // and 1), so the expectations hold only if Load writes the fields even when their keys are
  // absent.
  record->frameMode = 0;
  record->secondFlag = false;
  record->pixelFormat = 5;
  record->trackVideoCount = 9;
  FFmpegDecoderSettings* before = record.get();
  FFmpegDecoderSettings::Load(record);
  ASSERT_EQ(record.get(), before);  // rewritten, not replaced
  EXPECT_EQ(record->hwDec, DECODER_HARDWARE_NONE);
  EXPECT_EQ(record->threads, 6);
  EXPECT_TRUE(record->graphicsMMP);
  EXPECT_FALSE(record->forceDeint);
  EXPECT_EQ(record->trackVideoCount, 1);
  EXPECT_EQ(record->maxWidth, -1);
  EXPECT_EQ(record->maxHeight, -1);
  EXPECT_TRUE(record->refProjectSize);
  EXPECT_EQ(record->seekFrameDelay, -1);
  EXPECT_EQ(record->frameMode, 2);
  EXPECT_TRUE(record->secondFlag);
  EXPECT_EQ(record->pixelFormat, -1);
}

TEST_F(FFmpegDecoderSettingsTest, EachKeySetsItsField) {
  struct Case {
    const char* json;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    bool (*check)(const FFmpegDecoderSettings&);
  };
  // Several keys are spelled differently from their fields: PlayerMaxW sets maxWidth,
  // TrackVIDCount sets trackVideoCount, and MaxDecodeResRefProject sets refProjectSize. The
  // switches graphicsMMP and forceDeint are given as numbers, and any nonzero one such as 7 counts
  // as true.
  const Case cases[] = {
      {R"({"PlayerMaxW": 1280, "PlayerMaxH": 720})",
       [](const FFmpegDecoderSettings& s) { return s.maxWidth == 1280 && s.maxHeight == 720; }},
      {R"({"MaxDecodeResRefProject": false})", [](const FFmpegDecoderSettings& s) { return !s.refProjectSize; }},
      {R"({"graphicsMMP": 0})", [](const FFmpegDecoderSettings& s) { return !s.graphicsMMP; }},
      {R"({"graphicsMMP": 7})", [](const FFmpegDecoderSettings& s) { return s.graphicsMMP; }},
      {R"({"threads": 2})", [](const FFmpegDecoderSettings& s) { return s.threads == 2; }},
      {R"({"hwDec": 3})", [](const FFmpegDecoderSettings& s) { return s.hwDec == DECODER_HARDWARE_VIDEOTOOLBOX; }},
      {R"({"decodeSeekFrameDelay": 40})", [](const FFmpegDecoderSettings& s) { return s.seekFrameDelay == 40; }},
      {R"({"TrackVIDCount": 3})", [](const FFmpegDecoderSettings& s) { return s.trackVideoCount == 3; }},
      {R"({"forceDeint": 1})", [](const FFmpegDecoderSettings& s) { return s.forceDeint; }},
      {R"({"forceDeint": 0})", [](const FFmpegDecoderSettings& s) { return !s.forceDeint; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    UseStore(c.json);
    // Starts out null, so Load has to create the record. A fresh one for each case also keeps an
    // earlier case's value from satisfying a later check.
    std::shared_ptr<FFmpegDecoderSettings> record;
    FFmpegDecoderSettings::Load(record);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(c.check(*record));
  }
}

// No test store is published, so the service answers -2. Load then empties the caller's pointer,
// even though it held a record, so callers have to check for null after loading.
TEST_F(FFmpegDecoderSettingsTest, WithoutAStoreTheRecordIsDropped) {
  auto record = std::make_shared<FFmpegDecoderSettings>();
  FFmpegDecoderSettings::Load(record);
  EXPECT_EQ(record, nullptr);
}

TEST_F(FFmpegDecoderSettingsTest, ACopyTakesEveryFieldIncludingTheBase) {
  FFmpegDecoderSettings settings;
  settings.reverse = true;
  settings.secondFlag = false;
  settings.frameMode = 0;
  settings.hwDec = DECODER_HARDWARE_VIDEOTOOLBOX;
  settings.maxWidth = 640;
  settings.maxHeight = 360;
  settings.refProjectSize = false;
  settings.forceDeint = true;
  settings.graphicsMMP = false;
  settings.pixelFormat = 0;
  settings.threads = 3;
  settings.seekFrameDelay = 7;
  settings.trackVideoCount = 4;
  settings.audioChannelLayout = 3;
  settings.audioSampleFormat = 1;
  settings.audioChannels = 6;
  settings.audioSampleRate = 48000;
  settings.audioOutputSampleFormat = 8;
  FFmpegDecoderSettings copy(settings);
  // Read through the base on purpose: a copy constructor that forgets to pass on the base part
  // would default-construct it, and reverse would lose its value.
  const DecoderSettings& base = copy;
  EXPECT_TRUE(base.reverse);
  EXPECT_FALSE(copy.secondFlag);
  EXPECT_EQ(copy.frameMode, 0);
  EXPECT_EQ(copy.hwDec, DECODER_HARDWARE_VIDEOTOOLBOX);
  EXPECT_EQ(copy.maxWidth, 640);
  EXPECT_EQ(copy.maxHeight, 360);
  EXPECT_FALSE(copy.refProjectSize);
  EXPECT_TRUE(copy.forceDeint);
  EXPECT_FALSE(copy.graphicsMMP);
  EXPECT_EQ(copy.pixelFormat, 0);
  EXPECT_EQ(copy.threads, 3);
  EXPECT_EQ(copy.seekFrameDelay, 7);
  EXPECT_EQ(copy.trackVideoCount, 4);
  EXPECT_EQ(copy.audioChannelLayout, 3);
  EXPECT_EQ(copy.audioSampleFormat, 1);
  EXPECT_EQ(copy.audioChannels, 6);
  EXPECT_EQ(copy.audioSampleRate, 48000);
  EXPECT_EQ(copy.audioOutputSampleFormat, 8);
}

// Sharing is decided field by field, so a new setting that affects decoding needs a row here as
// well as a place in the comparison.
TEST(FFmpegDecoderSettingsPipelineTest, TasksShareAPipelineOnlyWithTheSameDecodingFields) {
  struct Case {
    const char* name;
    void (*change)(FFmpegDecoderSettings&);
    bool shares;
  };
  const Case cases[] = {
      {"unchanged", [](FFmpegDecoderSettings&) {}, true},
      {"hardware", [](FFmpegDecoderSettings& s) { s.hwDec = DECODER_HARDWARE_VIDEOTOOLBOX; }, false},
      {"mapping", [](FFmpegDecoderSettings& s) { s.graphicsMMP = false; }, false},
      {"width", [](FFmpegDecoderSettings& s) { s.maxWidth = 640; }, false},
      {"height", [](FFmpegDecoderSettings& s) { s.maxHeight = 360; }, false},
      {"deinterlace", [](FFmpegDecoderSettings& s) { s.forceDeint = true; }, false},
      {"reverse", [](FFmpegDecoderSettings& s) { s.reverse = true; }, false},
      {"pixel format", [](FFmpegDecoderSettings& s) { s.pixelFormat = 0; }, false},
      {"threads in software", [](FFmpegDecoderSettings& s) { s.threads = 2; }, false},
      {"frame mode", [](FFmpegDecoderSettings& s) { s.frameMode = 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records start with defaults and only the second is changed, so each row tests a single
    // field. Of the changed ones, only the frame mode leaves the pipeline shareable.
    FFmpegDecoderSettings first, second;
    c.change(second);
    EXPECT_EQ(second.SharesPipelineWith(first), c.shares);
  }
  FFmpegDecoderSettings hardware, otherThreads;
  // Both get the same hardware value, which leaves the thread count as the only difference. The
  // table's thread row keeps the default hwDec and expects the opposite answer.
  hardware.hwDec = otherThreads.hwDec = static_cast<DECODER_HARDWARE>(0);
  otherThreads.threads = 2;
  EXPECT_TRUE(hardware.SharesPipelineWith(otherThreads));  // threads count only in software
}

}  // namespace
