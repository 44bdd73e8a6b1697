/*
 * Checks how a resource compares itself with others, finds its streams and survives being saved
 * and read back. The comparison and lookup tests build resources by hand through MakeResource(),
 * so no media file is opened. The saving tests start from one JSON record made by SavedResource(),
 * read it into an FFmpegResource and then either write it out again or damage a single key first.
 * The same damaged record also goes through the plugin, which reports the failure in its own way.
 */
#include "Decoder/FFmpegDecoder/FFmpegResource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Decoder/FFmpegDecoder/FFmpegAudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "Decoder/FFmpegDecoder/FFmpegVideoStream.h"
#include "Decoder/FFmpegDecoder/MediaDecoder.h"
#include "Decoder/InvalidResource.h"
#include "engine/Decoder/FFmpegDecoder/DecoderTestUtil.h"
#include "engine/Decoder/FFmpegDecoder/HandMadeResource.h"

namespace {

TEST(FFmpegResourceTest, SameMediaComparesTheBestStreamOfTheType) {
  // Builds a resource of 2000 ms with a single video stream, so that each row below differs from
  // the reference only in the fields it names.
  auto video = [](VideoShape shape, ResourceType::Type type = ResourceType::VIDEO) {
    auto resource = MakeResource(type, 2000.0);
    resource->AddVideo(shape);
    return resource;
  };
  auto hd25 = video({.width = 1920, .height = 1080});
  struct Case {
    const char* name;
    std::shared_ptr<Resource> other;
    bool same;
  };
  auto audio44 = MakeResource(ResourceType::AUDIO, 2000.0);
  audio44->AddAudio(44100);
  auto audio48 = MakeResource(ResourceType::AUDIO, 2000.0);
  audio48->AddAudio(48000);
  auto placeholder = std::make_shared<InvalidResource>();
  placeholder->SetType(ResourceType::VIDEO);
  // The reference keeps the default rate of its shape, which is 25. Rates are compared by value,
  // so 50/2 matches it while 30/1 does not.
  const Case cases[] = {
      {"same size, rate and duration", video({.width = 1920, .height = 1080}), true},
      {"rate 30", video({.width = 1920, .height = 1080, .rate = Rational(30, 1)}), false},
      {"rate 50/2 is 25", video({.width = 1920, .height = 1080, .rate = Rational(50, 2)}), true},
      {"other size", video({.width = 1280, .height = 720}), false},
      {"longer stream", video({.width = 1920, .height = 1080, .durationMs = 2500.0}), false},
      {"image of another size", video({.still = true}, ResourceType::IMAGE), false},  // other type
      {"placeholder of the type", placeholder, true},
      {"audio", audio44, false},
      {"nothing", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hd25->IsSameMedia(c.other), c.same);
  }

  auto image = video({.still = true}, ResourceType::IMAGE);
  // Between two stills the size does not count: 10 by 10 matches the default shape. The video rows
  // above show the opposite rule.
  EXPECT_TRUE(image->IsSameMedia(video({.still = true, .width = 10, .height = 10}, ResourceType::IMAGE)));
  EXPECT_TRUE(audio44->IsSameMedia(audio44));
  // The two audio resources have the same type and length and differ only in sample rate, 44100
  // against 48000.
  EXPECT_FALSE(audio44->IsSameMedia(audio48));
}

TEST(FFmpegResourceTest, StreamsAreFoundByContainerIndex) {
  auto resource = MakeResource(ResourceType::VIDEO, 2000.0);
  // The last argument is the index in the container. FindStreamByIndex() looks for that number,
  // and here it happens to equal the position in GetStreams().
  resource->AddVideo({}, 0);
  resource->AddAudio(44100, 1);
  resource->AddText(2);
  EXPECT_EQ(resource->GetStreams().size(), 3u);
  EXPECT_EQ(resource->FindStreamByIndex(0), resource->GetStreams()[0]);
  EXPECT_EQ(resource->FindStreamByIndex(2), resource->GetStreams()[2]);
  EXPECT_FALSE(resource->FindStreamByIndex(7));
  // Video gives 0, audio 2 and text 3. An index that no stream has, such as 7, falls into the same
  // answer as text.
  EXPECT_EQ(resource->GetStreamKind(0), 0);
  EXPECT_EQ(resource->GetStreamKind(1), 2);
  EXPECT_EQ(resource->GetStreamKind(2), 3);
  EXPECT_EQ(resource->GetStreamKind(7), 3);
  EXPECT_TRUE(resource->HasVideoAndAudio());
  // The kind also depends on the type of the resource: the audio stream at index 1 was 2 in a
  // video and becomes 1 in an image.
  resource->SetType(ResourceType::IMAGE);
  EXPECT_EQ(resource->GetStreamKind(1), 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<MediaDecoder>(resource->CreateDecoder()));
}

// A saved resource with one video and one audio stream, written by hand.
rapidjson::Value SavedResource(rapidjson::Document& doc) {
  // The values are allocated from this document, so it has to outlive the returned record.
  auto& allocator = doc.GetAllocator();
  rapidjson::Value record(rapidjson::kObjectType);
  record.AddMember("type", "VIDEO", allocator);
  record.AddMember("uuid", "ID", allocator);
  record.AddMember("title", "clip", allocator);
  record.AddMember("path", "/media/clip.mp4", allocator);
  record.AddMember("duration", 2000.5, allocator);
  rapidjson::Value videos(rapidjson::kArrayType);
  videos.PushBack(FFmpegVideoStream().Serialize(doc), allocator);
  rapidjson::Value audios(rapidjson::kArrayType);
  // There are two audio entries and bestaudio below is 1, so a reader that simply took the first
  // entry would be caught.
  audios.PushBack(FFmpegAudioStream().Serialize(doc), allocator);
  audios.PushBack(FFmpegAudioStream().Serialize(doc), allocator);
  // The best values are positions in their own lists, not container indexes. The -1 further down
  // stands for no choice, which fits the empty subtitle list.
  record.AddMember("bestvideo", 0, allocator);
  // AddMember() moves the array into the record and leaves the local value null, so videos must
  // not be used after this.
  record.AddMember("videostream", videos, allocator);
  record.AddMember("bestaudio", 1, allocator);
  record.AddMember("audiostream", audios, allocator);
  record.AddMember("bestsub", -1, allocator);
  record.AddMember("subtitlestream", rapidjson::Value(rapidjson::kArrayType), allocator);
  return record;
}

TEST(FFmpegResourceTest, ReadingASavedResourceTwiceKeepsOneSetOfStreams) {
  rapidjson::Document doc;
  rapidjson::Value record = SavedResource(doc);
  auto resource = std::make_shared<FFmpegResource>();
  resource->Unserialize(record);
  // The second read has to replace the streams of the first. If it appended, the lists would hold
  // two video and four audio streams.
  resource->Unserialize(record);
  ASSERT_EQ(resource->VideoStreams().size(), 1u);
  ASSERT_EQ(resource->AudioStreams().size(), 2u);
  EXPECT_EQ(resource->GetVideoStream(), resource->VideoStreams()[0]);
  EXPECT_EQ(resource->GetAudioStream(), resource->AudioStreams()[1]);
  EXPECT_FALSE(resource->GetTextStream());
  EXPECT_EQ(resource->VideoStreams()[0]->Owner(), resource);

  rapidjson::Document again;
  rapidjson::Value written = resource->Serialize(again);
  // Writing the object out again gives the same text as the handmade record, so two reads neither
  // lost nor added anything.
  EXPECT_EQ(CompactJsonText(written), CompactJsonText(record));
}

TEST(FFmpegResourceTest, ASavedResourceWithAMissingKeyIsRefusedAndThePluginLogsWhy) {
  FFmpegDecoderPlugin plugin;
  for (const char* key : {"bestvideo", "videostream", "bestaudio", "audiostream", "bestsub", "subtitlestream"}) {
    SCOPED_TRACE(key);
    rapidjson::Document doc;
    rapidjson::Value record = SavedResource(doc);
    // One key is taken out of a fresh record per round, so each of the six is shown to be required
    // on its own.
    record.RemoveMember(key);
    auto resource = std::make_shared<FFmpegResource>();
    try {
      resource->Unserialize(record);
      // Reached only if no exception was thrown. It records the failure and lets the remaining
      // keys run.
      ADD_FAILURE() << "accepted";
    } catch (const SerializationException& e) {
      EXPECT_EQ(e.Message(), "error unserialize ffmpeg resource object");
      EXPECT_EQ(e.Function(), "Unserialize");
    }
    ffmpegtest::LogCapture log;
    // The plugin does not pass the failure on to its caller: the same record gives an empty
    // result, and the reason appears in the log.
    EXPECT_FALSE(plugin.CreateResourceFromJson(record));
    EXPECT_NE(ffmpegtest::LogCapture::Find("error unserialize ffmpeg resource object"), "");
  }
  // A best position outside its list selects nothing.
  rapidjson::Document doc;
  rapidjson::Value record = SavedResource(doc);
  // The video list has one entry, so position 5 is outside it. Unlike a missing key this is
  // accepted: no video is selected, yet all three streams, one video and two audio, are loaded.
  record["bestvideo"] = 5;
  std::shared_ptr<Resource> resource = plugin.CreateResourceFromJson(record);
  ASSERT_TRUE(resource);
  EXPECT_FALSE(resource->GetVideoStream());
  EXPECT_EQ(resource->GetStreams().size(), 3u);
}

}  // namespace
