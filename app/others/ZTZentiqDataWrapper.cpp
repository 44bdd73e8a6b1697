#include "others/ZTZentiqDataWrapper.h"

#include "Base/BVException.h"
#include "Base/CJsonConfigurations.h"
#include "EnhanceTask/CZentiqData.h"
#include "Utilities/ZTUtilities.h"
#include "fs/ApplicationFolders.h"
#include "fs/FileSystem.h"
#include "others/ZTLogFile.h"

ZTZentiqDataWrapper::ZTZentiqDataWrapper(ZTZentiqAppDataLoadDelgate* delegate) : delegate_(delegate) {}

ZTZentiqDataWrapper::~ZTZentiqDataWrapper() = default;

void ZTZentiqDataWrapper::Start() {
  data_ = CZentiqData::GetInstance();
  if (!data_) {
    CZentiqData::SetInstance(CZentiqData::Create());
    data_ = CZentiqData::GetInstance();
  }
  data_->Init(ZTApplicationDataFolder());

  std::shared_ptr<CJsonConfigurations> store = configure();
  if (!store) throw ApplicationException("the configuration store is missing", "Start", __FILE__, __LINE__);
  std::string logFolder = store->GetString("SaveLogPath", "");
  if (logFolder.empty() || !FileExistsCocoa(logFolder)) {
    logFolder = ZTLogFolder();
    store->SetString("SaveLogPath", logFolder);
  }
  currentLogFile_ = ZTOpenLogFile(logFolder);
  if (!IsDirectoryCocoa(logFolder)) CreateFolderCocoa(logFolder);

  (void)delegate_;
  throw ApplicationException("loading the plug-in environment is not available yet", "Start", __FILE__, __LINE__);
}

void ZTZentiqDataWrapper::Release() {
  // Stops the task threads and the backup before the data goes.
  if (data_) data_->Uninit();
  data_.reset();
}

std::shared_ptr<CJsonConfigurations> ZTZentiqDataWrapper::configure() const {
  return data_ ? data_->GetConfigurations().lock() : nullptr;
}

bool ZTZentiqDataWrapper::isEnableCoreML() const {
  std::shared_ptr<CJsonConfigurations> store = configure();
  return !store || store->GetString("AccelerationComputeMode", "") != "CPU";
}
