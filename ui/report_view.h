#pragma once
// The look the program's lists share: a report of rows without a tree, read
// only, selected a whole row at a time, with column headers that neither
// sort nor move.
class QTreeView;

namespace kaz::ui {

void ShowAsReport(QTreeView& view);

}  // namespace kaz::ui
