/*
 * Checks how ProjectResource nodes behave with and without a PackResource behind them. The fixture
 * builds one chain for each test: a real file, a FileResource on its path and a pack around that
 * resource. Tests then make nodes from the shared pack, or from an identifier alone, and compare
 * titles, identifiers, JSON, use counts and forwarded media questions. Since several nodes can
 * share one pack, the tests on marks and registrations look at whether one node's state leaks into
 * another's.
 */
#include "ResourceTree/ProjectResource.h"

#include <gtest/gtest.h>

#include <fstream>

#include <rapidjson/document.h>

#include "Base/ValueJson.h"
#include "ResourceTree/PackResource.h"
#include "TreeTestKinds.h"
#include "support/TempFolder.h"

namespace {

// Gives the message of a ResourceException thrown by f, or a marker text that matches no expected
// message, so a missing throw shows up as a readable mismatch. Exceptions of other types pass
// through and fail the test.
template <typename F>
std::string ResourceError(F f) {
  try {
    f();
  } catch (const ResourceException& e) {
    return e.Message();
  }
  return "<nothing thrown>";
}

class ResourceNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    clipPath = folder / "clip.mp4";
    // The temporary stream closes at the end of this statement, so the file is on disk before
    // FileResource takes the path. Its content doesn't matter: title, identifier and duration are
    // set without reading it.
    std::ofstream(clipPath) << "not really a video";
    resource = std::make_shared<FileResource>(clipPath);
    pack = std::make_shared<PackResource>(resource);
  }

  TempFolder folder;
  std::string clipPath;
  std::shared_ptr<FileResource> resource;
  std::shared_ptr<PackResource> pack;
};

}  // namespace

TEST_F(ResourceNodes, PackRefusesAnEmptyResource) {
  // The refusal comes from the constructor, so no pack object results from a null resource.
  EXPECT_EQ(ResourceError([] { PackResource empty(nullptr); }), "init resource object error");
  EXPECT_EQ(pack->GetResource(), resource);
  EXPECT_FALSE(pack->IsTransient());
  pack->SetTransient(true);
  EXPECT_TRUE(pack->IsTransient());
}

TEST_F(ResourceNodes, NodeFromAPackTakesTheFileTitleSilentlyAndAFreshIdentifier) {
  // The empty second argument doesn't leave the node without an identifier: it gets one of 36
  // characters, the length of a UUID in text form.
  auto node = std::make_shared<ProjectResource>(pack, "");
  EXPECT_EQ(node->GetTitle(), "clip.mp4");
  EXPECT_EQ(node->GetUUID().size(), 36u);
  EXPECT_NE(node->GetUUID(), resource->UUIDRef());
  EXPECT_EQ(node->GetPackResource(), pack);
  EXPECT_EQ(node->TypeName(), "LocalResource");
  // The resource's identifier derives from its path, whereas the node's is its own, so two nodes
  // on one file can be told apart.
  EXPECT_EQ(resource->UUIDRef(), MakeFileId(clipPath.c_str()));
  std::shared_ptr<Cell> out;
  EXPECT_EQ(node->CreateChild("LocalResource", out), nullptr);
}

TEST_F(ResourceNodes, SerializeNamesTheOwnerOnlyForAUserLibraryFolder) {
  auto node = std::make_shared<ProjectResource>(pack, "");
  rapidjson::Document doc;
  // The path is spliced in as it is, so the comparison relies on a path without characters that
  // JSON would escape.
  const std::string expectedLoose = R"({"path":")" + clipPath + R"(","owner":""})";
  EXPECT_EQ(CompactJsonText(node->Serialize(doc)), expectedLoose);

  auto userFolder = std::make_shared<TestFolder>("LocalResourceFolder");
  userFolder->SetPath("Clips");
  userFolder->Append(node);
  EXPECT_EQ(CompactJsonText(node->Serialize(doc)), R"({"path":")" + clipPath + R"(","owner":"Clips"})");

  auto otherFolder = std::make_shared<TestFolder>("ResourceFolder");
  otherFolder->SetPath("Elsewhere");
  // This folder has a path too, yet the owner is written empty: the folder's type name decides,
  // not the presence of a path.
  otherFolder->Append(node);
  EXPECT_EQ(CompactJsonText(node->Serialize(doc)), expectedLoose);

  auto packless = std::make_shared<ProjectResource>("id");
  EXPECT_EQ(ResourceError([&] { packless->Serialize(doc); }), "resource have been freed");
}

TEST_F(ResourceNodes, UnserializeChecksInOrderAndChangesNothingOnFailure) {
  // lookupFinds has an effect only when withLookup is set.
  struct Case {
    const char* name;
    const char* json;
    bool withLookup;
    bool lookupFinds;
    const char* message;
  };
  // The "no lookup" row also lacks fileUUid but expects the lookup message, which fixes the order
  // of those two checks. In the last row the lookup does return the pack, so the node must not
  // store it before fileUUid has been checked.
  const Case cases[] = {
      {"no resource uuid", R"({"fileUUid":"f"})", true, true, "the resource UUID field was not found"},
      {"resource uuid not a string", R"({"resUUid":1,"fileUUid":"f"})", true, true,
       "the resource UUID field was not found"},
      {"no lookup", R"({"resUUid":"r"})", false, true, "the resource lookup interface is not initialized"},
      {"not found", R"({"resUUid":"r","fileUUid":"f"})", true, false, "the specified resource was not found"},
      {"no file uuid", R"({"resUUid":"r"})", true, true, "the file UUID field was not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = std::make_shared<ProjectResource>("before");
    if (c.withLookup) {
      auto answer = c.lookupFinds ? pack : nullptr;
      // The answer is captured by value because the local variable ends with this block, before
      // Unserialize calls the lookup.
      node->SetResourceLookup([answer](const std::string&) { return answer; });
    }
    rapidjson::Document doc;
    doc.Parse(c.json);
    EXPECT_EQ(ResourceError([&] { node->Unserialize(doc); }), c.message);
    EXPECT_EQ(node->GetUUID(), "before");
    EXPECT_EQ(node->GetPackResource(), nullptr);
  }

  auto node = std::make_shared<ProjectResource>("before");
  std::string asked;
  node->SetResourceLookup([&](const std::string& uuid) {
    asked = uuid;
    return pack;
  });
  rapidjson::Document doc;
  doc.Parse(R"({"resUUid":"res-1","fileUUid":"file-1"})");
  node->Unserialize(doc);
  // The two identifiers have separate roles: resUUid is the key given to the lookup, fileUUid
  // becomes the node's own identifier.
  EXPECT_EQ(asked, "res-1");
  EXPECT_EQ(node->GetUUID(), "file-1");
  EXPECT_EQ(node->GetPackResource(), pack);
}

TEST_F(ResourceNodes, UseMarksAreCountedPerNodeInTheSharedPack) {
  auto first = std::make_shared<ProjectResource>(pack, "");
  auto second = std::make_shared<ProjectResource>(pack, "");
  first->MarkUsed();
  first->MarkUsed();
  EXPECT_TRUE(first->IsUsed());
  EXPECT_EQ(first->GetUseCount(), 2);
  EXPECT_FALSE(second->IsUsed());

  first->ReleaseUse();
  EXPECT_EQ(first->GetUseCount(), 1);
  EXPECT_TRUE(first->IsUsed());
  first->ReleaseUse();
  EXPECT_EQ(first->GetUseCount(), 0);
  EXPECT_FALSE(first->IsUsed());
  second->ReleaseUse();  // nothing to release
  EXPECT_EQ(second->GetUseCount(), 0);

  std::shared_ptr<Cell> cloned;
  // A clone shares the pack but has a new identifier. The first node's count is back at 0 here, so
  // the clone's mark would show if the two were counted together.
  first->Clone(cloned);
  auto clone = CellToOtherPtr<ProjectResource>(cloned);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetPackResource(), pack);
  EXPECT_NE(clone->GetUUID(), first->GetUUID());
  clone->MarkUsed();
  EXPECT_TRUE(clone->IsUsed());
  EXPECT_FALSE(first->IsUsed());
}

TEST_F(ResourceNodes, PackRegistrationsOfFreedNodesCountAsAbsent) {
  auto kept = std::make_shared<ProjectResource>(pack, "");
  // Building a node from the pack doesn't register it; AddShortcut has to be called.
  EXPECT_FALSE(pack->HasShortcuts());
  {
    auto gone = std::make_shared<ProjectResource>(pack, "");
    pack->AddShortcut(gone);
    EXPECT_TRUE(pack->HasShortcuts());
  }
  // Nobody called RemoveShortcut for the node freed at the end of the block, so a registration
  // neither keeps a node alive nor outlasts it.
  EXPECT_FALSE(pack->HasShortcuts());
  pack->AddShortcut(kept);
  pack->AddShortcut(kept);
  EXPECT_TRUE(pack->HasShortcuts());
  // One removal is enough after two additions of the same node.
  pack->RemoveShortcut(kept);
  EXPECT_FALSE(pack->HasShortcuts());
}

TEST_F(ResourceNodes, ANodeWithoutAPackAnswersEmptyAndIgnoresMarks) {
  auto node = std::make_shared<ProjectResource>("");
  node->MarkUsed();
  EXPECT_FALSE(node->IsUsed());
  EXPECT_EQ(node->GetUseCount(), 0);
  EXPECT_EQ(node->GetThumbnail(), nullptr);
  EXPECT_EQ(node->GetDuration(), ValueKey::Max());
  // The static type picks which GetDuration runs: without a pack the node itself answers
  // ValueKey::Max(), while the call through this reference answers 0.
  const ResourceShortcut& shortcut = *node;
  EXPECT_EQ(shortcut.GetDuration(), TimeKey(0.0));
  EXPECT_FALSE(shortcut.HasVideo());
  EXPECT_FALSE(shortcut.HasAudio());
  EXPECT_FALSE(shortcut.HasSubtitle());
  EXPECT_FALSE(shortcut.IsLUT());
  EXPECT_FALSE(shortcut.IsTransition());
}

TEST_F(ResourceNodes, ANodeWithAPackForwardsItsQuestionsToTheFile) {
  auto node = std::make_shared<ProjectResource>(pack, "");
  EXPECT_EQ(node->GetDuration(), TimeKey(2000.0));
  EXPECT_EQ(static_cast<const ResourceShortcut&>(*node).GetDuration(), TimeKey(2000.0));
  EXPECT_TRUE(node->HasVideo());
  EXPECT_FALSE(node->HasAudio());
  EXPECT_FALSE(node->IsLUT());
  EXPECT_FALSE(node->IsTransition());

  // The trailing flags are video, audio, text and effect. The transition has all four off, so it
  // must be recognised by its type.
  auto lut = std::make_shared<PackResource>(
      std::make_shared<FileResource>(clipPath, ResourceType::TRACK_LUT, false, false, false, true));
  auto transition = std::make_shared<PackResource>(
      std::make_shared<FileResource>(clipPath, ResourceType::TRANSITION, false, false, false, false));
  auto subtitles = std::make_shared<PackResource>(
      std::make_shared<FileResource>(clipPath, ResourceType::TEXT, false, false, true, false));
  EXPECT_TRUE(ProjectResource(lut, "").IsLUT());
  EXPECT_FALSE(ProjectResource(lut, "").IsTransition());
  EXPECT_TRUE(ProjectResource(transition, "").IsTransition());
  EXPECT_TRUE(ProjectResource(subtitles, "").HasSubtitle());
}
