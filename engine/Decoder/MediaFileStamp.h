#pragma once
// What a stat of a media file says of its content without reading it. The change time and the
// inode are in it because the size and the modification time are not enough: a copy that keeps
// times (cp -p, a sync tool, touch -r) gives another content the same size and modification
// time, while no user tool sets the change time back, and a file replaced has another inode.

#include <cstdint>

struct MediaFileStamp {
  int64_t sizeBytes = -1;
  int64_t mtimeNs = 0;  // ns since the epoch
  int64_t ctimeNs = 0;  // ns since the epoch
  uint64_t inode = 0;
  bool operator==(const MediaFileStamp&) const = default;
};
