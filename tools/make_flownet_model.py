#!/usr/bin/python3
"""Writes the "flownet" frame-interpolation model: motion-compensated interpolation from classical
optical flow, written in ONNX operators (opset 16, for GridSample). No trained weights: every
constant in the graph is a filter tap or a threshold chosen here.

The warps and the full-size blend are operators of the engine's own domain (ai.zentiq, kernels in
engine/common/ImageAI/ai_interface/FlowOperators.cpp), which run each output row once over the
session's threads where the runtime's GridSample, Resize, Mul and Add make many passes over
frame-sized tensors and split GridSample only across channels. The file carries each of them as a
function of standard operators (FUNCTIONS, below): a runtime without the kernels runs those, to
the same numbers, so the graph is still defined here alone.

Tensors: "BrevantoInputImg0" and "BrevantoInputImg1" [1,3,H,W] (RGB, 0..1) and
"BrevantoInputTimestep" [1] (t, 0 at frame 0, 1 at frame 1) give "BrevantoOutput" [1,3,H,W], the
picture at t. H and W are open: one file serves every input size the catalogue lists.

What it computes, and why:
  1. Flow both ways at once. Both frames are averaged down by 4 (the flow is estimated there, the
     full-resolution work is kept to the warps and the blend) and turned grey; the pair (0, 1) and
     the pair (1, 0) run as one batch of two, so each operator serves both directions.
  2. Pyramidal Lucas-Kanade, coarse to fine: LEVELS levels, each half the size of the one above;
     on each a fixed number of warping iterations (ITERATIONS, coarsest first). An iteration warps
     the other frame by the current flow with GridSample, takes the symmetric gradient (the mean of
     both frames' Scharr gradients), sums the 2x2 structure tensor and the mismatch terms over a
     Gaussian window, and solves each pixel's 2x2 system with a Tikhonov term (REGULARISATION):
     where a window holds no texture the update is near zero, so the flow from the coarser level
     stands, rather than noise. Updates are clipped to STEP_LIMIT pixels per iteration. Between
     iterations the flow is smoothed a little; after each level, windows with too little texture
     to fix a flow (flat areas, edges of one direction) take the flow of their textured
     surroundings (a normalised convolution weighted by the structure tensor's smaller
     eigenvalue); between levels the flow is upsampled and doubled. Luma and two colour
     differences are tracked together, so that edges between colours of one brightness count.
     Last, flow fusion: the windows smear each motion a few pixels into its neighbour's area, so
     each pixel takes, from its own flow and those FUSE_DISTANCES away in four directions, the
     one whose warp matches best over a 3x3 window (a soft choice).
     Large motion of small objects escapes the pyramid (the object vanishes from the coarse levels
     that would see its motion), so on the 1/8 level every whole-pixel displacement within
     MATCH_RADIUS is tried too; the best match of each pixel's window is refined by the finer
     levels beside the pyramid's flow (as two more images of the batch), and at the end it is
     taken only where its warp matches better (MATCH_HANDICAP): a coarse match's window straddles
     the motion boundaries and would carry an object's motion into its still surroundings. So is
     the whole-pixel match as it was found, inside areas of one match only. After the fusion, a median of five along the
     rows and along the columns fills the holes that a thin pattern moving over a textured one
     (text over a moving picture) keeps between its strokes.
  3. Flow from t. For the output pixel x the source in frame 0 is x + F_t0(x), with
     F_t0(x) = -t F01(x + F_t0(x)), and in frame 1 x + F_t1(x), with
     F_t1(x) = -(1 - t) F10(x + F_t1(x)): the point of each frame that moves onto x at time t
     under linear motion, found by a few fixed-point steps at the flow's resolution (no forward
     splatting is needed, which ONNX cannot express well).
  4. Occlusion. The forward-backward error |F01(y) + F10(y + F01(y))| marks the pixels y of frame 0
     that have no match in frame 1 (and the other way round). Read at each frame's source pixel,
     it shifts the blend away from the frame whose source has no partner: what is being covered is
     taken from frame 0, what is being uncovered from frame 1. Weights start from (1 - t, t).
  5. Full resolution. The flow from t and the weights are upsampled bilinearly (the grids on
     corner-aligned nodes, so no full-size coordinate grid is built); both frames are warped with
     bicubic GridSample (border padding): a bilinear sample half a pixel off is a two-tap
     average, which blurs the detail that small motion keeps.
  6. The fallback, checked at full size. The flow cannot follow detail finer than its resolution
     (fine texture, compression blocks). The two warped frames' disagreement is compared with
     that of the frames as they are, each pooled to the flow's resolution: where warping makes
     them agree no better, the plain blend takes over. The flow itself is not shrunk where the
     match is poor: on real footage that cost more than it saved, the fallback and the hedge
     taking those pixels already.
  7. The hedge. Where the two sources of a pixel lie within a pixel or two of each other, the
     sub-pixel path between them is the least certain part of the flow (a hand-held camera's
     jitter, motion blur), and the plain blend's faint double edge costs less than a sharp
     picture in the wrong place: the blend's share falls off with that distance.
  8. The blend of the two warped and the two plain frames, added up term by term. A little over half a code
     value (0.5 / 255) is added, so that the 8-bit conversion after the model, which truncates,
     rounds: a static pair comes back exactly as it went in.

A trained network with the same tensors replaces this file as it is.

  make_flownet_model.py OUT.onnx
  make_flownet_model.py --check MODEL.onnx
  make_flownet_model.py --self-test

--check looks at the file alone (operators, tensors, the sizes shape inference can follow); what
the graph computes is checked by running it on the project's ONNX Runtime back-end: the model
checker beside the packer (tools/model_check, run by scripts/pack-models.sh and CTest) and
tests/models/FlowModelTest.cpp.

Runs with Debian's python3-onnx (1.12) and python3-numpy (/usr/bin/python3).
"""

import os
import sys
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import model_tool

OPSET = 16
# The engine's own operators (engine/common/ImageAI/ai_interface/FlowOperators.h): the full-size
# steps, each also a function of the file made of default-domain operators, which a runtime
# without the engine's kernels runs instead.
DOMAIN = "ai.zentiq"
DOMAIN_VERSION = 1
INPUTS = ("BrevantoInputImg0", "BrevantoInputImg1", "BrevantoInputTimestep")
OUTPUT = "BrevantoOutput"

FLOW_SCALE = 4            # the flow's resolution: the frames averaged down by this
LEVELS = 5                # pyramid levels from there (the coarsest is 1/64 of the frame)
ITERATIONS = (3, 3, 2, 2, 2)  # warping iterations per level, coarsest first
WINDOW_SIGMA = 2.5        # Lucas-Kanade window (Gaussian, pixels of the level)
WINDOW_RADIUS = 5
REGULARISATION = 1e-3     # added to the structure tensor's diagonal
STEP_LIMIT = 1.0          # largest update per iteration, pixels of the level
TIME_STEPS = 3            # fixed-point steps of the flow from t
OCCLUSION_SCALE = 1.0     # forward-backward error (pixels of the flow level) of half weight
FILL_SIGMA = 3.0          # spread of the flow into untextured windows (pixels of the level)
FILL_CONFIDENCE = 1e-4    # smaller eigenvalue at which a window keeps half its own flow
FUSE_DISTANCES = (3, 6)   # flow fusion steps (pixels of the flow level)
MATCH_DEPTH = 1           # the pyramid level of the block matching (1/8 of the frame)
MATCH_RADIUS = 8          # its search, pixels of that level either way (64 of the frame)
MATCH_BOX = 5             # its window, pixels of that level
MATCH_HANDICAP = 1e-2     # colour difference by which a matched flow must beat the pyramid's
MATCH_PENALTY = 1e-4      # colour difference added per pixel of displacement (L1), so ties go to less motion
FUSE_SOFTNESS = 0.002     # colour difference scale of the soft choice
FALLBACK_BOX = 3          # window (pixels of the flow level) of the fallback's comparison
ROUNDING = 0.5 + 1e-3     # code values added before the conversion truncates
HEDGE_SHARE = 0.5         # the plain blend's share where both sources of a pixel coincide
HEDGE_DISTANCE = 1.5      # distance between the sources (full-size pixels) where it is 1/e of that
# The channels the flow is estimated on: luma and two colour differences, so that edges between
# colours of one brightness count too. Rows: (R, G, B) weights.
FEATURES = ((0.299, 0.587, 0.114), (-0.1495, -0.2935, 0.443), (0.3505, -0.2935, -0.057))


class Graph:
    """Collects nodes and constants under unique names."""

    def __init__(self):
        self.nodes = []
        self.initializers = []
        self.count = 0

    def name(self, hint):
        self.count += 1
        return "%s_%d" % (hint, self.count)

    def const(self, values, dtype=np.float32, hint="c"):
        array = np.asarray(values, dtype=dtype)
        name = self.name(hint)
        self.initializers.append(numpy_helper.from_array(array, name))
        return name

    def op(self, kind, inputs, hint=None, outputs=1, **attributes):
        names = [self.name(hint or kind.lower()) for _ in range(outputs)]
        self.nodes.append(helper.make_node(kind, list(inputs), names, **attributes))
        return names[0] if outputs == 1 else names

    # Arithmetic shorthands.
    def add(self, a, b): return self.op("Add", [a, b])
    def sub(self, a, b): return self.op("Sub", [a, b])
    def mul(self, a, b): return self.op("Mul", [a, b])
    def div(self, a, b): return self.op("Div", [a, b])

    def scalar(self, value):
        return self.const(value)


class Function(Graph):
    """A function of the model file: its nodes, with constants as Constant nodes (a function has
    no initializers)."""

    def const(self, values, dtype=np.float32, hint="c"):
        name = self.name(hint)
        value = numpy_helper.from_array(np.asarray(values, dtype=dtype), name + "_value")
        self.nodes.append(helper.make_node("Constant", [], [name], value=value))
        return name

    def make(self, op_type, inputs, outputs, attributes=()):
        return helper.make_function(DOMAIN, op_type, inputs, outputs, self.nodes,
                                    [helper.make_opsetid("", OPSET)], attributes=list(attributes))


def upsampled_warp():
    """UpsampledWarp(image [N,C,H,W], grid [N,h,w,2]) -> [N,C,H,W]: the grid upsampled to the
    image's size on corner-aligned nodes, the image sampled there bicubically, the border
    repeated."""
    f = Function()
    shape = f.op("Shape", ["image"])
    size = f.op("Concat", [f.op("Slice", [shape, f.const([0], np.int64), f.const([1], np.int64)]),
                           f.op("Slice", [shape, f.const([2], np.int64), f.const([4], np.int64)]),
                           f.const([2], np.int64)], axis=0)
    grid = f.op("Resize", ["grid", "", "", size], mode="linear", coordinate_transformation_mode="align_corners")
    f.nodes.append(helper.make_node("GridSample", ["image", grid], ["warped"], mode="bicubic",
                                    padding_mode="border", align_corners=0))
    return f.make("UpsampledWarp", ["image", "grid"], ["warped"])


def upsampled_blend():
    """UpsampledBlend(p0, p1, p2, p3 [N,C,H,W], weights [4,1,h,w], offset [1]) -> [N,C,H,W]: each
    picture times its weight plane upsampled to the pictures' size (half-pixel centres), added up
    in order, and the offset."""
    f = Function()
    shape = f.op("Shape", ["p0"])
    size = f.op("Concat", [f.const([1, 1], np.int64),
                           f.op("Slice", [shape, f.const([2], np.int64), f.const([4], np.int64)])], axis=0)
    total = None
    for k in range(4):
        weight = f.op("Slice", ["weights", f.const([k], np.int64), f.const([k + 1], np.int64), f.const([0], np.int64)])
        weight = f.op("Resize", [weight, "", "", size], mode="linear", coordinate_transformation_mode="half_pixel")
        term = f.mul("p%d" % k, weight)
        total = term if total is None else f.add(total, term)
    f.nodes.append(helper.make_node("Add", [total, "offset"], ["blended"]))
    return f.make("UpsampledBlend", ["p0", "p1", "p2", "p3", "weights", "offset"], ["blended"])


def bilinear_warp():
    """BilinearWarp(image [N,C,H,W], grid [N,h,w,2]) -> [N,C,h,w]: GridSample, bilinear, zero
    padding (the runtime's splits its work only across channels and runs the batch one image
    after another: the flow's warps are a batch of two or four of two or three channels)."""
    f = Function()
    f.nodes.append(helper.make_node("GridSample", ["image", "grid"], ["warped"], mode="bilinear",
                                    padding_mode="zeros", align_corners=0))
    return f.make("BilinearWarp", ["image", "grid"], ["warped"])


MATCH_OFFSETS = np.arange(-MATCH_RADIUS, MATCH_RADIUS + 1)
# The cost added to a displacement (rows dy, columns dx), so that ties go to less motion.
MATCH_PENALTIES = (MATCH_PENALTY * (np.abs(MATCH_OFFSETS)[None, :] + np.abs(MATCH_OFFSETS)[:, None])).astype(np.float32)


def block_matched(g, level, reference, other, penalties):
    """Block matching: motion larger than a small object's size escapes the pyramid (the object
    vanishes from the coarse levels that would find it), so on one level every whole-pixel
    displacement within MATCH_RADIUS is tried, and each pixel's best over a MATCH_BOX window is a
    candidate beside the pyramid's flow: [n,2,h,w], (dx, dy), the first of the lowest cost (rows of
    displacements first). Done one row of displacements at a time, so that only one row's costs
    are held at once."""
    r = MATCH_RADIUS
    match_box = dict(kernel_shape=[MATCH_BOX, MATCH_BOX], strides=[1, 1], pads=[MATCH_BOX // 2] * 4,
                     count_include_pad=0)
    padded = g.op("Pad", [other, g.const([0, 0, r, r, 0, 0, r, r], np.int64)], mode="edge")
    ends = g.op("Concat", [level.height, level.width], axis=0)
    axes = g.const([2, 3], np.int64)
    anchor = g.op("Unsqueeze", [reference, g.const([1], np.int64)])      # [2,1,3,h,w]
    row_costs, row_choices = [], []
    for i, dy in enumerate(MATCH_OFFSETS):
        shifted = []
        for dx in MATCH_OFFSETS:
            start = g.const([r + dy, r + dx], np.int64)
            piece = g.op("Slice", [padded, start, g.add(start, ends), axes])
            shifted.append(g.op("Unsqueeze", [piece, g.const([1], np.int64)]))
        row = g.op("Concat", shifted, axis=1)                            # [2,n,3,h,w]
        cost = g.op("ReduceMean", [g.op("Abs", [g.sub(row, anchor)])], axes=[2], keepdims=0)
        cost = g.op("AveragePool", [cost], **match_box)
        penalty = g.op("Slice", [penalties, g.const([i], np.int64), g.const([i + 1], np.int64), g.const([0], np.int64)])
        cost = g.add(cost, g.op("Reshape", [penalty, g.const([1, -1, 1, 1], np.int64)]))
        row_costs.append(g.op("ReduceMin", [cost], axes=[1], keepdims=1))
        row_choices.append(g.op("ArgMin", [cost], axis=1, keepdims=1))
    best_row = g.op("ArgMin", [g.op("Concat", row_costs, axis=1)], axis=1, keepdims=1)
    best_column = g.op("GatherElements", [g.op("Concat", row_choices, axis=1), best_row], axis=1)
    shift = g.scalar(float(r))
    dx = g.sub(g.op("Cast", [best_column], to=TensorProto.FLOAT), shift)
    dy = g.sub(g.op("Cast", [best_row], to=TensorProto.FLOAT), shift)
    return g.op("Concat", [dx, dy], axis=1)


def block_match():
    """BlockMatch(reference [N,C,h,w], other [N,C,h,w], penalties [2r+1,2r+1]; box) -> [N,2,h,w]:
    block_matched, the search's radius from the penalties' size. The kernel reads the box from
    its attribute; the function's body is written for MATCH_BOX, the only box the graph uses."""
    f = Function()
    f.nodes.append(helper.make_node("Identity", [block_matched(f, Level(f, "reference"), "reference", "other",
                                                               "penalties")], ["flow"]))
    return f.make("BlockMatch", ["reference", "other", "penalties"], ["flow"], attributes=["box"])


def pooled_difference():
    """PooledDifference(a [N,C,H,W], b [N,C,H,W]; size) -> [N,1,h,w]: the channels' mean of the
    mean absolute difference over size x size blocks (the last ones of the pixels inside). The
    kernel reads the size from its attribute; the body is written for FLOW_SCALE, the only size
    the graph uses."""
    f = Function()
    d = f.op("AveragePool", [f.op("Abs", [f.sub("a", "b")])], kernel_shape=[FLOW_SCALE, FLOW_SCALE],
             strides=[FLOW_SCALE, FLOW_SCALE], ceil_mode=1)
    f.nodes.append(helper.make_node("ReduceMean", [d], ["pooled"], axes=[1], keepdims=1))
    return f.make("PooledDifference", ["a", "b"], ["pooled"], attributes=["size"])


FUNCTIONS = (upsampled_warp, bilinear_warp, block_match, pooled_difference, upsampled_blend)


def gaussian(sigma, radius):
    taps = np.exp(-0.5 * (np.arange(-radius, radius + 1) / sigma) ** 2)
    return taps / taps.sum()


class Level:
    """Shape-dependent tensors of one resolution: its size, the factors [1,2,1,1] that turn a
    displacement in pixels into GridSample's units, and (made when first asked for) its
    normalised pixel-centre grid [1,2,h,w]."""

    def __init__(self, g, tensor):
        shape = g.op("Shape", [tensor])
        self.height = g.op("Slice", [shape, g.const([2], np.int64), g.const([3], np.int64)])
        self.width = g.op("Slice", [shape, g.const([3], np.int64), g.const([4], np.int64)])
        self._g = g
        self._float_sizes = None
        self._units = None
        self._base = None
        self._inside = None
        self._outside = None

    @property
    def _sizes(self):
        if self._float_sizes is None:
            g = self._g
            self._float_sizes = (g.op("Cast", [self.height], to=TensorProto.FLOAT),
                                 g.op("Cast", [self.width], to=TensorProto.FLOAT))
        return self._float_sizes

    @property
    def units(self):
        if self._units is None:
            g, (h, w) = self._g, self._sizes
            two = g.scalar(2.0)
            self._units = g.op("Reshape", [g.op("Concat", [g.div(two, w), g.div(two, h)], axis=0),
                                           g.const([1, 2, 1, 1], np.int64)])
        return self._units

    def base(self, g):
        """GridSample without align_corners puts pixel i's centre at (2i + 1) / n - 1."""
        if self._base is None:
            h, w = self._sizes
            def centres(count, n):
                steps = g.op("Range", [g.const(0, np.int64), g.op("Squeeze", [count, g.const([0], np.int64)]),
                                       g.const(1, np.int64)])
                steps = g.op("Cast", [steps], to=TensorProto.FLOAT)
                return g.sub(g.div(g.add(g.mul(steps, g.scalar(2.0)), g.scalar(1.0)), n), g.scalar(1.0))
            xs = g.op("Reshape", [centres(self.width, w), g.const([1, 1, 1, -1], np.int64)])
            ys = g.op("Reshape", [centres(self.height, h), g.const([1, 1, -1, 1], np.int64)])
            size = g.op("Concat", [g.const([1, 1], np.int64), self.height, self.width], axis=0)
            self._base = g.op("Concat", [g.op("Expand", [xs, size]), g.op("Expand", [ys, size])], axis=1)
        return self._base

    def corner_nodes(self, g, coarse):
        """This level's normalised coordinates [1,2,h,w] at the nodes of the coarse level that a
        corner-aligned upsampling to this level puts on its first and last pixels: node i lies
        at pixel i (W - 1) / (w - 1)."""
        def axis(count, coarse_count, shape):
            n = g.op("Cast", [count], to=TensorProto.FLOAT)
            m = g.op("Cast", [coarse_count], to=TensorProto.FLOAT)
            steps = g.op("Range", [g.const(0, np.int64), g.op("Squeeze", [coarse_count, g.const([0], np.int64)]),
                                   g.const(1, np.int64)])
            steps = g.op("Cast", [steps], to=TensorProto.FLOAT)
            at = g.mul(steps, g.div(g.sub(n, g.scalar(1.0)), g.sub(m, g.scalar(1.0))))
            centres = g.sub(g.div(g.add(g.mul(at, g.scalar(2.0)), g.scalar(1.0)), n), g.scalar(1.0))
            return g.op("Reshape", [centres, g.const(shape, np.int64)])
        xs = axis(self.width, coarse.width, [1, 1, 1, -1])
        ys = axis(self.height, coarse.height, [1, 1, -1, 1])
        size = g.op("Concat", [g.const([1, 1], np.int64), coarse.height, coarse.width], axis=0)
        return g.op("Concat", [g.op("Expand", [xs, size]), g.op("Expand", [ys, size])], axis=1)

    def grid(self, g, flow):
        """GridSample's grid [n,h,w,2] for a flow [n,2,h,w] in pixels of this level."""
        return g.op("Transpose", [g.add(g.mul(flow, self.units), self.base(g))], perm=[0, 2, 3, 1])

    def _bounds(self):
        """The outermost pixel centres' normalised coordinates, 1 - 1 / n, as [1,h,w,2] (x, y) and
        their negatives: spelled out to the grid's size, since the runtime broadcasts a [2] over
        the last axis two numbers at a time."""
        if self._inside is None:
            g, (h, w) = self._g, self._sizes
            one = g.scalar(1.0)
            inside = g.op("Concat", [g.sub(one, g.div(one, w)), g.sub(one, g.div(one, h))], axis=0)
            size = g.op("Concat", [g.const([1], np.int64), self.height, self.width, g.const([2], np.int64)], axis=0)
            self._inside = g.op("Expand", [inside, size])
            self._outside = g.op("Neg", [self._inside])
        return self._inside, self._outside

    def warp(self, g, image, flow):
        """Bilinear, the border repeated. The sources are clamped to the outermost pixel centres,
        where zero padding samples what border padding would; the runtime samples zero-padded
        bilinear grids several times faster (a plan made once for all channels, no bounds check
        per tap)."""
        high, low = self._bounds()
        grid = g.op("Max", [g.op("Min", [self.grid(g, flow), high]), low])
        return g.op("BilinearWarp", [image, grid], domain=DOMAIN)


def build_graph():
    g = Graph()
    image0, image1, timestep = INPUTS
    full = Level(g, image0)

    # 1. The frames at the flow's resolution, in colour and grey, and their pyramid. Each full
    # frame is read apart: joining them first would copy both.
    pool = dict(kernel_shape=[FLOW_SCALE, FLOW_SCALE], strides=[FLOW_SCALE, FLOW_SCALE], ceil_mode=1)
    small = g.op("Concat", [g.op("AveragePool", [image0], **pool), g.op("AveragePool", [image1], **pool)], axis=0)
    features = g.op("Conv", [small, g.const(np.array(FEATURES).reshape(3, 3, 1, 1))])
    pyramid = [features]
    for _ in range(LEVELS - 1):
        pyramid.append(g.op("AveragePool", [pyramid[-1]], kernel_shape=[2, 2], strides=[2, 2], ceil_mode=1))

    scharr = np.array([[-3.0, 0.0, 3.0], [-10.0, 0.0, 10.0], [-3.0, 0.0, 3.0]]) / 32.0
    gradient_kernel = g.const(np.tile(np.stack([scharr, scharr.T]).reshape(2, 1, 3, 3), (3, 1, 1, 1)))
    taps = gaussian(WINDOW_SIGMA, WINDOW_RADIUS)
    # The first window pass also sums each term over the three channels.
    window_x = g.const(np.tile(taps.reshape(1, 1, 1, -1), (1, 3, 1, 1)))
    window_y = g.const(np.tile(taps.reshape(1, 1, -1, 1), (5, 1, 1, 1)))
    smooth = gaussian(0.8, 1)
    smooth_x = g.const(np.tile(smooth.reshape(1, 1, 1, -1), (2, 1, 1, 1)))
    smooth_y = g.const(np.tile(smooth.reshape(1, 1, -1, 1), (2, 1, 1, 1)))
    edge_pads = g.const([0, 0, 1, 1, 0, 0, 1, 1], np.int64)
    swap = g.const([1, 0], np.int64)
    even, odd = g.const([0, 2, 4], np.int64), g.const([1, 3, 5], np.int64)
    regularisation = g.scalar(REGULARISATION)
    limit_low, limit_high = g.scalar(-STEP_LIMIT), g.scalar(STEP_LIMIT)

    def gradient(image):
        padded = g.op("Pad", [image, edge_pads], mode="edge")
        grad = g.op("Conv", [padded, gradient_kernel], group=3)    # [2,6,h,w]: d/dx, d/dy by channel
        return g.op("Gather", [grad, even], axis=1), g.op("Gather", [grad, odd], axis=1)

    def smoothed(flow):
        # Edge padding: zeros would pull the flow towards zero at the borders, and through the
        # levels ever further in.
        flow = g.op("Pad", [flow, edge_pads], mode="edge")
        return g.op("Conv", [g.op("Conv", [flow, smooth_x], group=2), smooth_y], group=2)

    # Where a window holds too little texture to fix the flow (flat areas, or edges of one
    # direction only), the flow of the textured surroundings is spread in: a normalised
    # convolution weighted by the structure tensor's smaller eigenvalue (approximated by
    # det / trace).
    fill_radius = int(np.ceil(2.5 * FILL_SIGMA))
    fill_taps = gaussian(FILL_SIGMA, fill_radius)
    fill_x = g.const(np.tile(fill_taps.reshape(1, 1, 1, -1), (3, 1, 1, 1)))
    fill_y = g.const(np.tile(fill_taps.reshape(1, 1, -1, 1), (3, 1, 1, 1)))
    fill_pads = g.const([0, 0, fill_radius, fill_radius, 0, 0, fill_radius, fill_radius], np.int64)

    def filled(flow, sxx, syy, sxy):
        det = g.sub(g.mul(sxx, syy), g.mul(sxy, sxy))
        strength = g.div(det, g.add(g.add(sxx, syy), g.scalar(1e-9)))
        confidence = g.div(strength, g.add(strength, g.scalar(FILL_CONFIDENCE)))   # [2,1,h,w]
        weighted = g.op("Concat", [g.mul(flow, confidence), confidence], axis=1)
        weighted = g.op("Pad", [weighted, fill_pads], mode="edge")
        weighted = g.op("Conv", [g.op("Conv", [weighted, fill_x], group=3), fill_y], group=3)
        spread, weight = g.op("Split", [weighted, g.const([2, 1], np.int64)], outputs=2, axis=1)
        spread = g.div(spread, g.add(weight, g.scalar(1e-6)))
        return g.add(spread, g.mul(confidence, g.sub(flow, spread)))

    def choose(level, reference, other, candidates, handicaps=()):
        """Per pixel, the candidate flow whose warp matches best over a 3x3 window (a soft choice);
        candidate k + 1 has handicaps[k] (a number or a tensor) added to its cost."""
        costs = []
        for k, candidate in enumerate(candidates):
            error = g.op("ReduceMean", [g.op("Abs", [g.sub(level.warp(g, other, candidate), reference)])],
                         axes=[1], keepdims=1)
            cost = g.op("AveragePool", [error], kernel_shape=[3, 3], strides=[1, 1], pads=[1, 1, 1, 1],
                        count_include_pad=0)
            handicap = handicaps[k - 1] if 0 < k <= len(handicaps) else 0.0
            if isinstance(handicap, str):
                cost = g.add(cost, handicap)
            elif handicap:
                cost = g.add(cost, g.scalar(handicap))
            costs.append(cost)
        # Softmax along the candidates, written out: the runtime's Softmax over an inner axis
        # transposes the whole tensor twice.
        costs = g.op("Concat", costs, axis=1)
        lowest = g.op("ReduceMin", [costs], axes=[1], keepdims=1)
        choice = g.op("Exp", [g.mul(g.sub(costs, lowest), g.scalar(-1.0 / FUSE_SOFTNESS))])
        choice = g.div(choice, g.op("ReduceSum", [choice, g.const([1], np.int64)], keepdims=1))
        stacked = g.op("Concat", [g.op("Unsqueeze", [c, g.const([1], np.int64)]) for c in candidates], axis=1)
        return g.op("ReduceSum", [g.mul(stacked, g.op("Unsqueeze", [choice, g.const([2], np.int64)])),
                                  g.const([1], np.int64)], keepdims=0)

    # 2. Lucas-Kanade, coarse to fine. The batch is (frame 0 against frame 1, frame 1 against
    # frame 0): the flow's first image is F01, its second F10. From the block-matching level on,
    # the matched flow is refined beside the pyramid's, as two more images of the batch: the
    # Lucas-Kanade windows straddle motion boundaries and pull a small object's motion towards its
    # surroundings', and an integer match needs the finer levels' refinement before it is judged.
    flow = None
    chains = 1
    for depth in reversed(range(LEVELS)):
        reference = pyramid[depth]
        other = g.op("Gather", [reference, swap], axis=0)
        level = Level(g, reference)
        size = g.op("Concat", [g.const([2 * chains, 2], np.int64), level.height, level.width], axis=0)
        if flow is None:
            flow = g.op("ConstantOfShape", [size], value=helper.make_tensor("zero", TensorProto.FLOAT, [1], [0.0]))
        else:
            flow = g.op("Resize", [flow, "", "", size], mode="linear",
                        coordinate_transformation_mode="half_pixel")
            flow = g.mul(flow, g.scalar(2.0))
        if depth == MATCH_DEPTH:
            whole_match = g.op("BlockMatch", [reference, other, g.const(MATCH_PENALTIES)], domain=DOMAIN,
                               box=MATCH_BOX)
            flow = g.op("Concat", [flow, whole_match], axis=0)
            chains = 2
        if chains == 2:
            reference = g.op("Concat", [reference, reference], axis=0)
            other = g.op("Concat", [other, other], axis=0)
        reference_x, reference_y = gradient(reference)
        for step in range(ITERATIONS[LEVELS - 1 - depth]):
            warped = level.warp(g, other, flow)
            warped_x, warped_y = gradient(warped)
            gx = g.mul(g.add(reference_x, warped_x), g.scalar(0.5))
            gy = g.mul(g.add(reference_y, warped_y), g.scalar(0.5))
            mismatch = g.sub(warped, reference)
            # Each product is summed over its colours and along the rows before the next is made:
            # all five side by side are the graph's largest moment (at 4K some 250 MB).
            sums = [g.op("Conv", [g.mul(a, b), window_x], pads=[0, WINDOW_RADIUS, 0, WINDOW_RADIUS])
                    for a, b in ((gx, gx), (gy, gy), (gx, gy), (gx, mismatch), (gy, mismatch))]
            terms = g.op("Concat", sums, axis=1)  # [n,5,h,w]
            terms = g.op("Conv", [terms, window_y], group=5, pads=[WINDOW_RADIUS, 0, WINDOW_RADIUS, 0])
            sxx, syy, sxy, sxt, syt = g.op("Split", [terms], outputs=5, axis=1)
            a = g.add(sxx, regularisation)
            d = g.add(syy, regularisation)
            det = g.sub(g.mul(a, d), g.mul(sxy, sxy))
            du = g.div(g.sub(g.mul(sxy, syt), g.mul(d, sxt)), det)
            dv = g.div(g.sub(g.mul(sxy, sxt), g.mul(a, syt)), det)
            update = g.op("Clip", [g.op("Concat", [du, dv], axis=1), limit_low, limit_high])
            flow = smoothed(g.add(flow, update))
        flow = filled(flow, sxx, syy, sxy)
    if chains == 2:
        refined, matched = g.op("Split", [flow], outputs=2, axis=0)
        reference = pyramid[0]
        # The whole-pixel match as it was found is a third candidate: the refinement's windows
        # straddle the strokes of a thin pattern moving over a textured one (text, say) and pull
        # its flow towards what shows through around them. It is offered only inside an area of
        # one match (3x3 of its level): at a small object, its blocks straddle the object's edges.
        fine = Level(g, reference)
        fine_size = g.op("Concat", [g.const([2, 2], np.int64), fine.height, fine.width], axis=0)
        whole = g.mul(g.op("Resize", [whole_match, "", "", fine_size], mode="nearest"),
                      g.scalar(2.0 ** MATCH_DEPTH))
        around = dict(kernel_shape=[3, 3], strides=[1, 1], pads=[1, 1, 1, 1])
        highest = g.op("MaxPool", [whole_match], **around)
        lowest = g.op("Neg", [g.op("MaxPool", [g.op("Neg", [whole_match])], **around)])
        spread = g.op("ReduceSum", [g.sub(highest, lowest), g.const([1], np.int64)], keepdims=1)
        mixed = g.op("Min", [spread, g.scalar(1.0)])     # 1 where the 3x3 matches differ (whole pixels)
        mixed_size = g.op("Concat", [g.const([2, 1], np.int64), fine.height, fine.width], axis=0)
        mixed = g.op("Resize", [mixed, "", "", mixed_size], mode="nearest")
        flow = choose(fine, reference, g.op("Gather", [reference, swap], axis=0), [refined, matched, whole],
                      (MATCH_HANDICAP, mixed))
    level = Level(g, pyramid[0])

    # Flow fusion at motion boundaries: the windows smear each motion a few pixels into its
    # neighbour's area. Each pixel takes, from its own flow and those of the pixels FUSE_DISTANCE
    # away in the four directions, the one that matches best over a 3x3 window (a soft choice).
    reference = pyramid[0]
    other = g.op("Gather", [reference, swap], axis=0)
    for distance in FUSE_DISTANCES:
        pads = g.const([0, 0, distance, distance, 0, 0, distance, distance], np.int64)
        padded = g.op("Pad", [flow, pads], mode="edge")
        ends = g.op("Concat", [level.height, level.width], axis=0)
        candidates = [flow]
        for dy, dx in ((-distance, 0), (distance, 0), (0, -distance), (0, distance)):
            start = g.const([distance + dy, distance + dx], np.int64)
            candidates.append(g.op("Slice", [padded, start, g.add(start, ends), g.const([2, 3], np.int64)]))
        flow = choose(level, reference, other, candidates)

    # A median of five along the rows, then along the columns: such a pattern keeps holes of the
    # other motion between its strokes, and the warps tear it apart there. Written with Min and
    # Max (the median of e, the larger of the two pairs' minima and the smaller of their maxima),
    # not TopK over a stack of five copies, which costs a hundred MB at 4K.
    ends = g.op("Concat", [level.height, level.width], axis=0)
    for along_y, along_x in ((0, 1), (1, 0)):
        pads = g.const([0, 0, 2 * along_y, 2 * along_x, 0, 0, 2 * along_y, 2 * along_x], np.int64)
        padded = g.op("Pad", [flow, pads], mode="edge")
        starts = [g.const([k * along_y, k * along_x], np.int64) for k in range(5)]
        a, b, c, d, e = [g.op("Slice", [padded, start, g.add(start, ends), g.const([2, 3], np.int64)])
                         for start in starts]
        low = g.op("Max", [g.op("Min", [a, b]), g.op("Min", [c, d])])
        high = g.op("Min", [g.op("Max", [a, b]), g.op("Max", [c, d])])
        flow = g.op("Max", [g.op("Min", [e, low]), g.op("Min", [g.op("Max", [e, low]), high])])

    # 3. The flow from t to each frame: F_tk = -s_k F_k(x + F_tk), s = (t, 1 - t).
    one = g.scalar(1.0)
    rest = g.sub(one, timestep)
    shares = g.op("Reshape", [g.op("Concat", [timestep, rest], axis=0), g.const([2, 1, 1, 1], np.int64)])
    negative_shares = g.op("Neg", [shares])
    from_t = g.mul(flow, negative_shares)
    for _ in range(TIME_STEPS):
        from_t = g.mul(level.warp(g, flow, from_t), negative_shares)

    # 4. Forward-backward error at each frame's pixels, read at the sources of x.
    back = level.warp(g, g.op("Gather", [flow, swap], axis=0), flow)
    error = g.op("Sqrt", [g.op("ReduceSumSquare", [g.add(flow, back)], axes=[1], keepdims=1)])
    error = level.warp(g, error, from_t)                          # [2,1,h,w]
    scaled = g.div(error, g.scalar(OCCLUSION_SCALE))
    unmatched = g.sub(one, g.op("Exp", [g.op("Neg", [g.mul(scaled, scaled)])]))
    unmatched0, unmatched1 = g.op("Split", [unmatched], outputs=2, axis=0)
    small_weight = g.scalar(0.02)
    # Frame 0's source without a partner in frame 1: the pixel is being covered, frame 1 shows
    # the wrong thing there (and the other way round).
    weight0 = g.mul(rest, g.add(g.sub(one, unmatched1), small_weight))
    weight1 = g.mul(timestep, g.add(g.sub(one, unmatched0), small_weight))
    share0 = g.div(weight0, g.add(weight0, weight1))              # [1,1,h,w]
    weights = g.op("Concat", [share0, g.sub(one, share0)], axis=0)  # [2,1,h,w]

    # 5. Full resolution: the grids and both warps. Each grid is made at the flow's resolution on
    # the nodes that a corner-aligned upsampling puts on the first and last pixels, so the
    # upsampled grid needs no full-size base added to it. Bicubic sampling: a bilinear one at a
    # half-pixel offset is a two-tap average, which blurs the very detail small motion keeps.
    # The upsampling and the warp are one operator of the engine's (UpsampledWarp), which makes
    # each full-size row of the grid as it samples it.
    nodes = full.corner_nodes(g, level)
    frames = (image0, image1)
    warped = []
    for k, frame in enumerate(frames):
        displacement = g.op("Slice", [from_t, g.const([k], np.int64), g.const([k + 1], np.int64), g.const([0], np.int64)])
        grid = g.op("Transpose", [g.add(g.mul(displacement, level.units), nodes)], perm=[0, 2, 3, 1])
        warped.append(g.op("UpsampledWarp", [frame, grid], domain=DOMAIN))

    # 6. The fallback, checked at full size: detail finer than the flow's resolution (fine
    # texture, compression blocks) is invisible to the flow, and a flow there is a guess. Where the
    # two warped frames agree no better than the two frames as they are, the plain blend takes
    # over, by 1 / (1 + r^4) of the ratio r of the two disagreements (pooled to the flow's
    # resolution): close to 1 well before warping matches perfectly, so a right flow is kept.
    box = dict(kernel_shape=[FALLBACK_BOX, FALLBACK_BOX], strides=[1, 1], pads=[FALLBACK_BOX // 2] * 4,
               count_include_pad=0)
    def disagreement(a, b):
        d = g.op("PooledDifference", [a, b], domain=DOMAIN, size=FLOW_SCALE)
        d = g.op("AveragePool", [d], **box)
        d = g.add(g.mul(d, d), g.scalar(1e-12))
        return g.mul(d, d)
    warped_apart = disagreement(*warped)
    fallback = g.div(warped_apart, g.add(warped_apart, disagreement(*frames)))   # [1,1,h,w]

    # 7. The hedge: where the two sources of x lie within a pixel or two of each other, the
    # sub-pixel path between them is the least certain part of the flow (a hand-held camera's
    # jitter, motion blur, compression noise), and the plain blend's faint double edge costs less
    # than a sharp picture in the wrong place. Its share falls off with that distance.
    first, second = g.op("Split", [from_t], outputs=2, axis=0)
    gap = g.op("ReduceSumSquare", [g.mul(g.sub(first, second), g.scalar(FLOW_SCALE / HEDGE_DISTANCE))],
               axes=[1], keepdims=1)
    hedge = g.mul(g.op("Exp", [g.op("Neg", [gap])]), g.scalar(HEDGE_SHARE))
    flowless = g.sub(one, g.mul(g.sub(one, hedge), g.sub(one, fallback)))  # the plain blend's share
    # The frames left as they are keep the occlusion weights: where the flow is still, what a
    # moving object uncovers must not come back as its ghost.
    warp_weights = g.mul(weights, g.sub(one, flowless))                    # [2,1,h,w]
    plain_weights = g.mul(weights, flowless)

    # 8. The blend of the four terms, each weight upsampled bilinearly, in one operator of the
    # engine's (UpsampledBlend): no full-size weight or product is held, only the output. A
    # little over half a code value is added, so that the 8-bit conversion after the model, which
    # truncates, rounds (half up, as float error would otherwise make it at random): a still pair
    # comes back as it went in.
    pictures, weight_planes = [], []
    for k, frame in enumerate(frames):
        for picture, weight in ((warped[k], warp_weights), (frame, plain_weights)):
            pictures.append(picture)
            weight_planes.append(g.op("Slice", [weight, g.const([k], np.int64), g.const([k + 1], np.int64),
                                                g.const([0], np.int64)]))
    weight_planes = g.op("Concat", weight_planes, axis=0)                  # [4,1,h,w]
    g.nodes.append(helper.make_node("UpsampledBlend", pictures + [weight_planes, g.scalar([ROUNDING / 255.0])],
                                    [OUTPUT], domain=DOMAIN))

    inputs = [helper.make_tensor_value_info(INPUTS[0], TensorProto.FLOAT, [1, 3, "height", "width"]),
              helper.make_tensor_value_info(INPUTS[1], TensorProto.FLOAT, [1, 3, "height", "width"]),
              helper.make_tensor_value_info(INPUTS[2], TensorProto.FLOAT, [1])]
    output = helper.make_tensor_value_info(OUTPUT, TensorProto.FLOAT, [1, 3, "height", "width"])
    graph = helper.make_graph(g.nodes, "flownet", inputs, [output], initializer=g.initializers)
    model = helper.make_model(graph, producer_name="zentiq-make_flownet_model",
                              opset_imports=[helper.make_opsetid("", OPSET),
                                             helper.make_opsetid(DOMAIN, DOMAIN_VERSION)],
                              functions=[make() for make in FUNCTIONS])
    model.ir_version = 8  # what onnx 1.12 writes for opset 16
    return model


def operator_model(op_type, with_function=True):
    """A model of one node of the engine's operator op_type, its inputs and output named as the
    function's, every dimension open; with its function (which a runtime without the engine's
    kernels runs) or without (which only the kernels can run). For the kernels' tests."""
    function = {f.name: f for f in (make() for make in FUNCTIONS)}[op_type]
    def open_value(name, rank):
        return helper.make_tensor_value_info(name, TensorProto.FLOAT, ["%s_%d" % (name, i) for i in range(rank)])
    ranks = {"offset": 1, "penalties": 2}
    inputs = [open_value(name, ranks.get(name, 4)) for name in function.input]
    outputs = [open_value(name, 4) for name in function.output]
    attributes = {"BlockMatch": dict(box=MATCH_BOX), "PooledDifference": dict(size=FLOW_SCALE)}.get(op_type, {})
    node = helper.make_node(op_type, list(function.input), list(function.output), domain=DOMAIN, **attributes)
    graph = helper.make_graph([node], op_type, inputs, outputs)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET), helper.make_opsetid(DOMAIN, DOMAIN_VERSION)],
                              functions=[function] if with_function else [])
    model.ir_version = 8
    return model


class CheckError(Exception):
    pass


def check_model(path):
    """The file is a valid opset-16 model with the interpolation tensors, whose output, for a few
    concrete sizes, is float and, where shape inference can follow the sizes, the input's size.
    Whether the graph computes a picture at t is the ONNX Runtime check's."""
    model = onnx.load(path)
    onnx.checker.check_model(model)
    opsets = {o.domain: o.version for o in model.opset_import}
    if opsets.get("", 0) < OPSET:
        raise CheckError("%s: opset %s, GridSample needs %d" % (path, opsets.get(""), OPSET))
    names = [i.name for i in model.graph.input if i.name not in {t.name for t in model.graph.initializer}]
    if tuple(names) != INPUTS or [o.name for o in model.graph.output] != [OUTPUT]:
        raise CheckError("%s: tensors %s -> %s" % (path, names, [o.name for o in model.graph.output]))
    for height, width in ((128, 128), (288, 512), (1152, 1920)):
        sized = onnx.ModelProto()
        sized.CopyFrom(model)
        for value in sized.graph.input[:2]:
            dims = value.type.tensor_type.shape.dim
            dims[2].ClearField("dim_param")
            dims[2].dim_value = height
            dims[3].ClearField("dim_param")
            dims[3].dim_value = width
        sized.graph.output[0].type.tensor_type.ClearField("shape")
        inferred = onnx.shape_inference.infer_shapes(sized, strict_mode=True)
        output = inferred.graph.output[0].type.tensor_type
        if output.elem_type != TensorProto.FLOAT:
            raise CheckError("%s: a [1,3,%d,%d] input gives no float output" % (path, height, width))
        # The shipped graph's sizes run through Shape and Resize, which inference does not follow;
        # where it does, they must be the input's.
        for axis, (dim, wanted) in enumerate(zip(output.shape.dim, (1, 3, height, width))):
            if dim.HasField("dim_value") and dim.dim_value != wanted:
                raise CheckError("%s: a [1,3,%d,%d] input gives %d on axis %d" % (path, height, width,
                                                                               dim.dim_value, axis))


def write_model(path):
    model = build_graph()
    onnx.checker.check_model(model)
    model_tool.save_model(model, path)


# ---- self-test -------------------------------------------------------------------------------

def _half_size_model():
    """The interpolation tensors, and an output half the input's size."""
    inputs = [helper.make_tensor_value_info(INPUTS[0], TensorProto.FLOAT, [1, 3, "h", "w"]),
              helper.make_tensor_value_info(INPUTS[1], TensorProto.FLOAT, [1, 3, "h", "w"]),
              helper.make_tensor_value_info(INPUTS[2], TensorProto.FLOAT, [1])]
    output = helper.make_tensor_value_info(OUTPUT, TensorProto.FLOAT, [1, 3, "h2", "w2"])
    node = helper.make_node("AveragePool", [INPUTS[0]], [OUTPUT], kernel_shape=[2, 2], strides=[2, 2])
    graph = helper.make_graph([node], "half", inputs, [output])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])


def _self_test():
    cases = model_tool.SelfTest()
    case = cases.case

    @case("the written model passes --check")
    def _():
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "flownet.onnx")
            write_model(path)
            check_model(path)
            assert os.listdir(folder) == ["flownet.onnx"], "left behind: %s" % os.listdir(folder)

    @case("two runs write the same bytes")
    def _():
        assert build_graph().SerializeToString() == build_graph().SerializeToString(), "output differs"

    @case("operators of the default domain at opset 16, or the engine's, each a function of those")
    def _():
        model = build_graph()
        known = {s.name for s in onnx.defs.get_all_schemas_with_history() if s.since_version <= OPSET}
        functions = {(f.domain, f.name): f for f in model.functions}
        for node in model.graph.node:
            if node.domain == "":
                assert node.op_type in known, "unknown operator %s" % node.op_type
                continue
            assert node.domain == DOMAIN, "a node of the domain %r" % node.domain
            assert (node.domain, node.op_type) in functions, "%s has no function" % node.op_type
        for function in model.functions:
            kinds = {n.op_type for n in function.node}
            assert all(n.domain == "" for n in function.node), "%s calls another domain" % function.name
            assert kinds <= known, "%s: unknown operators %s" % (function.name, sorted(kinds - known))
        imports = {o.domain: o.version for o in model.opset_import}
        assert imports == {"": OPSET, DOMAIN: DOMAIN_VERSION}, "imports %s" % imports

    @case("every function is used and every node of a function feeds its outputs")
    def _():
        model = build_graph()
        called = {(n.domain, n.op_type) for n in model.graph.node}
        for function in model.functions:
            assert (function.domain, function.name) in called, "%s is not used" % function.name
            used = {name for node in function.node for name in node.input} | set(function.output)
            dead = [out for node in function.node for out in node.output if out not in used]
            assert not dead, "%s: unused %s" % (function.name, dead[:5])

    @case("no dead constants or nodes")
    def _():
        model = build_graph()
        used = {name for node in model.graph.node for name in node.input} | {OUTPUT}
        dead = [t.name for t in model.graph.initializer if t.name not in used]
        dead += [out for node in model.graph.node for out in node.output if out not in used]
        assert not dead, "unused: %s" % dead[:5]

    @case("each operator's model for the kernels' tests is valid, with its function and without")
    def _():
        for make in FUNCTIONS:
            name = make().name
            onnx.checker.check_model(operator_model(name))
            assert not operator_model(name, with_function=False).functions

    @case("the window and smoothing taps sum to one")
    def _():
        assert abs(gaussian(WINDOW_SIGMA, WINDOW_RADIUS).sum() - 1.0) < 1e-12
        assert abs(gaussian(0.8, 1).sum() - 1.0) < 1e-12

    @case("the iteration table covers every level")
    def _():
        assert len(ITERATIONS) == LEVELS and all(n > 0 for n in ITERATIONS)

    def refused(model, expected):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "other.onnx")
            onnx.save(model, path)
            model_tool.refused(lambda: check_model(path), CheckError, expected)

    @case("a model of other tensors is refused")
    def _():
        x = helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, "h", "w"])
        y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 3, "h", "w"])
        graph = helper.make_graph([helper.make_node("Identity", ["input"], ["output"])], "other", [x], [y])
        refused(helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)]), "tensors")

    @case("a model whose output is half the input's size is refused")
    def _():
        refused(_half_size_model(), "gives 64 on axis 2")

    return cases.run()


def _write(parser, args):
    if not args.output:
        parser.error("expected OUT.onnx")
    write_model(args.output)


def main(argv):
    return model_tool.run(
        "make_flownet_model", __doc__, argv,
        arguments=lambda parser: parser.add_argument("output", nargs="?", help="the model file to write"),
        write=_write, check=lambda args: check_model(args.check), self_test=_self_test,
        errors=(CheckError, onnx.checker.ValidationError, onnx.shape_inference.InferenceError, OSError))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
