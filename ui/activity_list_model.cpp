/*
 * Presents the activity log to Qt views without copying its lines: data() reads the log on demand,
 * while rows_ holds the count the views know. The log changes before it signals, so the two
 * disagree for a moment, and the slots bring rows_ back in step between Qt's begin and end calls.
 * During that gap data() relies on shift_ and its bounds checks to answer correctly.
 */
#include "ui/activity_list_model.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace kaz::ui {

// Lines already in the log count as rows from the start; no signal will report them.
ActivityListModel::ActivityListModel(const ActivityLog& log, const KindIcons& icons, QObject* parent)
    : QAbstractTableModel(parent), log_(log), icons_(icons), rows_(static_cast<int>(log.Lines().size())) {
  // Direct connections: the log has already changed when it emits, and the
  // row bookkeeping below relies on seeing every change before the next one.
  connect(&log, &ActivityLog::lineAdded, this, &ActivityListModel::OnLineAdded, Qt::DirectConnection);
  connect(&log, &ActivityLog::cleared, this, &ActivityListModel::OnCleared, Qt::DirectConnection);
}

// Answers from rows_, not the log's size, which may already be ahead of what was announced. A
// valid parent has no rows because the table is flat.
int ActivityListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ActivityListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ActivityListModel::data(const QModelIndex& index, int role) const {
  const auto& lines = log_.Lines();
  if (!index.isValid() || index.row() >= rows_) return {};
  const int at = index.row() - shift_;
  // A negative position is a row whose line has left the log. The upper bound matters while a
  // clear is being announced: rows_ still has the old count, but the lines are gone.
  if (at < 0 || static_cast<std::size_t>(at) >= lines.size()) return {};
  const ActivityLine& line = lines[static_cast<std::size_t>(at)];
  switch (role) {
    case Qt::DisplayRole:
      return index.column() == kTimeColumn ? TimeText(line.time) : QString::fromStdString(line.text);
    case Qt::DecorationRole:
      if (index.column() == kTimeColumn) return icons_.KindIcon(line.kind);
      return {};
    case Qt::AccessibleTextRole:
      if (index.column() == kTimeColumn) return KindName(line.kind) + QStringLiteral(", ") + TimeText(line.time);
      return QString::fromStdString(line.text);
    default:
      return {};
  }
}

QVariant ActivityListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kTimeColumn:
      return QStringLiteral("Date/Time");
    case kTextColumn:
      return QStringLiteral("Action/Message");
    default:
      return {};
  }
}

Qt::ItemFlags ActivityListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString ActivityListModel::TimeText(DateTime time) {
  // Whole seconds, as the history file shows them: a moment stored a hair
  // below a full second must not show the second before.
  const double seconds = std::nearbyint((time - kUnixEpochDays) * kSecondsPerDay);
  const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
  const QLocale locale;
  return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(local.time(), QLocale::LongFormat);
}

QString ActivityListModel::KindName(ActivityKind kind) {
  switch (kind) {
    case ActivityKind::Discovery:
      return QStringLiteral("Discovery");
    case ActivityKind::Information:
      return QStringLiteral("Information");
    case ActivityKind::Attention:
      return QStringLiteral("Attention");
    case ActivityKind::Error:
      return QStringLiteral("Error");
    case ActivityKind::HistoryEntry:
      return QStringLiteral("History entry");
  }
  return {};
}

void ActivityListModel::OnLineAdded() {
  const int lines = static_cast<int>(log_.Lines().size());
  // The log has taken the new line already; whatever it lost to stay within
  // its limit came off the front.
  const int dropped = rows_ + 1 - lines;
  if (dropped > 0) {
    shift_ = dropped;
    beginRemoveRows(QModelIndex(), 0, dropped - 1);
    // rows_ and shift_ change together before endRemoveRows(), because views may read the model
    // again from inside that call.
    rows_ -= dropped;
    shift_ = 0;
    endRemoveRows();
  }
  beginInsertRows(QModelIndex(), rows_, rows_);
  ++rows_;
  endInsertRows();
}

void ActivityListModel::OnCleared() {
  beginResetModel();
  rows_ = 0;
  endResetModel();
}

}  // namespace kaz::ui
