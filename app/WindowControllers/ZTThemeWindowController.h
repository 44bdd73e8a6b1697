#pragma once
// ZTThemeWindowController: the base of the application's small windows. A dialog with the dark
// theme; showWindow runs it modally, windowDidLoad is the subclass's set-up, called once.
// Threads: main thread.

#include <QColor>
#include <QDialog>
#include <QString>

class ZTThemeWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit ZTThemeWindowController(QWidget* parent = nullptr);

  // Runs the window as the application's modal window; answers when it closed.
  virtual int showWindow();
  // Closes the window (the Done buttons).
  void dismissController() { close(); }
  // Makes sure windowDidLoad ran (the first showWindow does it too).
  void loadWindow();
  bool isWindowLoaded() const { return loaded_; }

 protected:
  virtual void windowDidLoad();
  // Runs once per closing, however the window closes (done, reject, the close control).
  virtual void windowWillClose() {}
  void done(int result) override;

 private:
  bool loaded_ = false;
  bool closing_ = false;
};

// The named colour, or fallback when the theme has none of that name.
QColor ZTThemeColor(const QString& name, const QColor& fallback);
