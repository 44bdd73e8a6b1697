#pragma once
// The time texts the windows show and fresh identifiers. Times are signed milliseconds; a
// negative time is "-" and the text of its magnitude.
//
// Threads: any.

#include <QString>

#include <cstdint>

// "HH:MM:SS.mmm".
QString ZTFormatMillisecondsPrecise(int64_t milliseconds);
// "HH:MM:SS" from one hour on, "MM:SS" below.
QString ZTFormatMilliseconds(int64_t milliseconds);
// A place in a clip as the trim bar writes it: "MM:SS.mmm", "HH:MM:SS.mmm" from one hour on.
QString ZTFormatClipTime(int64_t milliseconds);
// "HH:MM:SS" from one hour on, "MM:SS" from one minute on, "S.CC" (seconds and hundredths)
// below; exactly 0 is "00:00".
QString ZTFormatTimeText(int64_t milliseconds);
// A new random UUID, upper case, 36 characters with hyphens.
QString UUID();
