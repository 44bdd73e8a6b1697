#pragma once
// The interface of the configuration store: typed settings addressed by key paths whose parts
// are separated by "/". Every getter takes a default; the JSON implementation is
// CJsonConfigurations.

#include <string>
#include <vector>

class CConfigurations {
 public:
  virtual ~CConfigurations() = default;

  virtual bool Load(const std::string& path) = 0;
  virtual bool Save() = 0;
  virtual bool SetInt(const std::string& key, int value) = 0;
  virtual bool SetString(const std::string& key, const std::string& value) = 0;
  virtual bool SetStringList(const std::string& key, const std::vector<std::string>& values) = 0;
  virtual bool SetDouble(const std::string& key, double value) = 0;
  virtual bool SetBool(const std::string& key, bool value) = 0;
  virtual int GetInt(const std::string& key, int defaultValue) = 0;
  virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
  // values holds the defaults on entry and receives the stored entries.
  virtual bool GetStringList(const std::string& key, std::vector<std::string>& values) = 0;
  virtual double GetDouble(const std::string& key, double defaultValue) = 0;
  virtual bool GetBool(const std::string& key, bool defaultValue) = 0;
  virtual bool Remove(const std::string& key) = 0;
  virtual bool HasKey(const std::string& key) = 0;

 protected:
  std::string path_;  // the file the store was loaded from; empty until the first load
};
