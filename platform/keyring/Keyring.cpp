/*
 * Stores, looks up and removes passwords through libsecret's blocking calls, finding each item by
 * its service and account attributes under one shared schema. Each function passes a GError to
 * libsecret and turns it into a KeyringResult through Classify, which also frees it.
 */
#include "keyring/Keyring.h"

#include <libsecret/secret.h>

#include <cstring>

namespace {

// The attribute names here must match those passed in the calls below. The null name ends the
// list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.zentiq.Password",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// D-Bus and GIO errors that mean nobody serves the Secret Service: no bus, no name owner,
// nothing activatable.
KeyringResult Classify(GError* error) {
  // Takes ownership of the error, so callers must not use it afterwards.
  if (error == nullptr) return KeyringResult::kOk;
  KeyringResult result = KeyringResult::kFailed;
  // Only the domain is compared, not the code. Errors of other domains, such as libsecret's own,
  // stay kFailed.
  if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR) {
    result = KeyringResult::kNoService;
  }
  g_error_free(error);
  return result;
}

}  // namespace

const char* ToString(KeyringResult result) {
  switch (result) {
    case KeyringResult::kOk: return "ok";
    case KeyringResult::kNotFound: return "not found";
    case KeyringResult::kNoService: return "no Secret Service";
    case KeyringResult::kFailed: return "keyring error";
  }
  // Reached only by a value outside the enumerators.
  return "keyring error";
}

KeyringResult KeyringStorePassword(const std::string& service, const std::string& account,
                                   const std::string& label, const std::string& password) {
  GError* error = nullptr;
  // The attributes are name and value pairs closed by a null; the null before the error is the
  // absent cancellable.
  gboolean stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                                               nullptr, &error, "service", service.c_str(), "account",
                                               account.c_str(), nullptr);
  if (error) return Classify(error);
  return stored ? KeyringResult::kOk : KeyringResult::kFailed;
}

std::optional<std::string> KeyringLookupPassword(const std::string& service, const std::string& account,
                                                 KeyringResult* result) {
  GError* error = nullptr;
  gchar* password = secret_password_lookup_sync(Schema(), nullptr, &error, "service", service.c_str(), "account",
                                                account.c_str(), nullptr);
  // A null password without an error means that no item matched.
  KeyringResult outcome = error ? Classify(error) : (password ? KeyringResult::kOk : KeyringResult::kNotFound);
  if (result) *result = outcome;
  if (!password) return std::nullopt;
  // Copied first, because the next line frees libsecret's buffer.
  std::string value(password);
  secret_password_free(password);  // wipes the secret's memory
  return value;
}

KeyringResult KeyringRemovePassword(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  gboolean removed =
      secret_password_clear_sync(Schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
  if (error) return Classify(error);
  // False without an error means there was nothing to remove.
  return removed ? KeyringResult::kOk : KeyringResult::kNotFound;
}
