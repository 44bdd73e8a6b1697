/*
 * Stores what an exception knows and turns errno and error_code values into its message. All
 * constructors end in the BVException one that takes a message; those that start from a code pass
 * it an empty message and fill in the real one through SetMessage. SetMessage drops the cached
 * long text and FormatMessage rebuilds it if the process-wide switch is on. what() reads that
 * switch on each call, so one exception can answer with either text.
 */
#include "Base/BVException.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
// Set once at start-up, before worker threads run; atomic so that a late change is not a race.
std::atomic<bool> g_verbose{false};

std::string JoinedText(const std::string& message, const std::string& function, const std::string& file, int line) {
  return StringFormat("Exception: %s\nFunction: %s()\nFile: %s:%d", message.c_str(), function.c_str(), file.c_str(),
                      line);
}
}  // namespace

BVException::BVException(const std::string& message, const std::string& function, const std::string& file, int line)
    : message_(message), function_(function), file_(file), line_(line) {
  FormatMessage();
}

BVException::BVException(const std::exception& cause, const std::string& function, const std::string& file, int line)
    : BVException(std::string(cause.what()), function, file, line) {}

// The pointer leads into this exception's own strings, so it is good only until SetMessage or the
// end of the exception.
const char* BVException::what() const noexcept {
  if (!g_verbose.load(std::memory_order_relaxed)) return message_.c_str();
  if (fullText_.empty()) {
    try {
      fullText_ = JoinedText(message_, function_, file_, line_);
    } catch (...) {
      // Building the text can run out of memory, and an exception leaving a noexcept function
      // would end the process.
      return message_.c_str();
    }
  }
  return fullText_.c_str();
}

void BVException::SetMessage(const std::string& message) {
  message_ = message;
  // Needed while the switch is off: FormatMessage then does nothing, and a later verbose what()
  // would show the text of the old message.
  fullText_.clear();
  FormatMessage();
}

void BVException::FormatMessage() {
  if (g_verbose.load(std::memory_order_relaxed)) fullText_ = JoinedText(message_, function_, file_, line_);
}

// Answers the value just set, not the previous one.
bool BVException::SetVerbose(bool verbose) {
  g_verbose.store(verbose);
  return verbose;
}

bool BVException::IsVerbose() { return g_verbose.load(); }

std::string SystemErrorText(int code) {
  char buffer[1024];
  buffer[0] = '\0';
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string(buffer);
}

// Read it right after the failing call, since later library calls may overwrite errno.
int LastSystemError() { return errno; }

ErrnoException::ErrnoException(int code, const std::string& function, const std::string& file, int line)
    : BVException(std::string(), function, file, line), code_(code) {
  // Code 0 leaves the message empty; the FileException constructor that takes its own text relies
  // on this.
  if (code != 0) SetMessage(SystemErrorText(code));
}

namespace FileOperations {
FileException::FileException(const std::string& path, int code, const std::string& function, const std::string& file,
                             int line)
    : ErrnoException(code, function, file, line), path_(path) {}

FileException::FileException(const std::string& path, const std::string& message, const std::string& function,
                             const std::string& file, int line)
    : ErrnoException(0, function, file, line), path_(path) {
  SetMessage(message);
}
}  // namespace FileOperations

StdErrorCodeException::StdErrorCodeException(const std::error_code& code, const std::string& function,
                                             const std::string& file, int line)
    : BVException(std::string(), function, file, line), code_(code) {
  if (code) SetMessage(code.message());
}

LastErrorException::LastErrorException(int code, const std::string& function, const std::string& file, int line)
    : BVException(std::string(), function, file, line), code_(code) {
  // Unlike the two kinds above, code 0 is formatted too.
  SetMessage(StringFormat("Error Code (%d) \nError Message : %s \n", code, SystemErrorText(code).c_str()));
}
