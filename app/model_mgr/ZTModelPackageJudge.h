#pragma once
// The one judge of a model file: whether the file at a path is a whole, usable package of a given
// model. The packer (whether a package it made is still as it made it), the model data's check of
// the store and of the packed folder, and the start's mend of the store all ask it, so that what
// one calls whole no other calls damaged. Also the one way a model file is copied into place.
//
// Threads: reentrant; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <rapidjson/fwd.h>

class LzmaData;
struct PackageWrapKeys;

// What the packer recorded of a package it made (the update information's entry).
struct ZTPackageRecord {
  uint64_t size = 0;
  std::string md5;  // lower-case hexadecimal
};

struct ZTPackageVerdict {
  enum class Fault {
    kNone,           // whole and usable
    kMissing,        // nothing under the name
    kNotAFile,       // a folder, a link, a pipe
    kNoPackage,      // a file that does not begin as a model package (random bytes, empty, another file)
    kOtherKey,       // a package that does not open with this installation's key (or there is none)
    kDamagedInside,  // a package of this key that is cut short or does not unpack whole
  };
  Fault fault = Fault::kNone;
  // kNotAFile: "folder", "link", "pipe" or "special file"; kDamagedInside: the reason, in words.
  std::string detail;
  // Whole, and of the very size and digest recorded: no unpack was needed.
  bool asRecorded = false;
  bool whole() const { return fault == Fault::kNone; }
};

// The file at path (a link is never followed) as a package of keys (null: this installation has
// none, so nothing opens). With record, a file of its size and digest is whole without more; any
// other package is unpacked whole in memory, bounded as every package read is.
ZTPackageVerdict ZTJudgeModelPackage(const std::string& path, const PackageWrapKeys* keys,
                                     const std::optional<ZTPackageRecord>& record);

// The files of the package at path, unpacked whole in memory with keys (null: the installation's
// own) on at most maxThreads threads; none, and error in words, when it does not unpack whole.
std::shared_ptr<LzmaData> ZTUnpackModelPackage(const std::string& path, const PackageWrapKeys* keys, int maxThreads,
                                               std::string& error);

// The file's MD5 in lower-case hexadecimal, read in pieces; empty when it cannot be read. The
// digest the packer records and the one the judge compares it with.
std::string ZTFileMD5(const std::string& path);

// The record of key in update information ({"<key>":["<md5>","<size in hexadecimal>"],...});
// none when the entry is missing or not of that form.
std::optional<ZTPackageRecord> ZTPackageRecordOf(const rapidjson::Value* updateInformation, const std::string& key);

// Why a copy into the store could not be made, as the user can mend it.
enum class ZTCopyCause {
  kNone,
  kNotWritable,  // the folder refuses new files (permissions, a read-only or immutable folder)
  kDiskFull,     // no space (or no quota) left where the folder is
  kOther,
};

// Copies the regular file from to a temporary name beside to (".<name>.part"), and only once the
// whole copy is there renames it onto to: a copy cut short, or a full disk, leaves nothing of it
// under to's name. Answers why not (and error in words), kNone once in place. A link under the
// temporary name is removed, never written through.
ZTCopyCause ZTCopyIntoPlace(const std::string& from, const std::string& to, std::string& error);
// The same, in two steps, so that what is at to can be set aside between them: Stage leaves the
// copy under the temporary name it answers (empty on failure); Commit renames it onto to, and
// Discard removes it.
std::string ZTStageCopy(const std::string& from, const std::string& to, ZTCopyCause& cause, std::string& error);
ZTCopyCause ZTCommitStagedCopy(const std::string& staged, const std::string& to, std::string& error);
void ZTDiscardStagedCopy(const std::string& staged);
// The cause of a failed file operation by its error.
ZTCopyCause ZTCopyCauseOf(int error);
