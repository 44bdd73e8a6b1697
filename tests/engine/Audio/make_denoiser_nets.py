#!/usr/bin/python3
"""Writes small DeepFilterNet-shaped networks and model archives for the denoiser tests.

usage: make_denoiser_nets.py OUT_DIR JSON_OPTIONS (an object, or a list of them written in turn)

Options (all optional):
  nets: "streaming" (causal time kernels 3 and 2 and a GRU) or "constant" (fixed lsnr, gains and
        one deep-filter tap); default "constant"
  channels, nb_erb, nb_df, conv_ch, df_order, conv_lookahead, df_lookahead, hop_size, fft_size
  lsnr, gain, coef, tap: the constant net's outputs
  end_pad: the encoder's first convolution pads the end of time
  mix_time: the encoder's lsnr is a softmax over time
  model_type: "train" section's model; config_extra: text appended to config.ini
  archive: file name of a gzip tar with the five members (written inside OUT_DIR)
  folder: member folder inside the archive; oversize: a member name padded past its cap
  omit: member names left out of the archive; extra: extra member names (empty files)
"""
import io
import json
import os
import sys
import tarfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13


class Graph:
    def __init__(self, seed):
        self.nodes, self.inits, self.count = [], [], 0
        self.rng = np.random.default_rng(seed)

    def name(self, base):
        self.count += 1
        return f"{base}_{self.count}"

    def const(self, value, dtype=np.float32):
        n = self.name("c")
        self.inits.append(numpy_helper.from_array(np.asarray(value, dtype=dtype), n))
        return n

    def op(self, op_type, inputs, out=None, node_name=None, **attrs):
        out = out or self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], name=node_name or self.name(op_type), **attrs))
        return out

    def conv(self, x, cin, cout, kernel, pads=(0, 0, 0, 0), strides=(1, 1), weight=None, bias=None, name=None):
        w = weight if weight is not None else self.rng.normal(0, 0.3, (cout, cin) + tuple(kernel))
        b = bias if bias is not None else self.rng.normal(0, 0.1, (cout,))
        return self.op("Conv", [x, self.const(w), self.const(b)], node_name=name, kernel_shape=list(kernel),
                       pads=list(pads), strides=list(strides))

    def model(self, inputs, outputs):
        graph = helper.make_graph(self.nodes, "net", inputs, [helper.make_tensor_value_info(o, TensorProto.FLOAT, None)
                                                            for o in outputs], self.inits)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
        model.ir_version = 8
        return model


def inp(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def encoder(o):
    C, E, D, K = o["channels"], o["nb_erb"], o["nb_df"], o["conv_ch"]
    g = Graph(1)
    streaming = o["nets"] == "streaming"
    if streaming:
        # Time kernel 3 behind a Pad node (time at the start, frequency on both sides).
        pads = [0, 0, 2, 1, 0, 0, 0, 1] if not o.get("end_pad") else [0, 0, 1, 1, 0, 0, 1, 1]
        padded = g.op("Pad", ["feat_erb", g.const(pads, np.int64)], node_name="erb_conv0_pad")
        e0 = g.op("Relu", [g.conv(padded, 1, K, (3, 3), name="erb_conv0")], out="e0")
        # Time kernel 2 with its own padding, halving frequency.
        e1 = g.op("Relu", [g.conv(e0, K, K, (2, 3), pads=(1, 1, 0, 1), strides=(1, 2), name="erb_conv1")], out="e1")
    else:
        e0 = g.op("Identity", [g.conv("feat_erb", 1, K, (1, 1))], out="e0")
        e1 = g.op("Identity", [g.conv(e0, K, K, (1, 1), strides=(1, 2))], out="e1")
    e2 = g.op("Identity", [g.conv(e1, K, K, (1, 3), pads=(0, 1, 0, 1), strides=(1, 2))], out="e2")
    e3 = g.op("Tanh", [g.conv(e2, K, K, (1, 1))], out="e3")
    g.op("Identity", [g.conv("feat_spec", 2, K, (1, 1))], out="c0")
    flat = g.op("Reshape", [g.op("Transpose", [e3], perm=[0, 2, 1, 3]), g.const([0, 0, -1], np.int64)])
    H = K * E // 4
    if streaming:
        seq = g.op("Transpose", [flat], perm=[1, 0, 2])
        W = g.const(g.rng.normal(0, 0.3, (1, 3 * H, H)))
        R = g.const(g.rng.normal(0, 0.3, (1, 3 * H, H)))
        B = g.const(g.rng.normal(0, 0.1, (1, 6 * H)))
        y = g.op("GRU", [seq, W, R, B], node_name="emb_gru", hidden_size=H, linear_before_reset=1)
        y = g.op("Squeeze", [y, g.const([1], np.int64)])
        emb = g.op("Transpose", [y], out="emb", perm=[1, 0, 2])
    else:
        emb = g.op("Identity", [flat], out="emb")
    mean = g.op("ReduceMean", [emb], axes=[2], keepdims=1)
    if streaming and o.get("mix_time"):
        g.op("Mul", [g.op("Softmax", [mean], axis=1), g.const(10.0)], out="lsnr")  # mixes every frame
    elif streaming:
        g.op("Mul", [mean, g.const(10.0)], out="lsnr")
    else:
        g.op("Add", [g.op("Mul", [mean, g.const(0.0)]), g.const(float(o["lsnr"]))], out="lsnr")
    return g.model([inp("feat_erb", [C, 1, "S", E]), inp("feat_spec", [C, 2, "S", D])],
                   ["e0", "e1", "e2", "e3", "emb", "c0", "lsnr"])


def erb_decoder(o):
    C, E, K = o["channels"], o["nb_erb"], o["conv_ch"]
    g = Graph(2)
    level = g.op("ReduceMean", ["e0"], axes=[1], keepdims=1)
    if o["nets"] == "streaming":
        padded = g.op("Pad", [level, g.const([0, 0, 1, 0, 0, 0, 0, 0], np.int64)], node_name="erb_dec_pad")
        level = g.conv(padded, 1, 1, (2, 1), name="erb_dec_conv")
        emb = g.op("Unsqueeze", [g.op("ReduceMean", ["emb"], axes=[2], keepdims=1), g.const([1], np.int64)])
        g.op("Sigmoid", [g.op("Add", [level, emb])], out="m")
    else:
        g.op("Add", [g.op("Mul", [level, g.const(0.0)]), g.const(float(o["gain"]))], out="m")
    return g.model([inp("emb", [C, "S", K * E // 4]), inp("e3", [C, K, "S", E // 4]), inp("e2", [C, K, "S", E // 4]),
                    inp("e1", [C, K, "S", E // 2]), inp("e0", [C, K, "S", E])], ["m"])


def df_decoder(o):
    C, E, D, K, N = o["channels"], o["nb_erb"], o["nb_df"], o["conv_ch"], o["df_order"]
    g = Graph(3)
    if o["nets"] == "streaming":
        padded = g.op("Pad", ["c0", g.const([0, 0, 1, 0, 0, 0, 0, 0], np.int64)], node_name="df_convp_pad")
        x = g.conv(padded, K, 2 * N, (2, 1), name="df_convp")
    else:
        bias = np.zeros(2 * N)
        bias[2 * o["tap"]] = o["coef"]
        x = g.conv("c0", K, 2 * N, (1, 1), weight=np.zeros((2 * N, K, 1, 1)), bias=bias)
    x = g.op("Transpose", [x], perm=[0, 2, 3, 1])
    g.op("Reshape", [x, g.const([0, 0, 0, N, 2], np.int64)], out="coefs")
    return g.model([inp("emb", [C, "S", K * E // 4]), inp("c0", [C, K, "S", D])], ["coefs"])


def config(o):
    return (f"[deepfilternet]\nconv_lookahead = {o['conv_lookahead']}\nconv_ch = {o['conv_ch']}\n"
            f"df_lookahead = {o['df_lookahead']}\n\n"
            f"[df]\nsr = 48000\nhop_size = {o['hop_size']}\nfft_size = {o['fft_size']}\n"
            f"min_nb_erb_freqs = 2\nnb_erb = {o['nb_erb']}\nnb_df = {o['nb_df']}\ndf_order = {o['df_order']}\n"
            f"norm_tau = 1\n\n[train]\nmodel = {o['model_type']}\n" + o.get("config_extra", ""))


def main():
    out_dir, options = sys.argv[1], json.loads(sys.argv[2])
    for one in options if isinstance(options, list) else [options]:
        write(out_dir, one)


def write(out_dir, options):
    o = dict(nets="constant", channels=1, nb_erb=32, nb_df=96, conv_ch=16, df_order=5, conv_lookahead=2,
             df_lookahead=2, hop_size=480, fft_size=960, lsnr=10.0, gain=1.0, coef=1.0, tap=2,
             model_type="deepfilternet3")
    o.update(options)
    members = {
        "enc.onnx": encoder(o).SerializeToString(),
        "erb_dec.onnx": erb_decoder(o).SerializeToString(),
        "df_dec.onnx": df_decoder(o).SerializeToString(),
        "config.ini": config(o).encode(),
        "version.txt": b"test-nets\n",
    }
    for name, data in members.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    if "archive" not in o:
        return
    cap = {"config.ini": 1 << 20, "version.txt": 1 << 20}
    oversize = o.get("oversize")
    if oversize:
        members[oversize] = members[oversize] + b"\n" * (cap.get(oversize, 64 << 20) + 1 - len(members[oversize]))
    folder = o.get("folder", "")
    with tarfile.open(os.path.join(out_dir, o["archive"]), "w:gz", compresslevel=1) as tar:
        if folder:
            info = tarfile.TarInfo(folder)
            info.type = tarfile.DIRTYPE
            tar.addfile(info)
        for name in o.get("extra", []):
            tar.addfile(tarfile.TarInfo(os.path.join(folder, name)), io.BytesIO(b""))
        for name, data in members.items():
            if name in o.get("omit", []):
                continue
            info = tarfile.TarInfo(os.path.join(folder, name))
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))


main()
