#include "Base/Crc32.h"

#include <array>

namespace {
std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}
}  // namespace

uint32_t Crc32(const void* data, size_t length) { return Crc32(data, length, 0); }

uint32_t Crc32(const void* data, size_t length, uint32_t previous) {
  // Built once; the language guarantees one initialisation when threads race to the first call.
  static const std::array<uint32_t, 256> table = MakeTable();
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = previous ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
