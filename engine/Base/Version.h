#pragma once
// A dotted version of one to four non-negative components. -1 marks an absent component, and an
// absent one is followed only by absent ones. In comparisons an absent component matches anything
// (1.2 == 1.2.7). Invalid input throws VersionException.

#include <cstdint>
#include <string>

class Version {
 public:
  // Parses up to four dot-separated numbers (std::stoi rules per piece: "1.2b" is 1.2).
  explicit Version(const std::string& text);
  explicit Version(int major);  // major > 0
  // Every given component >= 0 and at least one > 0.
  Version(int major, int minor);
  Version(int major, int minor, int patch);
  Version(int major, int minor, int patch, int build);
  Version(const Version&) = default;
  Version& operator=(const Version&) = default;

  // At most count components; empty when major is absent or count <= 0.
  std::string ToString(int count) const;

  bool operator==(const Version& other) const;
  bool operator<(const Version& other) const;
  bool operator>(const Version& other) const;
  bool operator<=(const Version& other) const;
  bool operator>=(const Version& other) const;

  int32_t Major() const { return major_; }
  int32_t Minor() const { return minor_; }
  int32_t Patch() const { return patch_; }
  int32_t Build() const { return build_; }

 private:
  int32_t major_ = -1;
  int32_t minor_ = -1;
  int32_t patch_ = -1;
  int32_t build_ = -1;
};
