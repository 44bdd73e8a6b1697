#!/usr/bin/python3
"""Converts an ncnn super-resolution network (.param text + .bin weights) to ONNX (opset 13).

Only the layer kinds the Real-ESRGAN x4 networks use are understood; anything else is refused by
name rather than guessed at. The ONNX graph takes `input` [1,3,H,W] (RGB, 0..1, any H and W) and
gives `output` [1,3,4H,4W], unclamped; with --avgpool a 2x2 average pool follows, so the output is
[1,3,2H,2W]. Weights are written as fp32 whatever the .bin stored.

A PReLU is written as the engine's own PRelu (domain ai.zentiq; its kernel is in
engine/common/ImageAI/ai_interface/FlowOperators.cpp), with ONNX's PRelu as its function in the
model file, which a runtime without the kernel runs: the same numbers. ONNX Runtime's PRelu takes
a branch per value, and on a picture, whose activations change sign from pixel to pixel, it takes
four times as long as on a flat input (a fifth of an x4fast frame). --plain-prelu writes ONNX's
PRelu node itself.

  ncnn2onnx.py NET.param NET.bin OUT.onnx [--avgpool] [--plain-prelu]
  ncnn2onnx.py --check OUT.onnx --scale 4|2
  ncnn2onnx.py --self-test

Runs with Debian's python3-onnx and python3-numpy (/usr/bin/python3).
"""

import os
import struct
import sys
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import model_tool

PARAM_MAGIC = 7767517
TAG_FP16 = 0x01306B47
TAG_FP32 = 0
# Keys at or below this carry arrays: -23310=1,0.2 is key 10 = [0.2].
ARRAY_KEY_BASE = -23300
OPSET = 13
NET_SCALE = 4
# The engine's own operators (engine/common/ImageAI/ai_interface/FlowOperators.h).
DOMAIN = "ai.zentiq"
DOMAIN_VERSION = 1


class ConversionError(Exception):
    pass


class Layer:
    def __init__(self, kind, name, inputs, outputs, params):
        self.kind = kind
        self.name = name
        self.inputs = inputs
        self.outputs = outputs
        self.params = params

    def get(self, key, default):
        return self.params.get(key, default)

    def get_int(self, key, default):
        value = self.params.get(key, default)
        if isinstance(value, list) or value != int(value):
            raise ConversionError("%s %s: key %d must be an integer" % (self.kind, self.name, key))
        return int(value)

    def where(self):
        return "%s %s" % (self.kind, self.name)


def _number(text):
    try:
        return int(text)
    except ValueError:
        try:
            return float(text)
        except ValueError:
            raise ConversionError("not a number: %r" % text)


def parse_param(text):
    lines = [line.split() for line in text.splitlines() if line.strip()]
    if not lines or lines[0] != [str(PARAM_MAGIC)]:
        raise ConversionError("not an ncnn .param file (magic %d missing)" % PARAM_MAGIC)
    if len(lines) < 2 or len(lines[1]) != 2:
        raise ConversionError("layer and blob counts missing")
    layer_count, _blob_count = (_number(v) for v in lines[1])
    layers = []
    for number, fields in enumerate(lines[2:], start=3):
        if len(fields) < 4:
            raise ConversionError("line %d: too few fields" % number)
        kind, name = fields[0], fields[1]
        n_in, n_out = _number(fields[2]), _number(fields[3])
        if not isinstance(n_in, int) or not isinstance(n_out, int) or n_in < 0 or n_out < 0 \
                or len(fields) < 4 + n_in + n_out:
            raise ConversionError("line %d: bad blob counts" % number)
        inputs = fields[4:4 + n_in]
        outputs = fields[4 + n_in:4 + n_in + n_out]
        params = {}
        for item in fields[4 + n_in + n_out:]:
            key_text, sep, value_text = item.partition("=")
            if not sep:
                raise ConversionError("line %d: bad parameter %r" % (number, item))
            key = _number(key_text)
            if not isinstance(key, int):
                raise ConversionError("line %d: bad parameter key %r" % (number, item))
            if key <= ARRAY_KEY_BASE:
                values = [_number(v) for v in value_text.split(",")]
                if not values or values[0] != len(values) - 1:
                    raise ConversionError("line %d: array length does not match in %r" % (number, item))
                params[ARRAY_KEY_BASE - key] = [float(v) for v in values[1:]]
            else:
                params[key] = _number(value_text)
        layers.append(Layer(kind, name, inputs, outputs, params))
    if len(layers) != layer_count:
        raise ConversionError("header says %d layers, file has %d" % (layer_count, len(layers)))
    return layers


class WeightReader:
    """Reads the .bin in layer order; every byte must be used."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def _take(self, size, what):
        if size < 0 or self.pos + size > len(self.data):
            raise ConversionError("%s: weight file ends early (needs %d bytes at offset %d of %d)"
                                  % (what, size, self.pos, len(self.data)))
        chunk = self.data[self.pos:self.pos + size]
        self.pos += size
        return chunk

    def fp32(self, count, what):
        return np.frombuffer(self._take(4 * count, what), dtype="<f4").astype(np.float32)

    def tagged(self, count, what):
        (tag,) = struct.unpack("<I", self._take(4, what))
        if tag == TAG_FP16:
            size = (2 * count + 3) // 4 * 4
            return np.frombuffer(self._take(size, what)[:2 * count], dtype="<f2").astype(np.float32)
        if tag == TAG_FP32:
            return self.fp32(count, what)
        raise ConversionError("%s: unsupported weight storage tag 0x%08X" % (what, tag))

    def finish(self):
        if self.pos != len(self.data):
            raise ConversionError("weight file has %d bytes left over after the last layer"
                                  % (len(self.data) - self.pos))


class GraphBuilder:
    def __init__(self, plain_prelu=False):
        self.plain_prelu = plain_prelu
        self.nodes = []
        self.initializers = []
        self.names = {}        # ncnn blob -> ONNX value name
        self.consumed = set()
        self.produced = []
        self.counter = 0

    def fresh(self, hint):
        self.counter += 1
        return "%s_%d" % (hint, self.counter)

    def value(self, blob, layer):
        if blob not in self.names:
            raise ConversionError("%s: input blob %s is not produced before it" % (layer.where(), blob))
        self.consumed.add(blob)
        return self.names[blob]

    def define(self, blob, name, layer):
        if blob in self.names:
            raise ConversionError("%s: blob %s is produced twice" % (layer.where(), blob))
        self.names[blob] = name
        self.produced.append(blob)

    def constant(self, hint, array):
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.asarray(array, dtype=np.float32), name))
        return name

    def node(self, op, inputs, hint, **attrs):
        out = self.fresh(hint)
        self.nodes.append(helper.make_node(op, inputs, [out], name=out, **attrs))
        return out


def _expect_io(layer, n_in, n_out):
    if len(layer.inputs) != n_in or len(layer.outputs) != n_out:
        raise ConversionError("%s: expected %d input(s) and %d output(s)" % (layer.where(), n_in, n_out))


def _refuse_keys(layer, known):
    extra = sorted(set(layer.params) - set(known))
    if extra:
        raise ConversionError("%s: unsupported parameter key(s) %s" % (layer.where(), extra))


def convert_input(g, layer, weights):
    _expect_io(layer, 0, 1)
    _refuse_keys(layer, (0, 1, 2))
    if layer.get(2, 3) != 3:
        raise ConversionError("%s: the network must take 3 channels" % layer.where())
    if "input" in g.names.values():
        raise ConversionError("%s: more than one Input layer" % layer.where())
    g.define(layer.outputs[0], "input", layer)


def convert_split(g, layer, weights):
    _expect_io(layer, 1, len(layer.outputs))
    _refuse_keys(layer, ())
    source = g.value(layer.inputs[0], layer)
    for blob in layer.outputs:
        g.define(blob, source, layer)


def convert_convolution(g, layer, weights):
    _expect_io(layer, 1, 1)
    _refuse_keys(layer, (0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 18))
    out_ch = layer.get_int(0, 0)
    kw = layer.get_int(1, 0)
    kh = layer.get_int(11, kw)
    dw = layer.get_int(2, 1)
    dh = layer.get_int(12, dw)
    sw = layer.get_int(3, 1)
    sh = layer.get_int(13, sw)
    pl = layer.get_int(4, 0)
    pt = layer.get_int(14, pl)
    pr = layer.get_int(15, pl)
    pb = layer.get_int(16, pt)
    bias_term = layer.get_int(5, 0)
    size = layer.get_int(6, 0)
    activation = layer.get_int(9, 0)
    if min(out_ch, kw, kh, dw, dh, sw, sh, size) <= 0:
        raise ConversionError("%s: sizes must be positive" % layer.where())
    if min(pl, pt, pr, pb) < 0:
        raise ConversionError("%s: automatic padding is not supported" % layer.where())
    if layer.get(18, 0) != 0:
        raise ConversionError("%s: padding with a value other than 0 is not supported" % layer.where())
    if size % (out_ch * kh * kw):
        raise ConversionError("%s: weight size %d does not divide into %d outputs of %dx%d"
                              % (layer.where(), size, out_ch, kh, kw))
    in_ch = size // (out_ch * kh * kw)
    w = weights.tagged(size, layer.where()).reshape(out_ch, in_ch, kh, kw)
    inputs = [g.value(layer.inputs[0], layer), g.constant(layer.name + "_weight", w)]
    if bias_term:
        inputs.append(g.constant(layer.name + "_bias", weights.fp32(out_ch, layer.where())))
    out = g.node("Conv", inputs, layer.name, kernel_shape=[kh, kw], strides=[sh, sw],
                 dilations=[dh, dw], pads=[pt, pl, pb, pr])
    if activation == 1:
        out = g.node("Relu", [out], layer.name + "_relu")
    elif activation == 2:
        slope = layer.get(10, [0.0])
        if not isinstance(slope, list) or len(slope) != 1:
            raise ConversionError("%s: leaky ReLU needs one slope" % layer.where())
        out = g.node("LeakyRelu", [out], layer.name + "_leaky", alpha=float(slope[0]))
    elif activation != 0:
        raise ConversionError("%s: unsupported fused activation %d" % (layer.where(), activation))
    g.define(layer.outputs[0], out, layer)


def convert_prelu(g, layer, weights):
    _expect_io(layer, 1, 1)
    _refuse_keys(layer, (0,))
    count = layer.get_int(0, 0)
    if count <= 0:
        raise ConversionError("%s: slope count must be positive" % layer.where())
    slope = weights.fp32(count, layer.where()).reshape(1, count, 1, 1)
    out = g.node("PRelu", [g.value(layer.inputs[0], layer), g.constant(layer.name + "_slope", slope)],
                 layer.name, **({} if g.plain_prelu else {"domain": DOMAIN}))
    g.define(layer.outputs[0], out, layer)


def prelu_function():
    """The engine's PRelu as the model file carries it: ONNX's own."""
    return helper.make_function(DOMAIN, "PRelu", ["X", "slope"], ["Y"],
                                [helper.make_node("PRelu", ["X", "slope"], ["Y"])],
                                [helper.make_opsetid("", OPSET)])


def convert_pixel_shuffle(g, layer, weights):
    _expect_io(layer, 1, 1)
    _refuse_keys(layer, (0, 1))
    factor = layer.get_int(0, 1)
    if factor <= 0 or layer.get_int(1, 0) != 0:
        raise ConversionError("%s: only the channel-major pixel shuffle is supported" % layer.where())
    # ncnn's shuffle takes channel c*r*r + i*r + j to (c, y*r+i, x*r+j), which is ONNX's CRD order;
    # DCR would mix the colour channels.
    out = g.node("DepthToSpace", [g.value(layer.inputs[0], layer)], layer.name,
                 blocksize=factor, mode="CRD")
    g.define(layer.outputs[0], out, layer)


def convert_interp(g, layer, weights):
    _expect_io(layer, 1, 1)
    _refuse_keys(layer, (0, 1, 2, 3, 4, 5, 6))
    if layer.get_int(0, 0) != 1:
        raise ConversionError("%s: only nearest resizing is supported" % layer.where())
    if layer.get_int(3, 0) or layer.get_int(4, 0) or layer.get_int(5, 0):
        raise ConversionError("%s: only resizing by scale factors is supported" % layer.where())
    hs, ws = float(layer.get(1, 1.0)), float(layer.get(2, 1.0))
    if hs <= 0 or ws <= 0:
        raise ConversionError("%s: scale factors must be positive" % layer.where())
    scales = g.constant(layer.name + "_scales", [1.0, 1.0, hs, ws])
    out = g.node("Resize", [g.value(layer.inputs[0], layer), "", scales], layer.name,
                 mode="nearest", coordinate_transformation_mode="asymmetric", nearest_mode="floor")
    g.define(layer.outputs[0], out, layer)


def convert_eltwise(g, layer, weights):
    _expect_io(layer, len(layer.inputs), 1)
    _refuse_keys(layer, (0, 1))
    if len(layer.inputs) < 2:
        raise ConversionError("%s: needs at least two inputs" % layer.where())
    if layer.get_int(0, 1) != 1:
        raise ConversionError("%s: only the summing form is supported" % layer.where())
    coeffs = layer.get(1, [])
    if not isinstance(coeffs, list) or (coeffs and len(coeffs) != len(layer.inputs)):
        raise ConversionError("%s: one coefficient per input needed" % layer.where())
    terms = []
    for index, blob in enumerate(layer.inputs):
        term = g.value(blob, layer)
        if coeffs and coeffs[index] != 1.0:
            term = g.node("Mul", [term, g.constant(layer.name + "_coeff", np.float32(coeffs[index]))],
                          layer.name + "_scaled")
        terms.append(term)
    out = terms[0]
    for term in terms[1:]:
        out = g.node("Add", [out, term], layer.name)
    g.define(layer.outputs[0], out, layer)


def convert_concat(g, layer, weights):
    _expect_io(layer, len(layer.inputs), 1)
    _refuse_keys(layer, (0,))
    axis = layer.get_int(0, 0)
    # ncnn blobs have no batch axis.
    out = g.node("Concat", [g.value(b, layer) for b in layer.inputs], layer.name,
                 axis=axis + 1 if axis >= 0 else axis)
    g.define(layer.outputs[0], out, layer)


BINARY_OPS = {0: "Add", 1: "Sub", 2: "Mul", 3: "Div"}


def convert_binary_op(g, layer, weights):
    _refuse_keys(layer, (0, 1, 2))
    op = BINARY_OPS.get(layer.get_int(0, 0))
    if op is None:
        raise ConversionError("%s: unsupported operation %d" % (layer.where(), layer.get_int(0, 0)))
    if layer.get_int(1, 0):
        _expect_io(layer, 1, 1)
        inputs = [g.value(layer.inputs[0], layer),
                  g.constant(layer.name + "_b", np.float32(layer.get(2, 0.0)))]
    else:
        _expect_io(layer, 2, 1)
        inputs = [g.value(b, layer) for b in layer.inputs]
    g.define(layer.outputs[0], g.node(op, inputs, layer.name), layer)


CONVERTERS = {
    "Input": convert_input,
    "Split": convert_split,
    "Convolution": convert_convolution,
    "PReLU": convert_prelu,
    "PixelShuffle": convert_pixel_shuffle,
    "Interp": convert_interp,
    "Eltwise": convert_eltwise,
    "Concat": convert_concat,
    "BinaryOp": convert_binary_op,
}


def build_model(param_text, weight_bytes, avgpool=False, plain_prelu=False):
    layers = parse_param(param_text)
    for layer in layers:
        if layer.kind not in CONVERTERS:
            raise ConversionError("unsupported layer type %s (%s)" % (layer.kind, layer.name))
    g = GraphBuilder(plain_prelu)
    weights = WeightReader(weight_bytes)
    for layer in layers:
        CONVERTERS[layer.kind](g, layer, weights)
    weights.finish()
    if "input" not in g.names.values():
        raise ConversionError("the network has no Input layer")
    ends = [b for b in g.produced if b not in g.consumed]
    if len(ends) != 1:
        raise ConversionError("the network must end in exactly one blob, found %s" % ends)
    last = g.names[ends[0]]
    if avgpool:
        last = g.node("AveragePool", [last], "downscale", kernel_shape=[2, 2], strides=[2, 2])
    g.nodes.append(helper.make_node("Identity", [last], ["output"], name="output"))
    scale = NET_SCALE // 2 if avgpool else NET_SCALE
    graph = helper.make_graph(
        g.nodes, "super_resolution_x%d" % scale,
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT,
                                       [1, 3, "height_x%d" % scale, "width_x%d" % scale])],
        g.initializers)
    if not any(node.domain == DOMAIN for node in g.nodes):
        return helper.make_model(graph, producer_name="zentiq-ncnn2onnx",
                                 opset_imports=[helper.make_opsetid("", OPSET)])
    model = helper.make_model(graph, producer_name="zentiq-ncnn2onnx",
                              opset_imports=[helper.make_opsetid("", OPSET), helper.make_opsetid(DOMAIN, DOMAIN_VERSION)],
                              functions=[prelu_function()])
    model.ir_version = 8  # the first with functions in the model file
    return model


def convert_files(param_path, bin_path, out_path, avgpool=False, plain_prelu=False):
    with open(param_path, "r", encoding="ascii") as f:
        param_text = f.read()
    with open(bin_path, "rb") as f:
        weight_bytes = f.read()
    model = build_model(param_text, weight_bytes, avgpool, plain_prelu)
    model_tool.save_model(model, out_path)


def _dims(value_info):
    dims = []
    for d in value_info.type.tensor_type.shape.dim:
        dims.append(d.dim_value if d.HasField("dim_value") else d.dim_param or None)
    return dims


def check_model(path, scale):
    """Raises ConversionError unless `path` is a valid model taking `input` [1,3,H,W] and giving
    `output` [1,3,scale*H,scale*W] for any H and W."""
    onnx.checker.check_model(path)
    model = onnx.load(path)
    graph = model.graph
    initializer_names = {i.name for i in graph.initializer}
    inputs = [i for i in graph.input if i.name not in initializer_names]
    if [i.name for i in inputs] != ["input"] or [o.name for o in graph.output] != ["output"]:
        raise ConversionError("%s: expected one input 'input' and one output 'output'" % path)
    for info in (inputs[0], graph.output[0]):
        dims = _dims(info)
        if info.type.tensor_type.elem_type != TensorProto.FLOAT or len(dims) != 4 \
                or dims[:2] != [1, 3] or not all(isinstance(d, str) for d in dims[2:]):
            raise ConversionError("%s: %s must be float [1,3,H,W] with open H and W, is %s"
                                  % (path, info.name, dims))
    # Shape inference on a fixed, non-square size proves the scale and the axis order.
    height, width = 6, 10
    for i, d in enumerate(inputs[0].type.tensor_type.shape.dim):
        d.Clear()
        d.dim_value = [1, 3, height, width][i]
    graph.output[0].type.tensor_type.ClearField("shape")
    inferred = onnx.shape_inference.infer_shapes(model, strict_mode=True)
    dims = _dims(inferred.graph.output[0])
    if dims != [1, 3, scale * height, scale * width]:
        raise ConversionError("%s: a [1,3,%d,%d] input gives %s, not x%d"
                              % (path, height, width, dims, scale))


# ---- self-test -------------------------------------------------------------------------------

def _conv_blob(tag, values):
    values = np.asarray(values, dtype=np.float32)
    if tag == TAG_FP16:
        raw = values.astype("<f2").tobytes()
        raw += b"\0" * (-len(raw) % 4)
    else:
        raw = values.astype("<f4").tobytes()
    return struct.pack("<I", tag) + raw


def _tiny_net(conv_line, conv_bin, extra_layers="", extra_bin=b"", slopes=48):
    """A minimal x4 network: the input and a conv to 48 channels, a PReLU of 48 slopes or of one
    for all, shuffled to 3 at four times the size, plus the nearest-upscaled input."""
    layers = [
        "Input in 0 1 data",
        "Split sp 1 2 data a b",
        conv_line,
        "PReLU act 1 1 c d 0=%d" % slopes,
        "PixelShuffle ps 1 1 d e 0=4",
        "Interp up 1 1 b f 0=1 1=4.0 2=4.0",
        "BinaryOp add 2 1 e f output",
    ] + [l for l in extra_layers.split("\n") if l]
    text = "%d\n%d %d\n%s\n" % (PARAM_MAGIC, len(layers), 0, "\n".join(layers))
    values = np.linspace(0.0, 0.25, 48, dtype=np.float32) if slopes == 48 else np.full(slopes, 0.15, np.float32)
    return text, conv_bin + values.tobytes() + extra_bin


def _tiny_convolution():
    """The tiny network's convolution: its line, weights, biases, and fp32 and fp16 blobs."""
    rng = np.random.default_rng(7)
    # fp16-exact values, so both storage forms must decode to the same numbers.
    weights = (rng.integers(-64, 64, size=48 * 3 * 3 * 3) / 64.0).astype(np.float32)
    bias = np.arange(48, dtype=np.float32) / 8.0
    conv = "Convolution conv 1 1 a c 0=48 1=3 4=1 5=1 6=1296 9=2 -23310=1,2.000000e-01"
    return conv, weights, bias, _conv_blob(TAG_FP32, weights) + bias.tobytes(), \
        _conv_blob(TAG_FP16, weights) + bias.tobytes()


def tiny_model(slopes=48, plain_prelu=False):
    """The tiny network converted, for the engine's tests of its PRelu."""
    conv, _, _, fp32_bin, _ = _tiny_convolution()
    return build_model(*_tiny_net(conv, fp32_bin, slopes=slopes), plain_prelu=plain_prelu)


def _self_test():
    conv, weights, bias, fp32_bin, fp16_bin = _tiny_convolution()

    def accepts(text, data):
        model = build_model(text, data)
        init = {i.name: numpy_helper.to_array(i) for i in model.graph.initializer}
        w = [v for k, v in init.items() if k.startswith("conv_weight")][0]
        b = [v for k, v in init.items() if k.startswith("conv_bias")][0]
        assert w.shape == (48, 3, 3, 3) and np.array_equal(w.ravel(), weights), "weights differ"
        assert np.array_equal(b, bias), "biases differ"
        leaky = [n for n in model.graph.node if n.op_type == "LeakyRelu"][0]
        assert abs(leaky.attribute[0].f - 0.2) < 1e-7, "array parameter misread"
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "net.onnx")
            onnx.save(model, path)
            check_model(path, 4)
            onnx.save(build_model(text, data, avgpool=True), path)
            check_model(path, 2)

    def prelu_forms(text, data, slopes=48):
        for plain, domain, function in ((False, DOMAIN, [(DOMAIN, "PRelu", ["PRelu"])]), (True, "", [])):
            model = build_model(text, data, plain_prelu=plain)
            assert [n.domain for n in model.graph.node if n.op_type == "PRelu"] == [domain], "plain %s" % plain
            init = {i.name: numpy_helper.to_array(i) for i in model.graph.initializer}
            slope = [init[n.input[1]] for n in model.graph.node if n.op_type == "PRelu"][0]
            assert slope.shape == (1, slopes, 1, 1), "a slope of %s" % (slope.shape,)
            functions = [(f.domain, f.name, [n.op_type for n in f.node]) for f in model.functions]
            assert functions == function, functions
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "net.onnx")
                onnx.save(model, path)
                check_model(path, 4)

    def refuses(expected):
        return lambda text, data: model_tool.refused(lambda: build_model(text, data), ConversionError, expected)

    cases = [
        ("fp32 convolution", accepts, _tiny_net(conv, fp32_bin)),
        ("fp16 convolution", accepts, _tiny_net(conv, fp16_bin)),
        ("PReLU as the engine's operator, ONNX's as its function", prelu_forms, _tiny_net(conv, fp32_bin)),
        # ncnn's one slope for all channels: ONNX's PRelu broadcasts it, and so does the kernel.
        ("PReLU of one shared slope, in both forms", lambda text, data: prelu_forms(text, data, 1),
         _tiny_net(conv, fp32_bin, slopes=1)),
        ("unknown storage tag", refuses("tag 0x000D4B38"),
         _tiny_net(conv, struct.pack("<I", 0x000D4B38) + fp32_bin[4:])),
        ("trailing bytes", refuses("4 bytes left over"), _tiny_net(conv, fp32_bin, extra_bin=b"\0" * 4)),
        ("short weights", refuses("ends early"), _tiny_net(conv, fp32_bin[:-4])),
        ("unknown layer", refuses("unsupported layer type Deconvolution (dc)"),
         _tiny_net(conv, fp32_bin, "Deconvolution dc 1 1 output o2 0=3")),
        ("unknown activation", refuses("fused activation 5"),
         _tiny_net(conv.replace("9=2", "9=5"), fp32_bin)),
        ("bad magic", refuses("magic"), ("7767516\n0 0\n", b"")),
    ]
    tests = model_tool.SelfTest()
    for name, check, (text, data) in cases:
        tests.add(name, lambda check=check, text=text, data=data: check(text, data))
    return tests.run()


def _arguments(parser):
    parser.add_argument("files", nargs="*", help="NET.param NET.bin OUT.onnx")
    parser.add_argument("--avgpool", action="store_true",
                        help="append a 2x2 average pool (output twice, not four times, the size)")
    parser.add_argument("--plain-prelu", action="store_true",
                        help="write ONNX's PRelu, not the engine's (to compare against)")
    parser.add_argument("--scale", type=int, default=NET_SCALE, help="the scale --check expects")


def _write(parser, args):
    if len(args.files) != 3:
        parser.error("expected NET.param NET.bin OUT.onnx")
    convert_files(*args.files, avgpool=args.avgpool, plain_prelu=args.plain_prelu)


def main(argv):
    return model_tool.run(
        "ncnn2onnx", __doc__, argv, arguments=_arguments, write=_write,
        check=lambda args: check_model(args.check, args.scale), self_test=_self_test,
        errors=(ConversionError, onnx.checker.ValidationError, onnx.shape_inference.InferenceError, OSError),
        check_help="check a converted model and exit")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
