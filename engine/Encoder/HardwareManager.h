#pragma once
// HardWare::HardwareManager: the machine's graphics devices and, per card, which codecs it decodes
// and encodes at which resolutions, as kept in "hardEncodec.json". The table is loaded and carried
// as read; nothing in the engine decides anything from it.
//
// Threads: Load and Save hold mMutex for their whole run; the accessors take no lock and are
// meant for the thread that loaded the table.

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/SerializationBase.h"

namespace HardWare {

struct HardwareDevStruct {
  int32_t DevType = 0;  // 4 marks the "DXVA" pseudo-device
  std::string DevCmy;
  std::string DevName;
  std::string DevVer;
  int32_t DevPhyType = 0;
};

struct hardwareInfo {
  std::string codec;
  std::string res;
  bool dec = false;
  bool enc = false;
  int32_t index = 0;
};

struct DisCardHardware {
  HardwareDevStruct device;
  std::vector<hardwareInfo> infos;
};

class HardwareManager : public SerializationBase {
 public:
  // List kinds of GetDevices and SetDevices.
  static constexpr int kDevices = 0;
  static constexpr int kOpenCL = 1;
  static constexpr int kVulkan = 2;
  static constexpr int kOpenGL = 3;

  HardwareManager() = default;
  ~HardwareManager() override = default;

  // A missing file gives an empty table; an unreadable or invalid one logs a warning and gives an
  // empty table. Either way the table becomes writable by Save.
  void Load(const std::string& path);
  // Writes the table to the loaded path, only after a load that found no usable file.
  void Save();

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Appends what value holds; incomplete elements and members of another JSON type are skipped.
  void Unserialize(const rapidjson::Value& value) override;

  // Kinds outside 0 to 3 give an empty list.
  std::vector<HardwareDevStruct> GetDevices(int kind) const;
  void SetDevices(const std::vector<HardwareDevStruct>& devices, int kind);
  // True when devices names and versions match mDevices; otherwise takes devices and gives false.
  bool UpdateDevices(const std::vector<HardwareDevStruct>& devices);
  std::vector<std::shared_ptr<DisCardHardware>> GetCards() const { return mCards; }
  void SetCards(const std::vector<std::shared_ptr<DisCardHardware>>& cards) { mCards = cards; }

 private:
  std::vector<HardwareDevStruct>* DeviceList(int kind);

  std::vector<HardwareDevStruct> mVulkanDevices;
  std::vector<HardwareDevStruct> mOpenCLDevices;
  std::vector<HardwareDevStruct> mOpenGLDevices;
  std::vector<HardwareDevStruct> mDevices;
  std::vector<std::shared_ptr<DisCardHardware>> mCards;
  std::string mPath;
  std::unique_ptr<rapidjson::Document> mDocument;  // present only after a load without a usable file
  std::mutex mMutex;
};

}  // namespace HardWare
