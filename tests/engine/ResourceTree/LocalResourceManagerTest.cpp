/*
 * Runs LocalResourceManager on real files in a temporary folder and checks the tree it leaves
 * behind as well as the events it sends. The fixture starts listening before a test body runs, and
 * setup steps pass false for the event argument, so the log holds just the events of the operation
 * under test. Tests read results back through the video and effect roots, the pack registry and
 * the identifiers MakeFileId gives for a path. Folder removal, hiding and merging are checked
 * together, since one call can change the tree, the registry and the caller's own arguments.
 */
#include "ResourceTree/LocalResourceManager.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "ResourceTree/LoadingResourceProgress.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "TreeTestKinds.h"
#include "support/TempFolder.h"

namespace {

// Drops events of other types and keeps arrival order, so the sizes and indexes the tests assert
// count manager events alone.
std::vector<std::shared_ptr<LocalResourceManagerEventParams>> ManagerEvents(const EventLog& log) {
  std::vector<std::shared_ptr<LocalResourceManagerEventParams>> events;
  for (const auto& event : log.events) {
    if (auto params = std::dynamic_pointer_cast<LocalResourceManagerEventParams>(event)) events.push_back(params);
  }
  return events;
}

class ManagerTest : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the log can already attach to the manager.
  // In destruction the order turns round: the log goes first, then the manager, then the files.
  ManagerTest() { log_.Listen(manager_.GetEventManager()); }
  // Writing the same name again yields the same path, and so the same identifier. That is how a
  // test puts one file into two folders by calling Add twice.
  std::shared_ptr<PackResource> Pack(const std::string& name) {
    return std::make_shared<PackResource>(std::make_shared<FileResource>(files_.Write(name, "media")));
  }
  std::shared_ptr<ProjectResource> Add(const std::string& name, std::shared_ptr<LocalResourceFolder> folder = nullptr) {
    std::shared_ptr<PackResource> pack = Pack(name);
    // Both pack and folder are passed as variables because the call may change them: a pack
    // already registered for the file replaces the argument, and a null folder becomes the video
    // root. The lookup below relies on that, since it dereferences folder even when the caller
    // gave none. The false keeps setup out of the event log.
    manager_.AddResource(pack, folder, false, "");
    return folder->FindResource(pack->GetResource()->UUIDRef());
  }
  std::vector<std::shared_ptr<LocalResourceManagerEventParams>> Events() const { return ManagerEvents(log_); }

  TempFolder files_;
  LocalResourceManager manager_{nullptr, nullptr};
  EventLog log_;
};

}  // namespace

// Adds a.mp4, then b.mp4, then a.mp4 again through a second pack object. The registry must keep
// the first pack, and the caller's pointer must be switched to it, otherwise two packs would stand
// for one file.
TEST_F(ManagerTest, AddingAFileTwiceKeepsTheRegisteredPack) {
  std::shared_ptr<PackResource> first = Pack("a.mp4");
  std::shared_ptr<LocalResourceFolder> folder;
  manager_.AddResource(first, folder, true, "");
  EXPECT_EQ(folder, manager_.GetVideoRoot());
  Add("b.mp4");
  // Names the path without writing the file again, so this is a distinct pack object with the
  // identifier of the first.
  auto second = std::make_shared<PackResource>(std::make_shared<FileResource>(files_ / "a.mp4"));
  std::shared_ptr<PackResource> caller = second;
  manager_.AddResource(caller, folder, true, "");
  EXPECT_EQ(caller, first);
  EXPECT_EQ(manager_.FindPackResource(first->GetResource()->UUIDRef()), first);

  auto events = Events();
  // Two events for three additions, because Add asks for none. The flag tells them apart: true
  // when the node was made, false when an existing one was reused.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]->kind, 3);
  EXPECT_TRUE(events[0]->flag);
  EXPECT_FALSE(events[1]->flag);
  EXPECT_EQ(events[1]->node, events[0]->node);
  // The order was a, b. Adding a again moves its node behind b, to index 1, without making a
  // second node.
  EXPECT_EQ(manager_.GetVideoRoot()->GetChild(1), events[0]->node) << "shown again at the end";

  std::shared_ptr<PackResource> none;
  try {
    manager_.AddResource(none, folder, true, "");
    FAIL() << "an empty pack was accepted";
  } catch (const ResourceException& e) {
    EXPECT_STREQ(e.what(), "invalid resource");
  }
}

TEST_F(ManagerTest, NewFolderMovesAHiddenNamesakeOutOfTheWay) {
  // "Clips_1" is taken on purpose, so the search for a free name has to go past the first suffix
  // and end at "Clips_2".
  manager_.NewFolder("Clips", 0, false);
  manager_.NewFolder("Clips_1", 0, false);
  std::shared_ptr<LocalResourceFolder> hidden = manager_.GetVideoRoot()->FindFolder("Clips");
  hidden->SetVisible(false, false);
  manager_.NewFolder("Clips", 0, true);
  EXPECT_EQ(hidden->GetTitle(), "Clips_2");
  // The lookup by name must follow the new title, or the old folder would still answer to "Clips"
  // and block the fresh one.
  EXPECT_EQ(manager_.GetVideoRoot()->FindFolder("Clips_2"), hidden);
  std::shared_ptr<LocalResourceFolder> fresh = manager_.GetVideoRoot()->FindFolder("Clips");
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, hidden);
  manager_.NewFolder("Clips", 0, true);  // visible: nothing happens

  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->kind, 0);
  EXPECT_EQ(events[0]->folder, fresh);
  // Clips_2, Clips_1 and the new Clips; the repeated call added none.
  EXPECT_EQ(manager_.GetVideoRoot()->Count(), 3u);
}

// Folder A takes the title and path "B" while another visible folder already has them. The rename
// succeeds, yet a lookup of "B" still gives the older folder and "A" finds nothing, so the renamed
// folder is checked through the pointer held here.
TEST_F(ManagerTest, RenamingOntoAVisibleFolderKeepsThatFoldersName) {
  manager_.NewFolder("A", 0, false);
  manager_.NewFolder("B", 0, false);
  std::shared_ptr<LocalResourceFolder> a = manager_.GetVideoRoot()->FindFolder("A");
  std::shared_ptr<LocalResourceFolder> b = manager_.GetVideoRoot()->FindFolder("B");
  EXPECT_FALSE(manager_.RenameFolder("missing", "X"));
  EXPECT_TRUE(manager_.RenameFolder("A", "B"));
  EXPECT_EQ(a->GetTitle(), "B");
  EXPECT_EQ(a->GetPath(), "B");
  EXPECT_EQ(manager_.GetVideoRoot()->FindFolder("B"), b);
  EXPECT_FALSE(manager_.GetVideoRoot()->FindFolder("A"));
  EXPECT_TRUE(Events().empty());
}

// b.mp4 has a node in Clips and another in the root, a.mp4 only one in Clips. Removing both from
// Clips empties the folder, but just a.mp4 loses its registry entry.
TEST_F(ManagerTest, RemovingTheLastFilesOfAFolderRemovesItAndUnregistersUnusedPacks) {
  manager_.NewFolder("Clips", 0, false);
  std::shared_ptr<LocalResourceFolder> clips = manager_.GetVideoRoot()->FindFolder("Clips");
  std::shared_ptr<ProjectResource> a = Add("a.mp4", clips);
  std::shared_ptr<ProjectResource> b = Add("b.mp4", clips);
  std::shared_ptr<ProjectResource> bInRoot = Add("b.mp4", manager_.GetVideoRoot());  // same pack elsewhere

  std::vector<std::shared_ptr<Cell>> nodes = {a, b};
  // The node list is changed by the call: it goes in as a and b and comes back holding the folder,
  // which stands for everything removed with it. The event carries the same list.
  manager_.RemoveResources(nodes, clips);
  EXPECT_EQ(nodes, std::vector<std::shared_ptr<Cell>>{clips});
  EXPECT_EQ(manager_.GetVideoRoot()->Find(clips), Cell::kNoPosition);
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->kind, 4);
  EXPECT_EQ(events[0]->nodes, nodes);
  // The names are the paths of packs that were unregistered, not of all removed nodes, so b.mp4 is
  // absent.
  EXPECT_EQ(events[0]->names, std::vector<std::string>{files_ / "a.mp4"});
  EXPECT_FALSE(manager_.FindPackResource(MakeFileId((files_ / "a.mp4").c_str())));
  EXPECT_TRUE(manager_.FindPackResource(MakeFileId((files_ / "b.mp4").c_str())));

  // A file in use is only hidden, and its folder stays.
  manager_.NewFolder("Kept", 0, false);
  std::shared_ptr<LocalResourceFolder> kept = manager_.GetVideoRoot()->FindFolder("Kept");
  std::shared_ptr<ProjectResource> used = Add("c.mp4", kept);
  // Marking must come before the removal, since the used state decides between hiding and
  // removing.
  used->MarkUsed();
  nodes = {used};
  manager_.RemoveResources(nodes, kept);
  EXPECT_FALSE(used->IsVisible());
  EXPECT_NE(manager_.GetVideoRoot()->Find(kept), Cell::kNoPosition);
}

TEST_F(ManagerTest, PathPairsFollowNaturalOrder) {
  files_.Write("drop/b10.mp4", "x");
  files_.Write("drop/b9.mp4", "x");
  const std::string drop = files_ / "drop";
  // Each pair is a path and the folder it belongs to. Without a target folder the directory gets a
  // pair of its own with an empty second part, and its files name the directory there. Natural
  // order puts b9 before b10, where plain text order would not, and the drop directory ahead of
  // z.mp4 although it was passed second.
  auto pairs = manager_.getLocalPathPairs({files_ / "z.mp4", drop}, nullptr, true);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(pairs, (Pairs{{drop, ""}, {drop + "/b9.mp4", drop}, {drop + "/b10.mp4", drop}, {files_ / "z.mp4", ""}}));

  manager_.NewFolder("Clips", 0, false);
  pairs = manager_.getLocalPathPairs({drop}, manager_.GetVideoRoot()->FindFolder("Clips"), true);
  // With a target folder the directory has no pair, and its files point at "Clips" instead.
  EXPECT_EQ(pairs, (Pairs{{drop + "/b9.mp4", "Clips"}, {drop + "/b10.mp4", "Clips"}}));
  // True even though both paths lie below the directory: neither pair names it as its folder.
  EXPECT_TRUE(LocalResourceManager::HasNoEntriesUnder(drop, pairs));
}

TEST_F(ManagerTest, SavesTheVideoRootUnderRootFolder) {
  manager_.NewFolder("Clips", 0, false);
  Add("a.mp4", manager_.GetVideoRoot()->FindFolder("Clips"));
  Add("c.mp4", manager_.GetVideoRoot());
  Add("effect.mp4", manager_.GetEffectRoot());
  rapidjson::Document doc;
  rapidjson::Value saved = manager_.Serialize(doc);
  ASSERT_TRUE(saved.HasMember("RootFolder"));
  // One entry for the Clips folder and one each for a.mp4 and c.mp4. The effect root adds nothing.
  ASSERT_EQ(saved["RootFolder"]["RootRes"].Size(), 3u);

  LocalResourceManager restored(nullptr, nullptr);
  // An object without "RootFolder" is accepted and leaves no records.
  restored.Unserialize(rapidjson::Value(rapidjson::kObjectType));
  EXPECT_TRUE(restored.GetVideoRoot()->GetSavedRecords().empty());
  restored.Unserialize(saved);
  auto records = restored.GetVideoRoot()->GetSavedRecords();
  ASSERT_EQ(records.size(), 3u);
  // A record pairs the file path with its folder's name, and the name is empty for a file directly
  // in the root.
  EXPECT_EQ(records[1], std::make_pair(files_ / "a.mp4", std::string("Clips")));
  EXPECT_EQ(records[2], std::make_pair(files_ / "c.mp4", std::string()));
}

// The destination already has a node for b.mp4 but none for a.mp4, so one call shows both
// outcomes. Node a itself changes owner; b is merged into bInTo, which takes over the used mark so
// that the file does not look unused afterwards.
TEST_F(ManagerTest, MovingMediaIntoAFolderAdoptsOrMergesTheNodes) {
  manager_.NewFolder("From", 0, false);
  std::shared_ptr<LocalResourceFolder> from = manager_.GetVideoRoot()->FindFolder("From");
  std::shared_ptr<ProjectResource> a = Add("a.mp4", from);
  std::shared_ptr<ProjectResource> b = Add("b.mp4", from);
  manager_.NewFolder("To", 0, false);
  std::shared_ptr<LocalResourceFolder> to = manager_.GetVideoRoot()->FindFolder("To");
  std::shared_ptr<ProjectResource> bInTo = Add("b.mp4", to);
  b->MarkUsed();

  manager_.MoveMediaToFolder({a, b}, "", 2, to);
  EXPECT_EQ(a->GetOwner(), to);
  EXPECT_EQ(to->FindResource(a->GetPackResource()->GetResource()->UUIDRef()), a);
  EXPECT_TRUE(bInTo->IsUsed()) << "the merged duplicate passes its use on";
  EXPECT_EQ(to->Count(), 2u);
  EXPECT_EQ(manager_.GetVideoRoot()->Find(from), Cell::kNoPosition) << "left empty, so removed";
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->kind, 8);
  EXPECT_EQ(events[0]->folder, to);
  // Lists the merged node alone; the adopted one is not reported here.
  EXPECT_EQ(events[0]->nodes, std::vector<std::shared_ptr<Cell>>{b});
}

TEST_F(ManagerTest, RemovingMissingMediaTakesOutNodesFoldersAndRegistryEntries) {
  manager_.NewFolder("Clips", 0, false);
  std::shared_ptr<LocalResourceFolder> clips = manager_.GetVideoRoot()->FindFolder("Clips");
  std::shared_ptr<ProjectResource> a = Add("a.mp4", clips);
  std::shared_ptr<ProjectResource> b = Add("b.mp4", manager_.GetVideoRoot());
  manager_.NewFolder("Kept", 0, false);
  std::shared_ptr<LocalResourceFolder> kept = manager_.GetVideoRoot()->FindFolder("Kept");
  std::shared_ptr<ProjectResource> used = Add("used.mp4", kept);
  used->MarkUsed();

  std::vector<std::pair<int, std::vector<std::string>>> reports;
  ProgressCallback record = [&](const ProgressBase* base, void*) {
    // Every report must be a MissResourceProgress: the cast result is dereferenced at once, and
    // another type would give a null pointer.
    reports.emplace_back(base->GetProgress(), dynamic_cast<const MissResourceProgress*>(base)->GetPaths());
    return true;
  };
  manager_.RemoveMissingResources({files_ / "nothing.mp4"}, false, record, nullptr);
  // The reports and events are read only after this join, when the loader's work has ended.
  manager_.JoinLoader();
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Events().empty());

  const std::vector<std::string> paths = {files_ / "a.mp4", files_ / "nothing.mp4"};
  manager_.RemoveMissingResources(paths, false, record, nullptr);
  manager_.JoinLoader();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].first, 1);
  // The closing report repeats the whole requested list, including the path that matched no node.
  // The event further down names just a.mp4, which was really removed.
  EXPECT_EQ(reports[1], std::make_pair(3, paths));
  EXPECT_EQ(manager_.GetVideoRoot()->Find(clips), Cell::kNoPosition) << "left empty";
  EXPECT_FALSE(manager_.FindPackResource(MakeFileId((files_ / "a.mp4").c_str())));
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->kind, 4);
  EXPECT_FALSE(events[0]->flag);
  EXPECT_EQ(events[0]->nodes, std::vector<std::shared_ptr<Cell>>{a});
  EXPECT_EQ(events[0]->names, std::vector<std::string>{files_ / "a.mp4"});

  // With true the strings are folder names rather than file paths. A used node does not save its
  // folder here, unlike in RemoveResources, and a null callback is allowed.
  manager_.RemoveMissingResources({"Kept"}, true, nullptr, nullptr);
  manager_.JoinLoader();
  EXPECT_EQ(manager_.GetVideoRoot()->Find(kept), Cell::kNoPosition) << "removed, node in use or not";
  EXPECT_FALSE(manager_.GetVideoRoot()->FindFolder("Kept"));
  EXPECT_FALSE(manager_.FindPackResource(MakeFileId((files_ / "used.mp4").c_str())));
  EXPECT_EQ(manager_.GetVideoRoot()->GetChildren(), std::vector<std::shared_ptr<Cell>>{b});
}

TEST_F(ManagerTest, CopyingMediaShowsOrMakesTheDestinationWithoutAFolderEvent) {
  std::shared_ptr<ProjectResource> a = Add("a.mp4", manager_.GetVideoRoot());
  manager_.NewFolder("Hidden", 0, false);
  std::shared_ptr<LocalResourceFolder> hidden = manager_.GetVideoRoot()->FindFolder("Hidden");
  hidden->SetVisible(false, false);
  // The first call shows the hidden folder and puts a copy in it. The second finds the copy and
  // adds no other, yet still sends its event. The third has to create "Fresh". All three report
  // kind 5, and no folder event of kind 0 appears.
  manager_.CopyMediaToFolder({a}, "Hidden", 2, nullptr);
  manager_.CopyMediaToFolder({a}, "Hidden", 2, nullptr);
  manager_.CopyMediaToFolder({a}, "Fresh", 2, nullptr);
  EXPECT_TRUE(hidden->IsVisible());
  EXPECT_EQ(hidden->Count(), 1u);
  std::shared_ptr<LocalResourceFolder> fresh = manager_.GetVideoRoot()->FindFolder("Fresh");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Count(), 1u);
  EXPECT_EQ(a->GetOwner(), manager_.GetVideoRoot());
  std::vector<int> kinds;
  for (const auto& event : Events()) kinds.push_back(event->kind);
  EXPECT_EQ(kinds, (std::vector<int>{5, 5, 5}));
}

TEST_F(ManagerTest, BringingANodeToFrontMovesItsFolderFirst) {
  std::shared_ptr<ProjectResource> only = Add("only.mp4", manager_.GetVideoRoot());
  manager_.BringToFront(only);
  ASSERT_EQ(Events().size(), 1u);
  // A node that is already first moves nothing, but an event with an empty list is still sent.
  EXPECT_TRUE(Events()[0]->nodes.empty());

  manager_.NewFolder("Clips", 0, false);
  std::shared_ptr<LocalResourceFolder> clips = manager_.GetVideoRoot()->FindFolder("Clips");
  Add("first.mp4", clips);
  std::shared_ptr<ProjectResource> second = Add("second.mp4", clips);
  manager_.BringToFront(second);
  // The root held only.mp4 and then Clips. Both levels are reordered, because a node at the front
  // of a folder further down would not be at the front of the tree. The event lists the folder
  // before the node.
  EXPECT_EQ(manager_.GetVideoRoot()->GetChild(0), clips);
  EXPECT_EQ(clips->GetChild(0), second);
  EXPECT_EQ(Events().back()->kind, 7);
  EXPECT_EQ(Events().back()->nodes, (std::vector<std::shared_ptr<Cell>>{clips, second}));
}

TEST_F(ManagerTest, ClearEmptiesTheLibraryButKeepsTheSavedRecords) {
  std::shared_ptr<ProjectResource> a = Add("a.mp4", manager_.GetVideoRoot());
  a->MarkUsed();
  std::shared_ptr<ProjectResource> effect = Add("effect.mp4", manager_.GetEffectRoot());
  EXPECT_EQ(manager_.FindResourceByProUUID(effect->GetUUID()), effect);
  EXPECT_EQ(manager_.GetPackResources().size(), 2u);
  rapidjson::Document doc;
  rapidjson::Value saved = manager_.Serialize(doc);
  // Loading into the same manager gives it saved records before Clear, so their survival can be
  // checked.
  manager_.Unserialize(saved);

  manager_.Clear();
  EXPECT_EQ(manager_.GetVideoRoot()->Count(), 0u);
  EXPECT_EQ(manager_.GetEffectRoot()->Count(), 0u);
  EXPECT_TRUE(manager_.GetPackResources().empty());
  // The test still holds the node, so the cleared mark shows that Clear resets nodes and does not
  // merely drop them.
  EXPECT_FALSE(a->IsUsed());
  EXPECT_EQ(manager_.GetVideoRoot()->GetSavedRecords().size(), 1u);
  EXPECT_TRUE(Events().empty());
}
