/*
 * Keeps one password readable whatever state the keyring is in, with an optional shared by the
 * whole process as the second place to look. A save that the keyring does not accept fills that
 * optional, and a later accepted one clears it, so an outdated copy cannot outlive a good save.
 */
#include "network/ZTProxyPassword.h"

#include <mutex>
#include <optional>

#include "Base/LogSink.h"
#include "keyring/Keyring.h"
#include "model_mgr/AppConfWrapper.h"

namespace {

std::mutex runOnlyMutex;
std::optional<std::string> runOnlyPassword;  // guarded by runOnlyMutex

}  // namespace

std::string ZTReadProxyPassword(AppConfWrapper* conf) {
  KeyringResult result = KeyringResult::kFailed;
  if (auto stored = KeyringLookupPassword(kZTProxyKeyringService, kZTProxyKeyringAccount, &result)) return *stored;
  {
    std::lock_guard<std::mutex> lock(runOnlyMutex);
    // An empty string counts as held: after an empty password was saved without a keyring service,
    // the read ends here.
    if (runOnlyPassword) return *runOnlyPassword;
  }
  std::string legacy = conf ? conf->GetString("ProxyPassword") : "";
  if (legacy.empty()) return "";
  // Only a definite "not found" allows the move, and the old key is emptied only once the store
  // succeeded, so the password always remains in one of the two.
  if (result == KeyringResult::kNotFound &&
      KeyringStorePassword(kZTProxyKeyringService, kZTProxyKeyringAccount, "Zentiq proxy password", legacy) ==
          KeyringResult::kOk) {
    conf->SetString("ProxyPassword", "");
    conf->Save();
    LogPrint(LOG_INFO, "./network", __LINE__, "proxy password moved into the keyring");
  }
  return legacy;
}

ZTPasswordSaveResult ZTSaveProxyPassword(AppConfWrapper* conf, const std::string& password) {
  KeyringResult result =
      password.empty() ? KeyringRemovePassword(kZTProxyKeyringService, kZTProxyKeyringAccount)
                       : KeyringStorePassword(kZTProxyKeyringService, kZTProxyKeyringAccount,
                                              "Zentiq proxy password", password);
  if (result == KeyringResult::kNotFound) result = KeyringResult::kOk;  // nothing to remove
  if (conf && conf->HasKey("ProxyPassword")) conf->SetString("ProxyPassword", "");
  // Taken after the keyring calls, so readers of the run-only copy do not wait for them.
  std::lock_guard<std::mutex> lock(runOnlyMutex);
  if (result == KeyringResult::kOk) {
    runOnlyPassword.reset();
    return ZTPasswordSaveResult::kSaved;
  }
  LogPrint(LOG_WARN, "./network", __LINE__, "proxy password not saved: %s", ToString(result));
  runOnlyPassword = password;
  return result == KeyringResult::kNoService ? ZTPasswordSaveResult::kRunOnly : ZTPasswordSaveResult::kFailed;
}

void ZTForgetRunOnlyProxyPassword() {
  std::lock_guard<std::mutex> lock(runOnlyMutex);
  runOnlyPassword.reset();
}
