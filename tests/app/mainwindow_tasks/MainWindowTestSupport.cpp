/*
 * Builds one data wrapper over a temporary home for the whole test process, hands out windows on
 * it, and tears everything down in reverse.
 */
#include "app/mainwindow_tasks/MainWindowTestSupport.h"

namespace mainwindowtest {

void MainWindowEnvironment::SetUp() {
  home_ = new TempFolder();
  // Redirected first, so what later steps store lands under the temporary home.
  UsePrivateXdgFolders(home_->Path());
  wrappertest::UseNullAudioPlayers();
  ASSERT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
  wrappertest::InstallCatalogue();
  data_ = new ZTZentiqDataWrapper(&delegate_);
  data_->Start();
  // The root folder may appear only after Start() returns, so events are pumped until it does.
  ASSERT_TRUE(PumpUntil([] { return data_->dataRootFolder() != nullptr; }));
  // Exports and their temporary files go to a folder of the process's own.
  std::filesystem::create_directories(OutputFolder());
  data_->configure()->SetString("OutPath", OutputFolder());
  data_->configure()->SetString("STORAGED_IMAGE_PATH", OutputFolder());
}

MainViewController* MainWindowEnvironment::newController() {
  auto* controller = new MainViewController(data_);
  controller->resize(1280, 800);
  controller->show();
  controllers_.push_back(controller);
  return controller;
}

void MainWindowEnvironment::TearDown() {
  for (MainViewController* controller : controllers_) delete controller;
  controllers_.clear();
  // Null if SetUp's InitEnv assertion failed before the wrapper was made.
  if (data_) data_->Release();
  delete data_;
  data_ = nullptr;
  delete home_;
  home_ = nullptr;
}

namespace {
// GoogleTest owns and deletes the registered environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment());
}  // namespace

}  // namespace mainwindowtest
