/*
 * Gives dialogs a dark palette, a set-up step that runs once and a hook for closing. showWindow
 * loads the window if needed and then blocks in exec() until it ends.
 */
#include "WindowControllers/ZTThemeWindowController.h"

#include <QPalette>

#include "Utilities/ZTAssets.h"

QColor ZTThemeColor(const QString& name, const QColor& fallback) {
  QColor colour = ZTNamedColor(name);
  return colour.isValid() ? colour : fallback;
}

ZTThemeWindowController::ZTThemeWindowController(QWidget* parent) : QDialog(parent) {
  setModal(true);
}

void ZTThemeWindowController::loadWindow() {
  if (loaded_) return;
  // Set before the call, so a windowDidLoad that reaches loadWindow again does not run twice.
  loaded_ = true;
  windowDidLoad();
}

void ZTThemeWindowController::windowDidLoad() {
  QPalette palette = this->palette();
  const QColor background = ZTThemeColor(QStringLiteral("PopupWindowBackgroundColor"), QColor(0x26, 0x26, 0x2A));
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, ZTThemeColor(QStringLiteral("PreferenceTitleFormatFG"), QColor(0xB4, 0xB4, 0xBA)));
  palette.setColor(QPalette::Base, QColor(0x21, 0x21, 0x21));
  palette.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xEA));
  palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
  palette.setColor(QPalette::ButtonText, QColor(0xE6, 0xE6, 0xEA));
  setPalette(palette);
  setAutoFillBackground(true);
}

int ZTThemeWindowController::showWindow() {
  loadWindow();
  return exec();
}

void ZTThemeWindowController::done(int result) {
  // Every way out of the modal session passes here once.
  if (!closing_) {
    // If windowWillClose itself closes the window, done() is entered again and the flag keeps the
    // hook from repeating. It is reset afterwards, so a window shown again gets the hook at its
    // next closing.
    closing_ = true;
    windowWillClose();
    closing_ = false;
  }
  QDialog::done(result);
}
