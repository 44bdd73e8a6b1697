#pragma once
// The user's keyring (the Secret Service over D-Bus, through libsecret): one password per
// (service, account) pair, standing in for the platform's generic-password items.
//
// Every call blocks on D-Bus; none throws. Without a reachable Secret Service the calls answer
// KeyringResult::kNoService, promptly. Threads: any; libsecret serialises its own connection.

#include <optional>
#include <string>

enum class KeyringResult {
  kOk = 0,         // done
  kNotFound = 1,   // lookup or removal found no item
  kNoService = 2,  // no Secret Service on the session bus (or no bus): nothing was stored
  kFailed = 3,     // the service answered with an error (locked keyring, refused prompt ...)
};

const char* ToString(KeyringResult result);

// Stores or replaces the password of the pair; label is what keyring managers show.
KeyringResult KeyringStorePassword(const std::string& service, const std::string& account,
                                   const std::string& label, const std::string& password);
// The stored password; result receives why there is none.
std::optional<std::string> KeyringLookupPassword(const std::string& service, const std::string& account,
                                                 KeyringResult* result = nullptr);
KeyringResult KeyringRemovePassword(const std::string& service, const std::string& account);
