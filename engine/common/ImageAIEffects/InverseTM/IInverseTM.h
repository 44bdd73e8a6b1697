#pragma once
// The interface of the inverse tone mapping (SDR to HDR) effect; tasks use it to recognise the
// effect (a dynamic cast from Effect).

class IInverseTM {
 public:
  virtual ~IInverseTM() = default;
};
