#pragma once
// Model packages for the model-manager tests, enciphered with a key file of the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A key file of the test's own, named by ZENTIQ_PACKAGE_KEY_FILE for the scope.
class ScopedPackageKey {
 public:
  ScopedPackageKey() : path_(folder_ / "package.key"), env_("ZENTIQ_PACKAGE_KEY_FILE", path_) {
    CreatePackageKeyFile(path_);
  }
  // Packs one file named entryName holding bytes into outputFolder/<packageName>, as the
  // download servers hold them (no extension).
  void Pack(const std::string& entryName, const std::string& bytes, const std::string& outputFolder,
            const std::string& packageName) const {
    TempFolder work;
    WriteText(work / entryName, bytes);
    auto task = std::make_shared<LzmaTask>(std::vector<std::string>{work / entryName}, work.Path(), "pkg");
    task->SetBaseFolder(work.Path());
    LzmaThread thread;
    thread.SetWrapKeys(LoadPackageWrapKeys(path_));
    int maxThreads = 2;
    thread.Start(task, &maxThreads);
    thread.Join();
    ASSERT_EQ(thread.Error(), "");
    std::filesystem::create_directories(outputFolder);
    std::filesystem::copy_file(work / "pkg.brp", outputFolder + "/" + packageName,
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  TempFolder folder_;
  std::string path_;
  ScopedEnv env_;
};
