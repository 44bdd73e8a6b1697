#pragma once
// Debug picture dumps: numbered PNG files of frames, written on request while debugging.
//
// Threads: any thread; the process-wide dump counter is atomic.

#include <string>

namespace cv {
class Mat;
}

// The folder that dumps go to when none is given; ends with "/".
std::string DefaultDumpFolder();

// folder + name + counter + ".png"; an empty name becomes "undefined" and an empty folder the
// default one. Every call takes the next number of the process-wide counter, which starts at 0.
std::string MakeDumpPath(const std::string& name, const std::string& folder);

// Writes an RGB(A) picture as a PNG: floating-point pictures as 16-bit (scaled by 65535),
// channels swapped to the file's BGR(A) order. Types other than 8-bit grey and 8/16-bit
// RGB(A) are not written; the counter advances all the same.
void WriteDumpImage(const cv::Mat& mat, const std::string& name, const std::string& folder);
