#include "Utilities/ZTWidgetMap.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace {

QString TextOf(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return {};
}

QJsonObject Rect(const QWidget* widget, const QRect& local) {
  const QPoint origin = widget->mapToGlobal(local.topLeft());
  return {{"x", origin.x()}, {"y", origin.y()}, {"w", local.width()}, {"h", local.height()}};
}

QJsonArray RowsOf(const QAbstractItemView* view) {
  QJsonArray rows;
  const QAbstractItemModel* model = view->model();
  if (!model) return rows;
  for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = model->index(row, 0, view->rootIndex());
    QJsonObject entry = Rect(view->viewport(), view->visualRect(index));
    entry["text"] = model->data(index, Qt::DisplayRole).toString();
    QJsonObject roles;
    // The application's own roles (status, progress) follow Qt's.
    for (int role = Qt::UserRole; role < Qt::UserRole + 8; ++role) {
      const QVariant value = model->data(index, role);
      if (value.canConvert<double>() && value.typeId() != QMetaType::VoidStar) roles[QString::number(role - Qt::UserRole)] = value.toDouble();
    }
    entry["roles"] = roles;
    rows.append(entry);
  }
  return rows;
}

void Describe(const QWidget* widget, QJsonArray& out) {
  const QString text = TextOf(widget);
  const auto* view = qobject_cast<const QAbstractItemView*>(widget);
  if (!widget->objectName().isEmpty() || !widget->accessibleName().isEmpty() || !text.isEmpty() || view ||
      widget->isWindow()) {
    QJsonObject entry = Rect(widget, widget->rect());
    // The part not clipped by a scroll area nor covered by a sibling: where a click lands.
    entry["shown"] = Rect(widget, widget->visibleRegion().boundingRect());
    entry["name"] = widget->objectName();
    entry["accessible"] = widget->accessibleName();
    entry["class"] = QString::fromLatin1(widget->metaObject()->className());
    entry["text"] = text;
    entry["enabled"] = widget->isEnabled();
    entry["window"] = widget->window()->windowTitle();
    if (view) entry["rows"] = RowsOf(view);
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
      QJsonArray actions;
      for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        QJsonObject item = Rect(widget, menu->actionGeometry(action));
        item["text"] = action->text();
        item["enabled"] = action->isEnabled();
        item["checked"] = action->isChecked();
        actions.append(item);
      }
      entry["actions"] = actions;
    }
    out.append(entry);
  }
  for (const QObject* child : widget->children()) {
    const auto* inner = qobject_cast<const QWidget*>(child);
    if (inner && inner->isVisible() && !inner->isWindow()) Describe(inner, out);
  }
}

void WriteMap(const QString& path) {
  QJsonArray widgets;
  for (const QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible()) Describe(top, widgets);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(widgets).toJson(QJsonDocument::Compact));
  file.commit();
}

}  // namespace

void ZTStartWidgetMap(const QString& path, int intervalMs) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [path] { WriteMap(path); });
  timer->start(intervalMs);
}
