/*
 * Runs whole downloads through the manager against local servers and judges them by the reports a
 * callback recorded, the files left in a temporary folder and the requests the servers saw. The
 * manager hands its reports to a main queue that moves only when the test pumps it. A test
 * therefore waits with WaitEnds, and before it counts reports or looks for late ones it calls
 * waitingAllDone and pumps once more. Resume data is kept in the one ZTNetworkCache instance, so a
 * test can plant it before a download or inspect it afterwards.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/network/NetworkTestSupport.h"

namespace {

using testnet::ServedFile;
using testnet::TestHttpServer;

// A manager on a main queue pumped by the test, with a recording callback.
struct Harness {
  // The order of the members matters. They are destroyed from the last to the first, so the
  // manager goes before the proxy, the callback and the queue it refers to, and the data home
  // outlives them all.
  ScopedDataHome home;
  MainQueue main;
  RecordingCallback callback;
  std::optional<ZTNetworkProxy> proxy;
  // The proxy is asked for through a function that captures this, so a Harness must stay where it
  // was built and not be copied or moved.
  ZTNetworkMgr mgr{main, [this] { return proxy; }};
  TempFolder out;

  // The delegate and the short timings are set before a test can add a download, so they hold from
  // the first one.
  Harness() {
    mgr.setDelegate(&callback);
    mgr.setTiming(FastTiming());
  }
  // Cancelling first keeps the wait short. Only when the downloads are done is the queue pumped,
  // so reports still waiting in it run while the callback exists.
  ~Harness() {
    mgr.cancalAll();
    mgr.waitingAllDone();
    main.Pump();
  }
  // Waits until n downloads reported their end.
  bool WaitEnds(size_t n, int seconds = 20) {
    // The count covers all tags since the harness was built: a test that has already seen one end
    // waits for 2 to catch the next.
    return main.PumpUntil([&] { return callback.Ends() >= n; }, std::chrono::seconds(seconds));
  }
  // MD5 and size are computed from the body, so the result describes a correct download. A test
  // that wants a mismatch changes the fields afterwards.
  ZTDownloadInfo Info(const std::vector<std::string>& urls, const std::string& body, const std::string& name) {
    return ZTDownloadInfo{urls, out / name, MD5Of(body), body.size()};
  }
};

}  // namespace

TEST(DownloadManager, DownloadsChecksAndReplacesTheDestination) {
  Harness h;
  TestHttpServer server;
  std::string body = Body(120000);
  server.Set("/video_super_resolution/onnx/m1.brp", {body, "\"1\""});
  std::string url = server.URL("/video_super_resolution/onnx/m1.brp");
  // A file with other content already stands at the destination, so the comparison below proves
  // that it was replaced and not merely found.
  WriteText(h.out / "m1", "an older model");
  h.mgr.addDownload(h.Info({url}, body, "m1"), RecordingCallback::Tag("t"));
  ASSERT_TRUE(h.WaitEnds(1));
  EXPECT_EQ(h.callback.Of("t"), (std::vector<std::string>{"start", "update 100", "finished"}));
  EXPECT_TRUE(ReadFile(h.out / "m1") == body);
  EXPECT_FALSE(std::filesystem::exists(h.out / "m1.download"));
  EXPECT_TRUE(ZTNetworkCache::Inst().getCache(url).empty());  // resume data gone

  // Present already: no network at all, and the same reports but the start.
  size_t requests = server.Requests().size();
  h.mgr.addDownload(h.Info({url}, body, "m1"), RecordingCallback::Tag("again"));
  ASSERT_TRUE(h.WaitEnds(2));
  EXPECT_EQ(h.callback.Of("again"), (std::vector<std::string>{"update 100", "finished"}));
  // The server has seen no further request, not even a HEAD: the file on disk was enough to report
  // the download as finished.
  EXPECT_EQ(server.Requests().size(), requests);
  h.mgr.waitingAllDone();
  EXPECT_EQ(h.mgr.queue().Count(), 0u);
}

TEST(DownloadManager, FailsOverFromTheLastSourceKeepingTheOffset) {
  Harness h;
  TestHttpServer a, b, c;
  std::string body = Body(100000, 2);
  const char* path = "/video_interpolation/onnx/m2.brp";
  a.Set(path, {body, ""});
  b.Set(path, {body, ""});
  ServedFile stalls{body, ""};
  stalls.stallAfterBytes = 40000;
  c.Set(path, stalls);
  // The list is worked through from its end. c stalls after 40000 of the 100000 bytes, b is then
  // asked for "bytes=40000-" and delivers the rest, and a is never asked. The path is the same on
  // each server, so the held bytes count for all of them.
  h.mgr.addDownload(h.Info({a.URL(path), b.URL(path), c.URL(path)}, body, "m2"), RecordingCallback::Tag("t"));
  ASSERT_TRUE(h.WaitEnds(1));
  EXPECT_EQ(h.callback.Of("t").back(), "finished");
  EXPECT_TRUE(ReadFile(h.out / "m2") == body);
  EXPECT_TRUE(a.Requests().empty());
  auto gets = b.Requests("GET", path);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].Header("Range"), "bytes=40000-");
}

// Downloads that fail: one failure report with the reason of the last try, no file under the
// model's name, and no resume data that could poison the next try.
TEST(DownloadManager, FailuresReportOnceAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    ServedFile served;
    std::string md5;  // "" for the right one
    uint64_t size;    // 0 for the right one
    int64_t code;
  };
  std::string body = Body(70000, 4);
  ServedFile missing{"<html>no</html>", ""};
  missing.status = 404;
  ServedFile noLength{body, ""};
  // The HEAD answer carries no length, so the download has no size to work with and ends with
  // kZTNetworkErrorNoLength although the body itself is right.
  noLength.headWithoutLength = true;
  std::vector<Case> cases = {
      {"wrong MD5", {body, ""}, std::string(32, '0'), 0, kZTNetworkErrorChecksum},
      {"upper-case MD5 never matches", {body, ""}, "UPPER", 0, kZTNetworkErrorChecksum},
      {"wrong size", {body, ""}, "", 69999, kZTNetworkErrorChecksum},
      {"404 page", missing, "", 0, kZTNetworkErrorNoLength},
      {"no length", noLength, "", 0, kZTNetworkErrorNoLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    TestHttpServer one, two;
    const char* path = "/video_super_resolution/coreml/m3.brp";
    // Both servers give the same answer, so changing the source cannot rescue the download, and
    // two failed tries must still lead to one report.
    one.Set(path, c.served);
    two.Set(path, c.served);
    ZTDownloadInfo info = h.Info({one.URL(path), two.URL(path)}, body, "m3");
    if (c.md5 == "UPPER") {
      // The digest is correct except for its case, so the checksum error shows that the comparison
      // is case-sensitive. The cast to unsigned char is needed because std::toupper is undefined
      // for negative values.
      for (char& ch : info.dataMD5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    } else if (!c.md5.empty()) {
      info.dataMD5 = c.md5;
    }
    if (c.size) info.dataSize = c.size;
    h.mgr.addDownload(info, RecordingCallback::Tag("t"));
    ASSERT_TRUE(h.WaitEnds(1));
    // WaitEnds returns at the first end. Waiting for the manager and pumping again lets a second
    // failure report arrive before the reports are counted.
    h.mgr.waitingAllDone();
    h.main.Pump();
    auto lines = h.callback.Of("t");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("failed", 0) == 0; }), 1);
    EXPECT_EQ(lines.back(), "failed " + std::to_string(c.code));
    EXPECT_FALSE(std::filesystem::exists(h.out / "m3"));
    EXPECT_FALSE(std::filesystem::exists(h.out / "m3.download"));
    EXPECT_TRUE(ZTNetworkCache::Inst().getCache(one.URL(path)).empty());
  }
}

TEST(DownloadManager, WrongResumeDataIsDroppedAndFetchedOnceMoreFromZero) {
  Harness h;
  TestHttpServer server;
  std::string body = Body(90000, 6);
  const char* path = "/video_super_resolution/onnx/m4.brp";
  server.Set(path, {body, ""});
  std::string url = server.URL(path);
  std::string foreign = Body(30000, 77);
  // Plants 30000 bytes that are not the start of the body. The download asks for "bytes=30000-",
  // the joined file fails its check, the held bytes are dropped, and a second GET without a Range
  // fetches all 90000.
  ZTNetworkCache::Inst().saveCache(ZTByteBuffer(foreign.begin(), foreign.end()), url);
  h.mgr.addDownload(h.Info({url}, body, "m4"), RecordingCallback::Tag("t"));
  ASSERT_TRUE(h.WaitEnds(1));
  EXPECT_EQ(h.callback.Of("t").back(), "finished");
  EXPECT_TRUE(ReadFile(h.out / "m4") == body);
  auto gets = server.Requests("GET", path);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].Header("Range"), "bytes=30000-");
  EXPECT_EQ(gets[1].Header("Range"), "");
}

TEST(DownloadManager, PriorityDownloadPreemptsAndTaskDownloadResumes) {
  Harness h;
  TestHttpServer server;
  std::string slowBody = Body(400000, 8), fastBody = Body(50000, 9), third = Body(50000, 10);
  ServedFile slow{slowBody, "\"s\""};
  // 400000 bytes at this rate take two seconds, so the download is still running when the first
  // priority download comes in 300 milliseconds after its start.
  slow.bytesPerSecond = 200000;
  slow.dropConnections = 1;  // only the first GET is slow
  server.Set("/a/x/task.brp", slow);
  ServedFile slowPriority{fastBody, ""};
  // 50000 bytes at this rate take about 0.8 seconds, so p2, inserted 300 milliseconds after p1,
  // finds p1 still running and replaces it.
  slowPriority.bytesPerSecond = 60000;
  server.Set("/a/x/p1.brp", slowPriority);
  server.Set("/a/x/p2.brp", {third, ""});

  h.mgr.addDownload(h.Info({server.URL("/a/x/task.brp")}, slowBody, "task"), RecordingCallback::Tag("task"));
  ASSERT_TRUE(h.main.PumpUntil([&] { return !h.callback.Of("task").empty(); }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Priority insertions block until the running download stopped: not on the main thread.
  std::thread inserter([&] {
    h.mgr.addDownloadHighestPriority(h.Info({server.URL("/a/x/p1.brp")}, fastBody, "p1"),
                                     RecordingCallback::Tag("p1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    h.mgr.addDownloadHighestPriority(h.Info({server.URL("/a/x/p2.brp")}, third, "p2"),
                                     RecordingCallback::Tag("p2"));
  });
  // This thread has to keep pumping while the inserter blocks. The three ends are the failure of
  // p1 and the finishes of p2 and task. The result is kept until after the join, because a failing
  // ASSERT returns at once and would destroy a thread that is still joinable.
  bool ended = h.WaitEnds(3);
  inserter.join();
  ASSERT_TRUE(ended);
  h.mgr.waitingAllDone();
  h.main.Pump();
  // The replaced priority download learns its end; the task download goes on afterwards.
  EXPECT_EQ(h.callback.Of("p1").back(), "failed -10000");
  EXPECT_EQ(h.callback.Of("p2").back(), "finished");
  auto task = h.callback.Of("task");
  // One start for the first run and one for the resumed run. Being pushed aside is not reported as
  // an end.
  EXPECT_EQ(std::count(task.begin(), task.end(), "start"), 2);
  EXPECT_EQ(task.back(), "finished");
  auto lines = h.callback.Lines();
  // A line that is missing gets the position past the last one, so the comparison below also fails
  // if p2 never finished.
  auto pos = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  EXPECT_LT(pos("p2: finished"), pos("task: finished"));
  EXPECT_TRUE(ReadFile(h.out / "task") == slowBody);
  auto gets = server.Requests("GET", "/a/x/task.brp");
  ASSERT_EQ(gets.size(), 2u);
  // The offset depends on how much had arrived before the interruption, so only the presence of a
  // Range is checked.
  EXPECT_NE(gets[1].Header("Range"), "");
}

TEST(DownloadManager, CancelByTagOrURLAndLookups) {
  Harness h;
  TestHttpServer server;
  std::string body = Body(300000, 12);
  ServedFile slow{body, ""};
  // 300000 bytes at this rate take three seconds, which leaves time to cancel in the middle of the
  // transfer.
  slow.bytesPerSecond = 100000;
  server.Set("/c/x/m.brp", slow);
  std::string url = server.URL("/c/x/m.brp");
  auto tag = RecordingCallback::Tag("t");
  h.mgr.addDownload(h.Info({url}, body, "m"), tag);
  EXPECT_TRUE(h.mgr.findDownloadExist(url));
  EXPECT_FALSE(h.mgr.findDownloadExist(url + "x"));
  h.mgr.cancelDownload(nullptr);  // no tag matches nothing
  ASSERT_TRUE(h.main.PumpUntil([&] { return !h.callback.Of("t").empty(); }, std::chrono::seconds(5)));
  // Cancelled once some bytes are held (on a loaded machine the first can be late).
  ASSERT_TRUE(h.main.PumpUntil([&] { return !ZTNetworkCache::Inst().getCache(url).empty(); }, std::chrono::seconds(10)));
  h.mgr.cancelDownload(tag);
  // Waiting and then pumping brings in any report the stop might have caused; without this the
  // count of zero would prove nothing.
  h.mgr.waitingAllDone();
  h.main.Pump();
  EXPECT_EQ(h.callback.Ends(), 0u);  // a stop reports nothing
  EXPECT_FALSE(h.mgr.findDownloadExist(url));
  // A cancelled download keeps its bytes for a later resume, unlike one whose checksum failed.
  EXPECT_FALSE(ZTNetworkCache::Inst().getCache(url).empty());
}

// A source that stops sending: the try times out, the held bytes stay for a later resume and no
// file is put under the model's name.
TEST(DownloadManager, AStalledSourceFailsWithTheTimeout) {
  Harness h;
  TestHttpServer server;
  std::string body = Body(60000, 9);
  const char* path = "/video_super_resolution/onnx/m9.brp";
  ServedFile stalls{body, ""};
  stalls.stallAfterBytes = 20000;
  server.Set(path, stalls);
  // There is only one source, so the stall cannot be covered by another one and the timeout
  // becomes the final result.
  h.mgr.addDownload(h.Info({server.URL(path)}, body, "m9"), RecordingCallback::Tag("t"));
  ASSERT_TRUE(h.WaitEnds(1));
  h.mgr.waitingAllDone();
  h.main.Pump();
  EXPECT_EQ(h.callback.Of("t").back(), "failed " + std::to_string(kZTNetworkErrorTimeout));
  EXPECT_FALSE(std::filesystem::exists(h.out / "m9"));
  const ZTByteBuffer data = ZTNetworkCache::Inst().getCache(server.URL(path));
  const std::string held(data.begin(), data.end());
  // Compares as many bytes of the body as are held, since the exact amount is left open: whatever
  // was kept has to be a true beginning of the file.
  EXPECT_EQ(body.compare(0, held.size(), held), 0);
}
