#pragma once
// CJsonConfigurations: the configuration store over one JSON document whose root is an object.
// A key path "a/b/c" walks nested objects; empty pieces are keys too, except after the last "/"
// ("a/" is "a"; the empty path names nothing). Members keep their order, new ones go at the end
// of their object, and the saved file lists them in that order.
//
// A getter that finds no usable value stores its default, so the next save records every setting
// that was asked for. A stored number is usable by GetInt and GetDouble whatever its JSON form
// (5 or 5.0): it is converted and left as it is. Type conflicts are never errors: setters answer
// false and getters their defaults; an object is never replaced by a value.
//
// Threads: every operation of the interface holds one non-recursive mutex, so any thread may use
// the store. Serialize and Unserialize take no lock: only Load and Save call them, under it.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/CConfigurations.h"
#include "Base/SerializationBase.h"
#include "Base/StoreNotice.h"

class CJsonConfigurations : public CConfigurations, public SerializationBase {
 public:
  // A new store, owned by the caller; it holds no document until the first Load.
  static CJsonConfigurations* Create();
  ~CJsonConfigurations() override;
  CJsonConfigurations(const CJsonConfigurations&) = delete;
  CJsonConfigurations& operator=(const CJsonConfigurations&) = delete;

  // Reads the file at path in its plain or crash-safe form, up to the bound of the program's own
  // stores. Always true: a missing file gives an empty store; an unreadable one (whatever the
  // failure, running out of memory included) is logged, moved aside (KeepStoreAside, see
  // TakeUnreadNotice) and gives an empty store.
  bool Load(const std::string& path) override;
  // Writes the document to the path of the last load (crash-safe when that form exists). False,
  // with a log line for a failed write, when there is no document, no path or the write failed,
  // and when the last load could neither read nor move aside what was there.
  bool Save() override;
  // What the last Load could not read and where it was kept; false when it read everything (or
  // the notice was taken already).
  bool TakeUnreadNotice(StoreNotice& notice);
  // A check of the root that every later Load applies before taking the file: what it finds
  // wrong makes the file unreadable (kept aside as above), in its words.
  void SetFormCheck(StoreFormCheck form);

  bool SetInt(const std::string& key, int value) override;
  bool SetString(const std::string& key, const std::string& value) override;
  bool SetStringList(const std::string& key, const std::vector<std::string>& values) override;
  bool SetDouble(const std::string& key, double value) override;
  bool SetBool(const std::string& key, bool value) override;

  int GetInt(const std::string& key, int defaultValue) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) override;
  // Appends the stored strings (non-string entries are skipped) and answers whether it appended
  // any. With nothing stored, stores a non-empty values list and answers whether that worked.
  bool GetStringList(const std::string& key, std::vector<std::string>& values) override;
  double GetDouble(const std::string& key, double defaultValue) override;
  bool GetBool(const std::string& key, bool defaultValue) override;

  // Removes the root member named exactly key (no path splitting); the others keep their order.
  // True when one was removed, and also before the first load.
  bool Remove(const std::string& key) override;
  // Whether the path names an existing member (objects included).
  bool HasKey(const std::string& key) override;

  // A deep copy of the document from doc's allocator.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Replaces the document by a copy of value; a value that is not an object is refused.
  void Unserialize(const rapidjson::Value& value) override;

  const std::string& GetPath() const { return path_; }

 private:
  CJsonConfigurations();

  // Stores value at the key path; see the class comment for what it refuses. Needs lock_.
  bool SetAtPathLocked(const std::vector<std::string>& keys, rapidjson::Value& value);
  // The member the key path names, or null (also for a path that names an object). Needs lock_.
  const rapidjson::Value* FindLocked(const std::vector<std::string>& keys) const;
  void ResetToEmptyLocked();

  // Guards document_, path_, unread_ and saveRefused_.
  std::mutex lock_;
  std::unique_ptr<rapidjson::Document> document_;  // null until the first Load
  std::unique_ptr<StoreNotice> unread_;             // set by a Load that could not read the file
  bool saveRefused_ = false;                        // the unread file could not be moved aside
  StoreFormCheck form_;                             // set before the loads
};
