/*
 * Keeps the settings in one in-memory JSON document and finds them by slash-separated paths. The
 * typed getters and setters take lock_, split the path and leave the walk through the nested
 * objects to FindLocked and SetAtPathLocked. Getters can therefore change the document as well.
 * Load has to come first: until then document_ is null, setters answer false and getters give
 * their defaults. A Load that fails leaves an empty document and sets saveRefused_, which blocks
 * Save until the unread file has been dealt with.
 */
#include "Base/CJsonConfigurations.h"

#include <rapidjson/document.h>

#include <climits>
#include <cmath>
#include <optional>

#include "Base/BVException.h"
#include "Base/LogSink.h"

namespace {

// "a//b/" gives "a", "" and "b"; "/" gives one empty key; the empty path gives no keys, which the
// lookups and setters treat as naming nothing.
std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> keys;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      if (start < path.size()) keys.push_back(path.substr(start));
      return keys;
    }
    keys.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// The result points at the characters of key without copying them, so it serves for lookups only
// while key lives. Names that go into the document are copied with its allocator instead.
rapidjson::Value NameRef(const std::string& key) {
  return rapidjson::Value(rapidjson::StringRef(key.data(), key.size()));
}

// All numbers are one type and both booleans are one type.
bool SameJsonType(const rapidjson::Value& a, const rapidjson::Value& b) {
  if (a.IsNumber() || b.IsNumber()) return a.IsNumber() && b.IsNumber();
  // RapidJSON has separate type tags for true and false, so without this line storing false over
  // true would count as a type conflict.
  if (a.IsBool() || b.IsBool()) return a.IsBool() && b.IsBool();
  return a.GetType() == b.GetType();
}

// A stored number as an int: whole values in range only, whatever their JSON form.
std::optional<int> NumberAsInt(const rapidjson::Value& value) {
  if (value.IsInt()) return value.GetInt();
  if (!value.IsDouble()) return std::nullopt;  // integers outside the int range
  double number = value.GetDouble();
  // The tests come before the cast because converting a double outside the int range is undefined.
  // 5.0 passes and gives 5, 5.5 fails the trunc test and 1e12 fails the range test.
  if (!std::isfinite(number) || std::trunc(number) != number || number < INT_MIN || number > INT_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

}  // namespace

CJsonConfigurations* CJsonConfigurations::Create() { return new CJsonConfigurations(); }

CJsonConfigurations::CJsonConfigurations() = default;
CJsonConfigurations::~CJsonConfigurations() = default;

// A new Document holds a JSON null, and FindMember needs an object, so the root is made one at
// once. The caller holds lock_.
void CJsonConfigurations::ResetToEmptyLocked() {
  document_ = std::make_unique<rapidjson::Document>();
  document_->SetObject();
}

// Works in two locked steps with the logging and the moving of the file between them. In that gap
// other threads see the empty store and Save refuses to write.
bool CJsonConfigurations::Load(const std::string& path) {
  std::string failure;
  {
    std::lock_guard<std::mutex> guard(lock_);
    path_ = path;
    // A notice or refusal left from an earlier Load concerns that file and must not carry over to
    // this one.
    unread_.reset();
    saveRefused_ = false;
    // The crash-safe form counts too: a store kept only in that form must load, or the next
    // save would overwrite the user's settings with an empty document.
    if (SerializationBase::FileExists(path)) {
      try {
        SerializationBase::Load(path, FileOrigin::OwnStore);
      } catch (...) {
        // Whatever the failure (memory included), the start goes on with an empty store.
        failure = CurrentStoreLoadFailure();
        // Without this, settings from an earlier Load would stay in document_ and be saved to the
        // new path.
        ResetToEmptyLocked();
        // Until the file is aside (below, outside the lock), nothing may save over it.
        saveRefused_ = true;
      }
    } else {
      ResetToEmptyLocked();
    }
  }
  // Logged outside the lock: a log callback may read settings.
  if (!failure.empty()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "loading %s failed : %s", path.c_str(), failure.c_str());
    // The next save would replace the file unread: it goes aside first, whole, under a dated name.
    StoreNotice notice = KeepStoreAside(path, "Your settings", failure);
    std::lock_guard<std::mutex> guard(lock_);
    // Saving is allowed again unless the move reported an error and left no kept copy; only then
    // is the unread file still in danger of being overwritten.
    saveRefused_ = notice.keptPath.empty() && !notice.moveError.empty();
    unread_ = std::make_unique<StoreNotice>(std::move(notice));
  }
  return true;
}

void CJsonConfigurations::SetFormCheck(StoreFormCheck form) {
  std::lock_guard<std::mutex> guard(lock_);
  form_ = std::move(form);
}

// Hands the notice over once. When there is none, the caller's object is left untouched.
bool CJsonConfigurations::TakeUnreadNotice(StoreNotice& notice) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!unread_) return false;
  notice = std::move(*unread_);
  unread_.reset();
  return true;
}

bool CJsonConfigurations::Save() {
  std::string failure;
  std::string path;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Having nothing to save is answered without a log line, unlike a refused or failed write.
    if (!document_ || path_.empty()) return false;
    // Copied because the log line is written after the lock is released, when another Load may be
    // changing path_.
    path = path_;
    if (saveRefused_) {
      failure = "the unreadable file could not be moved aside, so it is not written over";
    } else {
      try {
        SaveFile(path_);
        return true;
      } catch (const BVException& e) {
        failure = e.what();
      }
    }
  }
  LogPrint(LOG_WARN, __FILE__, __LINE__, "failed to %s : %s", path.c_str(), failure.c_str());
  return false;
}

// The result points into document_, so it may be used only while lock_ is held and before the
// document changes. With {"a":{"b":1}}, "a/b" finds 1, while "a" (an object) and "a/b/c" (a path
// through a number) give null.
const rapidjson::Value* CJsonConfigurations::FindLocked(const std::vector<std::string>& keys) const {
  if (keys.empty()) return nullptr;
  // current is an object on every pass, as FindMember requires: the root is one, and the walk goes
  // down only into members that are objects.
  const rapidjson::Value* current = document_.get();
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool last = i + 1 == keys.size();
    auto member = current->FindMember(NameRef(keys[i]));
    if (member == current->MemberEnd()) return nullptr;
    if (member->value.IsObject()) {
      if (last) return nullptr;
      current = &member->value;
      continue;
    }
    return last ? &member->value : nullptr;
  }
  return nullptr;
}

// On success value has been moved from; on refusal the document is unchanged. Any memory value
// holds must come from document_'s allocator, because the document keeps it without copying.
bool CJsonConfigurations::SetAtPathLocked(const std::vector<std::string>& keys, rapidjson::Value& value) {
  if (keys.empty()) return false;
  auto& allocator = document_->GetAllocator();
  rapidjson::Value* current = document_.get();
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool last = i + 1 == keys.size();
    auto member = current->FindMember(NameRef(keys[i]));
    if (member == current->MemberEnd()) {
      // Build the rest of the path from the inside out and hang it under the missing key.
      rapidjson::Value inner(std::move(value));
      // For "a/b/c" with value 5 and "a" missing, i is 0: j = 2 makes {"c":5}, j = 1 makes
      // {"b":{"c":5}}, and that goes under "a" below. If only the last key is missing, the loop
      // does not run and the value is added as it is.
      for (size_t j = keys.size() - 1; j > i; --j) {
        rapidjson::Value wrapper(rapidjson::kObjectType);
        // The name is copied into the allocator, since keys is a temporary list that the document
        // outlives.
        wrapper.AddMember(rapidjson::Value(keys[j].data(), static_cast<rapidjson::SizeType>(keys[j].size()), allocator),
                          inner, allocator);
        inner = std::move(wrapper);
      }
      current->AddMember(rapidjson::Value(keys[i].data(), static_cast<rapidjson::SizeType>(keys[i].size()), allocator),
                         inner, allocator);
      return true;
    }
    if (member->value.IsObject()) {
      if (last) return false;  // an object is never replaced
      current = &member->value;
      continue;
    }
    // Refuses a path that runs on through a plain value, and a change of type: 5 may become 5.5
    // but not "5".
    if (!last || !SameJsonType(member->value, value)) return false;
    // Changing the member in place keeps its position in the saved file.
    member->value = std::move(value);
    return true;
  }
  return false;
}

// Like the other setters, false means no document yet, an empty path, a path that ends at an
// object or passes through a plain value, or a stored value of another type.
bool CJsonConfigurations::SetInt(const std::string& key, int value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return false;
  rapidjson::Value json(value);
  return SetAtPathLocked(SplitKeyPath(key), json);
}

bool CJsonConfigurations::SetString(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return false;
  // The allocator makes the document own a copy of the characters, so it does not depend on the
  // caller's string. The explicit length also keeps zero characters inside the text.
  rapidjson::Value json(value.data(), static_cast<rapidjson::SizeType>(value.size()), document_->GetAllocator());
  return SetAtPathLocked(SplitKeyPath(key), json);
}

// Replaces a stored array whole, whatever its entries were; an empty list is stored as an empty
// array.
bool CJsonConfigurations::SetStringList(const std::string& key, const std::vector<std::string>& values) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return false;
  auto& allocator = document_->GetAllocator();
  rapidjson::Value json(rapidjson::kArrayType);
  for (const std::string& entry : values) {
    json.PushBack(rapidjson::Value(entry.data(), static_cast<rapidjson::SizeType>(entry.size()), allocator), allocator);
  }
  return SetAtPathLocked(SplitKeyPath(key), json);
}

bool CJsonConfigurations::SetDouble(const std::string& key, double value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return false;
  rapidjson::Value json(value);
  return SetAtPathLocked(SplitKeyPath(key), json);
}

bool CJsonConfigurations::SetBool(const std::string& key, bool value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return false;
  rapidjson::Value json(value);
  return SetAtPathLocked(SplitKeyPath(key), json);
}

int CJsonConfigurations::GetInt(const std::string& key, int defaultValue) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return defaultValue;
  const std::vector<std::string> keys = SplitKeyPath(key);
  if (const rapidjson::Value* found = FindLocked(keys)) {
    if (std::optional<int> number = NumberAsInt(*found)) return *number;
    // A number that is no int (5.5, 1e12) stays: it is the user's value, not a missing one.
    if (found->IsNumber()) return defaultValue;
  }
  // This changes the document only when the path is missing. A string, boolean or array there, or
  // an object at or across the path, makes SetAtPathLocked refuse, and the stored value stays; the
  // default is returned either way.
  rapidjson::Value json(defaultValue);
  SetAtPathLocked(keys, json);
  return defaultValue;
}

std::string CJsonConfigurations::GetString(const std::string& key, const std::string& defaultValue) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return defaultValue;
  const std::vector<std::string> keys = SplitKeyPath(key);
  const rapidjson::Value* found = FindLocked(keys);
  // Only a real string counts: a stored 5 is not turned into "5", so the default is returned and
  // the 5 stays.
  if (found != nullptr && found->IsString()) return std::string(found->GetString(), found->GetStringLength());
  rapidjson::Value json(defaultValue.data(), static_cast<rapidjson::SizeType>(defaultValue.size()),
                        document_->GetAllocator());
  SetAtPathLocked(keys, json);
  return defaultValue;
}

bool CJsonConfigurations::GetStringList(const std::string& key, std::vector<std::string>& values) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return false;
  const std::vector<std::string> keys = SplitKeyPath(key);
  if (const rapidjson::Value* found = FindLocked(keys)) {
    if (!found->IsArray()) return false;
    bool appended = false;
    // Entries go behind the defaults already in values: with "x" passed in and ["a",1,"b"] stored,
    // the caller ends up with "x", "a", "b". An empty stored array adds nothing, so the defaults
    // remain and the answer is false.
    for (const rapidjson::Value& entry : found->GetArray()) {
      if (!entry.IsString()) continue;
      values.emplace_back(entry.GetString(), entry.GetStringLength());
      appended = true;
    }
    return appended;
  }
  // An empty default is not recorded, so the key stays missing. A path that names an object passes
  // this point too, but is refused by SetAtPathLocked.
  if (values.empty()) return false;
  auto& allocator = document_->GetAllocator();
  rapidjson::Value json(rapidjson::kArrayType);
  for (const std::string& entry : values) {
    json.PushBack(rapidjson::Value(entry.data(), static_cast<rapidjson::SizeType>(entry.size()), allocator), allocator);
  }
  return SetAtPathLocked(keys, json);
}

double CJsonConfigurations::GetDouble(const std::string& key, double defaultValue) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return defaultValue;
  const std::vector<std::string> keys = SplitKeyPath(key);
  const rapidjson::Value* found = FindLocked(keys);
  // A whole number written as 3 is still the user's number.
  if (found != nullptr && found->IsNumber()) return found->GetDouble();
  rapidjson::Value json(defaultValue);
  SetAtPathLocked(keys, json);
  return defaultValue;
}

bool CJsonConfigurations::GetBool(const std::string& key, bool defaultValue) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return defaultValue;
  const std::vector<std::string> keys = SplitKeyPath(key);
  const rapidjson::Value* found = FindLocked(keys);
  // Numbers are not read as booleans: a stored 1 gives the default and stays in the document.
  if (found != nullptr && found->IsBool()) return found->GetBool();
  rapidjson::Value json(defaultValue);
  SetAtPathLocked(keys, json);
  return defaultValue;
}

bool CJsonConfigurations::Remove(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return true;
  auto member = document_->FindMember(NameRef(key));
  if (member == document_->MemberEnd()) return false;
  // EraseMember, not RemoveMember: the latter moves the last member into the gap and would
  // reorder the user's file.
  document_->EraseMember(member);
  return true;
}

// Walks the path itself because FindLocked answers null for objects, which count as existing here.
bool CJsonConfigurations::HasKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!document_) return false;
  const std::vector<std::string> keys = SplitKeyPath(key);
  if (keys.empty()) return false;
  const rapidjson::Value* current = document_.get();
  for (size_t i = 0; i < keys.size(); ++i) {
    auto member = current->FindMember(NameRef(keys[i]));
    if (member == current->MemberEnd()) return false;
    // Tested before the object check, so the last key may hold a value of any type; only the keys
    // before it must be objects.
    if (i + 1 == keys.size()) return true;
    if (!member->value.IsObject()) return false;
    current = &member->value;
  }
  return true;
}

// Takes no lock because Save already holds the non-recursive lock_, and locking again would block
// for good. The copy uses doc's allocator, so it stays valid when document_ changes later.
rapidjson::Value CJsonConfigurations::Serialize(rapidjson::Document& doc) {
  if (!document_) return rapidjson::Value(rapidjson::kObjectType);
  return rapidjson::Value(*document_, doc.GetAllocator());
}

// Checks and copies first and replaces document_ last, so a refused value or a failed copy leaves
// the previous document in place. Runs under the lock that Load holds.
void CJsonConfigurations::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) {
    throw SerializationException("the configuration is not a JSON object", "Unserialize", __FILE__, __LINE__);
  }
  if (form_) {
    // An empty text from the check means the form is accepted; any other text becomes the message
    // of the exception.
    if (const std::string wrong = form_(value); !wrong.empty())
      throw SerializationException(wrong, "Unserialize", __FILE__, __LINE__);
  }
  auto document = std::make_unique<rapidjson::Document>();
  // The deep copy gives the new document its own memory, so value and its allocator may go away
  // afterwards.
  document->CopyFrom(value, document->GetAllocator());
  document_ = std::move(document);
}
