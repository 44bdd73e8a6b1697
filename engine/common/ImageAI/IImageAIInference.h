#pragma once
// IImageAIInference: the interface of one inference back-end, an object that holds at most one
// loaded network and runs it on tensors in memory. ImageAI owns one back-end per platform and is
// its only caller.
//
// Errors: no exception leaves an operation. A failure answers false (or rank 0) and keeps its
// text for GetLastError, which callers read right after the failing call.
// Threads: the interface promises no thread safety; callers serialise their calls.
// Lifecycle: empty -> LoadModel -> loaded (inferences, shape queries) -> ReleaseModel -> empty.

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

  // Bytes per element; a code above Float64 counts as 4 (back-ends refuse such codes).
  static uint64_t ElementSize(int32_t dataType);

  // One file of a model. The bytes belong to the ModelFile that produced them and must stay
  // valid and unchanged while the model is loaded: a back-end may keep pointers into them.
  struct File {
    std::string name;
    const uint8_t* data = nullptr;  // not owned
    uint64_t size = 0;
  };

  // One named tensor. A plain value: copying copies the pointer, never the buffer, which
  // belongs to the caller (an AI effect's VideoAICache records). An empty name is allowed only
  // in a list of one entry and means the model's single input (output).
  struct Data {
    std::string name;
    DataType dataType = Float32;
    std::vector<int64_t> dims;  // outermost first; images are {1, C, H, W}
    void* data = nullptr;       // not owned; never null for an input
    uint64_t size = 0;          // bytes at data
    bool flag = true;
  };

  // What DoInference form 0 reads of the caller's output description.
  struct OutputDescription {
    int64_t channels = 3;
  };

  virtual ~IImageAIInference() = default;

  // Loads the model made of these files and makes it current. Back-ends that take one file
  // refuse any other count.
  virtual bool LoadModel(const std::vector<File>& files, int32_t deviceIndex, int32_t precisionCode) = 0;
  // The same for a model in one buffer. deviceIndex and precisionCode are read only by the
  // back-ends that need them. A successful load replaces the model held before.
  virtual bool LoadModel(const uint8_t* data, uint64_t size, int32_t deviceIndex, int32_t precisionCode) = 0;
  // Drops the model and everything derived from it; nothing happens when none is loaded.
  virtual void ReleaseModel() = 0;

  // Form 0: a planar {1, 3, height, width} image in; the output is written into the caller's
  // buffer as {1, C, outHeight, outWidth}, C from the description (3 when it is null).
  virtual bool DoInference(uint32_t width, uint32_t height, const float* input, const OutputDescription* description,
                           uint32_t outWidth, uint32_t outHeight, float* output) = 0;
  // Form 1: a planar {1, 3, height, width} image in; the back-end answers its single output in a
  // buffer of its own (valid until its next inference or release), the element count and the
  // output's dimensions 1 and 2.
  virtual bool DoInference(uint32_t width, uint32_t height, const float* input, float** output, int64_t* elementCount,
                           int64_t* dim1, int64_t* dim2) = 0;
  // Form 2: named tensors. Inputs need data, dims and a supported type. Outputs name the tensor
  // and bring a buffer large enough for it; a back-end may instead hand out its own buffer for an
  // output whose shape is known only at run time (the entry's data, dims and size are then set).
  virtual bool DoInference(std::vector<Data>& inputs, std::vector<Data>& outputs) = 0;

  // The rank of the stored shape of input (output) number index; dimension k goes to dk when dk
  // is not null and the rank exceeds k. index must be below the model's count.
  virtual uint32_t GetInputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3,
                                 int64_t* d4) = 0;
  virtual uint32_t GetOutputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3,
                                  int64_t* d4) = 0;

  virtual std::string GetLastError() = 0;
  // Makes a DoInference running on another thread end as soon as the back-end can (it fails);
  // later calls run as usual. Nothing when none runs. Any thread.
  virtual void AbortInference() {}
};
