#pragma once
// The base class of every effect object. Effect resources create effects of their type; the
// effect model fills in the rest.

class Effect {
 public:
  virtual ~Effect() = default;
};
