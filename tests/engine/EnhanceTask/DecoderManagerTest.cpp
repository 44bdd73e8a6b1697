/*
 * Checks how DecoderManager chooses plugins for a file extension and how it merges their extension
 * tables. Fake plugins bring a fixed table to Add, and the lookups and the merged table are then
 * compared with what registration order and the default plugin should give. The manager is handed
 * raw pointers, so each test declares its plugins ahead of the manager and they outlive it.
 */
#include "EnhanceTask/DecoderManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Decoder/Resource.h"

namespace {

// Stands in for a decoder with nothing but its table; opening and creating give null.
class TablePlugin : public IDecoderPlugin {
 public:
  explicit TablePlugin(ExtensionTable table) : table_(std::move(table)) {}
  const ExtensionTable& GetSupportedExtensions() override {
    // Counted so that a test can tell how often the manager asks for the table.
    ++tableReads;
    return table_;
  }
  std::shared_ptr<Resource> OpenResource(const std::string&) override { return nullptr; }
  std::shared_ptr<Resource> CreateResourceFromJson(const rapidjson::Value&) override { return nullptr; }
  std::shared_ptr<IDecoder> CreateDecoder(std::shared_ptr<Resource>) override { return nullptr; }

  int tableReads = 0;

 private:
  ExtensionTable table_;
};

using Plugins = std::vector<IDecoderPlugin*>;

TEST(DecoderManagerTest, LookupsNormaliseTheExtensionAndFallBackToTheDefault) {
  TablePlugin video({{ResourceType::VIDEO, {{"common video", {".mp4", ".mkv"}}}}});
  TablePlugin fallback({{ResourceType::AUDIO, {{"common audio", {".mp3"}}}}});
  DecoderManager manager;

  // No default yet: unclaimed extensions give one null entry.
  EXPECT_EQ(manager.GetDecoderPlugins(".avi"), Plugins{nullptr});
  EXPECT_EQ(manager.GetDecoderPlugin(".avi"), nullptr);

  manager.Add(&video);
  manager.Add(nullptr);
  manager.SetDefaultDecoderPlugin(&fallback);
  // Add reads the table once; neither the null plugin nor setting the default causes another read.
  EXPECT_EQ(video.tableReads, 1);

  struct Case {
    const char* extension;
    Plugins all;                // GetDecoderPlugins
    IDecoderPlugin* first;      // GetDecoderPlugin
  };
  // Both lookups add a missing dot, but just the list lookup lowers the case: "MkV" becomes ".mkv"
  // there and finds video, while the single lookup has no match for ".MkV" and gives the default.
  const Case cases[] = {
      {".mp4", {&video}, &video},
      {"mp4", {&video}, &video},
      {".MP4", {&video}, &fallback},  // the single lookup keeps the case
      {"MkV", {&video}, &fallback},
      {"", {&fallback}, &fallback},   // no "." is made of nothing
      {".", {&fallback}, &fallback},
      {".avi", {&fallback}, &fallback},
      {".mp3", {&fallback}, &fallback},  // the default was never added
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(manager.GetDecoderPlugins(c.extension), c.all);
    EXPECT_EQ(manager.GetDecoderPlugin(c.extension), c.first);
  }
}

TEST(DecoderManagerTest, TablesMergeByTypeThenCategoryAndPluginsStayInRegistrationOrder) {
  TablePlugin first({{ResourceType::VIDEO, {{"common video", {".mp4", ".mov"}}}},
                     {ResourceType::AUDIO, {{"common audio", {".mp3"}}}}});
  TablePlugin second({{ResourceType::AUDIO, {{"common audio", {".ogg"}}, {"lossless audio", {".flac"}}}},
                      {ResourceType::TEXT, {{"subtitle", {".srt"}}}},
                      {ResourceType::VIDEO, {{"common video", {".mp4"}}}}});
  DecoderManager manager;
  manager.Add(&first);
  manager.Add(&second);
  manager.Add(&first);  // twice: listed twice

  // Extensions are appended per registration with duplicates kept: common video takes .mp4 and
  // .mov from first, .mp4 from second, then .mp4 and .mov again, five in all.
  const IDecoderPlugin::ExtensionTable expected = {
      {ResourceType::VIDEO, {{"common video", {".mp4", ".mov", ".mp4", ".mp4", ".mov"}}}},
      {ResourceType::AUDIO, {{"common audio", {".mp3", ".ogg", ".mp3"}}, {"lossless audio", {".flac"}}}},
      {ResourceType::TEXT, {{"subtitle", {".srt"}}}},
  };
  EXPECT_EQ(manager.GetExtensionTable(), expected);

  EXPECT_EQ(manager.GetDecoderPlugins(".mp4"), (Plugins{&first, &second, &first}));
  EXPECT_EQ(manager.GetDecoderPlugins(".mov"), (Plugins{&first, &first}));
  EXPECT_EQ(manager.GetDecoderPlugins(".flac"), (Plugins{&second}));
  // With several matches the single lookup gives the earliest registered.
  EXPECT_EQ(manager.GetDecoderPlugin(".mp4"), &first);
}

}  // namespace
