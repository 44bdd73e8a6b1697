// The application data's library lookup and its key-text table.

#include <gtest/gtest.h>

#include "EnhanceTask/CZentiqData.h"
#include "ResourceTree/Cell.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/ProjectResource.h"
#include "TaskFixtures.h"

namespace {

using namespace taskfixture;

// Returns the bare resource rather than the pack that goes into the library, since the lookup
// takes a resource and the test compares it with the one inside the cell it gets back. A null
// folder leaves the entry at the top level.
std::shared_ptr<MediaResource> Registered(LocalResourceManager& library, const std::string& path,
                                          std::shared_ptr<LocalResourceFolder> folder) {
  auto resource = VideoFile(64, 48, 0, true, MakeFileId(path.c_str()));
  resource->SetRelativePath(path);
  auto pack = std::make_shared<PackResource>(resource);
  library.AddResource(pack, folder, false, "");
  return resource;
}

TEST(CZentiqDataTest, FindResourceCellCountsTheEntriesBeforeTheMatch) {
  std::shared_ptr<CZentiqData> data = AppData();
  // FindResourceCell takes no library, so the test puts its own into the shared application data
  // and hands the previous one back at the end for the tests that follow.
  std::shared_ptr<LocalResourceManager> previous = data->GetResourceManager();
  auto library = std::make_shared<LocalResourceManager>(nullptr, nullptr);
  data->SetResourceManager(library);

  // The library: a, folder f holding b and c, d.
  auto a = Registered(*library, "/media/cell-a.mp4", nullptr);
  library->NewFolder("f", 0, false);
  std::shared_ptr<LocalResourceFolder> folder = library->GetVideoRoot()->FindFolder("f");
  ASSERT_TRUE(folder);
  auto b = Registered(*library, "/media/cell-b.mp4", folder);
  auto c = Registered(*library, "/media/cell-c.mp4", folder);
  auto d = Registered(*library, "/media/cell-d.mp4", nullptr);
  std::vector<std::string> kinds;
  for (const auto& child : std::static_pointer_cast<Cell>(library->GetVideoRoot())->GetChildren()) {
    kinds.push_back(child->TypeName());
  }
  // The positions expected below depend on this order, so it is settled first.
  ASSERT_EQ(kinds, (std::vector<std::string>{"LocalResource", "LocalResourceFolder", "LocalResource"}));

  struct Case {
    const char* name;
    std::shared_ptr<Resource> resource;
    bool found;
    int32_t position;
  };
  // A folder counts as an entry after its contents: b is at 1 with just a ahead of it, while d is
  // at 4, after a, b, c and f. A miss leaves the total, 5.
  const Case cases[] = {
      {"top level first", a, true, 0},
      {"first in the folder", b, true, 1},
      {"second in the folder", c, true, 2},
      {"top level after the folder", d, true, 4},
      {"not in the library", VideoFile(64, 48), false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -1, so a lookup that leaves the position unset fails.
    int32_t position = -1;
    std::shared_ptr<Cell> cell = CZentiqData::FindResourceCell(c.resource, position);
    EXPECT_EQ(cell != nullptr, c.found);
    EXPECT_EQ(position, c.position);
    if (auto node = std::dynamic_pointer_cast<ProjectResource>(cell)) {
      EXPECT_EQ(node->GetPackResource()->GetResource(), c.resource);
    }
  }
  data->SetResourceManager(previous);
}

TEST(CZentiqDataTest, AKeyKeepsItsFirstText) {
  CZentiqData::RegisterKeyText(4711, "first");
  // A second text for the same key is ignored rather than replacing the first.
  CZentiqData::RegisterKeyText(4711, "second");
  EXPECT_EQ(CZentiqData::GetKeyText(4711), "first");
  EXPECT_EQ(CZentiqData::GetKeyText(4712), "");
}

}  // namespace
