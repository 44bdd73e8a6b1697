#pragma once
// RefLineChangeCmd: the undo record of one finished guide-line change. It holds the set from
// before the change; undo and redo swap it with the control's current set.
//
// The command may outlive its control (the undo history outlives the preview's controller):
// it reaches the control through a RefLineCtrlLink that the control's destructor cuts, after
// which Execute(false) and Unexecute answer false and touch nothing.
// Threads: the undo history's thread; the control's lock serialises the swap with its events.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "OpenGL/GLController/RefLine.h"

class GLRefLineCtrl;

// Runs calls into a control while it lives. Cut (from the control's destructor) waits for a
// call in flight, so it must not run from inside one (no destroying the controller from the
// change callback of an undo).
class RefLineCtrlLink {
 public:
  explicit RefLineCtrlLink(GLRefLineCtrl* ctrl) : ctrl_(ctrl) {}

  template <typename Op>
  bool With(Op op) {
    GLRefLineCtrl* ctrl = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ctrl_) return false;
      ctrl = ctrl_;
      ++inFlight_;
    }
    // No link lock across the call: the control's handlers call commands under their own lock.
    struct Done {
      RefLineCtrlLink* link;
      ~Done() {
        std::lock_guard<std::mutex> lock(link->mutex_);
        if (--link->inFlight_ == 0) link->idle_.notify_all();
      }
    } done{this};
    op(*ctrl);
    return true;
  }

  void Cut() {
    std::unique_lock<std::mutex> lock(mutex_);
    ctrl_ = nullptr;
    idle_.wait(lock, [this] { return inFlight_ == 0; });
  }

 private:
  // Guards ctrl_ and inFlight_; never held while the control runs.
  std::mutex mutex_;
  std::condition_variable idle_;
  GLRefLineCtrl* ctrl_;
  int inFlight_ = 0;
};

class RefLineChangeCmd : public AttributeCommand {
 public:
  // Saves the control's current set.
  explicit RefLineChangeCmd(GLRefLineCtrl* ctrl);
  ~RefLineChangeCmd() override;

  // True and nothing else for the first time (the change was applied live); otherwise the swap.
  bool Execute(bool firstTime) override;
  bool Unexecute() override;
  std::string GetName() override { return "RefLine Changed"; }
  std::string Description() override { return GetName() + Reason(); }

 private:
  bool Swap();

  std::weak_ptr<RefLineCtrlLink> link_;
  std::mutex savedMutex_;  // guards saved_ against two swaps of one command at once
  ReferenceLineSet saved_;
};
