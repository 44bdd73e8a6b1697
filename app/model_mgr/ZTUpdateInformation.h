#pragma once
// The update information: one JSON document that the promotion check and the update check read,
//   {"homepage":   {"<language>": "<http or https address of the product's page>", ...},
//    "upgradelog": {"<language>": ["<update log address>", ...], ...},
//    "promotion":  {"<language>": ["<promotion document address>", ...], ...}}
// every entry optional. Where it comes from: the address the user settings keep under
// "UpdateInfoURL" when there is one, else "<root>/updateinfo.json" of each root of the model
// servers' list, in list order. Both ship empty, so a fresh installation fetches nothing.
//
// A language's entry of a table: the exact (lower-cased) code, else the first key that the code
// begins with, else "en". Every fetch is bounded in size (kZTMaxFetchedBytes), parsed by the
// bounded JSON reader, and stops at the deadline or when the cancel flag is set.
//
// Threads: the fetches block their caller (run them off the main thread); the rest is pure.

#include <rapidjson/fwd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kZTUpdateInfoURLKey = "UpdateInfoURL";
// Addresses a list may name that are tried: a document cannot keep a check busy for long.
inline constexpr size_t kZTMaxListedAddresses = 8;

// How long the fetches of one check may take together, and the flag that stops them early.
struct ZTFetchLimits {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::atomic<bool>* cancel = nullptr;

  static ZTFetchLimits Within(std::chrono::milliseconds time, const std::atomic<bool>* cancel = nullptr) {
    return {std::chrono::steady_clock::now() + time, cancel};
  }
  // Milliseconds left; 0 once the deadline passed or the flag is set.
  long RemainingMs() const;
};

// A GET of at most kZTMaxFetchedBytes within the limits, without the application's proxy: the
// body of a 200 answer, or none with the reason in error ("no answer within N s", "cancelled",
// ...). Logs a failure at information level.
std::optional<std::vector<uint8_t>> ZTFetchWithin(const std::string& url, const ZTFetchLimits& limits,
                                                  std::string* error = nullptr);

// The document addresses to try, in order: settingsAddress alone when it is an http or https
// address, else "<root>/updateinfo.json" of each root.
std::vector<std::string> ZTUpdateInfoAddresses(const std::vector<std::string>& serverRoots,
                                               const std::string& settingsAddress);
// The application's: its user settings and the servers' list of its model data.
std::vector<std::string> ZTUpdateInfoAddresses();

// The first document of addresses that is a JSON object holding an object under key; null when
// none does (error: the last failure's reason, when given).
std::shared_ptr<rapidjson::Document> ZTFetchUpdateInfo(const std::vector<std::string>& addresses, const char* key,
                                                       const ZTFetchLimits& limits, std::string* error = nullptr);

// The language's entry of a table (an object keyed by language code); null when none fits.
const rapidjson::Value* ZTLanguageEntry(const rapidjson::Value& table, const std::string& language);
// The texts of an entry that is a list, in order; nothing for any other value.
std::vector<std::string> ZTTextList(const rapidjson::Value* entry);
// Whether text is an http or https address with a host.
bool ZTIsWebAddress(const std::string& text);

// What the update check takes from the update information for one language.
struct ZTUpgradeLogEntry {
  std::vector<std::string> addresses;  // of the update log, http or https, at most kZTMaxListedAddresses
  std::string homePage;                // http or https; empty when the document names none
};
// The entry of a parsed update information; none without an "upgradelog" entry that lists an
// http or https address for the language.
std::optional<ZTUpgradeLogEntry> ZTReadUpgradeLog(const rapidjson::Value& document, const std::string& language);
// Fetches the update information and reads its "upgradelog" entry for the language.
std::optional<ZTUpgradeLogEntry> ZTFetchUpgradeLog(const std::vector<std::string>& addresses,
                                                   const std::string& language, const ZTFetchLimits& limits,
                                                   std::string* error = nullptr);
