#include "Base/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

std::string Decode(const std::string& text) {
  const std::vector<unsigned char> bytes = Base64Decode(text);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Base64Test, EncodingMatchesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Encode(bytes), text);
    EXPECT_EQ(Decode(text), bytes);
  }
}

TEST(Base64Test, DecodingStopsQuietlyAtTheFirstForeignCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm8", "fo"},          // unpadded group of three gives two bytes
      {"Zg", "f"},            // group of two gives one byte
      {"Z", ""},              // a single leftover character gives nothing
      {"YWJj\nZm9v", "abc"},  // line break ends the input
      {"Zm9v Zm9v", "foo"},   // so does a blank
      {"Zm8=Zm9v", "fo"},     // and padding, even in the middle
      {"YW\xE9Jj", "a"},      // bytes above ASCII are never letters
      {"Zm9v-_", "foo"},      // URL-safe characters are not in the alphabet
  };
  for (const auto& [text, bytes] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Decode(text), bytes);
  }
  const std::vector<unsigned char> counted = Base64DecodeBytes("Zm9vYmFy", 4);
  EXPECT_EQ(std::string(counted.begin(), counted.end()), "foo");
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t cut = 0; cut < 3; ++cut) {
    const std::string bytes = all.substr(cut);
    const std::string text = Encode(bytes);
    EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(Decode(text), bytes);
  }
}

TEST(Base64Test, LargeBuffersEncodeAndDecodeAcrossInternalPieces) {
  // Larger than one 3 MiB encoding piece and one 4 Mi-character decoding piece.
  std::string bytes(3 * (1 << 20) + 1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  const std::string text = Encode(bytes);
  ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(text.substr(4 * (1 << 20), 8), Encode(bytes.substr(3 * (1 << 20), 6)));
  EXPECT_EQ(Decode(text), bytes);
}

TEST(Base64Test, AlphabetIsAsciiOnly) {
  for (int c = 0; c < 256; ++c) {
    const bool expected =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    EXPECT_EQ(IsBase64Char(static_cast<unsigned char>(c)), expected) << c;
  }
}

}  // namespace
