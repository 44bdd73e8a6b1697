/*
 * Gives the engine model bytes either from an unpacked package or from a plain file read into
 * memory. MacModelInfoJson looks a name up in its catalogue, unpacks the package once and
 * afterwards hands out the same MacBinaryModelFile.
 */
#include "model_mgr/MacModelFile.h"

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "Base/LogSink.h"
#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "fs/ApplicationFolders.h"
#include "model_mgr/ZTModelPackageJudge.h"

MacBinaryModelFile::MacBinaryModelFile(const std::string& modelName, std::shared_ptr<LzmaData> data)
    : MacModelFile(modelName), packageData(std::move(data)) {}

int32_t MacBinaryModelFile::GetFileCount() { return packageData ? packageData->count : 0; }

std::vector<std::string> MacBinaryModelFile::GetFileNames() {
  std::vector<std::string> names;
  if (!packageData) return names;
  // A null entry still adds an empty name, so positions in this list match the indexes that
  // GetModelFile takes.
  for (auto& file : packageData->files) names.push_back(file ? file->name : std::string());
  return names;
}

ModelFile::Bytes MacBinaryModelFile::GetModelFile(const std::string& name) {
  if (!packageData) return {nullptr, 0};
  for (auto& file : packageData->files) {
    // The pointer is borrowed from the entry, not a copy, so the caller must keep the model file
    // alive while using the bytes.
    if (file && file->name == name) return {file->data.get(), file->size};
  }
  return {nullptr, 0};
}

ModelFile::Bytes MacBinaryModelFile::GetModelFile(uint64_t index) {
  if (!packageData) return {nullptr, 0};
  const auto& file = packageData->files.at(index);
  if (!file) return {nullptr, 0};
  return {file->data.get(), file->size};
}

MacLocalModelFile::MacLocalModelFile(const std::string& modelName, const std::string& filePath)
    : MacModelFile(modelName), path(filePath) {
  if (!ZTIsRegularFile(path)) return;
  std::ifstream in(path, std::ios::binary);
  buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A read error partway would leave a truncated model; clearing the buffer makes IsValid answer
  // false.
  if (in.bad()) buffer.clear();
}

MacModelInfoJson::MacModelInfoJson(const std::string& path, const std::string& folder)
    : jsonPath(path), modelFolder(folder) {
  if (ZTIsRegularFile(jsonPath)) Load(jsonPath);
}

MacModelInfoJson::~MacModelInfoJson() = default;

std::shared_ptr<ModelFile> MacModelInfoJson::OpenModelFile(const std::string& name) const {
  // Held through the unpacking, so two threads asking for the same model unpack it once and the
  // second finds it in openFiles.
  std::lock_guard<std::mutex> lock(mutex);
  auto open = openFiles.find(name);
  if (open != openFiles.end()) return open->second;
  std::string fileName = GetModelFileName(name);
  if (!IsPlainModelFileName(fileName)) return nullptr;
  std::string packagePath = modelFolder + "/" + fileName;
  if (!ZTIsRegularFile(packagePath)) {
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "file not exist:%s", packagePath.c_str());
    return nullptr;
  }
  std::string error;
  std::shared_ptr<LzmaData> data = ZTUnpackModelPackage(packagePath, nullptr, 8, error);
  if (!data) {
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "file err:%s -> %s", packagePath.c_str(), error.c_str());
    LogPrint(LOG_INFO, "./model_mgr", __LINE__, "file data is empty");
    return nullptr;
  }
  auto file = std::make_shared<MacBinaryModelFile>(name, data);
  // Stored after success alone, so a failed open is tried again on the next call, for instance
  // once the package has arrived. A package replaced on disk after this point is not reread by
  // this catalogue.
  openFiles[name] = file;
  return file;
}
