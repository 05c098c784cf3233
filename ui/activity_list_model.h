#pragma once
// The activity list's lines as a two-column table for the list view: the
// time as "Date/Time" with the line's kind as its icon, the text as
// "Action/Message". Read-only.
//
// The rows are the log's lines in the log's order (oldest first). The model
// follows the log's lineAdded and cleared signals; when a new line pushed the
// oldest one out of a full log, row 0 is removed before the new row is added
// at the end.
//
// Ownership and threads: the log and the icons are borrowed and must outlive
// the model. The model lives on the window thread, the thread that owns the
// log, so that it sees each change while the signal is being emitted.
#include <QAbstractTableModel>
#include <QString>

#include "app/activity_log.h"
#include "common/activity_sink.h"
#include "common/date_time.h"
#include "ui/kind_icons.h"

namespace kaz::ui {

class ActivityListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTimeColumn = 0, kTextColumn = 1, kColumnCount = 2 };

  ActivityListModel(const ActivityLog& log, const KindIcons& icons, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // A line's time as the "Date/Time" column shows it: the user's short date
  // format, a blank and the long time format, in local time and to the
  // whole second.
  static QString TimeText(DateTime time);
  // The kind as a screen reader speaks it ("Information", "Attention",
  // "Error", "History entry"); the icon alone says nothing to one.
  static QString KindName(ActivityKind kind);

 private:
  void OnLineAdded();
  void OnCleared();

  const ActivityLog& log_;
  const KindIcons& icons_;
  // The rows the views have been told about. It lags the log's line count
  // while a change is being announced, as the model contract requires.
  int rows_ = 0;
  // While the loss of the oldest lines is being announced the rows still
  // stand where they stood, but the log has already let those lines go: row
  // r is the log's line r - shift_, and the rows that are gone read empty.
  int shift_ = 0;
};

}  // namespace kaz::ui
