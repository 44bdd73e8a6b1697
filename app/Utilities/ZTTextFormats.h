#pragma once
// Resolution texts and the guide links the task rows show; the count a full list tells.
// Threads: ZTResolutionText and ZTCompactResolutionText from any thread; the links on the main
// thread.

#include <QMap>
#include <QString>

// "%1 of the %2 videos were added and %3 were not" (%3 the difference), with "was" where a count
// is one ("the video was not added" for a single one): what an add that a full list cut short
// says.
QString ZTAddedOfOfferedText(qint64 added, qint64 offered);

// "%ld×%ld" of both values truncated to integers: ZTResolutionText (ZTImageUtilities.h) without
// blanks, for a file name.
QString ZTCompactResolutionText(double width, double height);

// The only address of a one-entry table; else the address of the first key (in key order) that
// the first language of "AppleLanguages" begins with; else the "en" entry (empty when none).
QString ZTLocalizedLink(const QMap<QString, QString>& table);
// Same as above with the language given (tests, and callers that know it).
QString ZTLocalizedLink(const QMap<QString, QString>& table, const QString& firstLanguage);
// The troubleshooting and slow-inference guide pages for the current language, from the tables
// "QuickFixGuide" and "SlowInferenceGuide" of ui/links.json; empty when the table is missing.
QString ZTQuickFixGuideLink();
QString ZTSlowInferenceGuideLink();
// The table of that name from ui/links.json (language code -> http or https address; other
// schemes are dropped).
QMap<QString, QString> ZTGuideLinkTable(const QString& name);
