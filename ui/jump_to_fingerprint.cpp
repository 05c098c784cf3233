/*
 * Filters the names of a SoundClipsList by the words typed and lets the user pick one match. Each
 * text change runs Search, which rebuilds the results from the list and stores each clip's slot
 * with its row. The focus stays in the text field: an event filter there passes navigation keys to
 * the results and turns Enter into Choose. Choose records the slot before it accepts, so the
 * chosen slot counts only after an accepted dialog. The list is held by reference and must outlive
 * the dialog.
 */
#include "ui/jump_to_fingerprint.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/clip_search.h"
#include "ui/sound_clips_list.h"
#include "ui/titled_panel.h"
#include "ui/toolkit_style.h"

namespace kaz::ui {
namespace {

// Home and End are included, so in this dialog they go to the first and last result instead of
// moving the caret in the text.
bool IsResultKey(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

}  // namespace

JumpToFingerprint::JumpToFingerprint(const SoundClipsList& list, const QString& typed, QWidget* mainWindow)
    : QDialog(mainWindow), list_(list) {
  setWindowTitle(QStringLiteral("Jump to fingerprint"));
  setFixedSize(kWidth, kHeight);
  const QColor background = ToolkitColor(kBackgroundColor);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, background);
  setPalette(colours);
  setAutoFillBackground(true);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, 0);
  frame->setSpacing(0);

  title_ = new TitledPanel(this);
  title_->SetCaption(QStringLiteral("Search for text"));
  QFont bold = title_->CaptionFont();
  bold.setBold(true);
  title_->SetCaptionFont(bold);
  title_->SetTitleHeight(20);
  title_->SetRoundRadius(12);
  title_->SetBorderTop(4);
  title_->SetBorderLeft(10);
  title_->SetStraightSeparation(true);
  title_->SetBackgroundColor(background);
  title_->SetColor(Qt::white);
  // Keeps the panel itself out of the tab order, leaving it to the text field, the results and the
  // button.
  title_->SetTabStop(false);
  frame->addWidget(title_, 1);

  auto* body = new QVBoxLayout(title_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(4);

  text_ = new QLineEdit(title_);
  text_->setAccessibleName(QStringLiteral("Search for text"));
  auto* textStrip = new QWidget(title_);
  textStrip->setFixedHeight(kTextStripHeight);
  auto* textLayout = new QVBoxLayout(textStrip);
  textLayout->setContentsMargins(0, 0, 0, 0);
  text_->setParent(textStrip);
  textLayout->addWidget(text_);
  body->addWidget(textStrip);

  auto* group = new QGroupBox(QStringLiteral("Search results"), title_);
  auto* groupLayout = new QVBoxLayout(group);
  results_ = new QListWidget(group);
  results_->setAccessibleName(QStringLiteral("Search results"));
  results_->setSelectionMode(QAbstractItemView::SingleSelection);
  groupLayout->addWidget(results_);
  body->addWidget(group, 1);

  auto* buttonStrip = new QWidget(this);
  buttonStrip->setFixedHeight(kButtonStripHeight);
  auto* buttonLayout = new QHBoxLayout(buttonStrip);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), buttonStrip);
  cancel_->setFixedSize(kButtonWidth, kButtonHeight);
  // Enter belongs to the text field, which chooses a result with it.
  cancel_->setAutoDefault(false);
  buttonLayout->addWidget(cancel_, 0, Qt::AlignCenter);
  frame->addWidget(buttonStrip);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // The filter sees the field's keys before the field and the dialog do; eventFilter uses text_
  // and results_, so both exist by now.
  text_->installEventFilter(this);
  connect(text_, &QLineEdit::textChanged, this, &JumpToFingerprint::Search);
  connect(results_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Choose(item); });

  // The caret goes behind the typed character and nothing is selected, so
  // the next key continues the word.
  text_->setText(typed);
  PlaceCaretAtEnd();
  text_->setFocus(Qt::OtherFocusReason);
  // An empty typed text changes nothing in the field and so emits no textChanged; this call fills
  // the results in that case too.
  Search();

  if (mainWindow != nullptr) move(PlaceOver(mainWindow->frameGeometry()));
}

// Centres the dialog on the main window's frame. A frame smaller than the dialog gives a negative
// offset, so the dialog sticks out equally on both sides.
QPoint JumpToFingerprint::PlaceOver(const QRect& mainFrame) {
  return {mainFrame.left() + (mainFrame.width() - kWidth) / 2, mainFrame.top() + (mainFrame.height() - kHeight) / 2};
}

void JumpToFingerprint::setVisible(bool visible) {
  QDialog::setVisible(visible);
  // Showing a dialog can give its focus field a selection of the whole text, and the next key
  // would then replace the typed character; so the caret is placed again after the base call.
  if (visible) PlaceCaretAtEnd();
}

void JumpToFingerprint::PlaceCaretAtEnd() {
  text_->deselect();
  text_->setCursorPosition(static_cast<int>(text_->text().size()));
}

void JumpToFingerprint::Search() {
  const std::vector<std::string> words = SearchWords(text_->text().toStdString());
  results_->clear();
  for (int row = 0, count = list_.topLevelItemCount(); row < count; ++row) {
    const QTreeWidgetItem* item = list_.topLevelItem(row);
    const QString name = item->text(SoundClipsList::kNameColumn);
    if (!MatchesWords(name.toStdString(), words)) continue;
    auto* result = new QListWidgetItem(name, results_);
    // The slot travels with the result, because a result's row differs from the clip's row in the
    // list as soon as one name is filtered out.
    result->setData(Qt::UserRole, SoundClipsList::SlotOfItem(*item));
  }
  // Selecting the first match lets Enter choose it at once, without an arrow key.
  if (results_->count() > 0) results_->setCurrentRow(0);
}

void JumpToFingerprint::Choose(const QListWidgetItem* item) {
  // A null item means there is nothing to choose: the dialog closes as cancelled and chosen_ keeps
  // its value.
  if (item == nullptr) {
    reject();
    return;
  }
  chosen_ = item->data(Qt::UserRole).toInt();
  accept();
}

bool JumpToFingerprint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // With no results Enter closes the dialog as if cancelled. Returning true stops the key
      // here, so it is not handled a second time by the field or the dialog.
      Choose(results_->count() > 0 ? results_->currentItem() : nullptr);
      return true;
    }
    if (IsResultKey(key->key())) {
      // The text field must not move its caret for these: they page through
      // the results while the user keeps typing.
      QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
      // sendEvent delivers before it returns, so the copy may live on the stack. The results list
      // handles the key without taking the focus.
      QCoreApplication::sendEvent(results_, &copy);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kaz::ui
