// The output name rule, the error texts and the small text helpers the task rows use.

#include <gtest/gtest.h>

#include <QDateTime>

#include <thread>
#include <vector>

#include "Utilities/ZTImageUtilities.h"
#include "Utilities/ZTSleepPreventer.h"
#include "Utilities/ZTTextFormats.h"
#include "others/ZTTaskOutputName.h"

namespace {

// Checks the text helpers by comparing whole strings, along with the library snapshot and the
// sleep hold. Each naming case starts from the same block and a default config, changes a few
// fields and hands in a fixed clock, so the config's own defaults are part of what is expected. In
// the format string each digit places one field, and the mask decides which of those fields may
// appear. The multiplication sign below is decoded from UTF-8 once and shared by the expectations.
const QString kTimes = QString::fromUtf8("×");

// Fields not set here keep the defaults of their type. With an unchanged config this block gives
// "Zentiq_clip_S_x2_", the size and "_30FPS", the base from which the cases differ.
ZTOutputNameBlockInfo DefaultBlock() {
  ZTOutputNameBlockInfo b;
  b.nodeName = QStringLiteral("clip");
  b.nodeFrameRate = 30;
  b.enhancerEnabled = true;
  b.styleName = QStringLiteral("S");
  b.scaleFactor = 2;
  b.outputWidth = 3840;
  b.outputHeight = 2160;
  return b;
}

struct NameCase {
  const char* what;
  std::function<void(ZTOutputNameBlockInfo&, ZTOutputNameConfig&)> change;
  QString expected;
};

TEST(TaskOutputName, FollowsTheFieldsOfTheFormatAndMask) {
  // An afternoon hour, so that the date case can tell the 12-hour clock from the 24-hour one: 15
  // becomes 03.
  const QDateTime now(QDate(2026, 3, 4), QTime(15, 7, 9));
  const std::vector<NameCase> cases = {
      {"defaults", [](auto&, auto&) {}, "Zentiq_clip_S_x2_3840" + kTimes + "2160_30FPS"},
      {"narrow output without blanks",
       [](auto& b, auto&) {
         // A width of three digits would be padded with blanks by ZTResolutionText. The file name
         // must hold none.
         b.outputWidth = 720;
         b.outputHeight = 480;
       },
       "Zentiq_clip_S_x2_720" + kTimes + "480_30FPS"},
      {"HDR", [](auto& b, auto&) { b.hdrEnabled = true; }, "Zentiq_clip_S_x2_3840" + kTimes + "2160_30FPS_HDR"},
      {"HDR off in the mask",
       [](auto& b, auto& c) {
         b.hdrEnabled = true;
         // 14 is 2 + 4 + 8, which keeps style, size and rate. Bit 16, which governs digit 5, is
         // missing, so HDR is left out although the block has it enabled.
         c.mask = 14;
       },
       "Zentiq_clip_S_x2_3840" + kTimes + "2160_30FPS"},
      {"style name made a file name's",
       [](auto& b, auto&) { b.styleName = QStringLiteral(" vuVezoru-DA  v3/a:b "); },
       "Zentiq_clip_vuVezoru-DA-v3ab_x2_3840" + kTimes + "2160_30FPS"},
      {"29.97", [](auto& b, auto&) { b.nodeFrameRate = 30000.0 / 1001.0; }, "Zentiq_clip_S_x2_3840" + kTimes + "2160_29.97FPS"},
      {"23.976", [](auto& b, auto&) { b.nodeFrameRate = 24000.0 / 1001.0; }, "Zentiq_clip_S_x2_3840" + kTimes + "2160_23.976FPS"},
      {"prefix mask 1 repeats the node",
       [](auto&, auto& c) {
         // Bit 1 allows only the prefix field. Read digit by digit, "0105" gives the node, the
         // prefix, the node again, and nothing for 5, as its bit is not set. Digit 0 needs no bit.
         c.mask = 1;
         c.format = QStringLiteral("0105");
         c.prefix = QStringLiteral("P");
       },
       "Zentiq_clip_P_clip"},
      {"letters ignored", [](auto&, auto& c) { c.format = QStringLiteral("a0-x2!"); }, "Zentiq_clip_S_x2"},
      {"no matching node", [](auto& b, auto&) { b.nodeName.clear(); }, "Zentiq_S_x2_3840" + kTimes + "2160_30FPS"},
      {"empty format", [](auto&, auto& c) { c.format.clear(); }, "Zentiq"},
      {"custom size", [](auto& b, auto&) { b.customWidth = 1000; }, "Zentiq_clip_S_Custom_3840" + kTimes + "2160_30FPS"},
      {"preset", [](auto& b, auto&) { b.resolutionCode = 3; }, "Zentiq_clip_S_2K_3840" + kTimes + "2160_30FPS"},
      {"odd factor", [](auto& b, auto&) { b.scaleFactor = 3; }, "Zentiq_clip_3840" + kTimes + "2160_30FPS"},
      {"enhancer off", [](auto& b, auto&) { b.enhancerEnabled = false; }, "Zentiq_clip_3840" + kTimes + "2160_30FPS"},
      {"interpolation target",
       [](auto& b, auto&) {
         b.interpolationEnabled = true;
         // Interpolation replaces the source's 30 by the target rate in the name.
         b.targetFPS = 60;
       },
       "Zentiq_clip_S_x2_3840" + kTimes + "2160_60FPS"},
      {"slow motion keeps the source rate",
       [](auto& b, auto& c) {
         b.interpolationEnabled = true;
         b.slowMotionEnabled = true;
         b.slowMotionValue = 4;
         // The target of 120 must not show: with slow motion on, the rate field stays at the
         // source's 30 and the factor gets a field of its own.
         b.targetFPS = 120;
         // Bits 8 and 16 belong to digits 4 and 5, so the name holds just the rate and the slow
         // motion field.
         c.mask = 8 | 16;
         c.format = QStringLiteral("45");
       },
       "Zentiq_30FPS_SlowMotion_x4"},
      {"denoise needs an audio stream",
       [](auto& b, auto& c) {
         // Denoising is on and its bit is set, but the block has no audio stream. Both digits then
         // add nothing, not even a separator.
         b.audioDenoiseEnabled = true;
         c.mask = 32;
         c.format = QStringLiteral("66");
       },
       "Zentiq"},
      {"denoise with audio",
       [](auto& b, auto& c) {
         b.audioDenoiseEnabled = true;
         // One audio stream is enough to make the field appear.
         b.audioStreamCount = 1;
         c.mask = 32;
         c.format = QStringLiteral("6");
       },
       "Zentiq_Audio Denoise"},
      {"date on the 12-hour clock",
       [](auto&, auto& c) {
         c.mask = 64;
         // Three digits, yet the date text appears once, because the mask allows only one of these
         // fields.
         c.format = QStringLiteral("789");
       },
       "Zentiq_20260304-030709"},
  };
  for (const NameCase& test : cases) {
    // A fresh block and config for each case, so that no change carries over to the next.
    ZTOutputNameBlockInfo block = DefaultBlock();
    ZTOutputNameConfig config;
    test.change(block, config);
    EXPECT_EQ(ZTGenerateTaskOutputName(block, config, now), test.expected) << test.what;
  }
}

TEST(TaskOutputName, DateTextKeepsTwelveHourClock) {
  // Hour 0 is written as 12 and hour 23 as 11, with no mark for morning or afternoon. Two times
  // twelve hours apart on one day therefore give the same text, and the text alone does not make a
  // name unique.
  EXPECT_EQ(ZTOutputNameDateText(QDateTime(QDate(2026, 1, 2), QTime(0, 5, 6))), "20260102-120506");
  EXPECT_EQ(ZTOutputNameDateText(QDateTime(QDate(2026, 1, 2), QTime(12, 0, 0))), "20260102-120000");
  EXPECT_EQ(ZTOutputNameDateText(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59))), "20260102-115959");
}

TEST(TaskOutputName, ErrorTexts) {
  EXPECT_EQ(ZTTaskErrorText(0), "No Error");
  EXPECT_EQ(ZTTaskErrorText(7), "Model download failed with network error");
  // Two codes may share one text, so a text cannot be turned back into its code.
  EXPECT_EQ(ZTTaskErrorText(16), ZTTaskErrorText(12));
  EXPECT_EQ(ZTTaskErrorText(24), "Failed to move temporary file to output directory");
  EXPECT_EQ(ZTTaskErrorText(30), "No process enabled");
  // Codes without a text give an empty string, not a general message. This holds for gaps inside
  // the range (8, 9) as well as for values outside it (31, -1, 1000).
  for (int code : {8, 9, 31, -1, 1000}) EXPECT_TRUE(ZTTaskErrorText(code).isEmpty()) << code;
}

TEST(TaskOutputName, LibrarySnapshotIsReadableFromWorkers) {
  ZTMediaLibrarySnapshot snapshot;
  // Only the addresses matter: they are the keys of the snapshot, and the values are not used.
  int a = 0, b = 0;
  snapshot.replace({{&a, {QStringLiteral("a"), 25, {}, {}}}});
  std::vector<std::thread> readers;
  std::atomic<int> found{0};
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        ZTMediaLibrarySnapshot::Node node;
        // Checking the name as well as the result catches an entry read while it is being
        // replaced.
        if (snapshot.find(&a, &node) && node.name == QStringLiteral("a")) ++found;
      }
    });
  }
  // Replaces the table while the readers run. Each new table still contains the first key, so a
  // reader must find it at any moment.
  for (int k = 0; k < 200; ++k) snapshot.replace({{&a, {QStringLiteral("a"), 25, {}, {}}}, {&b, {QStringLiteral("b"), 30, {}, {}}}});
  for (auto& t : readers) t.join();
  // 4 readers with 2000 lookups each: a single miss during a replacement would leave the count
  // below 8000.
  EXPECT_EQ(found.load(), 8000);
  // This address was never a key. The lookup fails and accepts a null output.
  EXPECT_FALSE(snapshot.find(&found, nullptr));
}

TEST(TextFormats, ResolutionTexts) {
  // The fraction is cut off, not rounded, so 720.9 gives 720. Each number is padded to four
  // places, which keeps the rows aligned, and the sign has a blank on both sides.
  EXPECT_EQ(ZTResolutionText(720.9, 480), " 720 " + kTimes + "  480");
  EXPECT_EQ(ZTCompactResolutionText(3840, 2160), "3840" + kTimes + "2160");
}

TEST(TextFormats, LocalizedLinkChoosesByLanguage) {
  const QMap<QString, QString> one{{QStringLiteral("fr"), QStringLiteral("https://a/fr")}};
  // The table has neither the wanted language nor English, so its only entry is used.
  EXPECT_EQ(ZTLocalizedLink(one, QStringLiteral("de")), "https://a/fr");
  const QMap<QString, QString> table{{QStringLiteral("de"), QStringLiteral("https://a/de")},
                                     {QStringLiteral("en"), QStringLiteral("https://a/en")}};
  // The region is dropped when the full code has no entry: "de-AT" finds "de".
  EXPECT_EQ(ZTLocalizedLink(table, QStringLiteral("de-AT")), "https://a/de");
  // An unknown language falls back to English, and so does an empty one.
  EXPECT_EQ(ZTLocalizedLink(table, QStringLiteral("ja")), "https://a/en");
  EXPECT_EQ(ZTLocalizedLink(table, QString()), "https://a/en");
}

TEST(SleepPreventer, ReleasesOnlyAHeldAssertion) {
  // The hold is shared by the whole process, so one left from an earlier test is dropped before
  // the count is read. The checks compare with that count and not with 0.
  ZTSleepPreventer::stopPreventingSleep();
  const int before = ZTSleepPreventer::releaseCount();
  // Nothing is held here, so this call must not count as a release.
  ZTSleepPreventer::stopPreventingSleep();
  EXPECT_EQ(ZTSleepPreventer::releaseCount(), before);
  ZTSleepPreventer::preventSleep(QStringLiteral("test"));
  EXPECT_TRUE(ZTSleepPreventer::isPreventingSleep());
  ZTSleepPreventer::stopPreventingSleep();
  EXPECT_FALSE(ZTSleepPreventer::isPreventingSleep());
  EXPECT_EQ(ZTSleepPreventer::releaseCount(), before + 1);
}

}  // namespace
