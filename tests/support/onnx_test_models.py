#!/usr/bin/python3
"""Writes one tiny ONNX test model.

    onnx_test_models.py OUTPUT RECIPE [ARGS...]

Recipes:
    resize SCALE          input "input" [1,3,h,w] float, nearest Resize by SCALE into "output"
                          [1,3,oh,ow] (symbolic sizes throughout)
    two_outputs           input "input" [1,3,4,4]; "first" = input [1,3,4,4], "second" = channel
                          mean [1,1,4,4]
    identity TYPE         input "in" [2,3] of TYPE, output "out" = input (TYPE: an ONNX element
                          type name such as int8 or double)
    bytes TEXT            the text's bytes, which are no model
    curve POWER           input "input" [1,3,h,w] float, "output" = input ^ POWER per element
                          (symbolic sizes)
    interpolate           inputs "BrevantoInputImg0", "BrevantoInputImg1" [1,3,h,w] and
                          "BrevantoInputTimestep" [1]; "BrevantoOutput" = (1 - t) * img0 + t * img1
    interpolate_conv      the same inputs and output; three 3x3 convolutions (6 -> 16 -> 16 -> 3,
                          seeded weights) over both images, added to that average
    invert                input "input" [1,3,h,w] float, "output" = 1 - input (symbolic sizes)
    slow_resize SCALE N C the resize above plus N 3x3 convolutions of C channels (seeded weights,
                          the last one's zero) added to it: the same picture, slowly
    interpolate_half      the interpolation tensors; "BrevantoOutput" = a 2x2 average pool of img0
                          (half the size)
    interpolate_first     the interpolation tensors; "BrevantoOutput" = img0, whatever t
    signed_curve POWER    input "input" [1,3,h,w] float, "output" = sign(input) |input| ^ POWER per
                          element: finite for any input (symbolic sizes)
    nan_beyond LOW HIGH   input "input" [1,3,h,w] float, "output" = input per element, NaN where it
                          is below LOW or above HIGH (symbolic sizes)
    inf_above HIGH        input "input" [1,3,h,w] float, "output" = input per element, +Inf where it
                          is HIGH or above (symbolic sizes)
    upscale KIND SCALE [ARG]
                          input "input" [1,3,h,w] float, output "output" [1,3,oh,ow] (symbolic
                          sizes), KIND: "offset" the nearest upscale plus ARG, "grey" 0.5
                          everywhere, "negative" 1 - the nearest upscale, "cubic" a bicubic
                          upscale, "renamed" the nearest upscale from "picture" to "answer",
                          "fixed" the nearest upscale declared [1,3,ARG] (ARG "h,w"),
                          "mirrored" the nearest upscale left to right,
                          "wrong_first" outputs "wrong" = 1 - the nearest upscale, then "output"
    interpolate_fixed H W the two-frame average, "BrevantoOutput" declared [1,3,H,W]
Run with Debian's python3 (onnx 1.12); opset 13.
"""
import sys

import numpy as np


def save(model, path):
    import onnx
    onnx.checker.check_model(model)
    onnx.save(model, path)


def resize(path, scale):
    from onnx import TensorProto, helper
    scale = float(scale)
    scales = helper.make_tensor("scales", TensorProto.FLOAT, [4], [1.0, 1.0, scale, scale])
    roi = helper.make_tensor("roi", TensorProto.FLOAT, [0], [])
    node = helper.make_node("Resize", ["input", "roi", "scales"], ["output"], mode="nearest",
                            coordinate_transformation_mode="asymmetric", nearest_mode="floor")
    graph = helper.make_graph(
        [node], "resize",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "out_height", "out_width"])],
        initializer=[roi, scales])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def two_outputs(path):
    from onnx import TensorProto, helper
    nodes = [helper.make_node("Identity", ["input"], ["first"]),
             helper.make_node("ReduceMean", ["input"], ["second"], axes=[1], keepdims=1)]
    graph = helper.make_graph(
        nodes, "two_outputs",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 4, 4])],
        [helper.make_tensor_value_info("first", TensorProto.FLOAT, [1, 3, 4, 4]),
         helper.make_tensor_value_info("second", TensorProto.FLOAT, [1, 1, 4, 4])])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def identity(path, type_name):
    from onnx import TensorProto, helper
    element = getattr(TensorProto, type_name.upper())
    graph = helper.make_graph(
        [helper.make_node("Identity", ["in"], ["out"])], "identity_" + type_name,
        [helper.make_tensor_value_info("in", element, [2, 3])],
        [helper.make_tensor_value_info("out", element, [2, 3])])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def raw_bytes(path, *words):
    with open(path, "wb") as out:
        out.write(" ".join(words).encode())


def curve(path, power):
    from onnx import TensorProto, helper
    exponent = helper.make_tensor("exponent", TensorProto.FLOAT, [], [float(power)])
    graph = helper.make_graph(
        [helper.make_node("Pow", ["input", "exponent"], ["output"])], "curve",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "height", "width"])],
        initializer=[exponent])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def interpolation_io():
    from onnx import TensorProto, helper
    inputs = [helper.make_tensor_value_info("BrevantoInputImg0", TensorProto.FLOAT, [1, 3, "height", "width"]),
              helper.make_tensor_value_info("BrevantoInputImg1", TensorProto.FLOAT, [1, 3, "height", "width"]),
              helper.make_tensor_value_info("BrevantoInputTimestep", TensorProto.FLOAT, [1])]
    output = helper.make_tensor_value_info("BrevantoOutput", TensorProto.FLOAT, [1, 3, "height", "width"])
    return inputs, output


def average_nodes(out):
    from onnx import helper
    return [helper.make_node("Sub", ["one", "BrevantoInputTimestep"], ["rest"]),
            helper.make_node("Mul", ["BrevantoInputImg0", "rest"], ["part0"]),
            helper.make_node("Mul", ["BrevantoInputImg1", "BrevantoInputTimestep"], ["part1"]),
            helper.make_node("Add", ["part0", "part1"], [out])]


def interpolate(path):
    from onnx import TensorProto, helper
    inputs, output = interpolation_io()
    one = helper.make_tensor("one", TensorProto.FLOAT, [1], [1.0])
    graph = helper.make_graph(average_nodes("BrevantoOutput"), "interpolate", inputs, [output], initializer=[one])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def interpolate_conv(path):
    from onnx import TensorProto, helper, numpy_helper
    inputs, output = interpolation_io()
    initializers = [helper.make_tensor("one", TensorProto.FLOAT, [1], [1.0])]
    nodes = average_nodes("average")
    nodes.append(helper.make_node("Concat", ["BrevantoInputImg0", "BrevantoInputImg1"], ["both"], axis=1))
    previous = "both"
    for index, (cin, cout) in enumerate([(6, 16), (16, 16), (16, 3)]):
        weight = (np.random.randn(cout, cin, 3, 3) * 0.01).astype(np.float32)
        bias = np.zeros(cout, dtype=np.float32)
        initializers += [numpy_helper.from_array(weight, "w%d" % index), numpy_helper.from_array(bias, "b%d" % index)]
        name = "conv%d" % index
        nodes.append(helper.make_node("Conv", [previous, "w%d" % index, "b%d" % index], [name], pads=[1, 1, 1, 1]))
        previous = name
        if index < 2:
            nodes.append(helper.make_node("Relu", [name], [name + "_relu"]))
            previous = name + "_relu"
    nodes.append(helper.make_node("Add", ["average", previous], ["BrevantoOutput"]))
    graph = helper.make_graph(nodes, "interpolate_conv", inputs, [output], initializer=initializers)
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def invert(path):
    from onnx import TensorProto, helper
    one = helper.make_tensor("one", TensorProto.FLOAT, [], [1.0])
    graph = helper.make_graph(
        [helper.make_node("Sub", ["one", "input"], ["output"])], "invert",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "height", "width"])],
        initializer=[one])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def slow_resize(path, scale, layers, channels):
    from onnx import TensorProto, helper, numpy_helper
    scale, layers, channels = float(scale), int(layers), int(channels)
    initializers = [helper.make_tensor("scales", TensorProto.FLOAT, [4], [1.0, 1.0, scale, scale]),
                    helper.make_tensor("roi", TensorProto.FLOAT, [0], [])]
    nodes = [helper.make_node("Resize", ["input", "roi", "scales"], ["resized"], mode="nearest",
                              coordinate_transformation_mode="asymmetric", nearest_mode="floor")]
    previous = "resized"
    shapes = [(3, channels)] + [(channels, channels)] * layers + [(channels, 3)]
    for index, (cin, cout) in enumerate(shapes):
        last = index == len(shapes) - 1
        weight = np.zeros((cout, cin, 3, 3), np.float32) if last else \
            (np.random.randn(cout, cin, 3, 3) * 0.01).astype(np.float32)
        initializers += [numpy_helper.from_array(weight, "w%d" % index),
                         numpy_helper.from_array(np.zeros(cout, np.float32), "b%d" % index)]
        name = "conv%d" % index
        nodes.append(helper.make_node("Conv", [previous, "w%d" % index, "b%d" % index], [name], pads=[1, 1, 1, 1]))
        previous = name
    nodes.append(helper.make_node("Add", ["resized", previous], ["output"]))
    graph = helper.make_graph(
        nodes, "slow_resize",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "out_height", "out_width"])],
        initializer=initializers)
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def interpolate_half(path):
    from onnx import TensorProto, helper
    inputs, _ = interpolation_io()
    output = helper.make_tensor_value_info("BrevantoOutput", TensorProto.FLOAT, [1, 3, "half_height", "half_width"])
    node = helper.make_node("AveragePool", ["BrevantoInputImg0"], ["BrevantoOutput"], kernel_shape=[2, 2],
                            strides=[2, 2])
    graph = helper.make_graph([node], "interpolate_half", inputs, [output])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def interpolate_first(path):
    from onnx import helper
    inputs, output = interpolation_io()
    graph = helper.make_graph([helper.make_node("Identity", ["BrevantoInputImg0"], ["BrevantoOutput"])],
                              "interpolate_first", inputs, [output])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def signed_curve(path, power):
    from onnx import TensorProto, helper
    exponent = helper.make_tensor("exponent", TensorProto.FLOAT, [], [float(power)])
    nodes = [helper.make_node("Abs", ["input"], ["size"]),
             helper.make_node("Sign", ["input"], ["sign"]),
             helper.make_node("Pow", ["size", "exponent"], ["curved"]),
             helper.make_node("Mul", ["curved", "sign"], ["output"])]
    graph = helper.make_graph(
        nodes, "signed_curve",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "height", "width"])],
        initializer=[exponent])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def nan_beyond(path, low, high):
    from onnx import TensorProto, helper
    # sqrt(input - low) and sqrt(high - input) are NaN outside low..high; times 0 nothing inside.
    init = [helper.make_tensor(name, TensorProto.FLOAT, [], [float(v)])
            for name, v in (("low", low), ("high", high), ("zero", 0.0))]
    nodes = [helper.make_node("Sub", ["input", "low"], ["above_low"]),
             helper.make_node("Sub", ["high", "input"], ["below_high"]),
             helper.make_node("Sqrt", ["above_low"], ["root_low"]),
             helper.make_node("Sqrt", ["below_high"], ["root_high"]),
             helper.make_node("Add", ["root_low", "root_high"], ["roots"]),
             helper.make_node("Mul", ["roots", "zero"], ["nothing"]),
             helper.make_node("Add", ["input", "nothing"], ["output"])]
    graph = helper.make_graph(
        nodes, "nan_beyond",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "height", "width"])],
        initializer=init)
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def inf_above(path, high):
    from onnx import TensorProto, helper
    # -log(max(high - input, 0)) is +Inf from high on; less 1000, below the input before it.
    init = [helper.make_tensor(name, TensorProto.FLOAT, [], [float(v)]) for name, v in (("high", high), ("far", 1000.0))]
    nodes = [helper.make_node("Sub", ["high", "input"], ["room"]),
             helper.make_node("Relu", ["room"], ["room_held"]),
             helper.make_node("Log", ["room_held"], ["log_room"]),
             helper.make_node("Neg", ["log_room"], ["rise"]),
             helper.make_node("Sub", ["rise", "far"], ["rise_low"]),
             helper.make_node("Max", ["input", "rise_low"], ["output"])]
    graph = helper.make_graph(
        nodes, "inf_above",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "height", "width"])],
        initializer=init)
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def interpolate_fixed(path, height, width):
    from onnx import TensorProto, helper
    inputs, _ = interpolation_io()
    output = helper.make_tensor_value_info("BrevantoOutput", TensorProto.FLOAT, [1, 3, int(height), int(width)])
    one = helper.make_tensor("one", TensorProto.FLOAT, [1], [1.0])
    graph = helper.make_graph(average_nodes("BrevantoOutput"), "interpolate_fixed", inputs, [output], initializer=[one])
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


def upscale(path, kind, scale, arg=None):
    from onnx import TensorProto, helper
    scale = float(scale)
    source, answer = ("picture", "answer") if kind == "renamed" else ("input", "output")
    init = [helper.make_tensor("scales", TensorProto.FLOAT, [4], [1.0, 1.0, scale, scale]),
            helper.make_tensor("roi", TensorProto.FLOAT, [0], []),
            helper.make_tensor("one", TensorProto.FLOAT, [], [1.0]),
            helper.make_tensor("zero", TensorProto.FLOAT, [], [0.0]),
            helper.make_tensor("half", TensorProto.FLOAT, [], [0.5]),
            helper.make_tensor("offset", TensorProto.FLOAT, [], [float(arg) if kind == "offset" else 0.0])]
    cubic = kind == "cubic"
    nodes = [helper.make_node("Resize", [source, "roi", "scales"], [answer if cubic else "up"],
                              **(dict(mode="cubic", coordinate_transformation_mode="half_pixel", cubic_coeff_a=-0.75)
                                 if cubic else dict(mode="nearest", coordinate_transformation_mode="asymmetric",
                                                    nearest_mode="floor")))]
    outputs = [answer]
    if kind in ("offset", "renamed", "fixed"):
        nodes.append(helper.make_node("Add", ["up", "offset"], [answer]))
    elif kind == "grey":
        nodes += [helper.make_node("Mul", ["up", "zero"], ["nothing"]),
                  helper.make_node("Add", ["nothing", "half"], [answer])]
    elif kind == "negative":
        nodes.append(helper.make_node("Sub", ["one", "up"], [answer]))
    elif kind == "mirrored":
        init += [helper.make_tensor(name, TensorProto.INT64, [1], [value])
                 for name, value in (("first", -1), ("past", -2 ** 62), ("across", 3), ("back", -1))]
        nodes.append(helper.make_node("Slice", ["up", "first", "past", "across", "back"], [answer]))
    elif kind == "wrong_first":
        nodes += [helper.make_node("Sub", ["one", "up"], ["wrong"]), helper.make_node("Identity", ["up"], [answer])]
        outputs = ["wrong", answer]
    elif not cubic:
        sys.exit("no upscale of the kind " + kind)
    shape = [1, 3] + [int(v) for v in arg.split(",")] if kind == "fixed" else [1, 3, "out_height", "out_width"]
    graph = helper.make_graph(
        nodes, "upscale_" + kind, [helper.make_tensor_value_info(source, TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info(name, TensorProto.FLOAT, shape) for name in outputs], initializer=init)
    save(helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)]), path)


RECIPES = {"resize": resize, "two_outputs": two_outputs, "identity": identity, "bytes": raw_bytes,
           "curve": curve,
           "interpolate": interpolate, "interpolate_conv": interpolate_conv,
           "invert": invert, "slow_resize": slow_resize,
           "interpolate_half": interpolate_half, "interpolate_first": interpolate_first,
           "signed_curve": signed_curve, "nan_beyond": nan_beyond, "inf_above": inf_above,
           "upscale": upscale, "interpolate_fixed": interpolate_fixed}


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in RECIPES:
        sys.exit(__doc__)
    np.random.seed(0)
    RECIPES[sys.argv[2]](sys.argv[1], *sys.argv[3:])


if __name__ == "__main__":
    main()
