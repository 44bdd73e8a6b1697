/*
 * Forwards configuration reads and writes to one shared store and tolerates that store being null:
 * reads then give false, 0 or an empty string, writes are dropped and Save answers false.
 */
#include "model_mgr/AppConfWrapper.h"

#include "Base/CConfigurations.h"

AppConfWrapper::AppConfWrapper(std::shared_ptr<CConfigurations> configure, std::shared_ptr<CConfigurations> settings)
    : configure_(std::move(configure)), settings_(std::move(settings)) {}

bool AppConfWrapper::HasKey(const std::string& key) const { return configure_ && configure_->HasKey(key); }

bool AppConfWrapper::GetBool(const std::string& key) const {
  return HasKey(key) && configure_->GetBool(key, false);
}

int AppConfWrapper::GetInt(const std::string& key) const { return HasKey(key) ? configure_->GetInt(key, 0) : 0; }

std::string AppConfWrapper::GetString(const std::string& key) const {
  return HasKey(key) ? configure_->GetString(key, "") : "";
}

void AppConfWrapper::SetBool(const std::string& key, bool value) {
  if (configure_) configure_->SetBool(key, value);
}

void AppConfWrapper::SetString(const std::string& key, const std::string& value) {
  if (configure_) configure_->SetString(key, value);
}

bool AppConfWrapper::Save() { return configure_ && configure_->Save(); }

void AppConfWrapper::ApplyFirstStartDefaults() {
  // HasKey is tested rather than the value, because a stored false and a missing key look alike
  // through GetBool. A value already stored is kept, and this method does not call Save itself.
  if (!HasKey("EnableProxy")) SetBool("EnableProxy", false);
  if (!HasKey("ProxyModev2")) SetString("ProxyModev2", "HTTP");
}
