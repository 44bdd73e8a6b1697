/*
 * Turns an ONNX model that runs over whole sequences into one that takes a single frame per call
 * and carries its past in explicit state tensors. Create drives the work: DeclareModel fixes names
 * and shapes, ProbeModel runs the model at two lengths to find the time axis of each tensor,
 * PlanRewrite decides which nodes need state or refuses the model, and Rewrite builds the new
 * graph. Create then replays the long probe frame by frame and compares it with the whole run
 * before it hands the network out. Run appends the stored states to the caller's inputs and keeps
 * the states that come back, so frames must be fed in order.
 */
#include "StreamingNetwork.h"

#include <onnx/onnx_pb.h>
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "DenoiserException.h"

namespace {

using onnx::AttributeProto;
using onnx::GraphProto;
using onnx::ModelProto;
using onnx::NodeProto;
using onnx::TensorProto;
using onnx::ValueInfoProto;

// Probe lengths: different, and longer than any time kernel needs to show its padding.
constexpr int64_t kProbeFramesShort = 5;
// Classify takes an axis for time when it grows by exactly 8 - 5 = 3 between the two runs. Create
// also replays these 8 frames one at a time.
constexpr int64_t kProbeFramesLong = 8;
// Keeps generated names apart from those in the model. The names made by AppendReduction do not
// carry it, except for its axes tensor.
constexpr const char* kPrefix = "zq_stream_";

// Built on first use and shared by the sessions here; ONNX Runtime needs an environment that
// outlives them.
Ort::Env& DenoiserOrtEnv() {
  static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "deep_filter");
  return env;
}

// Callers go on to use what they have just checked, so this must leave by exception, as
// [[noreturn]] promises.
[[noreturn]] void Fail(const std::string& label, const std::string& what) {
  THROW_DENOISER(label + " network: " + what);
}

// {1, 2, 5} gives "1, 2, 5"; an empty shape gives an empty string.
std::string StreamingShapeText(const std::vector<int64_t>& shape) {
  std::ostringstream text;
  for (size_t i = 0; i < shape.size(); ++i) text << (i ? ", " : "") << shape[i];
  return text.str();
}

// Negative extents, which stand for unknown dimensions, count as 0, so {2, 3, -1} gives 0. An
// empty shape is a scalar and gives 1.
size_t ElementCount(const std::vector<int64_t>& shape) {
  size_t n = 1;
  for (int64_t d : shape) n *= static_cast<size_t>(std::max<int64_t>(d, 0));
  return n;
}

// --- ONNX Runtime sessions -------------------------------------------------------------------

class OrtRunner {
 public:
  // Loads the model from memory and records the names of its inputs and outputs in graph order,
  // which is the order Run works by.
  OrtRunner(const std::string& label, const std::string& bytes) : label_(label) {
    try {
      Ort::SessionOptions options;
      // With one thread for each setting, inference stays on the calling thread.
      options.SetIntraOpNumThreads(1);
      options.SetInterOpNumThreads(1);
      options.SetExecutionMode(ExecutionMode::ORT_SEQUENTIAL);
      options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
      session_ = std::make_unique<Ort::Session>(DenoiserOrtEnv(), bytes.data(), bytes.size(), options);
      Ort::AllocatorWithDefaultOptions allocator;
      // The allocated name is freed at the end of the statement, so it is copied into a string.
      for (size_t i = 0; i < session_->GetInputCount(); ++i)
        inputNames_.push_back(session_->GetInputNameAllocated(i, allocator).get());
      for (size_t i = 0; i < session_->GetOutputCount(); ++i)
        outputNames_.push_back(session_->GetOutputNameAllocated(i, allocator).get());
    } catch (const Ort::Exception& e) {
      // Runtime errors are turned into the denoiser's own error, with the network's label in
      // front.
      Fail(label_, e.what());
    }
  }

  // Non-float outputs come back with their shape and no data.
  std::vector<FloatTensor> Run(const std::vector<const FloatTensor*>& inputs) {
    // Inputs are matched to names by position. The session is told only the number of values, so a
    // wrong count would make it read past the name list.
    if (inputs.size() != inputNames_.size())
      Fail(label_, "expects " + std::to_string(inputNames_.size()) + " inputs, got " + std::to_string(inputs.size()));
    try {
      Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
      std::vector<Ort::Value> values;
      values.reserve(inputs.size());
      // CreateTensor wraps the caller's buffer without copying it, hence the const_cast. The
      // tensors must stay alive and unchanged until the session's Run returns.
      for (const FloatTensor* t : inputs)
        values.push_back(Ort::Value::CreateTensor<float>(memory, const_cast<float*>(t->data.data()), t->data.size(),
                                                         t->shape.data(), t->shape.size()));
      // These point into the member strings, which do not change after construction.
      std::vector<const char*> in, out;
      for (const auto& n : inputNames_) in.push_back(n.c_str());
      for (const auto& n : outputNames_) out.push_back(n.c_str());
      auto results = session_->Run(Ort::RunOptions{nullptr}, in.data(), values.data(), values.size(), out.data(),
                                   out.size());
      std::vector<FloatTensor> tensors(results.size());
      for (size_t i = 0; i < results.size(); ++i) {
        // An output that is not a tensor leaves an empty entry, so that results still line up with
        // OutputNames.
        if (!results[i].IsTensor()) continue;
        auto info = results[i].GetTensorTypeAndShapeInfo();
        tensors[i].shape = info.GetShape();
        if (info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
          const float* data = results[i].GetTensorData<float>();
          // The buffer belongs to the Ort::Value, which dies when this method returns, so the
          // samples are copied out.
          tensors[i].data.assign(data, data + info.GetElementCount());
        }
      }
      return tensors;
    } catch (const Ort::Exception& e) {
      Fail(label_, e.what());
    }
  }

  const std::vector<std::string>& OutputNames() const { return outputNames_; }

 private:
  std::string label_;
  std::unique_ptr<Ort::Session> session_;
  std::vector<std::string> inputNames_;
  std::vector<std::string> outputNames_;
};

// --- model helpers ---------------------------------------------------------------------------

int64_t DefaultOpset(const ModelProto& model) {
  // The default operator set is stored under an empty domain or "ai.onnx". Versions of other
  // domains say nothing about the operators rewritten here.
  for (const auto& o : model.opset_import())
    if (o.domain().empty() || o.domain() == "ai.onnx") return o.version();
  // Without an entry the model counts as version 1, which selects the old forms with attributes in
  // place of inputs.
  return 1;
}

// Used in error messages: an unnamed Conv at index 12 becomes "Conv#12".
std::string NodeLabel(const NodeProto& node, int index) {
  return node.name().empty() ? node.op_type() + "#" + std::to_string(index) : node.name();
}

// Returns a pointer into the node, or null when the attribute is absent.
const AttributeProto* FindAttribute(const NodeProto& node, const std::string& name) {
  for (const auto& a : node.attribute())
    if (a.name() == name) return &a;
  return nullptr;
}

// Same search, but the result can be edited in place, which SetIntsAttribute relies on.
AttributeProto* FindAttribute(NodeProto& node, const std::string& name) {
  for (auto& a : *node.mutable_attribute())
    if (a.name() == name) return &a;
  return nullptr;
}

// The fallback serves only when the attribute is absent; one of another type yields its unset
// integer field, 0.
int64_t IntAttribute(const NodeProto& node, const std::string& name, int64_t fallback) {
  const AttributeProto* a = FindAttribute(node, name);
  return a ? a->i() : fallback;
}

// An absent attribute and an empty list look the same to the caller, who then applies the ONNX
// default.
std::vector<int64_t> IntsAttribute(const NodeProto& node, const std::string& name) {
  const AttributeProto* a = FindAttribute(node, name);
  return a ? std::vector<int64_t>(a->ints().begin(), a->ints().end()) : std::vector<int64_t>{};
}

std::string StringAttribute(const NodeProto& node, const std::string& name, const std::string& fallback) {
  const AttributeProto* a = FindAttribute(node, name);
  return a ? a->s() : fallback;
}

// Replaces the list or adds the attribute when it is missing. Without the clear, setting {0, 0}
// over {1, 1} would leave {1, 1, 0, 0}.
void SetIntsAttribute(NodeProto& node, const std::string& name, const std::vector<int64_t>& values) {
  AttributeProto* a = FindAttribute(node, name);
  if (!a) {
    a = node.add_attribute();
    a->set_name(name);
    a->set_type(AttributeProto::INTS);
  }
  a->clear_ints();
  for (int64_t v : values) a->add_ints(v);
}

// Adds without looking for an existing attribute, so it is for freshly made nodes; a second call
// with the same name would leave a duplicate.
void SetIntAttribute(NodeProto& node, const std::string& name, int64_t value) {
  AttributeProto* a = node.add_attribute();
  a->set_name(name);
  a->set_type(AttributeProto::INT);
  a->set_i(value);
}

// Reads FLOAT, DOUBLE, INT64 and INT32 tensors as doubles, which hold integers exactly up to 2^53,
// ample for pads and axes. Other element types give an empty list.
std::vector<double> TensorValues(const TensorProto& t) {
  std::vector<double> values;
  // The argument only carries the element type. memcpy is used because the bytes of a string need
  // not be aligned for T, and the loop bound leaves out an incomplete last element.
  auto fromRaw = [&](auto sample) {
    using T = decltype(sample);
    const std::string& raw = t.raw_data();
    for (size_t i = 0; i + sizeof(T) <= raw.size(); i += sizeof(T)) {
      T v;
      std::memcpy(&v, raw.data() + i, sizeof(T));
      values.push_back(static_cast<double>(v));
    }
  };
  switch (t.data_type()) {
    case TensorProto::FLOAT:
      // ONNX stores the values either as raw bytes or in the field for the type, so both places
      // have to be read.
      if (t.has_raw_data()) fromRaw(float{});
      else for (float v : t.float_data()) values.push_back(v);
      break;
    case TensorProto::DOUBLE:
      if (t.has_raw_data()) fromRaw(double{});
      else for (double v : t.double_data()) values.push_back(v);
      break;
    case TensorProto::INT64:
      if (t.has_raw_data()) fromRaw(int64_t{});
      else for (int64_t v : t.int64_data()) values.push_back(static_cast<double>(v));
      break;
    case TensorProto::INT32:
      if (t.has_raw_data()) fromRaw(int32_t{});
      else for (int32_t v : t.int32_data()) values.push_back(v);
      break;
    default:
      break;
  }
  return values;
}

// Makes a 1-D tensor, the form in which Slice, Pad and the reductions take their starts, pads and
// axes: two values give dims {2}.
TensorProto Int64Tensor(const std::string& name, const std::vector<int64_t>& values) {
  TensorProto t;
  t.set_name(name);
  t.set_data_type(TensorProto::INT64);
  t.add_dims(static_cast<int64_t>(values.size()));
  for (int64_t v : values) t.add_int64_data(v);
  return t;
}

// A null shape leaves the shape undeclared for the runtime to infer, as done for state outputs. An
// empty but non-null shape declares a scalar.
void AddFloatValueInfo(google::protobuf::RepeatedPtrField<ValueInfoProto>* list, const std::string& name,
                       const std::vector<int64_t>* shape) {
  ValueInfoProto* vi = list->Add();
  vi->set_name(name);
  auto* tensor = vi->mutable_type()->mutable_tensor_type();
  tensor->set_elem_type(TensorProto::FLOAT);
  if (shape) {
    auto* s = tensor->mutable_shape();
    for (int64_t d : *shape) s->add_dim()->set_dim_value(d);
  }
}

// Constant tensors by name: initializers and Constant nodes.
class Constants {
 public:
  // Stores pointers into the graph, so the graph must outlive this object and stay unmodified.
  // Constant nodes count only when they hold a tensor in "value"; the other forms of that operator
  // are not found.
  explicit Constants(const GraphProto& graph) {
    for (const auto& t : graph.initializer()) tensors_[t.name()] = &t;
    for (const auto& n : graph.node())
      if (n.op_type() == "Constant" && n.output_size() == 1)
        if (const AttributeProto* a = FindAttribute(n, "value"); a && a->has_t()) tensors_[n.output(0)] = &a->t();
  }
  // Null means that the value is not known before the model runs.
  const TensorProto* Find(const std::string& name) const {
    auto it = tensors_.find(name);
    return it == tensors_.end() ? nullptr : it->second;
  }
  // A name that is not a known constant counts as not zero, because its value could be anything at
  // run time.
  bool IsAllZero(const std::string& name) const {
    const TensorProto* t = Find(name);
    if (!t) return false;
    for (double v : TensorValues(*t))
      if (v != 0.0) return false;
    return true;
  }

 private:
  std::map<std::string, const TensorProto*> tensors_;
};

// --- declaring the model ---------------------------------------------------------------------

void RenameTensor(GraphProto& graph, const std::string& from, const std::string& to) {
  // Changes the readers of a tensor and the graph outputs, but not node outputs: it serves graph
  // inputs, which no node produces. The caller renames the input entry itself.
  for (auto& n : *graph.mutable_node())
    for (auto& in : *n.mutable_input())
      if (in == from) in = to;
  for (auto& o : *graph.mutable_output())
    if (o.name() == from) o.set_name(to);
}

// Parses the model and bends it to the layout: inputs are matched by position and given the
// layout's names and shapes, and the outputs are replaced by the requested ones. Both the probe
// and the rewrite start from this result.
ModelProto DeclareModel(const std::string& bytes, const StreamingNetwork::Layout& layout) {
  ModelProto model;
  if (bytes.empty()) Fail(layout.label, "the model is empty");
  if (!model.ParseFromString(bytes) || !model.has_graph()) Fail(layout.label, "the model is not valid ONNX");
  GraphProto& graph = *model.mutable_graph();
  std::set<std::string> initializers;
  // Models may list their weights among the graph inputs as well. With inputs x and w and an
  // initializer w, only x is one the caller has to feed.
  for (const auto& t : graph.initializer()) initializers.insert(t.name());
  std::vector<int> inputs;
  for (int i = 0; i < graph.input_size(); ++i)
    if (!initializers.count(graph.input(i).name())) inputs.push_back(i);
  if (inputs.size() != layout.inputs.size())
    Fail(layout.label, "the model has " + std::to_string(inputs.size()) + " inputs, expected " +
                         std::to_string(layout.inputs.size()));
  // Through temporary names, so that swapped names cannot collide.
  for (size_t k = 0; k < inputs.size(); ++k) {
    ValueInfoProto& vi = *graph.mutable_input(inputs[k]);
    const std::string temporary = std::string(kPrefix) + "input_" + std::to_string(k);
    RenameTensor(graph, vi.name(), temporary);
    vi.set_name(temporary);
  }
  // Take model inputs a, b and layout names b, a: renaming a straight to b would merge the readers
  // of both tensors. After the first loop only temporaries are left to rename.
  for (size_t k = 0; k < inputs.size(); ++k) {
    ValueInfoProto& vi = *graph.mutable_input(inputs[k]);
    RenameTensor(graph, vi.name(), layout.inputs[k].name);
    vi.set_name(layout.inputs[k].name);
    auto* tensor = vi.mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(TensorProto::FLOAT);
    auto* shape = tensor->mutable_shape();
    shape->clear_dim();
    // Time gets the symbolic size "S", so that one model accepts both probe lengths; Rewrite later
    // looks for this name and fixes it to 1. {1, 1, kTimeAxis, 32} becomes 1 x 1 x S x 32.
    for (int64_t d : layout.inputs[k].shape) {
      if (d == StreamingNetwork::kTimeAxis) shape->add_dim()->set_dim_param("S");
      else shape->add_dim()->set_dim_value(d);
    }
  }
  // A requested output may be any tensor a node produces, inner ones included, or an input. An
  // empty list keeps the model's own outputs.
  if (!layout.outputs.empty()) {
    std::set<std::string> produced;
    for (const auto& n : graph.node())
      for (const auto& o : n.output()) produced.insert(o);
    for (const auto& in : layout.inputs) produced.insert(in.name);
    google::protobuf::RepeatedPtrField<ValueInfoProto> outputs;
    for (const std::string& name : layout.outputs) {
      if (!produced.count(name)) Fail(layout.label, "the model has no output " + name);
      ValueInfoProto* vi = outputs.Add();
      vi->set_name(name);
    }
    // The layout's order becomes the output order, which Run's results follow.
    graph.mutable_output()->Swap(&outputs);
  }
  if (graph.output_size() == 0) Fail(layout.label, "the model has no output");
  // Shapes recorded at export may contradict the declared inputs; the runtime infers them again.
  for (auto& o : *graph.mutable_output()) {
    if (o.type().has_tensor_type()) o.mutable_type()->mutable_tensor_type()->clear_shape();
  }
  graph.clear_value_info();
  return model;
}

// --- probing ---------------------------------------------------------------------------------

struct TimeInfo {
  // None: the shape is the same in both runs. Axis: exactly one axis grew, by the difference in
  // frames. Irregular: anything else.
  enum Kind { None, Axis, Irregular } kind = None;
  int axis = -1;
  int64_t offset = 0;  // extent minus the number of frames (padding at the start or end)
};

// What the two probe runs showed, keyed by tensor name for the layout's inputs and all named node
// outputs.
struct Probe {
  // Taken from the short run, so the time extent in here is 5 plus any padding; the other extents
  // are those of the streamed model too.
  std::map<std::string, std::vector<int64_t>> shortShapes;
  std::map<std::string, TimeInfo> time;
  std::vector<FloatTensor> inputsLong;     // noise the long run was fed
  std::vector<FloatTensor> outputsLong;    // the declared outputs of the long run
};

// Fills each declared input with random values, with frames in place of the time axis: {1,
// kTimeAxis, 32} at 8 frames gives 256 samples. The seed is fixed, so a model meets the same probe
// on each load.
std::vector<FloatTensor> NoiseInputs(const StreamingNetwork::Layout& layout, int64_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.5f);
  std::vector<FloatTensor> inputs;
  for (const auto& decl : layout.inputs) {
    FloatTensor t;
    for (int64_t d : decl.shape) t.shape.push_back(d == StreamingNetwork::kTimeAxis ? frames : d);
    t.data.resize(ElementCount(t.shape));
    for (float& v : t.data) v = noise(random);
    inputs.push_back(std::move(t));
  }
  return inputs;
}

// The pointers refer to the vector's elements, so it must outlive them and not be resized
// meanwhile.
std::vector<const FloatTensor*> Pointers(const std::vector<FloatTensor>& tensors) {
  std::vector<const FloatTensor*> pointers;
  for (const auto& t : tensors) pointers.push_back(&t);
  return pointers;
}

// Compares the shapes of one tensor in the short run (a) and the long run (b). {1, 2, 5, 32} and
// {1, 2, 8, 32} give axis 2, offset 0; 7 and 10 on that axis give offset 2, two frames of padding.
// {1, 10} and {1, 16} grow by 6 and are irregular, as is a second changing axis.
TimeInfo Classify(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  TimeInfo info;
  if (a.size() != b.size()) {
    info.kind = TimeInfo::Irregular;
    return info;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (info.kind != TimeInfo::None || b[i] - a[i] != kProbeFramesLong - kProbeFramesShort) {
      info.kind = TimeInfo::Irregular;
      return info;
    }
    info.kind = TimeInfo::Axis;
    info.axis = static_cast<int>(i);
    info.offset = a[i] - kProbeFramesShort;
  }
  return info;
}

// Works on a copy in which all node outputs are also graph outputs, since the runtime reports
// shapes only for those. Shapes are thus measured, not derived from operator rules.
Probe ProbeModel(const ModelProto& declared, const StreamingNetwork::Layout& layout) {
  ModelProto model = declared;
  GraphProto& graph = *model.mutable_graph();
  const int declaredOutputs = graph.output_size();
  std::set<std::string> listed;
  for (const auto& o : graph.output()) listed.insert(o.name());
  // An empty name marks an omitted optional output. The set keeps a tensor that is already an
  // output from being listed twice.
  for (const auto& n : declared.graph().node())
    for (const auto& o : n.output())
      if (!o.empty() && listed.insert(o).second) graph.add_output()->set_name(o);
  std::string bytes;
  model.SerializeToString(&bytes);
  OrtRunner runner(layout.label, bytes);

  Probe probe;
  // Only the shapes of the short run are used; the long run also supplies the reference values for
  // Create.
  auto inputsShort = NoiseInputs(layout, kProbeFramesShort, 11);
  probe.inputsLong = NoiseInputs(layout, kProbeFramesLong, 12);
  auto shortRun = runner.Run(Pointers(inputsShort));
  auto longRun = runner.Run(Pointers(probe.inputsLong));
  const auto& names = runner.OutputNames();
  for (size_t i = 0; i < names.size(); ++i) {
    probe.shortShapes[names[i]] = shortRun[i].shape;
    probe.time[names[i]] = Classify(shortRun[i].shape, longRun[i].shape);
  }
  // Inputs are not produced by a node, so their shapes are recorded here for the nodes that read
  // them directly.
  for (size_t k = 0; k < layout.inputs.size(); ++k) {
    probe.shortShapes[layout.inputs[k].name] = inputsShort[k].shape;
    probe.time[layout.inputs[k].name] = Classify(inputsShort[k].shape, probe.inputsLong[k].shape);
  }
  // The runner lists the declared outputs first, in order.
  for (int i = 0; i < declaredOutputs; ++i) {
    size_t at = std::find(names.begin(), names.end(), declared.graph().output(i).name()) - names.begin();
    probe.outputsLong.push_back(longRun.at(at));
  }
  return probe;
}

// --- the streaming rewrite -------------------------------------------------------------------

struct ConvRewrite {
  // Counted over the whole tensor with batch and channels in front, so the matching entry in
  // kernel, stride or dilation lists is axis - 2.
  int axis = 0;
  // Past frames the kernel needs besides the current one; also the length of the state in time.
  int64_t extent = 0;
  int padNode = -1;                  // a zero Pad node in front that holds the time padding
  std::vector<int64_t> padsWithoutTime;  // that Pad's pads with time zeroed (all axes)
  std::vector<int64_t> stateShape;
};

struct RecurrentRewrite {
  bool lstm = false;
  // The shape of the hidden state and, for an LSTM, of the cell state as well.
  std::vector<int64_t> stateShape;
};

// Keys are node indexes in the declared graph, so Rewrite must be given the same model with its
// nodes in the same order.
struct Plan {
  std::map<int, ConvRewrite> convs;
  std::map<int, RecurrentRewrite> recurrents;
};

// Pads of a Pad node over all axes (begin..., end...), or nothing when they are not constant.
std::optional<std::vector<int64_t>> PadsOf(const NodeProto& pad, int64_t opset, const Constants& constants,
                                           size_t rank) {
  // Up to opset 10 the pads are an attribute; from 11 on they are the second input, which must be
  // constant to be planned with.
  std::vector<int64_t> pads;
  if (opset < 11) {
    pads = IntsAttribute(pad, "pads");
  } else {
    if (pad.input_size() < 2) return std::nullopt;
    const TensorProto* t = constants.Find(pad.input(1));
    if (!t) return std::nullopt;
    for (double v : TensorValues(*t)) pads.push_back(static_cast<int64_t>(v));
    if (pad.input_size() > 3 && !pad.input(3).empty()) {
      const TensorProto* axesTensor = constants.Find(pad.input(3));
      if (!axesTensor) return std::nullopt;
      // The optional axes input pads only the axes it lists. At rank 4, axes {2} with pads {2, 0}
      // becomes {0, 0, 2, 0, 0, 0, 0, 0}: begin at index 2, end at index 2 + 4.
      std::vector<int64_t> full(rank * 2, 0);
      auto axes = TensorValues(*axesTensor);
      if (pads.size() != axes.size() * 2) return std::nullopt;
      for (size_t i = 0; i < axes.size(); ++i) {
        int64_t a = static_cast<int64_t>(axes[i]);
        // Negative axes count from the end: -2 at rank 4 is axis 2.
        if (a < 0) a += static_cast<int64_t>(rank);
        full[a] = pads[i];
        full[a + rank] = pads[i + axes.size()];
      }
      pads = full;
    }
  }
  // The caller indexes the result with axis and axis + rank, so a list of another length is turned
  // down.
  if (pads.size() != rank * 2) return std::nullopt;
  return pads;
}

// States start as zeros, so only zero padding can be replaced by a state without changing the
// first frames. An omitted value means zero in ONNX; a computed one is not accepted.
bool IsZeroConstantPad(const NodeProto& pad, int64_t opset, const Constants& constants) {
  if (StringAttribute(pad, "mode", "constant") != "constant") return false;
  if (opset < 11) {
    const AttributeProto* value = FindAttribute(pad, "value");
    return !value || value->f() == 0.0f;
  }
  return pad.input_size() < 3 || pad.input(2).empty() || constants.IsAllZero(pad.input(2));
}

// Decides for each node whether it can run frame by frame. Forward recurrent layers and causal
// convolutions over time get a state, known operators that mix frames in other ways are refused,
// and the rest pass unchanged. An operator not named here is not examined, so the comparison in
// Create is what tests it.
Plan PlanRewrite(const ModelProto& model, const Probe& probe, const StreamingNetwork::Layout& layout) {
  const GraphProto& graph = model.graph();
  const int64_t opset = DefaultOpset(model);
  const Constants constants(graph);
  std::map<std::string, int> producer;
  std::map<std::string, std::vector<int>> consumers;
  for (int i = 0; i < graph.node_size(); ++i) {
    for (const auto& o : graph.node(i).output()) producer[o] = i;
    for (const auto& in : graph.node(i).input()) consumers[in].push_back(i);
  }
  std::map<std::string, std::vector<int64_t>> initializerDims;
  for (const auto& t : graph.initializer()) initializerDims[t.name()] = {t.dims().begin(), t.dims().end()};
  // Names that were not probed, such as initializers, count as independent of time.
  auto timeOf = [&](const std::string& name) {
    auto it = probe.time.find(name);
    return it == probe.time.end() ? TimeInfo{} : it->second;
  };
  auto shapeOf = [&](const std::string& name) {
    auto it = probe.shortShapes.find(name);
    return it == probe.shortShapes.end() ? std::vector<int64_t>{} : it->second;
  };
  // kernel_shape may be left out, and the weight then tells it: dims after the first two are the
  // kernel, so {64, 1, 3, 3} gives {3, 3}.
  auto kernelOf = [&](const NodeProto& node) {
    std::vector<int64_t> kernel = IntsAttribute(node, "kernel_shape");
    if (kernel.empty() && node.input_size() > 1) {
      auto it = initializerDims.find(node.input(1));
      std::vector<int64_t> w = it != initializerDims.end() ? it->second : shapeOf(node.input(1));
      if (w.size() > 2) kernel.assign(w.begin() + 2, w.end());
    }
    return kernel;
  };
  // Covers omitted attribute lists; the callers pass the ONNX default as fallback.
  auto at = [](const std::vector<int64_t>& v, size_t i, int64_t fallback) {
    return i < v.size() ? v[i] : fallback;
  };

  Plan plan;
  // Pads whose time part moves into a convolution's state; the last loop tolerates their longer
  // time axis.
  std::set<int> padsConsumedByConvs;
  for (int i = 0; i < graph.node_size(); ++i) {
    const NodeProto& node = graph.node(i);
    const std::string& op = node.op_type();
    const std::string name = NodeLabel(node, i);
    auto refuse = [&](const std::string& why) { Fail(layout.label, "node " + name + " (" + op + ") " + why); };
    if (op == "Scan" || op == "Loop") refuse("loops over frames and cannot be streamed");
    // Catches, for example, a reshape that folds 32 bins into time: 5 * 32 = 160 and 8 * 32 = 256
    // differ by 96 and not by 3.
    for (const auto& o : node.output())
      if (timeOf(o).kind == TimeInfo::Irregular) refuse("changes the time axis of " + o);
    const TimeInfo x = node.input_size() > 0 ? timeOf(node.input(0)) : TimeInfo{};

    if (op == "GRU" || op == "LSTM" || op == "RNN") {
      // A recurrent layer whose input does not vary with time starts afresh in every call and
      // needs no state.
      if (x.kind != TimeInfo::Axis) continue;
      // Hides the parameter of the same name in this branch; refuse still uses the outer one.
      const int64_t layout = IntAttribute(node, "layout", 0);
      // Layout 0 has the sequence on axis 0, layout 1 on axis 1. Padded frames are refused too,
      // since they would advance the state by extra steps.
      if (x.axis != (layout == 0 ? 0 : 1) || x.offset != 0) refuse("runs over an axis other than time");
      // This turns down "bidirectional" as well as "reverse"; both need the later frames first.
      if (StringAttribute(node, "direction", "forward") != "forward") refuse("runs backwards over time");
      if (node.input_size() > 4 && !node.input(4).empty()) refuse("has sequence lengths");
      const bool lstm = op == "LSTM";
      // Input 5 is the initial hidden state and input 6 the LSTM's initial cell state. The
      // streamed states start at zero, so any other start would give different results.
      for (int s = 5; s <= (lstm ? 6 : 5); ++s)
        if (node.input_size() > s && !node.input(s).empty() && !constants.IsAllZero(node.input(s)))
          refuse("starts from a state other than zero");
      const int64_t hidden = IntAttribute(node, "hidden_size", 0);
      const auto xShape = shapeOf(node.input(0));
      if (hidden <= 0 || xShape.size() != 3) refuse("has no hidden size or a sequence input that is not 3-D");
      RecurrentRewrite r;
      r.lstm = lstm;
      // With layout 0, an input of {5, 1, 256} and hidden size 128 give {1, 1, 128}; the leading 1
      // is the single direction.
      r.stateShape = {1, layout == 0 ? xShape[1] : xShape[0], hidden};
      plan.recurrents[i] = r;
    } else if (op == "Conv") {
      // Axes 0 and 1 are batch and channels; the kernel slides only over the axes from 2 on.
      if (x.kind != TimeInfo::Axis || x.axis < 2) continue;
      const size_t s = static_cast<size_t>(x.axis - 2);
      const auto xShape = shapeOf(node.input(0));
      const size_t rank = xShape.size();
      const size_t spatial = rank - 2;
      const auto kernel = kernelOf(node);
      if (kernel.size() != spatial) refuse("has no kernel shape");
      // Kernel 3 with dilation 2 reaches (3 - 1) * 2 = 4 frames back. A stride other than 1 is
      // refused next, because there would no longer be one output frame per input frame.
      const int64_t extent = (kernel[s] - 1) * at(IntsAttribute(node, "dilations"), s, 1);
      if (at(IntsAttribute(node, "strides"), s, 1) != 1) refuse("strides over time");
      const std::string autoPad = StringAttribute(node, "auto_pad", "NOTSET");
      // A time kernel of one frame gets no automatic padding at stride 1, so auto_pad is harmless
      // when extent is 0.
      if (autoPad != "NOTSET" && extent > 0) refuse("pads time automatically");
      const auto pads = IntsAttribute(node, "pads");
      // The pads list holds all begins, then all ends. For {2, 1, 0, 1} over time and bins, time
      // has begin 2 and end 0.
      int64_t begin = at(pads, s, 0);
      int64_t end = at(pads, s + spatial, 0);
      ConvRewrite c;
      c.axis = x.axis;
      c.extent = extent;
      auto p = producer.find(node.input(0));
      // The input has more frames than were fed. That is accepted only when a Pad directly in
      // front added them, and its share is then counted with the convolution's own.
      if (x.offset != 0) {
        if (p == producer.end() || graph.node(p->second).op_type() != "Pad")
          refuse("reads a time axis padded outside a Pad");
        const NodeProto& pad = graph.node(p->second);
        auto padPads = PadsOf(pad, opset, constants, rank);
        if (!padPads || !IsZeroConstantPad(pad, opset, constants))
          Fail(layout.label, "node " + NodeLabel(pad, p->second) + " (Pad) pads time with something other than zeros");
        // Only one Pad is looked at, so padding further up would be missing from the sum.
        if (timeOf(pad.input(0)).offset != 0) refuse("reads a time axis padded twice");
        begin += (*padPads)[x.axis];
        end += (*padPads)[x.axis + rank];
        c.padNode = p->second;
        // Padding on the other axes has to survive; only the time part is taken over by the state.
        c.padsWithoutTime = *padPads;
        c.padsWithoutTime[x.axis] = 0;
        c.padsWithoutTime[x.axis + rank] = 0;
        padsConsumedByConvs.insert(p->second);
      }
      if (end != 0) refuse("pads the end of time, which needs future frames");
      // Kernel 3 padded by 2 gives 5 + 2 - 2 = 5 frames, each from itself and the two before. Less
      // padding would lose frames, more would shift them.
      if (begin != extent) refuse("pads time by " + std::to_string(begin) + " frames for a kernel reaching " +
                                  std::to_string(extent) + " frames back");
      // A kernel of one frame sees no past and runs unchanged.
      if (extent == 0) continue;
      // Taken from the padded input, so that bins added by a Pad are in the state as well and
      // Concat sees matching sizes. {1, 16, 7, 32} with extent 2 becomes {1, 16, 2, 32}.
      c.stateShape = xShape;
      c.stateShape[x.axis] = extent;
      plan.convs[i] = c;
    } else if (op == "ConvTranspose") {
      // With a kernel and stride of 1 over time each output frame comes from one input frame.
      // Anything larger would spread a frame over its neighbours, for which no state is planned.
      if (x.kind != TimeInfo::Axis || x.axis < 2) continue;
      const size_t s = static_cast<size_t>(x.axis - 2);
      const auto kernel = kernelOf(node);
      if (at(kernel, s, 1) != 1 || at(IntsAttribute(node, "strides"), s, 1) != 1) refuse("has a time kernel");
    } else if (op == "MaxPool" || op == "AveragePool" || op == "LpPool") {
      if (x.kind != TimeInfo::Axis || x.axis < 2) continue;
      const size_t s = static_cast<size_t>(x.axis - 2);
      if (at(IntsAttribute(node, "kernel_shape"), s, 1) != 1 || at(IntsAttribute(node, "strides"), s, 1) != 1)
        refuse("pools over time");
    } else if (op.rfind("Global", 0) == 0 && op.find("Pool") != std::string::npos) {
      // Global pools cover all axes from 2 on, so time among them is enough to refuse.
      if (x.kind == TimeInfo::Axis && x.axis >= 2) refuse("pools over time");
    } else if (op.rfind("Reduce", 0) == 0 || op == "ArgMax" || op == "ArgMin" || op == "CumSum") {
      if (x.kind != TimeInfo::Axis) continue;
      std::vector<int64_t> axes = IntsAttribute(node, "axes");
      if (op == "ArgMax" || op == "ArgMin") axes = {IntAttribute(node, "axis", 0)};
      // Newer opsets pass the axes as a second input, as CumSum does with its single axis; it
      // takes precedence over the attribute.
      if (node.input_size() > 1 && !node.input(1).empty()) {
        const TensorProto* t = constants.Find(node.input(1));
        if (!t) refuse("reduces over axes that are not constant");
        axes.clear();
        for (double v : TensorValues(*t)) axes.push_back(static_cast<int64_t>(v));
      }
      const auto rank = static_cast<int64_t>(shapeOf(node.input(0)).size());
      // No axes means all of them, time included, unless noop_with_empty_axes turns the node into
      // a pass-through.
      bool overTime = axes.empty() && IntAttribute(node, "noop_with_empty_axes", 0) == 0;
      for (int64_t a : axes) overTime |= (a < 0 ? a + rank : a) == x.axis;
      if (overTime) refuse("reduces over time");
    }
  }
  // Time padding that no causal convolution takes over would shift frames.
  for (int i = 0; i < graph.node_size(); ++i) {
    const NodeProto& node = graph.node(i);
    for (const auto& o : node.output()) {
      const TimeInfo t = timeOf(o);
      if (t.kind != TimeInfo::Axis || t.offset == 0) continue;
      bool handled = node.op_type() == "Pad" && padsConsumedByConvs.count(i);
      // Any other reader of the Pad would still get padding added around each single frame, so one
      // such reader is enough to refuse.
      if (handled)
        for (int c : consumers[o]) handled &= plan.convs.count(c) > 0;
      if (!handled)
        Fail(layout.label, "node " + NodeLabel(node, i) + " (" + node.op_type() + ") shifts or pads the time axis");
    }
  }
  return plan;
}

// Entry i of the three state lists describes one state. In the graph these follow the model's own
// inputs and outputs, in the same order.
struct Rewritten {
  std::string bytes;
  std::vector<std::string> stateInputs;
  std::vector<std::string> stateOutputs;
  std::vector<std::vector<int64_t>> stateShapes;
  std::vector<std::string> outputs;
};

// Repeats until nothing changes, because removing a node can orphan the ones that feed it: a
// Constant read only by a dropped Pad goes one round later. A node stays as long as one of its
// outputs is used.
void RemoveDeadNodes(GraphProto& graph) {
  for (bool changed = true; changed;) {
    changed = false;
    std::set<std::string> used;
    for (const auto& o : graph.output()) used.insert(o.name());
    for (const auto& n : graph.node())
      for (const auto& in : n.input()) used.insert(in);
    google::protobuf::RepeatedPtrField<NodeProto> kept;
    for (const auto& n : graph.node()) {
      bool live = false;
      for (const auto& o : n.output()) live |= used.count(o) > 0;
      if (live) *kept.Add() = n;
      else changed = true;
    }
    graph.mutable_node()->Swap(&kept);
  }
  // Collected again from the surviving nodes, so that initializers read only by removed ones go
  // too.
  std::set<std::string> used;
  for (const auto& n : graph.node())
    for (const auto& in : n.input()) used.insert(in);
  for (const auto& o : graph.output()) used.insert(o.name());
  google::protobuf::RepeatedPtrField<TensorProto> initializers;
  for (const auto& t : graph.initializer())
    if (used.count(t.name())) *initializers.Add() = t;
  graph.mutable_initializer()->Swap(&initializers);
}

// Folds axis 0 of the first output into a single entry inside the graph. modelOutputs tells where
// the model's own outputs end and the state outputs begin; the model's other outputs are dropped.
void AppendReduction(ModelProto& model, const StreamingNetwork::Layout& layout, size_t modelOutputs) {
  if (layout.reduction == MaskReduction::None) return;
  GraphProto& graph = *model.mutable_graph();
  const int64_t opset = DefaultOpset(model);
  const std::string mask = graph.output(0).name();
  auto reduce = [&](const std::string& op, const std::string& out, bool axesAsInput) {
    NodeProto* n = graph.add_node();
    n->set_op_type(op);
    n->set_name(out);
    n->add_input(mask);
    n->add_output(out);
    SetIntAttribute(*n, "keepdims", 1);
    // ReduceSum takes its axes as an input from opset 13, ReduceMax only from 18; before that they
    // are an attribute. The wrong form would make the model invalid.
    if (axesAsInput) {
      *graph.add_initializer() = Int64Tensor(std::string(kPrefix) + "reduce_axes", {0});
      n->add_input(std::string(kPrefix) + "reduce_axes");
    } else {
      SetIntsAttribute(*n, "axes", {0});
    }
  };
  std::string result;
  if (layout.reduction == MaskReduction::Max) {
    reduce("ReduceMax", "reduce_mask_max", opset >= 18);
    result = "reduce_mask_max";
  } else {
    reduce("ReduceSum", "reduce_mask_sum", opset >= 13);
    // The mean is the sum times 1 / channels, 0.5 for two channels. The dims of 1 let the factor
    // broadcast over a 4-D mask.
    TensorProto* ch = graph.add_initializer();
    ch->set_name("ch");
    ch->set_data_type(TensorProto::FLOAT);
    for (int i = 0; i < 4; ++i) ch->add_dims(1);
    ch->add_float_data(1.0f / static_cast<float>(layout.channels));
    NodeProto* mul = graph.add_node();
    mul->set_op_type("Mul");
    mul->set_name("reduce_mask_div_ch");
    mul->add_input("reduce_mask_sum");
    mul->add_input("ch");
    mul->add_output("reduce_mask_div_ch");
    result = "reduce_mask_div_ch";
  }
  // The single model output is the reduction's; the state outputs stay behind it.
  google::protobuf::RepeatedPtrField<ValueInfoProto> outputs;
  outputs.Add()->set_name(result);
  for (int i = static_cast<int>(modelOutputs); i < graph.output_size(); ++i) *outputs.Add() = graph.output(i);
  graph.mutable_output()->Swap(&outputs);
}

// Reads nodes from declared while it edits model, so the plan's indexes stay valid throughout.
// Nodes are emitted in an order where each tensor is produced before it is read, as ONNX requires.
Rewritten Rewrite(const ModelProto& declared, const Plan& plan, const StreamingNetwork::Layout& layout) {
  ModelProto model = declared;
  GraphProto& graph = *model.mutable_graph();
  const int64_t opset = DefaultOpset(model);
  Rewritten result;
  const int modelOutputs = graph.output_size();
  for (const auto& o : graph.output()) result.outputs.push_back(o.name());

  // From here on the model takes exactly one frame per call.
  for (auto& in : *graph.mutable_input())
    for (auto& d : *in.mutable_type()->mutable_tensor_type()->mutable_shape()->mutable_dim())
      if (d.dim_param() == "S") d.set_dim_value(1);

  // Appends at the end of both lists, which lets Run match states purely by position: state i is
  // input modelInputs + i and comes back as output outputs + i.
  auto addState = [&](const std::string& in, const std::string& out, const std::vector<int64_t>& shape) {
    AddFloatValueInfo(graph.mutable_input(), in, &shape);
    AddFloatValueInfo(graph.mutable_output(), out, nullptr);
    result.stateInputs.push_back(in);
    result.stateOutputs.push_back(out);
    result.stateShapes.push_back(shape);
  };

  google::protobuf::RepeatedPtrField<NodeProto> nodes;
  for (int i = 0; i < declared.graph().node_size(); ++i) {
    NodeProto node = declared.graph().node(i);
    // The node index keeps names unique: the state input of node 12 is "zq_stream_12_state_in".
    const std::string tag = std::string(kPrefix) + std::to_string(i) + "_";
    if (auto c = plan.convs.find(i); c != plan.convs.end()) {
      const ConvRewrite& r = c->second;
      std::string source = node.input(0);
      if (r.padNode >= 0) {
        const NodeProto& pad = declared.graph().node(r.padNode);
        const bool anyPadding = std::any_of(r.padsWithoutTime.begin(), r.padsWithoutTime.end(),
                                            [](int64_t v) { return v != 0; });
        // A Pad that padded only time is bypassed, and RemoveDeadNodes drops it. Otherwise this
        // convolution gets its own copy without time padding, and the original stays as it is for
        // other readers.
        if (!anyPadding) {
          source = pad.input(0);
        } else {
          NodeProto copy = pad;
          copy.set_name(tag + "pad");
          copy.set_output(0, tag + "padded");
          if (opset < 11) {
            SetIntsAttribute(copy, "pads", r.padsWithoutTime);
          } else {
            *graph.add_initializer() = Int64Tensor(tag + "pads", r.padsWithoutTime);
            copy.set_input(1, tag + "pads");
            // The new pads cover all axes, so an axes input left in place would no longer match
            // their number.
            if (copy.input_size() > 3) copy.set_input(3, "");
          }
          *nodes.Add() = copy;
          source = tag + "padded";
        }
      }
      addState(tag + "state_in", tag + "state_out", r.stateShape);
      // The older frames go first. With extent 2, state {f3, f4} and frame f5 are joined to f3,
      // f4, f5; a kernel of 3 makes one output frame from them, and the Slice keeps f4, f5 as the
      // next state.
      NodeProto* concat = nodes.Add();
      concat->set_op_type("Concat");
      concat->set_name(tag + "concat");
      concat->add_input(tag + "state_in");
      concat->add_input(source);
      concat->add_output(tag + "cat");
      SetIntAttribute(*concat, "axis", r.axis);
      NodeProto* slice = nodes.Add();
      slice->set_op_type("Slice");
      slice->set_name(tag + "state_slice");
      slice->add_input(tag + "cat");
      slice->add_output(tag + "state_out");
      // Slice takes its bounds as inputs from opset 10 and as attributes before. A start of
      // -extent counts from the end, and the largest integer as end is clamped to the axis length.
      if (opset >= 10) {
        *graph.add_initializer() = Int64Tensor(tag + "starts", {-r.extent});
        *graph.add_initializer() = Int64Tensor(tag + "ends", {std::numeric_limits<int64_t>::max()});
        *graph.add_initializer() = Int64Tensor(tag + "axes", {r.axis});
        slice->add_input(tag + "starts");
        slice->add_input(tag + "ends");
        slice->add_input(tag + "axes");
      } else {
        SetIntsAttribute(*slice, "starts", {-r.extent});
        SetIntsAttribute(*slice, "ends", {std::numeric_limits<int64_t>::max()});
        SetIntsAttribute(*slice, "axes", {r.axis});
      }
      node.set_input(0, tag + "cat");
      // The state now stands in for the time padding, so {2, 1, 0, 1} becomes {0, 1, 0, 1}.
      // Leaving it would yield more than one frame per call.
      std::vector<int64_t> pads = IntsAttribute(node, "pads");
      if (!pads.empty()) {
        const size_t spatial = pads.size() / 2;
        pads[static_cast<size_t>(r.axis - 2)] = 0;
        pads[static_cast<size_t>(r.axis - 2) + spatial] = 0;
        SetIntsAttribute(node, "pads", pads);
      }
      *nodes.Add() = node;
      continue;
    }
    if (auto rec = plan.recurrents.find(i); rec != plan.recurrents.end()) {
      const RecurrentRewrite& r = rec->second;
      // The loops below fill up with empty names, ONNX's mark for an omitted input or output, so
      // that the state slots can be set by index: inputs 5 and 6, outputs 1 and 2.
      const int stateInputs = r.lstm ? 2 : 1;
      while (node.input_size() < 5 + stateInputs) node.add_input("");
      while (node.output_size() < 1 + 1 + (r.lstm ? 1 : 0)) node.add_output("");
      *nodes.Add() = node;  // placeholder, replaced below once the names are set
      // The reference survives the Add calls below, because RepeatedPtrField holds pointers and
      // does not move its elements when it grows.
      NodeProto& placed = *nodes.Mutable(nodes.size() - 1);
      for (int k = 0; k < stateInputs; ++k) {
        const std::string suffix = k == 0 ? "h" : "c";
        placed.set_input(5 + k, tag + suffix + "_in");
        // If the model already names its final state, that name is kept for its readers.
        if (placed.output(1 + k).empty()) placed.set_output(1 + k, tag + "y_" + suffix);
        // Exposes the final state under a generated output name, whatever the layer's own output
        // is called.
        NodeProto* identity = nodes.Add();
        identity->set_op_type("Identity");
        identity->set_name(tag + suffix + "_state");
        identity->add_input(placed.output(1 + k));
        identity->add_output(tag + suffix + "_out");
        addState(tag + suffix + "_in", tag + suffix + "_out", r.stateShape);
      }
      continue;
    }
    *nodes.Add() = node;
  }
  // The state outputs are already listed in the graph, so the nodes that compute them count as
  // used in the cleanup.
  graph.mutable_node()->Swap(&nodes);
  RemoveDeadNodes(graph);
  AppendReduction(model, layout, static_cast<size_t>(modelOutputs));
  // The reduction leaves one model output, and Run depends on this count to find where the states
  // start.
  if (layout.reduction != MaskReduction::None) result.outputs = {graph.output(0).name()};
  model.SerializeToString(&result.bytes);
  return result;
}

// Cuts one frame out and keeps the axis with extent 1, as the streamed model returns it. For shape
// {2, 8, 3}, axis 1, frame 5 the copies start at 5 * 3 = 15 and (8 + 5) * 3 = 39, three values
// each.
FloatTensor SliceFrame(const FloatTensor& t, int axis, int64_t frame) {
  FloatTensor out;
  out.shape = t.shape;
  out.shape[axis] = 1;
  size_t outer = 1, inner = 1;
  for (int i = 0; i < axis; ++i) outer *= static_cast<size_t>(t.shape[i]);
  for (size_t i = static_cast<size_t>(axis) + 1; i < t.shape.size(); ++i) inner *= static_cast<size_t>(t.shape[i]);
  const auto frames = static_cast<size_t>(t.shape[axis]);
  out.data.reserve(outer * inner);
  for (size_t o = 0; o < outer; ++o) {
    const float* src = t.data.data() + (o * frames + static_cast<size_t>(frame)) * inner;
    out.data.insert(out.data.end(), src, src + inner);
  }
  return out;
}

// Does on plain data what AppendReduction does in the graph, to make the reference comparable. Two
// channels with 0.2 and 0.6 give 0.6 for Max and 0.8 * 0.5 = 0.4 for Mean. Needs float data for at
// least one channel.
FloatTensor ReduceChannels(const FloatTensor& t, MaskReduction reduction, size_t channels) {
  FloatTensor out;
  out.shape = t.shape;
  out.shape[0] = 1;
  // With axis 0 set to 1 this is the size of one channel, and thus the step from channel to
  // channel.
  const size_t inner = ElementCount(out.shape);
  out.data.assign(t.data.begin(), t.data.begin() + static_cast<std::ptrdiff_t>(inner));
  for (size_t c = 1; c < static_cast<size_t>(t.shape[0]); ++c)
    for (size_t i = 0; i < inner; ++i)
      out.data[i] = reduction == MaskReduction::Max ? std::max(out.data[i], t.data[c * inner + i])
                                                    : out.data[i] + t.data[c * inner + i];
  if (reduction == MaskReduction::Mean)
    for (float& v : out.data) v *= 1.0f / static_cast<float>(channels);
  return out;
}

}  // namespace

struct StreamingNetwork::Impl {
  std::string label;
  std::unique_ptr<OrtRunner> runner;
  std::vector<std::string> outputs;
  // In the order of the graph's state inputs; each holds what the previous frame left behind.
  std::vector<FloatTensor> states;
  // Inputs the caller has to pass, not counting the states.
  size_t modelInputs = 0;

  // Zeros stand for the zero padding and the zero initial states of the whole-sequence model, so
  // the next frame counts as the first.
  void ResetStates() {
    for (auto& s : states) std::fill(s.data.begin(), s.data.end(), 0.0f);
  }
};

StreamingNetwork::StreamingNetwork(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying impl_ needs the complete Impl.
StreamingNetwork::~StreamingNetwork() = default;

const std::vector<std::string>& StreamingNetwork::OutputNames() const { return impl_->outputs; }
size_t StreamingNetwork::StateCount() const { return impl_->states.size(); }

// Processes the next frame and advances the states, without any lock, so calls must come one at a
// time and in frame order. If the session itself fails, the states keep their values, as they are
// replaced only afterwards.
std::vector<FloatTensor> StreamingNetwork::Run(const std::vector<const FloatTensor*>& inputs) {
  Impl& impl = *impl_;
  if (inputs.size() != impl.modelInputs) Fail(impl.label, "wrong number of inputs");
  std::vector<const FloatTensor*> all = inputs;
  for (const auto& s : impl.states) all.push_back(&s);
  std::vector<FloatTensor> results = impl.runner->Run(all);
  const size_t outputs = impl.outputs.size();
  for (size_t i = 0; i < impl.states.size(); ++i) {
    // The shape stored with a state is not updated, so it must go on describing the new data.
    if (results[outputs + i].data.size() != impl.states[i].data.size())
      Fail(impl.label, "a state changed its size");
    // Swapping hands over the new buffer without copying it.
    impl.states[i].data.swap(results[outputs + i].data);
  }
  // Drops the state outputs, so the caller sees only the model's own.
  results.resize(outputs);
  return results;
}

// Runs the declared model without streaming and without the channel reduction. Each call parses
// the model and builds a new session, and nothing is carried over between calls.
std::vector<FloatTensor> StreamingNetwork::RunWholeSequence(const std::string& modelBytes, const Layout& layout,
                                                            const std::vector<const FloatTensor*>& inputs) {
  ModelProto declared = DeclareModel(modelBytes, layout);
  std::string bytes;
  declared.SerializeToString(&bytes);
  OrtRunner runner(layout.label, bytes);
  return runner.Run(inputs);
}

std::unique_ptr<StreamingNetwork> StreamingNetwork::Create(const std::string& modelBytes, const Layout& layout) {
  ModelProto declared = DeclareModel(modelBytes, layout);
  const Probe probe = ProbeModel(declared, layout);
  const Plan plan = PlanRewrite(declared, probe, layout);
  Rewritten rewritten = Rewrite(declared, plan, layout);

  auto impl = std::make_unique<Impl>();
  impl->label = layout.label;
  impl->runner = std::make_unique<OrtRunner>(layout.label, rewritten.bytes);
  impl->outputs = rewritten.outputs;
  impl->modelInputs = layout.inputs.size();
  // The vectors start out as zeros, so the check below begins from the same state as a fresh
  // stream.
  for (const auto& shape : rewritten.stateShapes) impl->states.push_back(FloatTensor{shape, std::vector<float>(ElementCount(shape))});
  auto network = std::unique_ptr<StreamingNetwork>(new StreamingNetwork(std::move(impl)));

  // The streamed frames must reproduce the whole-sequence run of the unchanged model.
  std::vector<std::string> referenceNames;
  for (const auto& o : declared.graph().output()) referenceNames.push_back(o.name());
  std::vector<FloatTensor> reference = probe.outputsLong;
  // The streamed graph returns the reduced mask only, so the reference is reduced the same way and
  // the other outputs are left out.
  if (layout.reduction != MaskReduction::None) {
    reference = {ReduceChannels(reference.at(0), layout.reduction, layout.channels)};
    referenceNames.resize(1);
  }
  std::vector<TimeInfo> referenceTime;
  for (size_t j = 0; j < reference.size(); ++j) {
    // Also right for a reduced mask: axis 0 is kept with extent 1, so the time axis keeps its
    // index.
    const TimeInfo t = probe.time.at(referenceNames[j]);
    if (t.kind != TimeInfo::Axis || t.offset != 0)
      Fail(layout.label, "output " + referenceNames[j] + " does not follow the time axis");
    // The runner returns other element types with a shape but no data; an output that really has
    // no elements is let through.
    if (reference[j].data.empty() && ElementCount(reference[j].shape) != 0)
      Fail(layout.label, "output " + referenceNames[j] + " is not a float tensor");
    referenceTime.push_back(t);
  }
  std::vector<int> inputTimeAxes;
  for (const auto& decl : layout.inputs) {
    auto it = std::find(decl.shape.begin(), decl.shape.end(), kTimeAxis);
    if (it == decl.shape.end()) Fail(layout.label, "input " + decl.name + " has no time axis");
    inputTimeAxes.push_back(static_cast<int>(it - decl.shape.begin()));
  }
  // Frames go in order through the network itself, so the states are exercised as in normal use.
  for (int64_t frame = 0; frame < kProbeFramesLong; ++frame) {
    std::vector<FloatTensor> frameInputs;
    for (size_t k = 0; k < layout.inputs.size(); ++k)
      frameInputs.push_back(SliceFrame(probe.inputsLong[k], inputTimeAxes[k], frame));
    auto streamed = network->Run(Pointers(frameInputs));
    for (size_t j = 0; j < reference.size(); ++j) {
      const FloatTensor expected = SliceFrame(reference[j], referenceTime[j].axis, frame);
      if (streamed[j].shape != expected.shape)
        Fail(layout.label, "streamed output " + referenceNames[j] + " has shape [" + StreamingShapeText(streamed[j].shape) +
                             "] instead of [" + StreamingShapeText(expected.shape) + "]");
      for (size_t e = 0; e < expected.data.size(); ++e) {
        const float difference = std::fabs(streamed[j].data[e] - expected.data[e]);
        // The tolerance is absolute plus relative: an expected value of 2.0 allows about 0.0003.
        // The comparison is negated so that NaN, for which it is false, fails as well.
        if (!(difference <= 1e-4f + 1e-4f * std::fabs(expected.data[e])))
          Fail(layout.label, "streamed output " + referenceNames[j] + " differs from the whole-sequence run by " +
                               std::to_string(difference) + " at frame " + std::to_string(frame));
      }
    }
  }
  // The check has left the past of eight noise frames in the states; without the reset it would
  // leak into the first real frames.
  network->impl_->ResetStates();
  return network;
}
