#pragma once
// ZTShutdownWndCtler: after the last task, counts down 60 seconds with "Cancel", then asks
// logind to power the computer off. A refusal is shown in an alert.
// Threads: main thread.

#include <QString>
#include <QTimer>

#include <functional>

#include "WindowControllers/ZTThemeWindowController.h"

class QLabel;
class QPushButton;

class ZTShutdownWndCtler : public ZTThemeWindowController {
  Q_OBJECT

 public:
  // Powers the computer off; answers an empty text on success, else the reason.
  using PowerOff = std::function<QString()>;
  static constexpr int kCountdownSeconds = 60;

  explicit ZTShutdownWndCtler(QWidget* parent = nullptr);

  // Shows the window without waiting and starts the count-down.
  void showAndStart();
  // Runs the window modally; showing it starts the count-down.
  int showWindow() override;
  // Restarts the count-down from 60 seconds.
  void startCountdown();
  void cancelAction();
  // One second of the count-down.
  void tick();
  int remainingSeconds() const { return remaining_; }
  bool isCounting() const { return timer_.isActive(); }

  void setPowerOff(PowerOff powerOff) { powerOff_ = std::move(powerOff); }
  // A second of the count-down in milliseconds (tests shorten it).
  void setTickInterval(int milliseconds) { timer_.setInterval(milliseconds); }
  // logind's PowerOff on the system bus (interactive, so polkit may ask).
  static QString LogindPowerOff();

  QLabel* messageLabel = nullptr;
  QPushButton* cancelButton = nullptr;

 protected:
  void windowDidLoad() override;
  void windowWillClose() override;

 private:
  void UpdateMessage();

  QTimer timer_;
  int remaining_ = kCountdownSeconds;
  PowerOff powerOff_;
};
