#pragma once
// A file name on Linux is bytes, UTF-8 or not. Qt decodes names as UTF-8 and turns every byte
// that is not part of one into U+FFFD, so a name in Latin-1, say, comes back as another name that
// does not exist. The application's QStrings hold paths losslessly instead: a byte that is not
// part of valid UTF-8 is kept as the lone surrogate U+DC00 + byte (valid UTF-8 never decodes to a
// lone surrogate), and ZTPathBytes gives the very bytes back. Such a QString goes to the file
// system and to the engine only through ZTPathBytes / ZTPathStdString, never through QFile or
// QFileInfo, and to the eye through ZTShownPath.
//
// Threads: any.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>

QString ZTPathFromBytes(const char* bytes, qsizetype size);
inline QString ZTPathFromBytes(const QByteArray& bytes) { return ZTPathFromBytes(bytes.constData(), bytes.size()); }
inline QString ZTPathFromBytes(const std::string& bytes) {
  return ZTPathFromBytes(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
QByteArray ZTPathBytes(const QString& path);
std::string ZTPathStdString(const QString& path);

// The path as a person reads it: each byte that is not UTF-8 shown as U+FFFD.
QString ZTShownPath(const QString& path);

// Whether the path names something on disk (a folder: isFolder).
bool ZTPathExists(const QString& path, bool* isFolder = nullptr);

// A local file's URL and back, every byte kept (QUrl's own toLocalFile decodes as Qt does).
QUrl ZTLocalFileUrl(const QString& path);
QString ZTPathOfLocalFileUrl(const QUrl& url);

// Makes the folder and those above it that are missing; whether it is a folder then.
bool ZTMakeFolders(const QString& path);

// The paths a name from Qt's own file dialog stands for. That dialog lists a folder through Qt,
// so it shows and returns U+FFFD for each byte that is not UTF-8; a component of the path that
// does not exist as given is matched against its folder's entries as Qt shows them. Every entry
// that looks the same is returned (the dialog showed them as one name); the path as given when
// nothing matches.
QStringList ZTPathsOnDisk(const QString& fromQt);
QStringList ZTPathsOnDisk(const QStringList& fromQt);
