/*
 * Turns text or integers into up to four components and compares versions by them. Each
 * constructor either leaves a valid object or throws through Fail, so the other methods check
 * nothing again. ToString and the comparisons walk from major down and stop at the first absent
 * component. The remaining operators are built from == and >, so a change to either of those
 * reaches them all.
 */
#include "Base/Version.h"

#include <stdexcept>
#include <vector>

#include "Base/BVException.h"
#include "Base/StringUtils.h"

namespace {
// Every failure names the operation "Version" and the file "VersionOperations".
[[noreturn]] void Fail(const std::string& message, int line) {
  throw VersionException(message, "Version", "VersionOperations", line);
}
}  // namespace

Version::Version(const std::string& text) {
  std::vector<std::string> pieces;
  SplitString(text, ".", pieces);
  // The upper bound also keeps the index into components below within its four pointers.
  if (pieces.empty() || pieces.size() > 4) Fail(StringFormat("pares version %s", text.c_str()), __LINE__);
  // Components without a piece keep their -1: "1.2" sets major 1 and minor 2, and leaves patch and
  // build absent.
  int32_t* components[] = {&major_, &minor_, &patch_, &build_};
  for (size_t i = 0; i < pieces.size(); ++i) {
    try {
      *components[i] = std::stoi(pieces[i]);
    } catch (const std::logic_error&) {  // invalid_argument or out_of_range
      Fail(StringFormat("pares version %s", text.c_str()), __LINE__);
    }
  }
}

Version::Version(int major) : major_(major) {
  if (major_ <= 0) Fail(StringFormat("Set version %d", major), __LINE__);
}

Version::Version(int major, int minor) : major_(major), minor_(minor) {
  if (major < 0 || minor < 0 || (major == 0 && minor == 0))
    Fail(StringFormat("Set version %d.%d", major, minor), __LINE__);
}

Version::Version(int major, int minor, int patch) : major_(major), minor_(minor), patch_(patch) {
  if (major < 0 || minor < 0 || patch < 0 || (major == 0 && minor == 0 && patch == 0))
    Fail(StringFormat("Set version %d.%d.%d", major, minor, patch), __LINE__);
}

Version::Version(int major, int minor, int patch, int build)
    : major_(major), minor_(minor), patch_(patch), build_(build) {
  if (major < 0 || minor < 0 || patch < 0 || build < 0 || (major == 0 && minor == 0 && patch == 0 && build == 0))
    Fail(StringFormat("Set version %d.%d.%d.%d", major, minor, patch, build), __LINE__);
}

std::string Version::ToString(int count) const {
  // Testing one component per step is enough, because an absent one is followed only by absent
  // ones: 1.2 with count 4 stops at the patch test and gives "1.2".
  if (major_ == -1 || count <= 0) return std::string();
  if (count == 1 || minor_ == -1) return StringFormat("%d", major_);
  if (count == 2 || patch_ == -1) return StringFormat("%d.%d", major_, minor_);
  if (count == 3 || build_ == -1) return StringFormat("%d.%d.%d", major_, minor_, patch_);
  return StringFormat("%d.%d.%d.%d", major_, minor_, patch_, build_);
}

// Equality is not transitive: 1.2 equals both 1.2.7 and 1.2.8, which differ from each other.
// Ordered containers and sorting need more than this when lengths are mixed.
bool Version::operator==(const Version& other) const {
  if (major_ != other.major_) return false;
  const int32_t mine[] = {minor_, patch_, build_};
  const int32_t theirs[] = {other.minor_, other.patch_, other.build_};
  for (int i = 0; i < 3; ++i) {
    if (mine[i] == -1 || theirs[i] == -1) return true;  // an absent component matches anything
    if (mine[i] != theirs[i]) return false;
  }
  return true;
}

bool Version::operator>(const Version& other) const {
  if (major_ != other.major_) return major_ > other.major_;
  const int32_t mine[] = {minor_, patch_, build_};
  const int32_t theirs[] = {other.minor_, other.patch_, other.build_};
  for (int i = 0; i < 3; ++i) {
    // Must agree with ==, which calls such a pair equal. So 1.2.7 > 1.2 is false, while 1.3 >
    // 1.2.9 is decided by minor before the absent patch is reached.
    if (mine[i] == -1 || theirs[i] == -1) return false;
    if (mine[i] != theirs[i]) return mine[i] > theirs[i];
  }
  return false;
}

bool Version::operator<(const Version& other) const { return other > *this; }
bool Version::operator<=(const Version& other) const { return *this < other || *this == other; }
bool Version::operator>=(const Version& other) const { return *this > other || *this == other; }
