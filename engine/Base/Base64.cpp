#include "Base/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

#include "Base/BVException.h"

namespace {

// The crypto library takes int lengths; work in pieces that are whole groups.
constexpr size_t kEncodeChunk = 3 * (1 << 20);
constexpr size_t kDecodeChunk = 4 * (1 << 20);

// Decodes count characters (a multiple of 4, all in the alphabet) and appends 3 bytes per group.
void DecodeGroups(const char* text, size_t count, std::vector<unsigned char>& out) {
  while (count > 0) {
    const size_t piece = std::min(count, kDecodeChunk);
    const size_t at = out.size();
    out.resize(at + piece / 4 * 3);
    const int written =
        EVP_DecodeBlock(out.data() + at, reinterpret_cast<const unsigned char*>(text), static_cast<int>(piece));
    // Cannot happen for checked input; refuse rather than hand back zeros.
    if (written != static_cast<int>(piece / 4 * 3)) {
      throw BVException("base64 decoding failed", __func__, __FILE__, __LINE__);
    }
    text += piece;
    count -= piece;
  }
}

}  // namespace

bool IsBase64Char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string Base64Encode(const unsigned char* data, unsigned int length) {
  std::string text((static_cast<size_t>(length) + 2) / 3 * 4, '\0');
  // Each piece is whole groups, so its text lands right after the previous one; the zero the
  // library writes after the last piece falls on the string's own terminator.
  unsigned char* at = reinterpret_cast<unsigned char*>(text.data());
  for (size_t done = 0; done < length;) {
    const size_t piece = std::min(static_cast<size_t>(length) - done, kEncodeChunk);
    at += EVP_EncodeBlock(at, data + done, static_cast<int>(piece));
    done += piece;
  }
  return text;
}

std::vector<unsigned char> Base64DecodeBytes(const char* text, size_t length) {
  size_t usable = 0;
  while (usable < length && IsBase64Char(static_cast<unsigned char>(text[usable]))) ++usable;

  std::vector<unsigned char> out;
  out.reserve(usable / 4 * 3 + 2);
  const size_t whole = usable / 4 * 4;
  DecodeGroups(text, whole, out);

  // A cut-off group: fill with the zero character 'A' and keep only the bytes it really carries.
  const size_t rest = usable - whole;
  if (rest >= 2) {
    char group[4] = {'A', 'A', 'A', 'A'};
    std::copy(text + whole, text + usable, group);
    DecodeGroups(group, 4, out);
    out.resize(out.size() - (4 - rest));
  }
  return out;
}

std::vector<unsigned char> Base64Decode(const std::string& text) { return Base64DecodeBytes(text.data(), text.size()); }
