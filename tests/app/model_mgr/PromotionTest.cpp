// The promotion check against a local server: the record fetched, kept in the user defaults and
// announced; the kept record used when no promotion address answers; nothing fetched without
// servers; bodies beyond the bound refused.
#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "Base/CJsonConfigurations.h"
#include "Utilities/ZTMainQueue.h"
#include "app/model_mgr/ModelMgrTestSupport.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTPromotion.h"
#include "support/TestHttpServer.h"

namespace {

ZTServUrlList::Random First() {
  return [] { return 0u; };
}

// A bundle whose server list names the given roots, a data home and user defaults of its own,
// and the promotion notifications seen.
struct PromotionSetup {
  explicit PromotionSetup(const std::vector<std::string>& roots) {
    std::string list;
    for (const std::string& root : roots) list += (list.empty() ? "\"" : ",\"") + root + "\"";
    WriteText(bundle / "config/serv_config.json", R"({"models":{"urls":[)" + list + "]}}");
    defaults->Load(home.Path() + "/defaults.json");
    QObject::connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, &receiver,
                     [this](const QString& name) {
                       if (name == kZTPromotionDataPreparedNotification) ++posted;
                     });
  }
  TempFolder bundle;
  TempFolder home;
  ScopedEnv dataHome{"XDG_DATA_HOME", home.Path()};
  std::unique_ptr<CJsonConfigurations> defaults{CJsonConfigurations::Create()};
  QObject receiver;
  int posted = 0;
};

const char* kDocument = R"({"id":"winter","title":"Winter offer","link":"https://example.test/offer",
  "image":"https://example.test/offer.png","start":"2026-12-01","end":"2026-12-31"})";

}  // namespace

TEST(Promotion, FetchedRecordIsKeptAnnouncedAndUsedWhenTheServersFail) {
  testnet::TestHttpServer server;
  server.Set("/root/updateinfo.json",
             {R"({"promotion":{"de":[")" + server.URL("/de.json") + R"("],"en":[")" + server.URL("/gone.json") +
              R"(",")" + server.URL("/offer.json") + R"("]}})"});
  server.Set("/gone.json", {"not here", "", 404});
  server.Set("/offer.json", {kDocument});
  PromotionSetup setup({server.URL("/root/")});
  ZTModelData data(setup.bundle.Path(), First());

  // "en-GB" takes the "en" list: the missing document is skipped, the next one wins.
  data.checkPromotion("3.2", *setup.defaults, "en-GB");
  ZTPumpMainQueue();
  std::shared_ptr<ZTPromotion> record = data.promotionInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, "Winter offer");
  EXPECT_EQ(record->version, "3.2");
  EXPECT_TRUE(record->currentPromotionAvailable("2026-12-17"));
  EXPECT_FALSE(record->currentPromotionAvailable("2027-01-01"));
  EXPECT_EQ(setup.posted, 1);
  EXPECT_EQ(server.Requests("GET", "/de.json").size(), 0u);
  std::shared_ptr<ZTPromotion> kept = ZTPromotion::decode(setup.defaults->GetString(kZTPromotionLocalFile, ""));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->link, "https://example.test/offer");
  EXPECT_EQ(kept->endDate, "2026-12-31");

  // Every promotion address fails now: a new run takes the kept record and announces it.
  server.Set("/offer.json", {"", "", 500});
  ZTModelData later(setup.bundle.Path(), First());
  later.checkPromotion("", *setup.defaults, "en");
  ZTPumpMainQueue();
  ASSERT_TRUE(later.promotionInfo());
  EXPECT_EQ(later.promotionInfo()->identifier, "winter");
  EXPECT_EQ(setup.posted, 2);
}

TEST(Promotion, NothingIsFetchedWithoutServersAndOversizedBodiesAreRefused) {
  testnet::TestHttpServer server;
  PromotionSetup empty({});
  ZTModelData data(empty.bundle.Path(), First());
  data.checkPromotion("", *empty.defaults, "en");
  ZTPumpMainQueue();
  EXPECT_FALSE(data.promotionInfo());
  EXPECT_EQ(empty.posted, 0);
  EXPECT_TRUE(server.Requests().empty());

  // An update information beyond the bound is not read, so no promotion address is fetched.
  server.Set("/big/updateinfo.json",
             {R"({"promotion":{"en":[")" + server.URL("/offer.json") + R"("]},"pad":")" +
              std::string(kZTMaxFetchedBytes, 'x') + "\"}"});
  server.Set("/offer.json", {kDocument});
  std::string error;
  EXPECT_FALSE(ZTFetchURLData(server.URL("/big/updateinfo.json"), &error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  EXPECT_FALSE(ZTFetchPromotionInfo({server.URL("/big")}, "en"));
  EXPECT_TRUE(server.Requests("GET", "/offer.json").empty());
}
