// The undoable front ends of the block attribute and its continuous edit. Each front end makes
// its change at once and hands back a CopyBlockAttributeCmd holding a snapshot of the state
// before; the caller executes it once (which only announces the change) and keeps it.

#include <utility>

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/CopyBlockAttributeCmd.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"

namespace {

std::shared_ptr<AttributeEvent> MarkedEvent() {
  auto event = std::make_shared<AttributeEvent>();
  event->MarkAll();
  return event;
}

}  // namespace

template <typename Transfer>
std::shared_ptr<AttributeCommand> BlockAttribute::MakeCommand(Transfer&& transfer,
                                                              std::shared_ptr<AttributeEvent> event,
                                                              const char* reason) {
  auto snapshot = std::dynamic_pointer_cast<BlockAttribute>(Clone(nullptr));
  bool changed = false;
  try {
    changed = transfer();
  } catch (const SerializationException&) {
    // Saved JSON is refused before the transfer changes anything.
    throw;
  } catch (...) {
    // The snapshot puts back whatever the failed transfer had changed.
    DoCopy(snapshot);
    throw;
  }
  if (!changed) return nullptr;
  return std::make_shared<CopyBlockAttributeCmd>(eventManager, std::move(event), shared_from_this(),
                                                 std::move(snapshot), reason);
}

std::shared_ptr<AttributeCommand> BlockAttribute::Reset() {
  auto event = MarkedEvent();
  return MakeCommand([this, event] { return DoReset(event); }, event, "BlockAttribute::Reset");
}

std::shared_ptr<AttributeCommand> BlockAttribute::Copy(std::shared_ptr<IBlockAttribute> source) {
  return MakeCommand([this, &source] { return DoCopy(source); }, MarkedEvent(), "BlockAttribute::Copy");
}

std::shared_ptr<AttributeCommand> BlockAttribute::ValueCopy(std::shared_ptr<IBlockAttribute> source) {
  return MakeCommand([this, &source] { return DoValueCopy(source); }, MarkedEvent(), "BlockAttribute::ValueCopy");
}

std::shared_ptr<AttributeCommand> BlockAttribute::Replace(std::shared_ptr<IBlockAttribute> source) {
  return MakeCommand([this, &source] { return DoReplace(source); }, MarkedEvent(), "BlockAttribute::Replace");
}

std::shared_ptr<AttributeCommand> BlockAttribute::Replace(std::shared_ptr<Resource> resource,
                                                          const rapidjson::Value& value) {
  return MakeCommand([this, &resource, &value] { return DoReplace(resource, value); }, MarkedEvent(),
                     "BlockAttribute::Replace");
}

void BlockAttribute::BeginContinuousSetting(const std::string& name) {
  std::shared_ptr<BlockAttribute> snapshot;
  auto open = std::dynamic_pointer_cast<CopyBlockAttributeCmd>(continuousCommand);
  if (open) {
    // The unfinished edit's snapshot is the state before the user began, so it is kept.
    const std::string openReason = open->Reason();
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Last continous setting is not finished: %s, new: %s", openReason.c_str(),
             name.c_str());
    snapshot = open->GetOtherState();
  } else {
    snapshot = std::dynamic_pointer_cast<BlockAttribute>(Clone(nullptr));
  }
  continuousCommand =
      std::make_shared<CopyBlockAttributeCmd>(eventManager, MarkedEvent(), shared_from_this(), snapshot, name);
}

std::shared_ptr<AttributeCommand> BlockAttribute::EndContinuousSetting(bool keep) {
  if (!continuousCommand) return nullptr;
  std::shared_ptr<AttributeCommand> command = std::move(continuousCommand);
  continuousCommand.reset();
  if (keep) return command;
  command->Unexecute();
  return nullptr;
}
