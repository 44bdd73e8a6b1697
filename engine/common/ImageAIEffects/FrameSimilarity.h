#pragma once
// How alike two frames are, for the scene-cut tests of the HDR and frame-interpolation
// effects: the share of the first frame's ORB keypoints that find a clear partner in the
// second, and the mean structural similarity (Gaussian-window SSIM) of channel 0. Both take
// small grey renderings of equal size.

#include <memory>

class CVFrame;
class Effect;

float GetORB(const Effect* effect, const std::shared_ptr<CVFrame>& first, const std::shared_ptr<CVFrame>& second);
float GetSSIM(const Effect* effect, const std::shared_ptr<CVFrame>& first, const std::shared_ptr<CVFrame>& second);
