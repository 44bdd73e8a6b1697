#pragma once
// The current promotion: a record built from a promotion document that one of the promotion
// addresses of the update information serves, kept across runs in the user defaults under
// "PromotionLocalFile" and announced with "PromotionDataPreparedNotification".
//
// Update information (ZTUpdateInformation.h: the user settings' address, else
// <server root>/updateinfo.json of each root of the model server list):
//   {"promotion": {"<language>": ["<promotion document address>", ...], "en": [...]}, ...}
// Promotion document: {"id", "title", "link", "image" (texts), "start", "end" (ISO dates, each
// optional, both days included)}. Whatever a server sends is bounded: at most
// kZTMaxFetchedBytes of body, parsed by the bounded JSON reader.
//
// Threads: the fetches block their caller (the promotion check runs off the main thread); a
// record is immutable once built.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CConfigurations;
struct ZTFetchLimits;

inline constexpr const char* kZTPromotionLocalFile = "PromotionLocalFile";
inline constexpr const char* kZTPromotionDataPreparedNotification = "PromotionDataPreparedNotification";
// Far above a promotion document or update information; a larger body is refused.
inline constexpr size_t kZTMaxFetchedBytes = 1024 * 1024;

class ZTPromotion {
 public:
  // The record of a promotion document, also when it holds no current promotion; version: the
  // newest release the update check knows of, or empty.
  static std::shared_ptr<ZTPromotion> initWithData(const std::vector<uint8_t>& data, const std::string& version);
  // The archive kept in the user defaults, and the record read back from one (null when it is
  // not an archive of a record).
  std::string encode() const;
  static std::shared_ptr<ZTPromotion> decode(const std::string& archive);

  // Title and link present and today (UTC, "YYYY-MM-DD") inside the start and end days.
  bool currentPromotionAvailable() const;
  bool currentPromotionAvailable(const std::string& today) const;

  std::string identifier, title, link, image, startDate, endDate, version;
};

// A blocking GET without the application's proxy settings: the body of a 200 answer, or none (the
// reason in error when given). A body over kZTMaxFetchedBytes is refused.
std::optional<std::vector<uint8_t>> ZTFetchURLData(const std::string& url, std::string* error = nullptr);

// The promotion addresses of the update information for language (lower-cased first: the exact
// entry, else the first entry whose key the language begins with, else "en"), from the first
// server root whose update information has a "promotion" entry; none without one.
std::optional<std::vector<std::string>> ZTFetchPromotionInfo(const std::vector<std::string>& serverRoots,
                                                             const std::string& language);
// The same from the update information's own addresses (ZTUpdateInfoAddresses), within limits.
std::optional<std::vector<std::string>> ZTFetchPromotionInfoFrom(const std::vector<std::string>& addresses,
                                                                 const std::string& language,
                                                                 const ZTFetchLimits& limits);
// The first of the user's preferred languages, lower-cased ("en" without one).
std::string ZTPreferredLanguage();
