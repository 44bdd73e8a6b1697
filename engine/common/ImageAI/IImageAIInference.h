#pragma once
// IImageAIInference: the interface of one inference back-end. Declared here with the tensor
// record that render targets and AI effects exchange with the inference service.

#include <cstdint>
#include <string>
#include <vector>

class IImageAIInference {
 public:
  // Element type of a tensor buffer.
  enum DataType : int32_t {
    Bool = 0,
    Int8 = 1,
    UInt8 = 2,
    Int16 = 3,
    UInt16 = 4,
    Int32 = 5,
    UInt32 = 6,
    Int64 = 7,
    UInt64 = 8,
    Float16 = 9,
    Float32 = 10,
    Float64 = 11,
  };

  // One named tensor. A plain value: copying copies the pointer, never the buffer, which
  // belongs to the caller (an AI effect's VideoAICache records).
  struct Data {
    std::string name;
    DataType dataType = Float32;
    std::vector<int64_t> dims;  // outermost first; images are {1, C, H, W}
    void* data = nullptr;       // not owned
    uint64_t size = 0;          // bytes at data
    bool flag = true;
  };

  virtual ~IImageAIInference() = default;
};
