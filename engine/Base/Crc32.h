#pragma once
// The engine's CRC-32: ISO-HDLC (IEEE 802.3, as zlib's crc32). The CRC of zero bytes is 0.
// Safe to call from any thread.

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* data, size_t length);
// Continues a CRC-32 over more bytes: Crc32(b, n, Crc32(a, m)) is the CRC of a followed by b,
// and a previous value of 0 starts afresh.
uint32_t Crc32(const void* data, size_t length, uint32_t previous);
