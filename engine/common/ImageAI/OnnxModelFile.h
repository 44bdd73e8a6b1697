#pragma once
// OnnxModelFile: a model made of one ONNX file, <BundlePath>/TempModels/<key>.onnx. The file is
// read once, on the first request for bytes, and kept for the object's life.
//
// Threads: any thread; the first read happens under mutex_, so sources shared between a
// producer and the loader never read twice or see a half-filled buffer.

#include <mutex>
#include <string>
#include <vector>

#include "common/ImageAI/ModelFile.h"

class OnnxModelFile : public ModelFile {
 public:
  explicit OnnxModelFile(const std::string& modelKey);

  // False for a key that is no plain file name (empty, holding "/", "\" or "..", or beginning
  // with "."), which never reaches a path.
  bool IsValid() override;
  std::vector<std::string> GetFileNames() override;
  // Both forms answer the whole file; a failed read logs its reason and answers {nullptr, 0}.
  Bytes GetModelFile(const std::string& name) override;
  Bytes GetModelFile(uint64_t index) override;

  // The path the file is read from; empty for a key that is no plain file name.
  std::string FilePath() const;

  const std::string fileName;

 private:
  std::mutex mutex_;
  std::vector<uint8_t> buffer;  // empty until read, then never changed
};

// True when the text can name a file in one folder without leaving it.
bool IsPlainModelFileName(const std::string& name);
