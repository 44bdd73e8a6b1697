#pragma once
// ZTShutdownWndCtler: after the last task, counts down 60 seconds with "Cancel", then asks
// logind to power the computer off. A refusal is shown in an alert.
// Threads: main thread.

#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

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
  // Waits for a power-off call still under way.
  ~ZTShutdownWndCtler() override;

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

  // Called on a thread of its own once the count-down ends (logind may take up to 25 s to
  // answer); a refusal comes back to the main thread as an alert.
  void setPowerOff(PowerOff powerOff) { powerOff_ = std::move(powerOff); }
  // Between the end of the count-down and the power-off call's answer.
  bool isPoweringOff() const { return poweringOff_; }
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
  void powerOffRefused(const QString& refusal);

  QTimer timer_;
  int remaining_ = kCountdownSeconds;
  PowerOff powerOff_;
  // The power-off call; joined before the next one and by the destructor.
  std::thread powerOffThread_;
  std::atomic<bool> poweringOff_{false};
};
