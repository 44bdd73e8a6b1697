#pragma once
// A task table as the main window lays it out: the model's rows painted by the one row delegate at
// its row height, the last column stretched, at the given size; showing it is left to the caller.

#include <QAbstractItemModel>
#include <QHeaderView>

#include "custom-ui/LTableView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"

// The delegate, owned by the table.
inline ZTVideoTaskItemDelegate* SetUpTaskTable(LTableView& table, QAbstractItemModel& model, int width, int height) {
  auto* rows = new ZTVideoTaskItemDelegate(&table);
  table.setModel(&model);
  table.setItemDelegate(rows);
  table.verticalHeader()->setDefaultSectionSize(ZTVideoTaskItemDelegate::kRowHeight);
  table.horizontalHeader()->setStretchLastSection(true);
  table.resize(width, height);
  return rows;
}
