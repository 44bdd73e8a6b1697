#pragma once
// The file manager: showing a file selected in its folder, and opening a file or folder with its
// default application. Both take local paths only, made into file URLs here, so no typed text
// ever reaches a URL handler as an address.
//
// Threads: main thread.

#include <QString>

// Shows path selected in a file-manager window: through the desktop's file manager service
// (org.freedesktop.FileManager1) where one runs, else by opening the folder that holds it. root
// is the folder the window should stay in; empty for the file's own folder. False when the path
// is empty or nothing could be asked to show it; the user is then told, with the path.
bool ZTRevealInFinder(const QString& path, const QString& root = QString());

// Opens the file or folder with its default application. When nothing on the desktop takes it,
// the user is told, with the path, and the answer is false.
bool ZTOpenFile(const QString& path);
