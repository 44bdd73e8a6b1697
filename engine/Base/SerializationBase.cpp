#include "Base/SerializationBase.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>

#include "Base/BVException.h"
#include "Base/CrashSafeFile.h"
#include "fs/BoundedJson.h"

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

void SerializationBase::Load(const std::string& path) {
  if (file_.IsOpen()) throw SerializationException("reopening file", "Load", __FILE__, __LINE__);
  filePath_ = path;
  if (CrashSafeFile::Exists(path)) {
    AtomicLoad(path);
    return;
  }

  file_.Open(path, "rb");
  if (!file_.IsOpen()) throw SerializationException("Open failed.", "Load", __FILE__, __LINE__);

  std::unique_ptr<char[]> data;
  try {
    const std::string tooLarge = json::JsonFileSizeError(static_cast<uint64_t>(std::max<int64_t>(file_.Size(), 0)));
    if (!tooLarge.empty()) throw SerializationException("Invalid json file: " + tooLarge, "Load", __FILE__, __LINE__);
    data = file_.ReadAll();
  } catch (...) {
    file_.Close();
    throw;
  }
  if (!data) {
    file_.Close();
    throw SerializationException("Invalid json file", "Load", __FILE__, __LINE__);
  }

  try {
    Parse(std::string(data.get()));
  } catch (const BVException& e) {
    file_.Close();
    throw BVException(e.Message(), e.Function(), e.File(), e.Line());
  } catch (...) {
    file_.Close();
    throw SerializationException("Unknow Error", "Load", __FILE__, __LINE__);
  }
  file_.Close();
}

void SerializationBase::AtomicLoad(const std::string& path) {
  size_t length = 0;
  std::unique_ptr<uint8_t[]> payload = CrashSafeFile().Load(path, &length);
  if (!payload) throw SerializationException("No valid crash-safe data", "AtomicLoad", __FILE__, __LINE__);
  const std::string tooLarge = json::JsonFileSizeError(length);
  if (!tooLarge.empty()) throw SerializationException("Invalid json file: " + tooLarge, "AtomicLoad", __FILE__, __LINE__);
  std::string text(reinterpret_cast<const char*>(payload.get()), length);
  filePath_ = path;
  Parse(text);
}

void SerializationBase::Parse(const std::string& text) {
  rapidjson::Document doc(nullptr, kParseStackBytes);
  // Full precision: the default parse can change the last bit of a saved double, so a duration
  // read back would differ from the one saved.
  const std::string error = json::ParseBounded<rapidjson::kParseFullPrecisionFlag>(doc, text);
  if (doc.HasParseError()) throw SerializationException("Invalid json file", "Parse", __FILE__, __LINE__);
  if (!error.empty()) throw SerializationException("Invalid json file: " + error, "Parse", __FILE__, __LINE__);
  Unserialize(doc);
}

std::string SerializationBase::ToJsonString() {
  rapidjson::Document doc(nullptr, kParseStackBytes);
  rapidjson::Value value = Serialize(doc);
  rapidjson::StringBuffer buffer(nullptr, kWriteBufferBytes);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  if (!value.Accept(writer)) return std::string();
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

void SerializationBase::SaveCrashSafe(const std::string& path) {
  std::string text = SavableText(*this, "SaveCrashSafe", __LINE__);
  CrashSafeFile().Save(path, text.data(), text.size());
  filePath_ = path;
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

bool SerializationBase::FileExists(const std::string& path) {
  return FileOperations::Exists(path) || CrashSafeFile::Exists(path);
}
