#pragma once
// DynamicLoading owns one shared library opened with the POSIX loader. The plug-in manager makes
// one per plug-in file and looks its entry function up with GetFunction.
//
// Threads: no lock; one object is used by one thread at a time. Failures throw plain BVException
// carrying the loader's own error text.

#include <dlfcn.h>

#include <string>

#include "Base/BVException.h"

class DynamicLoading {
 public:
  DynamicLoading() = default;
  ~DynamicLoading();
  DynamicLoading(const DynamicLoading&) = delete;
  DynamicLoading& operator=(const DynamicLoading&) = delete;

  // dlopen with lazy binding and local symbols. On failure throws (function "Load") and leaves
  // the object as it was; on success a library loaded earlier by this object is closed.
  void Load(const std::string& path);

  // The symbol's address as T (null for a symbol whose value is null). Throws with the loader's
  // error text (function "GetFunction") when the symbol is missing or nothing is loaded.
  template <typename T>
  T GetFunction(const std::string& name) const {
    if (handle_ == nullptr) {
      throw BVException(StringFormat("no library loaded to look up %s", name.c_str()), "GetFunction", __FILE__,
                        __LINE__);
    }
    // Clear an error left pending by an unrelated loader call, so that it cannot be taken
    // for a failure of this lookup.
    dlerror();
    void* symbol = dlsym(handle_, name.c_str());
    if (const char* error = dlerror()) throw BVException(error, "GetFunction", __FILE__, __LINE__);
    return reinterpret_cast<T>(symbol);
  }

  // The path given to the last successful Load; empty before any.
  const std::string& GetPath() const { return path_; }
  // dlclose when something is loaded.
  void Close();

 private:
  void* handle_ = nullptr;  // from dlopen; null while nothing is loaded
  std::string path_;
};
