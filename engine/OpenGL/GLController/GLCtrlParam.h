#pragma once
// Per-control parameters the host hands the controller, keyed by the control's name. The
// controller never looks inside a GLCtrlParam.
// Threads: value map; the controller guards its copy with its own lock.

#include <map>
#include <memory>
#include <string>

class GLCtrlParam {
 public:
  virtual ~GLCtrlParam() = default;
};

class GLCtrlParamMap : public std::map<std::string, std::shared_ptr<GLCtrlParam>> {
 public:
  // A copy of the stored pointer; empty when the key is absent.
  std::shared_ptr<GLCtrlParam> Get(std::string key) const {
    auto it = find(key);
    return it == end() ? nullptr : it->second;
  }
};

// A creation request offered to the controls (a guide line dragged into the view, say).
class GLCreateInfo {
 public:
  virtual ~GLCreateInfo() = default;
};
