/*
 * Loads one of the program's own stores and, when that fails, moves it aside and describes the
 * outcome. LoadOwnStore reads through FormCheckedReader, has CurrentStoreLoadFailure put the
 * exception into words and passes them to KeepStoreAside. The notice then carries the new name or
 * the move's error, with the entries found on disk.
 */
#include "Base/StoreNotice.h"

#include <rapidjson/document.h>

#include <exception>
#include <filesystem>
#include <new>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/SerializationBase.h"

namespace {

StoreNotice::Entry EntryAt(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // symlink_status does not follow links, so a link is reported as itself. A type not tested
  // below, or a failed query, stays File.
  const fs::file_type type = fs::symlink_status(path, error).type();
  StoreNotice::Entry entry{path, StoreNotice::Entry::Kind::File};
  if (type == fs::file_type::directory) entry.kind = StoreNotice::Entry::Kind::Folder;
  if (type == fs::file_type::symlink) entry.kind = StoreNotice::Entry::Kind::Link;
  if (type == fs::file_type::fifo) entry.kind = StoreNotice::Entry::Kind::Pipe;
  return entry;
}

bool Present(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

// Reads through object after form has passed the root.
class FormCheckedReader : public SerializationBase {
 public:
  // Keeps references only, so the object and the form check must outlive the reader.
  FormCheckedReader(SerializationBase& object, const StoreFormCheck& form) : object_(object), form_(form) {}
  rapidjson::Value Serialize(rapidjson::Document& doc) override { return object_.Serialize(doc); }
  void Unserialize(const rapidjson::Value& value) override {
    if (form_) {
      // Runs before the object's own Unserialize, so a root of the wrong form leaves the object as
      // it was.
      if (const std::string wrong = form_(value); !wrong.empty()) {
        throw SerializationException(wrong, "Unserialize", __FILE__, __LINE__);
      }
    }
    object_.Unserialize(value);
  }

 private:
  SerializationBase& object_;
  const StoreFormCheck& form_;
};

}  // namespace

// Call only from inside a catch block: the bare throw rethrows the exception being handled, and
// with none it ends in std::terminate.
std::string CurrentStoreLoadFailure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "there was not enough memory to read it";
  } catch (const std::exception& e) {
    if (e.what() != nullptr && e.what()[0] != '\0') return e.what();
  } catch (...) {
  }
  return "it holds data Zentiq cannot read";
}

StoreNotice KeepStoreAside(const std::string& path, const std::string& what, const std::string& reason) {
  StoreNotice notice{what, reason, path, std::string(), std::string(), {}};
  std::vector<std::string> moved;
  try {
    notice.keptPath = SerializationBase::KeepAside(path, &moved);
  } catch (const std::exception& e) {
    notice.moveError = e.what();
  }
  if (notice.moveError.empty()) {
    for (const std::string& entry : moved) notice.onDisk.push_back(EntryAt(entry));
  } else {
    // After a failed move this lists what still lies under the old names, the crash-safe folder
    // first.
    for (const std::string& entry : {path + ".d", path})
      if (Present(entry)) notice.onDisk.push_back(EntryAt(entry));
  }
  // With nothing stored under path, keptPath and moveError are both empty and no line is logged.
  if (!notice.keptPath.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%s could not be read (%s): kept as %s", path.c_str(), reason.c_str(),
             notice.onDisk.empty() ? notice.keptPath.c_str() : notice.onDisk.front().path.c_str());
  } else if (!notice.moveError.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%s could not be read (%s) nor moved aside (%s): it is not written this run",
             path.c_str(), reason.c_str(), notice.moveError.c_str());
  }
  return notice;
}

std::string StoreFormFault(const std::string& detail) { return "it is not in the form Zentiq writes (" + detail + ")"; }

std::optional<StoreNotice> LoadOwnStore(SerializationBase& object, const std::string& path, const std::string& what,
                                        const StoreFormCheck& form) {
  std::string failure;
  try {
    FormCheckedReader(object, form).Load(path, SerializationBase::FileOrigin::OwnStore);
    return std::nullopt;
  } catch (...) {
    failure = CurrentStoreLoadFailure();
  }
  // A missing store also ends here, because Load throws for it; its notice has no kept path and no
  // entries.
  return KeepStoreAside(path, what, failure);
}
