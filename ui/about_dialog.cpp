/*
 * Builds a fixed-size About box: one title panel fills the dialog and carries a column with the
 * web link, the close button and the notice. The constructor sets up everything that does not
 * depend on the final layout. Centring the caption needs the panel's real width, so it waits for
 * the first showEvent, as does placing the box on the screen. The title look is a static function,
 * so other dialogs can apply it to panels of their own.
 */
#include "ui/about_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/link_label.h"
#include "ui/titled_panel.h"
#include "ui/documentation_url.h"
#include "ui/toolkit_style.h"
#include "ui/window_placement.h"

namespace kaz::ui {
namespace {

// Used for both the panel's frame and the notice's border, so the two match.
constexpr unsigned kFrameColor = 14327417;
constexpr int kIconSize = 24;

// The layouts give the caption font by its cell height (ascent plus
// descent); Qt sizes fonts by their em, so scale the em until the cell fits.
QFont FontOfCellHeight(const QString& family, int cellHeight) {
  QFont font = NamedFont(family, cellHeight);
  const int measured = QFontMetrics(font).height();
  // Scales by the ratio of wanted to measured height: if 23 pixels measure 27, the new size is 23
  // * 23 / 27 = 19.6, rounded to 20. The result is not measured again, so rounding can leave it
  // slightly off. A measured height of 0 is skipped to avoid dividing by it, and the size is kept
  // at 1 or more because Qt rejects 0.
  if (measured > 0 && measured != cellHeight)
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(cellHeight * double(cellHeight) / measured))));
  return font;
}

// Link labels read "&" as a mnemonic mark; an address shows it literally.
QString LiteralAmpersands(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

}  // namespace

// Leaves the caption, icon, background and side borders alone; the caller sets those.
void AboutDialog::ApplyTitleLook(TitledPanel& panel) {
  panel.SetCaptionFont(FontOfCellHeight(QStringLiteral("Trebuchet MS"), 23));
  panel.SetCaptionColor(Qt::black);
  panel.SetColorLeft(ToolkitColor(16176326));
  panel.SetColorRight(ToolkitColor(16708334));
  panel.SetColor(ToolkitColor(0xFFFFFF));
  panel.SetFrameColor(ToolkitColor(kFrameColor));
  panel.SetTitleHeight(28);
  panel.SetRoundRadius(22);
  panel.SetBorderTop(3);
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About KaZiderOD"));
  setFixedSize(kClientWidth, kClientHeight);
  QPalette background = palette();
  background.setColor(QPalette::Window, ToolkitColor(kBackgroundColor));
  setPalette(background);

  // The margins leave the panel 519 - 10 = 509 by 199 - 10 = 189 pixels.
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
  frame->setSpacing(0);

  title_ = new TitledPanel(this);
  ApplyTitleLook(*title_);
  title_->SetCaption(QStringLiteral("KaZiderOD v2.1.3"));
  title_->SetBackgroundColor(ToolkitColor(kBackgroundColor));
  title_->SetStraightSeparation(true);
  title_->SetBorderWidth(15);
  title_->SetIconLeft(2);
  title_->SetIconTop(-1);
  const QIcon appIcon = QApplication::windowIcon();
  // Without an application icon the panel simply gets none.
  if (!appIcon.isNull()) title_->SetIcon(appIcon.pixmap(kIconSize, kIconSize));
  title_->SetTabStop(false);
  frame->addWidget(title_);

  auto* body = new QVBoxLayout(title_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(2);

  auto* visit = new QLabel(QStringLiteral("Visit the KaZiderOD website at"), title_);
  visit->setAlignment(Qt::AlignHCenter);
  body->addWidget(visit);

  link_ = new LinkLabel(title_);
  const QString website = DocumentationUrl().toString();
  link_->SetText(LiteralAmpersands(website));
  link_->SetURL(website);
  // font() and palette() give read-only access, so each is copied, changed and set again.
  QFont linkFont = link_->font();
  linkFont.setUnderline(true);
  link_->setFont(linkFont);
  QPalette linkColors = link_->palette();
  linkColors.setColor(QPalette::WindowText, ToolkitColor(0xFF0000));
  link_->setPalette(linkColors);
  body->addWidget(link_, 0, Qt::AlignHCenter);

  body->addSpacing(6);
  close_ = new QPushButton(QStringLiteral("&Close"), title_);
  // Takes the same way out as Escape, which QDialog also turns into reject.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  body->addWidget(close_, 0, Qt::AlignHCenter);
  // Takes up the spare height and so pushes the notice to the bottom.
  body->addStretch(1);

  // KAZ_VERSION must be a plain string literal, as it is joined to its neighbours at compile time.
  notice_ = new QLabel(QStringLiteral("KaZiderOD for Linux, version " KAZ_VERSION "\n"
                                      "Free software under the GNU General Public License, version 3 or later."),
                       title_);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; padding: 2px; }")
                             .arg(ToolkitColor(0xFFFFFF).name(), ToolkitColor(kFrameColor).name()));
  body->addWidget(notice_);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first showing centres and places the box, so later ones leave its position alone.
  // With a panel 509 wide and a caption of 209, the left border becomes 150.
  if (!shownBefore_) {
    shownBefore_ = true;
    const int captionWidth = QFontMetrics(title_->CaptionFont()).horizontalAdvance(title_->Caption());
    title_->SetBorderLeft((title_->width() - captionWidth) / 2);
    CentreOnScreen(*this);
  }
  close_->setFocus(Qt::OtherFocusReason);
}

}  // namespace kaz::ui
