#pragma once
// ZTUserDefaults: the user defaults (ZTSettings' file, $XDG_CONFIG_HOME/Zentiq/Zentiq.conf) seen
// as a configuration store, so the model manager and the panels share the file the rest of the
// application writes through ZTSettings. Key paths keep their "/" (QSettings groups).
//
// Threads: any; each call opens its own ZTSettings, which Qt keeps in step per file.

#include "Base/CConfigurations.h"

class ZTUserDefaults : public CConfigurations {
 public:
  // Nothing to load: ZTSettings finds its file from the organisation and application names.
  bool Load(const std::string&) override { return true; }
  bool Save() override;
  bool SetInt(const std::string& key, int value) override;
  bool SetString(const std::string& key, const std::string& value) override;
  bool SetStringList(const std::string& key, const std::vector<std::string>& values) override;
  bool SetDouble(const std::string& key, double value) override;
  bool SetBool(const std::string& key, bool value) override;
  int GetInt(const std::string& key, int defaultValue) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) override;
  bool GetStringList(const std::string& key, std::vector<std::string>& values) override;
  double GetDouble(const std::string& key, double defaultValue) override;
  bool GetBool(const std::string& key, bool defaultValue) override;
  bool Remove(const std::string& key) override;
  bool HasKey(const std::string& key) override;
};
