#include "Base/Crc32.h"

#include <zlib.h>

uint32_t Crc32(const void* data, size_t length) { return Crc32(data, length, 0); }

uint32_t Crc32(const void* data, size_t length, uint32_t previous) {
  // zlib answers a null buffer with its initial value, not the one it is given.
  if (length == 0) return previous;
  // zlib's is the same CRC, several times faster than a byte table over the backup's megabytes.
  return static_cast<uint32_t>(crc32_z(previous, static_cast<const Bytef*>(data), length));
}
