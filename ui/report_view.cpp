/*
 * Sets up a caller's tree view through Qt's own view and header settings, leaving its model
 * untouched.
 */
#include "ui/report_view.h"

#include <QHeaderView>
#include <QTreeView>

namespace kaz::ui {

void ShowAsReport(QTreeView& view) {
  view.setRootIsDecorated(false);
  view.setItemsExpandable(false);
  // Qt measures one row and reuses that height, so rows must not differ in height.
  view.setUniformRowHeights(true);
  view.setSortingEnabled(false);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setAllColumnsShowFocus(true);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.header()->setSectionsClickable(false);
  view.header()->setSectionsMovable(false);
}

}  // namespace kaz::ui
