#pragma once
// The engine's CRC-32: ISO-HDLC (IEEE 802.3, as zlib's crc32). The CRC of zero bytes is 0.
// Safe to call from any thread.

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* data, size_t length);
