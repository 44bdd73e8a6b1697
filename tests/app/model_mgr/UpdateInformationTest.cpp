// The update information and the update log against a local server: the language's entry, where
// the document comes from, what a server may send (garbage, the wrong types, too much, nothing at
// all) and how the fetches stop at their deadline or when cancelled.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Base/CJsonConfigurations.h"
#include "app/model_mgr/ModelMgrTestSupport.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTPromotion.h"
#include "model_mgr/ZTUpdateInformation.h"
#include "others/UPParser.h"
#include "support/TestHttpServer.h"

namespace updateinfotest {

using Clock = std::chrono::steady_clock;

// Copies the characters one by one into bytes, so the empty text of the version table becomes an
// empty vector.
std::vector<uint8_t> LogBytes(const std::string& text) { return {text.begin(), text.end()}; }

using testnet::SilentPort;

// One row of the version table. newer is read only when reads is true, because the loop moves on
// once a document has been refused.
struct VersionCase {
  const char* document;
  const char* running;
  bool reads;
  bool newer;
};

}  // namespace updateinfotest

using namespace updateinfotest;

TEST(UpdateLog, ReadsOnlyUpdateLogsAndComparesTheirVersionWithTheRunningOne) {
  // The brackets balance, so the text is well-formed JSON, 200 levels deep. The string has to stay
  // alive as long as the table, whose last row keeps only the pointer from c_str().
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const VersionCase cases[] = {
      {R"({"version":"0.2.0"})", "0.1.0", true, true},
      {R"({"version":"0.1"})", "0.1.0", true, false},          // "0.1" is "0.1.0"
      {R"({"version":"0.1.0.1"})", "0.1.0", true, true},
      {R"({"version":"0.10.0"})", "0.9.9", true, true},        // numbers, not text
      {R"({"version":"0.0.9"})", "0.1.0", true, false},
      {R"({"version":"1.0.0"})", "", true, false},             // no running version: never newer
      {R"({"version":"1.0.0"})", "dev", true, false},
      {R"({"version":"1.x"})", "0.1.0", false, false},
      {R"({"version":"1.2.3.4.5"})", "0.1.0", false, false},
      {R"({"version":"9999999999"})", "0.1.0", false, false},  // more than nine digits
      {R"({"version":2})", "0.1.0", false, false},
      {R"({"version":""})", "0.1.0", false, false},
      {R"(["version","9.0"])", "0.1.0", false, false},
      {"not json", "0.1.0", false, false},
      {"", "0.1.0", false, false},
      {deep.c_str(), "0.1.0", false, false},
  };
  for (const VersionCase& c : cases) {
    // The trace takes the first 40 characters of the document, which keeps the row of 400 brackets
    // readable.
    SCOPED_TRACE(std::string(c.document).substr(0, 40) + " against " + c.running);
    std::string error;
    std::shared_ptr<UPParser> info = UPParser::initWithData(LogBytes(c.document), c.running, &error);
    EXPECT_EQ(static_cast<bool>(info), c.reads) << error;
    if (!info) {
      // A refusal has to come with a reason. The loop then continues, since there is no parsed log
      // whose version could be compared.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(info->foundNewVerion(), c.newer);
  }

  // Notes as a list or one text; other values and non-text elements are left out, long ones cut.
  auto info = UPParser::initWithData(
      LogBytes(R"({"version":"1.0","notes":["Faster",3,{"a":1},")" + std::string(5000, 'x') +
            R"("],"download":"file:///etc/passwd","date":"2027-01-15"})"),
      "0.1.0");
  ASSERT_TRUE(info);
  // Of the four elements the number 3 and the object are dropped. "Faster" and the text of 5000
  // characters stay, in their order.
  ASSERT_EQ(info->notes.size(), 2u);
  EXPECT_EQ(info->notes[0], "Faster");
  EXPECT_EQ(info->notes[1].size(), UPParser::kMaxNoteChars);
  EXPECT_TRUE(info->download.empty()) << "only web pages may be offered for download";
  EXPECT_EQ(info->date, "2027-01-15");
  // A plain text becomes a list with one note, and an https address is kept where the file address
  // above was emptied.
  info = UPParser::initWithData(LogBytes(R"({"version":"1.0","notes":"One line","download":"https://x.test/get"})"), "0.1");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->notes, std::vector<std::string>{"One line"});
  EXPECT_EQ(info->download, "https://x.test/get");
}

TEST(UpdateInformation, TakesTheLanguagesEntryFromTheFirstDocumentThatHasOne) {
  testnet::TestHttpServer server;
  server.Set("/a/updateinfo.json", {R"({"promotion":{"en":[]}})"});  // no "upgradelog": the next one
  // The "de" list mixes in a number and an ftp address, which must not come back with the entry.
  // "homepage" has no "zh", so zh-Hans takes its log from "zh" but its home page from "en": the
  // two tables are looked up separately.
  server.Set("/b/updateinfo.json",
             {R"({"homepage":{"de":"https://zentiq.test/de","en":"https://zentiq.test/"},
                 "upgradelog":{"de":[")" + server.URL("/de.json") + R"(",7,"ftp://x.test/log"],
                               "zh":[")" + server.URL("/zh.json") + R"("],
                               "en":[")" + server.URL("/en.json") + R"("]}})"});
  // One root ends in a slash and the other does not; both must give a single slash before
  // updateinfo.json. The empty second argument means that the settings name no address.
  const std::vector<std::string> addresses = ZTUpdateInfoAddresses({server.URL("/a/"), server.URL("/b")}, "");
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[1], server.URL("/b/updateinfo.json"));

  // log is a std::string because the address is put together at run time from the test server's
  // URL, while the home pages are fixed text.
  struct LanguageCase {
    const char* language;
    std::string log;
    const char* home;
  } cases[] = {
      {"de", server.URL("/de.json"), "https://zentiq.test/de"},
      {"DE", server.URL("/de.json"), "https://zentiq.test/de"},
      {"zh-Hans", server.URL("/zh.json"), "https://zentiq.test/"},  // a key the code begins with
      {"fr", server.URL("/en.json"), "https://zentiq.test/"},       // else "en"
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.language);
    // Both addresses are passed for each language. The document under /a has no "upgradelog", so
    // an entry can only come from /b, and finding one shows that the fetch went on.
    std::optional<ZTUpgradeLogEntry> entry = ZTFetchUpgradeLog(addresses, c.language, ZTFetchLimits::Within(std::chrono::seconds(10)));
    ASSERT_TRUE(entry);
    // Non-text and non-web addresses are left out.
    EXPECT_EQ(entry->addresses, std::vector<std::string>{c.log});
    EXPECT_EQ(entry->homePage, c.home);
  }

  // The settings' address comes alone, before the servers; one that is no web address is not used.
  EXPECT_EQ(ZTUpdateInfoAddresses({server.URL("/a")}, server.URL("/own.json")), std::vector<std::string>{server.URL("/own.json")});
  EXPECT_EQ(ZTUpdateInfoAddresses({server.URL("/a")}, "file:///etc/passwd"), std::vector<std::string>{server.URL("/a/updateinfo.json")});
  // With neither servers nor a settings address the list is empty rather than an error; an update
  // check given such a list returns without a home page.
  EXPECT_TRUE(ZTUpdateInfoAddresses({}, "").empty());
}

TEST(UpdateInformation, RefusesWhatIsNoUpdateInformationWithAReason) {
  testnet::TestHttpServer server;
  // reason is a fragment to be found in the error text, so the rest of the message may change
  // freely. The padding of the "too large" row alone is kZTMaxFetchedBytes long, so the JSON
  // around it takes the body over the bound.
  struct BadCase {
    const char* name;
    testnet::ServedFile served;
    const char* reason;
  } cases[] = {
      {"status", {"gone", "", 500}, "HTTP status 500"},
      {"garbage", {"<html>not json</html>"}, "JSON"},
      {"array", {R"([{"upgradelog":{}}])"}, "no JSON object"},
      {"log is a list", {R"({"upgradelog":["http://x.test/log"]})"}, "no \"upgradelog\" table"},
      {"too deep", {std::string(300, '[') + std::string(300, ']')}, "nested deeper"},
      {"too large", {R"({"upgradelog":{},"pad":")" + std::string(kZTMaxFetchedBytes, 'x') + "\"}"}, "larger than"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row replaces what the same path serves, so one server does for the whole table. Only
    // one address is asked, and the error therefore belongs to this row's document.
    server.Set("/updateinfo.json", c.served);
    std::string error;
    EXPECT_FALSE(ZTFetchUpgradeLog({server.URL("/updateinfo.json")}, "en", ZTFetchLimits::Within(std::chrono::seconds(10)), &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // A table without an entry for the language or "en", or entries that are not web addresses.
  for (const char* document : {R"({"upgradelog":{"de":["http://x.test/de"]}})", R"({"upgradelog":{"en":"http://x.test/en"}})",
                               R"j({"upgradelog":{"en":["javascript:alert(1)"]}})j"}) {
    // The language asked for is "fr", so each document is searched for "fr" and then "en". The
    // third one needs the raw string delimiter j, because the characters )" after alert(1 would
    // end a plain raw string.
    SCOPED_TRACE(document);
    server.Set("/updateinfo.json", {document});
    EXPECT_FALSE(ZTFetchUpgradeLog({server.URL("/updateinfo.json")}, "fr", ZTFetchLimits::Within(std::chrono::seconds(10))));
  }
}

TEST(UpdateInformation, ASilentServerIsLeftAtTheDeadlineOrWhenCancelled) {
  SilentPort silent;
  auto started = Clock::now();
  std::string error;
  EXPECT_FALSE(ZTFetchUpgradeLog({silent.URL("/updateinfo.json"), silent.URL("/again.json")}, "en",
                                 ZTFetchLimits::Within(std::chrono::milliseconds(800)), &error));
  // One deadline for the whole check, not one per address.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500));
  EXPECT_NE(error.find("no "), std::string::npos) << error;

  // The limits get a pointer to this flag, so it has to outlive the fetch and the thread that sets
  // it. It is atomic because the two run at the same time.
  std::atomic<bool> cancel{false};
  // The clock starts anew, so the time spent on the first fetch does not count against the bound
  // of the second.
  started = Clock::now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  // The deadline is 60 seconds away, so a return within 3 seconds can only come from the flag,
  // which is set after 300 milliseconds.
  EXPECT_FALSE(UPParser::fetch({silent.URL("/log.json")}, "0.1.0", ZTFetchLimits::Within(std::chrono::seconds(60), &cancel), &error));
  // The thread has to be joined before it goes out of scope: destroying a joinable std::thread
  // ends the program.
  stopper.join();
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3000));
  // The error still held the first fetch's reason, so the exact text also shows that the second
  // fetch replaced it.
  EXPECT_EQ(error, "cancelled");
}

TEST(UpdateInformation, TheCheckReadsTheFirstUpdateLogThatReadsAndThePromotionUsesTheSettingsAddress) {
  testnet::TestHttpServer server;
  server.Set("/info.json", {R"({"upgradelog":{"en":[")" + server.URL("/broken.json") + R"(",")" + server.URL("/log.json") +
                            R"("]},"promotion":{"en":[")" + server.URL("/offer.json") + R"("]}})"});
  // This log is fetched without trouble and is valid JSON but has no version, so it is passed over
  // because it does not parse as an update log, not because of its HTTP status.
  server.Set("/broken.json", {R"({"notes":["no version"]})"});
  server.Set("/log.json", {R"({"version":"0.3.0","notes":["Faster preview"]})"});
  server.Set("/offer.json", {R"({"id":"p","title":"Offer","link":"https://x.test/offer"})"});

  ZTUpdateCheckResult result = ZTCheckForUpdate({server.URL("/info.json")}, "en", "0.1.0", ZTFetchLimits::Within(std::chrono::seconds(10)));
  ASSERT_TRUE(result.info);
  EXPECT_TRUE(result.info->foundNewVerion());
  EXPECT_EQ(result.info->notes, std::vector<std::string>{"Faster preview"});
  // The optional tells two outcomes apart. Set but empty means that a document was read and names
  // no home page; not set, as in the check without addresses below, means that no document was
  // read.
  ASSERT_TRUE(result.homePage);
  EXPECT_TRUE(result.homePage->empty());
  // Nothing known, nothing fetched.
  server.Set("/log.json", {"", "", 404});
  EXPECT_FALSE(ZTCheckForUpdate({}, "en", "0.1.0", ZTFetchLimits::Within(std::chrono::seconds(10))).homePage);

  // The promotion reads the same document from the address of the user defaults, with no servers.
  TempFolder bundle, home;
  // Declared after the folders, so it is destroyed before the folder whose path it put into the
  // environment.
  ScopedEnv dataHome("XDG_DATA_HOME", home.Path());
  // The server list is empty, so the update information can only be reached through the address
  // stored in the user defaults.
  WriteText(bundle / "config/serv_config.json", R"({"models":{"urls":[]}})");
  std::unique_ptr<CJsonConfigurations> defaults(CJsonConfigurations::Create());
  defaults->Load(home.Path() + "/defaults.json");
  defaults->SetString(kZTUpdateInfoURLKey, server.URL("/info.json"));
  ZTModelData data(bundle.Path(), [] { return 0u; });
  // The record is read right after this call, with no pumping of the main queue: it has to be in
  // place when checkPromotion returns.
  data.checkPromotion("0.3.0", *defaults, "en");
  ASSERT_TRUE(data.promotionInfo());
  EXPECT_EQ(data.promotionInfo()->title, "Offer");
  // The served offer has no version; this one is the first argument of checkPromotion, stored with
  // the record.
  EXPECT_EQ(data.promotionInfo()->version, "0.3.0");
}
