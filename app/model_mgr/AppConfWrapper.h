#pragma once
// AppConfWrapper: the application's configuration keys over the engine's configuration store,
// and the settings file that stands in for the user defaults. A missing key reads as false, 0 or
// "" and is not stored by reading.
//
// Threads: any; the stores lock themselves.

#include <memory>
#include <string>

class CConfigurations;

class AppConfWrapper {
 public:
  // settings may be null: writes to it are then dropped.
  explicit AppConfWrapper(std::shared_ptr<CConfigurations> configure,
                          std::shared_ptr<CConfigurations> settings = nullptr);

  bool GetBool(const std::string& key) const;
  int GetInt(const std::string& key) const;
  std::string GetString(const std::string& key) const;
  void SetBool(const std::string& key, bool value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  // Writes the configuration file when it came from one.
  bool Save();

  // First start: "EnableProxy" false and "ProxyModev2" "HTTP" where missing.
  void ApplyFirstStartDefaults();

  // The settings file ("user defaults"): kCoreMLCurrDevice and the like; null when none.
  CConfigurations* Settings() const { return settings_.get(); }

 private:
  std::shared_ptr<CConfigurations> configure_;
  std::shared_ptr<CConfigurations> settings_;
};
