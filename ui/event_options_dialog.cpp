#include "ui/event_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/combo_box_accessible.h"
#include "ui/widget_message_box.h"

namespace kaz::ui {
namespace {

constexpr int kTriggerCount = 4;

// Events start without a shell: a command line is split into a program and
// its arguments (double quotes group an argument), and the placeholders are
// replaced inside each argument. So every example names a program that a
// desktop system has and passes the values as quoted arguments; there are no
// redirections. An address starting with http:// or https:// is opened or,
// for a hidden event, requested in the background.
const QStringList& ExampleTable(int trigger) {
  static const QStringList kExamples[kTriggerCount] = {
      {
          QStringLiteral("notify-send \"KaZiderOD\" \"%channel: %title [%position]\""),
          QStringLiteral("https://www.example.com/log.php?song=%title&pos=%position"),
          QStringLiteral("myapp parameters"),
      },
      {
          QStringLiteral("logger -t KaZiderOD \"%date %time/%channel: %title [%begin - %end] (%duration)\""),
          QStringLiteral("https://www.example.com/log.php?song=%title&beg=%begin&end=%end&dur=%duration"),
          QStringLiteral("myapp parameters"),
      },
      {
          QStringLiteral("logger -t KaZiderOD \"%channel: idle since %date %time\""),
          QStringLiteral("https://www.example.com/idlestart.php?datetime=%date%time"),
      },
      {
          QStringLiteral("logger -t KaZiderOD \"%channel: sound again at %date %time\""),
          QStringLiteral("https://www.example.com/idlestop.php"),
      },
  };
  static const QStringList kNone;
  return trigger >= 0 && trigger < kTriggerCount ? kExamples[trigger] : kNone;
}

bool IsNameCharacter(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

}  // namespace

QStringList EventOptionsDialog::TriggerNames() {
  return {QStringLiteral("Song Detected"), QStringLiteral("Song Logged in History (Delayed)"),
          QStringLiteral("Start of Idle Time"), QStringLiteral("End of Idle Time")};
}

QStringList EventOptionsDialog::Examples(int trigger) { return ExampleTable(trigger); }

QString EventOptionsDialog::Symbols(int trigger) {
  switch (trigger) {
    case 0:
      return QStringLiteral("%date, %time, %channel, %title, %position");
    case 1:
      return QStringLiteral("%date, %time, %channel, %title, %begin, %end, %duration");
    case 2:
    case 3:
      return QStringLiteral("%date, %time, %channel");
    default:
      return {};
  }
}

QString EventOptionsDialog::HiddenCaption() {
  return QStringLiteral("&Hidden: fetch web addresses in the background, discard program output");
}

QString EventOptionsDialog::HiddenToolTip() {
  return QStringLiteral(
      "Checked: a web address is requested in the background and its answer discarded, instead of being opened "
      "in the web browser; a program's input and output go to the null device.\n"
      "Unchecked: a web address opens in the web browser; a program's output goes where this program's own "
      "output goes (the terminal it was started from, if any).\n"
      "Programs start without a terminal either way.");
}

QString EventOptionsDialog::CleanName(const QString& typed) {
  QString clean;
  clean.reserve(typed.size());
  for (const QChar c : typed) {
    if (IsNameCharacter(c)) clean.append(c);
  }
  return clean;
}

EventOptionsDialog::EventOptionsDialog(QWidget* parent, IMessageBox* messages) : QDialog(parent), messages_(messages) {
  if (messages_ == nullptr) {
    ownMessages_ = std::make_unique<WidgetMessageBox>(this);
    messages_ = ownMessages_.get();
  }
  ComboBoxAccessible::Install();
  setObjectName(QStringLiteral("EventOptionsDialog"));
  setWindowTitle(QStringLiteral("Event Options"));
  // Its size, not a fixed one: a small or highly scaled screen may take the
  // dialog down to what its rows need.
  resize(kClientWidth, kClientHeight);

  auto* eventGroup = new QGroupBox(QStringLiteral("Event"), this);
  auto* eventGrid = new QGridLayout(eventGroup);
  name_ = new QLineEdit(eventGroup);
  name_->setObjectName(QStringLiteral("NameEdit"));
  auto* nameLabel = new QLabel(QStringLiteral("&Name"), eventGroup);
  nameLabel->setBuddy(name_);
  trigger_ = new QComboBox(eventGroup);
  trigger_->setObjectName(QStringLiteral("TriggerCombo"));
  trigger_->addItems(TriggerNames());
  auto* triggerLabel = new QLabel(QStringLiteral("&Trigger if:"), eventGroup);
  triggerLabel->setBuddy(trigger_);
  command_ = new QLineEdit(eventGroup);
  command_->setObjectName(QStringLiteral("CommandEdit"));
  auto* commandLabel = new QLabel(QStringLiteral("C&ommand"), eventGroup);
  commandLabel->setBuddy(command_);
  // The option stored as "Hidden". Programs never get a window of their own
  // here (they start detached, without a terminal), so the caption says what
  // the option changes on this system (see EventLauncher).
  hidden_ = new QCheckBox(HiddenCaption(), eventGroup);
  hidden_->setObjectName(QStringLiteral("HiddenCheck"));
  hidden_->setToolTip(HiddenToolTip());
  hidden_->setAccessibleDescription(HiddenToolTip());
  eventGrid->addWidget(nameLabel, 0, 0);
  eventGrid->addWidget(name_, 0, 1);
  eventGrid->addWidget(triggerLabel, 1, 0);
  eventGrid->addWidget(trigger_, 1, 1);
  eventGrid->addWidget(commandLabel, 2, 0);
  eventGrid->addWidget(command_, 2, 1);
  eventGrid->addWidget(hidden_, 3, 1);
  eventGrid->setColumnStretch(1, 1);

  examplesGroup_ = new QGroupBox(this);
  auto* examplesColumn = new QVBoxLayout(examplesGroup_);
  examples_ = new QPlainTextEdit(examplesGroup_);
  examples_->setObjectName(QStringLiteral("ExamplesMemo"));
  examples_->setReadOnly(true);
  examples_->setFrameShape(QFrame::NoFrame);
  examples_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // At most three example lines: the box is sized for them.
  examples_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  examples_->setAccessibleName(QStringLiteral("Example commands"));
  // Read-only text on the dialog's own background, as a printed list of
  // examples rather than a field to type into; still selectable for copying.
  QPalette memoColors = examples_->palette();
  memoColors.setColor(QPalette::Base, palette().color(QPalette::Window));
  examples_->setPalette(memoColors);
  symbols_ = new QLabel(examplesGroup_);
  symbols_->setObjectName(QStringLiteral("SymbolsLabel"));
  symbols_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  examplesColumn->addWidget(examples_, 1);
  examplesColumn->addWidget(symbols_);

  save_ = new QPushButton(QStringLiteral("&Save"), this);
  save_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);

  auto* frame = new QVBoxLayout(this);
  frame->addWidget(eventGroup);
  frame->addWidget(examplesGroup_, 1);
  frame->addLayout(buttons);

  connect(name_, &QLineEdit::textEdited, this, &EventOptionsDialog::NameEdited);
  connect(trigger_, &QComboBox::currentIndexChanged, this, &EventOptionsDialog::RefreshExamples);
  connect(save_, &QPushButton::clicked, this, &EventOptionsDialog::SaveClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  ShowInDialog(Mode::Add, NamedEvent{}, {});
}

EventOptionsDialog::~EventOptionsDialog() = default;

void EventOptionsDialog::ShowInDialog(Mode mode, const NamedEvent& event, std::vector<std::string> takenNames) {
  mode_ = mode;
  takenNames_ = std::move(takenNames);
  name_->setText(QString::fromStdString(event.Name));
  // A stored trigger outside the list shows no selection; ReadDialog then
  // keeps trigger 0, as a dialog read into empty settings does.
  trigger_->setCurrentIndex(event.Data.Event < kTriggerCount ? event.Data.Event : -1);
  command_->setText(QString::fromStdString(event.Data.Command));
  hidden_->setChecked(event.Data.Hidden);
  RefreshExamples();
}

std::string EventOptionsDialog::Name() const { return name_->text().toStdString(); }

EventData EventOptionsDialog::ReadDialog() const {
  EventData data;
  if (trigger_->currentIndex() >= 0) data.Event = static_cast<std::uint8_t>(trigger_->currentIndex());
  data.Command = command_->text().toStdString();
  data.Hidden = hidden_->isChecked();
  return data;
}

void EventOptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RefreshExamples();
  name_->setFocus(Qt::OtherFocusReason);
  name_->selectAll();
}

void EventOptionsDialog::NameEdited(const QString& text) {
  const QString clean = CleanName(text);
  if (clean == text) return;
  name_->setText(clean);
  name_->setCursorPosition(static_cast<int>(clean.size()));
}

void EventOptionsDialog::RefreshExamples() {
  const int trigger = trigger_->currentIndex();
  if (trigger < 0) return;
  examples_->setPlainText(Examples(trigger).join(QLatin1Char('\n')));
  examplesGroup_->setTitle(QStringLiteral("Example Commands for Trigger \"%1\"").arg(trigger_->itemText(trigger)));
  symbols_->setText(QStringLiteral("Following symbols are available: ") + Symbols(trigger));
}

bool EventOptionsDialog::NameTaken(const QString& name) const {
  return std::any_of(takenNames_.begin(), takenNames_.end(), [&name](const std::string& taken) {
    return QString::fromStdString(taken).compare(name, Qt::CaseInsensitive) == 0;
  });
}

void EventOptionsDialog::SaveClick() {
  const QString name = name_->text();
  // A name of blanks only shows as an empty line in the event list, so it
  // counts as empty.
  if (name.trimmed().isEmpty()) {
    messages_->ShowMessage("Please enter an Event name.");
    name_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (NameTaken(name)) {
    messages_->ShowMessage("Please choose a different Event name.");
    name_->setFocus(Qt::OtherFocusReason);
    name_->selectAll();
    return;
  }
  accept();
}

}  // namespace kaz::ui
