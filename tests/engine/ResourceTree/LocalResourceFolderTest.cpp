/*
 * Tests the folder tree of media files: adding, finding, saving, removing, moving, relinking and
 * copying. A file is wrapped in a pack, and a folder shows the pack through a node of its own, so
 * one pack may appear in several places. Folders keep an index by file identifier and by folder
 * path beside the list of children, and many checks look at both, since one can change without the
 * other. Files are written to a temporary folder because whether they exist on disk affects the
 * nodes.
 */
#include "ResourceTree/LocalResourceFolder.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "TreeTestKinds.h"
#include "support/TempFolder.h"

namespace {

class LocalFolderTest : public ::testing::Test {
 protected:
  std::shared_ptr<PackResource> Pack(const std::string& name) {
    std::string path = files_.Write(name, "media");
    return std::make_shared<PackResource>(std::make_shared<FileResource>(path));
  }
  std::shared_ptr<LocalResourceFolder> root_ = std::make_shared<LocalResourceFolder>(0, "video_folder");
  TempFolder files_;
};

std::vector<std::string> Titles(const std::shared_ptr<Cell>& folder) {
  std::vector<std::string> titles;
  for (const auto& child : folder->GetChildren()) titles.push_back(child->GetTitle());
  return titles;
}

// Flattens the records to text such as "(a.mp4|Clips)", so that one comparison covers content,
// order and count.
std::string Records(const std::vector<LocalResourceFolder::SavedRecord>& records) {
  std::string text;
  for (const auto& record : records) text += "(" + record.first + "|" + record.second + ")";
  return text;
}

}  // namespace

TEST_F(LocalFolderTest, AStaleIndexEntryCountsAsAbsent) {
  std::shared_ptr<PackResource> pack = Pack("a.mp4");
  const std::string uuid = pack->GetResource()->UUIDRef();
  {
    // The inner scope matters: after Remove and the closing brace neither the folder's list nor
    // the test holds the node, yet its index entry is still there.
    std::shared_ptr<ProjectResource> node = root_->AddResource(pack, "");
    root_->Remove(node);  // a bare removal leaves the index entry behind
  }
  EXPECT_FALSE(root_->FindResource(uuid));
  // Has to cope with the stale entry too, not just the lookup above.
  EXPECT_NO_THROW(root_->BringResourceToFront(uuid));
  std::shared_ptr<ProjectResource> again;
  ASSERT_NO_THROW(again = root_->AddResource(pack, ""));
  ASSERT_TRUE(again);
  EXPECT_EQ(root_->Count(), 1u);
  EXPECT_EQ(root_->FindResource(uuid), again);
}

TEST_F(LocalFolderTest, AddingAFileTwiceShowsAndMovesItsOneNode) {
  std::shared_ptr<PackResource> a = Pack("a.mp4");
  std::shared_ptr<PackResource> b = Pack("b.mp4");
  std::shared_ptr<ProjectResource> nodeA = root_->AddResource(a, "");
  root_->AddResource(b, "");
  nodeA->SetVisible(false, false);
  // A second pack with its own resource object for the same path, so the match has to come from
  // the file's identity and not from the pointer.
  auto sameFile = std::make_shared<PackResource>(std::make_shared<FileResource>(a->GetResource()->GetFullPath()));
  EXPECT_EQ(root_->AddResource(sameFile, ""), nodeA);
  // Adding a again moved its node behind b and also made it visible once more.
  EXPECT_EQ(Titles(root_), (std::vector<std::string>{"b.mp4", "a.mp4"}));
  EXPECT_TRUE(nodeA->IsVisible());
  // The second pack was not taken into the tree; the existing node stays with the first one.
  EXPECT_FALSE(sameFile->HasShortcuts());
  EXPECT_TRUE(a->HasShortcuts());

  // A file gone from disk gets a node marked missing.
  auto gone = std::make_shared<PackResource>(std::make_shared<FileResource>(files_ / "gone.mp4"));
  EXPECT_FALSE(root_->AddResource(gone, "")->GetExists());
}

TEST_F(LocalFolderTest, CreateFolderTitlesAfterTheLastPartOfADirectory) {
  std::string dir = files_ / "Trip";
  std::filesystem::create_directories(dir);
  struct Case {
    std::string text;
    std::string title;
  };
  // With a trailing slash nothing follows the last separator, so the last part, and with it the
  // title, is empty. The path keeps the text as given.
  for (const Case& c : {Case{"Clips", "Clips"}, Case{dir, "Trip"}, Case{dir + "/", ""}}) {
    std::shared_ptr<LocalResourceFolder> folder = root_->CreateFolder(c.text, 0);
    EXPECT_EQ(folder->GetTitle(), c.title) << c.text;
    EXPECT_EQ(folder->GetPath(), c.text);
    EXPECT_EQ(root_->FindFolder(c.text), folder);
  }
  // A repeated path creates another node, and the lookup then leads to the newer one. Both stay in
  // the list: three from the loop and this one make four.
  std::shared_ptr<LocalResourceFolder> second = root_->CreateFolder("Clips", 0);
  EXPECT_EQ(root_->FindFolder("Clips"), second);
  EXPECT_EQ(root_->Count(), 4u);
}

TEST_F(LocalFolderTest, SavesOneRecordPerUserFolderAndFileAndReadsThemBack) {
  std::shared_ptr<LocalResourceFolder> clips = root_->CreateFolder("Clips", 0);
  clips->AddResource(Pack("a.mp4"), "")->SetVisible(false, false);  // hidden nodes are written
  std::shared_ptr<PackResource> transientInFolder = Pack("b.mp4");
  // Transient files are written when they sit in a user folder; the one placed directly in the
  // root further down is not.
  transientInFolder->SetTransient(true);
  clips->AddResource(transientInFolder, "");
  // Neither the nested folder nor its file appears in the expected records: saving covers the root
  // and the folders directly below it.
  clips->CreateFolder("Deeper", 0)->AddResource(Pack("deep.mp4"), "");
  root_->AddResource(Pack("c.mp4"), "");
  std::shared_ptr<PackResource> preset = Pack("preset.mp4");
  preset->SetTransient(true);
  root_->AddResource(preset, "");

  rapidjson::Document doc;
  rapidjson::Value saved = root_->Serialize(doc);
  auto restored = std::make_shared<LocalResourceFolder>(0, "video_folder");
  restored->Unserialize(saved);
  // A record is a path and its owner. The folder itself and files in the root have an empty owner,
  // and files in Clips name that folder.
  EXPECT_EQ(Records(restored->GetSavedRecords()),
            "(Clips|)(" + files_ / "a.mp4" + "|Clips)(" + files_ / "b.mp4" + "|Clips)(" + files_ / "c.mp4" + "|)");
  // Reading stores the records only; no nodes are built from them.
  EXPECT_EQ(restored->Count(), 0u);

  rapidjson::Document partial;
  // The entry without an owner and the bare number are skipped, and the result replaces the four
  // earlier records instead of adding to them.
  partial.Parse(R"({"RootRes": [{"path": "/p", "owner": ""}, {"path": "/only-path"}, 7]})");
  restored->Unserialize(partial);
  EXPECT_EQ(Records(restored->GetSavedRecords()), "(/p|)");
  // An object without the list clears the records rather than leaving the old ones.
  restored->Unserialize(rapidjson::Value(rapidjson::kObjectType));
  EXPECT_TRUE(restored->GetSavedRecords().empty());
}

TEST_F(LocalFolderTest, RemovingKeepsNodesInUseUnlessForced) {
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "not forced");
    auto root = std::make_shared<LocalResourceFolder>(0, "video_folder");
    std::shared_ptr<LocalResourceFolder> clips = root->CreateFolder("Clips", 0);
    std::shared_ptr<ProjectResource> used = clips->AddResource(Pack("used.mp4"), "");
    std::shared_ptr<ProjectResource> free = clips->AddResource(Pack("free.mp4"), "");
    used->MarkUsed();
    // Given the folder, removal goes through its files. The unused one goes in both rounds. Unless
    // forced, the used one stays but is hidden, and the folder has to stay with it, hidden as
    // well.
    root->RemoveResources({clips}, force);
    // Gone from the index here and from the child list in the next check.
    EXPECT_EQ(clips->FindResource(free->GetPackResource()->GetResource()->UUIDRef()), nullptr);
    EXPECT_EQ(clips->Find(free), Cell::kNoPosition);
    EXPECT_EQ(root->Find(clips) != Cell::kNoPosition, !force);
    EXPECT_EQ(root->FindFolder("Clips") != nullptr, !force);
    if (!force) {
      EXPECT_FALSE(clips->IsVisible());
      EXPECT_FALSE(used->IsVisible());
      EXPECT_NE(clips->Find(used), Cell::kNoPosition);
    }
  }

  // The only file of a user folder, removed from the root: the empty folder goes too.
  std::shared_ptr<LocalResourceFolder> clips = root_->CreateFolder("Clips", 0);
  std::shared_ptr<ProjectResource> only = clips->AddResource(Pack("only.mp4"), "");
  root_->RemoveResources({only}, false);
  EXPECT_EQ(root_->Count(), 0u);
  // The pack no longer counts the removed node among its shortcuts, although the test still holds
  // that node.
  EXPECT_FALSE(only->GetPackResource()->HasShortcuts());
}

TEST_F(LocalFolderTest, MovesNodesBeforeOrAfterATarget) {
  struct Case {
    std::vector<std::string> start;
    std::vector<std::string> moved;
    bool before;
    std::vector<std::string> expected;
  };
  // The moved nodes are taken out and then put next to T one at a time. Before T: b, T becomes b,
  // c, T and then b, c, a, T, keeping the given order. After T: T, b becomes T, c, b and then T,
  // a, c, b, so the given order ends up reversed.
  const Case cases[] = {
      {{"a", "b", "T", "c"}, {"c", "a"}, true, {"b", "c", "a", "T"}},
      {{"a", "T", "b", "c"}, {"c", "a"}, false, {"T", "a", "c", "b"}},
  };
  for (const Case& c : cases) {
    auto root = std::make_shared<LocalResourceFolder>(0, "");
    std::map<std::string, std::shared_ptr<Cell>> byName;
    for (const std::string& name : c.start) byName[name] = root->CreateFolder(name, 0);
    std::vector<std::shared_ptr<Cell>> moved;
    for (const std::string& name : c.moved) moved.push_back(byName[name]);
    root->MoveResources(moved, byName["T"], c.before);
    EXPECT_EQ(Titles(root), c.expected);
  }
}

TEST_F(LocalFolderTest, RelinkReportsAMatchEvenWhenALaterFolderHasNone) {
  std::shared_ptr<LocalResourceFolder> first = root_->CreateFolder("First", 0);
  // Second comes after First and has no matching node, so its miss must not overwrite the success
  // already found.
  root_->CreateFolder("Second", 0)->AddResource(Pack("other.mp4"), "");
  std::shared_ptr<ProjectResource> node = first->AddResource(Pack("old.mp4"), "");
  // Marks the node missing by flag alone; the file is still on disk.
  node->SetExists(false, false);
  auto replacement = std::make_shared<FileResource>(files_.Write("new.mp4", "media"));

  // A TEXT resource whose file was not written is turned down for this media node, which stays as
  // it was for the next call.
  EXPECT_FALSE(root_->RelinkResource(std::make_shared<FileResource>(files_ / "x.srt", ResourceType::TEXT),
                                     node->GetUUID()));
  EXPECT_TRUE(root_->RelinkResource(replacement, node->GetUUID()));
  // The pack is kept and its resource exchanged, so the node keeps its identity. The index has to
  // follow to the new file's identifier, as the next check shows.
  EXPECT_EQ(node->GetPackResource()->GetResource(), replacement);
  EXPECT_EQ(first->FindResource(replacement->UUIDRef()), node);
  EXPECT_TRUE(node->GetExists());
  EXPECT_FALSE(root_->RelinkResource(replacement, "no such node"));
}

TEST_F(LocalFolderTest, ResetEmptiesTheFolderAndReleasesItsMarks) {
  std::shared_ptr<ProjectResource> node = root_->AddResource(Pack("a.mp4"), "");
  root_->CreateFolder("Clips", 0);
  node->MarkUsed();
  rapidjson::Document records;
  records.Parse(R"({"RootRes": [{"path": "/p", "owner": ""}]})");
  // Gives the root records beside its live nodes, to show below that Reset clears the nodes but
  // not the records.
  root_->Unserialize(records);
  root_->Reset();
  EXPECT_EQ(root_->Count(), 0u);
  // The test still holds the node, so it can see that the used mark and the pack's shortcut were
  // released and not merely dropped with the tree.
  EXPECT_FALSE(node->IsUsed());
  EXPECT_FALSE(node->GetPackResource()->HasShortcuts());
  EXPECT_FALSE(root_->FindFolder("Clips"));
  EXPECT_EQ(Records(root_->GetSavedRecords()), "(/p|)");
}

TEST_F(LocalFolderTest, CopyIntoSharesPacksOfVisibleFilesOnly) {
  std::shared_ptr<LocalResourceFolder> source = root_->CreateFolder("Source", 0);
  std::shared_ptr<ProjectResource> shown = source->AddResource(Pack("shown.mp4"), "");
  source->AddResource(Pack("hidden.mp4"), "")->SetVisible(false, false);
  std::shared_ptr<LocalResourceFolder> target = root_->CreateFolder("Target", 0);

  target->CopyInto({source});
  // Copying the same folder again adds nothing, because the shown file is already in the target.
  target->CopyInto({source});
  ASSERT_EQ(target->Count(), 1u);
  auto copy = CellToOtherPtr<ProjectResource>(target->GetChild(0));
  EXPECT_EQ(copy->GetPackResource(), shown->GetPackResource());
  // The copy is a node of its own on the shared pack, so hiding it below does not hide the
  // source's node.
  EXPECT_NE(copy, shown);
  copy->SetVisible(false, false);
  // Copying a file that is already present but hidden shows the existing node again.
  target->CopyInto({shown});
  EXPECT_TRUE(copy->IsVisible());
  // The source keeps both its files, the hidden one included.
  EXPECT_EQ(source->Count(), 2u);
}
