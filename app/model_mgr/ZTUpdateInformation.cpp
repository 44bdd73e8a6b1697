#include "model_mgr/ZTUpdateInformation.h"

#include <rapidjson/document.h>

#include <QUrl>

#include <algorithm>

#include "Base/LogSink.h"
#include "Utilities/ZTUserDefaults.h"
#include "fs/BoundedJson.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTModelHelper.h"
#include "model_mgr/ZTPromotion.h"

long ZTFetchLimits::RemainingMs() const {
  if (cancel != nullptr && cancel->load()) return 0;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<long>(left) : 0;
}

std::optional<std::vector<uint8_t>> ZTFetchWithin(const std::string& url, const ZTFetchLimits& limits,
                                                  std::string* error) {
  std::string reason;
  std::optional<std::vector<uint8_t>> body;
  const long remaining = limits.RemainingMs();
  if (remaining <= 0) {
    reason = limits.cancel != nullptr && limits.cancel->load() ? "cancelled" : "no time left for it";
  } else {
    body = ZTModelHelper::FetchBody(url, std::nullopt, kZTMaxFetchedBytes, &reason, remaining, limits.cancel);
  }
  if (body) return body;
  LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'%s' fetch failed: %s", url.c_str(), reason.c_str());
  if (error != nullptr) *error = reason;
  return std::nullopt;
}

bool ZTIsWebAddress(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

std::vector<std::string> ZTUpdateInfoAddresses(const std::vector<std::string>& serverRoots,
                                               const std::string& settingsAddress) {
  if (!settingsAddress.empty()) {
    if (ZTIsWebAddress(settingsAddress)) return {settingsAddress};
    LogPrint(LOG_WARN, "./model_mgr", __LINE__, "%s is no http or https address, so it is not used: %s",
             kZTUpdateInfoURLKey, settingsAddress.c_str());
  }
  std::vector<std::string> addresses;
  for (std::string root : serverRoots) {
    while (!root.empty() && root.back() == '/') root.pop_back();
    addresses.push_back(root + "/updateinfo.json");
  }
  return addresses;
}

std::vector<std::string> ZTUpdateInfoAddresses() {
  ZTUserDefaults defaults;
  const ZTModelData& data = ZTModelData::inst();
  return ZTUpdateInfoAddresses(data.servList ? data.servList->remoteServList : std::vector<std::string>(),
                               defaults.GetString(kZTUpdateInfoURLKey, ""));
}

std::shared_ptr<rapidjson::Document> ZTFetchUpdateInfo(const std::vector<std::string>& addresses, const char* key,
                                                       const ZTFetchLimits& limits, std::string* error) {
  std::string reason = "no address of the update information is known";
  for (const std::string& address : addresses) {
    std::optional<std::vector<uint8_t>> data = ZTFetchWithin(address, limits, &reason);
    if (!data) continue;
    auto doc = std::make_shared<rapidjson::Document>();
    const std::string parseError = json::ParseBounded(*doc, reinterpret_cast<const char*>(data->data()), data->size());
    if (!parseError.empty() || !doc->IsObject()) {
      reason = parseError.empty() ? "the update information is no JSON object" : parseError;
    } else {
      auto entry = doc->FindMember(key);
      if (entry != doc->MemberEnd() && entry->value.IsObject()) return doc;
      reason = std::string("the update information has no \"") + key + "\" table";
    }
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'%s' not used: %s", address.c_str(), reason.c_str());
  }
  if (error != nullptr) *error = reason;
  return nullptr;
}

const rapidjson::Value* ZTLanguageEntry(const rapidjson::Value& table, const std::string& language) {
  if (!table.IsObject()) return nullptr;
  const std::string wanted = ZTLowerASCII(language);
  for (auto it = table.MemberBegin(); it != table.MemberEnd(); ++it)
    if (ZTLowerASCII(it->name.GetString()) == wanted) return &it->value;
  for (auto it = table.MemberBegin(); it != table.MemberEnd(); ++it) {
    const std::string key = ZTLowerASCII(it->name.GetString());
    if (!key.empty() && wanted.rfind(key, 0) == 0) return &it->value;
  }
  auto english = table.FindMember("en");
  return english != table.MemberEnd() ? &english->value : nullptr;
}

std::vector<std::string> ZTTextList(const rapidjson::Value* entry) {
  std::vector<std::string> texts;
  if (entry == nullptr || !entry->IsArray()) return texts;
  for (const auto& text : entry->GetArray())
    if (text.IsString()) texts.emplace_back(text.GetString(), text.GetStringLength());
  return texts;
}

std::optional<ZTUpgradeLogEntry> ZTReadUpgradeLog(const rapidjson::Value& document, const std::string& language) {
  if (!document.IsObject()) return std::nullopt;
  auto log = document.FindMember("upgradelog");
  if (log == document.MemberEnd()) return std::nullopt;
  ZTUpgradeLogEntry entry;
  for (std::string& address : ZTTextList(ZTLanguageEntry(log->value, language))) {
    if (entry.addresses.size() == kZTMaxListedAddresses) break;
    if (ZTIsWebAddress(address)) entry.addresses.push_back(std::move(address));
  }
  if (entry.addresses.empty()) return std::nullopt;
  auto home = document.FindMember("homepage");
  if (home != document.MemberEnd()) {
    const rapidjson::Value* page = ZTLanguageEntry(home->value, language);
    if (page != nullptr && page->IsString() && ZTIsWebAddress(page->GetString())) entry.homePage = page->GetString();
  }
  return entry;
}

std::optional<ZTUpgradeLogEntry> ZTFetchUpgradeLog(const std::vector<std::string>& addresses,
                                                   const std::string& language, const ZTFetchLimits& limits,
                                                   std::string* error) {
  std::shared_ptr<rapidjson::Document> doc = ZTFetchUpdateInfo(addresses, "upgradelog", limits, error);
  if (!doc) return std::nullopt;
  std::optional<ZTUpgradeLogEntry> entry = ZTReadUpgradeLog(*doc, language);
  if (!entry && error != nullptr) *error = "the update information lists no update log address for " + language;
  return entry;
}
