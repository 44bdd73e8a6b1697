/*
 * Drives single requests without the manager: a test sets the timing, optionally loads the held
 * bytes, runs the download on its own thread and then reads the result from the request's fields.
 * The disk store behind ZTNetworkCache links one request to the next, so tests plant bytes in it,
 * break a transfer, and check what is held and which Range the next GET asks for. Loading has to
 * come before downloading, as it supplies the offset to resume from. One test starts this same
 * program again as a child in order to kill it in mid-transfer.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <spawn.h>
#include <signal.h>

#include <thread>

#include "Base/MD5.h"
#include "app/network/NetworkTestSupport.h"
#include "network/ZTNetworkRequest.h"

extern char** environ;

namespace {

using testnet::ServedFile;
using testnet::TestHttpServer;

// Keeps the request alive after its download, so that a test can read its flags as well as its
// bytes. data() copies the bytes held in memory, not those on disk.
struct Ran {
  std::unique_ptr<ZTNetworkRequest> request;
  std::string data() const { return std::string(request->currData->begin(), request->currData->end()); }
};

// Returns when the request has ended, whether finished or failed. A fileBytes other than 0 stands
// for a length known beforehand, and the request then goes straight to the GET; with 0 it asks by
// HEAD.
Ran Download(const std::string& url, bool loadCache = true, int64_t fileBytes = 0) {
  Ran r{std::make_unique<ZTNetworkRequest>(url, std::nullopt, nullptr, nullptr)};
  r.request->timing = FastTiming();
  r.request->fileBytes = fileBytes;
  if (loadCache) r.request->_load_cache();
  r.request->_download();
  return r;
}

// Leaves the store as an earlier, broken transfer would. Bytes and ETag are saved separately, both
// under the same address.
void Hold(const std::string& url, const std::string& bytes, const std::string& etag = "") {
  ZTNetworkCache::Inst().saveCache(ZTByteBuffer(bytes.begin(), bytes.end()), url);
  ZTNetworkCache::Inst().saveETag(url, etag);
}

// Reads the store and not a request's memory, so it shows what a later request, or another process
// with the same data home, would find.
std::string Held(const std::string& url) {
  auto data = ZTNetworkCache::Inst().getCache(url);
  return std::string(data.begin(), data.end());
}

}  // namespace

TEST(NetworkCacheKey, KeysOnGrandparentParentAndFile) {
  // The buffer holds the 32 hex digits and the terminating zero.
  auto upper = [](const char* text) {
    char hex[33];
    MD5HexString(text, hex);
    return std::string(hex);
  };
  // The key is the digest of the last two folders joined by "/", then "--" and the file name.
  // Server, port, query and the folders further up do not count, which is why the two addresses
  // compared next share a key.
  EXPECT_EQ(ZTNetworkCacheKey("http://a.test/video_super_resolution/onnx/m.brp"),
            upper("video_super_resolution/onnx--m.brp"));
  // One file on two servers shares its resume data; two families' equal names do not.
  EXPECT_EQ(ZTNetworkCacheKey("http://a.test/root/video_interpolation/onnx/m.brp"),
            ZTNetworkCacheKey("https://b.test:8080/video_interpolation/onnx/m.brp?x=1"));
  EXPECT_NE(ZTNetworkCacheKey("http://a.test/video_interpolation/onnx/m.brp"),
            ZTNetworkCacheKey("http://a.test/video_super_resolution/onnx/m.brp"));
  EXPECT_EQ(ZTNetworkCacheKey("http://a.test/m.brp"), upper("//--m.brp"));
  // Hashing stops at the first zero byte. The length 5 is given because std::string would
  // otherwise cut the literal there itself, and the check would say nothing.
  EXPECT_EQ(ZTUpperMD5HexOfString(std::string("ab\0cd", 5)), upper("ab"));
}

TEST(NetworkRequest, DownloadsWholeFileWithoutRangeAndKeepsBytesOnDisk) {
  ScopedDataHome home;
  TestHttpServer server;
  std::string body = Body(100000);
  server.Set("/a/b/f.brp", {body, "\"v1\""});
  Ran r = Download(server.URL("/a/b/f.brp"));
  EXPECT_TRUE(r.request->finished);
  EXPECT_EQ(r.request->failed, 0);
  // The request was given no length, so this value was learned from the server's HEAD answer.
  EXPECT_EQ(r.request->fileBytes, 100000);
  EXPECT_EQ(r.data(), body);
  auto gets = server.Requests("GET", "/a/b/f.brp");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_FALSE(gets[0].Has("Range"));
  EXPECT_EQ(server.Requests("HEAD", "/a/b/f.brp").size(), 1u);
  // The resume store holds the bytes as they came, with their ETag.
  EXPECT_EQ(Held(server.URL("/a/b/f.brp")), body);
  EXPECT_EQ(ZTNetworkCache::Inst().getETag(server.URL("/a/b/f.brp")), "\"v1\"");
}

// Resume data that the server may or may not continue: each case ends with the whole file.
TEST(NetworkRequest, ResumesOnlyWhatTheServerContinues) {
  // One row for each way a resume can go. The number of ranges is also the number of GETs
  // expected, so an empty list means that no GET may be sent.
  struct Case {
    const char* name;
    size_t held;            // resume bytes before the download (prefix of the file)
    const char* heldETag;
    ServedFile served;      // body and etag filled below
    const char* serverETag;
    std::vector<std::string> ranges;  // the Range of each GET ("" for none)
  };
  std::string body = Body(60000, 7);
  ServedFile ignoring;
  ignoring.ignoreRange = true;
  // In the third row the held bytes carry the ETag "old" while the server has "new", so it sends
  // the whole file from byte 0 and the held 1000 bytes must be replaced. In the last row all 60000
  // bytes are held, so no GET is left to send.
  std::vector<Case> cases = {
      {"range continued", 1000, "\"e\"", {}, "\"e\"", {"bytes=1000-"}},
      {"range ignored: 200 from byte 0", 1000, "", ignoring, "", {"bytes=1000-"}},
      {"file changed: If-Range answered 200", 1000, "\"old\"", {}, "\"new\"", {"bytes=1000-"}},
      {"all held: nothing to fetch", 60000, "", {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedDataHome home;
    TestHttpServer server;
    // A copy, because the row is const and its body and ETag are filled in here.
    ServedFile served = c.served;
    served.body = body;
    served.etag = c.serverETag;
    server.Set("/f/x/m.brp", served);
    std::string url = server.URL("/f/x/m.brp");
    // A changed file keeps its length but not its bytes.
    Hold(url, std::string(c.heldETag) == "\"old\"" ? Body(c.held, 99) : body.substr(0, c.held), c.heldETag);
    Ran r = Download(url);
    EXPECT_TRUE(r.request->finished);
    EXPECT_EQ(r.request->failed, 0);
    EXPECT_TRUE(r.data() == body);
    auto gets = server.Requests("GET", "/f/x/m.brp");
    std::vector<std::string> ranges;
    for (auto& g : gets) ranges.push_back(g.Header("Range"));
    EXPECT_EQ(ranges, c.ranges);
    // Tests the first character, so it is true only for a row with an ETag. Such a row has to send
    // it as If-Range, so that the server continues the range only for an unchanged file.
    if (*c.heldETag && !gets.empty()) {
      EXPECT_EQ(gets[0].Header("If-Range"), c.heldETag);
    }
    EXPECT_TRUE(Held(url) == body);
  }
}

TEST(NetworkRequest, RangeNotSatisfiableDropsResumeDataAndRestartsOnce) {
  ScopedDataHome home;
  TestHttpServer server;
  std::string body = Body(60000, 21);
  server.Set("/r/x/m.brp", {body, ""});
  std::string url = server.URL("/r/x/m.brp");
  // 65000 foreign bytes are held, 70000 is given as the length, and the file has 60000.
  // "bytes=65000-" gets 416, so the held bytes are dropped and a GET without a Range brings the
  // real 60000. These are still short of 70000, "bytes=60000-" gets 416 again, and as the one
  // restart is used up the request fails.
  Hold(url, Body(65000, 22));
  // A length learned earlier that the file no longer has: every range beyond it gets 416.
  Ran r = Download(url, true, 70000);
  EXPECT_EQ(r.request->failed, kZTRequestOpenFailed);
  std::vector<std::string> ranges;
  for (auto& g : server.Requests("GET", "/r/x/m.brp")) ranges.push_back(g.Header("Range"));
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=65000-", "", "bytes=60000-"}));
  EXPECT_TRUE(Held(url) == body);  // the foreign bytes are gone, the real ones kept
}

TEST(NetworkRequest, ReconnectsAfterDropAndSlowTransfer) {
  ScopedDataHome home;
  TestHttpServer server;
  std::string body = Body(80000, 3);
  ServedFile dropping{body, "\"d\""};
  // Only the first connection breaks, after 30000 of the 80000 bytes. The second has to ask for
  // "bytes=30000-" and runs to the end.
  dropping.dropAfterBytes = 30000;
  dropping.dropConnections = 1;
  server.Set("/d/x/m.brp", dropping);
  ServedFile slow{body, ""};
  slow.bytesPerSecond = 40000;  // under the floor: reconnects each window
  server.Set("/s/x/m.brp", slow);

  Ran dropped = Download(server.URL("/d/x/m.brp"));
  EXPECT_TRUE(dropped.request->finished);
  EXPECT_TRUE(dropped.data() == body);
  auto gets = server.Requests("GET", "/d/x/m.brp");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].Header("Range"), "bytes=30000-");

  Ran slowed = Download(server.URL("/s/x/m.brp"));
  EXPECT_TRUE(slowed.request->finished);
  EXPECT_TRUE(slowed.data() == body);
  gets = server.Requests("GET", "/s/x/m.brp");
  // How often the slow transfer reconnects depends on timing, so only a lower bound is checked.
  ASSERT_GE(gets.size(), 2u);
  // From the second GET on, each one has to carry a Range: a reconnect that started at byte 0
  // would lose its progress each time.
  for (size_t i = 1; i < gets.size(); ++i) EXPECT_NE(gets[i].Header("Range"), "");
}

TEST(NetworkRequest, FailuresLeaveNoForeignBytes) {
  // A gets of 0 means that the number of GETs is not checked. A presetLength skips the HEAD, which
  // is how the same 404 page is met once at the HEAD and once at the GET.
  struct Case {
    const char* name;
    ServedFile served;
    int64_t presetLength;  // 0: asked by HEAD
    int32_t failed;
    bool timeout;
    size_t gets;
  };
  std::string body = Body(50000, 5);
  ServedFile missing{"<html>gone</html>", ""};
  missing.status = 404;
  ServedFile noLength{body, ""};
  noLength.headWithoutLength = true;
  ServedFile stalling{body, ""};
  stalling.stallAfterBytes = 5000;
  ServedFile dropsAll{body, ""};
  // The connection closes before the first byte. Unlike a drop after some bytes, which leads to a
  // reconnect, this ends the request after a single GET.
  dropsAll.dropAfterBytes = 0;
  std::vector<Case> cases = {
      {"404 page on HEAD", missing, 0, kZTRequestNoLength, false, 0},
      {"404 page on GET", missing, 50000, kZTRequestOpenFailed, false, 1},
      {"HEAD without length", noLength, 0, kZTRequestNoLength, false, 0},
      {"body beyond the length", ServedFile{body, ""}, 20000, kZTRequestReadFailed, false, 1},
      {"connection closed before any byte", dropsAll, 0, kZTRequestReadFailed, false, 1},
      {"stall", stalling, 0, kZTRequestNoFailure, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedDataHome home;
    TestHttpServer server;
    server.Set("/e/x/m.brp", c.served);
    std::string url = server.URL("/e/x/m.brp");
    Ran r = Download(url, true, c.presetLength);
    EXPECT_FALSE(r.request->finished);
    // Has to hold for the stall as well, where failed stays at kZTRequestNoFailure and only
    // timeout is set.
    EXPECT_TRUE(r.request->_isFailed());
    EXPECT_EQ(r.request->failed, c.failed);
    EXPECT_EQ(r.request->timeout, c.timeout);
    if (c.gets) {
      EXPECT_EQ(server.Requests("GET", "/e/x/m.brp").size(), c.gets);
    }
    // An error page never becomes resume data.
    std::string held = Held(url);
    EXPECT_EQ(body.compare(0, held.size(), held), 0) << held.substr(0, 40);
  }
}

TEST(NetworkRequest, StopKeepsHeldBytesForTheNextRequest) {
  ScopedDataHome home;
  TestHttpServer server;
  std::string body = Body(200000, 11);
  ServedFile slow{body, "\"s\""};
  slow.bytesPerSecond = 100000;
  server.Set("/p/x/m.brp", slow);
  std::string url = server.URL("/p/x/m.brp");

  ZTNetworkRequest first(url, std::nullopt, nullptr, nullptr);
  first.timing = FastTiming();
  first.interrupt();
  first._download();  // a stop before the start does nothing at all
  EXPECT_FALSE(first.startDownload);
  EXPECT_TRUE(server.Requests().empty());

  // A new request is needed, because the first one was interrupted and would not start.
  ZTNetworkRequest request(url, std::nullopt, nullptr, nullptr);
  request.timing = FastTiming();
  request._load_cache();
  std::thread stopper([&] {
    // The whole body would take two seconds at this rate, so the stop comes about a quarter of the
    // way through.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    request.interrupt();
  });
  request._download();
  stopper.join();
  // A stop is a third outcome, neither failed nor finished; the two checks together tell it apart.
  EXPECT_FALSE(request._isFailed());
  EXPECT_FALSE(request.finished);
  size_t held = Held(url).size();
  ASSERT_GT(held, 0u);
  EXPECT_LT(held, body.size());

  // Lifts the speed limit and leaves body and ETag as they are, so the held bytes are still valid
  // for the resume.
  server.Update("/p/x/m.brp", [](ServedFile& f) { f.bytesPerSecond = 0; });
  Ran resumed = Download(url);
  EXPECT_TRUE(resumed.request->finished);
  EXPECT_TRUE(resumed.data() == body);
  EXPECT_EQ(server.Requests("GET", "/p/x/m.brp").back().Header("Range"), "bytes=" + std::to_string(held) + "-");
}

// The child half of the next test: downloads until killed.
TEST(NetworkRequest, ChildDownloadUntilKilled) {
  // The variable is set only in the environment the next test builds for its child. In an ordinary
  // run it is missing and the test skips itself.
  const char* url = std::getenv("ZENTIQ_TEST_CHILD_URL");
  if (!url) GTEST_SKIP() << "runs only as the child of ResumesAfterProcessKilled";
  ZTNetworkRequest request(url, std::nullopt, nullptr, nullptr);
  request.timing = FastTiming();
  request._load_cache();
  request._download();
}

TEST(NetworkRequest, ResumesAfterProcessKilled) {
  ScopedDataHome home;
  TestHttpServer server;
  std::string body = Body(300000, 13);
  ServedFile slow{body, "\"k\""};
  slow.bytesPerSecond = 100000;
  server.Set("/k/x/m.brp", slow);
  std::string url = server.URL("/k/x/m.brp");

  std::string urlVar = "ZENTIQ_TEST_CHILD_URL=" + url;
  // The child gets just these three variables. XDG_DATA_HOME is read after ScopedDataHome took
  // effect, so parent and child work on the same resume store.
  std::vector<std::string> env = {urlVar, std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME"),
                                  "LC_ALL=C"};
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must not change until the child is started.
  // posix_spawn expects a null pointer at the end.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=NetworkRequest.ChildDownloadUntilKilled";
  // Starts the running test program itself, with a filter that selects only the child's test.
  char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
  // At 100000 bytes a second the 50000 bytes are there after about half a second and the whole
  // file after three. The deadline ends the wait if the child never gets that far.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Held(url).size() < 50000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // SIGKILL cannot be caught, so the child has no chance to save anything on its way out. What is
  // found afterwards was written during the transfer.
  kill(child, SIGKILL);
  int status = 0;
  // Reaps the child and makes sure it is gone before the store is measured, so the size can no
  // longer grow and matches the Range checked at the end.
  waitpid(child, &status, 0);
  size_t held = Held(url).size();
  ASSERT_GE(held, 50000u);
  ASSERT_LT(held, body.size());

  server.Update("/k/x/m.brp", [](ServedFile& f) { f.bytesPerSecond = 0; });
  Ran resumed = Download(url);
  EXPECT_TRUE(resumed.request->finished);
  EXPECT_EQ(MD5Of(resumed.data()), MD5Of(body));
  EXPECT_EQ(server.Requests("GET", "/k/x/m.brp").back().Header("Range"), "bytes=" + std::to_string(held) + "-");
}
