#include <gtest/gtest.h>

#include "Base/MD5.h"
#include "app/model_mgr/ModelMgrTestSupport.h"
#include "dispatch/Dispatch.h"
#include "model_mgr/AIModelDownloader.h"
#include "network/ZTNetworkRequest.h"
#include "support/TestHttpServer.h"

namespace {

using testnet::ServedFile;
using testnet::TestHttpServer;

struct Outcome {
  bool finished = false;
  std::optional<ZTDownloaderError> error;
  bool Done() const { return finished || error; }
};

// The callbacks share ownership of the outcome, so one that fires after the 20-second wait still
// writes to live memory. On a timeout neither field is set, and the caller's check of finished or
// error fails.
Outcome RunDownload(MainQueue& main, const std::shared_ptr<AISingleModelDownloader>& d) {
  auto outcome = std::make_shared<Outcome>();
  d->downloadFinished = [outcome] { outcome->finished = true; };
  d->downloadFailed = [outcome](const ZTDownloaderError& e) { outcome->error = e; };
  d->start();
  main.PumpUntil([&] { return outcome->Done(); }, std::chrono::seconds(20));
  return *outcome;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A downloader that only reports what the test tells it to.
class ScriptedDownloader : public AISingleModelDownloader {
 public:
  // The URL is never requested, because start() is overridden to set a flag only.
  ScriptedDownloader(MainQueue& main, std::string name) : AISingleModelDownloader({"http://x.test/"}, name, main) {}
  void start() override { started = true; }
  void interrupt() override { interrupted = true; }
  bool started = false;
  bool interrupted = false;
};

}  // namespace

TEST(AISingleModelDownloader, TriesFromTheLastUrlAndChecksBeforeReplacing) {
  TempFolder folder;
  ScopedEnv home("XDG_DATA_HOME", folder / "data");
  MainQueue main;
  TestHttpServer server;
  std::string model(1048576, 'm');
  model[5] = 'x';
  server.Set("/ok.brp", {model, ""});
  ServedFile page{"<html>404</html>", ""};
  page.status = 404;
  server.Set("/missing.brp", page);
  const std::string unreachable = "http://127.0.0.1:1/none.brp";

  // An empty URL list yields no downloader at all, rather than one that fails on start.
  EXPECT_FALSE(AISingleModelDownloader::initModelDownloaderWithURL({}, folder / "m", main));

  // C cannot connect, B delivers; A is never asked. Exactly 1 MiB is accepted.
  auto d = AISingleModelDownloader::initModelDownloaderWithURL(
      {server.URL("/a.brp"), server.URL("/ok.brp"), unreachable}, folder / "dir/m", main);
  // The test does not create "dir" beforehand, so this also covers a destination whose parent
  // folder is absent.
  Outcome ok = RunDownload(main, d);
  EXPECT_TRUE(ok.finished);
  EXPECT_TRUE(ReadAll(folder / "dir/m") == model);
  EXPECT_TRUE(server.Requests("GET", "/a.brp").empty());

  struct Case {
    const char* name;
    std::vector<std::string> urls;
    std::string md5;
    int64_t code;
  };
  std::string right = ZTMD5HexOfData(reinterpret_cast<const uint8_t*>(model.data()), model.size());
  // URLs are taken from the end of the list, so the first case asks for missing.brp first. A
  // server that answers with a bad body ends the download, while a failed connection moves on to
  // the next URL.
  const Case cases[] = {
      {"error page is too small; no further URL", {server.URL("/ok.brp"), server.URL("/missing.brp")}, "", -120},
      {"wrong MD5", {server.URL("/ok.brp")}, std::string(32, 'f'), -120},
      {"network errors only", {unreachable}, "", -1000 - 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so the check below shows that this very failure left the old
    // file alone.
    WriteText(folder / "keep", "the model that was there");
    auto failing = AISingleModelDownloader::initModelDownloaderWithURL(c.urls, folder / "keep", main);
    failing->expectedMD5 = c.md5;
    Outcome o = RunDownload(main, failing);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, c.code) << o.error->text;
    EXPECT_EQ(ReadAll(folder / "keep"), "the model that was there");
    EXPECT_FALSE(std::filesystem::exists(folder / "keep.part"));
  }
  // The error-page case adds no request here, which proves that /ok.brp was not tried after the
  // bad answer.
  EXPECT_EQ(server.Requests("GET", "/ok.brp").size(), 2u);  // the first success and the MD5 case
  // A destination that cannot be replaced (a folder with contents) fails instead of passing.
  WriteText(folder / "blocked/inside", "x");
  auto blocked = AISingleModelDownloader::initModelDownloaderWithURL({server.URL("/ok.brp")}, folder / "blocked", main);
  Outcome refused = RunDownload(main, blocked);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, -125);
  EXPECT_TRUE(std::filesystem::exists(folder / "blocked/inside"));
  // "keep" still holds the old text from the last failing case, so this success has to replace an
  // existing file.
  auto withMd5 = AISingleModelDownloader::initModelDownloaderWithURL({server.URL("/ok.brp")}, folder / "keep", main);
  withMd5->expectedMD5 = right;
  withMd5->expectedSize = model.size();
  EXPECT_TRUE(RunDownload(main, withMd5).finished);
}

TEST(AIModelBatchDownloader, ReportsOverallProgressAndStops) {
  MainQueue main;
  auto batch = std::make_shared<AIModelBatchDownloader>(main);
  bool finished = false;
  batch->downloadFinished = [&] { finished = true; };
  batch->start();  // empty: done at once
  // There is no pump in between: an empty batch reports its end from within start().
  EXPECT_TRUE(finished);

  std::vector<std::shared_ptr<ScriptedDownloader>> items;
  // Added in reverse, because the batch takes items from the end: items[3], "a", runs first and
  // items[0], "d", would run last.
  for (const char* name : {"d", "c", "b", "a"}) {
    items.push_back(std::make_shared<ScriptedDownloader>(main, name));
    batch->addDownloader(items.back());
  }
  finished = false;
  std::vector<double> overall;
  std::vector<std::string> log;
  batch->downloadUpdate = [&](double v) { overall.push_back(v); };
  batch->downloadBeginOne = [&](const std::string& d) { log.push_back("begin " + d); };
  batch->downloadEndOne = [&](const std::string& d, bool ok) { log.push_back("end " + d + (ok ? " ok" : " failed")); };
  batch->start();
  EXPECT_TRUE(batch->haveDownloadMedia());
  ASSERT_TRUE(items[3]->started);  // consumed from the end
  // One failed item does not end the batch; the next one has started once the queue is pumped.
  items[3]->downloadFailed({-120, "x"});
  main.Pump();
  ASSERT_TRUE(items[2]->started);
  items[2]->downloadUpdate(50);
  // Items report 0 to 100, the batch 0 to 1. The failed "a" counts as done and "b" is half way: (1
  // + 0.5) / 4 = 0.375.
  EXPECT_DOUBLE_EQ(overall.back(), 0.375);
  items[2]->downloadFinished();
  main.Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"begin a", "end a failed", "begin b", "end b ok", "begin c"}));
  // "c" is the running item, so it receives the interrupt, and the batch reports its end before
  // any further pump.
  batch->interrupt();
  EXPECT_TRUE(items[1]->interrupted);
  EXPECT_TRUE(finished);
  // Gives queued work its chance to run, so that the next check would catch "d" being started
  // after the interrupt.
  main.Pump();
  EXPECT_FALSE(items[0]->started);
  EXPECT_FALSE(items[1]->downloadFinished);  // detached: its cancellation reports nothing
}
