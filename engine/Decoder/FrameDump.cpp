/*
 * Turns a picture into a numbered PNG in two passes: floating-point pixels first become 16-bit,
 * then the channel order is swapped for OpenCV's writer. The shared counter keeps names within one
 * process apart.
 */
#include "Decoder/FrameDump.h"

#include <atomic>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

std::atomic<int> dumpCounter{0};

}  // namespace

std::string DefaultDumpFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";
  return folder.string() + "/";
}

std::string MakeDumpPath(const std::string& name, const std::string& folder) {
  std::string base = name.empty() ? std::string("undefined") : name;
  std::string directory = folder.empty() ? DefaultDumpFolder() : folder;
  int number = dumpCounter.fetch_add(1);
  // The parts are joined without a separator, so a given folder has to end with "/": "/tmp/a" and
  // "mask" give "/tmp/amask0.png" at number 0.
  return directory + base + std::to_string(number) + ".png";
}

void WriteDumpImage(const cv::Mat& mat, const std::string& name, const std::string& folder) {
  cv::Mat image = mat;
  switch (image.type()) {
    case CV_16FC4:
    case CV_16FC3:
    case CV_32FC4:
    case CV_32FC3: {
      cv::Mat deep;
      // Keeps the channel count and saturates: 0.25 becomes 16384, and anything above 1.0 becomes
      // 65535. Writing to a separate Mat leaves the caller's pixels untouched.
      image.convertTo(deep, CV_16U, 65535.0);
      image = deep;
      break;
    }
    default:
      break;
  }
  std::string path = MakeDumpPath(name, folder);
  if (image.empty() || path.empty()) return;

  cv::Mat output;
  switch (image.type()) {
    case CV_8UC1:
      output = image;
      break;
    case CV_8UC3:
    case CV_16UC3:
      cv::cvtColor(image, output, cv::COLOR_RGB2BGR);
      break;
    case CV_8UC4:
    case CV_16UC4:
      cv::cvtColor(image, output, cv::COLOR_RGBA2BGRA);
      break;
    default:
      return;
  }
  cv::imwrite(path, output);
}
