#pragma once
// AboutDialog: the About box. A fixed dialog filled by a title panel captioned
// with the program's name and version; its body invites to the web site
// (KAZ_WEBSITE_URL, opened by a link label), holds "&Close" and, at the
// bottom, the version and licence notice.
//
// The first time it is shown the caption is centred in the title; every
// showing puts the focus on "&Close".
//
// Window thread only. The child widgets belong to the dialog through Qt's
// parent chain.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace kaz::ui {

class TitledPanel;
class LinkLabel;

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 519;
  static constexpr int kClientHeight = 199;
  static constexpr int kBorderWidth = 5;
  // Toolkit colour number of the box's background.
  static constexpr unsigned kBackgroundColor = 16708591;

  explicit AboutDialog(QWidget* parent = nullptr);
  ~AboutDialog() override;

  // Gives another title panel this box's title look: caption font and
  // colour, gradient colours, body colour, title height, frame colour,
  // round radius and top border. Other dialogs use it to look alike.
  static void ApplyTitleLook(TitledPanel& panel);

  TitledPanel& Title() const { return *title_; }
  LinkLabel& Link() const { return *link_; }
  QPushButton& CloseButton() const { return *close_; }
  QLabel& Notice() const { return *notice_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TitledPanel* title_;
  LinkLabel* link_;
  QPushButton* close_;
  QLabel* notice_;
  bool shownBefore_ = false;
};

}  // namespace kaz::ui
