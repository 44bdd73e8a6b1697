#pragma once
// The rich tool tip table (ui/complex_tooltips-<language>.json, else ui/complex_tooltips.json:
// an array of {"uuid", "title", "content"}) and the switch that shows rich tips.
// Threads: main thread.

#include <QJsonObject>
#include <QString>

#include <optional>

// The entry whose "uuid" is the identifier and whose title and content are not both empty.
std::optional<QJsonObject> ZTComplexTooltipsTable(const QString& identifier);
// Rich tips are off: controls keep no tool tip for "##" identifiers.
inline bool ZTShowAdvanceToolTip() { return false; }
