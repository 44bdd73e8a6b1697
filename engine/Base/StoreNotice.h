#pragma once
// A store of the program's own (the recovery backup, the library, the settings) that could not be
// read, wholly or in part. It is never written over: KeepStoreAside moves it aside within its
// folder so the next save starts a fresh store, and the notice says what the user must be told.
//
// Threads: no state; any thread.

#include <rapidjson/fwd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class SerializationBase;

struct StoreNotice {
  // What the user finds on disk, named as it is there: a store in its crash-safe form is a folder.
  struct Entry {
    enum class Kind { File, Folder, Link, Pipe };
    std::string path;
    Kind kind = Kind::File;
  };

  std::string what;      // in plain words, e.g. "Your settings"
  std::string reason;    // why it could not be read, in the reader's words
  std::string path;      // the store
  std::string keptPath;  // its new name, under which it loads as any store does; empty when not moved
  std::string moveError; // why it could not be moved; empty when it was
  // Where it was kept (keptPath + ".d" for the crash-safe folder, keptPath for the plain entry,
  // then anything of the store's the reader set aside with it); when it could not be moved, what is
  // still at path.
  std::vector<Entry> onDisk;
};

// Why loading a store failed, for the exception being handled (call it only inside a catch
// block): "there was not enough memory to read it" for std::bad_alloc, else the exception's own
// message, else "it holds data Zentiq cannot read".
std::string CurrentStoreLoadFailure();

// Moves the store at path (its crash-safe form and its plain file) to
// path + ".unreadable-YYYY-MM-DD_HH-MM-SS" (local time; "-2", "-3" ... when taken), logs what
// happened and returns the notice. With nothing stored at path, keptPath and moveError are empty.
StoreNotice KeepStoreAside(const std::string& path, const std::string& what, const std::string& reason);

// Empty when a store's root value has the form its writer gives it; otherwise what is wrong with
// it, in words that can follow "could not be read: " (StoreFormFault's).
using StoreFormCheck = std::function<std::string(const rapidjson::Value& root)>;
// "it is not in the form Zentiq writes (" + detail + ")": the one wording of every form check.
std::string StoreFormFault(const std::string& detail);

// Loads object from path, one of the program's own stores, handing the root to object's
// Unserialize only when form finds nothing wrong with it: a reader that takes what it can from a
// damaged value would otherwise have the next save replace the store unseen. Nothing when it
// loaded; otherwise the store is kept aside (KeepStoreAside under what, which logs it) and the
// notice returned. A missing store is a failure too: callers look first.
std::optional<StoreNotice> LoadOwnStore(SerializationBase& object, const std::string& path, const std::string& what,
                                        const StoreFormCheck& form);
