/*
 * Checks the store of AI results on its two levels: a memory cache that keeps frames per resource
 * for one time position, and frame files on disk under a configured root. The cache is a single
 * instance for the process, so the fixture clears it around each test and serves a configuration
 * whose root lies in a temporary folder. Memory lookups need the resource object, a name, a key
 * and a time to match, while files are found by the resource's UUID and the key. The disk tests
 * also check that writing and clearing stay inside the store's own folders.
 */
#include "common/ImageAI/StoragedAIImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "Base/CJsonConfigurations.h"
#include "Base/HostServices.h"
#include "CommonTestServices.h"
#include "Decoder/CVFrame.h"
#include "support/FreshProcess.h"
#include "support/StubResource.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string kKeyA = "0123456789ABCDEF0123456789ABCDEF";
const std::string kKeyB = "FEDCBA9876543210FEDCBA9876543210";

// Each call makes a new object, even for a UUID used before. That matters in memory, where the
// object counts, and not on disk, where the UUID does.
std::shared_ptr<Resource> MakeResource(const std::string& uuid) {
  auto resource = std::make_shared<StubResource>();
  resource->UUIDRef() = uuid;
  return resource;
}

// Takes the width first, while cv::Mat takes the rows first.
std::shared_ptr<CVFrame> MakeFrame(int width, int height, int type = CV_8UC3, double value = 7) {
  return CVFrame::Create(std::make_shared<cv::Mat>(height, width, type, cv::Scalar::all(value)));
}

// The service callback is a plain function that receives only the request, so the fixture hands
// over its configuration through this pointer. It is set from SetUp to TearDown and does not own
// the object.
CJsonConfigurations* g_store = nullptr;

int32_t ServeConfiguration(void* data) {
  static_cast<ConfigurationRequest*>(data)->configuration = g_store;
  return 0;
}

// Each test starts with empty memory caches; a storage root in a temporary folder for the
// disk tests.
class StoragedAIImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache outlives a test, so frames of an earlier one could otherwise answer here.
    cache().Clear();
    store_.reset(CJsonConfigurations::Create());
    store_->Parse("{}");
    g_store = store_.get();
    commontest::InstallTestService("GetConfiguration", &ServeConfiguration);
    // The root is one level below the temporary folder, which lets the tests look for files that
    // land beside the store.
    root_ = (fs::path(folder_.Path()) / "store").string();
    store_->SetString("STORAGED_IMAGE_PATH", root_);
  }
  void TearDown() override {
    cache().Clear();
    // Runs before the fixture's members are destroyed, so the pointer never refers to a deleted
    // configuration.
    g_store = nullptr;
  }
  static StoragedAIImage& cache() { return StoragedAIImage::Instance(); }

  TempFolder folder_;
  std::unique_ptr<CJsonConfigurations> store_;
  std::string root_;
};

}  // namespace

TEST(StoragedAIImageKeys, MD5HexAndTheNamesTheStoreAccepts) {
  EXPECT_EQ(MD5HexOfString("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(MD5HexOfString(""), "");
  EXPECT_TRUE(StoragedAIImage::IsFrameKey(kKeyA));
  // The key becomes a file name, so only the exact form passes: lower-case digits, path characters
  // and a wrong length are all refused.
  for (const char* bad : {"0123456789abcdef0123456789ABCDEF", "../../../../../../../../etc/passwd", "", "ABC"})
    EXPECT_FALSE(StoragedAIImage::IsFrameKey(bad)) << bad;
  EXPECT_TRUE(StoragedAIImage::IsStorableUUID("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  // The UUID becomes a folder name. A slash in place of one dash or a single missing digit is
  // enough to refuse it.
  for (const char* bad : {"..", "3f2504e0/4f89-11d3-9a0c-0305e82c3301", "3f2504e0-4f89-11d3-9a0c-0305e82c330", ""})
    EXPECT_FALSE(StoragedAIImage::IsStorableUUID(bad)) << bad;
}

TEST_F(StoragedAIImageTest, ResultsBelongToOneResourceAtOneTime) {
  auto resource = MakeResource("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  auto frame = MakeFrame(4, 4);
  cache().SaveFrame(resource, "sr_ai", kKeyA, frame, ValueKey(1000.0));
  // A second name at the same time is added beside the first and does not replace it.
  cache().SaveFrame(resource, "hdr_ai", kKeyB, MakeFrame(4, 4), ValueKey(1000.0));
  EXPECT_EQ(cache().GetFrame(resource, "sr_ai", kKeyA, ValueKey(1000.0)), frame);  // the same object
  EXPECT_TRUE(cache().GetFrame(resource, "hdr_ai", kKeyB, ValueKey(1000.0)));
  EXPECT_FALSE(cache().GetFrame(resource, "sr_ai", kKeyB, ValueKey(1000.0)));
  // Another object for the same file is another resource.
  EXPECT_FALSE(cache().GetFrame(MakeResource(resource->UUIDRef()), "sr_ai", kKeyA, ValueKey(1000.0)));

  // A save at a new time drops what the resource held for the old one, under every name: hdr_ai is
  // gone too, although only sr_ai was saved again.
  cache().SaveFrame(resource, "sr_ai", kKeyA, MakeFrame(4, 4), ValueKey(2000.0));
  EXPECT_FALSE(cache().GetFrame(resource, "sr_ai", kKeyA, ValueKey(1000.0)));
  EXPECT_FALSE(cache().GetFrame(resource, "hdr_ai", kKeyB, ValueKey(2000.0)));

  // Invalid arguments and frames above the weight limit are not kept.
  cache().SaveFrame(resource, "", kKeyA, frame, ValueKey(3000.0));
  cache().SaveFrame(resource, "sr_ai", "", frame, ValueKey(3000.0));
  cache().SaveFrame(nullptr, "sr_ai", kKeyA, frame, ValueKey(3000.0));
  EXPECT_FALSE(cache().GetFrame(resource, "sr_ai", kKeyA, ValueKey(3000.0)));
  auto atLimit = std::make_shared<CVFrame>();
  // 16000 * 16000 * 1 byte = 256,000,000, which is still accepted.
  atLimit->SetMat(std::make_shared<cv::Mat>(16000, 16000, CV_8UC1));
  cache().SaveFrame(resource, "big", kKeyA, atLimit, ValueKey(4000.0));
  EXPECT_TRUE(cache().GetFrame(resource, "big", kKeyA, ValueKey(4000.0)));
  // Lets go of the first large picture before the next one is allocated.
  atLimit.reset();
  cache().Clear();
  auto half = std::make_shared<CVFrame>();
  // 16000 * 8001 * 2 bytes = 256,032,000, just over the limit. It has only half as many pixels as
  // the accepted frame, so the weight counts bytes.
  half->SetMat(std::make_shared<cv::Mat>(16000, 8001, CV_16UC1));
  cache().SaveFrame(resource, "big", kKeyA, half, ValueKey(4000.0));
  EXPECT_FALSE(cache().GetFrame(resource, "big", kKeyA, ValueKey(4000.0)));
}

TEST_F(StoragedAIImageTest, AppendKeepsTheNewestEntriesAndRemoveCacheDropsAName) {
  auto resource = MakeResource("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  const std::string keys[] = {"00000000000000000000000000000001", "00000000000000000000000000000002",
                              "00000000000000000000000000000003", "00000000000000000000000000000004"};
  // Appending keeps the block cache's time: give it one first.
  cache().SaveFrame(resource, "seed", kKeyA, MakeFrame(2, 2), ValueKey(0.0));
  // Four frames with a limit of 3: the oldest, keys[0], has to go.
  for (const std::string& key : keys) cache().AppendFrame(resource, "player", key, MakeFrame(2, 2), 3);
  EXPECT_FALSE(cache().GetFrame(resource, "player", keys[0], ValueKey(0.0)));
  EXPECT_TRUE(cache().GetFrame(resource, "player", keys[3], ValueKey(0.0)));
  // A limit of 0 still keeps the newest frame, so it acts like a limit of 1.
  cache().AppendFrame(resource, "one", keys[0], MakeFrame(2, 2), 0);
  cache().AppendFrame(resource, "one", keys[1], MakeFrame(2, 2), 0);
  EXPECT_FALSE(cache().GetFrame(resource, "one", keys[0], ValueKey(0.0)));
  EXPECT_TRUE(cache().GetFrame(resource, "one", keys[1], ValueKey(0.0)));
  cache().RemoveCache(resource, "one");
  EXPECT_FALSE(cache().GetFrame(resource, "one", keys[1], ValueKey(0.0)));
}

// Toggling a setting back finds the earlier result once the previous state is kept. This
// switch stays on for the rest of the process, so the test runs both halves in order, in a
// process of its own.
TEST_F(StoragedAIImageTest, ThePreviousStateAnswersASettingToggledBack) {
  InFreshProcess([] {
    auto resource = MakeResource("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    cache().SaveFrame(resource, "sr_ai", kKeyA, MakeFrame(2, 2), ValueKey(500.0));
    cache().SaveFrame(resource, "sr_ai", kKeyB, MakeFrame(2, 2), ValueKey(500.0));
    // By default a name holds one key per time, so saving kKeyB has replaced kKeyA.
    EXPECT_FALSE(cache().GetFrame(resource, "sr_ai", kKeyA, ValueKey(500.0)));

    // From here on the state before the latest save is searched as well, so both keys are found.
    cache().KeepPreviousCache();
    cache().SaveFrame(resource, "sr_ai", kKeyA, MakeFrame(2, 2), ValueKey(500.0));
    cache().SaveFrame(resource, "sr_ai", kKeyB, MakeFrame(2, 2), ValueKey(500.0));
    EXPECT_TRUE(cache().GetFrame(resource, "sr_ai", kKeyA, ValueKey(500.0)));
    EXPECT_TRUE(cache().GetFrame(resource, "sr_ai", kKeyB, ValueKey(500.0)));
    // A change of time leaves the previous state empty too.
    cache().SaveFrame(resource, "sr_ai", kKeyB, MakeFrame(2, 2), ValueKey(600.0));
    // Time 600 replaced 500, and the old state was not moved into the previous one.
    EXPECT_FALSE(cache().GetFrame(resource, "sr_ai", kKeyA, ValueKey(500.0)));
  });
}

TEST_F(StoragedAIImageTest, FrameFilesRoundTripAndMalformedFilesLoadAsNothing) {
  // Does not exist yet; WriteFrameFile creates it.
  const std::string folder = (fs::path(folder_.Path()) / "files").string();
  auto pixel = std::make_shared<cv::Mat>(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
  const std::string path = StoragedAIImage::WriteFrameFile(folder, kKeyA, pixel);
  ASSERT_EQ(path, folder + "/" + kKeyA);
  EXPECT_EQ(fs::file_size(path), 18u);  // "00001_00001_16_" and three bytes
  auto back = StoragedAIImage::ReadFrameFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type(), CV_8UC3);
  // A maximum norm of 0 means that every element is equal.
  EXPECT_EQ(cv::norm(*back, *pixel, cv::NORM_INF), 0.0);

  // A view into a larger matrix has gaps between its rows: written row by row.
  cv::Mat big(8, 8, CV_32FC3);
  cv::randu(big, -1.0f, 1.0f);
  // Three pixels of 12 bytes from rows of 96: 36 bytes of each row belong to the view, and one
  // block write would take in its neighbours.
  auto view = std::make_shared<cv::Mat>(big(cv::Rect(2, 1, 3, 5)));
  ASSERT_FALSE(view->isContinuous());
  auto viewBack = StoragedAIImage::ReadFrameFile(StoragedAIImage::WriteFrameFile(folder, kKeyB, view));
  ASSERT_TRUE(viewBack);
  EXPECT_EQ(cv::norm(*viewBack, *view, cv::NORM_INF), 0.0);

  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  };
  // A file has to be exactly as long as its header and pixels together, so one byte either way is
  // refused. In the 1600 case the third separator is character 17, beyond the 15 that may hold the
  // header. Type 3 is read as three 8-bit channels, like 16.
  const Case cases[] = {
      {"old type 3", std::string("00001_00001_3_") + "abc", true},
      {"one byte more", std::string("00001_00001_16_") + "abcd", false},
      {"one byte less", std::string("00001_00001_16_") + "ab", false},
      {"no third separator in 15", std::string("00001_00001_1600_") + std::string(3, 'x'), false},
      {"type not accepted", std::string("00001_00001_0_") + "a", false},
      {"too short", "00001_00001_", false},
      {"zero width", std::string("00000_00001_16_") + "", false},
  };
  for (const Case& c : cases) {
    const std::string file = (fs::path(folder) / "case").string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is read. Truncating removes what a longer case left behind.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(StoragedAIImage::ReadFrameFile(file) != nullptr, c.loads) << c.name;
  }

  // A side that does not fit the header is refused before anything is created.
  auto wide = std::make_shared<cv::Mat>(1, 100000, CV_8UC1);
  // 100000 takes six digits, one more than the header has for a side.
  EXPECT_EQ(StoragedAIImage::WriteFrameFile(folder, "WIDE", wide), "");
  EXPECT_FALSE(fs::exists(fs::path(folder) / "WIDE_temp"));
}

TEST_F(StoragedAIImageTest, ResultsOfAResourceSurviveOnDiskAndTimeZeroReadsThem) {
  auto resource = MakeResource("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  const fs::path folder = fs::path(root_) / resource->UUIDRef();
  // With false the file goes into the ShortTerm subfolder, with true directly into the resource's
  // folder. The fills of 10 and 20 show later which of the two was loaded.
  cache().StoreFrame(resource, kKeyA, MakeFrame(3, 2, CV_8UC3, 10), false);
  EXPECT_TRUE(fs::exists(folder / "ShortTerm" / kKeyA));
  EXPECT_TRUE(cache().HasStoredFrame(resource, kKeyA));
  cache().StoreFrame(resource, kKeyA, MakeFrame(3, 2, CV_8UC3, 20), true);
  auto loaded = std::dynamic_pointer_cast<CVFrame>(cache().LoadStoredFrame(resource, kKeyA));
  ASSERT_TRUE(loaded && loaded->HasMat());
  EXPECT_EQ((*loaded->GetMat()).at<cv::Vec3b>(0, 0)[0], 20);  // the long-term file wins

  // A miss in memory at time 0 reads the disk and keeps the frame; other times never do.
  EXPECT_FALSE(cache().GetFrame(resource, "hdr_ai", kKeyA, ValueKey(40.0)));
  auto first = cache().GetFrame(resource, "hdr_ai", kKeyA, ValueKey(0.0));
  ASSERT_TRUE(first);
  // With the files gone, the next hit can only come from memory.
  cache().RemoveStoredFrame(resource, kKeyA);
  EXPECT_FALSE(cache().HasStoredFrame(resource, kKeyA));
  EXPECT_EQ(cache().GetFrame(resource, "hdr_ai", kKeyA, ValueKey(0.0)), first);

  // A frame that lives only on the GPU, a bad key or a bad UUID writes nothing.
  cache().StoreFrame(resource, kKeyB, std::make_shared<CVFrame>(), true);
  cache().StoreFrame(resource, "../" + kKeyB, MakeFrame(1, 1), true);
  cache().StoreFrame(MakeResource("../escape"), kKeyB, MakeFrame(1, 1), true);
  EXPECT_FALSE(fs::exists(folder / kKeyB));
  // These are the places that "../" in a key or a UUID would lead to, seen from the root.
  EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / kKeyB));
  EXPECT_FALSE(fs::exists(fs::path(folder_.Path()) / "escape"));

  // Root-level files.
  cache().SaveFile(kKeyB, MakeFrame(1, 1));
  EXPECT_TRUE(cache().HasFile(kKeyB));
  EXPECT_TRUE(cache().LoadFile(kKeyB));
  cache().RemoveFile(kKeyB);
  EXPECT_FALSE(cache().HasFile(kKeyB));

  // An empty root switches the store off.
  store_->SetString("STORAGED_IMAGE_PATH", "");
  // The root is read from the configuration on each use, so the change takes effect without a
  // restart.
  cache().StoreFrame(resource, kKeyB, MakeFrame(1, 1), true);
  EXPECT_FALSE(cache().HasStoredFrame(resource, kKeyB));
  store_->SetString("STORAGED_IMAGE_PATH", root_);
  // With the root back, the frame is still missing, so it was not written, rather than only hidden
  // while the store was off.
  EXPECT_FALSE(cache().HasStoredFrame(resource, kKeyB));
}

TEST_F(StoragedAIImageTest, ClearRomKeepsTheListedResourcesAndTouchesOnlyTheStoresFolders) {
  const std::string a = "aaaaaaaa-0000-0000-0000-000000000001";
  const std::string b = "bbbbbbbb-0000-0000-0000-000000000002";
  const std::string c = "cccccccc-0000-0000-0000-000000000003";
  for (const std::string& uuid : {a, b, c}) cache().StoreFrame(MakeResource(uuid), kKeyA, MakeFrame(1, 1), false);
  // Only c has both kinds of file, so the first clearing can show that it takes one and leaves the
  // other.
  cache().StoreFrame(MakeResource(c), kKeyA, MakeFrame(1, 1), true);
  // Neither this folder nor the file below is named like a resource, so clearing has to leave
  // both.
  fs::create_directories(fs::path(root_) / "not-a-resource");
  std::ofstream(fs::path(root_) / kKeyB) << "x";
  // A link named like a resource leads outside the store: neither it nor its target goes.
  const fs::path outside = fs::path(folder_.Path()) / "outside";
  fs::create_directories(outside / "ShortTerm");
  fs::create_directory_symlink(outside, fs::path(root_) / "dddddddd-0000-0000-0000-000000000004");

  // With true only the short-term files of unlisted resources go. The list is matched by UUID, as
  // these are new objects.
  cache().ClearRom({MakeResource(a), MakeResource(b)}, true);
  EXPECT_TRUE(fs::exists(fs::path(root_) / c / kKeyA));
  EXPECT_FALSE(fs::exists(fs::path(root_) / c / "ShortTerm"));
  EXPECT_TRUE(fs::exists(fs::path(root_) / a / "ShortTerm" / kKeyA));

  // With false the whole folder of an unlisted resource goes, long-term files included.
  cache().ClearRom({MakeResource(a), MakeResource(b)}, false);
  EXPECT_FALSE(fs::exists(fs::path(root_) / c));
  EXPECT_TRUE(fs::exists(fs::path(root_) / a));
  EXPECT_TRUE(fs::exists(fs::path(root_) / b));
  EXPECT_TRUE(fs::exists(fs::path(root_) / "not-a-resource"));
  EXPECT_TRUE(fs::exists(fs::path(root_) / kKeyB));
  EXPECT_TRUE(fs::exists(outside / "ShortTerm"));

  // For a single resource the flag means the same: true removes only ShortTerm and keeps the
  // folder, false removes the folder itself.
  cache().RemoveStoredFrames(MakeResource(a), true);
  EXPECT_TRUE(fs::exists(fs::path(root_) / a));
  EXPECT_FALSE(fs::exists(fs::path(root_) / a / "ShortTerm"));
  cache().RemoveStoredFrames(MakeResource(b), false);
  EXPECT_FALSE(fs::exists(fs::path(root_) / b));
}
