#pragma once
// ZTPreferencesWindowController: the preferences window. It edits the output file name pattern
// (the parts ticked, their order in a tag list, the prefix), whether the start-up offers the last
// videos again, the acceleration mode and the folder of the run logs, and leads to the network
// proxy window. What it shows is read from the configuration store when it is made; everything
// is written back, and the store saved, when it closes, however it closes. A new acceleration
// mode is stored as soon as it is chosen, and "keyAccelerationDeviceTypeChanged" posted.
// Threads: main thread. The store is shared with the engine and outlives the window.

#include <QString>
#include <QVector>

#include <memory>

#include "WindowControllers/ZTThemeWindowController.h"

class CJsonConfigurations;
class LTagListView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class ZTPreferencesWindowController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  // The name parts the user may tick: field codes 1 to 7, mask bit code - 1.
  static constexpr int kFirstPartCode = 1;
  static constexpr int kLastPartCode = 8;

  explicit ZTPreferencesWindowController(std::shared_ptr<CJsonConfigurations> store, QWidget* parent = nullptr);

  // The tag title of a field code.
  static QString PartTitle(int code);
  // The codes to show as tags, in order: those of format whose bit is on in mask, each once,
  // then the remaining codes whose bit is on.
  static QVector<int> PartsShown(int mask, const QString& format);
  // The stored pattern of ticked codes in order: the mask and the format ("0" first: the node
  // name always leads).
  static int MaskOf(const QVector<int>& codes);
  static QString FormatOf(const QVector<int>& codes);

  QCheckBox* namePartCheck(int code) const;
  QLineEdit* prefixField = nullptr;
  LTagListView* nameTagList = nullptr;
  QCheckBox* askLoadLastResourceCheck = nullptr;
  QComboBox* accelerationPopup = nullptr;
  QLineEdit* logFolderField = nullptr;
  QPushButton* logFolderButton = nullptr;
  QPushButton* networkProxyButton = nullptr;
  QPushButton* doneButton = nullptr;

  // The codes the tag list shows now, in its order.
  QVector<int> currentParts() const;

 signals:
  void networkProxyRequested();

 protected:
  void windowDidLoad() override;
  void windowWillClose() override;

 private:
  void namePartToggled(int code, bool on);
  void accelerationChosen();
  void chooseLogFolder();

  std::shared_ptr<CJsonConfigurations> store_;
  QVector<QCheckBox*> partChecks_;  // index code - 1
};
