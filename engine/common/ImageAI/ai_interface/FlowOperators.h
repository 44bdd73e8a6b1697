#pragma once
// The engine's own ONNX Runtime operators, domain "ai.zentiq" version 1: the full-size steps of
// the frame-interpolation graph (tools/make_flownet_model.py) and its block matching, and the
// super-resolution networks' PRelu (tools/ncnn2onnx.py). The runtime's own operators run the
// first as many passes over frame-sized tensors (the matching as 289 shifted copies of the
// picture), and its GridSample splits its work only across channels (three channels on two
// threads leave a third of the time one thread idle); these run each output row once, over the
// session's intra-op threads. The runtime's PRelu takes a branch per value, which a picture's
// activations, changing sign from pixel to pixel, mispredict: four times its time on a flat input.
//
//   UpsampledWarp(image [N,C,H,W], grid [N,h,w,2]) -> [N,C,H,W]
//     the grid upsampled to H x W (linear, corners aligned), then the image sampled there
//     (bicubic, border padding, align_corners 0): Resize and GridSample of opset 16.
//   BilinearWarp(image [N,C,H,W], grid [N,h,w,2]) -> [N,C,h,w]
//     GridSample of opset 16, bilinear, zero padding, align_corners 0.
//   BlockMatch(reference [N,C,h,w], other [N,C,h,w], penalties [2r+1,2r+1]; box) -> [N,2,h,w]
//     per pixel the whole-pixel displacement (dx, dy) within r whose box x box mean (of the
//     pixels inside the picture) of the channels' mean absolute difference, plus its penalty, is
//     lowest; the first in rows of displacements; the other picture's edges repeated.
//   PooledDifference(a [N,C,H,W], b [N,C,H,W]; size) -> [N,1,ceil(H/size),ceil(W/size)]
//     the channels' mean of the mean absolute difference over size x size blocks (the last ones
//     of the pixels inside): Sub, Abs, AveragePool (ceil mode) and ReduceMean.
//   UpsampledBlend(p0, p1, p2, p3 [N,C,H,W], weights [4,1,h,w], offset [1]) -> [N,C,H,W]
//     ((p0 w0 + p1 w1) + p2 w2) + p3 w3 + offset, each weight plane upsampled to H x W (linear,
//     half-pixel centres): Resize, Mul and Add.
//   PRelu(x [N,C,...], slope of C, broadcast to channel axis 1) -> like x
//     x where x > 0, else x * slope: PRelu of a slope per channel, the same numbers. Its
//     output may reuse the input's memory.
//
// The model file carries each as a function of standard operators, so a runtime without these
// kernels inlines the function and computes the same numbers, to float rounding.
//
// Threads: the domain is made once per process, on the first call, and never changes; sessions
// on any thread may use it while the process lives.

struct OrtSessionOptions;

namespace flow_operators {

inline constexpr char kDomain[] = "ai.zentiq";

// Adds the domain to the options; a session made with them runs the kernels. Throws
// Ort::Exception when the runtime refuses the domain.
void AddTo(OrtSessionOptions* options);

}  // namespace flow_operators
