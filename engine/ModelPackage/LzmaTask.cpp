#include "ModelPackage/LzmaTask.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cassert>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/MD5.h"
#include "fs/FileSystem.h"

namespace {

std::string RelativeTo(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return path;
  std::string rest = path.substr(folder.size());
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest;
}

}  // namespace

LzmaTask::LzmaTask(const std::string& input, const std::string& output, TYPE type)
    : type_(type), input_(input), output_(output) {
  if (type_ != COMPRESS) return;
  AddPath(input, true);
  char hex[33] = {};
  MD5HexString(input.c_str(), hex);
  key_ = hex;
}

LzmaTask::LzmaTask(const std::vector<std::string>& paths, const std::string& output, const std::string& key)
    : type_(COMPRESS), output_(output), key_(key) {
  for (const std::string& path : paths) AddPath(path, true);
}

LzmaTask::LzmaTask(const std::vector<std::string>& paths, const std::string& output, TYPE type)
    : type_(type), output_(output) {
  if (type_ != COMPRESS) return;
  for (const std::string& path : paths) AddPath(path, true);
}

LzmaTask::LzmaTask(const std::vector<std::string>& paths, const std::string& output, const std::string& key,
                   const std::string&)
    : type_(COMPRESS), output_(output), key_(key) {
  for (const std::string& path : paths) AddPath(path, false);
}

void LzmaTask::AddPath(const std::string& path, bool expandFolders) {
  if (expandFolders && IsDirectoryCocoa(path)) {
    std::vector<std::string> files;
    ListFolder(path, nullptr, &files, false);
    for (const std::string& file : files) fileList_.emplace_back(file, FileOperations::GetFileSize(file));
    return;
  }
  fileList_.emplace_back(path, FileOperations::GetFileSize(path));
}

void LzmaTask::SetDataKeyAndIv(const std::string& key, const std::string& iv) {
  dataKey_ = key;
  dataIv_ = iv;
}

rapidjson::Value LzmaTask::Serialize(rapidjson::Document& doc) {
  rapidjson::Value list(rapidjson::kArrayType);
  auto& allocator = doc.GetAllocator();
  for (const auto& [path, size] : fileList_) {
    std::string relative = RelativeTo(path, baseFolder_);
    if (relative.empty()) throw SerializationException("!path.empty()", "Serialize", "lzmahelper", __LINE__);
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("path", rapidjson::Value(relative.c_str(), static_cast<rapidjson::SizeType>(relative.size()), allocator),
                    allocator);
    entry.AddMember("size", rapidjson::Value(static_cast<uint64_t>(size)), allocator);
    list.PushBack(entry, allocator);
  }
  return list;
}

void LzmaTask::Unserialize(const rapidjson::Value& value) {
  fileList_.clear();
  malformedEntries_ = 0;
  if (!value.IsArray())
    throw SerializationException("lzma filelist data format is incorrect", "Unserialize", "lzmahelper", __LINE__);
  for (const auto& element : value.GetArray()) {
    if (element.IsObject() && element.HasMember("path") && element["path"].IsString() && element.HasMember("size") &&
        element["size"].IsUint64()) {
      fileList_.emplace_back(std::string(element["path"].GetString(), element["path"].GetStringLength()),
                             element["size"].GetUint64());
      continue;
    }
    ++malformedEntries_;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    element.Accept(writer);
    LogPrint(LOG_WARN, "lzmahelper", __LINE__, "lzma file data format is incorrect \"%s\"", buffer.GetString());
  }
}

LzmaTask::FileList& LzmaTask::ParseFileList(const std::string& text) {
  Parse(text);
  return fileList_;
}
