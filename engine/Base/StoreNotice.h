#pragma once
// A store of the program's own (the recovery backup, the library, the settings) that could not be
// read, wholly or in part. It is never written over: KeepStoreAside moves it aside within its
// folder so the next save starts a fresh store, and the notice says what the user must be told.
//
// Threads: no state; any thread.

#include <string>

struct StoreNotice {
  std::string what;      // in plain words, e.g. "Your settings"
  std::string reason;    // why it could not be read, in the reader's words
  std::string path;      // the store
  std::string keptPath;  // where it now is; empty when it could not be moved
  std::string moveError; // why it could not be moved; empty when it was
};

// Why loading a store failed, for the exception being handled (call it only inside a catch
// block): "there was not enough memory to read it" for std::bad_alloc, else the exception's own
// message, else "it holds data Zentiq cannot read".
std::string CurrentStoreLoadFailure();

// Moves the store at path (its crash-safe form and its plain file) to
// path + ".unreadable-YYYY-MM-DD_HH-MM-SS" (local time; "-2", "-3" ... when taken), logs what
// happened and returns the notice. With nothing stored at path, keptPath and moveError are empty.
StoreNotice KeepStoreAside(const std::string& path, const std::string& what, const std::string& reason);
