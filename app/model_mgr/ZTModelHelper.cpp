#include "model_mgr/ZTModelHelper.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Base/LogSink.h"
#include "Base/StoreNotice.h"
#include "fs/ApplicationFolders.h"
#include "fs/FileSystem.h"
#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"
#include "Base/BVException.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/ZTModelPackageJudge.h"
#include "network/ZTCurl.h"
#include "network/ZTProxyPassword.h"
#include "fs/BoundedJson.h"

namespace {

struct FetchedBody {
  std::vector<uint8_t> bytes;
  size_t maxBytes = 0;  // 0: unbounded
  bool tooLong = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<FetchedBody*>(out);
  const size_t n = size * count;
  if (body->maxBytes > 0 && body->bytes.size() + n > body->maxBytes) {
    body->tooLong = true;
    return 0;  // ends the transfer
  }
  body->bytes.insert(body->bytes.end(), data, data + n);
  return n;
}

int StopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The store catalogue's record of the entries the bundle itself put there, by model key: an entry
// that still equals its record is the bundle's and follows the bundle's next release; one the
// downloaders or the user changed is theirs. Readers of a catalogue look at its "models" only.
constexpr const char* kSeededMember = "seededFromBundle";

// The tags the packer writes: "onnx" at first, then "onnx-" and the first 16 hexadecimal digits of
// the graph's MD5. Nothing but the seeding writes a store catalogue, so an entry of such a tag
// that the record does not name (a store of a release before the record) came from a bundle.
bool IsPackerTag(const rapidjson::Value& tag) {
  if (!tag.IsString()) return false;
  const std::string text(tag.GetString(), tag.GetStringLength());
  if (text == "onnx") return true;
  constexpr size_t kDigits = 16;
  if (text.size() != 5 + kDigits || text.rfind("onnx-", 0) != 0) return false;
  return std::all_of(text.begin() + 5, text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A file name a catalogue entry may give: a plain name, never a way out of the folder.
bool IsPlainFileName(const std::string& file) {
  return !file.empty() && file.find('/') == std::string::npos && file != "." && file != "..";
}

// Whether the entry of key in a store catalogue is one the bundle put there: its record says so,
// or, for a key the record lacks, the packer's tag.
bool IsBundlesEntry(const rapidjson::Value* seeded, const rapidjson::Value& key, const rapidjson::Value& entry) {
  if (seeded && seeded->IsObject()) {
    auto record = seeded->FindMember(key);
    if (record != seeded->MemberEnd()) return record->value == entry;
  }
  return entry.IsArray() && entry.Size() >= 2 && IsPackerTag(entry[1]);
}

// The store catalogue of a seeded folder, or why it cannot be read. A catalogue without its
// "models" object is no catalogue the seeding wrote.
std::shared_ptr<rapidjson::Document> ReadStoreCatalogue(const std::string& path, std::string& failure) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    failure = "it cannot be read (" + ec.message() + ")";
    return nullptr;
  }
  failure = json::JsonFileSizeError(size);
  if (!failure.empty()) return nullptr;
  std::vector<uint8_t> data;
  if (!ReadFile(path, data)) {
    failure = "it cannot be read";
    return nullptr;
  }
  auto doc = std::make_shared<rapidjson::Document>();
  const std::string error = json::ParseBounded(*doc, reinterpret_cast<const char*>(data.data()), data.size());
  if (!error.empty()) {
    failure = "Invalid json file: " + error;
    return nullptr;
  }
  if (!doc->IsObject()) {
    failure = StoreFormFault("it is no JSON object");
    return nullptr;
  }
  auto models = doc->FindMember("models");
  if (models == doc->MemberEnd() || !models->value.IsObject()) {
    failure = StoreFormFault("it has no \"models\" object");
    return nullptr;
  }
  return doc;
}

// Whether the store's entry of key is a release the store was given: the bundle did not put it
// there, it is not the bundle's entry of that key, and its file is there (an entry whose file has
// gone holds nothing).
bool IsGivenEntry(const rapidjson::Value* record, const rapidjson::Value& key, const rapidjson::Value& entry,
                  const rapidjson::Value* bundledModels, const std::string& folder) {
  if (!entry.IsArray() || entry.Empty() || !entry[0].IsString()) return false;
  const std::string file = entry[0].GetString();
  if (!IsPlainFileName(file) || !ZTIsRegularFile(folder + "/" + file)) return false;
  if (bundledModels && bundledModels->IsObject()) {
    auto shipped = bundledModels->FindMember(key);
    if (shipped != bundledModels->MemberEnd() && shipped->value == entry) return false;
  }
  return !IsBundlesEntry(record, key, entry);
}

// Written under a temporary name renamed into place: a start cut short leaves the old catalogue.
void WriteCatalogue(const rapidjson::Document& document, const std::string& path) {
  std::error_code ec;
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  document.Accept(writer);
  const std::string part = path + ".part";
  std::filesystem::remove(part, ec);
  ec.clear();
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.GetString(), static_cast<std::streamsize>(text.GetSize()));
    out.put('\n');
    if (!out.flush()) ec = std::make_error_code(std::errc::io_error);
  }
  if (!ec) std::filesystem::rename(part, path, ec);
  if (ec) std::filesystem::remove(part, ec);
}

// Sets object[name] to a copy of value, adding the member where the object lacks it.
void SetMemberCopy(rapidjson::Value& object, const rapidjson::Value& name, const rapidjson::Value& value,
                   rapidjson::Document::AllocatorType& allocator) {
  rapidjson::Value copy(value, allocator);
  auto member = object.FindMember(name);
  if (member != object.MemberEnd()) {
    member->value = copy;
  } else {
    object.AddMember(rapidjson::Value(name, allocator), copy, allocator);
  }
}

// This installation's package keys; none, logged, without a key file that can be read.
std::optional<PackageWrapKeys> InstallationKeys() {
  try {
    return LoadPackageWrapKeys(PackageKeyFilePath());
  } catch (const BVException& e) {
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "no package key: %s", e.what());
  } catch (const std::exception& e) {
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "no package key: %s", e.what());
  }
  return std::nullopt;
}

// The bundle's packages of one family as the model judge finds them, each judged once a start,
// with what the packer recorded of each.
class BundlePackages {
 public:
  BundlePackages(std::string source, const rapidjson::Value& bundledModels, const rapidjson::Value* updateInformation)
      : source_(std::move(source)) {
    if (!bundledModels.IsObject()) return;
    for (auto it = bundledModels.MemberBegin(); it != bundledModels.MemberEnd(); ++it) {
      if (!it->value.IsArray() || it->value.Empty() || !it->value[0].IsString()) continue;
      const std::string file = it->value[0].GetString();
      if (!records_.count(file)) records_[file] = ZTPackageRecordOf(updateInformation, it->name.GetString());
    }
  }
  // What the packer recorded of the package it made under that file name; none when nothing was.
  std::optional<ZTPackageRecord> RecordOf(const std::string& file) const {
    auto found = records_.find(file);
    return found == records_.end() ? std::nullopt : found->second;
  }
  const PackageWrapKeys* Keys() {
    if (!keysRead_) keys_ = InstallationKeys();
    keysRead_ = true;
    return keys_ ? &*keys_ : nullptr;
  }
  std::string PathOf(const std::string& file) const { return source_ + "/" + file; }
  const ZTPackageVerdict& Verdict(const std::string& file) {
    auto found = verdicts_.find(file);
    if (found == verdicts_.end()) found = verdicts_.emplace(file, ZTJudgeModelPackage(PathOf(file), Keys(), RecordOf(file))).first;
    return found->second;
  }
  // Whether the bundle lists the file as one of its models.
  bool Lists(const std::string& file) const { return records_.count(file) > 0; }

 private:
  std::string source_;
  std::map<std::string, std::optional<ZTPackageRecord>> records_;
  std::map<std::string, ZTPackageVerdict> verdicts_;
  std::optional<PackageWrapKeys> keys_;
  bool keysRead_ = false;
};

ZTModelFileMend::Found FoundOf(const ZTPackageVerdict& verdict) {
  using Fault = ZTPackageVerdict::Fault;
  using Found = ZTModelFileMend::Found;
  switch (verdict.fault) {
    case Fault::kNoPackage: return Found::kNoPackage;
    case Fault::kDamagedInside: return Found::kDamagedInside;
    case Fault::kOtherKey: return Found::kOtherKey;
    case Fault::kNotAFile: return Found::kNotAFile;
    case Fault::kNone:
    case Fault::kMissing: break;
  }
  return Found::kMissing;
}

ZTModelFileMend::Cause CauseOf(ZTCopyCause cause) {
  switch (cause) {
    case ZTCopyCause::kNone: return ZTModelFileMend::Cause::kNone;
    case ZTCopyCause::kNotWritable: return ZTModelFileMend::Cause::kNotWritable;
    case ZTCopyCause::kDiskFull: return ZTModelFileMend::Cause::kDiskFull;
    case ZTCopyCause::kOther: break;
  }
  return ZTModelFileMend::Cause::kOther;
}

// The bundle's package's fault in words, for the user.
std::string BundleFaultWords(const ZTPackageVerdict& verdict) {
  using Fault = ZTPackageVerdict::Fault;
  switch (verdict.fault) {
    case Fault::kMissing: return "it is missing";
    case Fault::kNotAFile: return "a " + verdict.detail + " is there, not the file";
    case Fault::kNoPackage: return "it is not a model package";
    case Fault::kOtherKey: return "it does not open with this installation's key";
    case Fault::kDamagedInside: return "its package could not be unpacked: " + verdict.detail;
    case Fault::kNone: break;
  }
  return std::string();
}

std::string KeepBeside(const std::string& path, std::string& error, const char* mark);

// Puts the bundle's package under path, mend's file, whose store copy was found as mend says: only
// a bundle's package judged whole, and through a temporary name, so that what was there is set
// aside (once) only when the copy is whole beside it; a failure leaves what was there as it was.
// Fills in mend's outcome.
void PutBundlesPackage(BundlePackages& bundle, ZTModelFileMend& mend) {
  const ZTPackageVerdict& shipped = bundle.Verdict(mend.file);
  mend.bundledPath = bundle.PathOf(mend.file);
  std::error_code ec;
  mend.bundledSize = std::filesystem::is_regular_file(mend.bundledPath, ec) ? std::filesystem::file_size(mend.bundledPath, ec) : 0;
  if (!shipped.whole()) {
    mend.cause = ZTModelFileMend::Cause::kDamagedBundle;
    mend.error = BundleFaultWords(shipped);
    return;
  }
  ZTCopyCause cause = ZTCopyCause::kNone;
  const std::string staged = ZTStageCopy(mend.bundledPath, mend.path, cause, mend.error);
  if (staged.empty()) {
    mend.cause = CauseOf(cause);
    return;
  }
  if (mend.found != ZTModelFileMend::Found::kMissing) {
    const bool damaged = mend.found == ZTModelFileMend::Found::kNoPackage ||
                         mend.found == ZTModelFileMend::Found::kDamagedInside;
    std::string error;
    mend.keptPath = KeepBeside(mend.path, error, damaged ? "damaged" : "kept");
    if (mend.keptPath.empty()) {
      const int failure = errno;
      ZTDiscardStagedCopy(staged);
      mend.error = "it could not be moved aside (" + error + ")";
      mend.cause = CauseOf(ZTCopyCauseOf(failure));
      return;
    }
  }
  mend.cause = CauseOf(ZTCommitStagedCopy(staged, mend.path, mend.error));
}

// Brings the bundle's own entries of a readable store catalogue up to the bundle's release.
// A model the store lacks, or a new release, is taken only from a bundle's package judged whole; a
// model the store's catalogue does not list yet that could not be given is added to mended.
void MergeBundleRelease(rapidjson::Document& local, const rapidjson::Document& bundled, BundlePackages& bundle,
                        const std::string& destination, std::vector<ZTModelFileMend>* mended) {
  std::error_code ec;
  auto& allocator = local.GetAllocator();
  bool changed = false;
  // Added before the references below are taken: adding a member may move the others.
  if (!local.HasMember(kSeededMember) || !local[kSeededMember].IsObject()) {
    local.RemoveMember(kSeededMember);
    local.AddMember(rapidjson::StringRef(kSeededMember), rapidjson::Value(rapidjson::kObjectType), allocator);
    changed = true;
  }
  rapidjson::Value& localModels = local["models"];
  rapidjson::Value& seeded = local[kSeededMember];
  const rapidjson::Value& bundledModels = bundled["models"];

  // The bundle's own entries follow its releases; every other entry is left as it is, and so is
  // every file such an entry names, even when a bundle entry names the same file. An entry
  // whose file has gone holds no release: the bundle's takes its place.
  std::set<std::string> kept, givenKeys;
  for (auto it = localModels.MemberBegin(); it != localModels.MemberEnd(); ++it) {
    if (!IsGivenEntry(&seeded, it->name, it->value, &bundledModels, destination)) continue;
    kept.insert(it->value[0].GetString());
    givenKeys.insert(it->name.GetString());
  }

  std::set<std::string> replaced;  // files of a new release, taken once however many keys name them
  for (auto it = bundledModels.MemberBegin(); it != bundledModels.MemberEnd(); ++it) {
    if (!it->value.IsArray() || it->value.Size() < 2 || !it->value[0].IsString()) continue;
    std::string file = it->value[0].GetString();
    // Only plain names: a catalogue never reaches outside the folder.
    if (!IsPlainFileName(file)) continue;
    auto other = localModels.FindMember(it->name);
    if (other != localModels.MemberEnd() && other->value == it->value) {
      // A file the store lost is put back by the mend of the bundle's files below.
    } else {
      if (other != localModels.MemberEnd() && givenKeys.count(other->name.GetString())) continue;
      if (kept.count(file)) continue;
      // The bundle ships another release of a model it put there (a new file name or tag; the
      // tag follows the content, so even a file of the same name and size), or a model the
      // store lacks: the store takes it, under a temporary name renamed into place, and then
      // records it, so a start cut short takes it again.
      if (!replaced.count(file)) {
        ZTModelFileMend mend;
        mend.file = file;
        mend.path = destination + "/" + file;
        const ZTPackageVerdict& shipped = bundle.Verdict(file);
        std::string error;
        ZTCopyCause cause = ZTCopyCause::kNone;
        if (shipped.whole()) cause = ZTCopyIntoPlace(bundle.PathOf(file), mend.path, error);
        if (!shipped.whole() || cause != ZTCopyCause::kNone) {
          LogPrint(LOG_ERR, "./model_mgr", __LINE__, "release of %s not taken: %s", mend.path.c_str(),
                   shipped.whole() ? error.c_str() : BundleFaultWords(shipped).c_str());
          // The store keeps what it had; a model it had nothing of is not offered and must be told.
          if (other == localModels.MemberEnd() && mended &&
              std::filesystem::symlink_status(mend.path, ec).type() == std::filesystem::file_type::not_found) {
            if (shipped.whole()) {
              mend.bundledPath = bundle.PathOf(file);
              mend.bundledSize = std::filesystem::file_size(mend.bundledPath, ec);
              mend.error = error;
              mend.cause = CauseOf(cause);
            } else {
              PutBundlesPackage(bundle, mend);
            }
            mended->push_back(std::move(mend));
          }
          continue;
        }
        replaced.insert(file);
      }
      SetMemberCopy(localModels, it->name, it->value, allocator);
      changed = true;
    }
    auto record = seeded.FindMember(it->name);
    if (record != seeded.MemberEnd() && record->value == it->value) continue;
    SetMemberCopy(seeded, it->name, it->value, allocator);
    changed = true;
  }
  if (changed) WriteCatalogue(local, destination + "/config.json");
}

// Copies every item of the bundle's folder under a name where the store holds nothing at all: a
// folder, a link or a file of that name is never written into, through or over. A model package
// of the bundle's catalogue is copied only when judged whole (the mend tells of the others), and
// every file through a temporary name.
void CopyMissingItems(BundlePackages& bundle, const std::string& source, const std::string& destination) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string target = destination + "/" + name;
    std::error_code missing;
    if (std::filesystem::symlink_status(target, missing).type() != std::filesystem::file_type::not_found) continue;
    if (bundle.Lists(name) && !bundle.Verdict(name).whole()) continue;
    std::error_code type;
    if (std::filesystem::symlink_status(entry.path(), type).type() == std::filesystem::file_type::regular) {
      std::string error;
      if (ZTCopyIntoPlace(entry.path().string(), target, error) != ZTCopyCause::kNone)
        LogPrint(LOG_ERR, "./model_mgr", __LINE__, "%s not copied: %s", target.c_str(), error.c_str());
    } else {
      CopyItemToCocoa(entry.path().string(), target);
    }
  }
}

// Whether the store's item at path is a plain file (no link) holding the bytes of the bundle's file.
bool HoldsTheBundlesBytes(const std::string& bundled, const std::string& path) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular) return false;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size != std::filesystem::file_size(bundled, ec) || ec) return false;
  std::ifstream a(bundled, std::ios::binary), b(path, std::ios::binary);
  std::vector<char> x(1 << 16), y(1 << 16);
  while (a && b) {
    a.read(x.data(), static_cast<std::streamsize>(x.size()));
    b.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (a.gcount() != b.gcount() || !std::equal(x.begin(), x.begin() + a.gcount(), y.begin())) return false;
  }
  return a.eof() && b.eof() && !a.bad() && !b.bad();
}

// Renames the item at path to path + ".kept-YYYY-MM-DD_HH-MM-SS" (local time; "-2", "-3" ... when
// taken; mark in place of "kept") in its folder, never over anything. The new name, or empty with
// the reason in error.
std::string KeepBeside(const std::string& path, std::string& error, const char* mark) {
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  const std::string base = path + "." + mark + "-" + stamp;
  for (int n = 1; n <= 100; ++n) {
    const std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
    if (MoveItemCocoa(path, kept)) return kept;
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return std::string();
    }
  }
  error = "every name beside it is taken";
  return std::string();
}

// After a seeding afresh: under every file name the bundle's catalogue lists (and the bundle
// ships), whatever the store holds that is not the bundle's file is kept aside beside it, for the
// bundle's file to take its place; the notice lists what was kept.
void KeepAsideWhatIsNotTheBundles(const rapidjson::Value& bundledModels, const std::string& source,
                                  const std::string& destination, StoreNotice& notice) {
  std::set<std::string> seen;
  for (auto it = bundledModels.MemberBegin(); it != bundledModels.MemberEnd(); ++it) {
    if (!it->value.IsArray() || it->value.Empty() || !it->value[0].IsString()) continue;
    const std::string file = it->value[0].GetString();
    if (!IsPlainFileName(file) || !seen.insert(file).second) continue;
    const std::string bundled = source + "/" + file, path = destination + "/" + file;
    std::error_code ec;
    if (std::filesystem::symlink_status(bundled, ec).type() != std::filesystem::file_type::regular) continue;
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) continue;
    if (HoldsTheBundlesBytes(bundled, path)) continue;
    std::string error;
    const std::string kept = KeepBeside(path, error, "kept");
    if (kept.empty()) {
      LogPrint(LOG_ERR, "./model_mgr", __LINE__, "%s is not the model Zentiq ships and could not be moved aside (%s)",
               path.c_str(), error.c_str());
      continue;
    }
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "%s is not the model Zentiq ships: kept as %s", path.c_str(),
             kept.c_str());
    const auto type = std::filesystem::symlink_status(kept, ec).type();
    using Kind = StoreNotice::Entry::Kind;
    notice.onDisk.push_back({kept, type == std::filesystem::file_type::directory ? Kind::Folder
                                   : type == std::filesystem::file_type::symlink ? Kind::Link
                                   : type == std::filesystem::file_type::fifo    ? Kind::Pipe
                                                                                 : Kind::File});
  }
}

// After the merge: under each file name that the store's catalogue gives the bundle's release (and
// no release the store was given), the store holds a package the model judge finds whole. Whatever
// else is there is set aside and the bundle's package put in its place; each such file, and each
// that could not be mended, goes to mended. judge: whether a file that is there is looked at (a
// store seeded afresh keeps what it finds).
void MendBundlesFiles(const rapidjson::Value& localModels, const rapidjson::Value* seeded,
                      const rapidjson::Value& bundledModels, BundlePackages& bundle, const std::string& destination,
                      bool judge, std::vector<ZTModelFileMend>* mended) {
  std::set<std::string> files, given;
  for (auto it = localModels.MemberBegin(); it != localModels.MemberEnd(); ++it) {
    if (IsGivenEntry(seeded, it->name, it->value, &bundledModels, destination)) {
      given.insert(it->value[0].GetString());
      continue;
    }
    auto shipped = bundledModels.FindMember(it->name);
    if (shipped == bundledModels.MemberEnd() || !(shipped->value == it->value)) continue;
    if (!it->value.IsArray() || it->value.Empty() || !it->value[0].IsString()) continue;
    const std::string file = it->value[0].GetString();
    if (IsPlainFileName(file)) files.insert(file);
  }
  for (const std::string& file : files) {
    if (given.count(file)) continue;
    ZTModelFileMend mend;
    mend.file = file;
    mend.path = destination + "/" + file;
    std::error_code ec;
    const bool there = std::filesystem::symlink_status(mend.path, ec).type() != std::filesystem::file_type::not_found;
    if (there && !judge) continue;
    // The store's file is of the bundle's release: what the packer recorded of it holds for it.
    const ZTPackageVerdict found = ZTJudgeModelPackage(mend.path, bundle.Keys(), bundle.RecordOf(file));
    if (found.whole()) {
      // The same release packed again: a whole package for a whole one, nothing lost, and the
      // next start finds it as recorded without unpacking it.
      if (!found.asRecorded && bundle.Verdict(file).asRecorded) {
        std::string error;
        ZTCopyIntoPlace(bundle.PathOf(file), mend.path, error);
      }
      continue;
    }
    mend.found = FoundOf(found);
    mend.detail = found.detail;
    PutBundlesPackage(bundle, mend);
    // A file the store lost and got back again holds nothing to tell.
    if (mend.found == ZTModelFileMend::Found::kMissing && mend.error.empty()) continue;
    LogPrint(mend.error.empty() ? LOG_WARN : LOG_ERR, "./model_mgr", __LINE__,
             "model file %s mended (%d): kept as '%s'%s%s", mend.path.c_str(), static_cast<int>(mend.found),
             mend.keptPath.c_str(), mend.error.empty() ? "" : ", not put in place: ", mend.error.c_str());
    if (mended) mended->push_back(std::move(mend));
  }
}

}  // namespace

std::string ZTLowerASCII(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

ZTModelHelper& ZTModelHelper::defaultHelper() {
  static ZTModelHelper helper;
  return helper;
}

void ZTModelHelper::setDataWrapper(const std::shared_ptr<AppConfWrapper>& conf) {
  std::lock_guard<std::mutex> lock(mutex_);
  conf_ = conf;
}

std::shared_ptr<AppConfWrapper> ZTModelHelper::dataWrapper() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return conf_.lock();
}

std::optional<ZTNetworkProxy> ZTModelHelper::GetProxyValue() const {
  auto conf = dataWrapper();
  if (!conf || !conf->GetBool("EnableProxy")) return std::nullopt;
  std::string server = conf->GetString("ProxyServer");
  if (server.empty()) server = "127.0.0.1";
  // Text that is no number, or no positive one, gives the default port.
  std::string portText = conf->GetString("ProxyPort");
  long long port = 0;
  try {
    size_t used = 0;
    port = std::stoll(portText, &used);
  } catch (...) {
    port = 0;
  }
  if (port <= 0 || port > 65535) port = 1080;
  std::string mode = ZTLowerASCII(conf->GetString("ProxyModev2"));
  ZTNetworkProxy proxy;
  proxy.httpServEnable = mode == "http";
  proxy.httpsServEnable = mode == "https";
  proxy.socksServEnable = mode == "socks5";
  proxy.httpServAddr = proxy.httpsServAddr = proxy.socksServAddr = server;
  proxy.httpServPort = proxy.httpsServPort = proxy.socksServPort = port;
  proxy.username = conf->GetString("ProxyUsername");
  proxy.password = ZTReadProxyPassword(conf.get());
  return proxy;
}

ZTSessionConfiguration ZTModelHelper::GetAPPNetworkCfg() const {
  ZTSessionConfiguration cfg;
  cfg.proxy = GetProxyValue();
  return cfg;
}

std::optional<std::vector<uint8_t>> ZTModelHelper::FetchBody(const std::string& url,
                                                             const std::optional<ZTNetworkProxy>& proxy,
                                                             size_t maxBytes, std::string* error, long timeoutMs,
                                                             const std::atomic<bool>* cancel) {
  FetchedBody body;
  body.maxBytes = maxBytes;
  ZTCurlPtr curl = ZTNewCurl(url, proxy);
  CURLcode code = CURLE_FAILED_INIT;
  long status = 0;
  if (curl) {
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, std::max(timeoutMs, 1L));
    if (cancel != nullptr) {
      curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &StopWhenCancelled);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    }
    if (maxBytes > 0)
      curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  }
  // An error page is no document: callers must not take it for one.
  if (code == CURLE_OK && status == 200) return std::move(body.bytes);
  if (error != nullptr) {
    *error = body.tooLong || code == CURLE_FILESIZE_EXCEEDED
                 ? "the answer is larger than " + std::to_string(maxBytes) + " bytes"
             : code == CURLE_ABORTED_BY_CALLBACK ? "cancelled"
             : code == CURLE_OPERATION_TIMEDOUT
                 ? "no answer within " + std::to_string((std::max(timeoutMs, 1L) + 999) / 1000) + " s"
             : code != CURLE_OK ? curl_easy_strerror(code)
                                : "HTTP status " + std::to_string(status);
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ZTModelHelper::DownloadDataFromURL(const std::string& url) const {
  std::string error;
  std::optional<std::vector<uint8_t>> body = FetchBody(url, GetAPPNetworkCfg().proxy, 0, &error);
  if (body) {
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'%s' Download finished. Data size: %zu bytes", url.c_str(),
             body->size());
    return body;
  }
  LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'%s' Download failed. Error: %s", url.c_str(), error.c_str());
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ZTModelHelper::GetDataFromURL(const std::string& url) const {
  if (url.rfind("file://", 0) == 0) {
    std::vector<uint8_t> data;
    if (!ReadFile(url.substr(7), data)) return std::nullopt;
    return data;
  }
  return DownloadDataFromURL(url);
}

bool ZTModelHelper::DownloadDataFromURLToURL(const std::string& url, const std::string& destinationPath) const {
  auto data = DownloadDataFromURL(url);
  return data && SyncWriteToFile(*data, destinationPath);
}

void ZTModelHelper::CreateFolder(const std::string& path) {
  if (!ZTIsDirectory(path)) CreateFolderCocoa(path);
}

std::shared_ptr<rapidjson::Document> ZTModelHelper::dictFromData(const std::vector<uint8_t>* data) {
  if (!data || data->empty()) return nullptr;
  auto doc = std::make_shared<rapidjson::Document>();
  const std::string error = json::ParseBounded(*doc, reinterpret_cast<const char*>(data->data()), data->size());
  if (!error.empty()) {
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "Model data refused: %s", error.c_str());
    return nullptr;
  }
  if (!doc->IsObject()) return nullptr;
  return doc;
}

std::shared_ptr<rapidjson::Document> ZTModelHelper::dictFromFile(const std::string& path) {
  std::vector<uint8_t> data;
  if (!ZTIsRegularFile(path)) return nullptr;
  std::error_code ignored;
  const std::string tooLarge = json::JsonFileSizeError(std::filesystem::file_size(path, ignored));
  if (!tooLarge.empty()) {
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "Model data refused (%s): %s", path.c_str(), tooLarge.c_str());
    return nullptr;
  }
  if (!ReadFile(path, data)) return nullptr;
  return dictFromData(&data);
}

void ZTModelHelper::RemoveAppTempFolder() const { RemoveItemCocoa(ZTApplicationTempFolder()); }

std::string ZTModelHelper::LocalRootFolder() { return ZTApplicationDataFolder() + "/models"; }
std::string ZTModelHelper::LocalSuperResolutionFolder() { return LocalRootFolder() + "/super_resolution"; }
std::string ZTModelHelper::LocalSuperResolutionModelFileFolder(const std::string& family) {
  return LocalSuperResolutionFolder() + "/" + family;
}
std::string ZTModelHelper::LocalInterpolationFolder() { return LocalRootFolder() + "/interpolation"; }
std::string ZTModelHelper::LocalInterpolationModelFileFolder(const std::string& family) {
  return LocalInterpolationFolder() + "/" + family;
}
std::string ZTModelHelper::LocalSuperResolutionModelFileCfgJsonPath(const std::string& family) {
  return LocalSuperResolutionModelFileFolder(family) + "/config.json";
}
std::string ZTModelHelper::LocalInterpolationModelFileCfgJsonPath(const std::string& family) {
  return LocalInterpolationModelFileFolder(family) + "/config.json";
}
std::string ZTModelHelper::LocalSuperResolutionCfgJsonPath() { return LocalSuperResolutionFolder() + "/config.json"; }
std::string ZTModelHelper::LocalInterpolationCfgJsonPath() { return LocalInterpolationFolder() + "/config.json"; }
std::string ZTModelHelper::LocalServCfgJsonPath() { return ZTApplicationDataFolder() + "/serv.json"; }

bool ZTModelHelper::IsModelFilePresent(const std::string& path) {
  std::error_code ec;
  if (!ZTIsRegularFile(path)) return false;
  uintmax_t size = std::filesystem::file_size(path, ec);
  return !ec && size > ZTMinimumModelFileSize;
}

std::shared_ptr<rapidjson::Document> ZTModelHelper::BundleUpdateInformation(const std::string& bundleFolder) {
  const char* name = bundleFolder == "models"          ? "sr_onnx_updateinfo.json"
                     : bundleFolder == "interpolation" ? "ip_onnx_updateinfo.json"
                                                       : nullptr;
  return name ? dictFromFile(BundlePath() + "/config/" + name) : nullptr;
}

bool ZTModelHelper::SyncWriteToFile(const std::vector<uint8_t>& data, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.flush();
  return static_cast<bool>(out);
}

std::set<std::string> ZTModelHelper::FilesGivenToStore(const std::string& folder,
                                                      const rapidjson::Value* bundledModels) {
  const std::string catalogue = folder + "/config.json";
  if (!ZTIsRegularFile(catalogue)) return {};
  std::string failure;
  auto local = ReadStoreCatalogue(catalogue, failure);
  std::set<std::string> given;
  if (!local) return given;
  auto seeded = local->FindMember(kSeededMember);
  const rapidjson::Value* record = seeded != local->MemberEnd() ? &seeded->value : nullptr;
  const rapidjson::Value& models = (*local)["models"];
  for (auto it = models.MemberBegin(); it != models.MemberEnd(); ++it)
    if (IsGivenEntry(record, it->name, it->value, bundledModels, folder)) given.insert(it->value[0].GetString());
  return given;
}

bool ZTModelHelper::IsStoreCatalogueUnreadable(const std::string& folder) {
  const std::string catalogue = folder + "/config.json";
  if (!NotRegularFileReason(catalogue).empty()) return true;
  if (!ZTIsRegularFile(catalogue)) return false;
  std::string failure;
  return !ReadStoreCatalogue(catalogue, failure);
}

std::optional<StoreNotice> ZTModelHelper::SeedOnnxFamily(const std::string& bundleFolder,
                                                         const std::string& destination, bool copyModelFiles,
                                                         std::vector<ZTModelFileMend>* mended) const {
  std::string destinationCfg = destination + "/config.json";
  std::string source = BundlePath() + "/" + bundleFolder;
  std::string sourceCfg = source + "/config.json";
  CreateFolder(destination);
  std::error_code ec;
  const std::shared_ptr<rapidjson::Document> updateInformation = BundleUpdateInformation(bundleFolder);
  const std::shared_ptr<rapidjson::Document> shippedModels = dictFromFile(sourceCfg);
  const rapidjson::Value noModels(rapidjson::kObjectType);
  const rapidjson::Value* shippedList = &noModels;
  if (shippedModels && shippedModels->HasMember("models") && (*shippedModels)["models"].IsObject())
    shippedList = &(*shippedModels)["models"];
  BundlePackages packages(source, *shippedList, updateInformation.get());
  // A folder or a pipe where the catalogue should be is no catalogue: a store that cannot be read.
  std::string failure = NotRegularFileReason(destinationCfg);
  if (failure.empty() && ZTIsRegularFile(destinationCfg)) {
    if (!copyModelFiles) return std::nullopt;
    auto bundled = dictFromFile(sourceCfg);
    if (!bundled || !bundled->HasMember("models") || !(*bundled)["models"].IsObject()) return std::nullopt;
    auto local = ReadStoreCatalogue(destinationCfg, failure);
    if (local) {
      MergeBundleRelease(*local, *bundled, packages, destination, mended);
      MendBundlesFiles((*local)["models"], &(*local)[kSeededMember], (*bundled)["models"], packages, destination, true,
                       mended);
      return std::nullopt;
    }
  }
  std::optional<StoreNotice> unread;
  if (!failure.empty()) {
    // Kept aside as every store of the program is, and the user told; the fresh catalogue below
    // then brings back every model file the store lacks.
    unread = KeepStoreAside(destinationCfg, "The list of the AI models that ship with Zentiq", failure);
    if (unread->keptPath.empty()) {
      // Left where it is and not written this run; the bundle's models still work from the
      // files the store lacks, put back beside it. What is there stays, whoever put it there.
      if (copyModelFiles) CopyMissingItems(packages, source, destination);
      return unread;
    }
  }
  // The store's catalogue is the bundle's, with the record that all of its entries are the bundle's.
  auto bundled = dictFromFile(sourceCfg);
  const bool listed = bundled && bundled->HasMember("models") && (*bundled)["models"].IsObject();
  if (listed) {
    rapidjson::Value record((*bundled)["models"], bundled->GetAllocator());
    bundled->RemoveMember(kSeededMember);
    bundled->AddMember(rapidjson::StringRef(kSeededMember), record, bundled->GetAllocator());
    WriteCatalogue(*bundled, destinationCfg);
  } else {
    std::filesystem::copy_file(sourceCfg, destinationCfg, ec);
  }
  if (!copyModelFiles) return unread;
  // After a catalogue that could not be read, nothing says whose the store's files are: under every
  // name the fresh catalogue gives as the bundle's, whatever is not the bundle's file goes aside.
  if (unread && listed) KeepAsideWhatIsNotTheBundles((*bundled)["models"], source, destination, *unread);
  CopyMissingItems(packages, source, destination);
  if (listed)
    MendBundlesFiles((*bundled)["models"], &(*bundled)[kSeededMember], (*bundled)["models"], packages, destination,
                     false, mended);
  return unread;
}
