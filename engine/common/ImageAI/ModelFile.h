#pragma once
// ModelFile: the object that yields a model's bytes to the loader. The bytes stay valid and
// unchanged for the object's life, since back-ends may keep pointers into them while the model
// is loaded.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ModelFile {
 public:
  // A pointer to constant bytes and their count; {nullptr, 0} when there are none.
  using Bytes = std::pair<const uint8_t*, uint64_t>;

  explicit ModelFile(std::string modelKey) : modelKey_(std::move(modelKey)) {}
  virtual ~ModelFile() = default;
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;

  // True when the file can deliver bytes.
  virtual bool IsValid() = 0;
  // The names of the model's files, in load order.
  virtual std::vector<std::string> GetFileNames() = 0;
  virtual Bytes GetModelFile(const std::string& name) = 0;
  virtual Bytes GetModelFile(uint64_t index) = 0;

  // The model key text the file was made for.
  const std::string& GetModelKey() const { return modelKey_; }

 private:
  std::string modelKey_;
};
