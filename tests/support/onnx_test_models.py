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


RECIPES = {"resize": resize, "two_outputs": two_outputs, "identity": identity, "bytes": raw_bytes,
           "curve": curve}


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in RECIPES:
        sys.exit(__doc__)
    np.random.seed(0)
    RECIPES[sys.argv[2]](sys.argv[1], *sys.argv[3:])


if __name__ == "__main__":
    main()
