#pragma once
// LzmaTask: one packing or unpacking job of resource packages. Its JSON form, an array of
// {"path", "size"} in packing order, is exactly the file information at the start of a package's
// decompressed stream; the order and sizes are the order and lengths of the entries' bytes.
//
// Threads: no lock; the pipeline reads a task while it runs, so it is not changed meanwhile.

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Base/SerializationBase.h"

class LzmaTask : public SerializationBase {
 public:
  enum TYPE : int32_t { COMPRESS = 0, DECOMPRESS = 1 };
  using FileList = std::vector<std::pair<std::string, uint64_t>>;

  // COMPRESS: a folder input lists every file below it, any other input itself; the key is the
  // MD5 text of the input path. DECOMPRESS: input is the package path, the list stays empty.
  LzmaTask(const std::string& input, const std::string& output, TYPE type);
  // COMPRESS of the paths (folders expanded) under the given key.
  LzmaTask(const std::vector<std::string>& paths, const std::string& output, const std::string& key);
  // The kind given; empty key. Folders expanded for COMPRESS; DECOMPRESS keeps an empty list.
  LzmaTask(const std::vector<std::string>& paths, const std::string& output, TYPE type);
  // COMPRESS of the paths as they stand (folders not expanded); extra is unused.
  LzmaTask(const std::vector<std::string>& paths, const std::string& output, const std::string& key,
           const std::string& extra);

  TYPE Type() const { return type_; }
  const std::string& Input() const { return input_; }
  const std::string& Output() const { return output_; }
  const std::string& Key() const { return key_; }
  FileList& GetFileList() { return fileList_; }
  uint64_t CRC() const { return crc_; }
  void SetCRC(uint64_t crc) { crc_ = crc; }
  void SetBaseFolder(const std::string& folder) { baseFolder_ = folder; }
  std::string GetBaseFolder() const { return baseFolder_; }
  void SetExtractFolder(const std::string& folder) { extractFolder_ = folder; }
  std::string GetExtractFolder() const { return extractFolder_; }
  // Texts of at least 16 characters make the package writer use their first 16 bytes instead of
  // random ones (reproducible packages for tests).
  void SetDataKeyAndIv(const std::string& key, const std::string& iv);
  std::string GetDataKey() const { return dataKey_; }
  std::string GetDataIv() const { return dataIv_; }

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Replaces the list. A non-array throws; a malformed element is skipped with a warning and
  // counted in MalformedEntries(), which the package reader refuses.
  void Unserialize(const rapidjson::Value& value) override;
  FileList& ParseFileList(const std::string& text);
  size_t MalformedEntries() const { return malformedEntries_; }

 private:
  void AddPath(const std::string& path, bool expandFolders);

  TYPE type_;
  std::string input_;
  std::string output_;
  std::string key_;
  std::string baseFolder_;
  std::string extractFolder_;
  uint64_t crc_ = 0;
  FileList fileList_;
  std::string dataKey_;
  std::string dataIv_;
  size_t malformedEntries_ = 0;
};
