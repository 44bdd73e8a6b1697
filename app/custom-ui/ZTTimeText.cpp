/*
 * Turns signed milliseconds into display texts. Each formatter first has Split break the time into
 * a sign and unsigned fields, then picks a pattern by the total magnitude and passes it to Format.
 * Fractions are cut, not rounded, so a text never runs ahead of the time.
 */
#include "custom-ui/ZTTimeText.h"

#include <QUuid>

namespace {

struct TimeParts {
  const char* sign;
  uint64_t total;  // magnitude in milliseconds
  uint64_t hours;
  uint64_t minutes;
  uint64_t seconds;
  uint64_t millis;
};

TimeParts Split(int64_t milliseconds) {
  // INT64_MIN has no signed magnitude; the unsigned one exists.
  const uint64_t t = milliseconds < 0 ? uint64_t{0} - static_cast<uint64_t>(milliseconds)
                                      : static_cast<uint64_t>(milliseconds);
  const uint64_t h = t / 3600000;
  const uint64_t s = t / 1000;
  // 3725045 ms gives h = 1 and s = 3725; the 125 seconds left are 2 minutes and 5 seconds, with 45
  // ms over.
  return {milliseconds < 0 ? "-" : "", t, h, (s - 3600 * h) / 60, (s - 3600 * h) % 60, t - 1000 * s};
}

QString Format(const char* format, const TimeParts& p, uint64_t a, uint64_t b, uint64_t c = 0,
               uint64_t d = 0) {
  // Patterns with fewer fields leave the trailing arguments unused, which printf formatting
  // permits. The casts make the arguments match %llu whatever type uint64_t is.
  return QString::asprintf(format, p.sign, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
                           static_cast<unsigned long long>(c), static_cast<unsigned long long>(d));
}

}  // namespace

QString ZTFormatMillisecondsPrecise(int64_t milliseconds) {
  const TimeParts p = Split(milliseconds);
  return Format("%s%02llu:%02llu:%02llu.%03llu", p, p.hours, p.minutes, p.seconds, p.millis);
}

QString ZTFormatMilliseconds(int64_t milliseconds) {
  const TimeParts p = Split(milliseconds);
  if (p.total > 3599999) return Format("%s%02llu:%02llu:%02llu", p, p.hours, p.minutes, p.seconds);
  // The sign survives the cut: -999 gives "-00:00".
  return Format("%s%02llu:%02llu", p, p.minutes, p.seconds);
}

QString ZTFormatClipTime(int64_t milliseconds) {
  const TimeParts p = Split(milliseconds);
  if (p.total > 3599999) return Format("%s%02llu:%02llu:%02llu.%03llu", p, p.hours, p.minutes, p.seconds, p.millis);
  return Format("%s%02llu:%02llu.%03llu", p, p.minutes, p.seconds, p.millis);
}

QString ZTFormatTimeText(int64_t milliseconds) {
  const TimeParts p = Split(milliseconds);
  if (p.total > 3599999) return Format("%s%02llu:%02llu:%02llu", p, p.hours, p.minutes, p.seconds);
  if (p.total >= 60000 || p.total == 0) return Format("%s%02llu:%02llu", p, p.minutes, p.seconds);
  // Dividing by 10 drops the last digit: 59999 gives "59.99", not "60.00".
  return Format("%s%llu.%02llu", p, p.seconds, p.millis / 10);
}

QString UUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }
