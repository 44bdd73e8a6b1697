/*
 * Checks and repairs names for files about to be created, in two groups. FileCreatable,
 * CheckFilePath and FileNameCreatable return 0 or a code: 1 for an unusable path or folder, 2 for
 * a folder that cannot be written, 3 for a name already taken, 4 for a length or numbering
 * failure, 5 for forbidden characters; they measure names in code points. MakeValidFilePath and
 * MakeValidFileName instead replace characters, cut by bytes and return a bool. A name found free
 * is not reserved, so another process can still take it before the caller creates the file.
 */
#include "Base/FileNameValidation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

#include "Base/FileOperations.h"
#include "Base/StringUtils.h"
#include "fs/FileSystem.h"

namespace FileOperations {

namespace {

constexpr char kForbiddenChars[] = ":";
constexpr char kLeadingChars[] = ".";
constexpr size_t kMaxNameLength = 255;     // code points
constexpr size_t kMaxExtensionLength = 12;  // code points
constexpr size_t kNameReserve = 3;         // code points kept free in a shortened name
constexpr size_t kMaxPathLength = 4095;    // bytes; 4096 or more fails
constexpr size_t kMaxNameBytes = 255;      // one path component, as every Linux file system allows
constexpr int kMaxFreeNumber = 999;
constexpr size_t kNumberSuffixLength = 4;  // "_999"
constexpr int kProbeAttempts = 1000;

size_t CodePoints(const std::string& text) { return Utf8ToWide(text).size(); }

// True for empty text as well, so callers deal with that case themselves.
bool AllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Bytes of the UTF-8 sequence that begins with lead.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Stops at 0 because an unsigned subtraction would wrap to a huge size.
size_t Room(size_t total, size_t used) { return used >= total ? 0 : total - used; }

// The bytes a repaired name may take in folder: the path must stay within its limit with the "/"
// counted, and the name within the file system's component limit.
size_t NameRoom(const std::string& folder) {
  // For a folder of 4000 bytes, 4095 - 4001 would wrap no lower than 94, so the name gets 94 bytes
  // instead of 255.
  return std::min(kMaxNameBytes, Room(kMaxPathLength, folder.size() + 1));
}

}  // namespace

// Tries a real create and delete rather than reading permission bits, so a read-only mount is
// noticed too. An exception, including one from removing the probe, counts as not writable.
bool IsFolderWritable(const std::string& folder) {
  try {
    // O_EXCL creates the probe only when nothing is there, so a file that appears between the
    // existence test and the creation (or a dangling link) is never truncated or removed.
    int n = 0;
    // Bounded, since other processes may keep taking the number just found free.
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
      std::string probe = JoinPath(folder, std::to_string(n), "/");
      while (Exists(probe)) probe = JoinPath(folder, std::to_string(++n), "/");
      int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) {
          ++n;
          continue;
        }
        return false;
      }
      ::close(fd);
      Remove(probe);
      return true;
    }
  } catch (...) {
  }
  return false;
}

// Forbidden characters go first and leading dots second: in ":.a" the dot becomes leading only
// once the colon is gone, and the result is "a". The name is overwritten even when nothing is left
// and the result is false, as for "...".
bool SanitizeFileName(std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (std::string_view(kForbiddenChars).find(c) == std::string_view::npos) out.push_back(c);
  }
  size_t start = out.find_first_not_of(kLeadingChars);
  name = start == std::string::npos ? std::string() : out.substr(start);
  return !name.empty();
}

// Cuts the base so that base, extension and reserve fit in 255 code points, and reports that limit
// in available. For "clip.mov" it is 255 - 4 - 3 = 248. The last keep code points of the base
// survive a cut: with a base of 300 and keep 10, the first 238 and the last 10 remain.
bool ShortenFileName(const std::string& name, int keep, std::string& base, int& available, std::string* extension) {
  std::wstring whole = Utf8ToWide(name);
  std::wstring wbase = whole;
  std::wstring ext;
  if (extension != nullptr) {
    wbase = GetBaseName(whole);
    ext = GetExtension(whole);
  }
  // An overlong extension is taken as part of the base, so it can be cut like the rest.
  if (ext.size() > kMaxExtensionLength) {
    wbase = whole;
    ext.clear();
  }
  std::wstring dotted = ext.empty() ? std::wstring() : L"." + ext;
  long room = static_cast<long>(kMaxNameLength) - static_cast<long>(dotted.size()) - static_cast<long>(kNameReserve);
  if (room < 1) {
    room = 1;
    keep = 0;
  }
  available = static_cast<int>(room);
  size_t limit = static_cast<size_t>(room);
  size_t kept = keep <= 0 ? 0 : std::min(static_cast<size_t>(keep), wbase.size());
  std::wstring tail = wbase.substr(wbase.size() - kept);
  std::wstring head = wbase.substr(0, wbase.size() - kept);
  if (wbase.size() > limit) {
    if (limit > kept) {
      wbase = head.substr(0, limit - kept) + tail;
    } else {
      wbase = head.substr(0, limit);
    }
  }
  base = WideToUtf8(wbase);
  if (extension != nullptr) *extension = WideToUtf8(dotted);
  return SanitizeFileName(base);
}

// Counts upward until taken says no; base changes only on success. A taken "shot" is followed by
// "shot_2", and a taken "shot_7" by "shot_8". The limit longest covers the base with its number,
// in code points, without the extension.
bool MakeUniqueName(const std::string& folder, std::string& base, int longest, const std::string& extension,
                    const std::function<bool(const std::string&)>& taken) {
  if (!taken(JoinPath(folder, base + extension, "/"))) return true;

  std::string stem = base;
  long long n = 1;
  std::vector<std::string> parts;
  SplitString(base, "_", parts);
  // A number too long for a counter is part of the name, not a count to go on from.
  if (parts.size() >= 2 && AllDigits(parts.back()) && parts.back().size() <= 9) {
    stem = base.substr(0, base.size() - parts.back().size() - 1);
    n = parts.back().empty() ? 0 : std::stoll(parts.back());
  }
  bool shortened = false;
  while (n < INT_MAX) {
    ++n;
    std::string candidate = stem + "_" + std::to_string(n);
    if (static_cast<long long>(CodePoints(candidate)) > longest) {
      // A second overflow means that even one character plus the number is too long, so counting
      // further cannot help.
      if (shortened) return false;
      // Keep only the first character and count again from 1.
      shortened = true;
      // Takes the whole UTF-8 sequence of the first character, since a single byte could split it.
      // "shot" goes on as "s_1".
      stem = stem.substr(0, stem.empty() ? 0 : SequenceLength(static_cast<unsigned char>(stem[0])));
      n = 0;
      continue;
    }
    if (!taken(JoinPath(folder, candidate + extension, "/"))) {
      base = candidate;
      return true;
    }
  }
  return false;
}

// The path is rewritten only at the end, after a free name was found. Without makeUnique the
// cleaned and shortened name serves just for the check, and the path stays as given.
int FileCreatable(std::string& path, bool makeUnique, int keep) {
  if (path.empty()) return 1;
  std::string folder = GetParentFolder(path);
  std::string name = GetFileName(path);
  if (folder.empty() || !FileExistsCocoa(folder) || folder == "." || name.empty()) return 1;
  if (!IsFolderWritable(folder)) return 2;
  if (!SanitizeFileName(name)) return 5;
  std::string base;
  std::string extension;
  int available = 0;
  if (!ShortenFileName(name, keep, base, available, &extension)) return 4;
  if (!makeUnique) return 0;
  if (!MakeUniqueName(folder, base, available, extension, [](const std::string& p) { return Exists(p); })) return 4;
  path = JoinPath(folder, base + extension, "/");
  return 0;
}

// Stricter than FileCreatable and changes nothing: a name that cleaning or shortening would alter
// is refused instead of repaired.
int CheckFilePath(const std::string& path) {
  if (path.empty()) return 1;
  std::string folder = GetParentFolder(path);
  std::string name = GetFileName(path);
  if (folder.empty() || !FileExistsCocoa(folder) || folder == "." || name.empty()) return 1;
  if (!IsFolderWritable(folder)) return 2;
  std::string sanitized = name;
  if (!SanitizeFileName(sanitized) || sanitized != name) return 5;

  std::string base;
  std::string extension;
  int available = 0;
  if (!ShortenFileName(name, 0, base, available, &extension)) return 4;
  // The name's own parts, split as ShortenFileName splits them.
  std::wstring whole = Utf8ToWide(name);
  std::wstring ownExt = GetExtension(whole);
  std::wstring ownBase = GetBaseName(whole);
  if (ownExt.size() > kMaxExtensionLength) {
    ownBase = whole;
    ownExt.clear();
  }
  std::string ownDotted = ownExt.empty() ? std::string() : "." + WideToUtf8(ownExt);
  // Any difference means the name had to be cut, as with a base of 249 code points before ".mov",
  // where 248 fit.
  if (base != WideToUtf8(ownBase) || extension != ownDotted) return 4;

  std::string unique = base;
  // Works on a copy: if numbering changed it, the path itself is taken, which is code 3.
  if (!MakeUniqueName(folder, unique, available, extension, [](const std::string& p) { return Exists(p); })) return 4;
  return unique != base ? 3 : 0;
}

// The name may hold subfolders; joining and splitting again reduces it to its last component, and
// uniqueness is tested in that component's own parent. The name is modified along the way, even
// when a later step fails. No extension is split off, so a number lands at the very end:
// "clip.mov" becomes "clip.mov_2".
int FileNameCreatable(const std::string& folder, std::string& name, bool makeUnique) {
  if (folder.empty() || !FileExistsCocoa(folder) || name.empty()) return 1;
  if (!IsFolderWritable(folder)) return 2;
  std::string full = JoinPath(folder, name, "/");
  std::string parent = GetParentFolder(full);
  name = GetFileName(full);
  if (!SanitizeFileName(name)) return 5;
  std::string base;
  int available = 0;
  if (!ShortenFileName(name, 0, base, available)) return 4;
  if (!makeUnique) return 0;
  if (!MakeUniqueName(parent, base, available, std::string(),
                      [](const std::string& p) { return FileExistsCocoa(p); }))
    return 4;
  name = base;
  return 0;
}

// Replaces one character by one "_", so "a/b" becomes "a_b" and the length in code points stays
// the same.
std::string ReplaceInvalidChars(const std::string& name) {
  try {
    std::wstring wide = Utf8ToWide(name);
    for (wchar_t& c : wide) {
      if (c < 0x20 || c == L'/') c = L'_';
    }
    return WideToUtf8(wide);
  } catch (const std::range_error&) {
    // A name that is not UTF-8 (a clip's name in Latin-1, say) keeps its bytes: Linux takes any.
    std::string out = name;
    for (char& c : out) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || c == '/') c = '_';
    }
    return out;
  }
}

// Cuts at a byte limit without splitting a character: "aé" is three bytes, and a limit of 2 leaves
// "a". With keepExtension only the stem shrinks, so "clip.mov" at 6 becomes "cl.mov"; the
// extension stays whole even when it alone exceeds the limit, and the result is then longer than
// asked. A dot at the very start or end does not begin an extension.
std::string TruncateUtf8(const std::string& text, size_t limit, bool keepExtension) {
  if (keepExtension) {
    size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot != 0 && dot != text.size() - 1) {
      std::string ext = text.substr(dot);
      size_t stemLimit = ext.size() >= limit ? 0 : limit - ext.size();
      return TruncateUtf8(text.substr(0, dot), stemLimit, false) + ext;
    }
  }
  size_t taken = 0;
  while (taken < text.size()) {
    size_t length = SequenceLength(static_cast<unsigned char>(text[taken]));
    if (taken + length > text.size() || taken + length > limit) break;
    taken += length;
  }
  return text.substr(0, taken);
}

// Unlike MakeUniqueName this numbers from 1 and before the extension: a taken "clip.mov" gives
// "clip_1.mov", and "clip_7.mov" gives "clip_8.mov". The name is left alone on failure.
bool NextFreeName(std::string& name, const std::string& folder, bool splitExtension) {
  std::string stem = name;
  std::string ext;
  size_t dot = name.rfind('.');
  if (splitExtension && dot != std::string::npos) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  // Space for the longest suffix is set aside before it is known to be needed, so numbering cannot
  // push the name over a limit. With ".mov" in a short folder the stem gets 255 - 4 - 4 = 247
  // bytes.
  size_t stemRoom = std::min(Room(kMaxPathLength, ext.size() + folder.size() + kNumberSuffixLength),
                             Room(kMaxNameBytes, ext.size() + kNumberSuffixLength));
  stem = TruncateUtf8(stem, stemRoom, false);

  std::string candidate = stem + ext;
  if (!Exists(folder + "/" + candidate)) {
    name = candidate;
    return true;
  }

  // The stem as a whole matches "(.*?)(_(\d{1,3}))?$": a final "_" with one to three digits is a
  // number to go on from. Only the last "_" can start that group.
  int n = 1;
  size_t underscore = stem.rfind('_');
  if (underscore != std::string::npos) {
    std::string digits = stem.substr(underscore + 1);
    if (!digits.empty() && digits.size() <= 3 && AllDigits(digits)) {
      // Three digits at most, so stoi cannot overflow. A taken "clip_999" yields 1000, the loop
      // below does not run and the call fails.
      n = std::stoi(digits) + 1;
      stem.resize(underscore);
    }
  }
  for (; n <= kMaxFreeNumber; ++n) {
    std::string numbered = stem + "_" + std::to_string(n);
    if (folder.size() + numbered.size() + ext.size() + 1 > kMaxPathLength) return false;
    if (!Exists(folder + "/" + numbered + ext)) {
      name = numbered + ext;
      return true;
    }
  }
  return false;
}

// Splits at the last slash or backslash and repairs only the part after it; the folder must
// already exist. On failure the path stays unchanged, except that a result over the path limit
// clears it.
bool MakeValidFilePath(std::string& path, bool makeUnique) {
  try {
    size_t split = path.find_last_of("/\\");
    if (split == std::string::npos) return false;
    std::string folder = path.substr(0, split);
    std::string name = path.substr(split + 1);
    if (!Exists(folder)) return false;
    size_t room = NameRoom(folder);
    name = TruncateUtf8(ReplaceInvalidChars(name), room, true);
    if (name.size() > room) name = TruncateUtf8(name, room, false);  // an "extension" longer than the room
    if (makeUnique && !NextFreeName(name, folder, true)) return false;
    std::string result = folder + "/" + name;
    if (result.size() > kMaxPathLength) {
      path.clear();
      return false;
    }
    path = result;
    return true;
  } catch (...) {
    return false;
  }
}

// Treats the name as a whole: a cut may reach into the extension, and a number follows it, as in
// "clip.mov_1". The work is done on a copy, so a failure leaves name untouched.
bool MakeValidFileName(const std::string& folder, std::string& name, bool makeUnique) {
  try {
    if (!Exists(folder)) return false;
    std::string s = TruncateUtf8(ReplaceInvalidChars(name), NameRoom(folder), false);
    if (makeUnique && !NextFreeName(s, folder, false)) return false;
    name = s;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace FileOperations
