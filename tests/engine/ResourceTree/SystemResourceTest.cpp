/*
 * Checks the system resource tree: adding resources through SystemResourceManager, finding or
 * making folders by title path, type folders below the root, user LUT lookups, and reading folders
 * back from JSON. It also covers listing local files and the text excerpt taken from subtitle
 * streams. Tree tests start from a fresh manager, whose root is empty, and compare child titles
 * level by level. The excerpt tests depend on the global SubtitleTextConverter, which one test
 * installs and the next needs to be empty.
 */
#include "ResourceTree/SystemResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Base/ValueJson.h"
#include "Decoder/TextStream.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/SubtitleExcerpt.h"
#include "TreeTestKinds.h"
#include "support/TempFolder.h"

namespace {

// Lists the titles of the direct children in tree order, without descending, so each level is
// compared by its own call.
std::vector<std::string> SystemResourceTitles(const Cell& node) {
  std::vector<std::string> titles;
  for (const auto& child : node.GetChildren()) titles.push_back(child->GetTitle());
  return titles;
}
using Texts = std::vector<std::string>;

class SystemTree : public ::testing::Test {
 protected:
  // The resource is of type TEXT whatever the extension, so "a.cube" and "b.srt" differ only in
  // name and path.
  std::shared_ptr<Resource> TextResource(const std::string& name) {
    const std::string path = folder / name;
    std::ofstream(path) << "1\n00:00:00,000 --> 00:00:01,000\nHi\n";
    return std::make_shared<FileResource>(path, ResourceType::TEXT, false, false, true);
  }
  // The node isn't in the manager's tree until a test appends it to a folder.
  std::shared_ptr<ProjectResource> Shortcut(const std::string& name) {
    return std::make_shared<ProjectResource>(std::make_shared<PackResource>(TextResource(name)), "");
  }

  TempFolder folder;
  SystemResourceManager manager;
};

}  // namespace

TEST_F(SystemTree, ANewManagerHasAnEmptyRootAndSavesNothing) {
  rapidjson::Document doc;
  EXPECT_EQ(CompactJsonText(manager.Serialize(doc)), "{}");
  EXPECT_EQ(manager.GetRoot()->Count(), 0u);
  EXPECT_EQ(manager.GetRoot()->GetTitle(), "");
  EXPECT_EQ(CompactJsonText(manager.GetRoot()->Serialize(doc)), "{}");
  EXPECT_EQ(manager.GetRoot()->TypeName(), "ResourceFolder");
  std::shared_ptr<Cell> out;
  // The root refuses to be cloned: the result is null and the out pointer stays untouched.
  EXPECT_EQ(manager.GetRoot()->Clone(out), nullptr);
  EXPECT_EQ(out, nullptr);
}

TEST_F(SystemTree, AddResourceFilesTextResourcesOnceUnderTheirTypeAndPaths) {
  auto lut = TextResource("a.cube");
  const std::string type = "LUT";
  const std::vector<std::string> paths{"user"};
  // The type names the folder below the root and the paths name folders below that, here LUT and
  // then user.
  EXPECT_TRUE(manager.AddResource(lut, &type, &paths));
  auto root = manager.GetRoot();
  ASSERT_EQ(SystemResourceTitles(*root), Texts{"LUT"});
  EXPECT_EQ(SystemResourceTitles(*root->GetChild(0)), Texts{"user"});
  EXPECT_EQ(manager.FindResource(lut->UUIDRef()), lut);

  EXPECT_FALSE(manager.AddResource(lut, &type, &paths));
  // The stale entry shows that GetTypeFolders replaces the vector's content instead of adding to
  // it.
  std::vector<std::string> types{"stale"};
  root->GetTypeFolders(types);
  EXPECT_EQ(types, Texts{"LUT"});

  std::shared_ptr<Resource> video = std::make_shared<FileResource>(folder / "a.cube", ResourceType::VIDEO);
  std::shared_ptr<Resource> empty;
  const std::string other = "Other";
  // Both refused calls name a type that doesn't exist yet. The root still has one child
  // afterwards, so a refusal leaves no empty type folder behind.
  EXPECT_FALSE(manager.AddResource(video, &other, &paths));
  EXPECT_FALSE(manager.AddResource(empty, &other, &paths));
  EXPECT_EQ(root->Count(), 1u);

  auto loose = TextResource("b.srt");
  // Without a type the resource is accepted but the root gains no child. With a type and an empty
  // path list, as below, the type folder is made and stays empty.
  EXPECT_TRUE(manager.AddResource(loose, nullptr, nullptr));
  EXPECT_EQ(root->Count(), 1u);
  auto typed = TextResource("c.srt");
  const std::vector<std::string> none;
  EXPECT_TRUE(manager.AddResource(typed, &other, &none));
  EXPECT_EQ(SystemResourceTitles(*root), (Texts{"LUT", "Other"}));
  EXPECT_EQ(root->GetChild(1)->Count(), 0u);
}

TEST_F(SystemTree, TitlePathsFindOrMakeFoldersPieceByPiece) {
  auto start = std::make_shared<SystemResourceFolder>();
  auto b = manager.CreateFolder(start, "a/b");
  ASSERT_TRUE(b);
  EXPECT_EQ(SystemResourceTitles(*start), Texts{"a"});
  EXPECT_EQ(b->GetTitle(), "b");
  // Asking for an existing path gives back the same folder, and "a/c" reuses "a", so only the
  // absent pieces are created.
  EXPECT_EQ(manager.CreateFolder(start, "a/b"), b);
  auto c = manager.CreateFolder(start, "a/c");
  EXPECT_EQ(SystemResourceTitles(*start), Texts{"a"});
  EXPECT_EQ(SystemResourceTitles(*start->GetChild(0)), (Texts{"b", "c"}));
  EXPECT_EQ(manager.GetFolder(start, "a/c"), c);

  // An empty piece between slashes counts as a folder with an empty title: "x//y" makes x, then
  // "", then y. A wholly empty path, in contrast, means the start folder itself.
  auto deep = manager.CreateFolder(start, "x//y");
  auto x = start->GetChild(1);
  EXPECT_EQ(x->GetTitle(), "x");
  ASSERT_EQ(SystemResourceTitles(*x), Texts{""});
  EXPECT_EQ(SystemResourceTitles(*x->GetChild(0)), Texts{"y"});
  EXPECT_EQ(manager.GetFolder(start, "x//y"), deep);

  EXPECT_EQ(manager.GetFolder(start, ""), start);
  EXPECT_EQ(manager.CreateFolder(start, ""), start);
  EXPECT_EQ(manager.GetFolder(nullptr, "a"), nullptr);
  EXPECT_EQ(manager.CreateFolder(nullptr, "a"), nullptr);
  // The count is taken to show that GetFolder only searches and adds nothing for a missing title.
  const uint64_t before = start->Count();
  EXPECT_EQ(manager.GetFolder(start, "missing"), nullptr);
  EXPECT_EQ(start->Count(), before);
}

TEST_F(SystemTree, TypeFoldersAreMadeOnceAndAGoneOneIsMadeAgainAndIndexed) {
  auto root = manager.GetRoot();
  EventLog titles;
  auto first = root->CreateTypeFolder("LUT");
  // Listening starts after the folder is made, so an event in the log would mean that the second
  // CreateTypeFolder call had set the title again.
  titles.Listen(first->GetTitleEventManager());
  EXPECT_EQ(root->CreateTypeFolder("LUT"), first);
  EXPECT_TRUE(titles.events.empty());
  EXPECT_EQ(root->GetTypeFolder("LUT"), first);
  EXPECT_EQ(root->GetTypeFolder("Other"), nullptr);

  // A folder made by title path sits beside the type folders but isn't listed as one.
  manager.CreateFolder(root, "x");
  std::vector<std::string> types;
  root->GetTypeFolders(types);
  EXPECT_EQ(types, Texts{"LUT"});

  // Remove takes the folder out of the tree and reset drops the test's own pointer. A lookup must
  // then report it as absent, and the next creation must append a new folder, after "x", that
  // lookups find again.
  root->Remove(first);
  first.reset();
  EXPECT_EQ(root->GetTypeFolder("LUT"), nullptr);
  auto again = root->CreateTypeFolder("LUT");
  EXPECT_EQ(root->GetTypeFolder("LUT"), again);
  EXPECT_EQ(root->CreateTypeFolder("LUT"), again);
  EXPECT_EQ(SystemResourceTitles(*root), (Texts{"x", "LUT"}));
}

TEST_F(SystemTree, UserLutLookupsWorkInTheUserFolderOfTheLutFolder) {
  auto root = manager.GetRoot();
  auto used = Shortcut("used.cube");
  // With no LUT folder in the tree, finding gives null and removing gives 0 instead of failing.
  EXPECT_EQ(root->FindUserLUT(used->GetUUID()), nullptr);
  EXPECT_EQ(root->RemoveUserLUT(used), 0);

  auto user = manager.CreateFolder(root->CreateTypeFolder("LUT"), "user");
  auto unused = Shortcut("unused.cube");
  user->Append(used);
  user->Append(unused);
  used->MarkUsed();
  EXPECT_EQ(root->FindUserLUT(unused->GetUUID()), unused);
  // The result tells what was done: 1 means the node is in use, so it is hidden but keeps its
  // place in the folder; 2 means it was unused and has been taken out.
  EXPECT_EQ(root->RemoveUserLUT(used), 1);
  EXPECT_FALSE(used->IsVisible());
  EXPECT_EQ(used->GetOwner(), user);
  EXPECT_EQ(root->RemoveUserLUT(unused), 2);
  EXPECT_EQ(unused->GetOwner(), nullptr);
  EXPECT_EQ(root->FindUserLUT(unused->GetUUID()), nullptr);
}

TEST_F(SystemTree, FindShortcutSearchesFoldersDepthFirstButNeverMatchesAFolder) {
  auto root = manager.GetRoot();
  auto inner = manager.CreateFolder(root, "a/b");
  auto node = Shortcut("deep.srt");
  inner->Append(node);
  auto plain = MakeCell("plain");
  root->Append(plain);
  EXPECT_EQ(root->FindShortcut(node->GetUUID()), node);
  // Folders are searched through but their own identifiers don't match, so a caller never gets a
  // folder where it expects a shortcut.
  EXPECT_EQ(root->FindShortcut(inner->GetUUID()), nullptr);
  EXPECT_EQ(root->FindShortcut(plain->GetUUID()), nullptr);  // not a shortcut
}

TEST_F(SystemTree, TypeFoldersReadTheirCellFormAndRefuseStoredChildren) {
  auto root = manager.GetRoot();
  auto type = root->CreateTypeFolder("LUT");
  manager.CreateFolder(type, "user");
  rapidjson::Document doc;
  rapidjson::Value saved = type->Serialize(doc);
  // rfind with position 0 tests for a prefix. The comparison stops before the identifier, whose
  // value isn't known in advance.
  EXPECT_EQ(CompactJsonText(saved).rfind(R"({"type":"ResourceFolder","title":"LUT","uuid":")", 0), 0u);

  doc.Parse(R"({"title":"T","uuid":"U"})");
  auto restored = std::make_shared<SystemResourceTypeFolder>();
  restored->Unserialize(doc);
  EXPECT_EQ(restored->GetTitle(), "T");
  EXPECT_EQ(restored->GetUUID(), "U");
  // The saved form contains the child "user", and that is what makes reading it back throw. Its
  // memory belongs to doc's allocator, so doc has to outlive it.
  EXPECT_THROW(restored->Unserialize(saved), CellException);

  auto plain = std::make_shared<SystemResourceFolder>();
  // The plain system folder reads the same JSON without an error but doesn't take over the title.
  plain->Unserialize(doc);
  EXPECT_EQ(plain->GetTitle(), "");
}

TEST_F(SystemTree, LocalFoldersListEveryVisibleFileOnce) {
  const std::string d = folder / "D";
  std::filesystem::create_directories(d + "/sub");
  std::ofstream(d + "/a.txt") << "a";
  std::ofstream(d + "/.cache") << "c";
  std::ofstream(d + "/sub/b.txt") << "b";
  const std::string file = folder / "f.txt";
  std::ofstream(file) << "f";

  // Files in subfolders are included and the dot file is left out. Sorting keeps the check
  // independent of the order in which the directory is read.
  std::vector<std::string> listed = manager.getLocalFolderVec(d);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Texts{d + "/a.txt", d + "/sub/b.txt"}));
  EXPECT_TRUE(manager.getLocalFolderVec(folder / "missing").empty());

  // The folder is replaced by its two files, while the plain file and the missing path are passed
  // on unchanged, giving 2 + 1 + 1 = 4 entries. Only the first two are sorted, so the order of the
  // arguments is still checked.
  std::vector<std::string> expanded = manager.ExpandPaths({d, file, folder / "m"});
  ASSERT_EQ(expanded.size(), 4u);
  std::sort(expanded.begin(), expanded.begin() + 2);
  EXPECT_EQ(expanded, (Texts{d + "/a.txt", d + "/sub/b.txt", file, folder / "m"}));
}

namespace {

// Each given text becomes one section; the times are the same for all of them. The cases below use
// format 1 for plain subtitle text and 2 for ASS event lines.
class ExcerptTextStream : public TextStream {
 public:
  ExcerptTextStream(int format, std::vector<std::string> texts) {
    format_ = format;
    encoding_ = "UTF-8";
    for (const auto& text : texts)
      sections_.emplace_back(0, 1000, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  bool IsAVStream() const override { return false; }
};

// Returns the given streams as they are, so a case controls exactly what the excerpt sees.
class SubtitleResource : public FileResource {
 public:
  SubtitleResource(const std::string& path, std::vector<std::shared_ptr<Stream>> streams)
      : FileResource(path, ResourceType::TEXT, false, false, true), streams_(std::move(streams)) {}
  std::vector<std::shared_ptr<Stream>> GetStreams() const override { return streams_; }

 private:
  std::vector<std::shared_ptr<Stream>> streams_;
};

// Installs a converter that copies the bytes unchanged, and takes it away again.
struct CopyingConverter {
  CopyingConverter() {
    SubtitleTextConverter = [](std::string, std::vector<uint8_t> bytes, std::string& out) {
      out.assign(bytes.begin(), bytes.end());
      return true;
    };
  }
  // Clearing it in the destructor works even when a check throws, and the following test needs the
  // converter to be empty.
  ~CopyingConverter() { SubtitleTextConverter = nullptr; }
};

}  // namespace

TEST_F(SystemTree, SubtitleExcerptTakesTheFirstTwoNonEmptySectionsOfEachStream) {
  using Streams = std::vector<std::shared_ptr<Stream>>;
  auto srt = [](std::vector<std::string> texts) { return std::make_shared<ExcerptTextStream>(1, std::move(texts)); };
  struct Case {
    const char* name;
    Streams streams;
    std::string expected;
  };
  // In the first row the blank section is skipped, the line ending of "One" is trimmed and "Three"
  // is past the limit of two. The line break follows a stream's first taken section but not its
  // second, so A1, A2 and then B give "A1\nA2B\n". In the ASS row the text starts after the eighth
  // comma; a line with fewer fields adds nothing.
  const Case cases[] = {
      {"one stream", {srt({"One\r\n", "\n", "Two", "Three"})}, "One\nTwo"},
      {"two single streams", {srt({"A"}), srt({"B"})}, "A\nB\n"},
      {"second stream follows directly", {srt({"A1", "A2"}), srt({"B"})}, "A1\nA2B\n"},
      {"ass", {std::make_shared<ExcerptTextStream>(2, std::vector<std::string>{"0,0,Default,,0,0,0,,{\\i1}Hi{\\i0}"})},
       "Hi\n"},
      {"ass without a text field", {std::make_shared<ExcerptTextStream>(2, std::vector<std::string>{"0,0,Default"})}, ""},
      {"no text streams", {}, ""},
  };
  const std::string path = folder / "subs.srt";
  std::ofstream(path) << "x";
  CopyingConverter converter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubtitleExcerpt(std::make_shared<SubtitleResource>(path, c.streams)), c.expected);
  }
}

TEST_F(SystemTree, SubtitleExcerptNeedsAConverterOnlyForSectionsWithContent) {
  const std::string path = folder / "subs.srt";
  std::ofstream(path) << "x";
  std::vector<std::shared_ptr<Stream>> blank{std::make_shared<ExcerptTextStream>(1, std::vector<std::string>{"\n", ""})};
  // Blank sections are dropped before conversion, so the empty converter isn't called. "Hi" below
  // does reach it, and calling an empty std::function throws std::bad_function_call.
  EXPECT_EQ(SubtitleExcerpt(std::make_shared<SubtitleResource>(path, blank)), "");
  std::vector<std::shared_ptr<Stream>> full{std::make_shared<ExcerptTextStream>(1, std::vector<std::string>{"Hi"})};
  EXPECT_THROW(SubtitleExcerpt(std::make_shared<SubtitleResource>(path, full)), std::bad_function_call);
}

TEST(CleanAssEventText, KeepsTheVisibleText) {
  struct Case {
    const char* in;
    std::string out;
  };
  // A brace block is dropped whole only if it starts with a backslash and is closed; otherwise
  // just the opening brace goes, as in "{note}x". Escaped braces become literal ones, \N and \n
  // become line breaks, \h a carriage return and a tab a space. An unknown escape such as \q, or a
  // backslash at the end, is kept.
  const Case cases[] = {
      {"{\\i1}Hi{\\i0}", "Hi"}, {"{note}x", "note}x"},   {"a\\Nb", "a\nb"},   {"a\\nb", "a\nb"},
      {"a\\hb", "a\rb"},        {"a\\{b\\}", "a{b}"},     {"a\\qb", "a\\qb"},  {"a\tb", "a b"},
      {"{\\b1 unclosed", "\\b1 unclosed"}, {"end\\", "end\\"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CleanAssEventText(c.in), c.out);
  }
  // A null pointer is accepted and gives the same result as an empty line.
  EXPECT_EQ(CleanAssEventText(nullptr), "");
  // A long line is scanned without recursion.
  std::string longLine(1 << 20, 'x');
  EXPECT_EQ(CleanAssEventText(longLine.c_str()).size(), longLine.size());
}
