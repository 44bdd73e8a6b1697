/*
 * Judges whether a file is a whole model package and copies package files into place through a
 * temporary name. The judge goes from cheap tests to dear ones and stops at the first that settles
 * the matter: file type, leading bytes, length, key, recorded digest, and last a full unpack in
 * memory. ZTPackageRecordOf supplies the record for the digest test from parsed update
 * information. A copy is staged beside its target and then renamed onto it, and failures of either
 * step are sorted into causes by ZTCopyCauseOf. The functions share no state beyond the files
 * themselves.
 */
#include "model_mgr/ZTModelPackageJudge.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"

namespace fs = std::filesystem;

namespace {

// Changes only A to Z, whatever the locale; other bytes pass unchanged.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string ZTFileMD5(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return std::string();
  std::vector<char> block(1 << 16);
  // The last read usually falls short and ends the loop, yet its bytes still count: a file of
  // 100,000 bytes is digested as 65,536 and then 34,464.
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(in.gcount())) != 1)
      return std::string();
  }
  // Reaching the end also stops the loop; only bad() marks a real read error, which must not yield
  // the digest of a partial file.
  if (in.bad()) return std::string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::string();
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    // Two digits per byte keep leading zeros, so 10 becomes "0a" and an MD5 has 32 digits, the
    // length ZTPackageRecordOf demands.
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

ZTPackageVerdict ZTJudgeModelPackage(const std::string& path, const PackageWrapKeys* keys,
                                     const std::optional<ZTPackageRecord>& record) {
  using Fault = ZTPackageVerdict::Fault;
  ZTPackageVerdict verdict;
  std::error_code ec;
  // Looks at the link itself, not its target, so a link to a good package is still reported as a
  // link.
  const fs::file_type type = fs::symlink_status(path, ec).type();
  if (type == fs::file_type::not_found) {
    verdict.fault = Fault::kMissing;
    return verdict;
  }
  if (type != fs::file_type::regular) {
    verdict.fault = Fault::kNotAFile;
    verdict.detail = type == fs::file_type::directory ? "folder"
                     : type == fs::file_type::symlink ? "link"
                     : type == fs::file_type::fifo    ? "pipe"
                                                      : "special file";
    return verdict;
  }
  const uintmax_t size = fs::file_size(path, ec);
  char magic[sizeof(kPackageMagic)] = {};
  std::ifstream(path, std::ios::binary).read(magic, sizeof(magic));
  if (ec || size < sizeof(magic) || std::memcmp(magic, kPackageMagic, sizeof(magic)) != 0) {
    verdict.fault = Fault::kNoPackage;
    return verdict;
  }
  // A header cut off before its first block says nothing of the key: it is damaged, whoever packed it.
  if (size <= kPackageHeaderBytes) {
    verdict.fault = Fault::kDamagedInside;
    verdict.detail = "it is cut short";
    return verdict;
  }
  // The null test comes first because the keys are dereferenced after it. The key is tested before
  // the digest, so a file that matches its record but does not open with these keys is still
  // refused.
  if (!keys || !PackageOpensWithKeys(path, *keys)) {
    verdict.fault = Fault::kOtherKey;
    return verdict;
  }
  // Comparing sizes first spares hashing a file that cannot match. An empty recorded digest is
  // ruled out because ZTFileMD5 also answers empty on failure, and the two would compare equal.
  if (record && record->size == size && !record->md5.empty() && ZTFileMD5(path) == record->md5) {
    verdict.asRecorded = true;
    return verdict;
  }
  // Not as the packer recorded it (or nothing recorded): only the whole unpack tells a package
  // packed again from one damaged inside.
  if (!ZTUnpackModelPackage(path, keys, 2, verdict.detail)) verdict.fault = Fault::kDamagedInside;
  return verdict;
}

std::shared_ptr<LzmaData> ZTUnpackModelPackage(const std::string& path, const PackageWrapKeys* keys, int maxThreads,
                                               std::string& error) {
  auto task = std::make_shared<LzmaTask>(path, "", LzmaTask::DECOMPRESS);
  std::atomic<uint64_t> counter{0};
  std::shared_ptr<LzmaData> data;
  LzmaThread thread;
  if (keys) thread.SetWrapKeys(*keys);
  thread.StartToMemory(task, &counter, data, &maxThreads);
  // The counter, the result and the thread limit are locals lent to the thread, so it must be
  // joined before they are read or go out of scope.
  thread.Join();
  error = thread.Error();
  // A package that unpacks to no files counts as a failure. After the next line, data is set
  // exactly when error is empty.
  if (error.empty() && (!data || data->count == 0)) error = "it holds no file";
  if (!error.empty()) data.reset();
  return data;
}

std::optional<ZTPackageRecord> ZTPackageRecordOf(const rapidjson::Value* updateInformation, const std::string& key) {
  if (!updateInformation || !updateInformation->IsObject()) return std::nullopt;
  auto entry = updateInformation->FindMember(key.c_str());
  if (entry == updateInformation->MemberEnd() || !entry->value.IsArray() || entry->value.Size() < 2 ||
      !entry->value[0].IsString() || !entry->value[1].IsString())
    return std::nullopt;
  const std::string md5 = Lower(entry->value[0].GetString()), size = entry->value[1].GetString();
  // Sixteen hexadecimal digits fill 64 bits, so the conversion below cannot overflow. The digit
  // test also refuses signs, blanks and "0x", which stoull would accept. A size of "1A2B" becomes
  // 6699.
  if (md5.size() != 32 || size.empty() || size.size() > 16 ||
      size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  if (md5.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return ZTPackageRecord{std::stoull(size, nullptr, 16), md5};
}

ZTCopyCause ZTCopyCauseOf(int error) {
  switch (error) {
    case 0: return ZTCopyCause::kNone;
    // A used-up quota is treated as a full disk.
    case ENOSPC:
    case EDQUOT: return ZTCopyCause::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return ZTCopyCause::kNotWritable;
    default: return ZTCopyCause::kOther;
  }
}

std::string ZTStageCopy(const std::string& from, const std::string& to, ZTCopyCause& cause, std::string& error) {
  const fs::path target(to);
  // The temporary file lies in the target's own folder, so the later rename stays within one file
  // system: "a.bin" is staged as ".a.bin.part".
  const std::string staged = (target.parent_path() / ("." + target.filename().string() + ".part")).string();
  std::error_code ec, ignored;
  // Whatever a copy cut short left under that name goes first: a link there is never written through.
  fs::remove(staged, ignored);
  fs::copy_file(from, staged, ec);
  if (!ec) {
    cause = ZTCopyCause::kNone;
    error.clear();
    return staged;
  }
  // Removes a partial copy. The separate error variable keeps the copy's own error for the two
  // lines below.
  fs::remove(staged, ignored);
  cause = ZTCopyCauseOf(ec.value());
  error = ec.message();
  return std::string();
}

ZTCopyCause ZTCommitStagedCopy(const std::string& staged, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::rename(staged, to, ec);
  if (!ec) return ZTCopyCause::kNone;
  // On failure the staged file is gone, so the caller must stage again before another commit.
  ZTDiscardStagedCopy(staged);
  error = ec.message();
  return ZTCopyCauseOf(ec.value());
}

void ZTDiscardStagedCopy(const std::string& staged) {
  std::error_code ignored;
  // An empty name, the answer of a failed ZTStageCopy, is accepted and does nothing.
  if (!staged.empty()) fs::remove(staged, ignored);
}

ZTCopyCause ZTCopyIntoPlace(const std::string& from, const std::string& to, std::string& error) {
  ZTCopyCause cause = ZTCopyCause::kNone;
  const std::string staged = ZTStageCopy(from, to, cause, error);
  // An empty name means staging failed, with cause and error already filled in.
  if (staged.empty()) return cause;
  return ZTCommitStagedCopy(staged, to, error);
}
