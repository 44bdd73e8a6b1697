// Attributes of new tasks: the range and the export path by where the node sits in the library.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Attribute/BlockAttribute/Block.h"
#include "Base/CJsonConfigurations.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "Utilities/ZTFileNames.h"
#include "TaskTestSupport.h"
#include "others/ZTResourceNode.h"

namespace tasktest {
namespace {

// Gives the bridge a configuration and a library root of its own. Both are shared pointers the
// tests keep as well, so a setting changed or a node added in a test is there at the bridge's next
// call.
class AttributeTest : public BridgeTest {
 protected:
  void SetUp() override {
    // The base goes first, because everything below uses its folder_ and bridge_.
    BridgeTest::SetUp();
    configure_.reset(CJsonConfigurations::Create());
    configure_->Load(folder_.Path() + "/config.json");
    // Set after Load, so these values hold whatever the loaded file says.
    configure_->SetString("OutPath", folder_.Path() + "/exports");
    configure_->SetBool("ExportParamOutputToOrignal", false);
    bridge_->setConfigure(configure_);
    rootCell_ = Folder("root", folder_.Path() + "/library");
    root_ = ZTResourceFolder::initWithCResource(rootCell_);
    // The provider reads root_ when it is called, not when it is registered.
    bridge_->setDataRootFolderProvider([this] { return root_; });
  }
  static std::shared_ptr<LocalResourceFolder> Folder(const std::string& name, const std::string& path) {
    auto folder = std::make_shared<LocalResourceFolder>(0, name);
    folder->SetTitle(name, false);
    folder->SetPath(path);
    return folder;
  }
  // A library cell for a video: the media resource inside a PackResource inside a ProjectResource.
  // File("top") refers to /media/top.mp4, and that parent folder is what the export to the
  // original's place is checked against.
  std::shared_ptr<ProjectResource> File(const std::string& name) {
    auto resource = Media("/media/" + name + ".mp4");
    resource->SetType(ResourceType::VIDEO);
    auto cell = std::make_shared<ProjectResource>(std::make_shared<PackResource>(resource), name);
    cell->SetTitle(name, false);
    return cell;
  }

  std::shared_ptr<CJsonConfigurations> configure_;
  std::shared_ptr<LocalResourceFolder> rootCell_;
  std::shared_ptr<ZTResourceFolder> root_;
};

TEST_F(AttributeTest, RangesAndExportPaths) {
  auto top = std::dynamic_pointer_cast<ZTResourceVideoNode>(root_->addContentCResource(File("top")));
  ASSERT_TRUE(top);
  // The range {0, 0} stands for the whole video, so the end comes out as the node's duration.
  // Other ranges are kept as given.
  auto whole = bridge_->generateTaskAttributeForNode(top, {0, 0});
  EXPECT_EQ(whole.start.Value(), 0);
  EXPECT_EQ(whole.end.Value(), double(top->duration()));
  EXPECT_EQ(whole.exportPath, folder_.Path() + "/exports") << "the root exports to OutPath itself";
  auto part = bridge_->generateTaskAttributeForNode(top, {5000, 8000});
  EXPECT_EQ(part.start.Value(), 5000);
  EXPECT_EQ(part.end.Value(), 8000);

  auto innerCell = Folder("Holiday", folder_.Path() + "/library/Holiday");
  auto inner = std::dynamic_pointer_cast<ZTResourceFolder>(root_->addContentCResource(innerCell));
  ASSERT_TRUE(inner);
  // The node may already have contents after being added; a file is added only if it has none,
  // since front() below needs one.
  if (inner->contents().empty()) inner->addContentCResource(File("inner"));
  ASSERT_FALSE(inner->contents().empty());
  auto innerNode = std::dynamic_pointer_cast<ZTResourceVideoNode>(inner->contents().front());
  // The folder's place below the library root is repeated below OutPath, and generating the
  // attribute also creates that directory on disk.
  auto attribute = bridge_->generateTaskAttributeForNode(innerNode, {0, 0});
  EXPECT_EQ(attribute.exportPath, folder_.Path() + "/exports/Holiday");
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path() + "/exports/Holiday"));

  // A file of the user where the folder would go stays as it is; the task exports beside it.
  std::filesystem::remove_all(folder_.Path() + "/exports/Holiday");
  { std::ofstream(folder_.Path() + "/exports/Holiday") << "mine"; }
  attribute = bridge_->generateTaskAttributeForNode(innerNode, {0, 0});
  EXPECT_EQ(attribute.exportPath, folder_.Path() + "/exports");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_.Path() + "/exports/Holiday"));

  // With this switch on, the export goes to the source file's own folder, and neither OutPath nor
  // the library folder counts.
  configure_->SetBool("ExportParamOutputToOrignal", true);
  attribute = bridge_->generateTaskAttributeForNode(innerNode, {0, 0});
  EXPECT_EQ(attribute.exportPath, "/media");
}

// A library folder whose name is not UTF-8 (a folder added whole) exports into a folder of the
// same bytes under the output folder, made as the task is made; the check before a start takes
// such a folder, and makes a missing one.
TEST_F(AttributeTest, ALibraryFolderWhoseNameIsNotUtf8ExportsToAFolderOfItsBytes) {
  // 0xE8 opens a three-byte sequence in UTF-8, so at the end of a name it is invalid. A round trip
  // through QString as UTF-8 would replace it and lead to another folder.
  const std::string name = "dossier \xe8";
  auto inner = std::dynamic_pointer_cast<ZTResourceFolder>(
      root_->addContentCResource(Folder(name, folder_.Path() + "/library/" + name)));
  ASSERT_TRUE(inner);
  if (inner->contents().empty()) inner->addContentCResource(File("inner"));
  auto node = std::dynamic_pointer_cast<ZTResourceVideoNode>(inner->contents().front());
  ASSERT_TRUE(node);
  const std::string exports = folder_.Path() + "/exports/" + name;
  EXPECT_EQ(bridge_->generateTaskAttributeForNode(node, {0, 0}).exportPath, exports);
  EXPECT_TRUE(std::filesystem::is_directory(exports));
  // An empty answer means the folder can be used. The path is converted from raw bytes, as both
  // names here would not survive a text conversion.
  EXPECT_EQ(ZTVideoTaskManager::outputFolderProblem(ZTPathFromBytes(exports)), QString());
  // 0xFF occurs nowhere in valid UTF-8. This folder does not exist yet, so the check itself has to
  // create it.
  const std::string fresh = folder_.Path() + "/exports/new \xff";
  EXPECT_EQ(ZTVideoTaskManager::outputFolderProblem(ZTPathFromBytes(fresh)), QString());
  EXPECT_TRUE(std::filesystem::is_directory(fresh));
}

TEST_F(AttributeTest, InsertedRecordsFindTheirLibraryNodeAndTheNameUsesIt) {
  auto cell = File("clip");
  auto node = std::dynamic_pointer_cast<ZTResourceVideoNode>(root_->addContentCResource(cell));
  ASSERT_TRUE(node);
  // The snapshot is taken after the node is added and before the task is listed; a record is
  // matched to its node through it.
  bridge_->refreshLibrarySnapshot();
  // The task uses the node's own media resource, so the record can be traced back to this node.
  auto task = MakeTask(MakeAttribute(std::dynamic_pointer_cast<MediaResource>(node->getRealResource()), {}, folder_.Path() + "/out"));
  auto record = Listed({task}).front();
  EXPECT_EQ(record->resource(), node);
  auto block = std::make_shared<Block>(task->GetAttribute().resource, task->GetAttribute().blockAttribute);
  const QString name = bridge_->generateExportFileNameWithExportBlock(block);
  // Only the start of the name is compared; what follows the title is left open.
  EXPECT_TRUE(name.startsWith(QStringLiteral("Zentiq_clip_"))) << name.toStdString();
}

TEST_F(AttributeTest, NodesAddedThroughTheBridgeStopAtTheLimit) {
  std::vector<std::shared_ptr<ZTResourceVideoNode>> nodes;
  for (int i = 0; i < 3; ++i) {
    nodes.push_back(std::dynamic_pointer_cast<ZTResourceVideoNode>(root_->addContentCResource(File("n" + std::to_string(i)))));
  }
  // Default tasks put straight into the engine fill the list to its limit of 1000 without needing
  // library nodes.
  TaskList many;
  for (int i = 0; i < 1000; ++i) many.push_back(std::make_shared<EnhanceTask>());
  engine_->AddTasks(many, false, true);
  bridge_->addVideoTasks({nodes[0]}, false, true);
  EXPECT_EQ(delegate_.Named("limit").size(), 1u) << "a full list refuses";
  EXPECT_EQ(engine_->GetTasks().size(), 1000u);
  // false only says that no equal task existed: a successful add answers the same. The refusal
  // shows in the delegate's second "limit" call.
  EXPECT_FALSE(bridge_->addVideoTask(nodes[0], {0, 0}));
  EXPECT_EQ(delegate_.Named("limit").size(), 2u);

  engine_->RemoveTasks({many[0]});
  // Removal may finish later, so the free place is awaited before the batch is added.
  ASSERT_TRUE(WaitFor([&] { return engine_->GetTasks().size() == 999; }));
  // Three files meet one free place: the first is added and the other two are refused, with a
  // single "refused" message for the batch.
  bridge_->addVideoTasks(nodes, false, true);
  EXPECT_EQ(engine_->GetTasks().size(), 1000u) << "the batch stops at the thousandth";
  // The engine's count is right at once, but the bridge's own list follows later.
  ASSERT_TRUE(WaitFor([&] { return bridge_->numberOfTasks() == 1000; }));
  // The two files left out are not dropped unseen.
  const auto refused = delegate_.Named("refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused.front().text.contains(QStringLiteral("1 of the 3 videos was added and 2 were not")))
      << refused.front().text.toStdString();
}

// "Add Task" on several files near the limit: a file whose task has other settings is no
// duplicate and takes a place, one whose task is equal is skipped on purpose; only what the full
// list left out is told.
TEST_F(AttributeTest, APlainAddOfSeveralFilesTellsWhatTheFullListLeftOut) {
  std::vector<std::shared_ptr<ZTResourceVideoNode>> nodes;
  for (int i = 0; i < 4; ++i) {
    nodes.push_back(std::dynamic_pointer_cast<ZTResourceVideoNode>(root_->addContentCResource(File("p" + std::to_string(i)))));
  }
  // The range {100, 400} differs from the whole video a plain add asks for, so this task is no
  // duplicate of it. The {0, 0} task of nodes[2] on the next line is one.
  EXPECT_FALSE(bridge_->addVideoTask(nodes[0], {100, 400}));
  EXPECT_FALSE(bridge_->addVideoTask(nodes[2], {0, 0}));
  TaskList many;
  // 2 + 996 = 998 tasks, which leaves two places for the four files.
  for (int i = 0; i < 996; ++i) many.push_back(std::make_shared<EnhanceTask>());
  engine_->AddTasks(many, false, true);
  ASSERT_TRUE(WaitFor([&] { return bridge_->numberOfTasks() == 998; }));

  // nodes[0] and nodes[1] take the last two places, nodes[2] is skipped as a duplicate and
  // nodes[3] finds the list full. The skipped file is not counted, hence "2 of the 3" in the
  // message.
  bridge_->addVideoTasks(nodes, false, false);
  ASSERT_TRUE(WaitFor([&] { return bridge_->numberOfTasks() == 1000; }));
  const auto refused = delegate_.Named("refused");
  ASSERT_EQ(refused.size(), 1u) << "the file left out went unnoticed";
  EXPECT_EQ(refused.front().text.toStdString(),
            "The task list is full\nThe task list holds at most 1000 tasks: 2 of the 3 videos were added and 1 was "
            "not. Remove finished tasks, then add the others again.");
  EXPECT_EQ(bridge_->taskWithResource(nodes[3]).size(), 0u);
}

TEST_F(AttributeTest, APlainAddOfAnExistingTaskAnswersYes) {
  auto node = std::dynamic_pointer_cast<ZTResourceVideoNode>(root_->addContentCResource(File("dup")));
  // The answer tells whether an equal task was already there: false for the first add, true for
  // the repeat, which adds nothing.
  EXPECT_FALSE(bridge_->addVideoTask(node, {5000, 8000}));
  // taskAtIndex below reads the bridge's list, so the record must have arrived there first.
  ASSERT_TRUE(WaitFor([&] { return bridge_->numberOfTasks() == 1; }));
  EXPECT_EQ(bridge_->taskAtIndex(0)->resource(), node);
  EXPECT_TRUE(bridge_->addVideoTask(node, {5000, 8000}));
  // The forced add skips the comparison, so a second task with the same file and range joins the
  // first.
  bridge_->forceAddAlreadyExistsTask(node, {5000, 8000});
  ASSERT_TRUE(WaitFor([&] { return bridge_->numberOfTasks() == 2; }));
}

// Every new task's attribute first makes sure the engine has a temporary root: the configured
// one while the engine has none, never replacing one already there.
TEST_F(AttributeTest, TheTemporaryRootComesFromTheConfigurationOnlyWhileEmpty) {
  auto node = std::dynamic_pointer_cast<ZTResourceVideoNode>(root_->addContentCResource(File("temp")));
  // The temporary root is static and shared by all tasks, so it is emptied here to get a known
  // start.
  EnhanceTask::ResetCommonExportPath();
  configure_->SetString("STORAGED_IMAGE_PATH", folder_.Path() + "/store");
  // Called for its side effect only: generating an attribute fills the empty root from the
  // configuration.
  bridge_->generateTaskAttributeForNode(node, {0, 0});
  EXPECT_EQ(EnhanceTask::GetCommonExportPath(), folder_.Path() + "/store");

  configure_->SetString("STORAGED_IMAGE_PATH", folder_.Path() + "/elsewhere");
  // The changed setting is ignored because the root is already filled; tasks made earlier keep
  // their root.
  bridge_->checkOutputTemraryPath();
  EXPECT_EQ(EnhanceTask::GetCommonExportPath(), folder_.Path() + "/store");

  EnhanceTask::ResetCommonExportPath();
  // Without a configuration the check must leave the root empty rather than fail.
  bridge_->setConfigure(nullptr);
  bridge_->checkOutputTemraryPath();
  EXPECT_EQ(EnhanceTask::GetCommonExportPath(), "") << "no configuration, nothing to take";
}

}  // namespace
}  // namespace tasktest
