#pragma once
// EventOptionsDialog: "Event Options", the dialog in which one event is created or
// edited: its name, its trigger, its command and whether its process runs
// hidden, with example commands and the placeholders of the chosen trigger.
//
// The preferences put an event in with ShowInDialog, run the dialog and, when
// it was confirmed, take the settings out with Name and ReadDialog. "&Save"
// confirms only a name that is not empty and that no other event has
// (compared without regard to case); otherwise the dialog tells the user and
// stays open, since the event table would refuse such a name.
//
// Window thread only. The child widgets belong to the dialog through Qt's
// parent chain; the message box is borrowed.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/event_data.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kaz {
class IMessageBox;
}

namespace kaz::ui {

class EventOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { Add, Edit };

  static constexpr int kClientWidth = 640;
  static constexpr int kClientHeight = 380;

  // messages shows the refusals of "&Save"; null: a warning box over this
  // dialog. A borrowed box must outlive the dialog.
  explicit EventOptionsDialog(QWidget* parent = nullptr, IMessageBox* messages = nullptr);
  ~EventOptionsDialog() override;

  // The triggers' names as the list shows them, by trigger number.
  static QStringList TriggerNames();
  // The example command lines of a trigger, one per line of the examples
  // text; empty for a number outside 0 to 3.
  static QStringList Examples(int trigger);
  // The placeholders a trigger offers, as the symbols line lists them.
  static QString Symbols(int trigger);
  // The caption and the tool tip of the check box of the event's "Hidden"
  // value: what it changes here (EventLauncher), since programs start
  // without a window of their own either way.
  static QString HiddenCaption();
  static QString HiddenToolTip();
  // What is left of typed text once every character other than blank, 0-9,
  // A-Z and a-z is removed.
  static QString CleanName(const QString& typed);

  // Puts an event into the dialog before it is shown. takenNames: the names
  // of the other events in the table (in edit mode without the edited
  // event's own name), which "&Save" refuses.
  void ShowInDialog(Mode mode, const NamedEvent& event, std::vector<std::string> takenNames);

  Mode DialogMode() const { return mode_; }
  // The name as the user left it (UTF-8).
  std::string Name() const;
  // The dialog's settings; Priority is 0, the table decides it.
  EventData ReadDialog() const;

  QLineEdit& NameField() const { return *name_; }
  QComboBox& TriggerList() const { return *trigger_; }
  QLineEdit& CommandField() const { return *command_; }
  QCheckBox& HiddenBox() const { return *hidden_; }
  QPushButton& SaveButton() const { return *save_; }
  QPushButton& CancelButton() const { return *cancel_; }
  QGroupBox& ExamplesGroup() const { return *examplesGroup_; }
  QPlainTextEdit& ExamplesText() const { return *examples_; }
  QLabel& SymbolsLine() const { return *symbols_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void NameEdited(const QString& text);
  void RefreshExamples();
  void SaveClick();
  bool NameTaken(const QString& name) const;

  std::unique_ptr<IMessageBox> ownMessages_;
  IMessageBox* messages_;
  Mode mode_ = Mode::Add;
  std::vector<std::string> takenNames_;

  QLineEdit* name_ = nullptr;
  QComboBox* trigger_ = nullptr;
  QLineEdit* command_ = nullptr;
  QCheckBox* hidden_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QGroupBox* examplesGroup_ = nullptr;
  QPlainTextEdit* examples_ = nullptr;
  QLabel* symbols_ = nullptr;
};

}  // namespace kaz::ui
