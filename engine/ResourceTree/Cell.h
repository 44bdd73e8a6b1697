#pragma once
// Cell: the base node of every tree of the resource library. A node has a title, an identifier,
// a visibility flag, a weak link to its owner and an ordered list of children held by shared
// pointers; it writes its subtree to JSON and reads it back, creating children through
// CreateChild of its own kind, and announces title and visibility changes through two senders.
//
// Positions are unsigned 64-bit indexes from 0; kNoPosition (all ones, -1 when printed signed)
// is "not there" for look-ups and "at the end" for Append and ChangeOwner.
//
// Threads: any thread may call anything. Each member group has its own plain mutex; readers get
// copies. Lock order inside a node: title, owner, identifier, children; a parent's locks may be
// held while a child's are taken, never the reverse. Events are sent on the calling thread after
// the node's locks are released. VisitChildren and Sort hold the children lock while their
// callback runs: the callback must not call operations of the same node that take it.
// Ownership: a node owns its children; a child refers to its owner weakly. The operations that
// pass the node's own pointer on (SetTitle/SetVisible with notify, Append, ChangeOwner, Insert,
// IndexInOwner) need a node owned by a shared pointer and otherwise throw std::bad_weak_ptr.
// Errors: CellException with the operation's name.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/SerializationBase.h"

class Cell;

// The event of a title change (and the base of the other node events). child is empty in every
// event the tree itself sends.
class CellEventParams : public EventParams {
 public:
  CellEventParams(const std::shared_ptr<Cell>& node, const std::shared_ptr<Cell>& child)
      : node(node), child(child) {}

  std::shared_ptr<Cell> node;
  std::shared_ptr<Cell> child;
};

class VisibleEventParams : public CellEventParams {
 public:
  VisibleEventParams(const std::shared_ptr<Cell>& node, bool visible) : CellEventParams(node, nullptr), visible(visible) {}

  bool visible;
};

// Part of the node vocabulary; nothing in the tree sends it.
class SubCellEventParams : public CellEventParams {
 public:
  SubCellEventParams(int32_t kind, const std::shared_ptr<Cell>& node, const std::shared_ptr<Cell>& child)
      : CellEventParams(node, child), kind(kind) {}

  int32_t kind;
  int64_t firstPosition = -1;
  int64_t secondPosition = -1;
};

// A node's existence flag changed (file nodes and folders of the library).
class ExitsEventParams : public CellEventParams {
 public:
  ExitsEventParams(const std::shared_ptr<Cell>& node, bool exists) : CellEventParams(node, nullptr), exists(exists) {}

  bool exists;
};

std::shared_ptr<CellEventParams> MakeCellEventParams(const std::shared_ptr<Cell>& node, const std::shared_ptr<Cell>& child);
std::shared_ptr<SubCellEventParams> MakeSubCellEventParams(int32_t kind, const std::shared_ptr<Cell>& node,
                                                           const std::shared_ptr<Cell>& child);

class Cell : public SerializationBase, public std::enable_shared_from_this<Cell> {
 public:
  static constexpr uint64_t kNoPosition = ~uint64_t{0};
  using Comparator = std::function<bool(std::shared_ptr<Cell>, std::shared_ptr<Cell>)>;

  // An empty identifier is replaced by a fresh one.
  explicit Cell(const std::string& uuid);
  // Title and children (cloned, with fresh identifiers and no owner link) of other; a fresh
  // identifier, visible, no owner, new senders.
  Cell(const Cell& other);
  Cell& operator=(const Cell&) = delete;
  ~Cell() override;

  // {"type", "title", "uuid", "cells"}; "cells" only when there are children.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads title and identifier, then appends the stored children after the present ones.
  void Unserialize(const rapidjson::Value& value) override;
  // A copy of this node of the same kind, stored in out and returned.
  virtual std::shared_ptr<Cell> Clone(std::shared_ptr<Cell>& out) = 0;
  // The kind's saved "type".
  virtual std::string TypeName() const = 0;
  // With notify, sends a CellEventParams through the title sender even when nothing changed.
  virtual void SetTitle(const std::string& title, bool notify);
  virtual void SetUUID(const std::string& uuid);
  // An unchanged flag does nothing; a change with notify sends a VisibleEventParams.
  virtual void SetVisible(bool visible, bool notify);
  // Leaves the present owner's list and enters owner's at position. The owner must not be this
  // node or one of its descendants; that is not checked.
  virtual void ChangeOwner(const std::shared_ptr<Cell>& owner, uint64_t position);
  virtual void Append(const std::shared_ptr<Cell>& child);
  // Inserts before the child at position; past the end it appends and writes the position taken
  // back. Does not take the child out of a former owner's list.
  virtual void Insert(const std::shared_ptr<Cell>& child, uint64_t& position);
  // A node that is not a child only logs a warning.
  virtual void Remove(const std::shared_ptr<Cell>& child);
  // Empties the list; the former children keep their owner link.
  virtual void Clear();
  virtual void MoveToFront(const std::shared_ptr<Cell>& child);
  virtual void MoveToBack(const std::shared_ptr<Cell>& child);
  virtual void MoveUp(const std::shared_ptr<Cell>& child);
  virtual void MoveDown(const std::shared_ptr<Cell>& child);
  // Moves the child so that it ends at position; a position past the end puts it last.
  virtual void AdjustOrder(const std::shared_ptr<Cell>& child, uint64_t position);
  virtual void Swap(const std::shared_ptr<Cell>& a, const std::shared_ptr<Cell>& b);
  virtual void Exchange(uint64_t i, uint64_t j);
  // Not stable.
  virtual void Sort(const Comparator& less);
  // A new empty child of the kind named by type when this kind accepts it, stored in out;
  // otherwise out untouched. Returns out's value.
  virtual std::shared_ptr<Cell> CreateChild(const std::string& type, std::shared_ptr<Cell>& out) = 0;

  std::string GetTitle() const;
  std::string GetUUID() const;
  bool IsVisible() const;
  std::shared_ptr<Cell> GetOwner() const;
  std::vector<std::shared_ptr<Cell>> GetChildren() const;
  uint64_t Count() const;
  // Empty when position is not less than Count().
  std::shared_ptr<Cell> GetChild(uint64_t position) const;
  std::shared_ptr<EventManagerSender> GetTitleEventManager() const { return titleSender_; }
  std::shared_ptr<EventManagerSender> GetVisibleEventManager() const { return visibleSender_; }

  // kNoPosition when child is not a child.
  uint64_t Find(const std::shared_ptr<Cell>& child) const;
  uint64_t IndexInOwner() const;
  // Stops after the first call that returns false.
  void VisitChildren(const std::function<bool(std::shared_ptr<Cell>)>& callback) const;

 protected:
  // Find without the lock or the empty-pointer check, for callers holding childrenMutex_.
  uint64_t IndexOfLocked(const std::shared_ptr<Cell>& child) const;

 private:
  void SetOwnerLink(const std::weak_ptr<Cell>& owner);

  mutable std::mutex titleMutex_;
  std::string title_;
  // Guards children_. Held while a child's owner lock or title lock is taken.
  mutable std::mutex childrenMutex_;
  std::vector<std::shared_ptr<Cell>> children_;  // display order; each child at most once
  mutable std::mutex ownerMutex_;
  std::weak_ptr<Cell> owner_;
  mutable std::mutex uuidMutex_;
  std::string uuid_;
  mutable std::mutex visibleMutex_;
  bool visible_ = true;
  // Never replaced after construction.
  const std::shared_ptr<EventManagerSender> titleSender_;
  const std::shared_ptr<EventManagerSender> visibleSender_;
};

// The node as the kind T, sharing ownership; empty when node is empty or not a T.
template <typename T>
std::shared_ptr<T> CellToOtherPtr(const std::shared_ptr<Cell>& node) {
  return std::dynamic_pointer_cast<T>(node);
}
