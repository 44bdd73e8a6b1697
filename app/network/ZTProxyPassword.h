#pragma once
// The proxy password lives in the user's keyring, never in a file. An older configuration may
// still hold it under "ProxyPassword": the first read moves it into the keyring and empties the
// key. Without a keyring service a saved password lives for the run only, and Save says so.
//
// Threads: any; the run-only copy is guarded.

#include <string>

class AppConfWrapper;

inline constexpr const char* kZTProxyKeyringService = "Zentiq proxy";
inline constexpr const char* kZTProxyKeyringAccount = "ProxyPassword";

enum class ZTPasswordSaveResult {
  kSaved = 0,       // in the keyring
  kRunOnly = 1,     // no keyring service: kept in memory until the program ends
  kFailed = 2,      // the keyring refused it: kept in memory as well
};

// The password: keyring, then the run-only copy, then the configuration's old key (moved).
std::string ZTReadProxyPassword(AppConfWrapper* conf);
// Stores the password (an empty one removes the item) and empties the configuration's key.
ZTPasswordSaveResult ZTSaveProxyPassword(AppConfWrapper* conf, const std::string& password);
// Forgets the run-only copy (tests).
void ZTForgetRunOnlyProxyPassword();
