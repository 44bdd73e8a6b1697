#pragma once
// Thread names as debuggers, profilers and crash reports show them.

#include <string>
#include <thread>

// Names the given thread, or the calling thread when thread is null. Linux keeps at most 15
// bytes of a thread's name: longer names are cut there, on a UTF-8 character boundary. The
// system's answer is ignored: a thread that cannot be named simply runs unnamed.
void SetCurrentThreadName(const std::string& name, std::thread* thread = nullptr);

// The name as the kernel will hold it: at most 15 bytes, never ending inside a UTF-8 character.
std::string KernelThreadName(const std::string& name);
