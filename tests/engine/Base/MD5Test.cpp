#include "Base/MD5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct DigestCase {
  const char* text;
  const char* hex;
};

// The test suite of RFC 1321, in upper case.
const DigestCase kRfcSuite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(MD5Test, HexFormsMatchTheReferenceSuite) {
  for (const DigestCase& c : kRfcSuite) {
    SCOPED_TRACE(c.text);
    char fromBytes[33];
    std::memset(fromBytes, 'x', sizeof fromBytes);
    MD5Hex(c.text, std::strlen(c.text), fromBytes);
    EXPECT_EQ(std::string(fromBytes, 33), std::string(c.hex) + '\0');

    char fromText[33];
    MD5HexString(c.text, fromText);
    EXPECT_STREQ(fromText, c.hex);
  }
}

TEST(MD5Test, RawDigestIsInRfcByteOrderAndCoversEmbeddedZeros) {
  unsigned char digest[16];
  MD5("abc", 3, digest);
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[1], 0x01);
  EXPECT_EQ(digest[15], 0x72);

  // The byte form hashes every byte; the text form stops at the first zero.
  const char withZero[] = {'a', '\0', 'b'};
  char bytes[33];
  char text[33];
  MD5Hex(withZero, sizeof withZero, bytes);
  MD5HexString(withZero, text);
  EXPECT_STRNE(bytes, text);
  EXPECT_STREQ(text, "0CC175B9C0F1B6A831C399E269772661");
}

// With nowhere to put the digest, neither form does anything, not even read the input (here
// none that could be read). In a process of its own, so that a fault is reported, not a crash.
TEST(MD5DeathTest, NullOutputReadsAndWritesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MD5Hex(nullptr, SIZE_MAX, nullptr);
        MD5HexString(nullptr, nullptr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
