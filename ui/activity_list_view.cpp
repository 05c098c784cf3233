#include "ui/activity_list_view.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <exception>

#include "ui/report_view.h"

namespace kaz::ui {

ActivityListView::ActivityListView(ActivityLog& log, const KindIcons& icons, QWidget* parent)
    : QTreeView(parent),
      log_(log),
      model_(new ActivityListModel(log, icons, this)),
      saveAction_(new QAction(QStringLiteral("&Save history as..."), this)),
      clearAction_(new QAction(QStringLiteral("&Clear history"), this)) {
  setAccessibleName(QStringLiteral("Database activity"));
  setModel(model_);
  ShowAsReport(*this);

  QHeaderView* columns = header();
  columns->setStretchLastSection(true);
  // 150 pixels hold a date and time in the narrow fonts the layout was made
  // for; where the font is wider the column grows so the seconds still show.
  const QString sample = ActivityListModel::TimeText(ToDateTime(std::chrono::system_clock::now()));
  const int needed = fontMetrics().horizontalAdvance(sample) + iconSize().width() + kTimeColumnPadding;
  columns->resizeSection(ActivityListModel::kTimeColumn, std::max(kTimeColumnWidth, needed));

  // Whether to follow is decided before the row arrives: afterwards the
  // scroll range has already grown and the user would no longer seem to be
  // at the end.
  connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
    const QScrollBar* bar = verticalScrollBar();
    followNewest_ = bar->value() >= bar->maximum();
  });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    if (followNewest_) scrollToBottom();
    AnnounceRows(first, last);
  });

  connect(saveAction_, &QAction::triggered, this, &ActivityListView::SaveHistory);
  connect(clearAction_, &QAction::triggered, this, [this] { log_.ClearHistory(); });
  addAction(saveAction_);
  addAction(clearAction_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ActivityListView::SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

void ActivityListView::AnnounceRows(int first, int last) {
  // The view reports the inserted rows as a model change, which screen
  // readers on this desktop are not told of; a new child is.
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
  QAccessibleTableInterface* table = list != nullptr ? list->tableInterface() : nullptr;
  if (table == nullptr) return;
  for (int row = first; row <= last; ++row) {
    for (int column = 0; column < ActivityListModel::kColumnCount; ++column) {
      QAccessibleInterface* cell = table->cellAt(row, column);
      if (cell == nullptr) continue;
      QAccessibleEvent created(cell, QAccessible::ObjectCreated);
      QAccessible::updateAccessibility(&created);
    }
  }
}

bool ActivityListView::IsCutOff(const QModelIndex& index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  return itemDelegateForIndex(index)->sizeHint(option, index).width() > option.rect.width();
}

bool ActivityListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  if (index.isValid() && IsCutOff(index)) {
    QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), visualRect(index));
  } else {
    QToolTip::hideText();
  }
  return true;
}

QString ActivityListView::AskForFile() {
  if (chooser_) return chooser_();
  return QFileDialog::getSaveFileName(this, QStringLiteral("Save history as"), QStringLiteral("history.csv"),
                                      QStringLiteral("CSV-File (*.csv)"));
}

void ActivityListView::SaveHistory() {
  // Runs from a menu action: nothing may leave towards the event loop, so a
  // failed write becomes an error line like every other file error.
  try {
    const QString path = AskForFile();
    if (path.isEmpty()) return;
    log_.SaveHistoryAs(QFile::encodeName(path).toStdString());
  } catch (const std::exception& e) {
    log_.PostActivity(e.what(), ActivityKind::Error, 0);
  }
}

}  // namespace kaz::ui
