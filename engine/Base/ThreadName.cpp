#include "Base/ThreadName.h"

#include <pthread.h>

#include <cstddef>

namespace {
// TASK_COMM_LEN is 16 including the terminating zero.
constexpr std::size_t kMaxKernelNameBytes = 15;

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

std::string KernelThreadName(const std::string& name) {
  std::string cut = name.substr(0, name.find('\0'));
  if (cut.size() <= kMaxKernelNameBytes) return cut;
  std::size_t end = kMaxKernelNameBytes;
  // Back off to the lead byte of the character that straddles the limit.
  while (end > 0 && IsUtf8Continuation(static_cast<unsigned char>(cut[end]))) --end;
  cut.resize(end);
  return cut;
}

void SetCurrentThreadName(const std::string& name, std::thread* thread) {
  std::string kernelName = KernelThreadName(name);
  pthread_t handle = thread != nullptr ? thread->native_handle() : pthread_self();
  (void)pthread_setname_np(handle, kernelName.c_str());
}
