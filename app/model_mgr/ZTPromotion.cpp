/*
 * Converts a promotion between JSON and an object, decides whether it may be shown on a given day,
 * and fetches promotion texts for a language. One table of keys and members drives both reading
 * and writing, so a field added there is handled by initWithData, encode and decode alike; the
 * version travels apart from it. The fetching functions go from server roots to addresses, to a
 * document, to the entry for the language, and return none when no document arrives.
 */
#include "model_mgr/ZTPromotion.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QDate>
#include <QLocale>

#include <utility>

#include "Base/LogSink.h"
#include "model_mgr/ZTModelHelper.h"
#include "model_mgr/ZTUpdateInformation.h"

namespace {

// A missing key and a value that is not a string both become empty text. The value passed must be
// a JSON object, as FindMember requires.
std::string Text(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsString() ? member->value.GetString() : std::string();
}

// The fields of a promotion document, in the archive's order.
constexpr std::pair<const char*, std::string ZTPromotion::*> kDocumentFields[] = {
    {"id", &ZTPromotion::identifier}, {"title", &ZTPromotion::title},     {"link", &ZTPromotion::link},
    {"image", &ZTPromotion::image},   {"start", &ZTPromotion::startDate}, {"end", &ZTPromotion::endDate}};

void ReadDocumentFields(const rapidjson::Value& object, ZTPromotion& promotion) {
  // Each entry pairs a key with a pointer to a member; a key absent from the document overwrites
  // its member with empty text.
  for (const auto& [key, field] : kDocumentFields) promotion.*field = Text(object, key);
}

// A plain date: "YYYY-MM-DD" compares as text.
bool IsDay(const std::string& text) { return QDate::fromString(QString::fromStdString(text), Qt::ISODate).isValid(); }

}  // namespace

std::shared_ptr<ZTPromotion> ZTPromotion::initWithData(const std::vector<uint8_t>& data, const std::string& version) {
  auto promotion = std::make_shared<ZTPromotion>();
  promotion->version = version;
  // Unreadable data still gives a promotion, holding the version alone. Without title and link, it
  // is never available.
  if (auto doc = ZTModelHelper::dictFromData(&data)) ReadDocumentFields(*doc, *promotion);
  return promotion;
}

std::string ZTPromotion::encode() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("class");
  // The mark that decode looks for; an archive without it is refused.
  writer.String("ZTPromotion");
  for (const auto& [key, field] : kDocumentFields) {
    writer.Key(key);
    writer.String((this->*field).c_str());
  }
  writer.Key("version");
  writer.String(version.c_str());
  writer.EndObject();
  return buffer.GetString();
}

std::shared_ptr<ZTPromotion> ZTPromotion::decode(const std::string& archive) {
  const std::vector<uint8_t> data(archive.begin(), archive.end());
  // Unlike initWithData, decode answers null for unreadable data.
  auto doc = ZTModelHelper::dictFromData(&data);
  // Only archives of this class are read back.
  if (!doc || Text(*doc, "class") != "ZTPromotion") return nullptr;
  auto promotion = std::make_shared<ZTPromotion>();
  ReadDocumentFields(*doc, *promotion);
  promotion->version = Text(*doc, "version");
  return promotion;
}

bool ZTPromotion::currentPromotionAvailable() const {
  return currentPromotionAvailable(QDate::currentDate().toString(Qt::ISODate).toStdString());
}

bool ZTPromotion::currentPromotionAvailable(const std::string& today) const {
  if (title.empty() || link.empty()) return false;
  // Both bounds are inclusive and an empty one is open: a promotion ending on the 31st still shows
  // that day, but not on the next. A bound that is no valid day makes it unavailable instead of
  // being ignored.
  if (!startDate.empty() && (!IsDay(startDate) || today < startDate)) return false;
  if (!endDate.empty() && (!IsDay(endDate) || today > endDate)) return false;
  return true;
}

std::optional<std::vector<uint8_t>> ZTFetchURLData(const std::string& url, std::string* error) {
  std::string reason;
  // Passes no proxy and caps the body's length. The reason is kept locally so that it can be
  // logged even when the caller gave no error pointer, and that pointer's text is left untouched
  // on success.
  std::optional<std::vector<uint8_t>> body = ZTModelHelper::FetchBody(url, std::nullopt, kZTMaxFetchedBytes, &reason);
  if (body) return body;
  LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'%s' fetch failed: %s", url.c_str(), reason.c_str());
  if (error != nullptr) *error = reason;
  return std::nullopt;
}

std::optional<std::vector<std::string>> ZTFetchPromotionInfo(const std::vector<std::string>& serverRoots,
                                                             const std::string& language) {
  return ZTFetchPromotionInfoFrom(ZTUpdateInfoAddresses(serverRoots, ""), language,
                                  ZTFetchLimits::Within(std::chrono::seconds(30)));
}

std::optional<std::vector<std::string>> ZTFetchPromotionInfoFrom(const std::vector<std::string>& addresses,
                                                                 const std::string& language,
                                                                 const ZTFetchLimits& limits) {
  std::shared_ptr<rapidjson::Document> doc = ZTFetchUpdateInfo(addresses, "promotion", limits);
  if (!doc) return std::nullopt;
  // Indexing expects the member to exist; it is the same key that was named to the fetch.
  return ZTTextList(ZTLanguageEntry((*doc)["promotion"], language));
}

std::string ZTPreferredLanguage() {
  const QStringList languages = QLocale::system().uiLanguages();
  // Only the first of the system's languages counts, lower-cased: "en-US" becomes "en-us".
  return languages.isEmpty() ? std::string("en") : ZTLowerASCII(languages.first().toStdString());
}
