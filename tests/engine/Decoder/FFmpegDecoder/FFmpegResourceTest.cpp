#include "Decoder/FFmpegDecoder/FFmpegResource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base/BVException.h"
#include "Decoder/InvalidResource.h"
#include "engine/Decoder/FFmpegDecoder/HandMadeResource.h"

namespace {

TEST(FFmpegResourceTest, SameMediaComparesTheBestStreamOfTheType) {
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
  EXPECT_TRUE(image->IsSameMedia(video({.still = true, .width = 10, .height = 10}, ResourceType::IMAGE)));
  EXPECT_TRUE(audio44->IsSameMedia(audio44));
  EXPECT_FALSE(audio44->IsSameMedia(audio48));
}

TEST(FFmpegResourceTest, StreamsAreFoundByContainerIndex) {
  auto resource = MakeResource(ResourceType::VIDEO, 2000.0);
  resource->AddVideo({}, 0);
  resource->AddAudio(44100, 1);
  resource->AddText(2);
  EXPECT_EQ(resource->GetStreams().size(), 3u);
  EXPECT_EQ(resource->FindStreamByIndex(0), resource->GetStreams()[0]);
  EXPECT_EQ(resource->FindStreamByIndex(2), resource->GetStreams()[2]);
  EXPECT_FALSE(resource->FindStreamByIndex(7));
  EXPECT_EQ(resource->GetStreamKind(0), 0);
  EXPECT_EQ(resource->GetStreamKind(1), 2);
  EXPECT_EQ(resource->GetStreamKind(2), 3);
  EXPECT_EQ(resource->GetStreamKind(7), 3);
  EXPECT_TRUE(resource->HasVideoAndAudio());
  resource->SetType(ResourceType::IMAGE);
  EXPECT_EQ(resource->GetStreamKind(1), 1);
  EXPECT_THROW(resource->CreateDecoder(), BVException);
}

}  // namespace
