#pragma once
// FirstStepsTip: the "Welcome to KaZiderOD!" dialog shown once when start-up
// finds no fingerprint files. A title panel in the About box's look explains
// where fingerprints come from; "&Close" is both the default and the cancel
// button. Showing it (and when) is the main window's business.
//
// Window thread only. The child widgets belong to the dialog through Qt's
// parent chain.
#include <QDialog>

class QLabel;
class QPushButton;

namespace kaz::ui {

class TitledPanel;

class FirstStepsTip : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 512;
  static constexpr int kClientHeight = 190;
  static constexpr int kBorderWidth = 5;
  static constexpr int kButtonStripHeight = 32;

  explicit FirstStepsTip(QWidget* parent = nullptr);
  ~FirstStepsTip() override;

  // The advice, its lines separated by "\n".
  static QString Advice();

  TitledPanel& Title() const { return *title_; }
  QLabel& Text() const { return *text_; }
  QPushButton& CloseButton() const { return *close_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TitledPanel* title_;
  QLabel* text_;
  QPushButton* close_;
  bool shownBefore_ = false;
};

}  // namespace kaz::ui
