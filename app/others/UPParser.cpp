/*
 * Finds, reads and judges an update log. ZTCheckForUpdate gets the list of log addresses for a
 * language, UPParser::fetch tries them in order, and initWithData turns the first usable answer
 * into a record. Only a bad document or version rejects a log; other fields that are missing or of
 * the wrong type are left empty. foundNewVerion later compares the two version texts kept in the
 * record.
 */
#include "others/UPParser.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "Base/LogSink.h"
#include "fs/BoundedJson.h"
#include "model_mgr/ZTUpdateInformation.h"

namespace {

// A missing member and one that is no string both give an empty text. The explicit length keeps a
// text with a zero character whole.
std::string Text(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsString()
             ? std::string(member->value.GetString(), member->value.GetStringLength())
             : std::string();
}

// The limit counts bytes. If a three-byte character starts at byte 1999, note[2000] is a
// continuation byte, so the cut steps back to 1999 and the whole character goes.
void AddNote(std::vector<std::string>& notes, std::string note) {
  if (notes.size() >= UPParser::kMaxNotes) return;
  if (note.size() > UPParser::kMaxNoteChars) {
    size_t cut = UPParser::kMaxNoteChars;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(note[cut]) & 0xc0) == 0x80) --cut;
    note.resize(cut);
  }
  notes.push_back(std::move(note));
}

}  // namespace

std::optional<std::vector<uint32_t>> UPParser::ParseVersion(const std::string& text) {
  std::vector<uint32_t> numbers;
  size_t i = 0;
  while (true) {
    size_t digits = 0;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Nine digits reach at most 999999999, which fits 32 bits, so the sum below cannot overflow.
      // Leading zeros count as digits too.
      if (++digits > 9) return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
    }
    // No digits means an empty text, a doubled dot or a dot at the end, as in "1.2."; the second
    // test refuses a fifth number.
    if (digits == 0 || numbers.size() == 4) return std::nullopt;
    numbers.push_back(value);
    if (i == text.size()) return numbers;
    if (text[i] != '.') return std::nullopt;
    ++i;
  }
}

int UPParser::CompareVersions(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // Numbers are compared by value, so 1.10 is newer than 1.9; a missing one counts as 0.
    const uint32_t x = i < a.size() ? a[i] : 0;
    const uint32_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::shared_ptr<UPParser> UPParser::initWithData(const std::vector<uint8_t>& data, const std::string& runningVersion,
                                                 std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return nullptr;
  };
  rapidjson::Document doc;
  const std::string parseError = json::ParseBounded(doc, reinterpret_cast<const char*>(data.data()), data.size());
  if (!parseError.empty()) return fail("the update log is no JSON: " + parseError);
  if (!doc.IsObject()) return fail("the update log is no JSON object");
  auto info = std::make_shared<UPParser>();
  info->version = Text(doc, "version");
  // Checked here, so a record returned from this function has a version that parses.
  // runningVersion is stored unchecked and judged in foundNewVerion.
  if (!ParseVersion(info->version)) return fail("the update log names no version");
  info->runningVersion = runningVersion;
  info->date = Text(doc, "date");
  info->download = Text(doc, "download");
  // An unusable download address is dropped without rejecting the log.
  if (!ZTIsWebAddress(info->download)) info->download.clear();
  auto notes = doc.FindMember("notes");
  if (notes != doc.MemberEnd() && notes->value.IsString()) {
    AddNote(info->notes, std::string(notes->value.GetString(), notes->value.GetStringLength()));
  } else if (notes != doc.MemberEnd()) {
    for (std::string& note : ZTTextList(&notes->value)) AddNote(info->notes, std::move(note));
  }
  return info;
}

std::shared_ptr<UPParser> UPParser::fetch(const std::vector<std::string>& addresses, const std::string& runningVersion,
                                          const ZTFetchLimits& limits, std::string* error) {
  // Stays the answer when the list is empty; otherwise each failure overwrites it, and the last
  // one is reported.
  std::string reason = "no update log address is known";
  for (const std::string& address : addresses) {
    std::optional<std::vector<uint8_t>> data = ZTFetchWithin(address, limits, &reason);
    // The fetch has been given reason to fill in; only data that arrived but did not read as a log
    // is logged below.
    if (!data) continue;
    if (std::shared_ptr<UPParser> info = initWithData(*data, runningVersion, &reason)) return info;
    LogPrint(LOG_INFO, "./others", __LINE__, "'%s' not used: %s", address.c_str(), reason.c_str());
  }
  if (error != nullptr) *error = reason;
  return nullptr;
}

bool UPParser::foundNewVerion() const {
  const std::optional<std::vector<uint32_t>> found = ParseVersion(version);
  const std::optional<std::vector<uint32_t>> running = ParseVersion(runningVersion);
  // Strictly newer: equal versions, or one that does not parse, give false.
  return found && running && CompareVersions(*found, *running) > 0;
}

ZTUpdateCheckResult ZTCheckForUpdate(const std::vector<std::string>& updateInfoAddresses, const std::string& language,
                                     const std::string& runningVersion, const ZTFetchLimits& limits) {
  ZTUpdateCheckResult result;
  if (updateInfoAddresses.empty()) return result;
  std::optional<ZTUpgradeLogEntry> entry = ZTFetchUpgradeLog(updateInfoAddresses, language, limits);
  if (!entry) return result;
  // Set before the logs are tried, so the home page is there even when none of them reads and info
  // stays null.
  result.homePage = entry->homePage;
  result.info = UPParser::fetch(entry->addresses, runningVersion, limits);
  return result;
}
