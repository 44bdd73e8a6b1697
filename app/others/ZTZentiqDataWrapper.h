#pragma once
// ZTZentiqDataWrapper: the application's owner of the engine's process-wide data (CZentiqData).
// The application delegate makes exactly one when launching has finished; Start brings the
// engine up: the application data, this run's log file and the loading of the plug-ins.
//
// Threads: main thread. The delegate is borrowed and must outlive the wrapper.

#include <QString>

#include <memory>
#include <string>

class CZentiqData;
class CJsonConfigurations;
class ZTZentiqDataWrapper;

// What the wrapper reports of plug-in loading to the application delegate, on the main thread.
class ZTZentiqAppDataLoadDelgate {
 public:
  virtual ~ZTZentiqAppDataLoadDelgate() = default;
  virtual void appWrapperStartLoadPlugin(ZTZentiqDataWrapper* wrapper) = 0;
  virtual void appWrapperLoadPluginProgress(ZTZentiqDataWrapper* wrapper, double fraction, const QString& message) = 0;
  virtual void appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper* wrapper) = 0;
};

class ZTZentiqDataWrapper {
 public:
  explicit ZTZentiqDataWrapper(ZTZentiqAppDataLoadDelgate* delegate);
  ~ZTZentiqDataWrapper();
  ZTZentiqDataWrapper(const ZTZentiqDataWrapper&) = delete;
  ZTZentiqDataWrapper& operator=(const ZTZentiqDataWrapper&) = delete;

  // Registers (or takes) the process-wide CZentiqData, initialises it over the application data
  // folder, opens this run's log file in the folder "SaveLogPath" names (the default log folder
  // when that is empty or missing, stored back) and starts loading the plug-ins. Throws the
  // engine's exception when a step fails; what ran before stays in place for Release.
  void Start();
  // Drops the application data; the wrapper is unusable afterwards.
  void Release();

  std::shared_ptr<CZentiqData> c_data() const { return data_; }
  // The application data's configuration store, or empty before Start.
  std::shared_ptr<CJsonConfigurations> configure() const;
  const std::string& currentLogFile() const { return currentLogFile_; }
  // False when "AccelerationComputeMode" is "CPU".
  bool isEnableCoreML() const;

 private:
  ZTZentiqAppDataLoadDelgate* delegate_;
  std::shared_ptr<CZentiqData> data_;
  std::string currentLogFile_;
};
