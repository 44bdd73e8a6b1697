/*
 * Reads the ICC profile published on the X root window and extracts four XYZ values from it. One
 * function fetches the raw bytes over a short-lived X connection, another parses them with Little
 * CMS, and the last chains the two. Handles and replies sit in smart pointers with their own
 * release functions, so each early return frees them.
 */
#include "display/DisplayColorPrimaries.h"

#include <lcms2.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace MacOS {
namespace {
// Four bytes of type signature, four reserved, then three 4-byte numbers: 4 + 4 + 3 * 4 = 20.
constexpr size_t kXYZTagBytes = 20;

int32_t BigEndianS32(const uint8_t* p) {
  // Each byte is widened to unsigned before shifting, so a high top byte does not shift into a
  // sign bit. The final cast gives negative values: FF FF 00 00 becomes -65536.
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

void ReadXYZTag(cmsHPROFILE profile, cmsTagSignature signature, ColorPrimaries::Entry& entry) {
  uint8_t tag[kXYZTagBytes];
  // Asked with no buffer first, so that a tag of another length is never copied.
  entry.valid = cmsReadRawTag(profile, signature, nullptr, 0) == kXYZTagBytes &&
                cmsReadRawTag(profile, signature, tag, sizeof(tag)) == kXYZTagBytes &&
                std::memcmp(tag, "XYZ ", 4) == 0;
  if (!entry.valid) return;
  // The numbers are signed 16.16 fixed point, hence the division by 65536: bytes 00 00 F6 D6 are
  // 63190, which gives about 0.9642.
  entry.X = static_cast<float>(BigEndianS32(tag + 8) / 65536.0);
  entry.Y = static_cast<float>(BigEndianS32(tag + 12) / 65536.0);
  entry.Z = static_cast<float>(BigEndianS32(tag + 16) / 65536.0);
}
}  // namespace

bool ReadColorPrimariesFromICC(const uint8_t* data, size_t size, ColorPrimaries& primaries) {
  // The size limit also ensures that the cast to lcms's 32-bit size loses nothing.
  if (data == nullptr || size == 0 || size > kMaxScreenProfileBytes) return false;
  std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(
      cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)), &cmsCloseProfile);
  if (!profile) return false;
  ReadXYZTag(profile.get(), cmsSigRedColorantTag, primaries.entries[0]);
  ReadXYZTag(profile.get(), cmsSigGreenColorantTag, primaries.entries[1]);
  ReadXYZTag(profile.get(), cmsSigBlueColorantTag, primaries.entries[2]);
  ReadXYZTag(profile.get(), cmsSigMediaWhitePointTag, primaries.entries[3]);
  // True says that the profile opened, not that its tags were usable; callers must look at each
  // entry's valid flag.
  return true;
}

std::vector<uint8_t> ReadScreenICCProfile() {
  // Without a display name xcb would fall back to ":0", which is not ours to query.
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return {};
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(name, &screenNumber),
                                                                            &xcb_disconnect);
  // xcb_connect returns an object even on failure, and that object must still be disconnected,
  // which the smart pointer does.
  if (xcb_connection_has_error(connection.get())) return {};

  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // The iterator can only step forward; a screen number beyond the list leaves rem at 0 and is
  // refused below.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return {};
  const xcb_window_t root = screens.data->root;

  static constexpr char kAtomName[] = "_ICC_PROFILE";
  // The 1 asks only for an existing atom, so the query does not create the name on the server. The
  // length leaves out the terminating zero.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection.get(),
                            xcb_intern_atom(connection.get(), 1, sizeof(kAtomName) - 1, kAtomName), nullptr),
      &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return {};

  // One 32-bit unit more than the cap, so that a larger profile shows as bytes left over.
  const uint32_t units = static_cast<uint32_t>(kMaxScreenProfileBytes / 4 + 1);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
      xcb_get_property_reply(connection.get(),
                             xcb_get_property(connection.get(), 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                              units),
                             nullptr),
      &std::free);
  // Format 8 means plain bytes; a missing property reports format 0 and is refused here as well.
  if (!property || property->format != 8 || property->bytes_after != 0) return {};
  const int length = xcb_get_property_value_length(property.get());
  // The request allows 4 bytes more than the cap, so a profile of 4194305 bytes arrives whole with
  // nothing left over, and only this test refuses it.
  if (length <= 0 || static_cast<size_t>(length) > kMaxScreenProfileBytes) return {};
  const auto* value = static_cast<const uint8_t*>(xcb_get_property_value(property.get()));
  // The value points into the reply, so it is copied before the reply is freed.
  return std::vector<uint8_t>(value, value + length);
}

void GetDisplayColorPrimaries(ColorPrimaries& primaries) {
  const std::vector<uint8_t> profile = ReadScreenICCProfile();
  // The result is not needed: on failure the caller's primaries stay as they were.
  if (!profile.empty()) ReadColorPrimariesFromICC(profile.data(), profile.size(), primaries);
}
}  // namespace MacOS
