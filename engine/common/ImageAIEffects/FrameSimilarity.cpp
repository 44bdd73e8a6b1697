#include "common/ImageAIEffects/FrameSimilarity.h"

#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Base/LogSink.h"
#include "Decoder/CVFrame.h"

namespace {

// Not a score: what the measures answer for inputs their callers never pass.
constexpr float kInvalid = -1.0f;

enum class InputCheck { kOk, kMissingOrSize, kChannels };

InputCheck Check(const std::shared_ptr<CVFrame>& first, const std::shared_ptr<CVFrame>& second) {
  if (!first || !second || !first->HasMat() || !second->HasMat()) return InputCheck::kMissingOrSize;
  if (first->Width() != second->Width() || first->Height() != second->Height()) return InputCheck::kMissingOrSize;
  if (first->GetMat()->channels() != second->GetMat()->channels()) return InputCheck::kChannels;
  return InputCheck::kOk;
}

cv::Ptr<cv::ORB>& Detector() {
  static cv::Ptr<cv::ORB> detector;
  static std::once_flag once;
  std::call_once(once, [] { detector = cv::ORB::create(200, 1.6f, 4, 15, 0, 2, cv::ORB::FAST_SCORE, 21, 10); });
  return detector;
}

// The probes are at most 256 x 256: on the host they cost nothing, while OpenCV's OpenCL path
// (ORB uses it by default) starts its OpenCL runtime on the first call, here pocl with a 16 MB
// buffer for each processor, kept to the end of the process. The choice holds for the thread.
void OnTheHost() { cv::ocl::setUseOpenCL(false); }

cv::Mat Blur(const cv::Mat& image) {
  cv::Mat out;
  cv::GaussianBlur(image, out, cv::Size(11, 11), 1.5, 1.5);
  return out;
}

}  // namespace

float GetORB(const Effect*, const std::shared_ptr<CVFrame>& first, const std::shared_ptr<CVFrame>& second) {
  const InputCheck check = Check(first, second);
  if (check != InputCheck::kOk) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "GetORB: invalid inputs%s.", check == InputCheck::kChannels ? "2" : "");
    return kInvalid;
  }
  OnTheHost();
  cv::Ptr<cv::ORB>& detector = Detector();
  std::vector<cv::KeyPoint> firstPoints, secondPoints;
  cv::Mat firstDescriptors, secondDescriptors;
  detector->detectAndCompute(*first->GetMat(), cv::noArray(), firstPoints, firstDescriptors);
  detector->detectAndCompute(*second->GetMat(), cv::noArray(), secondPoints, secondDescriptors);
  if (firstDescriptors.empty() && secondDescriptors.empty()) return 1.0f;
  if (firstDescriptors.empty() || secondDescriptors.empty()) return 0.001f;

  cv::BFMatcher matcher(cv::NORM_HAMMING, false);
  std::vector<std::vector<cv::DMatch>> matches;
  matcher.knnMatch(firstDescriptors, secondDescriptors, matches, 2);
  size_t retained = 0;
  for (const auto& pair : matches) {
    if (pair.size() < 2) continue;
    if (static_cast<double>(pair[0].distance) < 0.75 * static_cast<double>(pair[1].distance)) ++retained;
  }
  if (firstPoints.empty()) return 1.0f;
  // No clear partner at all means unrelated frames: a score of 0, never "identical".
  return static_cast<float>(retained) / static_cast<float>(firstPoints.size());
}

float GetSSIM(const Effect*, const std::shared_ptr<CVFrame>& first, const std::shared_ptr<CVFrame>& second) {
  const InputCheck check = Check(first, second);
  if (check != InputCheck::kOk) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "GetSSIM: invalid inputs%s.", check == InputCheck::kChannels ? "2" : "");
    return kInvalid;
  }
  OnTheHost();
  constexpr double kC1 = 6.5025, kC2 = 58.5225;
  cv::Mat i1, i2;
  first->GetMat()->convertTo(i1, CV_32F);
  second->GetMat()->convertTo(i2, CV_32F);
  const cv::Mat mu1 = Blur(i1), mu2 = Blur(i2);
  const cv::Mat mu1mu1 = mu1.mul(mu1), mu2mu2 = mu2.mul(mu2), mu1mu2 = mu1.mul(mu2);
  const cv::Mat sigma1 = Blur(i1.mul(i1)) - mu1mu1;
  const cv::Mat sigma2 = Blur(i2.mul(i2)) - mu2mu2;
  const cv::Mat sigma12 = Blur(i1.mul(i2)) - mu1mu2;
  cv::Mat numerator = (2 * mu1mu2 + kC1).mul(2 * sigma12 + kC2);
  cv::Mat denominator = (mu1mu1 + mu2mu2 + kC1).mul(sigma1 + sigma2 + kC2);
  cv::Mat map;
  cv::divide(numerator, denominator, map);
  return static_cast<float>(cv::mean(map)[0]);
}
