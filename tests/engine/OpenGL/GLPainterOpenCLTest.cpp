/*
 * These tests drive the life of the painter's OpenCL context: set-up, real work on the device,
 * release, a new set-up, and a runtime that is switched off. InitOpenCLContext returns true only
 * when it makes the context, so a repeated call returns false while IsOpenCLReady still tells the
 * actual state. Much of the evidence is in the log, so a LogCapture has to exist before the call
 * it watches.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "GLTestSupport.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {

using GLPainterOpenCLTest = GLTest;

// Counts lines and not occurrences: a line that holds the text twice adds one.
int CountOf(const std::vector<LogCapture::Line>& lines, const std::string& text) {
  int count = 0;
  for (const auto& line : lines) count += line.text.find(text) != std::string::npos;
  return count;
}

TEST_F(GLPainterOpenCLTest, SetUpOnTheCpuDeviceRunsKernelsAndHappensOnce) {
  GLPainter* painter = device_->Painter();
  EXPECT_FALSE(painter->IsOpenCLReady());
  EXPECT_EQ(painter->OpenCLContext(), nullptr);

  LogCapture log;
  ASSERT_TRUE(painter->InitOpenCLContext());
  EXPECT_TRUE(painter->IsOpenCLReady());
  // Holding the shared pointer keeps the context alive for the device reference taken from it
  // below.
  std::shared_ptr<cv::ocl::Context> context = painter->OpenCLContext();
  ASSERT_NE(context, nullptr);
  ASSERT_GE(context->ndevices(), 1u);
  const cv::ocl::Device& cpu = context->device(0);
  // The device type is a bit mask, so only the CPU bit is compared.
  EXPECT_EQ(cpu.type() & cv::ocl::Device::TYPE_CPU, cv::ocl::Device::TYPE_CPU);

  const std::vector<LogCapture::Line> lines = log.Lines();
  EXPECT_EQ(CountOf(lines, "HaveOpenCL: True"), 1);
  EXPECT_EQ(CountOf(lines, "[GLPainter][InitOpenCLContext]Foreach All Devices:\n(0): " + cpu.name() + "\n"), 1);
  EXPECT_EQ(CountOf(lines, "  vendorName: " + cpu.vendorName() + "\n"), 2);  // the list and the default
  EXPECT_EQ(CountOf(lines, "Default OpenCL Device: " + cpu.name() + "\n"), 1);
  EXPECT_EQ(CountOf(lines, "  isNVidia: False"), 2);
  EXPECT_EQ(CountOf(lines, "[GLPainter][InitOpenCLContext]UseOpenCL: True"), 1);
  EXPECT_EQ(CountOf(lines, "[GLPainter]HaveAmdBlas: "), 1);
  EXPECT_EQ(CountOf(lines, "initializeContextFromGL() init success!"), 1);

  // A kernel of our own proves the work ran on the device, the library call that it matches the
  // CPU path.
  cv::Mat source(37, 53, CV_8UC1);
  cv::randu(source, 0, 256);
  // The UMat is a view of the data in source, so source has to outlive it.
  cv::UMat device = source.getUMat(cv::ACCESS_READ);
  cv::UMat inverted(source.size(), CV_8UC1);
  cv::ocl::ProgramSource program(
      "__kernel void invert(__global const uchar* src, int srcStep, int srcOffset, int rows, int cols,"
      " __global uchar* dst, int dstStep, int dstOffset) {"
      " int x = get_global_id(0); int y = get_global_id(1);"
      " if (x < cols && y < rows) dst[dstOffset + y * dstStep + x] = 255 - src[srcOffset + y * srcStep + x]; }");
  cv::ocl::Kernel kernel("invert", program);
  ASSERT_FALSE(kernel.empty());
  // ReadOnly passes the pointer, step, offset, rows and columns, and WriteOnlyNoSize only the
  // pointer, step and offset. The order has to match the parameter list of the kernel.
  kernel.args(cv::ocl::KernelArg::ReadOnly(device), cv::ocl::KernelArg::WriteOnlyNoSize(inverted));
  size_t global[2] = {static_cast<size_t>(source.cols), static_cast<size_t>(source.rows)};
  // The last argument makes the call wait for the kernel to finish, so the result can be read at
  // once.
  ASSERT_TRUE(kernel.run(2, global, nullptr, true));
  cv::Mat expectedInverse;
  // For bytes 255 - x equals the bitwise complement, so the difference must be exactly 0.
  cv::bitwise_not(source, expectedInverse);
  EXPECT_EQ(cv::norm(inverted.getMat(cv::ACCESS_READ), expectedInverse, cv::NORM_INF), 0.0);

  cv::Mat photo(64, 80, CV_32FC3);
  cv::randu(photo, 0.0f, 1.0f);
  cv::UMat blurredOnDevice;
  cv::GaussianBlur(photo.getUMat(cv::ACCESS_READ), blurredOnDevice, cv::Size(5, 5), 1.2);
  cv::Mat blurredOnHost;
  cv::GaussianBlur(photo, blurredOnHost, cv::Size(5, 5), 1.2);
  // Device and host may round floats differently, so a small difference is allowed here.
  EXPECT_LT(cv::norm(blurredOnDevice.getMat(cv::ACCESS_READ), blurredOnHost, cv::NORM_INF), 1e-5);

  LogCapture second;
  // False here means that there was nothing left to do, as the ready state below confirms, and the
  // call must not log again.
  EXPECT_FALSE(painter->InitOpenCLContext());
  EXPECT_TRUE(second.Lines().empty());
  EXPECT_TRUE(painter->IsOpenCLReady());
}

TEST_F(GLPainterOpenCLTest, ReleaseEmptiesTheContextAndAllowsANewSetUp) {
  GLPainter* painter = device_->Painter();
  EXPECT_FALSE(painter->ReleaseOpenCLContext());  // nothing set up
  ASSERT_TRUE(painter->InitOpenCLContext());
  {
    // The capture is limited to this block so that it sees the release alone.
    LogCapture log;
    EXPECT_TRUE(painter->ReleaseOpenCLContext());
    EXPECT_TRUE(log.Contains("[GLPainter][InitOpenCLContext]ReleaseOpenCLContext() release success!", LOG_INFO));
  }
  EXPECT_FALSE(painter->ReleaseOpenCLContext());
  EXPECT_EQ(painter->OpenCLContext(), nullptr);
  EXPECT_FALSE(painter->IsOpenCLReady());
  // After a release the set-up must start over and return true, not report itself as already done.
  EXPECT_TRUE(painter->InitOpenCLContext());
  EXPECT_TRUE(painter->IsOpenCLReady());
}

// OpenCV reads the switch once per process, so the check runs in a fresh one.
TEST_F(GLPainterOpenCLTest, DisabledRuntimeEndsTheSetUpAtTheFirstQuery) {
  // In this style the child runs the test binary again from the start, so it does not inherit a
  // switch OpenCV has already read in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GLPainter* painter = device_->Painter();
  // The child folds its checks into the exit status, 0 if all hold, because failures recorded
  // there would not reach the parent. A failed set-up also counts as done: the second call returns
  // false and logs nothing.
  EXPECT_EXIT(
      {
        setenv("OPENCV_OPENCL_RUNTIME", "disabled", 1);
        LogCapture log;
        const bool made = painter->InitOpenCLContext();
        const bool logged = log.Contains("HaveOpenCL: False", LOG_INFO) &&
                            log.Contains("[GLPainter][InitOpenCLContext]cv::ocl::haveOpenCL() return: False", LOG_INFO);
        const bool state = !painter->IsOpenCLReady() && painter->OpenCLContext() == nullptr;
        LogCapture again;
        const bool once = !painter->InitOpenCLContext() && again.Lines().empty();
        _exit(!made && logged && state && once ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
