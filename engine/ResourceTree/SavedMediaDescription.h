#pragma once
// The description of a library file kept beside its record in the saved list:
// {"size": bytes, "mtime": ns since the epoch, "ctime": ns since the epoch, "inode": number,
// "resource": what the decoder plug-in's resource serialises (streams, sizes, rates, durations,
// codecs, colour)}. A reload builds the resource from it without opening the file while the file
// still has that stamp (MediaFileStamp); a file changed since, a description missing, damaged,
// too large or written before the change time and inode were kept, is opened as new.
//
// Threads: any; no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "Decoder/MediaFileStamp.h"

class Resource;

// More JSON values than this in one description and it is not read (the file is opened instead).
// The writer leaves out the key-frame times of a description that would be larger (they are
// read again in the background) and writes none when that is not enough. A thousand clips at
// this size keep the saved list and the backup (whose tasks take their own share) well inside
// the readers' value limit of fs/BoundedJson.h.
inline constexpr size_t kMaxMediaDescriptionValues = 4000;

// The stamp of a regular file; none for anything else or a failed stat.
std::optional<MediaFileStamp> StampMediaFile(const std::string& path);

// The description of resource, stamped as the resource was when it was opened; a null value
// when the resource has no stamp, is not a moving picture, holds subtitles (their text is read
// from the file), or would be too large even without its key-frame times. Never throws.
rapidjson::Value WriteMediaDescription(Resource& resource, rapidjson::Document& doc);

// The "resource" object of a description written by WriteMediaDescription when its stamp is
// the file's now (stamp) and it holds at most kMaxMediaDescriptionValues values; else null.
const rapidjson::Value* UsableMediaDescription(const rapidjson::Value& media, const MediaFileStamp& stamp);

// Values in value, itself included, counting no further than limit + 1.
size_t CountJsonValues(const rapidjson::Value& value, size_t limit);
