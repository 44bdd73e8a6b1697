#pragma once
// This process's memory as /proc/self/status has it, for the memory benchmarks.

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A field of /proc/self/status ("VmRSS:", "VmHWM:", ...) in MiB; 0 when it cannot be read.
inline double StatusMiB(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  double kib = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, field, length) == 0) kib = std::atof(line + length);
  std::fclose(status);
  return kib / 1024.0;
}
