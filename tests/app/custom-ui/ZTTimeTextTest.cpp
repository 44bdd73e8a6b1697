/*
 * Checks the time formatters against one table with a column for each, then the most negative time
 * and the UUID text. Fractions are cut, not rounded: 999 ms stays below one second in each format.
 * A negative time is a minus sign in front of the text of its magnitude.
 */
#include "custom-ui/ZTTimeText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdint>
#include <limits>

TEST(ZTTimeText, FormatsEachTextOverItsRanges) {
  struct Case {
    int64_t ms;
    const char* precise;
    const char* plain;
    const char* text;
    const char* clip;  // as the trim bar writes a place in the clip
  };
  const int64_t hms = 3600000 + 2 * 60000 + 3000 + 4;
  // Hours appear from 3600000 ms on, except in the precise text, which has them in each row. The
  // third text gives seconds with two decimals below a minute, so -1500 becomes "-1.50", but zero
  // is "00:00".
  const Case cases[] = {
      {0, "00:00:00.000", "00:00", "00:00", "00:00.000"},
      {hms, "01:02:03.004", "01:02:03", "01:02:03", "01:02:03.004"},
      {-1500, "-00:00:01.500", "-00:01", "-1.50", "-00:01.500"},
      {5250, "00:00:05.250", "00:05", "5.25", "00:05.250"},
      {999, "00:00:00.999", "00:00", "0.99", "00:00.999"},
      {59999, "00:00:59.999", "00:59", "59.99", "00:59.999"},
      {60000, "00:01:00.000", "01:00", "01:00", "01:00.000"},
      {90000, "00:01:30.000", "01:30", "01:30", "01:30.000"},
      {3599999, "00:59:59.999", "59:59", "59:59", "59:59.999"},
      {3600000, "01:00:00.000", "01:00:00", "01:00:00", "01:00:00.000"},
      {-7200000, "-02:00:00.000", "-02:00:00", "-02:00:00", "-02:00:00.000"},
      {100LL * 3600000, "100:00:00.000", "100:00:00", "100:00:00", "100:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(ZTFormatMillisecondsPrecise(c.ms).toStdString(), c.precise);
    EXPECT_EQ(ZTFormatMilliseconds(c.ms).toStdString(), c.plain);
    EXPECT_EQ(ZTFormatTimeText(c.ms).toStdString(), c.text);
    EXPECT_EQ(ZTFormatClipTime(c.ms).toStdString(), c.clip);
  }
}

// The most negative time has no signed magnitude: its text is that of 2^63 ms.
TEST(ZTTimeText, MostNegativeTimeKeepsItsMagnitude) {
  // Negating this value as int64_t overflows, which is undefined, so the magnitude has to be
  // formed unsigned: 9223372036854775808 ms.
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(ZTFormatMillisecondsPrecise(lowest).toStdString(), "-2562047788015:12:55.808");
  EXPECT_EQ(ZTFormatMilliseconds(lowest).toStdString(), "-2562047788015:12:55");
  EXPECT_EQ(ZTFormatTimeText(lowest).toStdString(), "-2562047788015:12:55");
  EXPECT_EQ(ZTFormatClipTime(lowest).toStdString(), "-2562047788015:12:55.808");
}

TEST(ZTTimeText, UuidIsFreshUpperCaseAndCanonical) {
  const QString a = UUID();
  const QString b = UUID();
  EXPECT_NE(a, b);
  // The anchors rule out the braces that QUuid writes by default.
  static const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
}
