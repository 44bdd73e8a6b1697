#include "model_mgr/ZTPromotion.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QDate>
#include <QLocale>

#include <cctype>

#include "Base/LogSink.h"
#include "fs/BoundedJson.h"
#include "network/ZTCurl.h"

namespace {

struct BoundedBody {
  std::vector<uint8_t> bytes;
  bool tooLong = false;
};

size_t AppendBounded(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<BoundedBody*>(out);
  const size_t n = size * count;
  if (body->bytes.size() + n > kZTMaxFetchedBytes) {
    body->tooLong = true;
    return 0;  // ends the transfer
  }
  body->bytes.insert(body->bytes.end(), data, data + n);
  return n;
}

bool ParseObject(const std::vector<uint8_t>& data, rapidjson::Document& doc) {
  if (data.empty()) return false;
  const std::string error = json::ParseBounded(doc, reinterpret_cast<const char*>(data.data()), data.size());
  return error.empty() && doc.IsObject();
}

std::string Text(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsString() ? member->value.GetString() : std::string();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A plain date: "YYYY-MM-DD" compares as text.
bool IsDay(const std::string& text) { return QDate::fromString(QString::fromStdString(text), Qt::ISODate).isValid(); }

}  // namespace

std::shared_ptr<ZTPromotion> ZTPromotion::initWithData(const std::vector<uint8_t>& data, const std::string& version) {
  auto promotion = std::make_shared<ZTPromotion>();
  promotion->version = version;
  rapidjson::Document doc;
  if (ParseObject(data, doc)) {
    promotion->identifier = Text(doc, "id");
    promotion->title = Text(doc, "title");
    promotion->link = Text(doc, "link");
    promotion->image = Text(doc, "image");
    promotion->startDate = Text(doc, "start");
    promotion->endDate = Text(doc, "end");
  }
  return promotion;
}

std::string ZTPromotion::encode() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  const std::pair<const char*, const std::string*> fields[] = {
      {"class", nullptr},         {"id", &identifier},   {"title", &title}, {"link", &link},
      {"image", &image},          {"start", &startDate}, {"end", &endDate}, {"version", &version}};
  for (const auto& [key, value] : fields) {
    writer.Key(key);
    writer.String(value ? value->c_str() : "ZTPromotion");
  }
  writer.EndObject();
  return buffer.GetString();
}

std::shared_ptr<ZTPromotion> ZTPromotion::decode(const std::string& archive) {
  rapidjson::Document doc;
  if (!ParseObject(std::vector<uint8_t>(archive.begin(), archive.end()), doc)) return nullptr;
  // Only archives of this class are read back.
  if (Text(doc, "class") != "ZTPromotion") return nullptr;
  auto promotion = std::make_shared<ZTPromotion>();
  promotion->identifier = Text(doc, "id");
  promotion->title = Text(doc, "title");
  promotion->link = Text(doc, "link");
  promotion->image = Text(doc, "image");
  promotion->startDate = Text(doc, "start");
  promotion->endDate = Text(doc, "end");
  promotion->version = Text(doc, "version");
  return promotion;
}

bool ZTPromotion::currentPromotionAvailable() const {
  return currentPromotionAvailable(QDate::currentDate().toString(Qt::ISODate).toStdString());
}

bool ZTPromotion::currentPromotionAvailable(const std::string& today) const {
  if (title.empty() || link.empty()) return false;
  if (!startDate.empty() && (!IsDay(startDate) || today < startDate)) return false;
  if (!endDate.empty() && (!IsDay(endDate) || today > endDate)) return false;
  return true;
}

std::optional<std::vector<uint8_t>> ZTFetchURLData(const std::string& url, std::string* error) {
  BoundedBody body;
  ZTCurlPtr curl = ZTNewCurl(url, std::nullopt);
  CURLcode code = CURLE_FAILED_INIT;
  long status = 0;
  if (curl) {
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kZTMaxFetchedBytes));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBounded);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  }
  // An error page is no document: it must not replace a kept promotion.
  if (code == CURLE_OK && status == 200) return std::move(body.bytes);
  std::string reason = body.tooLong || code == CURLE_FILESIZE_EXCEEDED
                           ? "the answer is larger than " + std::to_string(kZTMaxFetchedBytes) + " bytes"
                       : code != CURLE_OK ? curl_easy_strerror(code)
                                          : "HTTP status " + std::to_string(status);
  LogPrint(LOG_INFO, "./model_mgr", __LINE__, "'%s' fetch failed: %s", url.c_str(), reason.c_str());
  if (error != nullptr) *error = reason;
  return std::nullopt;
}

std::optional<std::vector<std::string>> ZTFetchPromotionInfo(const std::vector<std::string>& serverRoots,
                                                             const std::string& language) {
  const std::string wanted = Lower(language);
  for (const std::string& root : serverRoots) {
    std::string url = root;
    while (!url.empty() && url.back() == '/') url.pop_back();
    std::optional<std::vector<uint8_t>> data = ZTFetchURLData(url + "/updateinfo.json");
    rapidjson::Document doc;
    if (!data || !ParseObject(*data, doc)) continue;
    auto promotion = doc.FindMember("promotion");
    if (promotion == doc.MemberEnd() || !promotion->value.IsObject()) continue;
    const rapidjson::Value& entries = promotion->value;
    const rapidjson::Value* chosen = nullptr;
    auto exact = entries.FindMember(wanted.c_str());
    if (exact != entries.MemberEnd()) chosen = &exact->value;
    for (auto it = entries.MemberBegin(); !chosen && it != entries.MemberEnd(); ++it) {
      const std::string key = Lower(it->name.GetString());
      if (!key.empty() && wanted.rfind(key, 0) == 0) chosen = &it->value;
    }
    if (!chosen) {
      auto english = entries.FindMember("en");
      if (english != entries.MemberEnd()) chosen = &english->value;
    }
    std::vector<std::string> addresses;
    if (chosen && chosen->IsArray()) {
      for (const auto& address : chosen->GetArray())
        if (address.IsString()) addresses.emplace_back(address.GetString());
    }
    return addresses;
  }
  return std::nullopt;
}

std::string ZTPreferredLanguage() {
  const QStringList languages = QLocale::system().uiLanguages();
  return languages.isEmpty() ? std::string("en") : Lower(languages.first().toStdString());
}
