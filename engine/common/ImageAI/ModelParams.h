#pragma once
// ModelParams: what a caller wants of a model: its category and the chosen value of each of
// the category's options (such as "style" and "scale").

#include <map>
#include <string>

struct ModelParams {
  std::map<std::string, std::string> options;
  std::string category;
};
