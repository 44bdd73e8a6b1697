#pragma once
// The engine's exception family. Every kind carries the message, the bare name of the
// throwing operation, the source file and the line. what() gives the bare message, or,
// while the process-wide verbose switch is on, "Exception: ...\nFunction: ...()\nFile: ...:N".

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

// printf into a std::string of exactly the formatted length.
template <typename... Args>
std::string StringFormat(const char* format, Args... args) {
  int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return std::string();
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(length) + 1]);
  std::snprintf(buffer.get(), static_cast<size_t>(length) + 1, format, args...);
  return std::string(buffer.get(), static_cast<size_t>(length));
}

class BVException : public std::exception {
 public:
  BVException(const std::string& message, const std::string& function, const std::string& file, int line);
  BVException(const std::exception& cause, const std::string& function, const std::string& file, int line);
  BVException(const BVException&) = default;
  ~BVException() override = default;

  const char* what() const noexcept override;

  void SetMessage(const std::string& message);
  void FormatMessage();
  static bool SetVerbose(bool verbose);
  static bool IsVerbose();

  const std::string& Message() const { return message_; }
  const std::string& Function() const { return function_; }
  const std::string& File() const { return file_; }
  int Line() const { return line_; }

 private:
  std::string message_;
  std::string function_;
  std::string file_;
  int line_;
  // Built when verbose; what() also builds it late, so an exception made before the switch
  // was turned on still explains itself.
  mutable std::string fullText_;
};

// The system's text for an errno code (GNU strerror_r).
std::string SystemErrorText(int code);
// The calling thread's last system error (errno).
int LastSystemError();

class ErrnoException : public BVException {
 public:
  ErrnoException(int code, const std::string& function, const std::string& file, int line);
  int Code() const { return code_; }

 private:
  int code_;
};

namespace FileOperations {
class FileException : public ErrnoException {
 public:
  FileException(const std::string& path, int code, const std::string& function, const std::string& file, int line);
  FileException(const std::string& path, const std::string& message, const std::string& function,
                const std::string& file, int line);
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
};
}  // namespace FileOperations

class StdErrorCodeException : public BVException {
 public:
  StdErrorCodeException(const std::error_code& code, const std::string& function, const std::string& file, int line);
  const std::error_code& Code() const { return code_; }

 private:
  std::error_code code_;
};

class LastErrorException : public BVException {
 public:
  LastErrorException(int code, const std::string& function, const std::string& file, int line);
  int Code() const { return code_; }

 private:
  int code_;
};

class DynamicLoadingExecption : public LastErrorException {
 public:
  using LastErrorException::LastErrorException;
};

// Kinds that add only their type.
#define ZENTIQ_DECLARE_EXCEPTION_KIND(Name)                                                        \
  class Name : public BVException {                                                                \
   public:                                                                                         \
    Name(const std::string& message, const std::string& function, const std::string& file, int line) \
        : BVException(message, function, file, line) {}                                            \
  };

ZENTIQ_DECLARE_EXCEPTION_KIND(SerializationException)
ZENTIQ_DECLARE_EXCEPTION_KIND(EventManagerException)
ZENTIQ_DECLARE_EXCEPTION_KIND(VersionException)
ZENTIQ_DECLARE_EXCEPTION_KIND(ResourceException)
ZENTIQ_DECLARE_EXCEPTION_KIND(ApplicationException)
ZENTIQ_DECLARE_EXCEPTION_KIND(PluginManagerException)
ZENTIQ_DECLARE_EXCEPTION_KIND(CellException)
// Thrown where the engine's foundation used to throw bare text (fraction normalisation).
ZENTIQ_DECLARE_EXCEPTION_KIND(ArithmeticException)

#undef ZENTIQ_DECLARE_EXCEPTION_KIND

class LzmaException : public BVException {
 public:
  // The status description comes from the compressor; the package code supplies it. A text that
  // ends in a blank of its own ("Decompression error: ") gets no second one before it.
  LzmaException(const std::string& text, const std::string& statusDescription, const std::string& function,
                const std::string& file, int line)
      : BVException(text + (!text.empty() && text.back() == ' ' ? "" : " ") + statusDescription, function, file,
                    line) {}
  // The message as it stands, for failures that carry no compressor status.
  LzmaException(const std::string& message, const std::string& function, const std::string& file, int line)
      : BVException(message, function, file, line) {}
};
