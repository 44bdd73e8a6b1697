#include "ResourceTree/Cell.h"

#include <algorithm>

#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Base/ValueJson.h"

namespace {

// The start of a node's compact JSON, for messages about a record that cannot be read.
std::string Excerpt(const rapidjson::Value& value) {
  std::string text = CompactJsonText(value);
  if (text.size() > 128) text.resize(128);
  return text;
}

long Signed(uint64_t position) { return static_cast<long>(position); }

}  // namespace

std::shared_ptr<CellEventParams> MakeCellEventParams(const std::shared_ptr<Cell>& node, const std::shared_ptr<Cell>& child) {
  return std::make_shared<CellEventParams>(node, child);
}

std::shared_ptr<SubCellEventParams> MakeSubCellEventParams(int32_t kind, const std::shared_ptr<Cell>& node,
                                                           const std::shared_ptr<Cell>& child) {
  return std::make_shared<SubCellEventParams>(kind, node, child);
}

Cell::Cell(const std::string& uuid)
    : uuid_(uuid.empty() ? GenerateUUID() : uuid),
      titleSender_(CreateEventManager<EventManagerSender>()),
      visibleSender_(CreateEventManager<EventManagerSender>()) {}

Cell::Cell(const Cell& other)
    : SerializationBase(other),
      std::enable_shared_from_this<Cell>(),
      title_(other.GetTitle()),
      uuid_(GenerateUUID()),
      titleSender_(CreateEventManager<EventManagerSender>()),
      visibleSender_(CreateEventManager<EventManagerSender>()) {
  // This node is not shared yet, so the copies cannot be linked to it: they stay ownerless.
  other.VisitChildren([this](std::shared_ptr<Cell> child) {
    std::shared_ptr<Cell> copy;
    child->Clone(copy);
    if (copy) children_.push_back(copy);
    return true;
  });
}

Cell::~Cell() = default;

rapidjson::Value Cell::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  std::lock_guard<std::mutex> titleLock(titleMutex_);
  std::lock_guard<std::mutex> ownerLock(ownerMutex_);
  std::lock_guard<std::mutex> uuidLock(uuidMutex_);
  std::lock_guard<std::mutex> childrenLock(childrenMutex_);
  rapidjson::Value object(rapidjson::kObjectType);
  const std::string type = TypeName();
  object.AddMember("type", rapidjson::Value(type.c_str(), type.size(), allocator), allocator);
  object.AddMember("title", rapidjson::Value(title_.c_str(), title_.size(), allocator), allocator);
  object.AddMember("uuid", rapidjson::Value(uuid_.c_str(), uuid_.size(), allocator), allocator);
  if (!children_.empty()) {
    rapidjson::Value cells(rapidjson::kArrayType);
    for (const auto& child : children_) cells.PushBack(child->Serialize(doc), allocator);
    object.AddMember("cells", cells, allocator);
  }
  return object;
}

void Cell::Unserialize(const rapidjson::Value& value) {
  std::lock_guard<std::mutex> titleLock(titleMutex_);
  std::lock_guard<std::mutex> ownerLock(ownerMutex_);
  std::lock_guard<std::mutex> uuidLock(uuidMutex_);
  if (!value.IsObject() || !value.HasMember("title") || !value["title"].IsString())
    throw CellException("the title field was not found", "Unserialize", __FILE__, __LINE__);
  title_.assign(value["title"].GetString(), value["title"].GetStringLength());
  if (!value.HasMember("uuid") || !value["uuid"].IsString())
    throw CellException("the UUID field was not found", "Unserialize", __FILE__, __LINE__);
  uuid_.assign(value["uuid"].GetString(), value["uuid"].GetStringLength());
  if (!value.HasMember("cells")) return;
  const rapidjson::Value& cells = value["cells"];
  if (!cells.IsArray()) throw CellException("the cells field is not an array", "Unserialize", __FILE__, __LINE__);
  for (const auto& entry : cells.GetArray()) {
    if (!entry.IsObject() || !entry.HasMember("type") || !entry["type"].IsString()) {
      throw CellException(StringFormat("The Type field was not found \n%s\n...\n", Excerpt(value).c_str()),
                          "Unserialize", __FILE__, __LINE__);
    }
    const std::string type = entry["type"].GetString();
    std::shared_ptr<Cell> child;
    CreateChild(type, child);
    if (!child) {
      throw CellException(
          StringFormat("\"%s\" unknown data type \n%s\n...\n", type.c_str(), Excerpt(value).c_str()),
          "Unserialize", __FILE__, __LINE__);
    }
    child->Unserialize(entry);
    Append(child);
  }
}

void Cell::SetTitle(const std::string& title, bool notify) {
  {
    std::lock_guard<std::mutex> lock(titleMutex_);
    title_ = title;
  }
  if (notify) titleSender_->Send(MakeCellEventParams(shared_from_this(), nullptr));
}

void Cell::SetUUID(const std::string& uuid) {
  std::lock_guard<std::mutex> lock(uuidMutex_);
  uuid_ = uuid;
}

void Cell::SetVisible(bool visible, bool notify) {
  {
    std::lock_guard<std::mutex> lock(visibleMutex_);
    if (visible_ == visible) return;
    visible_ = visible;
  }
  if (notify) visibleSender_->Send(std::make_shared<VisibleEventParams>(shared_from_this(), visible));
}

void Cell::ChangeOwner(const std::shared_ptr<Cell>& owner, uint64_t position) {
  if (!owner) throw CellException("owner cannot be null", "ChangeOwner", __FILE__, __LINE__);
  if (std::shared_ptr<Cell> present = GetOwner()) present->Remove(shared_from_this());
  owner->Insert(shared_from_this(), position);
}

void Cell::Append(const std::shared_ptr<Cell>& child) {
  if (!child) throw CellException("invalid object", "Append", __FILE__, __LINE__);
  bool present;
  {
    std::lock_guard<std::mutex> lock(childrenMutex_);
    present = IndexOfLocked(child) != kNoPosition;
  }
  if (present)
    throw CellException(StringFormat("%s has been added", child->GetTitle().c_str()), "Append", __FILE__, __LINE__);
  child->ChangeOwner(shared_from_this(), kNoPosition);
}

void Cell::Insert(const std::shared_ptr<Cell>& child, uint64_t& position) {
  if (!child) throw CellException("invalid object", "Insert", __FILE__, __LINE__);
  std::weak_ptr<Cell> self = weak_from_this();
  if (self.expired()) throw std::bad_weak_ptr();
  std::lock_guard<std::mutex> lock(childrenMutex_);
  if (IndexOfLocked(child) != kNoPosition)
    throw CellException(StringFormat("%s has been added", child->GetTitle().c_str()), "Insert", __FILE__, __LINE__);
  if (position < children_.size()) {
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), child);
  } else {
    position = children_.size();
    children_.push_back(child);
  }
  child->SetOwnerLink(self);
}

void Cell::Remove(const std::shared_ptr<Cell>& child) {
  if (!child) throw CellException("invalid object", "Remove", __FILE__, __LINE__);
  {
    std::lock_guard<std::mutex> lock(childrenMutex_);
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
      children_.erase(it);
      child->SetOwnerLink(std::weak_ptr<Cell>());
      return;
    }
  }
  LogPrint(LOG_WARN, __FILE__, __LINE__, "%s does not exist in %s", child->GetTitle().c_str(), GetTitle().c_str());
}

void Cell::Clear() {
  std::lock_guard<std::mutex> lock(childrenMutex_);
  children_.clear();
}

void Cell::MoveToFront(const std::shared_ptr<Cell>& child) { AdjustOrder(child, 0); }

void Cell::MoveToBack(const std::shared_ptr<Cell>& child) { AdjustOrder(child, Count() - 1); }

void Cell::MoveUp(const std::shared_ptr<Cell>& child) {
  const uint64_t position = Find(child);
  if (position == kNoPosition || position == 0) return;
  Exchange(position, position - 1);
}

void Cell::MoveDown(const std::shared_ptr<Cell>& child) {
  const uint64_t position = Find(child);
  if (position == kNoPosition || position >= Count() - 1) return;
  Exchange(position, position + 1);
}

void Cell::AdjustOrder(const std::shared_ptr<Cell>& child, uint64_t position) {
  if (!child) throw CellException("invalid object", "AdjustOrder", __FILE__, __LINE__);
  {
    std::lock_guard<std::mutex> lock(childrenMutex_);
    if (children_.empty()) throw CellException("unable to complete operation", "AdjustOrder", __FILE__, __LINE__);
    const uint64_t present = IndexOfLocked(child);
    if (present != kNoPosition) {
      if (present == position) return;
      children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(present));
      const uint64_t target = std::min<uint64_t>(position, children_.size());
      children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(target), child);
      return;
    }
  }
  // Titles are read once the children lock is released (lock order: title before children).
  throw CellException(StringFormat("%s does not exist in %s", child->GetTitle().c_str(), GetTitle().c_str()),
                      "AdjustOrder", __FILE__, __LINE__);
}

void Cell::Swap(const std::shared_ptr<Cell>& a, const std::shared_ptr<Cell>& b) { Exchange(Find(a), Find(b)); }

void Cell::Exchange(uint64_t i, uint64_t j) {
  std::lock_guard<std::mutex> lock(childrenMutex_);
  const uint64_t count = children_.size();
  if (i >= count)
    throw CellException(StringFormat("invalid index1 %ld/%ld", Signed(i), Signed(count)), "Exchange", __FILE__, __LINE__);
  if (j >= count)
    throw CellException(StringFormat("invalid index2 %ld/%ld", Signed(j), Signed(count)), "Exchange", __FILE__, __LINE__);
  if (i != j) std::swap(children_[i], children_[j]);
}

void Cell::Sort(const Comparator& less) {
  std::lock_guard<std::mutex> lock(childrenMutex_);
  std::sort(children_.begin(), children_.end(), less);
}

std::string Cell::GetTitle() const {
  std::lock_guard<std::mutex> lock(titleMutex_);
  return title_;
}

std::string Cell::GetUUID() const {
  std::lock_guard<std::mutex> lock(uuidMutex_);
  return uuid_;
}

bool Cell::IsVisible() const {
  std::lock_guard<std::mutex> lock(visibleMutex_);
  return visible_;
}

std::shared_ptr<Cell> Cell::GetOwner() const {
  std::lock_guard<std::mutex> lock(ownerMutex_);
  return owner_.lock();
}

std::vector<std::shared_ptr<Cell>> Cell::GetChildren() const {
  std::lock_guard<std::mutex> lock(childrenMutex_);
  return children_;
}

uint64_t Cell::Count() const {
  std::lock_guard<std::mutex> lock(childrenMutex_);
  return children_.size();
}

std::shared_ptr<Cell> Cell::GetChild(uint64_t position) const {
  std::lock_guard<std::mutex> lock(childrenMutex_);
  return position < children_.size() ? children_[position] : nullptr;
}

uint64_t Cell::Find(const std::shared_ptr<Cell>& child) const {
  if (!child) throw CellException("invalid object", "Find", __FILE__, __LINE__);
  std::lock_guard<std::mutex> lock(childrenMutex_);
  return IndexOfLocked(child);
}

uint64_t Cell::IndexOfLocked(const std::shared_ptr<Cell>& child) const {
  auto it = std::find(children_.begin(), children_.end(), child);
  return it == children_.end() ? kNoPosition : static_cast<uint64_t>(it - children_.begin());
}

uint64_t Cell::IndexInOwner() const {
  std::shared_ptr<Cell> owner = GetOwner();
  if (!owner) return kNoPosition;
  return owner->Find(std::const_pointer_cast<Cell>(shared_from_this()));
}

void Cell::VisitChildren(const std::function<bool(std::shared_ptr<Cell>)>& callback) const {
  std::lock_guard<std::mutex> lock(childrenMutex_);
  for (const auto& child : children_) {
    if (!callback(child)) break;
  }
}

void Cell::SetOwnerLink(const std::weak_ptr<Cell>& owner) {
  std::lock_guard<std::mutex> lock(ownerMutex_);
  owner_ = owner;
}
