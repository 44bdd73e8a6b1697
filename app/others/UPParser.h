#pragma once
// UPParser: one update log, the document an "upgradelog" address of the update information
// (model_mgr/ZTUpdateInformation.h) serves:
//   {"version": "1.2.0", "date": "2027-01-15", "notes": ["Faster preview", ...], "download": "https://..."}
// "version" is required: one to four numbers separated by dots, each of at most nine digits.
// "notes" may also be one text; "download" counts only as an http or https address. Notes are
// kept up to kMaxNotes lines of kMaxNoteChars characters each: the rest is dropped.
//
// Threads: a record is immutable once read; the fetch blocks its caller.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ZTFetchLimits;
struct ZTUpgradeLogEntry;

class UPParser {
 public:
  static constexpr size_t kMaxNotes = 200;
  static constexpr size_t kMaxNoteChars = 2000;

  // The record of an update log, compared with the running version; null when the data is no
  // update log (the reason in error when given).
  static std::shared_ptr<UPParser> initWithData(const std::vector<uint8_t>& data, const std::string& runningVersion,
                                                std::string* error = nullptr);
  // The first of addresses whose update log reads; null when none does (error: the last reason).
  static std::shared_ptr<UPParser> fetch(const std::vector<std::string>& addresses, const std::string& runningVersion,
                                         const ZTFetchLimits& limits, std::string* error = nullptr);

  // Whether the version read is newer than the running one (false when the running one is no
  // version).
  bool foundNewVerion() const;

  // The numbers of a version text; none when it is not one.
  static std::optional<std::vector<uint32_t>> ParseVersion(const std::string& text);
  // Below, at or above 0 as a is older than, the same as or newer than b ("1.2" is "1.2.0").
  static int CompareVersions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

  std::string version;
  std::string runningVersion;
  std::string date;
  std::string download;
  std::vector<std::string> notes;
};

// The background check: the update information's "upgradelog" entry for the language, then the
// first update log it lists that reads. Both within limits.
struct ZTUpdateCheckResult {
  std::optional<std::string> homePage;  // set when the update information was read
  std::shared_ptr<UPParser> info;       // null when no update log was read
};
ZTUpdateCheckResult ZTCheckForUpdate(const std::vector<std::string>& updateInfoAddresses, const std::string& language,
                                     const std::string& runningVersion, const ZTFetchLimits& limits);
