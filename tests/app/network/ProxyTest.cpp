#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <future>

#include "Base/CJsonConfigurations.h"
#include "app/network/NetworkTestSupport.h"
#include "keyring/Keyring.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/ZTModelHelper.h"
#include "network/ZTProxyPassword.h"
#include "network/ZTProxyTester.h"
#include "support/ScopedEnv.h"
#include "support/SocketFolder.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

using testnet::ServedFile;
using testnet::TestHttpProxy;
using testnet::TestHttpServer;
using testnet::TestSocks5Proxy;

// This process never talks to the developer's own keyring: its session bus is one that does not
// exist. The keyring round trip runs in a child with a private bus and keyring.
const bool kNoUserKeyring = [] {
  if (!std::getenv("ZENTIQ_TEST_KEYRING_CHILD")) setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  unsetenv("DISPLAY");
  return true;
}();

// A configuration of its own, in the folder: what one case saves no other case reads.
std::shared_ptr<AppConfWrapper> MakeConf(const TempFolder& folder) {
  std::shared_ptr<CJsonConfigurations> store(CJsonConfigurations::Create());
  store->Load(folder / "config.json");
  return std::make_shared<AppConfWrapper>(store);
}

// Installs a configuration into the shared helper for the scope.
struct HelperConf {
  TempFolder folder;
  std::shared_ptr<AppConfWrapper> conf = MakeConf(folder);
  HelperConf() { ZTModelHelper::defaultHelper().setDataWrapper(conf); }
  ~HelperConf() {
    ZTModelHelper::defaultHelper().setDataWrapper(nullptr);
    ZTForgetRunOnlyProxyPassword();
    ZTProxyTester::sharedTester().setTimeout(std::chrono::seconds(30));
  }
};

ZTNetworkProxy HttpProxy(int port, const std::string& user, const std::string& password) {
  ZTNetworkProxy p;
  p.httpServEnable = true;
  p.httpServAddr = "127.0.0.1";
  p.httpServPort = port;
  p.username = user;
  p.password = password;
  return p;
}

std::unique_ptr<ZTNetworkRequest> Fetch(const std::string& url, std::optional<ZTNetworkProxy> proxy) {
  auto r = std::make_unique<ZTNetworkRequest>(url, std::move(proxy), nullptr, nullptr);
  r->timing = FastTiming();
  r->_load_cache();
  r->_download();
  return r;
}

}  // namespace

TEST(ProxySettings, RecordFollowsTheConfigurationKeys) {
  struct Case {
    const char* name;
    bool enable;
    const char* server;
    const char* port;
    const char* mode;
    const char* user;
    bool expectRecord;
    const char* host;
    int64_t expectPort;
    int kind;  // 0 none, 1 http, 2 https, 3 socks
  };
  const Case cases[] = {
      {"off", false, "10.0.0.1", "8080", "HTTP", "u", false, "", 0, 0},
      {"http capitals", true, "10.0.0.1", "8080", "HTTP", "", true, "10.0.0.1", 8080, 1},
      {"https", true, "h", "3128", "https", "", true, "h", 3128, 2},
      {"socks5 in lower case", true, "h", "1", "socks5", "", true, "h", 1, 3},
      {"socks without 5 enables nothing", true, "h", "1", "socks", "", true, "h", 1, 0},
      {"empty server and zero port", true, "", "0", "HTTP", "", true, "127.0.0.1", 1080, 1},
      {"negative port", true, "h", "-5", "HTTP", "", true, "h", 1080, 1},
      {"port no number", true, "h", "abc", "HTTP", "", true, "h", 1080, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HelperConf h;
    h.conf->SetBool("EnableProxy", c.enable);
    h.conf->SetString("ProxyServer", c.server);
    h.conf->SetString("ProxyPort", c.port);
    h.conf->SetString("ProxyModev2", c.mode);
    h.conf->SetString("ProxyUsername", c.user);
    auto record = ZTModelHelper::defaultHelper().GetProxyValue();
    ASSERT_EQ(record.has_value(), c.expectRecord);
    if (!record) continue;
    EXPECT_EQ(record->httpServAddr, c.host);
    EXPECT_EQ(record->socksServAddr, c.host);
    EXPECT_EQ(record->httpsServPort, c.expectPort);
    EXPECT_EQ(record->httpServEnable, c.kind == 1);
    EXPECT_EQ(record->httpsServEnable, c.kind == 2);
    EXPECT_EQ(record->socksServEnable, c.kind == 3);
    EXPECT_EQ(record->ProxyURL().rfind(c.kind == 3 ? "socks5h://" : c.kind ? "http://" : "", 0), 0u);
  }
  HelperConf fresh;
  fresh.conf->ApplyFirstStartDefaults();
  EXPECT_FALSE(ZTModelHelper::defaultHelper().GetProxyValue());
  EXPECT_EQ(fresh.conf->GetString("ProxyModev2"), "HTTP");
}

// The process's proxy variables change nothing either way: the settings alone choose.
TEST(ProxyRequests, CredentialsReachTheProxyOnlyAndNothingWithTheProxyOff) {
  ScopedDataHome home;
  ScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
  ScopedEnv upperNoProxy("NO_PROXY", "127.0.0.1,localhost");
  TestHttpServer origin;
  TestHttpProxy proxy("alice", "s3cret:x");
  std::string body = Body(40000, 31);
  origin.Set("/p/x/m.brp", {body, ""});

  auto viaProxy = Fetch(origin.URL("/p/x/m.brp"), HttpProxy(proxy.Port(), "alice", "s3cret:x"));
  EXPECT_TRUE(viaProxy->finished);
  auto seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 2u);  // HEAD and GET, both in absolute form
  for (auto& r : seen) {
    EXPECT_EQ(r.target, origin.URL("/p/x/m.brp"));
    EXPECT_EQ(r.Header("Proxy-Authorization"), "Basic YWxpY2U6czNjcmV0Ong=");
  }
  for (auto& r : origin.Requests()) EXPECT_FALSE(r.Has("Proxy-Authorization"));

  auto refused = Fetch(origin.URL("/p/y/m.brp"), HttpProxy(proxy.Port(), "alice", "wrong"));
  EXPECT_EQ(refused->failed, kZTRequestNoLength);

  // Off means direct, whatever the environment says.
  const std::string viaTestProxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
  size_t before = proxy.Requests().size();
  ZTNetworkProxy none;
  none.username = "alice";
  none.password = "s3cret:x";
  std::unique_ptr<ZTNetworkRequest> direct, direct2;
  {
    ScopedEnv noNoProxy("no_proxy", std::nullopt);
    ScopedEnv noUpperNoProxy("NO_PROXY", std::nullopt);
    ScopedEnv http("http_proxy", viaTestProxy);
    ScopedEnv all("all_proxy", viaTestProxy);
    ScopedEnv upperAll("ALL_PROXY", viaTestProxy);
    direct = Fetch(origin.URL("/p/x/m.brp"), none);
    direct2 = Fetch(origin.URL("/p/x/m.brp"), std::nullopt);
  }
  EXPECT_TRUE(direct->finished);
  EXPECT_TRUE(direct2->finished);
  EXPECT_EQ(proxy.Requests().size(), before);
  for (auto& r : origin.Requests()) EXPECT_FALSE(r.Has("Proxy-Authorization"));
}

TEST(ProxyRequests, Socks5WithCredentials) {
  ScopedDataHome home;
  TestHttpServer origin;
  TestSocks5Proxy socks("bob", "pw");
  std::string body = Body(30000, 32);
  origin.Set("/s/x/m.brp", {body, ""});
  ZTNetworkProxy p;
  p.socksServEnable = true;
  p.socksServAddr = "127.0.0.1";
  p.socksServPort = socks.Port();
  p.username = "bob";
  p.password = "pw";
  auto r = Fetch(origin.URL("/s/x/m.brp"), p);
  EXPECT_TRUE(r->finished);
  EXPECT_TRUE(std::string(r->currData->begin(), r->currData->end()) == body) << r->currData->size();
  EXPECT_EQ(socks.Connections(), 2);  // HEAD and GET
  p.password = "nope";
  auto refused = Fetch(origin.URL("/s/y/m.brp"), p);
  EXPECT_FALSE(refused->finished);
  EXPECT_GE(socks.Refused(), 1);
}

TEST(ProxyRequests, ManagerReadsTheProxyForEachNewDownload) {
  ScopedDataHome home;
  TestHttpServer origin;
  TestHttpProxy proxy("u", "p");
  std::string body = Body(20000, 33);
  origin.Set("/m/x/a.brp", {body, ""});
  origin.Set("/m/x/b.brp", {body, ""});
  MainQueue main;
  RecordingCallback callback;
  std::optional<ZTNetworkProxy> current;
  ZTNetworkMgr mgr(main, [&] { return current; });
  mgr.setDelegate(&callback);
  mgr.setTiming(FastTiming());
  TempFolder out;
  mgr.addDownload({{origin.URL("/m/x/a.brp")}, out / "a", MD5Of(body), body.size()}, RecordingCallback::Tag("a"));
  ASSERT_TRUE(main.PumpUntil([&] { return callback.Ends() == 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(proxy.Requests().empty());
  current = HttpProxy(proxy.Port(), "u", "p");
  mgr.addDownload({{origin.URL("/m/x/b.brp")}, out / "b", MD5Of(body), body.size()}, RecordingCallback::Tag("b"));
  ASSERT_TRUE(main.PumpUntil([&] { return callback.Ends() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(callback.Of("b").back(), "finished");
  EXPECT_EQ(proxy.Requests().size(), 2u);
}

// Each way a test ends, as the tester tells it: reached, refused (by the proxy's port, or by the
// server behind a SOCKS proxy, or by the server itself), no answer in time, or an answer that is
// no success. Refused and timed out are never confused: a closed port answers at once.
TEST(ProxyTester, TellsWhyATestFailed) {
  HelperConf h;
  TestHttpServer origin;
  TestHttpProxy proxy("u", "p");
  TestSocks5Proxy socks("u", "p");
  origin.Set("/page", {"<html>ok</html>", ""});
  const int closed = testnet::ClosedPort();
  testnet::SilentPort silent;
  const std::string closedAddress = "127.0.0.1:" + std::to_string(closed);
  const std::string closedURL = "http://" + closedAddress + "/";

  auto viaProxy = [&](const char* mode, int port, const char* user) {
    h.conf->SetBool("EnableProxy", true);
    h.conf->SetString("ProxyServer", "127.0.0.1");
    h.conf->SetString("ProxyPort", std::to_string(port));
    h.conf->SetString("ProxyModev2", mode);
    h.conf->SetString("ProxyUsername", user);
    h.conf->SetString("ProxyPassword", "p");  // an older setting, read as the fallback
  };
  auto direct = [&] { h.conf->SetBool("EnableProxy", false); };
  struct Case {
    const char* name;
    std::function<void()> settings;
    std::string url;
    ZTProxyTestOutcome outcome;
    long status;
    std::string address;
  };
  const Case cases[] = {
      {"through the proxy", [&] { viaProxy("HTTP", proxy.Port(), "u"); }, origin.URL("/page"),
       ZTProxyTestOutcome::kReached, 200, ""},
      {"the proxy's 407 page has a length: still a failure", [&] { viaProxy("HTTP", proxy.Port(), "intruder"); },
       origin.URL("/page"), ZTProxyTestOutcome::kRejected, 407, ""},
      {"nothing at the proxy's port", [&] { viaProxy("HTTP", closed, "u"); }, origin.URL("/page"),
       ZTProxyTestOutcome::kRefused, 0, closedAddress},
      {"the server behind a SOCKS proxy refuses", [&] { viaProxy("SOCKS5", socks.Port(), "u"); }, closedURL,
       ZTProxyTestOutcome::kRefused, 0, closedAddress},
      {"no proxy, nothing at the server's port", direct, closedURL, ZTProxyTestOutcome::kRefused, 0, closedAddress},
      {"no proxy, a server that never answers", direct, "http://127.0.0.1:" + std::to_string(silent.Port()) + "/",
       ZTProxyTestOutcome::kTimedOut, 0, ""},
  };
  ZTProxyTester::sharedTester().setTimeout(std::chrono::milliseconds(800));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.settings();
    std::promise<ZTProxyTestResult> answer;
    const auto start = std::chrono::steady_clock::now();
    ZTProxyTester::sharedTester().testURL(c.url, [&](const ZTProxyTestResult& r) { answer.set_value(r); });
    const ZTProxyTestResult result = answer.get_future().get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(int(result.outcome), int(c.outcome)) << result.detail;
    EXPECT_EQ(result.code(), c.outcome == ZTProxyTestOutcome::kReached ? 200 : 404);
    if (c.status) { EXPECT_EQ(result.httpStatus, c.status); }
    EXPECT_EQ(result.address, c.address);
  }
}

TEST(ProxyPassword, WithoutKeyringLivesForTheRunOnly) {
  HelperConf h;
  h.conf->SetString("ProxyPassword", "old");
  EXPECT_EQ(ZTReadProxyPassword(h.conf.get()), "old");  // not moved: nowhere to move it to
  EXPECT_EQ(h.conf->GetString("ProxyPassword"), "old");
  EXPECT_EQ(ZTSaveProxyPassword(h.conf.get(), "new"), ZTPasswordSaveResult::kRunOnly);
  EXPECT_EQ(h.conf->GetString("ProxyPassword"), "");  // never written to the file
  EXPECT_EQ(ZTReadProxyPassword(h.conf.get()), "new");
  KeyringResult result = KeyringResult::kOk;
  EXPECT_FALSE(KeyringLookupPassword("a", "b", &result));
  EXPECT_EQ(result, KeyringResult::kNoService);
}

// The child half of the next test, on a private session bus with a fresh keyring.
TEST(ProxyPassword, ChildKeyringRoundTrip) {
  if (!std::getenv("ZENTIQ_TEST_KEYRING_CHILD")) GTEST_SKIP() << "runs only under its own Secret Service";
  HelperConf h;
  h.conf->SetString("ProxyPassword", "legacy");
  EXPECT_EQ(ZTReadProxyPassword(h.conf.get()), "legacy");
  EXPECT_EQ(h.conf->GetString("ProxyPassword"), "");  // moved at the first read
  EXPECT_EQ(KeyringLookupPassword(kZTProxyKeyringService, kZTProxyKeyringAccount).value_or("-"), "legacy");
  EXPECT_EQ(ZTSaveProxyPassword(h.conf.get(), "fresh"), ZTPasswordSaveResult::kSaved);
  EXPECT_EQ(ZTReadProxyPassword(h.conf.get()), "fresh");
  h.conf->SetBool("EnableProxy", true);
  h.conf->SetString("ProxyUsername", "me");
  EXPECT_EQ(ZTModelHelper::defaultHelper().GetProxyValue()->password, "fresh");
  EXPECT_EQ(ZTSaveProxyPassword(h.conf.get(), ""), ZTPasswordSaveResult::kSaved);
  KeyringResult result = KeyringResult::kOk;
  EXPECT_FALSE(KeyringLookupPassword(kZTProxyKeyringService, kZTProxyKeyringAccount, &result));
  EXPECT_EQ(result, KeyringResult::kNotFound);
}

TEST(ProxyPassword, KeyringRoundTripUnderAPrivateSecretService) {
  if (access("/usr/bin/dbus-run-session", X_OK) != 0 || access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed (scripts/install-deps.sh)";
  TempFolder home;
  std::string script =
      "printf zentiq | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
      "exec /proc/$PPID/exe --gtest_filter=ProxyPassword.ChildKeyringRoundTrip";
  // The shell's parent is dbus-run-session: name our own executable instead.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  script = "printf zentiq | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"" +
           std::string(self) + "\" --gtest_filter=ProxyPassword.ChildKeyringRoundTrip";
  // The keyring's socket is XDG_RUNTIME_DIR/keyring/control.
  const SocketFolder runtime(home.Path(), "/keyring/control");
  std::vector<std::string> env = {"HOME=" + home.Path(), "XDG_RUNTIME_DIR=" + runtime.Path(),
                                  "XDG_DATA_HOME=" + home.Path() + "/data", "PATH=/usr/bin:/bin",
                                  "ZENTIQ_TEST_KEYRING_CHILD=1", "LC_ALL=C"};
  // A sanitized tree's child runs with the suppressions and options the tree gives its tests.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"dbus-run-session", "--", "sh", "-c", script.c_str(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/usr/bin/dbus-run-session", nullptr, nullptr, const_cast<char**>(argv), envp.data()),
            0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the keyring round trip failed in the child (its output is above)";
}
