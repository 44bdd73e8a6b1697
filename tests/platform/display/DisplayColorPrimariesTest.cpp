/*
 * Builds small ICC profiles in memory and checks how colour primaries are read from them, first
 * from plain bytes and then through the X server's root window. The byte helpers feed XYZTag and
 * Profile, which lay out tags and the tag table, and FourValidTags supplies the good profile both
 * tests start from. The second test needs a running X server and changes a property on its root
 * window, which it deletes at the end.
 */
#include "display/DisplayColorPrimaries.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// ICC numbers are big-endian, so the bytes are written one by one, whatever the host's order. The
// vector must already reach at + 4 bytes, as nothing grows here.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value >> 24);
  out[at + 1] = static_cast<uint8_t>(value >> 16);
  out[at + 2] = static_cast<uint8_t>(value >> 8);
  out[at + 3] = static_cast<uint8_t>(value);
}

// Packs four characters so that PutU32 writes them back in reading order. The cast to uint8_t
// keeps a character above 127 from sign-extending into the other bytes.
uint32_t Signature(const char* four) {
  return (uint32_t(uint8_t(four[0])) << 24) | (uint32_t(uint8_t(four[1])) << 16) | (uint32_t(uint8_t(four[2])) << 8) |
         uint8_t(four[3]);
}

// One profile entry: the four-character name used in the tag table, and the complete tag data
// including its own type field.
struct Tag {
  const char* signature;
  std::vector<uint8_t> data;
};

// An XYZ-type tag: "XYZ ", four reserved bytes, then s15.16 numbers.
std::vector<uint8_t> XYZTag(std::vector<double> values, const char* type = "XYZ ") {
  std::vector<uint8_t> data(8 + 4 * values.size(), 0);
  PutU32(data, 0, Signature(type));
  for (size_t i = 0; i < values.size(); ++i) {
    // Scales to 1/65536 steps: -0.5 becomes -32768, stored as 0xFFFF8000. The step through int32_t
    // matters, since converting a negative double straight to an unsigned type is undefined.
    PutU32(data, 8 + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(values[i] * 65536.0)));
  }
  return data;
}

// A display-class RGB profile holding just the given tags.
std::vector<uint8_t> Profile(const std::vector<Tag>& tags) {
  // A 128-byte header, a 4-byte tag count and 12 bytes per table entry. With four tags, the data
  // starts at 128 + 4 + 48 = 180.
  size_t size = 128 + 4 + 12 * tags.size();
  std::vector<uint8_t> out(size, 0);
  PutU32(out, 8, 0x04300000);
  PutU32(out, 12, Signature("mntr"));
  PutU32(out, 16, Signature("RGB "));
  PutU32(out, 20, Signature("XYZ "));
  PutU32(out, 36, Signature("acsp"));
  PutU32(out, 68, 0x0000F6D6);  // D50 illuminant
  PutU32(out, 72, 0x00010000);
  PutU32(out, 76, 0x0000D32D);
  PutU32(out, 128, static_cast<uint32_t>(tags.size()));
  for (size_t i = 0; i < tags.size(); ++i) {
    const size_t entry = 132 + 12 * i;
    PutU32(out, entry, Signature(tags[i].signature));
    // The data is appended just below, so the current size is this tag's offset: with four 20-byte
    // tags, 180, 200, 220 and 240.
    PutU32(out, entry + 4, static_cast<uint32_t>(out.size()));
    PutU32(out, entry + 8, static_cast<uint32_t>(tags[i].data.size()));
    out.insert(out.end(), tags[i].data.begin(), tags[i].data.end());
    while (out.size() % 4 != 0) out.push_back(0);
  }
  // The total size goes into the header last, because it is known only after all tag data is in
  // place.
  PutU32(out, 0, static_cast<uint32_t>(out.size()));
  return out;
}

// The colorants and white point in the order of the entries array. The blue Z of -0.5 checks that
// numbers are read as signed.
std::vector<uint8_t> FourValidTags() {
  return Profile({{"rXYZ", XYZTag({0.4361, 0.2225, 0.0139})},
                  {"gXYZ", XYZTag({0.3851, 0.7169, 0.0971})},
                  {"bXYZ", XYZTag({0.1431, 0.0606, -0.5})},
                  {"wtpt", XYZTag({0.9642, 1.0, 0.8249})}});
}

// Sets (or, with no bytes, deletes) the default screen's root-window "_ICC_PROFILE" through the
// given connection, which the caller keeps open: the server resets, and forgets its properties,
// when its last client leaves.
void SetRootProfile(xcb_connection_t* connection, const std::vector<uint8_t>& bytes) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  static constexpr char kName[] = "_ICC_PROFILE";
  // The 0 asks the server to create the atom if it does not exist yet, and the name's length
  // leaves out the terminating zero.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(kName) - 1, kName), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_void_cookie_t cookie =
      bytes.empty() ? xcb_delete_property_checked(connection, root, atom->atom)
                    : xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root, atom->atom,
                                                  XCB_ATOM_CARDINAL, 8, static_cast<uint32_t>(bytes.size()),
                                                  bytes.data());
  // Waits for the server's answer, so the property is in place before code using another
  // connection looks for it.
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  // A non-fatal check, so that both replies, which the caller owns, are still freed; free accepts
  // a null error.
  EXPECT_EQ(error, nullptr);
  std::free(error);
  std::free(atom);
}
}  // namespace

TEST(DisplayColorPrimaries, EachEntryComesFromAnXYZTagOfExactlyTwentyBytes) {
  const std::vector<uint8_t> valid = FourValidTags();
  MacOS::ColorPrimaries primaries;
  ASSERT_TRUE(MacOS::ReadColorPrimariesFromICC(valid.data(), valid.size(), primaries));
  const float expected[4][3] = {{0.4361f, 0.2225f, 0.0139f},
                                {0.3851f, 0.7169f, 0.0971f},
                                {0.1431f, 0.0606f, -0.5f},
                                {0.9642f, 1.0f, 0.8249f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(primaries.entries[i].valid);
    // Fixed-point storage loses less than 1/65536, about 0.000015, well inside this tolerance.
    EXPECT_NEAR(primaries.entries[i].X, expected[i][0], 1e-4);
    EXPECT_NEAR(primaries.entries[i].Y, expected[i][1], 1e-4);
    EXPECT_NEAR(primaries.entries[i].Z, expected[i][2], 1e-4);
  }

  // A colorant tag of the wrong length, one of another type, and a missing one are not valid and
  // keep the numbers the entry had; the white point still reads.
  const std::vector<uint8_t> odd = Profile({{"rXYZ", XYZTag({0.1, 0.2, 0.3, 0.4})},
                                            {"gXYZ", XYZTag({0.1, 0.2, 0.3}, "sf32")},
                                            {"wtpt", XYZTag({0.95, 1.0, 1.09})}});
  // The entries start out valid with known numbers, so the test can tell a cleared flag from an
  // untouched one. The red tag has 8 + 4 * 4 = 24 bytes, the green one has 20 but another type,
  // and blue is absent.
  MacOS::ColorPrimaries kept;
  kept.entries[0] = {true, 0.25f, 0.5f, 0.75f};
  kept.entries[1] = {true, 0.25f, 0.5f, 0.75f};
  kept.entries[2] = {true, 0.25f, 0.5f, 0.75f};
  // Reading still succeeds as a whole; unusable tags show up only in their own entries.
  ASSERT_TRUE(MacOS::ReadColorPrimariesFromICC(odd.data(), odd.size(), kept));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(kept.entries[i].valid);
    EXPECT_FLOAT_EQ(kept.entries[i].X, 0.25f);
    EXPECT_FLOAT_EQ(kept.entries[i].Z, 0.75f);
  }
  EXPECT_TRUE(kept.entries[3].valid);
  EXPECT_NEAR(kept.entries[3].Z, 1.09f, 1e-4);

  // Bytes that are no profile fill nothing.
  std::vector<uint8_t> notAProfile = valid;
  // Offset 36 holds the "acsp" signature that marks an ICC profile; the rest of the bytes stay
  // good.
  std::memcpy(notAProfile.data() + 36, "abcd", 4);
  MacOS::ColorPrimaries untouched;
  EXPECT_FALSE(MacOS::ReadColorPrimariesFromICC(notAProfile.data(), notAProfile.size(), untouched));
  // 100 bytes end inside the 128-byte header, so even good content must be refused.
  EXPECT_FALSE(MacOS::ReadColorPrimariesFromICC(valid.data(), 100, untouched));
  for (const auto& entry : untouched.entries) EXPECT_FALSE(entry.valid);
}

TEST(DisplayColorPrimaries, TheScreenProfileIsReadFromTheRootWindow) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
  // xcb_connect returns a connection object even on failure, so the error has to be asked for
  // rather than tested as null.
  ASSERT_EQ(xcb_connection_has_error(connection.get()), 0) << "no X server at DISPLAY";
  const std::vector<uint8_t> profile = FourValidTags();
  SetRootProfile(connection.get(), profile);
  EXPECT_EQ(MacOS::ReadScreenICCProfile(), profile);
  MacOS::ColorPrimaries primaries;
  // Goes the whole way from the root-window property to parsed entries, without being handed a
  // profile.
  MacOS::GetDisplayColorPrimaries(primaries);
  EXPECT_TRUE(primaries.entries[3].valid);
  EXPECT_NEAR(primaries.entries[0].X, 0.4361f, 1e-4);

  // A profile past the size any screen's has is refused unread.
  SetRootProfile(connection.get(), std::vector<uint8_t>(MacOS::kMaxScreenProfileBytes + 4, 0));
  EXPECT_TRUE(MacOS::ReadScreenICCProfile().empty());

  // Empty bytes delete the property, which covers a screen without a profile and leaves none
  // behind.
  SetRootProfile(connection.get(), {});
  EXPECT_TRUE(MacOS::ReadScreenICCProfile().empty());
  MacOS::ColorPrimaries none;
  MacOS::GetDisplayColorPrimaries(none);
  for (const auto& entry : none.entries) EXPECT_FALSE(entry.valid);
}
