/*
 * Undoes and redoes a guide-line change by exchanging one saved set with the control's live set,
 * so the same swap serves both directions.
 */
#include "OpenGL/GLController/RefLineChangeCmd.h"

#include <utility>

#include "OpenGL/GLController/GLRefLineCtrl.h"

// Must be built before the change it records, because the old set is read here.
RefLineChangeCmd::RefLineChangeCmd(GLRefLineCtrl* ctrl)
    : AttributeCommand(nullptr, nullptr, std::string()), link_(ctrl->link_), saved_(ctrl->GetReferenceLineSet()) {}

RefLineChangeCmd::~RefLineChangeCmd() = default;

bool RefLineChangeCmd::Swap() {
  std::shared_ptr<RefLineCtrlLink> link = link_.lock();
  if (!link) return false;
  std::lock_guard<std::mutex> lock(savedMutex_);
  return link->With([this](GLRefLineCtrl& ctrl) {
    ReferenceLineSet current = ctrl.GetReferenceLineSet();
    ctrl.SetReferenceLineSet(saved_);
    saved_ = std::move(current);
  });
}

bool RefLineChangeCmd::Execute(bool firstTime) { return firstTime ? true : Swap(); }

bool RefLineChangeCmd::Unexecute() { return Swap(); }
