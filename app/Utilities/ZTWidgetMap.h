#pragma once
// A view of the running window for tests that drive the real binary from outside (xdotool):
// every visible widget that has a name or a text, with its screen rectangle and state, and the
// rows of each item view, rewritten as JSON a few times a second. Started by main() only when
// ZENTIQ_WIDGET_MAP names the file; nothing reads it inside the application.
//
// Threads: main thread only.

#include <QString>

// Writes the map to path every intervalMs until the application ends.
void ZTStartWidgetMap(const QString& path, int intervalMs = 200);
