#pragma once
// The abstract base of undoable commands. Execute(true) runs once right after the command is
// made; Unexecute and Execute(false) then alternate as the user undoes and redoes.

#include <string>

#include "Base/SerializationBase.h"

class CBaseCommand : public SerializationBase {
 public:
  CBaseCommand() = default;
  ~CBaseCommand() override = default;

  virtual bool Execute(bool firstTime) = 0;
  virtual bool Unexecute() = 0;
  // The command's display name.
  virtual std::string GetName() = 0;
  virtual std::string Description() = 0;
};
