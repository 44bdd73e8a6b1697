#include "Base/SerializationBase.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <new>

#include "Base/BVException.h"
#include "Base/CrashSafeFile.h"
#include "fs/BoundedJson.h"
#include "fs/NameBytes.h"
#include "fs/FileSystem.h"

namespace {
constexpr size_t kParseStackBytes = 1024;
constexpr size_t kWriteBufferBytes = 256;

// Saving an empty text would replace the user's file with nothing; refuse instead.
std::string SavableText(SerializationBase& object, const char* function, int line) {
  std::string text = object.ToJsonString();
  if (text.empty()) {
    throw SerializationException("the object cannot be written as JSON (a number is not finite)", function,
                                 __FILE__, line);
  }
  return text;
}
}  // namespace

namespace {
// Empty when a file of size bytes may be read; the refusal's message otherwise. An own store has
// the crash-safe slot's bound in either form, far above what the program writes.
std::string SizeError(uint64_t size, SerializationBase::FileOrigin origin) {
  if (origin == SerializationBase::FileOrigin::OwnStore) {
    constexpr uint64_t kMiB = 1u << 20;
    if (size <= CrashSafeFile::kMaxPayloadBytes) return std::string();
    return "the file is larger than any store Zentiq writes (" + std::to_string((size + kMiB - 1) / kMiB) +
           " MiB; at most " + std::to_string(CrashSafeFile::kMaxPayloadBytes / kMiB) + " MiB)";
  }
  const std::string tooLarge = json::JsonFileSizeError(size);
  return tooLarge.empty() ? tooLarge : "Invalid json file: " + tooLarge;
}
}  // namespace

void SerializationBase::Load(const std::string& path, FileOrigin origin) {
  if (file_.IsOpen()) throw SerializationException("reopening file", "Load", __FILE__, __LINE__);
  filePath_ = path;
  if (CrashSafeFile::Exists(path)) {
    AtomicLoad(path, origin);
    return;
  }

  // Refused before the open: a pipe would block it, and a folder reads as a file of 2^63-1 bytes.
  if (const std::string notAFile = NotRegularFileReason(path); !notAFile.empty()) {
    throw SerializationException(notAFile, "Load", __FILE__, __LINE__);
  }
  file_.Open(path, "rb");
  if (!file_.IsOpen()) throw SerializationException("Open failed.", "Load", __FILE__, __LINE__);

  std::unique_ptr<char[]> data;
  size_t length = 0;
  try {
    const int64_t size = std::max<int64_t>(file_.Size(), 0);
    const std::string refused = SizeError(static_cast<uint64_t>(size), origin);
    if (!refused.empty()) throw SerializationException(refused, "Load", __FILE__, __LINE__);
    // Exactly the measured bytes, read once: the text is parsed where it lies.
    size_t count = 1;
    if (size > 0) data = file_.Read(static_cast<size_t>(size), count);
    if (data && count != 1) data.reset();
    length = static_cast<size_t>(size);
  } catch (...) {
    file_.Close();
    throw;
  }
  if (!data) {
    file_.Close();
    throw SerializationException("Invalid json file", "Load", __FILE__, __LINE__);
  }

  try {
    Parse(data.get(), length);
  } catch (const BVException& e) {
    file_.Close();
    throw BVException(e.Message(), e.Function(), e.File(), e.Line());
  } catch (const std::bad_alloc&) {
    // As from the read and the crash-safe form: the caller says the memory ran out.
    file_.Close();
    throw;
  } catch (...) {
    file_.Close();
    throw SerializationException("Unknow Error", "Load", __FILE__, __LINE__);
  }
  file_.Close();
}

void SerializationBase::AtomicLoad(const std::string& path, FileOrigin origin) {
  size_t length = 0;
  uint64_t declared = 0;
  std::unique_ptr<uint8_t[]> payload = CrashSafeFile().Load(path, &length, &declared);
  if (!payload) {
    // A slot's own bound is the own stores' one, whoever wrote it.
    if (declared > 0) {
      throw SerializationException(SizeError(declared, FileOrigin::OwnStore), "AtomicLoad", __FILE__, __LINE__);
    }
    throw SerializationException("No valid crash-safe data", "AtomicLoad", __FILE__, __LINE__);
  }
  const std::string refused = SizeError(length, origin);
  if (!refused.empty()) throw SerializationException(refused, "AtomicLoad", __FILE__, __LINE__);
  filePath_ = path;
  Parse(reinterpret_cast<const char*>(payload.get()), length);
}

void SerializationBase::Parse(const std::string& text) { Parse(text.data(), text.size()); }

void SerializationBase::Parse(const char* text, size_t length) {
  rapidjson::Document doc(nullptr, kParseStackBytes);
  // Full precision: the default parse can change the last bit of a saved double, so a duration
  // read back would differ from the one saved.
  const std::string error = json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(doc, text, length);
  if (doc.HasParseError()) throw SerializationException("Invalid json file", "Parse", __FILE__, __LINE__);
  if (!error.empty()) throw SerializationException("Invalid json file: " + error, "Parse", __FILE__, __LINE__);
  names::RestoreNameBytes(doc);
  Unserialize(doc);
}

std::string SerializationBase::ToJsonString() {
  rapidjson::Document doc(nullptr, kParseStackBytes);
  rapidjson::Value value = Serialize(doc);
  rapidjson::StringBuffer buffer(nullptr, kWriteBufferBytes);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // A file name that is not UTF-8 is written escaped: JSON is UTF-8.
  names::KeepingBytes<rapidjson::Writer<rapidjson::StringBuffer>> keeping(writer);
  if (!value.Accept(keeping)) return std::string();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void SerializationBase::SaveFile(const std::string& path) {
  if (CrashSafeFile::Exists(path)) {
    SaveCrashSafe(path);
    return;
  }
  std::string text = SavableText(*this, "SaveFile", __LINE__);
  filePath_ = path;
  FileOperations::File file(path, "wb");
  file.OpenAndWrite(text.data(), text.size(), 1);
}

size_t SerializationBase::SaveCrashSafe(const std::string& path) {
  std::string text = SavableText(*this, "SaveCrashSafe", __LINE__);
  CrashSafeFile().Save(path, text.data(), text.size());
  filePath_ = path;
  return text.size();
}

void SerializationBase::Close() { file_.Close(); }

void SerializationBase::Remove(const std::string& path) {
  std::string error;
  if (CrashSafeFile::Exists(path)) {
    try {
      CrashSafeFile::Remove(path);
    } catch (const std::exception& e) {
      error = std::string("Removing CrashSafeFile failed: ") + e.what();
    }
  }
  if (FileOperations::Exists(path)) {
    errno = 0;
    if (!FileOperations::Remove(path)) {
      int code = LastSystemError();
      if (!error.empty()) error += "\n";
      error += "Removing normal file failed: ";
      error += code != 0 ? SystemErrorText(code) : std::string("the entry is still there");
    }
  }
  if (!error.empty()) throw SerializationException(error, "Remove", __FILE__, __LINE__);
}

std::string SerializationBase::KeepAside(const std::string& path, std::vector<std::string>* moved) {
  namespace fs = std::filesystem;
  std::error_code error;
  const bool crashSafe = CrashSafeFile::Exists(path);
  const bool plain = fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
  if (!crashSafe && !plain) return std::string();
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  const std::string base = path + ".unreadable-" + stamp;
  std::string kept = base;
  for (int n = 2; FileExists(kept); ++n) kept = base + "-" + std::to_string(n);
  // rename(2) in one folder: the store is whole at one name or the other, never copied half.
  auto move = [&](const std::string& from, const std::string& to) {
    fs::rename(from, to, error);
    if (error) {
      throw SerializationException("cannot move " + from + " to " + to + ": " + error.message(), "KeepAside",
                                   __FILE__, __LINE__);
    }
    if (moved != nullptr) moved->push_back(to);
  };
  if (crashSafe) move(path + ".d", kept + ".d");
  if (plain) move(path, kept);
  return kept;
}

bool SerializationBase::FileExists(const std::string& path) {
  return FileOperations::Exists(path) || CrashSafeFile::Exists(path);
}
