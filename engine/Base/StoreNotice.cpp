#include "Base/StoreNotice.h"

#include <exception>
#include <new>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/SerializationBase.h"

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
  StoreNotice notice{what, reason, path, std::string(), std::string()};
  try {
    notice.keptPath = SerializationBase::KeepAside(path);
  } catch (const std::exception& e) {
    notice.moveError = e.what();
  }
  if (!notice.keptPath.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%s could not be read (%s): kept as %s", path.c_str(), reason.c_str(),
             notice.keptPath.c_str());
  } else if (!notice.moveError.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "%s could not be read (%s) nor moved aside (%s): it is not written this run",
             path.c_str(), reason.c_str(), notice.moveError.c_str());
  }
  return notice;
}
