/*
 * Checks the state that nodes, folders and packs hold and what happens to it on change, copy and
 * removal. Each test gets a fresh pack over a real file, and nodes made from it share that pack,
 * so replacing its resource is visible through all of them. Event checks attach a log to the
 * sender of one node, which shows both that an event was sent and that it did not reach a copy.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Decoder/HostImage.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "ResourceTree/ResourceFolder.h"
#include "TreeTestKinds.h"
#include "support/TempFolder.h"

namespace {

class NodeState : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder / "clip.mp4";
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // resource is made.
    std::ofstream(path) << "bytes";
    pack = std::make_shared<PackResource>(std::make_shared<FileResource>(path));
  }

  std::shared_ptr<ProjectResource> Node(const std::string& title = "") {
    // A new node each time over the one shared pack. An empty title leaves the node's initial
    // title alone.
    auto node = std::make_shared<ProjectResource>(pack, "");
    if (!title.empty()) node->SetTitle(title, false);
    return node;
  }

  TempFolder folder;
  std::string path;
  std::shared_ptr<PackResource> pack;
};

}  // namespace

TEST_F(NodeState, SelectionEventsGoThroughEachNodesOwnSenderOnlyOnChange) {
  auto node = Node();
  std::shared_ptr<Cell> cloned;
  node->Clone(cloned);
  auto clone = CellToOtherPtr<ProjectResource>(cloned);
  ASSERT_TRUE(clone);
  // Separate senders matter because a shared one would tell listeners of the clone about changes
  // to the original.
  EXPECT_NE(clone->GetSelectedEventManager(), node->GetSelectedEventManager());
  EXPECT_NE(clone->GetExistsEventManager(), node->GetExistsEventManager());

  EventLog nodeLog, cloneLog;
  nodeLog.Listen(node->GetSelectedEventManager());
  cloneLog.Listen(clone->GetSelectedEventManager());
  node->SetSelected(true, true);
  // The repeat changes nothing and must send nothing, so one event is expected after two calls.
  node->SetSelected(true, true);
  EXPECT_TRUE(node->IsSelected());
  ASSERT_EQ(nodeLog.events.size(), 1u);
  auto selected = std::dynamic_pointer_cast<ResourceShortcutSelectedEventParams>(nodeLog.events[0]);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->shortcut, node);
  EXPECT_TRUE(cloneLog.events.empty());
  EXPECT_FALSE(clone->IsSelected());  // a copy starts unselected
}

TEST_F(NodeState, ExistenceFlagsOfShortcutsAndFoldersSendOnlyWhenAskedAndChanged) {
  auto node = Node();
  auto dir = std::make_shared<TestFolder>();
  EventLog nodeLog, folderLog;
  nodeLog.Listen(node->GetExistsEventManager());
  folderLog.Listen(dir->GetExistsEventManager());

  // Changes the flag silently, so the following call with true is a real change and sends once;
  // the one after it is not.
  node->SetExists(false, false);
  EXPECT_FALSE(node->GetExists());
  EXPECT_TRUE(nodeLog.events.empty());
  node->SetExists(true, true);
  node->SetExists(true, true);
  ASSERT_EQ(nodeLog.events.size(), 1u);
  auto exists = std::dynamic_pointer_cast<ExitsEventParams>(nodeLog.events[0]);
  ASSERT_TRUE(exists);
  EXPECT_EQ(exists->node, node);
  EXPECT_EQ(exists->child, nullptr);
  EXPECT_TRUE(exists->exists);

  EXPECT_TRUE(dir->GetExists());
  dir->SetExists(false, true);
  ASSERT_EQ(folderLog.events.size(), 1u);
  EXPECT_FALSE(std::dynamic_pointer_cast<ExitsEventParams>(folderLog.events[0])->exists);
  EXPECT_FALSE(dir->GetExists());
}

TEST_F(NodeState, PlainStateStartsAtItsDefaultsAndIsNotCopied) {
  auto node = Node();
  node->SetText("note");
  // Each value set here differs from its default, so a copy that took it over would be noticed:
  // the defaults are true, -1 for both keys and an empty text.
  node->SetTreeFlag(false);
  node->SetValueKeys(ValueKey(3.0), ValueKey(4.0));
  ValueKey first, second;
  node->GetValueKeys(first, second);
  EXPECT_EQ(first, ValueKey(3.0));
  EXPECT_EQ(second, ValueKey(4.0));
  EXPECT_EQ(node->GetText(), "note");
  EXPECT_FALSE(node->GetTreeFlag());

  ProjectResource copy(*node);
  copy.GetValueKeys(first, second);
  EXPECT_EQ(first, ValueKey(-1.0));
  EXPECT_EQ(second, ValueKey(-1.0));
  EXPECT_TRUE(copy.GetTreeFlag());
  EXPECT_EQ(copy.GetText(), "");
  EXPECT_TRUE(copy.GetExists());
}

TEST_F(NodeState, PackTakesOnlyAResourceOfTheSameTypeInPlace) {
  auto original = pack->GetResource();
  EXPECT_FALSE(pack->ReplaceResource(nullptr));
  // Same path but another type, so it is the type that leads to the refusal. After both refusals
  // the pack still holds its first resource.
  EXPECT_FALSE(pack->ReplaceResource(std::make_shared<FileResource>(path, ResourceType::AUDIO)));
  EXPECT_EQ(pack->GetResource(), original);

  const std::string otherPath = folder / "other.mp4";
  std::ofstream(otherPath) << "other bytes";
  auto replacement = std::make_shared<FileResource>(otherPath);
  // The node is made before the replacement, so the new path can reach it only through the shared
  // pack.
  auto node = Node();
  EXPECT_TRUE(pack->ReplaceResource(replacement));
  EXPECT_EQ(pack->GetResource(), replacement);
  EXPECT_EQ(pack->GetTitle(), "other.mp4");
  // Every node of the pack sees the new file.
  rapidjson::Document doc;
  EXPECT_EQ(std::string(node->Serialize(doc)["path"].GetString()), otherPath);

  auto image = HostImage::Create(replacement.get(), "thumb");
  replacement->SetThumbnail(image);
  EXPECT_EQ(pack->GetThumbnail(), image);
  EXPECT_EQ(node->GetThumbnail(), image);
}

TEST_F(NodeState, FindNodeEntersOnlyPlainFoldersAndComparesOtherKindsByIdentifier) {
  auto root = std::make_shared<TestFolder>();
  // The kind name decides how a folder is treated. A "ResourceFolder" is searched but not matched
  // by its own identifier; a "LocalResourceFolder" is matched but its children are not searched.
  auto plain = std::make_shared<TestFolder>("ResourceFolder");
  auto library = std::make_shared<TestFolder>("LocalResourceFolder");
  auto deep = Node("deep");
  auto hidden = Node("inside library");
  root->Append(plain);
  root->Append(library);
  plain->Append(deep);
  library->Append(hidden);

  EXPECT_EQ(root->FindNode(deep->GetUUID()), deep);
  EXPECT_EQ(root->FindNode(hidden->GetUUID()), nullptr);
  EXPECT_EQ(root->FindNode(library->GetUUID()), library);
  EXPECT_EQ(root->FindNode(plain->GetUUID()), nullptr);  // a plain folder is entered, not matched
  EXPECT_EQ(root->FindNode("nothing"), nullptr);
}

TEST_F(NodeState, HideOrRemoveHidesANodeInUseAndRemovesTheRest) {
  auto dir = std::make_shared<TestFolder>();
  auto used = Node("used");
  auto unused = Node("unused");
  dir->Append(used);
  dir->Append(unused);
  used->MarkUsed();
  EventLog visibility;
  visibility.Listen(used->GetVisibleEventManager());

  // The result tells what was done: 1 for hidden, where the node keeps its owner, and 2 for
  // removed, where the owner becomes null. A node that was never in the folder also gives 2 and
  // leaves the count as it was.
  EXPECT_EQ(dir->HideOrRemove(used), 1);
  EXPECT_FALSE(used->IsVisible());
  EXPECT_EQ(used->GetOwner(), dir);
  EXPECT_EQ(visibility.events.size(), 1u);
  EXPECT_EQ(dir->HideOrRemove(unused), 2);
  EXPECT_EQ(unused->GetOwner(), nullptr);
  EXPECT_EQ(dir->Count(), 1u);
  EXPECT_EQ(dir->HideOrRemove(Node("stranger")), 2);  // only a warning
  EXPECT_EQ(dir->Count(), 1u);
}

TEST_F(NodeState, FolderPathIsNotCopied) {
  auto dir = std::make_shared<TestFolder>();
  dir->SetPath("/media/clips");
  dir->Append(Node("a"));
  TestFolder copy(*dir);
  EXPECT_EQ(dir->GetPath(), "/media/clips");
  EXPECT_EQ(copy.GetPath(), "");
  EXPECT_EQ(copy.Count(), 1u);
  // The copied child still refers to the same pack, so the file is not duplicated.
  EXPECT_EQ(CellToOtherPtr<ProjectResource>(copy.GetChild(0))->GetPackResource(), pack);
}
