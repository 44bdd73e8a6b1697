#!/usr/bin/python3
"""Writes the three SDR-to-HDR models of the "InverseToneMapping" family as ONNX graphs (opset 13).

  make_itm_models.py OUT_FOLDER    # itm-neutral.onnx, itm-bright.onnx, itm-graded.onnx, itm-samples.json
  make_itm_models.py --check MODEL [--checker PROGRAM]
                                   # a model for a style (by file name), judged by the packer's
                                   # check: zentiq_check_models (tools/model_check, built in
                                   # build/test/tools) runs it on the engine's own ONNX Runtime as
                                   # the engine runs it, over all the filter's table asks
  make_itm_models.py --self-test   # the curves' own checks (numpy), the graphs' structure, and the
                                   # written graphs run here with numpy by the same rule
  make_itm_models.py --broken OUT_FOLDER, --right OUT_FOLDER, --domain STYLE OUT_FILE
                                   # for the checks' tests

No network is trained: each graph computes an analytic inverse tone-mapping operator. Another
model with the same input and output replaces a file when it computes the same style's curve (the
packer's check judges it, the one --check runs): the table holds one answer a colour, so the model
must map each pixel's colour alone, whatever its neighbours.

What the graphs take and give
-----------------------------
The HDR filter feeds a model pictures of colours of its own, not the frame (a grey ramp of one row
of 1024 pixels, then a lattice of 65 rows of 4225, as HDR3DLut.h gives them), and reads one picture
back for each. A model has exactly one input and one output: the engine binds the first of each,
whatever its name, and the checks refuse a model with more.

  input  "input"  float [1, 3, H, W], H and W any size.
         Planes R, G, B of an SDR colour: the non-linear BT.709 signal E', BT.709 primaries, D65,
         1 at SDR white. It is not limited to 0..1: camera footage has super-whites above 1 (Y'
         up to 255 is E' 1.09) and saturated colours outside the R'G'B' cube, which the filter
         keeps, and the filter's table also asks for colours beyond those (a signal below 0 stands
         for light below 0, the linear continuation). Its display light is BT.1886's:
         L = Lw * E'^2.4 with black at 0, taken with E''s sign.
  output "output" float [1, 3, H, W], planes R, G, B: the SMPTE ST 2084 (PQ) signal of the absolute
         display light each pixel should have, in BT.2020 primaries (1 = 10000 cd/m2), with the
         light's sign where it is below 0.

Why that output: the filter builds its 3-D table from the model's answers for a lattice of colours
in A's description, the picture normalised to BT.2020/PQ with SDR white at 203 cd/m2 (it sends the
model each cell's colour as the signal above), runs the frame's own A through the table and hands
the result on as BT.2020/PQ. B must therefore be the light wanted, in A's description: PQ of cd/m2
in BT.2020. "itm-neutral" is A itself, so its table is the identity and strength 0 and 1 agree.

The curves
----------
All three place SDR reference white (E' = 1) by ITU-R BT.2408's display-light rule, 203 cd/m2, and
differ only in how far the top of the range is expanded.

  itm-neutral  L = 203 * E'^2.4 per channel, BT.709 -> BT.2020 primaries (the BT.2087 matrix,
               derived from the primaries): BT.2408's SDR-to-PQ mapping, no expansion. Above white
               it goes on as it is, as the ffmpeg tool's zscale converts (Y' 255: 250 cd/m2).
  itm-bright   shaped like the inverse of ITU-R BT.2446 Method C's tone curve, on the luminance Y
               of that light relative to SDR white: linear below the inflection point (Method C's
               58.5 of 100, Y = 0.585), Y_hdr = Y_ip * (exp((Y - k4) / k2) + k3) above it. The
               constants are our own, not the Recommendation's (k1 0.83802, k2 15.09968, k3
               0.74204, k4 78.99439, which put the linear part at 1 / k1 cd/m2 per percent, mid-tones
               at some 0.59 of BT.2408's placement, and SDR white near 332 cd/m2): k2, k3, k4 are
               solved so that the linear part is neutral's 203 cd/m2 at white (mid-tones and skin
               stay where neutral and strength 0 put them, and a strength between only moves the
               highlights), the curve is smooth (C1) at the inflection point and SDR white reaches
               1000 cd/m2. Above white (super-whites) a shoulder, C1 at white, rises towards 1.5
               times the style's white (Y' 254: 1485 cd/m2). Each pixel's linear RGB is scaled by
               Y_hdr / Y, which keeps its chromaticity (hue and saturation).
  itm-graded   the same curve towards 451 cd/m2 (sqrt(203 * 1000): halfway in stops), after a mild
               saturation lift: Method C's inverse crosstalk matrix with alpha = 0.05 (chroma about
               the channel mean times 1 / (1 - 3 alpha) = 1.18), faded out towards the gamut's edge
               by min(RGB) / mean(RGB), so no channel goes negative: hue kept, chroma times 1.18 near
               grey, less the more saturated the colour, none for fully saturated ones.

Every mapping is monotone in each channel (graded's lift lowers the other channels a little, as any
saturation lift does) and keeps hue; inside the R'G'B' cube none exceeds 1000 cd/m2 or clips: the
8-bit codes at the top stay apart, with steps that grow smoothly (bright's largest, 8.3 ten-bit codes
at the top, is near neutral's 6.5 in the darkest codes). Super-whites go above, bright's to 1500
cd/m2 at most, graded's to 676.

itm-samples.json holds a set of input colours and each model's output for them, from the numpy
form of the curves here, for the graphs to be checked against through ONNX Runtime.

Runs with Debian's python3-onnx (1.12) and python3-numpy (/usr/bin/python3).
"""

import json
import math
import os
import re
import sys
import subprocess
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import model_tool

OPSET = 13
STYLES = ("itm-neutral", "itm-bright", "itm-graded")
SDR_WHITE = 203.0       # cd/m2, BT.2408
SDR_GAMMA = 2.4         # BT.1886 with black at 0
KNEE = 0.585            # BT.2446 Method C's inflection point, 58.5 of 100
MASTERING_PEAK = 1000.0
CEILING = 1.5           # the top of the super-whites' shoulder, over the style's white
PEAKS = {"itm-bright": 1000.0, "itm-graded": math.sqrt(SDR_WHITE * 1000.0)}
CROSSTALK_ALPHA = 0.05  # BT.2446 Method C
LIFT = {"itm-graded": 3 * CROSSTALK_ALPHA / (1 - 3 * CROSSTALK_ALPHA)}

PQ_M1 = 2610.0 / 16384.0
PQ_M2 = 2523.0 / 4096.0 * 128.0
PQ_C1 = 3424.0 / 4096.0
PQ_C2 = 2413.0 / 4096.0 * 32.0
PQ_C3 = 2392.0 / 4096.0 * 32.0


def rgb_to_xyz(primaries, white):
    """The RGB to XYZ matrix of a set of primaries ((x, y) of R, G, B) and a white point."""
    def xyz(x, y):
        return np.array([x / y, 1.0, (1 - x - y) / y])
    m = np.stack([xyz(*p) for p in primaries], axis=1)
    scale = np.linalg.solve(m, xyz(*white))
    return m * scale


D65 = (0.3127, 0.3290)
BT709_TO_XYZ = rgb_to_xyz(((0.640, 0.330), (0.300, 0.600), (0.150, 0.060)), D65)
BT2020_TO_XYZ = rgb_to_xyz(((0.708, 0.292), (0.170, 0.797), (0.131, 0.046)), D65)
BT709_TO_BT2020 = np.linalg.solve(BT2020_TO_XYZ, BT709_TO_XYZ)
BT2020_LUMA = BT2020_TO_XYZ[1]


def knee_constants(peak):
    """k2, k3, k4 and Y_ip (cd/m2) of the inverse Method C curve in units of SDR white: linear at
    SDR_WHITE up to KNEE, C1 there, and SDR white at peak."""
    y_ip = SDR_WHITE * KNEE
    ratio = peak / y_ip
    # With u = 1 - k3, C1 continuity gives k2 = KNEE * u, and white at the peak
    # KNEE * u * ln((ratio - 1 + u) / u) = 1 - KNEE, increasing in u.
    lo, hi = 1e-12, 1.0
    for _ in range(200):
        u = (lo + hi) / 2
        if KNEE * u * math.log((ratio - 1 + u) / u) > 1 - KNEE:
            hi = u
        else:
            lo = u
    u = (lo + hi) / 2
    k2 = KNEE * u
    return k2, 1 - u, KNEE - k2 * math.log(u), y_ip


def pq(nits, ceiling=True):
    """PQ of |light| up to 10000 cd/m2 (or without the ceiling, the formula's own rise beyond
    it), with the light's sign."""
    nits = np.asarray(nits, dtype=np.float64)
    size = np.minimum(np.abs(nits), 10000.0) if ceiling else np.abs(nits)
    p = (size / 10000.0) ** PQ_M1
    return np.sign(nits) * ((PQ_C1 + PQ_C2 * p) / (1 + PQ_C3 * p)) ** PQ_M2


def pq_to_nits(signal):
    t = np.clip(signal, 0.0, 1.0) ** (1 / PQ_M2)
    return 10000.0 * (np.maximum(t - PQ_C1, 0) / (PQ_C2 - PQ_C3 * t)) ** (1 / PQ_M1)


def shoulder_constants(peak):
    """The slope (cd/m2 per unit of Y) of the curve at SDR white and the height of the shoulder."""
    k2, k3, k4, y_ip = knee_constants(peak)
    return y_ip * math.exp((1 - k4) / k2) / k2, (CEILING - 1) * peak


def light(style, signal):
    """The display light (cd/m2, linear BT.2020 RGB) a style gives the SDR signal (..., 3)."""
    signal = np.asarray(signal, dtype=np.float64)
    rgb = (np.sign(signal) * np.abs(signal) ** SDR_GAMMA) @ BT709_TO_BT2020.T
    if style == "itm-neutral":
        return SDR_WHITE * rgb
    k2, k3, k4, y_ip = knee_constants(PEAKS[style])
    slope, height = shoulder_constants(PEAKS[style])
    y = np.maximum(rgb @ BT2020_LUMA, KNEE)[..., None]
    below = y_ip * (np.exp((np.minimum(y, 1.0) - k4) / k2) + k3)
    above = height * (1 - np.exp(-np.maximum(y - 1.0, 0.0) * slope / height))
    gain = (below + above) / y
    if style in LIFT:
        mean = rgb.mean(axis=-1, keepdims=True)
        fade = np.maximum(rgb.min(axis=-1, keepdims=True) / np.maximum(mean, 1e-12), -1.0)
        rgb = mean + (rgb - mean) * (1 + LIFT[style] * fade)
    return rgb * gain


def reference(style, signal, ceiling=True):
    return pq(light(style, signal), ceiling)


# ---- graphs ----------------------------------------------------------------------------------

def _scalar(name, value):
    return helper.make_tensor(name, TensorProto.FLOAT, [], [float(value)])


def build_model(style):
    if style not in STYLES:
        raise ValueError("unknown style %s" % style)
    init = [_scalar("zero", 0.0), _scalar("one", 1.0), _scalar("minus_one", -1.0), _scalar("gamma", SDR_GAMMA),
            helper.make_tensor("to_bt2020", TensorProto.FLOAT, [3, 3, 1, 1],
                               BT709_TO_BT2020.astype(np.float32).ravel().tolist()),
            _scalar("pq_m1", PQ_M1), _scalar("pq_m2", PQ_M2), _scalar("pq_c1", PQ_C1),
            _scalar("pq_c2", PQ_C2), _scalar("pq_c3", PQ_C3)]
    n = helper.make_node
    # The signal is not clipped: above 1 and below 0 it carries light beyond SDR's range.
    nodes = [n("Abs", ["input"], ["signal_size"]),
             n("Sign", ["input"], ["signal_sign"]),
             n("Pow", ["signal_size", "gamma"], ["light_size"]),
             n("Mul", ["light_size", "signal_sign"], ["linear709"]),
             n("Conv", ["linear709", "to_bt2020"], ["linear"])]
    if style == "itm-neutral":
        init.append(_scalar("white", SDR_WHITE / 10000.0))
        nodes.append(n("Mul", ["linear", "white"], ["scaled"]))
    else:
        k2, k3, k4, y_ip = knee_constants(PEAKS[style])
        slope, height = shoulder_constants(PEAKS[style])
        init += [helper.make_tensor("luma", TensorProto.FLOAT, [1, 3, 1, 1],
                                    BT2020_LUMA.astype(np.float32).tolist()),
                 _scalar("knee", KNEE), _scalar("k4", k4), _scalar("inv_k2", 1 / k2), _scalar("k3", k3),
                 _scalar("y_ip", y_ip / 10000.0), _scalar("shoulder_rate", -slope / height),
                 _scalar("shoulder_height", height / 10000.0)]
        # Below the knee Y is held at it, where the expression equals the linear part's gain; the
        # exponential stops at white (Y 1), where the shoulder takes over.
        nodes += [n("Conv", ["linear", "luma"], ["y"]),
                  n("Max", ["y", "knee"], ["y_held"]),
                  n("Min", ["y_held", "one"], ["y_top"]),
                  n("Sub", ["y_top", "k4"], ["y_shift"]),
                  n("Mul", ["y_shift", "inv_k2"], ["y_exponent"]),
                  n("Exp", ["y_exponent"], ["y_exp"]),
                  n("Add", ["y_exp", "k3"], ["y_ratio"]),
                  n("Mul", ["y_ratio", "y_ip"], ["y_below"]),
                  n("Sub", ["y_held", "one"], ["y_over_white"]),
                  n("Relu", ["y_over_white"], ["y_over"]),
                  n("Mul", ["y_over", "shoulder_rate"], ["shoulder_exponent"]),
                  n("Exp", ["shoulder_exponent"], ["shoulder_left"]),
                  n("Sub", ["one", "shoulder_left"], ["shoulder_share"]),
                  n("Mul", ["shoulder_share", "shoulder_height"], ["y_above"]),
                  n("Add", ["y_below", "y_above"], ["y_hdr"]),
                  n("Div", ["y_hdr", "y_held"], ["gain"])]
        colour = "linear"
        if style in LIFT:
            init += [_scalar("lift", LIFT[style]), _scalar("tiny", 1e-12)]
            nodes += [n("ReduceMean", ["linear"], ["mean"], axes=[1], keepdims=1),
                      n("ReduceMin", ["linear"], ["least"], axes=[1], keepdims=1),
                      n("Max", ["mean", "tiny"], ["mean_held"]),
                      n("Div", ["least", "mean_held"], ["fade_ratio"]),
                      n("Max", ["fade_ratio", "minus_one"], ["fade"]),
                      n("Mul", ["fade", "lift"], ["fade_lift"]),
                      n("Add", ["fade_lift", "one"], ["chroma_gain"]),
                      n("Sub", ["linear", "mean"], ["chroma"]),
                      n("Mul", ["chroma", "chroma_gain"], ["lifted_chroma"]),
                      n("Add", ["mean", "lifted_chroma"], ["lifted"])]
            colour = "lifted"
        nodes += [n("Mul", [colour, "gain"], ["scaled"])]
    # SMPTE ST 2084 inverse EOTF of the light over 10000 cd/m2, with the light's sign.
    nodes += [n("Abs", ["scaled"], ["scaled_size"]),
              n("Min", ["scaled_size", "one"], ["pq_in"]),
              n("Sign", ["scaled"], ["scaled_sign"]),
              n("Pow", ["pq_in", "pq_m1"], ["pq_p"]),
              n("Mul", ["pq_p", "pq_c2"], ["pq_a"]),
              n("Add", ["pq_a", "pq_c1"], ["pq_num"]),
              n("Mul", ["pq_p", "pq_c3"], ["pq_b"]),
              n("Add", ["pq_b", "one"], ["pq_den"]),
              n("Div", ["pq_num", "pq_den"], ["pq_q"]),
              n("Pow", ["pq_q", "pq_m2"], ["pq_size"]),
              n("Mul", ["pq_size", "scaled_sign"], ["output"])]
    graph = helper.make_graph(
        nodes, style.replace("-", "_"),
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "height", "width"])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "height", "width"])],
        initializer=init)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="make_itm_models.py")
    onnx.checker.check_model(model, full_check=True)
    return model


def sample_inputs():
    """Greys, the primaries and secondaries at several levels, skin and sky tones, near white."""
    colours = [[v, v, v] for v in (0.0, 0.02, 0.1, 0.25, 0.5, 0.7, 0.8, 0.85, 0.9, 0.95, 0.98, 1.0)]
    for level in (0.3, 0.75, 1.0):
        for mask in ((1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1)):
            colours.append([level * m for m in mask])
    colours += [[0.85, 0.64, 0.52], [0.55, 0.38, 0.30], [0.40, 0.62, 0.90], [0.95, 0.90, 0.60],
                [0.20, 0.50, 0.25], [1.0, 0.96, 0.92], [0.9, 0.1, 0.2], [0.1, 0.1, 0.1]]
    # Beyond SDR's range: super-whites, colours outside the R'G'B' cube, and colours far beyond
    # (the filter's table asks for them), below 0 too.
    colours += [[v, v, v] for v in (1.02, 1.05, 238 / 219, 1.0913, 1.5, 5.0)]
    colours += [[1.104, 0.015, 0.015], [0.943, -0.064, 0.006], [0.053, 0.024, 1.12], [1.132, 1.022, 0.083],
                [0.13, 1.058, 0.3], [-0.037, -0.037, -0.037], [2.0, 0.5, -0.3], [-0.4, 1.2, 0.9]]
    return colours


def write_models(folder):
    os.makedirs(folder, exist_ok=True)
    for style in STYLES:
        model_tool.save_model(build_model(style), os.path.join(folder, style + ".onnx"))
    inputs = sample_inputs()
    samples = {"inputs": inputs}
    for style in STYLES:
        samples[style] = [[round(float(v), 7) for v in c] for c in reference(style, np.array(inputs))]
    model_tool.write_file(os.path.join(folder, "itm-samples.json"),
                          (json.dumps(samples, separators=(",", ":")) + "\n").encode("ascii"))


class CheckError(Exception):
    pass


# ---- the check of a curve --------------------------------------------------------------------
#
# The filter builds its table by asking the model for colours of its own (HDR3DLut.h): a grey ramp
# for the shaper, then a lattice of 65^3 colours on shaped luma, Cb and Cr, far beyond the R'G'B'
# cube. The check asks the graph that whole domain, the same way and as the same pictures (the
# table's figures and its pictures' sizes are read from HDR3DLut.h, so a change there moves the
# check too), and every 10-bit grey code of a video, super-whites and codes below black included.
# A table holds one answer a colour, so the table's pictures are asked a second time with their
# colours moved beside other neighbours, and each colour's answer must stay what it was. Each
# answer is compared with the style's reference in ten-bit PQ codes, and along each grey line and
# the lattice's luma axis the answers must not fall where the style's curve does not, nor by more,
# beyond half a code (MONOTONE_SLACK); black is judged by the same tolerance as every answer.
# The curve's steps are taken without the PQ ceiling: where its light passes 10000 cd/m2 the held
# answer hides how far the light falls, and a right graph a hair darker leaves the ceiling a step
# sooner. zentiq_check_models (tools/model_check) asks the same domain through ONNX Runtime with
# the engine's own functions; the style figures and tolerances it holds are written here (the
# self-test keeps the two in step).
TABLE_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "engine", "common",
                            "ImageAIEffects", "InverseTM", "HDR3DLut.h")
CHECK_CODES = 2.0     # ten-bit PQ codes an answer may be off the reference (rounding: < 0.7)
MONOTONE_SLACK = 0.5   # ten-bit codes an answer may fall where the reference does not: one step of half
                       # precision at the top of PQ's range (2^-11), by which a graph rounded to it
                       # falls where the reference stands or falls by less (float rounding: < 0.03)
ALONE_CODES = 0.02     # ten-bit codes a colour's answer may move between two pictures (rounding alone)
ARRANGE_STRIDE = 7919  # prime, shares no factor with 1024 or 65^3
GREY_CODES = np.array([(c - 64) / 876.0 for c in range(1024)])  # 10-bit video codes as E'


def table_figures(path=TABLE_HEADER):
    """The constexpr figures of the table's header, by name."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise CheckError("cannot read the table's figures: %s" % e)
    pattern = r"constexpr\s+(?:float|double|int32_t)\s+(k\w+)\s*=\s*([-+0-9.eE]+)f?\s*;"
    figures = {name: float(value) for name, value in re.findall(pattern, text)}
    wanted = ("kLutLumaTop", "kLutChromaReach", "kLutSide", "kShaperSize", "kShaperPlainShare", "kLutLumaR",
              "kLutLumaG", "kLutLumaB", "kLutCbDivisor", "kLutCrDivisor", "kShaperPictureWidth",
              "kShaperPictureHeight", "kLatticePictureWidth", "kLatticePictureHeight")
    missing = [name for name in wanted if name not in figures]
    if missing:
        raise CheckError("%s holds no %s" % (path, ", ".join(missing)))
    return figures


def _signal_of(light):
    return np.sign(light) * np.abs(light) ** (1 / SDR_GAMMA)


def _pq_light(signal):
    """Light over SDR white of a PQ signal, with its sign (|signal| held at 1), as the table's."""
    return signed_pq_to_nits(np.clip(signal, -1.0, 1.0)) / SDR_WHITE


def shaper_ramp(figures):
    """ShaperRampSignal: kShaperSize greys from black to luma kLutLumaTop, [size, 3] float32."""
    size = int(figures["kShaperSize"])
    luma = figures["kLutLumaTop"] * np.arange(size) / (size - 1)
    grey = _signal_of(_pq_light(np.float32(luma).astype(np.float64))).astype(np.float32)
    return np.repeat(grey[:, None], 3, axis=1)


def shaper_from_greys(figures, answer):
    """ShaperFromGreys: the shaper from the model's answer for the ramp."""
    size = int(figures["kShaperSize"])
    # Summed in single precision, as the builder sums its floats.
    answer = np.asarray(answer, dtype=np.float32)
    mean = ((answer[:, 0] + answer[:, 1]) + answer[:, 2]).astype(np.float64) / 3.0
    grey = np.maximum.accumulate(np.where(np.isfinite(mean), mean, -1e30))
    plain = np.arange(size) / (size - 1)
    span = grey[-1] - grey[0]
    curve = (grey - grey[0]) / span if span > 1e-9 else plain
    share = figures["kShaperPlainShare"]
    return ((1 - share) * curve + share * plain).astype(np.float32)


def lattice_signal(figures, shaper):
    """LatticeSignal: every cell of the table under the shaper, [n, n, n, 3] float32, indexed
    [Cr][Cb][luma] (lutIndex order: luma fastest)."""
    n, size, top = int(figures["kLutSide"]), len(shaper), figures["kLutLumaTop"]
    top = float(np.float32(top))
    luma, segment = [], 0
    for i in range(n):
        u = i / (n - 1)
        while segment < size - 2 and shaper[segment + 1] < u:
            segment += 1
        s0, s1 = float(shaper[segment]), float(shaper[segment + 1])
        t = min(max((u - s0) / (s1 - s0), 0.0), 1.0) if s1 > s0 else 0.0
        luma.append(top * (segment + t) / (size - 1))
    reach = float(np.float32(figures["kLutChromaReach"]))
    chroma = reach * (2.0 * np.arange(n) / (n - 1) - 1.0)
    cr, cb, y = np.meshgrid(chroma, chroma, np.array(luma), indexing="ij")
    r = y + figures["kLutCrDivisor"] * cr
    b = y + figures["kLutCbDivisor"] * cb
    g = (y - figures["kLutLumaR"] * r - figures["kLutLumaB"] * b) / figures["kLutLumaG"]
    light_2020 = np.stack([_pq_light(r), _pq_light(g), _pq_light(b)], axis=-1)
    to_709 = np.linalg.inv(BT709_TO_BT2020)
    return _signal_of(light_2020 @ to_709.T).astype(np.float32)


def _text(values):
    return ",".join("%.4g" % v for v in values)


def _line_error(style, signals, answers, axis):
    """None when the answers (PQ, [..., 3]) for the signals are finite, within CHECK_CODES of the
    style's and do not fall along the axis where the style's do not; else what is wrong."""
    flat_signals, flat_answers = signals.reshape(-1, 3), answers.reshape(-1, 3)
    bad = ~np.isfinite(flat_answers).all(axis=1)
    if bad.any():
        return "answers %s for the signal %s" % (_text(flat_answers[bad][0]), _text(flat_signals[bad][0]))
    wanted = reference(style, signals.astype(np.float64))
    codes = np.abs(answers - wanted) * 1023
    if codes.max() > CHECK_CODES:
        at = np.unravel_index(np.argmax(codes), codes.shape)
        return "the signal %s gives PQ code %.1f in channel %d, %s wants %.1f (%.1f codes off)" % (
            _text(signals[at[:-1]]), answers[at] * 1023, at[-1], style, wanted[at] * 1023, codes[at])
    unheld = reference(style, signals.astype(np.float64), ceiling=False)
    step, wanted_step = np.diff(answers, axis=axis) * 1023, np.diff(unheld, axis=axis) * 1023
    falls = step < np.minimum(wanted_step, 0) - MONOTONE_SLACK
    if falls.any():
        at = np.unravel_index(np.argmax(falls), falls.shape)
        after = list(at)
        after[axis] += 1
        return "falls by %.2f codes in channel %d from the signal %s to %s, where %s does not" % (
            -step[at], at[-1], _text(signals[at[:-1]]), _text(signals[tuple(after[:-1])]), style)
    return None


def table_picture(figures, name, colours):
    """The colours (in the table's order) as the picture [H, W, 3] the filter asks, of the size
    HDR3DLut.h gives it (name: "kShaperPicture" or "kLatticePicture")."""
    height, width = int(figures[name + "Height"]), int(figures[name + "Width"])
    if height * width * 3 != colours.size:
        raise CheckError("%s: %dx%d pixels for %d colours" % (name, width, height, colours.size // 3))
    return colours.reshape(height, width, 3)


def arrangement(n):
    """The same colours in another picture: pixel q holds colour order[q], ARRANGE_STRIDE cells on
    from its left neighbour's, so that no colour keeps a neighbour it had."""
    return np.arange(n, dtype=np.int64) * ARRANGE_STRIDE % n


def _alone_error(ask, picture):
    """The answers [H, W, 3] for the picture [H, W, 3], asked as it is, and None; or None and what
    is wrong when a colour's answer changes with the pixels around it (the same colours, moved
    and transposed)."""
    answers = np.asarray(ask(picture))
    height, width = picture.shape[:2]
    colours, flat = picture.reshape(-1, 3), answers.reshape(-1, 3)
    order = arrangement(len(colours))
    beside = np.asarray(ask(colours[order].reshape(width, height, 3))).reshape(-1, 3)
    with np.errstate(invalid="ignore"):
        same = (flat[order] == beside) | (np.isnan(flat[order]) & np.isnan(beside))
        moved = np.nan_to_num(np.where(same, 0.0, np.abs(flat[order] - beside) * 1023), nan=np.inf)
    if moved.max() > ALONE_CODES:
        q, c = np.unravel_index(np.argmax(moved), moved.shape)
        return None, ("the answer for the signal %s changes with the pixels around it: PQ code %.2f in channel %d "
                      "in the table's picture, %.2f beside other colours; a table can only stand for a model "
                      "that maps each colour alone" % (_text(colours[order[q]]), flat[order[q], c] * 1023, c,
                                                       beside[q, c] * 1023))
    return answers, None


def curve_error(style, ask, figures=None):
    """None when the graph, run by ask(picture [H, W, 3]) -> PQ answers [H, W, 3], gives the
    style's curve over the whole domain the filter's table asks it, in the pictures it asks, else
    what is wrong with it."""
    figures = figures or table_figures()
    row = lambda signals: np.asarray(ask(signals.reshape(1, -1, 3))).reshape(-1, 3)
    white = row(np.ones((1, 3), np.float32))[0]
    wanted = reference(style, np.ones(3))
    if not np.all(np.abs(white - wanted) * 1023 <= CHECK_CODES):
        off = np.abs(white - wanted) * 1023
        c = int(np.argmax(np.where(np.isfinite(off), off, np.inf)))
        return "SDR white gives %.6g cd/m2 in channel %d, %s wants %.6g (%.1f codes off)" % (
            signed_pq_to_nits(white[c]), c, style, signed_pq_to_nits(wanted[c]), off[c])
    ramp = shaper_ramp(figures)
    greys, error = _alone_error(ask, table_picture(figures, "kShaperPicture", ramp))
    if error:
        return "the table's grey ramp: %s" % error
    greys = greys.reshape(-1, 3)
    for what, signals, answers in (
            ("the table's grey ramp", ramp, greys),
            ("the grey codes", np.repeat(GREY_CODES[:, None], 3, axis=1).astype(np.float32), None)):
        if answers is None:
            answers = row(signals)
        error = _line_error(style, signals, answers, axis=0)
        if error:
            return "%s: %s" % (what, error)
    lattice = lattice_signal(figures, shaper_from_greys(figures, greys))
    answers, error = _alone_error(ask, table_picture(figures, "kLatticePicture", lattice))
    if error:
        return "the table's lattice: %s" % error
    error = _line_error(style, lattice, answers.reshape(lattice.shape), axis=2)
    return "the table's lattice: %s" % error if error else None


def cpp_check_table():
    """The styles' figures as tools/model_check/ModelCheck.cpp holds them, for its reference."""
    number = lambda v: repr(float(v))
    lines = ["constexpr double kToBt2020[3][3] = {"]
    lines += ["    {%s}," % ", ".join(number(v) for v in row) for row in BT709_TO_BT2020]
    lines += ["};",
              "constexpr double kBt2020Luma[3] = {%s};" % ", ".join(number(v) for v in BT2020_LUMA),
              "constexpr double kSdrWhite = %s, kSdrGamma = %s, kKnee = %s;" % (
                  number(SDR_WHITE), number(SDR_GAMMA), number(KNEE)),
              "constexpr StyleCurve kStyleCurves[] = {"]
    for style in STYLES:
        if style in PEAKS:
            k2, k3, k4, y_ip = knee_constants(PEAKS[style])
            slope, height = shoulder_constants(PEAKS[style])
            figures = [k2, k3, k4, y_ip, slope, height, LIFT.get(style, 0.0)]
            lines += ['    {"%s", true,' % style, "     %s}," % ", ".join(number(v) for v in figures)]
        else:
            lines.append('    {"%s", false, 0, 0, 0, 0, 0, 0, 0},' % style)
    lines += ["};",
              "constexpr double kCheckCodes = %s, kMonotoneSlack = %s, kAloneCodes = %s;" % (
                  number(CHECK_CODES), number(MONOTONE_SLACK), number(ALONE_CODES))]
    return "\n".join(lines) + "\n"


def signed_pq_to_nits(signal):
    signal = np.asarray(signal, dtype=np.float64)
    return np.sign(signal) * pq_to_nits(np.abs(signal))


def _conv(x, w, bias, attrs):
    """ONNX Conv of x [1, C, H, W] with w [M, C / group, kH, kW] and a bias [M] or None, unit
    strides and dilations."""
    if any(v != 1 for v in list(attrs.get("strides", [])) + list(attrs.get("dilations", []))) \
            or attrs.get("auto_pad", b"NOTSET") not in (b"NOTSET", "NOTSET"):
        raise CheckError("cannot run a strided, dilated or auto-padded Conv here; zentiq_check_models runs any graph")
    kh, kw = w.shape[2:]
    top, left, bottom, right = list(attrs.get("pads", [0, 0, 0, 0]))
    padded = np.pad(x, ((0, 0), (0, 0), (top, bottom), (left, right)))
    height, width = padded.shape[2] - kh + 1, padded.shape[3] - kw + 1
    group = attrs.get("group", 1)
    per_in, per_out = x.shape[1] // group, w.shape[0] // group
    if x.ndim != 4 or w.ndim != 4 or per_in * group != x.shape[1] or per_out * group != w.shape[0] \
            or w.shape[1] != per_in or height < 1 or width < 1:
        raise CheckError("a Conv of %s with %s in groups of %d does not fit" % (list(x.shape), list(w.shape), group))
    out = np.zeros((x.shape[0], w.shape[0], height, width))
    for g in range(group):
        source = padded[:, g * per_in:(g + 1) * per_in]
        for i in range(kh):
            for j in range(kw):
                out[:, g * per_out:(g + 1) * per_out] += np.einsum(
                    "oi,bihw->bohw", w[g * per_out:(g + 1) * per_out, :, i, j],
                    source[:, :, i:i + height, j:j + width])
    return out if bias is None else out + bias.reshape(1, -1, 1, 1)


# Casts between the float types: float16 (the answer computed in half precision, say) and back.
_CASTS = {TensorProto.FLOAT16: np.float16, TensorProto.FLOAT: np.float32, TensorProto.DOUBLE: np.float64}


def model_inputs(graph):
    """The graph's inputs that a run must feed: those without a default among its initializers."""
    defaults = {t.name for t in graph.initializer}
    return [i for i in graph.input if i.name not in defaults]


def one_picture_in_one_out(inputs, outputs):
    """None, or the refusal of a graph of another count of inputs and outputs (as the packer's)."""
    if inputs == 1 and outputs == 1:
        return None
    count = lambda n, what: "%d %s%s" % (n, what, "" if n == 1 else "s")
    return ("the model has %s and %s; the engine gives it one picture and reads one back, so it must have "
            "exactly one input and one output (remove the others from the graph)" % (
                count(inputs, "input"), count(outputs, "output")))


def _evaluate(model, picture):
    """Runs the graph on a picture [H, W, 3] (or colours [N, 3], as one row) with numpy and gives
    its answer in the same form: the operators the analytic graphs and the checks' test graphs
    use (any other is refused; ONNX Runtime's check takes any graph)."""
    picture = np.asarray(picture, dtype=np.float64)
    rows = picture.reshape(1, -1, 3) if picture.ndim == 2 else picture
    env = {i.name: numpy_helper.to_array(i).astype(np.float64) for i in model.graph.initializer}
    # The first input and output, as the engine binds them.
    env[model_inputs(model.graph)[0].name] = rows.transpose(2, 0, 1)[None]
    binary = {"Add": np.add, "Sub": np.subtract, "Mul": np.multiply, "Div": np.divide, "Pow": np.power,
              "Max": np.maximum, "Min": np.minimum}
    unary = {"Abs": np.abs, "Sign": np.sign, "Exp": np.exp, "Relu": lambda x: np.maximum(x, 0.0),
             "Identity": lambda x: x, "Neg": np.negative, "Sqrt": np.sqrt, "Log": np.log}
    with np.errstate(all="ignore"):
        for node in model.graph.node:
            args = [env[name] if name else None for name in node.input]
            attrs = {a.name: helper.get_attribute_value(a) for a in node.attribute}
            if node.op_type in binary and len(args) == 2:
                out = binary[node.op_type](args[0], args[1])
            elif node.op_type in unary and len(args) == 1:
                out = unary[node.op_type](args[0])
            elif node.op_type == "Clip":
                out = args[0]
                if len(args) > 1 and args[1] is not None:
                    out = np.maximum(out, args[1])
                if len(args) > 2 and args[2] is not None:
                    out = np.minimum(out, args[2])
            elif node.op_type in ("ReduceMean", "ReduceMin", "ReduceMax") and len(args) == 1:
                reduce = {"ReduceMean": np.mean, "ReduceMin": np.min, "ReduceMax": np.max}[node.op_type]
                # Without axes a reduction takes them all.
                axes = tuple(attrs["axes"]) if "axes" in attrs else None
                out = reduce(args[0], axis=axes, keepdims=bool(attrs.get("keepdims", 1)))
            elif node.op_type == "Conv" and len(args) in (2, 3):
                out = _conv(args[0], args[1], args[2] if len(args) == 3 else None, attrs)
            elif node.op_type == "Cast" and len(args) == 1 and attrs.get("to") in _CASTS:
                # Through the type's own precision, rounding to the nearest as ONNX Runtime does.
                out = args[0].astype(_CASTS[attrs["to"]]).astype(np.float64)
            else:
                raise CheckError("cannot run a %s node here; zentiq_check_models runs any graph" % node.op_type)
            env[node.output[0]] = out
    answer = env[model.graph.output[0].name][0].transpose(1, 2, 0)
    return answer.reshape(picture.shape) if answer.size == picture.size else answer


def _style_of(path):
    style = os.path.splitext(os.path.basename(path))[0]
    if style not in STYLES:
        raise CheckError("%s: no style of that name (%s)" % (path, ", ".join(STYLES)))
    return style


CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "build", "test", "tools",
                       "zentiq_check_models")


def engine_check(path, checker=None):
    """The one verdict on a model: the packer's check, zentiq_check_models, runs it on the engine's
    own ONNX Runtime with the engine's tensors and buffers. The graphs this file writes are also
    run by numpy in the self-test (check_model); a model of another making is judged here alone."""
    _style_of(path)
    program = os.path.normpath(checker or CHECKER)
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        raise CheckError(
            "there is no program %s: a model is judged by running it on the engine's own ONNX Runtime, as the "
            "engine runs it; build the program first (cmake -S . -B build/test -G Ninja && cmake --build build/test --target "
            "zentiq_check_models, in the source folder) or name the program with --checker" % program)
    result = subprocess.run([program, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if result.returncode == 0:
        return
    text = result.stderr.decode("utf-8", "replace")
    said = "check-models: %s: " % path
    raise CheckError(text[text.rindex(said) + len(said):].strip() if said in text else
                     "%s refused %s (exit %d): %s" % (program, path, result.returncode, text.strip()))


def check_model(path):
    """The file is a valid model of the family's tensors: exactly one input, a float [1,3,H,W]
    with open H and W, gives one output of the same size, here for a fixed odd size (whatever
    their names: the engine binds them by position), and computes its style's curve over the
    whole domain the filter's table asks it (curve_error)."""
    style = _style_of(path)
    model = onnx.load(path)
    onnx.checker.check_model(model, full_check=True)
    graph = model.graph
    inputs = model_inputs(graph)
    error = one_picture_in_one_out(len(inputs), len(graph.output))
    if error:
        raise CheckError("%s: %s" % (path, error))
    for info in (inputs[0], graph.output[0]):
        dims = [d.dim_param or d.dim_value for d in info.type.tensor_type.shape.dim]
        if info.type.tensor_type.elem_type != TensorProto.FLOAT or len(dims) != 4 or dims[:2] != [1, 3] \
                or not all(isinstance(d, str) and d for d in dims[2:]):
            raise CheckError("%s: %s must be float [1,3,H,W] with open H and W, is %s" % (path, info.name, dims))
    for i, d in enumerate(inputs[0].type.tensor_type.shape.dim):
        d.Clear()
        d.dim_value = [1, 3, 5, 7][i]
    graph.output[0].type.tensor_type.ClearField("shape")
    inferred = onnx.shape_inference.infer_shapes(model, strict_mode=True)
    dims = [d.dim_value if d.HasField("dim_value") else None
            for d in inferred.graph.output[0].type.tensor_type.shape.dim]
    if dims != [1, 3, 5, 7]:
        raise CheckError("%s: a [1,3,5,7] input gives %s" % (path, dims))
    error = curve_error(style, lambda picture: _evaluate(model, picture))
    if error:
        raise CheckError("%s: %s" % (path, error))


# What refuses a graph, in words both checks use: its tensors, the tolerance, the falls, one
# answer a colour.
BY_TENSORS = "exactly one input and one output"
BY_TOLERANCE = "codes off"
BY_FALLS = "falls by"
BY_NEIGHBOURS = "changes with the pixels around it"


def _on_answer(graph, make):
    """Nodes made by make(name of the graph's own answer) give the output."""
    for node in graph.node:
        for i, name in enumerate(node.output):
            if name == "output":
                node.output[i] = "answer"
    graph.node.extend(make("answer"))


def _offset(graph, codes):
    """The answer moved by codes ten-bit PQ codes everywhere, black too."""
    graph.initializer.append(_scalar("offset", codes / 1023.0))
    _on_answer(graph, lambda old: [helper.make_node("Add", [old, "offset"], ["output"])])


def broken_models(style):
    """Graphs of a style that compute the wrong curve, each with the way it is wrong: what both
    checks must refuse. The shoulder's and k3's only for the styles that have them."""
    def changed(edit):
        model = build_model(style)
        edit(model.graph)
        return model

    def initializer(graph, name, change):
        for i, tensor in enumerate(graph.initializer):
            if tensor.name == name:
                graph.initializer[i].CopyFrom(
                    numpy_helper.from_array(change(numpy_helper.to_array(tensor)).astype(np.float32), name))
                return
        raise KeyError(name)

    def after(graph, tensor, make):
        """Nodes made by make(old name, new name) take tensor's place; its users read the new one."""
        for node in graph.node:
            for i, name in enumerate(node.input):
                if name == tensor:
                    node.input[i] = tensor + "_broken"
        for i, node in enumerate(graph.node):
            if tensor in node.output:
                for j, made in enumerate(make(tensor, tensor + "_broken")):
                    graph.node.insert(i + 1 + j, made)
                return
        for j, made in enumerate(make(tensor, tensor + "_broken")):
            graph.node.insert(j, made)

    def identity(graph):
        del graph.node[:]
        graph.node.append(helper.make_node("Identity", ["input"], ["output"]))

    def darker(graph):
        graph.initializer.append(_scalar("hundredth", 0.01))
        after(graph, "scaled", lambda old, new: [helper.make_node("Mul", [old, "hundredth"], [new])])

    def clipped(graph):
        after(graph, "input", lambda old, new: [helper.make_node("Clip", [old, "zero", "one"], [new])])

    def nan_above(graph):
        # The square root of 1.2 - E', times 0: nothing up to 1.2, NaN beyond.
        graph.initializer.append(_scalar("nan_from", 1.2))
        after(graph, "input", lambda old, new: [
            helper.make_node("Sub", ["nan_from", old], [new + "_room"]),
            helper.make_node("Sqrt", [new + "_room"], [new + "_root"]),
            helper.make_node("Mul", [new + "_root", "zero"], [new + "_nothing"]),
            helper.make_node("Add", [old, new + "_nothing"], [new])])

    def bell(graph, name, at, width):
        """Nodes of exp(-((E' - at) / width)^2 / 2) into name, and of (E' - at) / width into
        name_u, from the input."""
        graph.initializer.extend([_scalar(name + "_at", at), _scalar(name + "_width", width),
                                  _scalar(name + "_half", -0.5)])
        return lambda old: [
            helper.make_node("Sub", [old, name + "_at"], [name + "_d"]),
            helper.make_node("Div", [name + "_d", name + "_width"], [name + "_u"]),
            helper.make_node("Mul", [name + "_u", name + "_u"], [name + "_u2"]),
            helper.make_node("Mul", [name + "_u2", name + "_half"], [name + "_e"]),
            helper.make_node("Exp", [name + "_e"], [name])]

    def bump(graph):
        # A bell of 0.025 on E' at 0.7: the curve still rises (its slope stays above 0.4).
        make = bell(graph, "bump", 0.7, 0.03)
        graph.initializer.append(_scalar("bump_height", 0.025))
        after(graph, "input", lambda old, new: make(old) + [
            helper.make_node("Mul", ["bump", "bump_height"], ["bump_size"]),
            helper.make_node("Add", [old, "bump_size"], [new])])

    def wiggle(graph, height=0.04, width=0.01):
        # E' - height u exp(-u^2 / 2) with u = (E' - 0.6) / width: falls at 0.6 (slope 1 - height /
        # width), 0.61 height off at most.
        make = bell(graph, "wiggle", 0.6, width)
        graph.initializer.append(_scalar("wiggle_height", -height))
        after(graph, "input", lambda old, new: make(old) + [
            helper.make_node("Mul", ["wiggle", "wiggle_u"], ["wiggle_shape"]),
            helper.make_node("Mul", ["wiggle_shape", "wiggle_height"], ["wiggle_size"]),
            helper.make_node("Add", [old, "wiggle_size"], [new])])

    def answer_wiggle(graph, height, width, at=0.6):
        # The answer (PQ) less height u exp(-u^2 / 2), u = (answer - at) / width: within 0.61
        # height of the curve everywhere, falling about at.
        make = bell(graph, "pq_wiggle", at, width)
        graph.initializer.append(_scalar("pq_wiggle_height", -height))
        _on_answer(graph, lambda old: make(old) + [
            helper.make_node("Mul", ["pq_wiggle", "pq_wiggle_u"], ["pq_wiggle_shape"]),
            helper.make_node("Mul", ["pq_wiggle_shape", "pq_wiggle_height"], ["pq_wiggle_size"]),
            helper.make_node("Add", [old, "pq_wiggle_size"], ["output"])])

    def answer_bump(graph, height, width, at=0.6):
        # The answer (PQ) plus a bell of height about at: still rising where the curve rises.
        make = bell(graph, "pq_bump", at, width)
        graph.initializer.append(_scalar("pq_bump_height", height))
        _on_answer(graph, lambda old: make(old) + [
            helper.make_node("Mul", ["pq_bump", "pq_bump_height"], ["pq_bump_size"]),
            helper.make_node("Add", [old, "pq_bump_size"], ["output"])])

    def infinite_above(graph):
        # -log(max(1.2 - E', 0)) is +Inf from 1.2 on and far below any answer before it.
        graph.initializer.extend([_scalar("inf_from", 1.2), _scalar("inf_below", 1000.0)])
        _on_answer(graph, lambda old: [
            helper.make_node("Sub", ["inf_from", "input"], ["inf_room"]),
            helper.make_node("Relu", ["inf_room"], ["inf_held"]),
            helper.make_node("Log", ["inf_held"], ["inf_log"]),
            helper.make_node("Neg", ["inf_log"], ["inf_rise"]),
            helper.make_node("Sub", ["inf_rise", "inf_below"], ["inf_far"]),
            helper.make_node("Max", [old, "inf_far"], ["output"])])

    def wrong_output_first(graph):
        # The style's picture as the second output, a wrong one 20 codes brighter declared first:
        # the first is the one the engine reads.
        graph.initializer.append(_scalar("twenty_codes", 20 / 1023.0))
        graph.node.append(helper.make_node("Add", ["output", "twenty_codes"], ["brighter"]))
        graph.output.insert(0, helper.make_tensor_value_info("brighter", TensorProto.FLOAT, [1, 3, "height", "width"]))

    def second_input(graph):
        # A strength the graph adds nothing from: the engine feeds one picture, nothing else.
        graph.input.append(helper.make_tensor_value_info("strength", TensorProto.FLOAT, [1]))
        after(graph, "input", lambda old, new: [helper.make_node("Mul", ["strength", "zero"], [new + "_nothing"]),
                                                helper.make_node("Add", [old, new + "_nothing"], [new])])

    def vertical_kernels(graph):
        """The pixel above and the pixel below each pixel (0 past the picture's edge), per channel:
        two 3x1 kernels, nothing for a picture of one row."""
        for name, row in (("above", 0), ("below", 2)):
            weights = np.zeros((3, 1, 3, 1), np.float32)
            weights[:, 0, row, 0] = 1
            graph.initializer.append(numpy_helper.from_array(weights, "kernel_" + name))
        return [helper.make_node("Conv", ["input", "kernel_above"], ["pixel_above"], pads=[1, 0, 1, 0], group=3),
                helper.make_node("Conv", ["input", "kernel_below"], ["pixel_below"], pads=[1, 0, 1, 0], group=3),
                helper.make_node("Sub", ["pixel_above", "pixel_below"], ["pixel_slope"])]

    def neighbours(graph):
        # E' + 0.2 E' (above - below): a picture of one row is untouched and black stays black, so
        # that only the table's own pictures show it.
        graph.initializer.append(_scalar("slope_gain", 0.2))
        nodes = vertical_kernels(graph)
        after(graph, "input", lambda old, new: nodes + [
            helper.make_node("Mul", ["pixel_slope", old], [new + "_slope"]),
            helper.make_node("Mul", [new + "_slope", "slope_gain"], [new + "_term"]),
            helper.make_node("Add", [old, new + "_term"], [new])])

    def faint_neighbours(graph, codes=1.5, level=0.001):
        # The answer (PQ) plus codes ten-bit codes times the answer (held at 0..1) once the answers
        # left and right of it reach level together: within the tolerance, and rising wherever the
        # answers do, so only asking the colours beside other neighbours shows it.
        sides = np.zeros((3, 1, 1, 3), np.float32)
        sides[:, 0, 0, 0] = sides[:, 0, 0, 2] = 1
        graph.initializer.extend([numpy_helper.from_array(sides, "kernel_sides"), _scalar("faint_level", level),
                                  _scalar("faint_gain", codes / 1023.0 / level)])
        _on_answer(graph, lambda old: [
            helper.make_node("Conv", [old, "kernel_sides"], ["faint_sides"], pads=[0, 1, 0, 1], group=3),
            helper.make_node("Clip", ["faint_sides", "zero", "faint_level"], ["faint_reach"]),
            helper.make_node("Clip", [old, "zero", "one"], ["faint_answer"]),
            helper.make_node("Mul", ["faint_reach", "faint_answer"], ["faint_share"]),
            helper.make_node("Mul", ["faint_share", "faint_gain"], ["faint_term"]),
            helper.make_node("Add", [old, "faint_term"], ["output"])])

    models = [("an identity graph", changed(identity), ""),
              ("a graph 100 times too dark", changed(darker), ""),
              ("gamma 2.2", changed(lambda g: initializer(g, "gamma", lambda v: v * 0 + 2.2)), ""),
              ("the input clipped to 0..1", changed(clipped), ""),
              ("NaN for a channel above 1.2", changed(nan_above), ""),
              ("a rising bump of 0.025 at E' 0.7", changed(bump), ""),
              ("a falling wiggle at E' 0.6", changed(wiggle), ""),
              # Within the tolerance along the greys, but falling there: only the monotony test
              # sees it on them.
              ("a small falling wiggle at E' 0.6", changed(lambda g: wiggle(g, 0.006, 0.002)), BY_FALLS),
              # Each refused by one rule alone: the wiggle (1.9 codes off at most) by the monotony,
              # the bump (rising) by the tolerance, the faint neighbours (1.5 codes off at most,
              # rising) by the one answer a colour.
              ("a wiggle of the answer falling by 1.8 codes",
               changed(lambda g: answer_wiggle(g, 3.1 / 1023, 1.14 / 1023)), BY_FALLS),
              ("a smooth bump of the answer of 2.5 codes", changed(lambda g: answer_bump(g, 2.5 / 1023, 40 / 1023)),
               BY_TOLERANCE),
              ("+Inf for a channel above 1.2", changed(infinite_above), ""),
              ("the pixels above and below added to the signal", changed(neighbours), ""),
              ("the answers left and right moving the answer", changed(faint_neighbours), BY_NEIGHBOURS),
              # Just past each rule's edge: the engine's picture right but declared second, a
              # second input, 2.1 codes too bright everywhere, a fall of 0.6 to 0.8 codes (1.2
              # codes off at most), where rounding to half precision falls by 0.5 at most.
              ("a wrong picture (+20 codes) declared before the right output", changed(wrong_output_first),
               BY_TENSORS),
              ("a second input", changed(second_input), BY_TENSORS),
              ("2.1 codes too bright everywhere", changed(lambda g: _offset(g, 2.1)), BY_TOLERANCE),
              ("a wiggle of the answer falling by 0.6 to 0.8 codes",
               changed(lambda g: answer_wiggle(g, 2.0 / 1023, 1.0 / 1023)), BY_FALLS)]
    if style != "itm-neutral":
        models += [("k3 + 0.05", changed(lambda g: initializer(g, "k3", lambda v: v + 0.05)), ""),
                   ("no shoulder", changed(lambda g: initializer(g, "shoulder_height", lambda v: v * 0)), "")]
    for _, model, _ in models:
        onnx.checker.check_model(model, full_check=True)
    return models


def right_models(style):
    """Graphs of a style that compute its curve within rounding, in another way: what both checks
    must pass."""
    def changed(edit):
        model = build_model(style)
        edit(model.graph)
        onnx.checker.check_model(model, full_check=True)
        return model

    def scaled(graph, factor):
        graph.initializer.append(_scalar("light_factor", factor))
        for node in graph.node:
            for i, name in enumerate(node.input):
                if name == "scaled":
                    node.input[i] = "scaled_light"
        at = [i for i, node in enumerate(graph.node) if "scaled" in node.output][0]
        graph.node.insert(at + 1, helper.make_node("Mul", ["scaled", "light_factor"], ["scaled_light"]))

    def half_precision(graph):
        # The answer rounded to float16 and back: a quarter code off at most, in steps of half a
        # code at the top of PQ's range.
        _on_answer(graph, lambda old: [helper.make_node("Cast", [old], ["answer_half"], to=TensorProto.FLOAT16),
                                       helper.make_node("Cast", ["answer_half"], ["output"], to=TensorProto.FLOAT)])

    def renamed(graph):
        # The engine binds a model's one input and one output by position, not by name.
        for name, new in (("input", "picture"), ("output", "light")):
            for node in graph.node:
                node.input[:] = [new if n == name else n for n in node.input]
                node.output[:] = [new if n == name else n for n in node.output]
        graph.input[0].name, graph.output[0].name = "picture", "light"

    return [("0.1 % less light", changed(lambda g: scaled(g, 0.999)), ""),
            ("0.1 % more light", changed(lambda g: scaled(g, 1.001)), ""),
            ("0.05 code brighter everywhere", changed(lambda g: _offset(g, 0.05)), ""),
            ("0.5 code brighter everywhere", changed(lambda g: _offset(g, 0.5)), ""),
            ("0.5 code darker everywhere", changed(lambda g: _offset(g, -0.5)), ""),
            ("computed in half precision", changed(half_precision), ""),
            ("its one input and one output named otherwise", changed(renamed), "")]


def write_broken_models(folder, models_of=broken_models):
    """Each style's broken graphs (or those of models_of) as <style>.onnx in a sub-folder of its
    own (the checks know a style by its file name); returns [(what, path, refusal)], refusal the
    words of the rule that refuses it ("" for any)."""
    written = []
    for style in STYLES:
        for number, (what, model, refusal) in enumerate(models_of(style)):
            sub = os.path.join(folder, "%s-%d" % (style, number))
            os.makedirs(sub, exist_ok=True)
            path = os.path.join(sub, style + ".onnx")
            model_tool.save_model(model, path)
            written.append(("%s %s" % (style, what), path, refusal))
    return written


# ---- self-test -------------------------------------------------------------------------------

def _hue(rgb_linear):
    """Hue angle of linear BT.2020 colours in CIE xy around D65."""
    xyz = rgb_linear @ BT2020_TO_XYZ.T
    s = xyz.sum(axis=-1)
    return np.arctan2(xyz[..., 1] / s - D65[1], xyz[..., 0] / s - D65[0])


def _self_test():
    codes = np.arange(256) / 255.0
    greys = np.repeat(codes[:, None], 3, axis=1)
    grid = np.stack(np.meshgrid(*([np.linspace(0, 1, 33)] * 3), indexing="ij"), axis=-1)
    checks = model_tool.SelfTest()
    check = checks.case

    @check("neutral is BT.2408's SDR-to-PQ mapping")
    def _():
        nits = pq_to_nits(reference("itm-neutral", greys))[:, 0]
        assert np.allclose(nits, SDR_WHITE * codes ** SDR_GAMMA, rtol=1e-9, atol=1e-9), "greys misplaced"
        assert np.allclose(BT709_TO_BT2020.sum(axis=1), 1.0, atol=1e-12), "white moved"
        assert np.allclose(BT709_TO_BT2020[0], [0.6274, 0.3293, 0.0433], atol=1e-4), "not BT.2087"

    @check("bright and graded: neutral below the knee, white at their peaks, C1 at the knee")
    def _():
        below = codes <= KNEE ** (1 / SDR_GAMMA)
        neutral = pq_to_nits(reference("itm-neutral", greys))[:, 0]
        for style, peak in PEAKS.items():
            nits = pq_to_nits(reference(style, greys))[:, 0]
            assert np.allclose(nits[below], neutral[below], rtol=1e-9), style + " moves the mid-tones"
            assert abs(nits[-1] - peak) < 1e-6 * peak, "%s white at %f" % (style, nits[-1])
            k2, k3, k4, y_ip = knee_constants(peak)
            assert abs(y_ip * (math.exp((KNEE - k4) / k2) + k3) - y_ip) < 1e-9, style + " not continuous"
            slope = y_ip * math.exp((KNEE - k4) / k2) / k2
            assert abs(slope - SDR_WHITE) < 1e-6, "%s slope %f at the knee" % (style, slope)

    @check("above white: neutral goes on as BT.1886, bright and graded C1 at white towards their ceiling")
    def _():
        supers = np.linspace(1.0, 1.0913, 24)  # white to the top 8-bit code (Y' 255)
        above = np.repeat(supers[:, None], 3, axis=1)
        nits = pq_to_nits(reference("itm-neutral", above))[:, 0]
        assert np.allclose(nits, SDR_WHITE * supers ** SDR_GAMMA, rtol=1e-9), "neutral's super-whites misplaced"
        for style, peak in PEAKS.items():
            nits = pq_to_nits(reference(style, above))[:, 0]
            assert np.diff(nits).min() > 0, style + " super-whites not increasing"
            assert nits[-1] < CEILING * peak, "%s above its ceiling (%f)" % (style, nits[-1])
            assert nits[-1] > 1.4 * peak, "%s super-whites squeezed (%f)" % (style, nits[-1])
            slope, _ = shoulder_constants(peak)
            e = 1e-6
            below = (light(style, [[1 - e] * 3])[0, 0] - light(style, [[1.0] * 3])[0, 0]) / ((1 - e) ** SDR_GAMMA - 1)
            past = (light(style, [[1 + e] * 3])[0, 0] - light(style, [[1.0] * 3])[0, 0]) / ((1 + e) ** SDR_GAMMA - 1)
            assert abs(below - slope) < 1e-3 * slope and abs(past - slope) < 1e-3 * slope, "%s kinks at white" % style
        far = np.array([[5.0, 5.0, 5.0], [2.0, 0.5, -0.3], [-0.4, 1.2, 0.9], [-1.0, -1.0, -1.0]])
        for style in STYLES:
            out = reference(style, far)
            assert np.isfinite(out).all() and np.abs(out).max() <= 1.0, style + " beyond its range"
        assert np.allclose(reference("itm-neutral", -grid), -reference("itm-neutral", grid)), "neutral not odd"

    @check("monotone: greys strictly, each channel in its own input, bright and neutral in all")
    def _():
        for style in STYLES:
            out = reference(style, grid)
            for axis in range(3):
                step = np.diff(out, axis=axis)
                own = np.take(step, axis, axis=-1)
                assert own.min() > 0, "%s channel %d falls with its input" % (style, axis)
                if style != "itm-graded":
                    assert step.min() >= -1e-12, "%s falls with input channel %d" % (style, axis)
            ramp = reference(style, greys)[:, 0]
            assert np.diff(ramp).min() > 0, style + " grey ramp not increasing"

    @check("no clip and no banding at the top")
    def _():
        for style in STYLES:
            out = reference(style, grid)
            assert out.max() < 1.0, style
            assert pq_to_nits(out).max() <= MASTERING_PEAK * (1 + 1e-9), style + " above the mastering peak in the cube"
            steps = np.diff(reference(style, greys)[:, 0]) * 1023
            top = steps[-64:]
            assert top.min() > 0.5, "%s top codes merge (%f)" % (style, top.min())
            ratio = top[1:] / top[:-1]
            assert 0.97 < ratio.min() and ratio.max() < 1.06, "%s top steps jump (%f..%f)" % (
                style, ratio.min(), ratio.max())
            assert top.max() < 8.5, "%s top step %f codes" % (style, top.max())

    @check("hue kept")
    def _():
        colours = grid.reshape(-1, 3)
        linear = colours ** SDR_GAMMA @ BT709_TO_BT2020.T
        chroma = linear.max(axis=1) - linear.min(axis=1)
        keep = chroma > 1e-3 * np.maximum(linear.max(axis=1), 1e-9)
        for style in STYLES:
            out = light(style, colours)
            diff = np.angle(np.exp(1j * (_hue(out[keep]) - _hue(linear[keep]))))
            assert np.abs(diff).max() < 1e-6, "%s turns hue by %g" % (style, np.abs(diff).max())
            if style in LIFT:
                spread = lambda c: c.max(axis=1) - c.min(axis=1)
                gain = spread(out[keep]) / out[keep].sum(axis=1) / (spread(linear[keep]) / linear[keep].sum(axis=1))
                assert gain.min() >= 1 - 1e-9 and gain.max() <= 1 + LIFT[style] + 1e-9, "lift %f..%f" % (
                    gain.min(), gain.max())

    @check("graphs: valid, any picture size, [1,3,H,W] out")
    def _():
        for style in STYLES:
            model = build_model(style)
            inferred = onnx.shape_inference.infer_shapes(model, strict_mode=True)
            dims = [d.dim_param or d.dim_value for d in inferred.graph.output[0].type.tensor_type.shape.dim]
            assert dims == [1, 3, "height", "width"], "%s gives %s" % (style, dims)
            fixed = onnx.ModelProto()
            fixed.CopyFrom(model)
            for i, d in enumerate(fixed.graph.input[0].type.tensor_type.shape.dim):
                d.Clear()
                d.dim_value = [1, 3, 5, 7][i]
            fixed.graph.output[0].type.tensor_type.ClearField("shape")
            inferred = onnx.shape_inference.infer_shapes(fixed, strict_mode=True)
            dims = [d.dim_value for d in inferred.graph.output[0].type.tensor_type.shape.dim]
            assert dims == [1, 3, 5, 7], "%s gives %s for a 5x7 input" % (style, dims)
            init = {i.name: numpy_helper.to_array(i) for i in model.graph.initializer}
            assert np.allclose(init["to_bt2020"].reshape(3, 3), BT709_TO_BT2020, atol=1e-7)
        with tempfile.TemporaryDirectory() as folder:
            write_models(folder)
            with open(os.path.join(folder, "itm-samples.json")) as f:
                samples = json.load(f)
            assert sorted(os.listdir(folder)) == sorted([s + ".onnx" for s in STYLES] + ["itm-samples.json"])
            assert len(samples["inputs"]) == len(samples["itm-bright"]) == len(sample_inputs())

    @check("numpy passes the written graphs and refuses one that halves the picture")
    def _():
        with tempfile.TemporaryDirectory() as folder:
            write_models(folder)
            for style in STYLES:
                check_model(os.path.join(folder, style + ".onnx"))
            model = build_model("itm-neutral")
            model.graph.node[-1].output[0] = "full"
            model.graph.node.append(helper.make_node("AveragePool", ["full"], ["output"], kernel_shape=[2, 2],
                                                     strides=[2, 2]))
            path = os.path.join(folder, "half", "itm-neutral.onnx")
            os.makedirs(os.path.dirname(path))
            onnx.save(model, path)
            model_tool.refused(lambda: check_model(path), CheckError, "gives [1, 3, 2, 3]")
            model_tool.refused(lambda: engine_check(path, os.path.join(folder, "zentiq_check_models")), CheckError,
                               "there is no program")

    @check("numpy runs the graphs, refuses each wrong curve and passes each right one")
    def _():
        for style in STYLES:
            out = _evaluate(build_model(style), sample_inputs())
            assert np.allclose(out, reference(style, np.array(sample_inputs())), atol=2e-6), style
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "model_check", "ModelCheck.cpp")
        with open(source, encoding="utf-8") as f:
            assert cpp_check_table() in f.read(), "%s does not hold the styles' figures:\n%s" % (
                source, cpp_check_table())
        with tempfile.TemporaryDirectory() as folder:
            written = write_broken_models(folder)
            assert len(written) == 3 * 17 + 2 * 2, written
            for what, path, refusal in written:
                try:
                    check_model(path)
                except CheckError as e:
                    assert refusal in str(e), "numpy refused %s, not by \"%s\": %s" % (what, refusal, e)
                    continue
                raise AssertionError("numpy passed " + what)
            right = write_broken_models(os.path.join(folder, "right"), right_models)
            assert len(right) == 3 * 7, right
            for what, path, _ in right:
                try:
                    check_model(path)
                except CheckError as e:
                    raise AssertionError("numpy refused %s: %s" % (what, e))

    @check("numpy runs a picture's kernels: the pixels above and below, 0 past the edge")
    def _():
        what, model, _ = [m for m in broken_models("itm-neutral") if "above and below" in m[0]][0]
        picture = np.random.default_rng(5).uniform(0.1, 0.9, (4, 5, 3))
        above, below = np.zeros_like(picture), np.zeros_like(picture)
        above[1:], below[:-1] = picture[:-1], picture[1:]
        wanted = reference("itm-neutral", picture + 0.2 * picture * (above - below))
        assert np.allclose(_evaluate(model, picture), wanted, atol=1e-9), what

    @check("numpy takes every axis for a reduction without axes")
    def _():
        nodes = [helper.make_node("ReduceMax", ["input"], ["largest"], keepdims=1),
                 helper.make_node("Add", ["input", "largest"], ["output"])]
        picture = [helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, 3, "height", "width"])
                   for name in ("input", "output")]
        model = helper.make_model(helper.make_graph(nodes, "largest", picture[:1], picture[1:]),
                                  opset_imports=[helper.make_opsetid("", 13)])
        colours = np.random.default_rng(6).uniform(0.1, 0.9, (4, 5, 3))
        assert np.allclose(_evaluate(model, colours), colours + colours.max(), atol=1e-12)

    return checks.run()


def _write(parser, args):
    if not args.folder:
        parser.error("expected OUT_FOLDER")
    if args.broken or args.right:
        for what, path, refusal in write_broken_models(args.folder, broken_models if args.broken else right_models):
            print("%s\t%s\t%s" % (path, what, refusal))
        return
    if args.domain:
        write_domain(args.domain, args.folder)
        return
    write_models(args.folder)


def write_domain(style, path):
    """The pictures the check asks the style's graph for the table, as float32: the grey ramp's
    height and width, the lattice's height and width, then the grey ramp (3 a colour, in raster
    order), the graph's answer for it, and the lattice under the shaper from that answer; for the
    test that keeps the check's pictures the engine's."""
    if style not in STYLES:
        raise CheckError("no style %s (%s)" % (style, ", ".join(STYLES)))
    model, figures = build_model(style), table_figures()
    ramp = table_picture(figures, "kShaperPicture", shaper_ramp(figures))
    greys = _evaluate(model, ramp).astype(np.float32)
    lattice = table_picture(figures, "kLatticePicture",
                            lattice_signal(figures, shaper_from_greys(figures, greys.reshape(-1, 3))))
    data = np.concatenate([np.array(ramp.shape[:2] + lattice.shape[:2], dtype=np.float64),
                           ramp.reshape(-1), greys.reshape(-1), lattice.reshape(-1)]).astype("<f4")
    model_tool.write_file(path, data.tobytes())


def _arguments(parser):
    parser.add_argument("folder", nargs="?", help="where the models are written")
    parser.add_argument("--broken", action="store_true",
                        help="write graphs that compute a wrong curve instead, for the checks' tests")
    parser.add_argument("--right", action="store_true",
                        help="write graphs that compute the styles' curves in another way instead, which the "
                             "checks must pass, for their tests")
    parser.add_argument("--domain", metavar="STYLE",
                        help="write the colours the checks ask STYLE's graph for the table into the file "
                             "named instead (float32), for the test that compares them with the engine's")
    parser.add_argument("--checker", metavar="PROGRAM",
                        help="the zentiq_check_models program --check runs (build/test/tools/zentiq_check_models)")


def main(argv):
    return model_tool.run(
        "make_itm_models", __doc__, argv,
        arguments=_arguments,
        write=_write, check=lambda args: engine_check(args.check, args.checker), self_test=_self_test,
        errors=(CheckError, OSError, onnx.checker.ValidationError, onnx.shape_inference.InferenceError))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
