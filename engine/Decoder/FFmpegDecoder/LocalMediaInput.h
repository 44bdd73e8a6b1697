#pragma once
// The one way this program opens a media file with libavformat. Media paths come from the
// user, from saved documents and from files the program wrote itself; whatever a file holds,
// reading it must never make FFmpeg read other files or the network. So only the "file"
// protocol is allowed, and demuxers that open further inputs named inside the file (playlists,
// concat lists, manifests, scripts) are refused whatever the file is called. Image file names
// are taken literally: "%d" and wildcards in a name make no sequence. Only a regular file (or a
// link to one) is opened: never a FIFO, a device or a socket.
//
// Threads: any.

#include <string>

struct AVFormatContext;

// avformat_open_input under the rules above. *context is null or from avformat_alloc_context.
// 0 or more: *context is open and the caller closes it; otherwise FFmpeg's error code, and
// *context is null.
int OpenLocalMediaInput(AVFormatContext** context, const std::string& path);

// Why a media file that did not open failed, in plain words for the user: "the file does not
// exist", "the file cannot be read" (no permission, a folder, a read error), "the file is not a
// regular file" (a FIFO, a device, a socket), "the file is empty", "not a supported media
// format" (FFmpeg recognises none of its contents, or only a refused kind), else "the file is
// damaged or incomplete" (a known format whose open failed). Reads at most the first MiB of a
// regular file and opens nothing else.
std::string DescribeMediaOpenFailure(const std::string& path);
