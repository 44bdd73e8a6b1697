/*
 * Checks how a resource record is written to JSON, read back and refused, and how paths, file ids,
 * default durations and thumbnails are derived. InverseTMResource is an effect with fixed values
 * for the common members; InvalidResource keeps a whole JSON record and reads the media keys of
 * its type in InitObj, which runs before its media getters are used. The base folder and the host
 * services are process-wide, so a test that sets them affects what runs later unless it restores
 * them.
 */
#include "Decoder/Resource.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "Base/HostServices.h"
#include "Base/MD5.h"
#include "PluginManager/PluginPlatformServices.h"
#include "Decoder/EffectResource.h"
#include "Decoder/InvalidResource.h"
#include "DecoderTestKinds.h"

namespace {

// The smallest concrete effect: CreateThumbnail returns the image it was given unchanged, so
// nothing fills it, and CreateEffect yields no effect.
class InverseTMResource : public VideoEffectResource {
 public:
  InverseTMResource() {
    SetLoaded(false);
    SetType(ResourceType::EFFECT);
    SetUUID("InverseTM");
    SetTitle("InverseTM");
    SetDuration(TimeKey(0.0));
    SetPath("");
    SetRelativePath("");
  }
  bool Init(const std::string&) override { return true; }
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override { return image; }
  void CancelCreateThumbnail(std::shared_ptr<HostImage>&) override {}
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>&) override { return nullptr; }
};

std::string Md5Text(const std::string& text) {
  char hex[33];
  MD5Hex(text.data(), text.size(), hex);
  return hex;
}

// Restores the process-wide base folder after a test that changes it.
class BaseFolderScope {
 public:
  explicit BaseFolderScope(const std::string& folder) { Resource::SetBaseFolder(folder); }
  // Sets the folder to empty instead of to its earlier value, so scopes must not be nested.
  ~BaseFolderScope() { Resource::SetBaseFolder(""); }
};

}  // namespace

TEST(ResourceTest, EffectResourceSerialisesItsFiveMembersInOrderAndReadsThemBack) {
  auto effect = std::make_shared<InverseTMResource>();
  const std::string json = ToJson(*effect);
  // The text is compared whole, so member order and the form 0.0 count: a duration written as 0
  // would be refused on reading, as the next test shows.
  EXPECT_EQ(json, R"({"type":"EFFECT","uuid":"InverseTM","title":"InverseTM","path":"","duration":0.0})");

  auto restored = std::make_shared<InverseTMResource>();
  restored->SetUUID("other");
  restored->Unserialize(ParseJson(json));
  EXPECT_EQ(restored->TypeRef(), ResourceType::EFFECT);
  EXPECT_EQ(restored->UUIDRef(), "InverseTM");
  EXPECT_EQ(restored->TitleRef(), "InverseTM");
  EXPECT_EQ(ToJson(*restored), json);
  // Unserialize leaves an empty image that no resource fills.
  std::shared_ptr<HostImage> thumbnail = restored->GetThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_FALSE(thumbnail->IsReady());
  EXPECT_FALSE(thumbnail->HasData());
}

TEST(ResourceTest, MalformedRecordsAreRefusedAndLeaveTheResourceUnchanged) {
  struct Case {
    const char* name;
    const char* json;
  };
  // Each record breaks one rule. The duration must be written as a floating-point number, so 5 is
  // refused where 5.0 passes, and the type must be a name, not its number.
  const Case cases[] = {
      {"integer duration", R"({"type":"VIDEO","uuid":"U","title":"T","path":"/p","duration":5})"},
      {"missing title", R"({"type":"VIDEO","uuid":"U","path":"/p","duration":5.0})"},
      {"numeric uuid", R"({"type":"VIDEO","uuid":7,"title":"T","path":"/p","duration":5.0})"},
      {"numeric type", R"({"type":0,"uuid":"U","title":"T","path":"/p","duration":5.0})"},
      {"missing path", R"({"type":"VIDEO","uuid":"U","title":"T","duration":5.0})"},
      {"array", R"(["VIDEO","U","T","/p",5.0])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resource = std::make_shared<InverseTMResource>();
    const std::string before = ToJson(*resource);
    rapidjson::Document doc = ParseJson(c.json);
    EXPECT_EQ(ThrownMessage([&] { resource->Unserialize(doc); }), "failed to unserialize resource");
    EXPECT_EQ(ToJson(*resource), before);
  }
  auto resource = std::make_shared<InverseTMResource>();
  resource->Unserialize(ParseJson(R"({"type":"VIDEO","uuid":"U","title":"T","path":"/p","duration":5.0})"));
  EXPECT_EQ(resource->TypeRef(), ResourceType::VIDEO);
}

TEST(ResourceTest, UnknownTypeNameReadsAsMinusOneAndWritesAnEmptyName) {
  auto resource = std::make_shared<InverseTMResource>();
  // Names are case-sensitive: video in lower case matches no type, gives -1 and is written back as
  // an empty name.
  resource->Unserialize(ParseJson(R"({"type":"video","uuid":"U","title":"T","path":"","duration":1.5})"));
  EXPECT_EQ(resource->TypeRef(), -1);
  EXPECT_EQ(ToJson(*resource), R"({"type":"","uuid":"U","title":"T","path":"","duration":1.5})");
  EXPECT_EQ(TypeIdName(8), "BLOCK_LUT");
  EXPECT_EQ(TypeIdName(9), "");
  EXPECT_EQ(TypeFromName("TRACK_LUT"), 7);
}

TEST(ResourceTest, EmptyUuidIsReplacedByANewUpperCaseIdentifier) {
  InverseTMResource resource;
  resource.SetUUID("");
  const std::string id = resource.UUIDRef();
  // 36 characters fit the usual text form of a UUID, 32 hex digits and 4 hyphens. A given id is
  // kept as it is, so abc is not raised to upper case.
  ASSERT_EQ(id.size(), 36u);
  for (char c : id) EXPECT_FALSE(c >= 'a' && c <= 'z') << id;
  resource.SetUUID("abc");
  EXPECT_EQ(resource.UUIDRef(), "abc");
}

TEST(ResourceTest, PathsAreStoredRelativeToTheBaseFolderAndMadeFullAgain) {
  TestMediaResource resource;
  // While the base folder is empty there is nothing to strip. A stored path that starts with a
  // slash is returned as it is; others are joined to the base with a slash, which makes clip.mp4
  // into /clip.mp4 and an empty path into /.
  resource.SetRelativePath("/Users/a/clip.mp4");
  EXPECT_EQ(resource.path, "/Users/a/clip.mp4");
  EXPECT_EQ(resource.GetFullPath(), "/Users/a/clip.mp4");
  resource.path = "clip.mp4";
  EXPECT_EQ(resource.GetFullPath(), "/clip.mp4");
  resource.path = "";
  EXPECT_EQ(resource.GetFullPath(), "/");

  // With /Users/a as the base, /Users/a/clip.mp4 is stored as clip.mp4, while a file under
  // /Users/b lies outside and stays absolute.
  BaseFolderScope scope("/Users/a");
  resource.SetRelativePath("/Users/a/clip.mp4");
  EXPECT_EQ(resource.path, "clip.mp4");
  EXPECT_EQ(resource.GetFullPath(), "/Users/a/clip.mp4");
  resource.SetRelativePath("/Users/b/x.mp4");
  EXPECT_EQ(resource.path, "/Users/b/x.mp4");
}

TEST(ResourceTest, FileIdIsTheDigestOfPathAndSize) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("zentiq-fileid-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "clip.mp4").string();

  // A file that is missing counts with size -1. The braces below close each stream before the size
  // is read; otherwise buffered bytes could be missing from it.
  const std::string missing = MakeFileId(file.c_str());
  EXPECT_EQ(missing, Md5Text(file + "_-1"));
  { std::ofstream(file, std::ios::binary) << "abc"; }
  const std::string small = MakeFileId(file.c_str());
  EXPECT_EQ(small, Md5Text(file + "_3"));
  { std::ofstream(file, std::ios::binary) << "abcdef"; }
  EXPECT_NE(MakeFileId(file.c_str()), small);
  std::filesystem::remove_all(folder);
}

TEST(ResourceTest, DefaultDurationComesFromTheHostServiceForImagesAndLuts) {
  TestMediaResource image;
  image.type = ResourceType::IMAGE;
  image.SetDuration(TimeKey(7.0));
  // Without a host the duration stays.
  EXPECT_EQ(image.GetDefaultDuration(), TimeKey(7.0));

  // Static, because registration passes an address and the test does not withdraw it. The check
  // without a host has to come first for the same reason.
  static PluginPlatformServices services{};
  // Answers the one request used here by filling two doubles: the first is the duration for
  // images, 1 ms, the second the one for LUTs, 0. Another service name gets -1.
  services.invokeService = [](const char* name, void* request, void*) -> int32_t {
    if (std::strcmp(name, "GetResourceDefaultDuration") != 0) return -1;
    auto* fields = static_cast<double*>(request);
    fields[0] = 1.0;
    std::memset(&fields[1], 0, sizeof(double));
    return 0;
  };
  RegisterHostServices(&services);

  EXPECT_EQ(image.GetDefaultDuration(), TimeKey(1.0));
  EXPECT_EQ(image.duration, TimeKey(1.0));
  TestMediaResource lut;
  lut.type = ResourceType::TRACK_LUT;
  lut.SetDuration(TimeKey(5.0));
  EXPECT_EQ(lut.GetDefaultDuration(), TimeKey(0.0));
  TestMediaResource video;
  video.type = ResourceType::VIDEO;
  // A video keeps its own 5 ms although a host is now registered.
  video.SetDuration(TimeKey(5.0));
  EXPECT_EQ(video.GetDefaultDuration(), TimeKey(5.0));
  EXPECT_EQ(video.GetStartTime(), TimeKey(-1.0));
  EXPECT_EQ(video.GetEndTime(), TimeKey(-1.0));
}

TEST(ResourceTest, ThumbnailIsCreatedOnFirstUseAndAskedForAgainWhileNoneComes) {
  auto resource = std::make_shared<TestMediaResource>();
  // The first call asks once and finds nothing. The second asks again and gets the image, the
  // third finds it kept, so the count ends at 2.
  EXPECT_EQ(resource->GetThumbnail(), nullptr);
  EXPECT_EQ(resource->thumbnailRequests, 1);
  resource->thumbnailImage = HostImage::Create(resource.get(), "");
  EXPECT_EQ(resource->GetThumbnail(), resource->thumbnailImage);
  EXPECT_EQ(resource->GetThumbnail(), resource->thumbnailImage);
  EXPECT_EQ(resource->thumbnailRequests, 2);
}

TEST(ResourceTest, InvalidResourceReadsItsMediaKeysAndWritesItsRecordBackUnchanged) {
  // extra is a key that the reader does not use; it and the integer pair of the frame rate must
  // come back in the same text.
  const std::string record =
      R"({"type":"VIDEO","uuid":"U","title":"T","path":"/p.mp4","duration":1000.0,"width":1920,"height":1080,)"
      R"("framerate":[30000,1001],"extra":{"kept":[1,2]}})";
  rapidjson::Document doc = ParseJson(record);
  auto resource = std::make_shared<InvalidResource>(doc);
  doc.SetNull();  // the resource keeps its own copy
  resource->InitObj();
  EXPECT_EQ(resource->Width(), 1920);
  EXPECT_EQ(resource->Height(), 1080);
  EXPECT_EQ(resource->Framerate().Numerator(), 30000);
  EXPECT_EQ(resource->Framerate().Denominator(), 1001);
  EXPECT_EQ(ToJson(*resource), record);
  EXPECT_FALSE(resource->HasVideo());
  EXPECT_EQ(resource->CreateDecoder(), nullptr);

  auto audio = std::make_shared<InvalidResource>(ParseJson(
      R"({"type":"AUDIO","uuid":"U","title":"T","path":"/a.wav","duration":1.0,"channels":2,"samplerate":48000,)"
      R"("samplebits":16})"));
  audio->InitObj();
  EXPECT_EQ(audio->Channels(), 2);
  EXPECT_EQ(audio->SampleRate(), 48000);
  EXPECT_EQ(audio->SampleBits(), 16);
}

TEST(ResourceTest, InvalidResourceRefusesRecordsWithoutTheMediaKeysOfItsType) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  };
  // The last record lacks width and height too, yet gets the resource message: the common members
  // are checked before the media keys.
  const Case cases[] = {
      {"video without framerate",
       R"({"type":"VIDEO","uuid":"U","title":"T","path":"/p","duration":1.0,"width":1,"height":1})",
       "video data error"},
      {"video with three framerate numbers",
       R"({"type":"VIDEO","uuid":"U","title":"T","path":"/p","duration":1.0,"width":1,"height":1,)"
       R"("framerate":[1,2,3]})",
       "video data error"},
      {"audio without samplebits",
       R"({"type":"AUDIO","uuid":"U","title":"T","path":"/p","duration":1.0,"channels":2,"samplerate":1})",
       "audio data error"},
      {"image with a text width",
       R"({"type":"IMAGE","uuid":"U","title":"T","path":"/p","duration":1.0,"width":"1","height":1})",
       "image data error"},
      {"bad resource part", R"({"type":"IMAGE","uuid":"U","title":"T","path":"/p","duration":1})",
       "failed to unserialize resource"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resource = std::make_shared<InvalidResource>(ParseJson(c.json));
    EXPECT_EQ(ThrownMessage([&] { resource->InitObj(); }), c.message);
  }
  // TEXT needs no media keys. ThrownMessage gives an empty string when nothing is thrown.
  auto other = std::make_shared<InvalidResource>(
      ParseJson(R"({"type":"TEXT","uuid":"U","title":"T","path":"/p","duration":1.0})"));
  EXPECT_EQ(ThrownMessage([&] { other->InitObj(); }), "");

  auto empty = std::make_shared<InvalidResource>();
  EXPECT_EQ(ThrownMessage([&] { empty->InitObj(); }), "uninitialized or data error");
  EXPECT_EQ(ToJson(*empty), "null");
}
