#pragma once
// Checks that an output file name can be created in its folder, repairs bad names and finds a
// free numbered variant of a taken one (name_2.mp4). Names are counted in code points against
// the 255-character limit, whole paths in UTF-8 bytes against the 4095-byte limit. A free name is
// free only when tested: create the file right after.
//
// Status codes of FileCreatable, CheckFilePath and FileNameCreatable:
//   0 creatable (the path or name now holds the free name when one was asked for)
//   1 path or folder unusable (empty, ".", missing) or empty file name
//   2 folder not writable
//   3 (CheckFilePath only) the name is taken; a free variant exists
//   4 name too long, or no free name could be made
//   5 forbidden characters, or nothing usable left after removing them

#include <functional>
#include <string>

namespace FileOperations {

// Creates and removes a probe file that did not exist before (O_CREAT|O_EXCL). Never throws.
bool IsFolderWritable(const std::string& folder);
// Removes every ":" and then leading "."; true when something is left.
bool SanitizeFileName(std::string& name);
// Cuts the base name so that base + extension fit 255 code points with 3 to spare, keeping the
// last `keep` code points. Without an extension out parameter the whole name is the base.
bool ShortenFileName(const std::string& name, int keep, std::string& base, int& available,
                     std::string* extension = nullptr);
// Numbers base (base_2, base_3, or on from the number it carries) until taken() is false for
// JoinPath(folder, base + extension). False when no candidate fits `longest` code points.
bool MakeUniqueName(const std::string& folder, std::string& base, int longest, const std::string& extension,
                    const std::function<bool(const std::string&)>& taken);
int FileCreatable(std::string& path, bool makeUnique, int keep);
int CheckFilePath(const std::string& path);
int FileNameCreatable(const std::string& folder, std::string& name, bool makeUnique);

// Control characters and "/" become "_" (byte-wise when the name is not valid UTF-8, every other
// byte kept).
std::string ReplaceInvalidChars(const std::string& name);
// At most limit bytes, never cutting a UTF-8 sequence; with keepExtension the extension is kept whole.
std::string TruncateUtf8(const std::string& text, size_t limit, bool keepExtension);
// The name itself when free in folder, else the first free name_N (N < 1000); false leaves it as is.
bool NextFreeName(std::string& name, const std::string& folder, bool splitExtension);
// Repairs the file name of path (folder must exist); with makeUnique makes it free. Never throws.
bool MakeValidFilePath(std::string& path, bool makeUnique);
bool MakeValidFileName(const std::string& folder, std::string& name, bool makeUnique);

}  // namespace FileOperations
