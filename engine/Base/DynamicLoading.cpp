#include "Base/DynamicLoading.h"

DynamicLoading::~DynamicLoading() { Close(); }

void DynamicLoading::Load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    throw BVException(error != nullptr ? error : StringFormat("cannot load %s", path.c_str()), "Load", __FILE__,
                      __LINE__);
  }
  // A second load on one object would otherwise leak the first library's handle.
  Close();
  handle_ = handle;
  path_ = path;
}

void DynamicLoading::Close() {
  if (handle_ == nullptr) return;
  dlclose(handle_);
  handle_ = nullptr;
}
