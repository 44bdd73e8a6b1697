#include "OpenGL/TexturePool.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GLTestSupport.h"

namespace {

using TexturePoolTest = GLTest;

TEST_F(TexturePoolTest, AReturnedTextureIsHandedOutAgainWithItsNamesAndStorage) {
  TexturePool& pool = device_->GetTexturePool();
  Texture2D* first = device_->AcquireTexture(PairF(16, 16), "first");
  ASSERT_TRUE(first->Create(16, 16, PIXEL_FORMAT_RGBA));
  const unsigned int name = first->TextureId(0);
  EXPECT_EQ(pool.InUseCount(), 1u);
  EXPECT_EQ(first->DeviceName(), "GLTest");
  first->Reset();
  EXPECT_EQ(pool.InUseCount(), 0u);
  EXPECT_EQ(pool.FreeCount(), 1u);

  Texture2D* again = device_->AcquireTexture(PairF(8, 8), "again");
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->TextureId(0), name);
  EXPECT_EQ(again->AllocatedWidth(), 16);
  EXPECT_EQ(pool.FreeCount(), 0u);
  Texture2D::DestroyPointer(&again);
  EXPECT_EQ(again, nullptr);
  EXPECT_TRUE(pool.IsEmpty());
}

TEST_F(TexturePoolTest, AcquireWaitsAtCapacityUntilATextureComesBack) {
  device_->SetTextureCapacity(1);
  Texture2D* held = NewTexture();
  std::atomic<bool> done{false};
  Texture2D* second = nullptr;
  std::thread thread([&] {
    second = device_->AcquireTexture(PairF(), "waiting");
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  held->Reset();
  thread.join();
  EXPECT_EQ(second, held);
  second->Reset();
}

// A texture deleted by its holder instead of destroyed through the pool leaves the pool: it no
// longer counts against the capacity, and the device's going away touches nothing of it.
TEST_F(TexturePoolTest, ATextureDeletedDirectlyLeavesItsPool) {
  TexturePool& pool = device_->GetTexturePool();
  device_->SetTextureCapacity(1);
  Texture2D* held = NewTexture();
  ASSERT_EQ(pool.InUseCount(), 1u);
  delete held;
  ASSERT_TRUE(pool.IsEmpty());
  Texture2D* next = NewTexture();  // would wait for the deleted one at capacity 1
  EXPECT_EQ(pool.InUseCount(), 1u);
  next->Reset();
  EXPECT_EQ(pool.FreeCount(), 1u);
}

TEST_F(TexturePoolTest, TakeSurplusKeepsWhatTheInUseCountLeavesRoomFor) {
  TexturePool& pool = device_->GetTexturePool();
  std::vector<Texture2D*> textures;
  for (int i = 0; i < 6; ++i) textures.push_back(NewTexture());
  for (int i = 0; i < 4; ++i) textures[static_cast<size_t>(i)]->Reset();  // 4 free, 2 in use

  std::vector<Texture2D*> surplus = pool.TakeSurplus(5);  // room for 3 free
  ASSERT_EQ(surplus.size(), 1u);
  EXPECT_EQ(surplus[0]->Owner(), nullptr);
  EXPECT_EQ(pool.FreeCount(), 3u);
  std::vector<Texture2D*> rest = pool.TakeSurplus(1);  // keep below the in-use count: none free
  EXPECT_EQ(rest.size(), 3u);
  EXPECT_EQ(pool.FreeCount(), 0u);
  EXPECT_EQ(pool.InUseCount(), 2u);
  surplus.insert(surplus.end(), rest.begin(), rest.end());
  for (Texture2D* texture : surplus) delete texture;
  textures[4]->Reset();
  textures[5]->Reset();
}

TEST_F(TexturePoolTest, LargeTexturesGoThroughTheRegistryCacheAndLendTheirStorage) {
  TexturePool& pool = device_->GetTexturePool();
  Texture2D* large = NewTexture();
  ASSERT_TRUE(large->Create(7681, 4320, PIXEL_FORMAT_YUV420P));
  const unsigned int largeName = large->TextureId(0);
  const size_t freeBefore = pool.FreeCount();
  large->Reset();
  EXPECT_EQ(pool.FreeCount(), freeBefore);
  EXPECT_EQ(registry_->LargeTextureCount(), 1u);

  // A second large picture takes the cached storage over instead of allocating its own.
  Texture2D* next = NewTexture();
  ASSERT_NE(next->TextureId(0), largeName);
  ASSERT_TRUE(next->Create(7681, 4320, PIXEL_FORMAT_YUV420P));
  EXPECT_EQ(next->TextureId(0), largeName);
  EXPECT_EQ(registry_->LargeTextureCount(), 0u);
  EXPECT_EQ(next->Owner(), &pool);

  // Exactly 7680 x 4320 is not large.
  Texture2D* uhd = NewTexture();
  ASSERT_TRUE(uhd->Create(7680, 4320, PIXEL_FORMAT_YUV420P));
  uhd->Reset();
  EXPECT_EQ(registry_->LargeTextureCount(), 0u);
  next->Reset();
  EXPECT_EQ(registry_->LargeTextureCount(), 1u);
}

}  // namespace
