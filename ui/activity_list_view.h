#pragma once
// The activity list of the main window ("Database activity"): a report view
// of the activity log with the columns "Date/Time" (150 pixels) and
// "Action/Message" (the rest), whole-row selection, read-only, no sorting.
// New lines keep the newest one in sight as long as the user was looking at
// the end of the list; a user who scrolled back is left where they are.
//
// The context menu offers "&Save history as..." (the lines to a file the
// user chooses, see ActivityLog::SaveHistoryAs) and "&Clear history".
//
// A line cut off at its column's edge shows its whole text as a tool tip;
// a screen reader reads every cell whole, and each new line is announced to
// it as a new child of the list.
//
// Ownership and threads: the log and the icons are borrowed and must outlive
// the view. Window thread only.
#include <QString>
#include <QTreeView>
#include <functional>

#include "app/activity_log.h"
#include "ui/activity_list_model.h"
#include "ui/kind_icons.h"

class QAction;

namespace kaz::ui {

class ActivityListView : public QTreeView {
  Q_OBJECT

 public:
  // Asks the user for the file that "&Save history as..." writes; an empty
  // text means the user cancelled.
  using FileChooser = std::function<QString()>;

  static constexpr int kTimeColumnWidth = 150;
  // Room beside the time text for the kind's icon's margins.
  static constexpr int kTimeColumnPadding = 24;

  ActivityListView(ActivityLog& log, const KindIcons& icons, QWidget* parent = nullptr);

  // Replaces the save dialog (tests). An empty chooser restores the dialog.
  void SetFileChooser(FileChooser chooser);

  // The context menu's entries, owned by the view.
  QAction* SaveHistoryAction() const { return saveAction_; }
  QAction* ClearHistoryAction() const { return clearAction_; }

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void SaveHistory();
  // Whether the cell shows less than its whole text.
  bool IsCutOff(const QModelIndex& index) const;
  // Tells screen readers about the cells of rows first to last.
  void AnnounceRows(int first, int last);
  QString AskForFile();

  ActivityLog& log_;
  // A child of the view: deleted only after the view's connections to it
  // are gone.
  ActivityListModel* model_;
  QAction* saveAction_;
  QAction* clearAction_;
  FileChooser chooser_;
  // Whether the newest line was in sight when the next one began to arrive.
  bool followNewest_ = true;
};

}  // namespace kaz::ui
