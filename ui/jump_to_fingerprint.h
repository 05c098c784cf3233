#pragma once
// JumpToFingerprint: the quick search window "Jump to fingerprint" that
// typing a letter or digit into the "Sound clips" list opens.
//
// A title panel "Search for text" holds a text field, which starts with the
// typed character, and the group "Search results" with the names of the
// list's items that the text finds (app/clip_search.h), in list order, the
// first selected. The results follow every change of the text.
//
// Keys in the text field: Enter chooses the selected result (or cancels
// when there is none); Up, Down, Page Up, Page Down, Home and End move in
// the results instead of the text. A double click on a result chooses it.
// "Cancel" and Escape cancel.
//
// Window thread only. The list must outlive the window and not change while
// it is open (it is modal).
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kaz::ui {

class SoundClipsList;
class TitledPanel;

class JumpToFingerprint : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 400;
  static constexpr int kBorderWidth = 5;
  static constexpr unsigned kBackgroundColor = 16708591;
  static constexpr int kTextStripHeight = 30;
  static constexpr int kButtonStripHeight = 28;
  static constexpr int kButtonWidth = 80;
  static constexpr int kButtonHeight = 23;

  // typed: the character that opened the window. mainWindow (may be null)
  // is both the parent and the window the search is centred over.
  JumpToFingerprint(const SoundClipsList& list, const QString& typed, QWidget* mainWindow = nullptr);

  // Where the window goes over a main window with this frame: centred, by
  // its left and top and the window's own size.
  static QPoint PlaceOver(const QRect& mainFrame);

  // The slot of the result that closed the window; nullopt when cancelled.
  std::optional<int> ChosenSlot() const { return chosen_; }

  QLineEdit* TextField() const { return text_; }
  QListWidget* Results() const { return results_; }
  QPushButton* CancelButton() const { return cancel_; }
  TitledPanel* TitlePanel() const { return title_; }

  // Showing gives the text field the focus the way Tab does, which selects
  // its text; the caret goes back behind the typed text.
  void setVisible(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Search();
  void PlaceCaretAtEnd();
  void Choose(const QListWidgetItem* item);

  const SoundClipsList& list_;
  TitledPanel* title_ = nullptr;
  QLineEdit* text_ = nullptr;
  QListWidget* results_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::optional<int> chosen_;
};

}  // namespace kaz::ui
