#include "Base/LockException.h"

LockException::LockException(const std::string& lockName, bool locking, const std::string& function,
                             const std::string& file, int line)
    : BVException(std::string(), function, file, line), lockName_(lockName), locking_(locking) {
  // StringFormat measures first, so a long name is never cut.
  SetMessage(StringFormat("%s %s exception", lockName_.c_str(), locking_ ? "lock" : "unlock"));
}
