#include "Base/DynamicLoading.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "PluginManager/PluginPlatformServices.h"

namespace {

const char* const kPluginPath = ZENTIQ_TINY_PLUGIN_PATH;

// True while the process has the library mapped; takes no lasting reference.
bool IsMapped(const char* path) {
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TEST(DynamicLoadingTest, LoadsALibraryAndFindsItsEntryFunction) {
  DynamicLoading loader;
  EXPECT_EQ(loader.GetPath(), "");
  loader.Load(kPluginPath);
  EXPECT_EQ(loader.GetPath(), kPluginPath);

  auto answer = loader.GetFunction<int (*)()>("TinyPluginAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);

  auto entry = loader.GetFunction<PluginInitFunction>("initPlugin");
  ASSERT_NE(entry, nullptr);
  PluginPlatformServices services{nullptr, 1, 0, nullptr, nullptr};
  PluginExitFunction exitFunction = entry(&services);
  ASSERT_NE(exitFunction, nullptr);
  EXPECT_EQ(exitFunction(), 0);
}

TEST(DynamicLoadingTest, AMissingLibraryThrowsTheLoaderTextAndLeavesTheObjectEmpty) {
  DynamicLoading loader;
  try {
    loader.Load("/nonexistent/libnothing.so");
    FAIL() << "Load did not throw";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Function(), "Load");
    EXPECT_NE(e.Message().find("libnothing.so"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(loader.GetPath(), "");
  loader.Close();
  EXPECT_THROW(loader.GetFunction<int (*)()>("TinyPluginAnswer"), BVException);
}

TEST(DynamicLoadingTest, AMissingSymbolThrowsFromGetFunction) {
  DynamicLoading loader;
  loader.Load(kPluginPath);
  try {
    loader.GetFunction<int (*)()>("NoSuchSymbol");
    FAIL() << "GetFunction did not throw";
  } catch (const BVException& e) {
    EXPECT_EQ(e.Function(), "GetFunction");
    EXPECT_NE(e.Message().find("NoSuchSymbol"), std::string::npos) << e.Message();
  }
}

TEST(DynamicLoadingTest, AnErrorLeftPendingByAnotherLoaderCallDoesNotFailALookup) {
  DynamicLoading loader;
  loader.Load(kPluginPath);
  EXPECT_EQ(dlopen("/nonexistent/libother.so", RTLD_LAZY), nullptr);  // leaves its error unread
  EXPECT_NE(loader.GetFunction<int (*)()>("TinyPluginAnswer"), nullptr);
}

TEST(DynamicLoadingTest, TheLibraryIsClosedExactlyOnceAfterCloseAndDestruction) {
  // Our own reference keeps the library mapped unless the loader drops one reference too many.
  void* own = dlopen(kPluginPath, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(own, nullptr);
  {
    DynamicLoading loader;
    loader.Load(kPluginPath);
    loader.Close();
    loader.Close();
  }
  EXPECT_TRUE(IsMapped(kPluginPath));
  dlclose(own);
  EXPECT_FALSE(IsMapped(kPluginPath));

  { DynamicLoading loader; loader.Load(kPluginPath); }
  EXPECT_FALSE(IsMapped(kPluginPath));
}

TEST(DynamicLoadingTest, ASecondLoadReleasesTheFirstLibrary) {
  DynamicLoading loader;
  loader.Load(kPluginPath);
  loader.Load("libm.so.6");
  EXPECT_EQ(loader.GetPath(), "libm.so.6");
  EXPECT_FALSE(IsMapped(kPluginPath));
  EXPECT_NE(loader.GetFunction<double (*)(double)>("cos"), nullptr);
}

}  // namespace
