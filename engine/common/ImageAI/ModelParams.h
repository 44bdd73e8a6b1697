#pragma once
// ModelParams: what a caller wants of a model: its category and the chosen value of each of
// the category's options (such as "style" and "scale"). The option "resolution" is never stored.

#include <map>
#include <string>

struct ModelParams {
  std::map<std::string, std::string> options;
  std::string category;

  // The integer scale of the "scale" option ("x4" gives 4); 1 without the option or a number.
  int Scale() const;
  // The value of the option, or "" when it is absent.
  std::string Param(const std::string& name) const;
};

// The scale of a bare option value: its first character dropped, the leading decimal integer of
// the rest, at least 1.
int ScaleFromText(const std::string& text);
