/*
 * Exercises the registry that lends GL devices to threads and passes idle textures between their
 * pools. A texture released with Reset goes back to its device's pool, Recycle moves that pool's
 * free textures to the registry, and from there another pool adopts them or a housekeeping tick
 * deletes the surplus. Most tests call Housekeep by hand, so the number of ticks is exact; those
 * near the end create their own registry and deal with the timer that runs it. Counts of live
 * textures serve throughout as the check that something was really deleted and not just dropped
 * from a list.
 */
#include "OpenGL/GlobalOpenGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <thread>

#include "Base/PairF.h"
#include "GLTestSupport.h"
#include "OpenGL/GLTexture3D.h"
#include "OpenGL/TexturePool.h"

namespace {

using GlobalOpenGLTest = GLTest;

// 40000 is already a multiple of 32, so 32736 (1023 * 32) comes from the cap and not from rounding
// alone. 8200 is 256 * 32 + 8 and loses the 8; 16384 is 512 * 32 and passes unchanged.
TEST(GlobalOpenGLLimits, TheLargestTextureSideIsCappedAndRoundedDownToAMultipleOf32) {
  EXPECT_EQ(GlobalOpenGL::LimitTextureSize(16384), 16384);
  EXPECT_EQ(GlobalOpenGL::LimitTextureSize(40000), 32736);
  EXPECT_EQ(GlobalOpenGL::LimitTextureSize(8200), 8192);
}

TEST(GlobalOpenGLInit, InitChecksTheVersionAndReportsTheLimits) {
  // Has to exist before Init runs, as the lines checked below are logged during that call.
  LogCapture log;
  GlobalOpenGL registry;
  GLInfo info;
  ASSERT_TRUE(registry.Init(&info)) << "no GL 3.3 context on the surfaceless EGL platform";
  EXPECT_NE(info.version, nullptr);
  EXPECT_NE(info.renderer, nullptr);
  EXPECT_GT(info.maxTextureWidth, 0);
  EXPECT_EQ(info.maxTextureWidth % 32, 0);
  EXPECT_EQ(info.maxTextureHeight, info.maxTextureWidth);
  EXPECT_EQ(registry.MaxTextureSize(), info.maxTextureWidth);
  for (const char* line : {"GL vendor:", "GL renderer:", "GL version(s):", "GL version(d):", "GLSL version:",
                           "GL combined texture image count: ", "GLSL texture image count:",
                           "GLSL texture image size:", "GLSL render buffer size:"}) {
    EXPECT_TRUE(log.Contains(line, LOG_INFO)) << line;
  }
  EXPECT_TRUE(log.Contains("GenGLDevice global device:", LOG_INFO));
  // Init leaves no context current on the calling thread.
  EXPECT_EQ(registry.CurrentDevice(), nullptr);
}

// Pointer equality is the proof of reuse: the pool holds one device after Recycle, and the next
// CreateDevice takes that one and renames it instead of making another.
TEST_F(GlobalOpenGLTest, ARecycledDeviceIsLentAgainUnderItsNewName) {
  GLDevice* first = registry_->CreateDevice("Frame Renderer", true);
  EXPECT_EQ(first->Name(), "Frame Renderer");
  EXPECT_NE(first, device_);
  first->Recycle();
  EXPECT_EQ(registry_->PooledDeviceCount(), 1u);
  GLDevice* again = registry_->CreateDevice("Timeline Screenshot", true);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->Name(), "Timeline Screenshot");
  EXPECT_EQ(registry_->PooledDeviceCount(), 0u);
  again->Recycle();
}

TEST_F(GlobalOpenGLTest, RecyclingMovesFreeTexturesToTheRegistryAndKeepsThoseInUse) {
  GLDevice* worker = registry_->CreateDevice("worker", true);
  std::vector<Texture2D*> textures;
  for (int i = 0; i < 5; ++i) textures.push_back(worker->AcquireTexture(PairF(), "w"));
  // Three of the five go back to the worker's pool; numbers 3 and 4 stay in use across the Recycle
  // and are released at the end of the test.
  for (int i = 0; i < 3; ++i) textures[static_cast<size_t>(i)]->Reset();
  worker->Recycle();
  EXPECT_EQ(registry_->FreeTextureCount(), 3u);
  EXPECT_EQ(worker->GetTexturePool().FreeCount(), 0u);
  // Textures in use stay with the recycled device's pool, so their holders can still call Reset on
  // them later.
  EXPECT_EQ(worker->GetTexturePool().InUseCount(), 2u);
  // An ownerless texture is adopted by the next pool that needs one.
  Texture2D* adopted = device_->AcquireTexture(PairF(), "adopted");
  EXPECT_EQ(registry_->FreeTextureCount(), 2u);
  // Adoption changes the owner, so a later Reset returns the texture to the adopting pool and not
  // to the worker's.
  EXPECT_EQ(adopted->Owner(), &device_->GetTexturePool());
  adopted->Reset();
  textures[3]->Reset();
  textures[4]->Reset();
}

TEST_F(GlobalOpenGLTest, HousekeepingTrimsADeviceToItsRecentPeakUse) {
  TexturePool& pool = device_->GetTexturePool();
  std::vector<Texture2D*> held;
  for (int i = 0; i < 6; ++i) held.push_back(NewTexture());
  // Brings the number of held textures to exactly count. Growing takes free textures from the pool
  // again, so the total stays at the six made above for as long as count is no more than six.
  auto holdOnly = [&](size_t count) {
    while (held.size() > count) {
      held.back()->Reset();
      held.pop_back();
    }
    while (held.size() < count) held.push_back(NewTexture());
  };
  // The six textures held at first are never sampled, because the first tick comes after the drop
  // to one. The samples are therefore 1, then 4, then 2 eight times, with a peak of 4.
  holdOnly(1);
  registry_->Housekeep();
  holdOnly(4);
  registry_->Housekeep();
  holdOnly(2);
  for (int tick = 0; tick < 8; ++tick) registry_->Housekeep();
  EXPECT_EQ(pool.FreeCount(), 4u);  // ten samples taken, nothing trimmed yet
  registry_->Housekeep();            // the eleventh tick trims to 4 - 2
  EXPECT_EQ(pool.FreeCount(), 2u);
  // Of the four free textures, two stay so that in use plus free equals the peak of 4. The other
  // two are handed to the registry and not deleted.
  EXPECT_EQ(registry_->FreeTextureCount(), 2u);
  holdOnly(0);
}

TEST_F(GlobalOpenGLTest, HousekeepingKeepsTheFiveEarliestOwnerlessTextures) {
  GLDevice* worker = registry_->CreateDevice("worker", true);
  std::vector<Texture2D*> textures;
  for (int i = 0; i < 7; ++i) textures.push_back(worker->AcquireTexture(PairF(), "w"));
  // All seven are acquired before the first is released, so they are seven distinct objects and
  // not one lent out repeatedly.
  for (Texture2D* texture : textures) texture->Reset();
  worker->Recycle();
  ASSERT_EQ(registry_->FreeTextureCount(), 7u);
  // Taken after Recycle, so the difference below counts only what the tick deletes: 7 - 5 = 2.
  const size_t live = LiveTextureCount();
  registry_->Housekeep();
  EXPECT_EQ(registry_->FreeTextureCount(), 5u);
  EXPECT_EQ(LiveTextureCount(), live - 2);
  // The free pool hands out from its back: the newest survivor is the fifth one added, the
  // textures went in by address.
  std::sort(textures.begin(), textures.end());
  EXPECT_EQ(registry_->TakeFreeTexture(), textures[4]);
  // TakeFreeTexture gives the texture up for good, so the caller has to delete it.
  delete textures[4];
}

// The registry keys its large-texture cache on the allocated area alone (which textures are
// large is the pools' call), so small stand-ins show its choices without the memory.
TEST_F(GlobalOpenGLTest, TheLargeTextureCacheLendsTheNextLargerElseTheLargestAndKeepsTwo) {
  // Makes a texture without an owning pool. Whoever holds the pointer owns it until
  // ReleaseLargeTexture passes it to the cache.
  auto cached = [](int width, int height) {
    auto* texture = new Texture2D(nullptr);
    EXPECT_TRUE(texture->Create(width, height, PIXEL_FORMAT_RGBA));
    return texture;
  };
  EXPECT_EQ(registry_->AcquireLargeTexture(PairF(10, 10)), nullptr);
  Texture2D* area40 = cached(8, 5);
  Texture2D* area50 = cached(10, 5);
  Texture2D* area60 = cached(10, 6);
  // Released out of order of size, so the choices below can only come from the areas and not from
  // the order of arrival.
  for (Texture2D* texture : {area50, area60, area40}) registry_->ReleaseLargeTexture(texture);
  ASSERT_EQ(registry_->LargeTextureCount(), 3u);

  // A tick keeps two: the largest goes.
  const size_t live = LiveTextureCount();
  // area60 is deleted here, and its pointer must not be used from this point on.
  registry_->Housekeep();
  EXPECT_EQ(registry_->LargeTextureCount(), 2u);
  EXPECT_EQ(LiveTextureCount(), live - 1);

  EXPECT_EQ(registry_->AcquireLargeTexture(PairF(9, 5)), area50);  // 45: the next larger one
  // The fallback may lend a texture smaller than the request: an area of 40 is returned for 70,
  // and the caller has to cope with that.
  EXPECT_EQ(registry_->AcquireLargeTexture(PairF(10, 7)), area40);  // 70: none larger, the largest left
  EXPECT_EQ(registry_->LargeTextureCount(), 0u);
  EXPECT_EQ(registry_->AcquireLargeTexture(PairF(10, 7)), nullptr);

  // Only a strictly larger one counts as larger; equal areas are kept side by side.
  Texture2D* also50 = cached(5, 10);
  for (Texture2D* texture : {area40, area50, also50}) registry_->ReleaseLargeTexture(texture);
  // The request is 40, so area40 does not count as larger and one of the two 50s is lent. Of equal
  // areas the one released first comes out first.
  EXPECT_EQ(registry_->AcquireLargeTexture(PairF(10, 4)), area50);
  EXPECT_EQ(registry_->AcquireLargeTexture(PairF(10, 4)), also50);
  // With both 50s lent, area40 is the only one left and is returned although 50 was asked for.
  EXPECT_EQ(registry_->AcquireLargeTexture(PairF(10, 5)), area40);
  // Each acquire took its texture out of the cache, so the three belong to the test again.
  for (Texture2D* texture : {area40, area50, also50}) delete texture;
}

using GlobalOpenGLDeathTest = GLTest;

TEST_F(GlobalOpenGLDeathTest, CachingTheSameLargeTextureTwiceStopsTheProcess) {
  // The threadsafe style starts the test binary afresh for the child process, which then builds
  // its own GL context instead of inheriting a forked one along with other threads' locks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Texture2D* texture = new Texture2D(nullptr);
  ASSERT_TRUE(texture->Create(8, 5, PIXEL_FORMAT_RGBA));
  // The statement runs in the child process only. In this process the texture never enters the
  // cache, which is why it can be deleted below.
  EXPECT_DEATH(
      {
        // Without a callback the log sink writes to standard error.
        SetLogCallback(nullptr);
        InitLog(LOG_DEBUG, 1024, nullptr);
        registry_->ReleaseLargeTexture(texture);
        registry_->ReleaseLargeTexture(texture);
      },
      "ReleaseLargeTexutre error");
  delete texture;
}

TEST_F(GlobalOpenGLTest, GLObjectsLetGoWithoutAContextAreDeletedByHousekeeping) {
  Texture2D* texture = NewTexture();
  const unsigned int name = texture->TextureId(0);
  glBindTexture(GL_TEXTURE_2D, name);  // a name becomes a texture once bound
  glBindTexture(GL_TEXTURE_2D, 0);
  // The new thread has no current context, so the GL name cannot be deleted there. The object goes
  // away while its name waits in the registry, and glIsTexture still knows it after the join.
  std::thread thread([&] { Texture2D::DestroyPointer(&texture); });
  thread.join();
  EXPECT_TRUE(glIsTexture(name));

  GLuint volume = 0;
  glGenTextures(1, &volume);
  glBindTexture(GL_TEXTURE_3D, volume);
  glBindTexture(GL_TEXTURE_3D, 0);
  // Hands a bare GL name to the same waiting list that the 2-D texture used; the tick below has to
  // empty both kinds.
  registry_->AddReleasedResource(std::make_shared<GLReleaseedTexture3D>(volume));
  // A null entry must be ignored, both when it is added and when the next tick walks the list.
  registry_->AddReleasedResource(nullptr);
  registry_->Housekeep();
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_FALSE(glIsTexture(volume));
}

// 3-D textures go to the process-wide registry, the one the application runs on.
TEST(GLTexture3DTest, ATextureDroppedWithoutAContextIsDeletedByTheNextHousekeeping) {
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
  // With the timer off, no tick can come between the join and the checks that the names still
  // exist.
  registry->SetHousekeepingEnabled(false);
  GLEnvironment environment("GLTexture3DTest");
  auto first = std::make_shared<GLTexture3D>();
  auto second = std::make_shared<GLTexture3D>();
  // Dereferencing yields the GL name. The names are copied now because the objects are gone when
  // they are checked.
  const unsigned int names[] = {*first, *second};
  for (unsigned int name : names) {
    glBindTexture(GL_TEXTURE_3D, name);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  // Drops the last references on a thread without a context, which forces deletion to be put off.
  std::thread thread([&] {
    first.reset();
    second.reset();
  });
  thread.join();
  EXPECT_TRUE(glIsTexture(names[0]));
  EXPECT_TRUE(glIsTexture(names[1]));
  registry->Housekeep();
  EXPECT_FALSE(glIsTexture(names[0]));
  EXPECT_FALSE(glIsTexture(names[1]));
}

TEST_F(GlobalOpenGLTest, EachThreadSeesItsOwnCurrentDevice) {
  EXPECT_EQ(registry_->CurrentDevice(), device_);
  // Starts out as a non-null device, so the null seen afterwards proves that the thread really
  // asked and got nothing.
  GLDevice* seen = device_;
  std::thread thread([&] { seen = registry_->CurrentDevice(); });
  thread.join();
  EXPECT_EQ(seen, nullptr);
  // Destroying the environment releases the context, which leaves this thread without a current
  // device.
  environment_.reset();
  EXPECT_EQ(registry_->CurrentDevice(), nullptr);
}

TEST_F(GlobalOpenGLTest, ContextsOfWorkerThreadsShareTexturesWithEachOther) {
  constexpr int kThreads = 3;
  Texture2D* made[kThreads] = {};
  GLDevice* devices[kThreads] = {};
  // Every worker holds its device until all have one; a recycled device may be lent again.
  std::latch allMade(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value, as the loop variable moves on while the threads run. Each
    // thread writes only its own slots of made and devices, so no lock is needed, and join makes
    // the writes visible.
    threads.emplace_back([&, i] {
      GLDevice* device = registry_->CreateDevice("worker " + std::to_string(i), true);
      devices[i] = device;
      {
        // The inner scope releases the context before the device is recycled; a device must not be
        // current here when another thread may borrow it.
        GLEnvironment environment(device);
        const uint8_t colour[4] = {static_cast<uint8_t>(40 * (i + 1)), 7, 9, 255};
        uint8_t pixels[4 * 4 * 4];
        for (int p = 0; p < 16; ++p) std::copy(colour, colour + 4, pixels + 4 * p);
        Texture2D* texture = device->AcquireTexture(PairF(4, 4), "worker");
        texture->Create(pixels, 4, 4, 1, PIXEL_FORMAT_RGBA);
        // The upload belongs to this context's command stream. The fence lets another context wait
        // until the pixels have arrived.
        texture->SetFence();
        made[i] = texture;
      }
      allMade.arrive_and_wait();
      device->Recycle();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(made[i], nullptr);
    // Waits for the worker's upload before reading; without it the read on this thread's context
    // could come too early.
    EXPECT_TRUE(made[i]->FinishFence());
    const std::vector<uint8_t> pixels = ReadPlane(made[i], 0, 4 * 4 * 4);
    // Red is 40, 80 and 120 for the three workers, so a mix-up of textures would show. Byte 63 is
    // the alpha of the sixteenth pixel and shows that the whole plane was filled.
    EXPECT_EQ(pixels[0], 40 * (i + 1));
    EXPECT_EQ(pixels[63], 255);
    for (int j = 0; j < i; ++j) EXPECT_NE(devices[i], devices[j]);
    made[i]->Reset();
  }
}

TEST_F(GlobalOpenGLTest, SharedHandlesAreFoundByNameAndEmptyOnesIgnored) {
  EXPECT_EQ(registry_->FindShader("fsrc_missing"), nullptr);
  registry_->StoreShader("fsrc_missing", nullptr);
  EXPECT_EQ(registry_->FindShader("fsrc_missing"), nullptr);
  // What counts as empty is a null pointer. A handle whose number is 0 is still stored and found.
  auto handle = std::make_shared<unsigned int>(0);
  registry_->StoreShader("fsrc_zero", handle);
  EXPECT_EQ(registry_->FindShader("fsrc_zero"), handle);
}

TEST_F(GlobalOpenGLTest, ReportsCountLiveTexturesBySizeOwnerAndTag) {
  // The reports cover every live texture in the process, so a leftover from elsewhere would change
  // the exact strings compared below.
  ASSERT_EQ(LiveTextureCount(), 0u);
  Texture2D* a = NewTexture("decoder");
  Texture2D* b = NewTexture("decoder");
  for (Texture2D* texture : {a, b}) {
    // Each texture is created twice on purpose: the first size stays as its maximum, the second
    // becomes its current size, and the report lists the two separately.
    ASSERT_TRUE(texture->Create(3840, 2160, PIXEL_FORMAT_YUV420P));
    ASSERT_TRUE(texture->Create(1920, 1080, PIXEL_FORMAT_YUV420P));
  }
  EXPECT_EQ(TextureSizeStatistics(), "Texture Max Size: 3840x2160 Count: 2\nTexture Size: 1920x1080 Count: 2\n");
  Texture2D::SetTag(b, "SourceFrameQ");
  Texture2D::SetTag(nullptr, "ignored");
  Texture2D* ownerless = new Texture2D(nullptr);
  // Places are listed in character-code order: '?' sorts before 'S', and capitals before the
  // lower-case 'd'.
  EXPECT_EQ(TextureLeakReport(),
            "Texture2D Parent:\nGLTest 2\nOthers 1\nTexture2D Current Place:\n??? 1\nSourceFrameQ 1\ndecoder 1\n");
  delete ownerless;
  a->Reset();
  b->Reset();
}

}  // namespace

namespace {

// Returns count textures to the device's pool and the device to the registry, whose free pool
// then holds them.
void RecycleWithFreeTextures(GLDevice* device, int count) {
  {
    GLEnvironment environment(device);
    std::vector<Texture2D*> textures;
    // All are acquired before the first is released. Releasing each at once would let the next
    // acquire take the same texture again, and the free pool would end up with fewer than count.
    for (int i = 0; i < count; ++i) textures.push_back(device->AcquireTexture(PairF(), "w"));
    for (Texture2D* texture : textures) texture->Reset();
  }
  device->Recycle();
}

TEST(GlobalOpenGLHousekeeping, TheTimerTrimsTheFreePoolOnTheRootContextUntilStopped) {
  auto registry = std::make_unique<GlobalOpenGL>();
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
  GLDevice* worker = registry->CreateDevice("worker", true);  // starts the one-second cycle
  RecycleWithFreeTextures(worker, 7);
  ASSERT_EQ(registry->FreeTextureCount(), 7u);
  // Polls for up to 100 * 50 ms = 5 s, several timer cycles, and leaves as soon as the pool has
  // been trimmed, so a slow machine does not fail the test.
  for (int wait = 0; wait < 100 && registry->FreeTextureCount() > 5; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(registry->FreeTextureCount(), 5u);
  // Stops the timer before the registry is destroyed. Destruction then deletes the five textures
  // that the trimming kept.
  registry->StopHousekeeping();
  registry.reset();
  EXPECT_EQ(LiveTextureCount(), 0u);
}

// At exit the GL display goes away: every timer a device creation started must be over by then,
// the replaced ones too, and none may start again.
TEST(GlobalOpenGLHousekeeping, EndingItStopsEveryTimerForGood) {
  auto registry = std::make_unique<GlobalOpenGL>();
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
  GLDevice* first = registry->CreateDevice("first", true);
  GLDevice* second = registry->CreateDevice("second", true);  // replaces the first one's timer
  registry->EndHousekeeping();
  // Creating a device normally starts a timer; after EndHousekeeping this call must lend a device
  // without starting one.
  GLDevice* third = registry->CreateDevice("third", true);
  RecycleWithFreeTextures(third, 7);
  ASSERT_EQ(registry->FreeTextureCount(), 7u);
  // Two and a half cycles: a timer still running would have trimmed the pool to 5.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(registry->FreeTextureCount(), 7u);
  first->Recycle();
  second->Recycle();
  registry.reset();
  EXPECT_EQ(LiveTextureCount(), 0u);
}

// At shutdown the idle devices and textures go, with housekeeping ended first; a device still
// lent keeps working for its borrower.
TEST(GlobalOpenGLHousekeeping, ReleasingDevicesDeletesThePoolAndIdleTexturesButNotALentDevice) {
  // Compared as a difference, so textures alive before this test do not matter.
  const size_t liveBefore = LiveTextureCount();
  auto registry = std::make_unique<GlobalOpenGL>();
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
  GLDevice* lent = registry->CreateDevice("lent", true);
  Texture2D* held = nullptr;
  {
    GLEnvironment environment(lent);
    held = lent->AcquireTexture(PairF(4, 4), "held");
  }
  RecycleWithFreeTextures(registry->CreateDevice("idle", true), 7);
  auto* large = new Texture2D(nullptr);
  {
    // Create needs a current context. The lent device provides it, but the texture itself has no
    // owner.
    GLEnvironment environment(lent);
    ASSERT_TRUE(large->Create(8, 5, PIXEL_FORMAT_RGBA));
  }
  registry->ReleaseLargeTexture(large);
  ASSERT_EQ(registry->PooledDeviceCount(), 1u);
  // One held, seven idle and one large texture make nine.
  ASSERT_EQ(LiveTextureCount(), liveBefore + 9);

  registry->ReleaseDevices();
  EXPECT_EQ(registry->PooledDeviceCount(), 0u);
  EXPECT_EQ(registry->FreeTextureCount(), 0u);
  EXPECT_EQ(registry->LargeTextureCount(), 0u);
  EXPECT_EQ(LiveTextureCount(), liveBefore + 1) << TextureLeakReport();

  // The borrower still works with its device.
  {
    GLEnvironment environment(lent);
    Texture2D* more = lent->AcquireTexture(PairF(4, 4), "more");
    ASSERT_NE(more, nullptr);
    more->Reset();
  }
  // The held texture goes back to its pool first, then the device to the registry, so that
  // destroying the registry deletes both.
  held->Reset();
  lent->Recycle();
  registry.reset();
  EXPECT_EQ(LiveTextureCount(), liveBefore);
}

}  // namespace
