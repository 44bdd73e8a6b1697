#pragma once
// One DeepFilterNet network run one frame per call on ONNX Runtime.
//
// ONNX Runtime runs whole sequences only, so Create rewrites the model first: after its inputs are
// declared (time axis "S"), every recurrent layer takes its hidden state as an input and gives it
// back as an output, and every convolution whose time kernel reaches back (padding all at the
// start of time) reads its past frames from a state input instead of the padding. Time axes and
// state shapes come from two probe runs of the unchanged model at different lengths. Anything
// else that mixes frames is refused naming the node, and the rewritten model must reproduce the
// original's whole-sequence run on a few frames of noise. States start at zero.
//
// Threads: Create and Run from one thread at a time. Errors throw DenoiserException.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How the ERB decoder combines the gains of several channels (in its graph).
enum class MaskReduction : uint8_t { None = 0, Max = 1, Mean = 2 };

struct FloatTensor {
  std::vector<int64_t> shape;
  std::vector<float> data;
};

class StreamingNetwork {
 public:
  static constexpr int64_t kTimeAxis = -1;  // the symbolic "S" in a declared shape

  struct InputDecl {
    std::string name;
    std::vector<int64_t> shape;  // kTimeAxis marks the time axis
  };
  struct Layout {
    std::string label;               // names the network in errors
    std::vector<InputDecl> inputs;   // declared in the model's input order, renamed to these names
    std::vector<std::string> outputs;  // selected in this order; empty keeps the model's outputs
    MaskReduction reduction = MaskReduction::None;  // appended after the first output
    size_t channels = 1;             // for MaskReduction::Mean
  };

  static std::unique_ptr<StreamingNetwork> Create(const std::string& modelBytes, const Layout& layout);
  ~StreamingNetwork();
  StreamingNetwork(const StreamingNetwork&) = delete;
  StreamingNetwork& operator=(const StreamingNetwork&) = delete;

  // Advances one frame: inputs in declared order with a time extent of 1; outputs in order.
  std::vector<FloatTensor> Run(const std::vector<const FloatTensor*>& inputs);
  const std::vector<std::string>& OutputNames() const;
  // Number of state tensors the rewrite added (one per recurrent state and causal convolution).
  size_t StateCount() const;

  // Runs the model as declared (inputs with their whole time extent), without any rewrite:
  // the reference the streamed frames are compared with.
  static std::vector<FloatTensor> RunWholeSequence(const std::string& modelBytes, const Layout& layout,
                                                   const std::vector<const FloatTensor*>& inputs);

 private:
  struct Impl;
  explicit StreamingNetwork(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
