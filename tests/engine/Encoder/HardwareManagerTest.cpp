/*
 * Covers the JSON table of graphics devices and cards: loading it, skipping bad elements, saving
 * it and comparing it with a newly detected list. Load remembers the path and decides whether a
 * later Save may write: a missing or unparsable file can be written, a file that was read
 * successfully cannot. Cards are stored under a device name, and loading joins them with the full
 * entry from the device list. The tests compare the saved text exactly, so key order and spelling
 * are part of what they fix.
 */
#include "Encoder/HardwareManager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../../support/TempFolder.h"
#include "EncoderTestSupport.h"

namespace {

using HardWare::HardwareManager;

class HardwareManagerTest : public encodertest::EncoderTest {
 protected:
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // following Load.
  void Write(const std::string& text) { std::ofstream(path_) << text; }
  std::string Read() {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempFolder temp_;
  // Initialised from temp_, which therefore has to be declared before it.
  std::string path_ = temp_ / "hardEncodec.json";
};

TEST_F(HardwareManagerTest, MissingFileGivesEmptyWritableTable) {
  HardwareManager manager;
  manager.Load(path_);
  for (int kind = 0; kind < 4; ++kind) EXPECT_TRUE(manager.GetDevices(kind).empty());
  EXPECT_TRUE(manager.GetCards().empty());
  // Save takes no path and writes to the one given to Load, even though that file did not exist.
  manager.Save();
  EXPECT_EQ(Read(), R"({"DevVecotr":[],"OpenCL":[],"OpenGL":[],"Vulkan":[],"cardInfo":{}})");
  EXPECT_TRUE(CapturedLogEmptyAtWarn());
}

TEST_F(HardwareManagerTest, ReadsDevicesAndCardsSkippingIncompleteOrMistypedElements) {
  // Each flaw appears once beside valid data: an entry without enc, a codec that is a number, a
  // card that no device matches, a card that is not an array, a device without DevPhyType, and a
  // DevType given as a string.
  Write(R"({"cardInfo":{"GPU B":[{"codec":"h264","res":"4k","dec":true,"enc":false,"index":2},
                                {"codec":"h265","res":"4k","dec":true,"index":3},
                                {"codec":7,"res":"4k","dec":true,"enc":true,"index":4}],
                      "DXVA":[{"codec":"av1","res":"8k","dec":false,"enc":true,"index":0}],
                      "Unknown":[{"codec":"vp9","res":"1080p","dec":true,"enc":true,"index":1}],
                      "GPU A":"not an array"},
            "DevVecotr":[{"DevName":"GPU A","DevCmy":"First","DevType":1,"DevVer":"1.0","DevPhyType":2},
                         {"DevName":"GPU X","DevCmy":"Dropped","DevType":1,"DevVer":"1.0"},
                         {"DevName":"GPU B","DevCmy":"Maker","DevType":2,"DevVer":"2.0","DevPhyType":1},
                         {"DevName":"GPU A","DevCmy":"Second","DevType":1,"DevVer":"1.1","DevPhyType":2}],
            "OpenCL":[{"DevName":"CL","DevCmy":"c","DevType":"1","DevVer":"v","DevPhyType":0}],
            "Vulkan":[{"DevName":"VK","DevCmy":"v","DevType":3,"DevVer":"1.3","DevPhyType":1}],
            "OpenGL":{"not":"an array"}})");
  HardwareManager manager;
  manager.Load(path_);
  auto devices = manager.GetDevices(HardwareManager::kDevices);
  // GPU X is dropped for its missing field. The two entries named GPU A both stay, in file order.
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].DevCmy, "First");
  EXPECT_EQ(devices[1].DevName, "GPU B");
  EXPECT_EQ(devices[2].DevCmy, "Second");
  EXPECT_TRUE(manager.GetDevices(HardwareManager::kOpenCL).empty());  // DevType of the wrong type
  EXPECT_TRUE(manager.GetDevices(HardwareManager::kOpenGL).empty());
  ASSERT_EQ(manager.GetDevices(HardwareManager::kVulkan).size(), 1u);
  // A kind outside the four known ones yields an empty list.
  EXPECT_TRUE(manager.GetDevices(7).empty());

  auto cards = manager.GetCards();
  // Every key of cardInfo becomes a card, in file order and not sorted, even when all of its
  // entries are unusable.
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0]->device.DevName, "GPU B");
  EXPECT_EQ(cards[0]->device.DevVer, "2.0");
  ASSERT_EQ(cards[0]->infos.size(), 1u);
  EXPECT_TRUE(cards[0]->infos[0].dec);
  EXPECT_FALSE(cards[0]->infos[0].enc);
  EXPECT_EQ(cards[0]->infos[0].index, 2);
  // DXVA is not in the device list either, but it is recognised by name and gets DevType 4,
  // whereas the unknown card below keeps an empty name.
  EXPECT_EQ(cards[1]->device.DevName, "DXVA");
  EXPECT_EQ(cards[1]->device.DevType, 4);
  EXPECT_EQ(cards[1]->device.DevCmy, "");
  EXPECT_EQ(cards[1]->device.DevPhyType, 0);
  EXPECT_EQ(cards[2]->device.DevName, "");  // no such device
  EXPECT_EQ(cards[2]->infos.size(), 1u);
  EXPECT_EQ(cards[3]->device.DevCmy, "First");  // the first of two same-named devices
  EXPECT_TRUE(cards[3]->infos.empty());
  EXPECT_TRUE(CapturedLogEmptyAtWarn());

  // A table read from a file is never written back.
  Write("{}");
  manager.Save();
  EXPECT_EQ(Read(), "{}");
}

TEST_F(HardwareManagerTest, InvalidFileWarnsAndBecomesWritable) {
  Write("{not json");
  HardwareManager manager;
  manager.Load(path_);
  EXPECT_TRUE(manager.GetCards().empty());
  int warnings = 0;
  for (const auto& line : encodertest::CapturedLog())
    warnings += line.level == LOG_WARN && line.text.rfind("loading " + path_ + " failed : ", 0) == 0;
  EXPECT_EQ(warnings, 1);
  manager.Save();
  EXPECT_EQ(Read(), R"({"DevVecotr":[],"OpenCL":[],"OpenGL":[],"Vulkan":[],"cardInfo":{}})");
}

TEST_F(HardwareManagerTest, WritesMembersInOrderAndReadsBack) {
  HardwareManager manager;
  // Loading the missing file comes first because it gives Save its path and makes the table
  // writable.
  manager.Load(path_);
  // The braces follow the struct's member order, DevType, DevCmy, DevName, DevVer, DevPhyType,
  // which differs from the order in the JSON below.
  manager.SetDevices({{1, "Maker", "GPU", "3.1", 2}}, HardwareManager::kDevices);
  manager.SetDevices({{0, "m", "GL", "4.6", 0}}, HardwareManager::kOpenGL);
  // Kind 9 does not exist, so this list must leave no trace in the saved text.
  manager.SetDevices({{0, "m", "ignored", "", 0}}, 9);
  auto card = std::make_shared<HardWare::DisCardHardware>();
  // Only the name is set, since only the name is saved for a card. The version 3.1 seen after
  // rereading comes from the device list.
  card->device.DevName = "GPU";
  card->infos.push_back({"hevc", "4k", true, true, 1});
  manager.SetCards({card});
  manager.Save();
  EXPECT_EQ(Read(),
            R"({"DevVecotr":[{"DevName":"GPU","DevCmy":"Maker","DevType":1,"DevVer":"3.1","DevPhyType":2}],)"
            R"("OpenCL":[],"OpenGL":[{"DevName":"GL","DevCmy":"m","DevType":0,"DevVer":"4.6","DevPhyType":0}],)"
            R"("Vulkan":[],"cardInfo":{"GPU":[{"codec":"hevc","res":"4k","dec":true,"enc":true,"index":1}]}})");

  HardwareManager reread;
  reread.Load(path_);
  ASSERT_EQ(reread.GetCards().size(), 1u);
  EXPECT_EQ(reread.GetCards()[0]->device.DevVer, "3.1");
  EXPECT_EQ(reread.GetCards()[0]->infos[0].codec, "hevc");
}

TEST_F(HardwareManagerTest, UpdateDevicesComparesNamesAndVersions) {
  HardwareManager manager;
  manager.SetDevices({{1, "a", "GPU", "1", 0}, {1, "b", "iGPU", "2", 0}}, HardwareManager::kDevices);
  // True means the lists match and the table stays. Order, type, maker and DevPhyType are ignored:
  // the iGPU entry differs in all of these and still matches.
  EXPECT_TRUE(manager.UpdateDevices({{9, "other maker", "iGPU", "2", 5}, {1, "a", "GPU", "1", 0}}));
  EXPECT_EQ(manager.GetDevices(0)[0].DevName, "GPU");  // unchanged on a match
  // False means a difference was found and the new list has replaced the old one. A changed
  // version is enough, and so is a shorter list, as the last call shows.
  EXPECT_FALSE(manager.UpdateDevices({{1, "a", "GPU", "1.1", 0}, {1, "b", "iGPU", "2", 0}}));
  EXPECT_EQ(manager.GetDevices(0)[0].DevVer, "1.1");
  EXPECT_FALSE(manager.UpdateDevices({{1, "a", "GPU", "1.1", 0}}));
  EXPECT_EQ(manager.GetDevices(0).size(), 1u);
}

}  // namespace
