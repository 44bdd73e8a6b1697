#pragma once
// The model files the engine loads, over this application's model store: MacBinaryModelFile over
// the entries of one unpacked resource package, MacLocalModelFile over one plain file read whole,
// and MacModelInfoJson, a family's catalogue that opens a model by unpacking its package in memory
// (clear model bytes never reach the disk) and keeps it for the catalogue's life.
//
// Threads: OpenModelFile may be called from any thread; one mutex serialises it, unpacking
// included. Model files are read-only once made and may be read from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ModelPackage/ModelInfoJson.h"
#include "common/ImageAI/ModelFile.h"

class LzmaData;

class MacModelFile : public ModelFile {
 public:
  explicit MacModelFile(const std::string& modelName) : ModelFile(modelName) {}
  // The number of files; the engine refuses a model file with none.
  virtual int32_t GetFileCount() = 0;
};

class MacBinaryModelFile : public MacModelFile {
 public:
  MacBinaryModelFile(const std::string& modelName, std::shared_ptr<LzmaData> packageData);

  bool IsValid() override { return GetFileCount() > 0; }
  int32_t GetFileCount() override;
  std::vector<std::string> GetFileNames() override;
  // The first entry of exactly that name; {nullptr, 0} for none.
  Bytes GetModelFile(const std::string& name) override;
  // Throws std::out_of_range for an index at or beyond the entry count.
  Bytes GetModelFile(uint64_t index) override;

 private:
  std::shared_ptr<LzmaData> packageData;
};

class MacLocalModelFile : public MacModelFile {
 public:
  // Reads the file whole when it exists; otherwise holds no bytes.
  MacLocalModelFile(const std::string& modelName, const std::string& path);

  bool IsValid() override { return !buffer.empty(); }
  int32_t GetFileCount() override { return 1; }
  std::vector<std::string> GetFileNames() override { return {path}; }
  Bytes GetModelFile(const std::string&) override { return Whole(); }
  Bytes GetModelFile(uint64_t) override { return Whole(); }

 private:
  Bytes Whole() const { return buffer.empty() ? Bytes{nullptr, 0} : Bytes{buffer.data(), buffer.size()}; }

  std::string path;
  std::vector<uint8_t> buffer;
};

class MacModelInfoJson : public ModelInfoJson {
 public:
  // Loads the catalogue when the file exists (a missing one leaves it empty); a malformed
  // catalogue throws the loader's BVException.
  MacModelInfoJson(const std::string& jsonPath, const std::string& modelFolder);
  ~MacModelInfoJson() override;

  // The model's package unpacked in memory, or null (unknown name, no package, unpack failure:
  // logged). Opened models are kept; a failed open leaves no trace.
  std::shared_ptr<ModelFile> OpenModelFile(const std::string& name) const override;

  const std::string& JsonPath() const { return jsonPath; }
  const std::string& ModelFolder() const { return modelFolder; }

 private:
  const std::string jsonPath;
  const std::string modelFolder;
  // Guards openFiles and serialises whole opens.
  mutable std::mutex mutex;
  mutable std::map<std::string, std::shared_ptr<ModelFile>> openFiles;
};
