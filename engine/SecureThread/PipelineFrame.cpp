#include "SecureThread/PipelineFrame.h"

namespace Pipeline {

Frame::Frame(bool flag) : flag_(flag) {}

Frame::~Frame() = default;

bool Frame::GetFlag() const { return flag_; }

void Frame::SetFlag(bool flag) { flag_ = flag; }

}  // namespace Pipeline
