#include "ui/activity_list_view.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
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
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    if (followNewest_) scrollToBottom();
  });

  connect(saveAction_, &QAction::triggered, this, &ActivityListView::SaveHistory);
  connect(clearAction_, &QAction::triggered, this, [this] { log_.ClearHistory(); });
  addAction(saveAction_);
  addAction(clearAction_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ActivityListView::SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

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
