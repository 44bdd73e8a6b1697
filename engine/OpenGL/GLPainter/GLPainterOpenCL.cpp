// OpenCV's OpenCL beside the painter. pocl's CPU device cannot share a GL context, so the context
// is one of OpenCV on the first OpenCL CPU device, bound to this thread, in place of a context made
// from the current GL context.

#include <opencv2/core/ocl.hpp>

#include <memory>
#include <string>

#include "Base/LogSink.h"
#include "OpenGL/GLPainter/GLPainter.h"

namespace {
// Sets up OpenCL for the painter, reports whether it can be used and gives it back.
// InitOpenCLContext() goes through haveOpenCL, a CPU context, the binding to the thread and
// useOpenCL, stops at the first that fails, and records the outcome in the OpenCLInfo behind
// openCL_. OpenCLContext() and IsOpenCLReady() read that record, and ReleaseOpenCLContext() clears
// it so that the set-up can run again. The setUp flag means that an attempt has ended, not that it
// succeeded.
constexpr const char* kGLPainterOpenCLTag = "OpenGL/GLPainter/GLPainterOpenCL";

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

std::string DeviceBlock(const std::string& head, const cv::ocl::Device& device) {
  std::string block = head + device.name() + "\n";
  block += "  version: " + device.version() + "\n";
  block += "  vendorName: " + device.vendorName() + "\n";
  block += "  OpenCL_C_Version: " + device.OpenCL_C_Version() + "\n";
  block += "  OpenCLVersion: " + device.OpenCLVersion() + "\n";
  block += "  driverVersion: " + device.driverVersion() + "\n";
  block += std::string("  isAMD: ") + TrueFalse(device.isAMD()) + "\n";
  block += std::string("  isIntel: ") + TrueFalse(device.isIntel()) + "\n";
  block += std::string("  isNVidia: ") + TrueFalse(device.isNVidia()) + "\n";
  return block;
}

// The report of every device of the context: "No OpenCL device" when it has none.
std::string OpenCLDeviceReport(const cv::ocl::Context& context) {
  // Survives only when ndevices() is 0; otherwise the first pass replaces it with the heading,
  // followed by a block that starts with "(0): ".
  std::string report = "No OpenCL device";
  for (size_t i = 0; i < context.ndevices(); ++i) {
    if (i == 0) report = "Foreach All Devices:\n";
    report += DeviceBlock("(" + std::to_string(i) + "): ", context.device(i));
  }
  return report;
}
}  // namespace

struct OpenCLInfo {
  bool setUp = false;
  bool haveOpenCL = false;
  bool useOpenCL = false;
  bool haveAmdBlas = false;
  bool haveAmdFft = false;
  std::shared_ptr<cv::ocl::Context> context;

  // Needs a non-null context. The Context object itself is released before the pointer is dropped,
  // so anyone still holding a pointer from OpenCLContext() shares the released object.
  void Release() {
    context->release();
    context.reset();
    setUp = haveOpenCL = useOpenCL = haveAmdBlas = haveAmdFft = false;
  }

  // If OpenCL was found but turned out unusable, Release() is skipped and the shared_ptr member
  // simply drops its own share.
  ~OpenCLInfo() {
    if (setUp && haveOpenCL && useOpenCL && context) Release();
  }
};

// OpenCLInfo is complete here, so the shared_ptr captures its destructor, and code that knows only
// a forward declaration can still hold and drop the pointer.
std::shared_ptr<OpenCLInfo> NewOpenCLInfo() { return std::make_shared<OpenCLInfo>(); }

bool GLPainter::InitOpenCLContext() {
  OpenCLInfo& info = *openCL_;
  // A repeated call returns false even after a success; IsOpenCLReady() is the way to ask for the
  // state.
  if (info.setUp) return false;

  info.haveOpenCL = cv::ocl::haveOpenCL();
  LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "HaveOpenCL: %s", TrueFalse(info.haveOpenCL));
  info.useOpenCL = false;
  if (!info.haveOpenCL) {
    info.setUp = true;
    LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]cv::ocl::haveOpenCL() return: %s",
             TrueFalse(false));
    return false;
  }

  try {
    cv::ocl::Context context = cv::ocl::Context::create(":CPU:");
    // The absence of a CPU device shows as an empty context, not as an exception. Throwing here
    // sends it down the same path as a failing OpenCV call: setUp becomes true, info.context stays
    // null and the caller gets false.
    if (context.ptr() == nullptr || context.ndevices() == 0) {
      CV_Error(cv::Error::OpenCLInitError, "no OpenCL CPU device");
    }
    // What a context made from GL would do: this thread's OpenCV calls run on it from now on.
    cv::ocl::OpenCLExecutionContext::create(context, context.device(0)).bind();
    info.context = std::make_shared<cv::ocl::Context>(context);
  } catch (const cv::Exception& e) {
    info.setUp = true;
    LogPrint(LOG_WARN, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]cv::ogl::ocl::initializeContextFromGL() Exception: %s\n%s",
             e.err.c_str(), e.what());
    return false;
  }

  LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]%s", OpenCLDeviceReport(*info.context).c_str());

  try {
    // Asked after the bind, because the answer depends on the context this thread runs on. If it
    // throws or says false, info.context stays filled, and ReleaseOpenCLContext() can still clear
    // it.
    info.useOpenCL = cv::ocl::useOpenCL();
  } catch (const cv::Exception& e) {
    info.setUp = true;
    LogPrint(LOG_WARN, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]cv::ocl::useOpenCL() Exception: %s\n%s",
             e.err.c_str(), e.what());
    return false;
  }
  LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]UseOpenCL: %s", TrueFalse(info.useOpenCL));
  if (!info.useOpenCL) {
    info.setUp = true;
    LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]cv::ocl::useOpenCL() return: %s",
             TrueFalse(false));
    return false;
  }

  // Serves the log alone; the painter keeps using info.context.
  const cv::ocl::Context& fallback = cv::ocl::Context::getDefault();
  const std::string defaultDevice = fallback.empty()
                                        ? std::string("Default OpenCL Device: No OpenCL device")
                                        : DeviceBlock("Default OpenCL Device: ", fallback.device(0));
  LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]%s", defaultDevice.c_str());

  info.haveAmdBlas = cv::ocl::haveAmdBlas();
  info.haveAmdFft = cv::ocl::haveAmdFft();
  LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter]HaveAmdBlas: %s, \nHaveAmdFft: %s", TrueFalse(info.haveAmdBlas),
           TrueFalse(info.haveAmdFft));

  info.setUp = true;
  LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]initializeContextFromGL() init success!");
  return true;
}

bool GLPainter::ReleaseOpenCLContext() {
  if (!openCL_ || !openCL_->setUp || !openCL_->context) return false;
  openCL_->Release();
  LogPrint(LOG_INFO, kGLPainterOpenCLTag, __LINE__, "[GLPainter][InitOpenCLContext]ReleaseOpenCLContext() release success!");
  return true;
}

std::shared_ptr<cv::ocl::Context> GLPainter::OpenCLContext() const {
  return openCL_ ? openCL_->context : nullptr;
}

// Stricter than a non-null OpenCLContext(), which is also returned when useOpenCL() said no.
bool GLPainter::IsOpenCLReady() const {
  return openCL_ && openCL_->setUp && openCL_->haveOpenCL && openCL_->useOpenCL;
}
