/*
 * Shows the program's settings on one scrollable page and carries them between the widgets, the
 * settings model, the event table and the desktop's autostart entry. Showing the dialog copies the
 * model into the controls and rereads the events. Ok completes the fields, copies the controls
 * back, then writes settings, events and autostart entry in that order, and closes only if all
 * three succeed. Event edits go straight to the shared event table but are saved only on Ok;
 * Cancel rereads both stores to drop what was changed. Dialogs, message boxes and the desktop's
 * opener are reached through replaceable seams.
 */
#include "ui/preferences_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "app/settings_model.h"
#include "app/settings_store.h"
#include "app/user_folders.h"
#include "ui/combo_box_accessible.h"
#include "ui/event_options_dialog.h"
#include "ui/hour_strip.h"
#include "ui/page_scroll_area.h"
#include "ui/widget_message_box.h"

namespace kaz::ui {
namespace {

// Qt makes push buttons in a dialog auto-default, so a focused one would take the Enter key.
// Switching that off leaves Enter to the one button that is set as default, Ok.
QPushButton* NewButton(const QString& caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  return button;
}

QCheckBox* NewCheckBox(const QString& caption, const char* name, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// Creates a caption tied to its control: the letter after "&" moves the focus to the buddy. With a
// null buddy the label is plain text.
QLabel* NewLabel(const QString& caption, const char* name, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  if (buddy == nullptr) return label;
  label->setBuddy(buddy);
  // A list takes no name from the label it is the buddy of, so it carries
  // the label's text as its own. (Drop-down lists take their label's text
  // as their name through ComboBoxAccessible.)
  if (qobject_cast<QAbstractItemView*>(buddy) != nullptr) {
    // Drops each "&" that no other "&" follows, so the mnemonic mark goes and an escaped pair
    // shrinks to one: "Lo&g" gives "Log", and "A && B" gives "A & B".
    QString name = caption;
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    buddy->setAccessibleName(name.trimmed());
  }
  return label;
}

// The entries' order matters to callers: selections are stored by position, not by text. A
// selected of -1 leaves the list without a choice.
QComboBox* NewList(const QStringList& entries, int selected, const char* name, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QLatin1String(name));
  list->addItems(entries);
  list->setCurrentIndex(selected);
  return list;
}

// The list position of a drop-down selection, or none.
template <typename Entry>
int ListPosition(const std::optional<Entry>& entry) {
  // The enum's values must count from 0 in the order of the list's entries. An unset value gives
  // -1, which QComboBox shows as no selection.
  return entry ? static_cast<int>(*entry) : -1;
}

// The reverse of ListPosition: position 2 becomes the enum value 2, and a list without a selection
// gives nullopt. A setting that was unset when loaded therefore stays unset when stored, unless
// the user picks an entry.
template <typename Entry>
std::optional<Entry> ListEntry(const QComboBox& list) {
  const int position = list.currentIndex();
  if (position < 0) return std::nullopt;
  return static_cast<Entry>(position);
}

// A clip length position as its list shows it: one outside the list (set
// by code, never read from the store) shows the first entry, as the model's
// Tolvane settings take it.
int ListPositionOrFirst(const QComboBox& list, int position) {
  // With the five entries of chunkMax_, position 4 is kept, while 5 and -1 both become 0.
  return position >= 0 && position < list.count() ? position : 0;
}

}  // namespace

// Maps a help context number to the text that SetHelp attaches to controls. The numbers have gaps;
// one without a case gives an empty string, which leaves the control without help.
QString PreferencesDialog::HelpText(int context) {
  switch (context) {
    case 1:
      return QStringLiteral("All fingerprint files (*.kaf) will be read from and written into this directory.");
    case 2:
      return QStringLiteral(
          "Specify a directory for batch conversion of audio files (*.mp3,*.wav) to fingerprints (*.kaf). "
          "To start a batch-conversion, see file-menu. ");
    case 3:
      return QStringLiteral(
          "Enter the filename of the logfile (will be written into the default directory if not specified "
          "otherwise)");
    case 4:
      return QStringLiteral("Specify the format of a line in the log file. ");
    case 5:
      return QStringLiteral("Open log file in an external text editor. ");
    case 6:
      return QStringLiteral("Information about recognized songs will be written into the specified log file. ");
    case 10:
      return QStringLiteral(
          "Specify which fingerprint to keep when duplicate parts are found in one or more other fingerprints. ");
    case 11:
      return QStringLiteral("Use this option if the input signal has a lot of noise. ");
    case 12:
      return QStringLiteral("Shows a Balloon ToolTip near the system tray icon when minimized. ");
    case 13:
      return QStringLiteral("Minimize this program to system tray instead of task bar. ");
    case 14:
      return QStringLiteral("Use the speech synthesizer to announce songs through the default sound device. ");
    case 15:
      return QStringLiteral(
          "Assume data from audio in is very close to original. This option improves the reaction time. ");
    case 16:
      return QStringLiteral("Compatibility mode uses \"safe\" settings, e.g. 22KHz sampling rate. ");
    case 17:
      // Three lines; the bullets are middle dots (U+00B7).
      return QStringLiteral(
          "Change the process task priority of the recognition algorithm thread. \n"
          " \u00B7 Choose low if this program tends to block other programs\n"
          " \u00B7 Choose normal or medium if you get buffer overrun errors");
    case 18:
      return QStringLiteral("Specify the maximum number of active channels. ");
    case 19:
      return QStringLiteral(
          "If a clip is detected that is shorter or longer than the specified value it will be ignored. ");
    case 20:
      return QStringLiteral(
          "Specifies (in seconds) how long the program should wait until a song is considered to have ended if "
          "the song has not been recognized for that time. ");
    case 21:
      return QStringLiteral("You can use events to start scripts e.g. when a song is recognized. ");
    case kSpeedTolerantHelp:
      return QStringLiteral(
          "Also recognizes songs that play up to 3 % faster or slower than their fingerprint, as radio "
          "stations and turntables often do. This option takes more processor time. ");
    case kLoadAtStartHelp:
      return QStringLiteral(
          "Reads all fingerprint files (*.kaf) of the fingerprint database folder into memory when the program "
          "starts, as \"Reload all fingerprints from harddisk\" does. ");
    case kListenAtStartHelp:
      return QStringLiteral("Activates all channels when the program starts, as \"Activate all channels\" (F5) does. ");
    case kAutostartHelp:
      return QStringLiteral(
          "Starts this program minimized whenever you log in to the desktop. Together with the two options above "
          "it listens from the start of your session. ");
    default:
      return {};
  }
}

// The text shown above the input field when ChangeLogFormat asks for a new format; it lists the
// placeholders the user may type.
QString PreferencesDialog::LogFormatPrompt() {
  return QStringLiteral(
      "Specify log file format\n\n  You may use following symbols:\n  %date, %time\n  %channel\n  %title\n"
      "  %begin, %end, %duration");
}

// Delegates with empty seams, so that each one is filled with its real implementation.
PreferencesDialog::PreferencesDialog(SettingsStore& settings, EventServe& events, QWidget* parent)
    : PreferencesDialog(settings, events, Seams{}, parent) {}

// Takes the seams by value so that the callables can be moved into members. What the caller leaves
// empty is replaced below; a message box passed in stays the caller's and must outlive the dialog.
PreferencesDialog::PreferencesDialog(SettingsStore& settings, EventServe& events, Seams seams, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      events_(events),
      messages_(seams.messages),
      chooseFolder_(std::move(seams.chooseFolder)),
      openUrl_(std::move(seams.openUrl)),
      askText_(std::move(seams.askText)),
      runEventDialog_(std::move(seams.runEventDialog)),
      autostart_(seams.autostart ? std::move(*seams.autostart) : AutostartEntry::ForRunningProgram()) {
  // Settled before anything else is built, because the event dialog created further down receives
  // the same messages_ pointer. ownMessages_ owns the box only when the caller gave none.
  if (messages_ == nullptr) {
    ownMessages_ = std::make_unique<WidgetMessageBox>(this);
    messages_ = ownMessages_.get();
  }
  if (!chooseFolder_) {
    chooseFolder_ = [](QWidget* owner, const QString& title, const QString& current) {
      return QFileDialog::getExistingDirectory(owner, title, current);
    };
  }
  if (!openUrl_) openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!askText_) {
    askText_ = [](QWidget* owner, const QString& caption, const QString& prompt,
                  const QString& value) -> std::optional<QString> {
      // The returned text cannot tell a cancelled prompt from a confirmed empty one, as both are
      // empty. The flag can, and a cancel becomes nullopt.
      bool confirmed = false;
      const QString text = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, value, &confirmed);
      if (!confirmed) return std::nullopt;
      return text;
    };
  }
  if (!runEventDialog_) runEventDialog_ = [](EventOptionsDialog& dialog) { return dialog.exec(); };

  // NewLabel sets an accessible name only on item views; the drop-down lists get theirs through
  // this.
  ComboBoxAccessible::Install();
  setObjectName(QStringLiteral("PreferencesDialog"));
  setWindowTitle(QStringLiteral("Preferences"));
  // Asks for the title bar's "?" button, which shows the texts that SetHelp puts on the controls.
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);

  tabs_ = new QTabWidget(this);
  tabs_->setAccessibleName(QStringLiteral("Preferences"));
  auto* page = new QWidget(tabs_);
  auto* pageLayout = new QGridLayout(page);
  // The Build methods create their groups without a parent. Adding them to this layout makes them
  // children of the page, which then owns them.
  pageLayout->addWidget(BuildFoldersGroup(), 0, 0, 1, 2);
  pageLayout->addWidget(BuildMiscellaneousGroup(), 1, 0);
  pageLayout->addWidget(BuildAdvancedGroup(), 1, 1);
  pageLayout->setColumnStretch(0, 1);
  pageLayout->setColumnStretch(1, 1);
  pageLayout->setRowStretch(1, 1);
  // On a small or highly scaled screen the page scrolls rather than its
  // rows running into each other.
  tabs_->addTab(new PageScrollArea(page), QStringLiteral("Preferences"));

  // NewButton switches auto-default off, so Ok has to be made the default explicitly for Enter to
  // reach it from the fields.
  ok_ = NewButton(QStringLiteral("&Ok"), "Button1", this);
  ok_->setDefault(true);
  cancel_ = NewButton(QStringLiteral("&Cancel"), "Button2", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* frame = new QVBoxLayout(this);
  frame->addWidget(tabs_, 1);
  frame->addLayout(buttons);

  // One event dialog is created here and used again for each add and edit; ShowInDialog fills it
  // anew before each run.
  eventDialog_ = new EventOptionsDialog(this, messages_);

  connect(ok_, &QPushButton::clicked, this, &PreferencesDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &PreferencesDialog::reject);

  // Comes last, since it touches the widgets of all three groups and relies on their connections.
  // The event list stays empty until the dialog is shown.
  LoadControls();
}

PreferencesDialog::~PreferencesDialog() = default;

// Builds the folder and log file rows. The handlers are connected here, before the constructor
// calls LoadControls, so the stored values set there pass through them as well.
QWidget* PreferencesDialog::BuildFoldersGroup() {
  auto* group = new QGroupBox(QStringLiteral("Folders and Files"));
  auto* grid = new QGridLayout(group);

  fingerprintFolderEdit_ = new QLineEdit(group);
  fingerprintFolderEdit_->setObjectName(QStringLiteral("FolderFilesEdit1"));
  fingerprintFolderButton_ = NewButton(QStringLiteral("..."), "FolderFilesButton1", group);
  fingerprintFolderButton_->setAccessibleName(QStringLiteral("Select fingerprints folder"));
  batchFolderEdit_ = new QLineEdit(group);
  batchFolderEdit_->setObjectName(QStringLiteral("FolderFilesEdit2"));
  batchFolderButton_ = NewButton(QStringLiteral("..."), "FolderFilesButton2", group);
  batchFolderButton_->setAccessibleName(QStringLiteral("Select batch conversion folder"));
  logCheck_ = NewCheckBox(QStringLiteral("Enable lo&gging"), "LogCheck", group);
  logFileT_ = new QLineEdit(group);
  logFileT_->setObjectName(QStringLiteral("LogFileT"));
  // The name is stored as typed; a name without a folder goes into the
  // program's data folder, and this line says where exactly.
  logFilePath_ = new QLabel(group);
  logFilePath_->setObjectName(QStringLiteral("LogFilePath"));
  logFilePath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path must not widen the dialog: the line shows what fits and its
  // tool tip the whole path.
  logFilePath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  logFormatButton_ = NewButton(QStringLiteral("Forma&t..."), "Button3", group);
  logButton_ = NewButton(QStringLiteral("Op&en"), "LogButton", group);

  auto* fingerprintFolderLabel = NewLabel(QStringLiteral("&Fingerprint database folder"), "Label4", fingerprintFolderEdit_, group);
  auto* batchFolderLabel = NewLabel(QStringLiteral("Folder for batch con&version"), "Label5", batchFolderEdit_, group);
  auto* logLabel = NewLabel(QStringLiteral("&Log file"), "Label6", logFileT_, group);

  grid->addWidget(fingerprintFolderLabel, 0, 0);
  grid->addWidget(fingerprintFolderEdit_, 0, 1, 1, 2);
  grid->addWidget(fingerprintFolderButton_, 0, 3);
  grid->addWidget(batchFolderLabel, 1, 0);
  grid->addWidget(batchFolderEdit_, 1, 1, 1, 2);
  grid->addWidget(batchFolderButton_, 1, 3);
  grid->addWidget(logCheck_, 2, 0, 1, 4);
  grid->addWidget(logLabel, 3, 0);
  grid->addWidget(logFileT_, 3, 1);
  // The two buttons share one nested row over columns 2 and 3, so the log file field is narrower
  // than the folder fields, which span columns 1 and 2.
  auto* logButtons = new QHBoxLayout;
  logButtons->addWidget(logFormatButton_);
  logButtons->addWidget(logButton_);
  grid->addLayout(logButtons, 3, 2, 1, 2);
  grid->addWidget(logFilePath_, 4, 1, 1, 3);
  grid->setColumnStretch(1, 1);

  // Label and field get the same text, so the help can be asked for on either.
  SetHelp(1, {fingerprintFolderLabel, fingerprintFolderEdit_});
  SetHelp(2, {batchFolderLabel, batchFolderEdit_});
  SetHelp(3, {logLabel, logFileT_});
  SetHelp(4, {logFormatButton_});
  SetHelp(5, {logButton_});
  SetHelp(6, {logCheck_});

  // A folder path is completed when the focus leaves its field, not on each keystroke, which would
  // get in the way of typing. The work is done in eventFilter.
  fingerprintFolderEdit_->installEventFilter(this);
  batchFolderEdit_->installEventFilter(this);
  connect(fingerprintFolderButton_, &QPushButton::clicked, this,
          [this] { BrowseFolder(*fingerprintFolderEdit_, QStringLiteral("Select fingerprints folder")); });
  connect(batchFolderButton_, &QPushButton::clicked, this,
          [this] { BrowseFolder(*batchFolderEdit_, QStringLiteral("Select batch conversion folder")); });
  // toggled, not clicked: loading the stored state must enable the controls too.
  connect(logCheck_, &QCheckBox::toggled, this, &PreferencesDialog::EnableLogControls);
  connect(logButton_, &QPushButton::clicked, this, &PreferencesDialog::OpenLogFile);
  // textChanged also fires for setText, unlike textEdited, so the path line follows when
  // LoadControls fills in the stored name.
  connect(logFileT_, &QLineEdit::textChanged, this, &PreferencesDialog::ShowLogFilePath);
  connect(logFormatButton_, &QPushButton::clicked, this, &PreferencesDialog::ChangeLogFormat);
  return group;
}

// Builds the recognition, announcement and start options, the drop-down lists and the schedule
// strip. For the lists, the position of each entry is what StoreControls puts in the model, so
// entries cannot be reordered or inserted without changing what a stored position means.
QWidget* PreferencesDialog::BuildMiscellaneousGroup() {
  auto* group = new QGroupBox(QStringLiteral("Miscellaneous Options"));
  auto* column = new QVBoxLayout(group);

  deepSearchCheck_ = NewCheckBox(QStringLiteral("&Deep search (takes up more resources)"), "CheckBox2", group);
  checkBoxBalloon_ =
      NewCheckBox(QStringLiteral("A&nnounce songs as Balloon Tool Tips when minimized"), "CheckBoxBalloon", group);
  checkBoxTray_ = NewCheckBox(QStringLiteral("&Minimize to System Tray instead of Taskbar"), "CheckBoxTray", group);
  spAnnounce_ = NewCheckBox(QStringLiteral("&Announce songs via speaker"), "SpAnnounce", group);
  highInteg_ = NewCheckBox(QStringLiteral("Assume &high integrity"), "highInteg", group);
  speedTolerant_ =
      NewCheckBox(QStringLiteral("Recognize songs played &faster or slower"), "SpeedTolerant", group);
  comp_ = NewCheckBox(QStringLiteral("Compatibillity mode"), "Comp", group);
  loadAtStart_ = NewCheckBox(QStringLiteral("&Load all fingerprints at start"), "LoadAtStart", group);
  listenAtStart_ = NewCheckBox(QStringLiteral("&Listen at start"), "ListenAtStart", group);
  autostartCheck_ = NewCheckBox(QStringLiteral("&Start with the desktop session"), "Autostart", group);
  // The tray box starts checked with the balloon box enabled beside it.
  checkBoxTray_->setChecked(true);
  for (QCheckBox* box : {deepSearchCheck_, checkBoxBalloon_, checkBoxTray_, spAnnounce_, highInteg_, speedTolerant_, comp_,
                         loadAtStart_, listenAtStart_, autostartCheck_}) {
    column->addWidget(box);
  }

  // The label's text runs on into the selected entry to form one sentence. Position 0 stands for
  // the shortest and 1 for the longest fingerprint.
  keepLongest_ = NewList({QStringLiteral("shortest fingerprint"), QStringLiteral("longest fingerprint")}, 1,
                         "KeepLongest", group);
  auto* keepLongestLabel = NewLabel(QStringLiteral("When duplicate fingerprints are found, disable all but the "), "Label11",
                           keepLongest_, group);
  keepLongestLabel->setWordWrap(true);
  auto* keepRow = new QHBoxLayout;
  keepRow->addWidget(keepLongestLabel, 1);
  keepRow->addWidget(keepLongest_);
  column->addLayout(keepRow);

  taskPri_ = NewList({QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")}, 0, "TaskPri", group);
  auto* taskPriorityLabel = NewLabel(QStringLiteral("Engine task &priority"), "Label13", taskPri_, group);
  // The system has one channel: the list holds "1", shown selected, as
  // there is nothing else to choose.
  simult_ = NewList({QStringLiteral("1")}, 0, "Simult", group);
  auto* simultaneousLabel = NewLabel(QStringLiteral("Simul&taneous channels"), "Label3", simult_, group);
  auto* choices = new QGridLayout;
  choices->addWidget(taskPriorityLabel, 0, 0);
  choices->addWidget(taskPri_, 0, 1);
  choices->addWidget(simultaneousLabel, 1, 0);
  choices->addWidget(simult_, 1, 1);
  choices->setColumnStretch(2, 1);
  column->addLayout(choices);

  // The model keeps the position, not the length: "10 seconds" is stored as 2. The same length
  // sits at different positions in the two lists, "1 minute" being 5 here and 0 in chunkMax_, so
  // the two numbers cannot be compared directly.
  chunkMin_ = NewList({QStringLiteral("3 seconds"), QStringLiteral("5 seconds"), QStringLiteral("10 seconds"),
                       QStringLiteral("15 seconds"), QStringLiteral("30 seconds"), QStringLiteral("1 minute"),
                       QStringLiteral("2 minutes"), QStringLiteral("3 minutes"), QStringLiteral("5 minutes")},
                      0, "ChunkMin", group);
  chunkMax_ = NewList({QStringLiteral("1 minute"), QStringLiteral("2 minutes"), QStringLiteral("3 minutes"),
                       QStringLiteral("5 minutes"), QStringLiteral("10 minutes")},
                      0, "ChunkMax", group);
  auto* shortestClipLabel = NewLabel(QStringLiteral("Tolvane: Ignore sound clips shorter than"), "Label8", chunkMin_, group);
  auto* longestClipLabel = NewLabel(QStringLiteral("longer than"), "Label9", chunkMax_, group);
  auto* chunkRow = new QHBoxLayout;
  chunkRow->addWidget(shortestClipLabel);
  chunkRow->addWidget(chunkMin_);
  chunkRow->addWidget(longestClipLabel);
  chunkRow->addWidget(chunkMax_);
  chunkRow->addStretch(1);
  column->addLayout(chunkRow);

  hsB_ = new HourStrip(group);
  hsB_->setObjectName(QStringLiteral("HsB"));
  auto* scheduleLabel = NewLabel(QStringLiteral("Tolvane schedule (hour of day):"), "Label10", hsB_, group);
  // NewLabel names only item views, so the strip is given its label's text here. The caption has
  // no "&" that would have to be removed.
  hsB_->setAccessibleName(scheduleLabel->text());
  column->addWidget(scheduleLabel);
  column->addWidget(hsB_);
  column->addStretch(1);

  SetHelp(10, {keepLongestLabel, keepLongest_});
  SetHelp(11, {deepSearchCheck_});
  SetHelp(12, {checkBoxBalloon_});
  SetHelp(13, {checkBoxTray_});
  SetHelp(14, {spAnnounce_});
  SetHelp(15, {highInteg_});
  SetHelp(kSpeedTolerantHelp, {speedTolerant_});
  SetHelp(16, {comp_});
  SetHelp(kLoadAtStartHelp, {loadAtStart_});
  SetHelp(kListenAtStartHelp, {listenAtStart_});
  SetHelp(kAutostartHelp, {autostartCheck_});
  SetHelp(17, {taskPriorityLabel, taskPri_});
  SetHelp(18, {simultaneousLabel, simult_});
  SetHelp(19, {shortestClipLabel, chunkMin_, longestClipLabel, chunkMax_, scheduleLabel, hsB_});

  // Connected only after the box got its initial check mark, so building the group does not run
  // the handler. At this point the tray box is checked and the balloon box enabled, which is the
  // agreement FollowTrayChoice tests for.
  connect(checkBoxTray_, &QCheckBox::toggled, this, &PreferencesDialog::FollowTrayChoice);
  return group;
}

// Builds the idle timeout field and the event list with its buttons. The buttons work on the
// list's current row and on the event table, not on the settings model.
QWidget* PreferencesDialog::BuildAdvancedGroup() {
  auto* group = new QGroupBox(QStringLiteral("Advanced"));
  auto* column = new QVBoxLayout(group);

  idleTimeoutEdit_ = new QLineEdit(QStringLiteral("5"), group);
  idleTimeoutEdit_->setObjectName(QStringLiteral("Edit3"));
  // Digits only; editing keys such as backspace are not input and pass.
  idleTimeoutEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), idleTimeoutEdit_));
  // The pattern also matches an empty text, so the field can be cleared while a new number is
  // typed. The filter puts "0" into a field left empty once the focus goes.
  idleTimeoutEdit_->installEventFilter(this);
  auto* idleTimeoutLabel = NewLabel(QStringLiteral("T&imeout until idle (in seconds)"), "Label2", idleTimeoutEdit_, group);

  eventsCheck_ = NewCheckBox(QStringLiteral("Ena&ble events"), "CheckBox5", group);
  evList_ = new QListWidget(group);
  evList_->setObjectName(QStringLiteral("EvList"));
  auto* eventsLabel = NewLabel(QStringLiteral("Events"), "Label1", evList_, group);
  upButton_ = NewButton(QStringLiteral("Up"), "UpButton", group);
  downButton_ = NewButton(QStringLiteral("Down"), "DownButton", group);
  addEventButton_ = NewButton(QStringLiteral("Add Event"), "Button5", group);
  editEventButton_ = NewButton(QStringLiteral("Edit Event"), "Button8", group);
  delButton_ = NewButton(QStringLiteral("Delete Event"), "DelButton", group);

  auto* idleRow = new QHBoxLayout;
  idleRow->addWidget(idleTimeoutEdit_);
  idleRow->addStretch(1);
  auto* buttonColumn = new QVBoxLayout;
  for (QPushButton* button : {upButton_, downButton_, addEventButton_, editEventButton_, delButton_}) buttonColumn->addWidget(button);
  buttonColumn->addStretch(1);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(evList_, 1);
  listRow->addLayout(buttonColumn);
  column->addWidget(idleTimeoutLabel);
  column->addLayout(idleRow);
  column->addSpacing(8);
  column->addWidget(eventsLabel);
  column->addWidget(eventsCheck_);
  column->addLayout(listRow, 1);

  SetHelp(20, {idleTimeoutLabel, idleTimeoutEdit_});
  SetHelp(21, {eventsLabel, eventsCheck_});

  connect(eventsCheck_, &QCheckBox::toggled, this, &PreferencesDialog::EnableEventControls);
  connect(addEventButton_, &QPushButton::clicked, this, &PreferencesDialog::AddEvent);
  connect(editEventButton_, &QPushButton::clicked, this, &PreferencesDialog::EditSelectedEvent);
  // The slot takes no item and works on the current row, which the double click has set by then.
  // Button and double click thus share one path.
  connect(evList_, &QListWidget::itemDoubleClicked, this, &PreferencesDialog::EditSelectedEvent);
  connect(delButton_, &QPushButton::clicked, this, &PreferencesDialog::DeleteSelectedEvent);
  connect(upButton_, &QPushButton::clicked, this, &PreferencesDialog::MoveSelectedEventUp);
  connect(downButton_, &QPushButton::clicked, this, &PreferencesDialog::MoveSelectedEventDown);
  return group;
}

// Looks the text up once and sets it as the "What's This?" help of each control in the list.
void PreferencesDialog::SetHelp(int context, std::initializer_list<QWidget*> controls) {
  const QString text = HelpText(context);
  for (QWidget* control : controls) control->setWhatsThis(text);
}

// --- Model and controls ------------------------------------------------------

void PreferencesDialog::LoadControls() {
  // Shows the model as it is in memory; it does not read the store, so a caller that wants the
  // stored values must call ReadSettings first, as reject does.
  const SettingsModel& m = settings_.Model();
  fingerprintFolderEdit_->setText(m.fingerprintFolder);
  batchFolderEdit_->setText(m.batchFolder);
  deepSearchCheck_->setChecked(m.deepSearch);
  // The tray box first: its handler disables or restores the balloon box,
  // which then takes the stored state as the store read it.
  checkBoxTray_->setChecked(m.systray);
  checkBoxBalloon_->setChecked(m.balloon);
  spAnnounce_->setChecked(m.announce);
  highInteg_->setChecked(m.highIntegrity);
  speedTolerant_->setChecked(m.speedTolerant);
  comp_->setChecked(m.compatibility);
  loadAtStart_->setChecked(m.loadAtStart);
  listenAtStart_->setChecked(m.listenAtStart);
  // Read from the desktop each time: the user may have switched the entry
  // off with the desktop's own tools meanwhile.
  autostartShown_ = autostart_.Enabled();
  // autostartShown_ remembers the state the box was given. ApplyAutostart compares against it to
  // find out whether the user changed the box.
  autostartCheck_->setChecked(autostartShown_);
  // A setting without a value shows as a list with nothing selected.
  keepLongest_->setCurrentIndex(ListPosition(m.duplicateKeep));
  taskPri_->setCurrentIndex(ListPosition(m.priority));
  idleTimeoutEdit_->setText(m.idleTimeoutText);
  eventsCheck_->setChecked(m.eventsEnabled);
  logCheck_->setChecked(m.logging);
  logFileT_->setText(m.logFileText);
  // The format has no control of its own on the page. It waits in this member, where
  // ChangeLogFormat may replace it, until StoreControls copies it to the model.
  logFormat_ = m.logFormat;
  chunkMin_->setCurrentIndex(ListPositionOrFirst(*chunkMin_, m.tolvaneShortest));
  chunkMax_->setCurrentIndex(ListPositionOrFirst(*chunkMax_, m.tolvaneLongest));
  // The store reads only well-formed schedules; one set otherwise by code
  // shows every hour marked, the design default.
  if (!hsB_->SetHours(m.tolvaneHours)) hsB_->SetHours(QString(HourStrip::kHours, QLatin1Char('1')));
  // toggled fires only when a box changes state. A box that was unchecked and is loaded as
  // unchecked sends nothing, and its controls would stay enabled as they were built, so both
  // handlers are also called directly.
  EnableLogControls();
  EnableEventControls();
}

// The counterpart of LoadControls: a setting added to one needs its line in the other. It changes
// only the model in memory. The autostart box is left out because its state lives in the desktop's
// entry, and the channel list because it offers a single choice.
void PreferencesDialog::StoreControls() {
  SettingsModel& m = settings_.Model();
  m.fingerprintFolder = fingerprintFolderEdit_->text();
  m.batchFolder = batchFolderEdit_->text();
  m.deepSearch = deepSearchCheck_->isChecked();
  m.announce = spAnnounce_->isChecked();
  m.systray = checkBoxTray_->isChecked();
  m.balloon = checkBoxBalloon_->isChecked();
  // An empty selection is stored as no value, matching what LoadControls shows for one.
  m.priority = ListEntry<SettingsModel::Priority>(*taskPri_);
  m.duplicateKeep = ListEntry<SettingsModel::DuplicateKeep>(*keepLongest_);
  m.highIntegrity = highInteg_->isChecked();
  m.speedTolerant = speedTolerant_->isChecked();
  m.eventsEnabled = eventsCheck_->isChecked();
  m.logging = logCheck_->isChecked();
  m.logFileText = logFileT_->text();
  m.logFormat = logFormat_;
  m.compatibility = comp_->isChecked();
  m.loadAtStart = loadAtStart_->isChecked();
  m.listenAtStart = listenAtStart_->isChecked();
  m.idleTimeoutText = idleTimeoutEdit_->text();
  // A position that LoadControls could not show has already become 0 in the list, so for example a
  // 12 in the model is replaced by 0 here.
  m.tolvaneShortest = chunkMin_->currentIndex();
  m.tolvaneLongest = chunkMax_->currentIndex();
  m.tolvaneHours = hsB_->Hours();
}

// --- Showing and closing -----------------------------------------------------

void PreferencesDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Starts each showing from the current model, event table and desktop entry, so edits left in
  // the widgets earlier do not reappear.
  LoadControls();
  FillEventList();
  ok_->setFocus(Qt::OtherFocusReason);
}

// Pressing Enter in a field triggers Ok without the focus leaving it, so the completion that
// normally happens on FocusOut is repeated here before the values are stored.
void PreferencesDialog::accept() {
  EndFingerprintFolderWithSlash();
  EndBatchFolderWithSlash();
  FillEmptyIdleTimeout();
  StoreControls();
  // The settings go first: a write that fails keeps the dialog open with
  // the error, and the event table is then left as it was stored.
  try {
    // A failed write can arrive in two ways, as false or as an exception. Either is shown and
    // leaves the dialog open. The model already holds the new values by now; Cancel replaces them
    // by rereading the store.
    if (!settings_.WriteSettings()) {
      ShowMessage("The settings could not be written to \"" + settings_.StoreFile().toStdString() + "\".");
      return;
    }
  } catch (const std::exception& error) {
    ShowMessage(error.what());
    return;
  }
  // If this fails the settings are already written. The dialog stays open, and another Ok goes
  // through all the steps again.
  try {
    events_.Save();
  } catch (const std::exception& error) {
    ShowMessage(error.what());
    return;
  }
  // The autostart entry comes last, after both stores are written. ApplyAutostart has shown its
  // own message when it returns false, so nothing is added here.
  if (!ApplyAutostart()) return;
  QDialog::accept();
}

// Rereads the store before filling the controls, because an Ok that failed halfway may have
// changed the model. FillEventList does the same for events that were added, edited, moved or
// deleted but not saved. Escape and the window's close button also arrive here through QDialog.
void PreferencesDialog::reject() {
  settings_.ReadSettings();
  LoadControls();
  FillEventList();
  QDialog::reject();
}

// QDialog's accept and reject both end in done, so closed is emitted from one place for either
// outcome, and only after the base class has finished the dialog.
void PreferencesDialog::done(int result) {
  QDialog::done(result);
  emit closed(result);
}

// Completes a field when it loses the focus. The event is not consumed: it goes on to the base
// class, so the line edit still handles its own loss of focus.
bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == fingerprintFolderEdit_) EndFingerprintFolderWithSlash();
    if (watched == batchFolderEdit_) EndBatchFolderWithSlash();
    if (watched == idleTimeoutEdit_) FillEmptyIdleTimeout();
  }
  return QDialog::eventFilter(watched, event);
}

// --- Folders and Files -------------------------------------------------------

void PreferencesDialog::EndFingerprintFolderWithSlash() { fingerprintFolderEdit_->setText(WithTrailingSlash(fingerprintFolderEdit_->text())); }

// Runs when the focus leaves the field and again from accept, often on the same text, so it relies
// on WithTrailingSlash leaving a finished path as it is.
void PreferencesDialog::EndBatchFolderWithSlash() { batchFolderEdit_->setText(WithTrailingSlash(batchFolderEdit_->text())); }

// Serves both folder fields; the field's present text is handed over as the starting folder. A
// cancelled choice comes back empty and leaves the field alone. Qt's folder dialog may be replaced
// by one that returns native separators, so these are turned into "/" before the slash is added.
void PreferencesDialog::BrowseFolder(QLineEdit& field, const QString& title) {
  const QString chosen = chooseFolder_(this, title, field.text());
  if (chosen.isEmpty()) return;
  field.setText(WithTrailingSlash(QDir::fromNativeSeparators(chosen)));
}

// The log controls follow the check box. Disabling them keeps their contents, so the file name is
// still stored while logging is off.
void PreferencesDialog::EnableLogControls() {
  const bool logging = logCheck_->isChecked();
  logFileT_->setEnabled(logging);
  logFilePath_->setEnabled(logging);
  logFormatButton_->setEnabled(logging);
  logButton_->setEnabled(logging);
}

// Resolves the name as typed at this moment, before it is stored, against the model's data folder.
// An empty result clears the line and both tool tips.
void PreferencesDialog::ShowLogFilePath() {
  const QString path = ResolveLogFile(logFileT_->text(), settings_.Model().dataFolder);
  const QString shown = path.isEmpty() ? QString() : QStringLiteral("Written to %1").arg(path);
  logFilePath_->setText(shown);
  logFilePath_->setToolTip(path);
  logFileT_->setToolTip(shown);
}

void PreferencesDialog::OpenLogFile() {
  // The file where the history writes it: a relative name is taken from the
  // data folder.
  const QString name = ResolveLogFile(logFileT_->text(), settings_.Model().dataFolder);
  // Checked before the desktop is asked, so that a log not written yet gets its own message. A
  // folder of that name does not count as a file.
  if (!QFileInfo(name).isFile()) {
    ShowMessage("The log file does not yet exist.");
    return;
  }
  // fromLocalFile needs an absolute path to form a complete file URL.
  const QString path = QFileInfo(name).absoluteFilePath();
  if (openUrl_(QUrl::fromLocalFile(path))) return;
  // Tell apart what can be told apart after the fact: the folder went away,
  // the file went away, or the desktop could not open what is there.
  const QFileInfo now(path);
  // The folder is tested before the file: when the folder is gone the file is missing too, and
  // testing the file first would hide the more exact message.
  if (!now.absoluteDir().exists()) {
    ShowMessage("The specified path was not found.");
  } else if (!now.exists()) {
    ShowMessage("The specified file was not found.");
  } else {
    ShowMessage("An error occured while opening the file. ");
  }
}

// Cancelling leaves the format as it was, while a confirmed empty text is taken over. The new
// format reaches the model only with Ok.
void PreferencesDialog::ChangeLogFormat() {
  const std::optional<QString> format =
      askText_(this, QStringLiteral("Change log file format"), LogFormatPrompt(), logFormat_);
  if (format) logFormat_ = *format;
}

// --- Miscellaneous Options ---------------------------------------------------

void PreferencesDialog::FollowTrayChoice() {
  const bool tray = checkBoxTray_->isChecked();
  // The balloon box is enabled exactly while the tray choice last handled was on. If the two
  // already agree there is nothing to do, and a second run with the tray off would overwrite
  // balloonTag_ with the cleared state.
  if (tray == checkBoxBalloon_->isEnabled()) return;
  if (tray) {
    checkBoxBalloon_->setEnabled(true);
    checkBoxBalloon_->setChecked(balloonTag_);
  } else {
    // Remembers the choice before clearing it. With the balloon box checked, switching the tray
    // off sets balloonTag_ to true and clears and disables the box; switching the tray on again
    // enables it and checks it from balloonTag_.
    balloonTag_ = checkBoxBalloon_->isChecked();
    checkBoxBalloon_->setChecked(false);
    checkBoxBalloon_->setEnabled(false);
  }
}

// Writes the autostart entry only if the user changed the box since it was loaded. Returns false
// after showing the reason for a failure, which makes accept keep the dialog open.
bool PreferencesDialog::ApplyAutostart() {
  // A box left as it was shown leaves the entry alone, also one that the
  // desktop's tools switched off without removing it.
  const bool on = autostartCheck_->isChecked();
  if (on == autostartShown_) return true;
  try {
    autostart_.SetEnabled(on);
    // Moves on only after SetEnabled returned without an exception; after a failure the old value
    // stays, so the next Ok tries again.
    autostartShown_ = on;
    return true;
  } catch (const std::exception& error) {
    // The message names the file and the reason.
    ShowMessage(error.what());
    return false;
  }
}

// --- Advanced ------------------------------------------------------------------

void PreferencesDialog::FillEmptyIdleTimeout() {
  // An empty field means "0", so the text stored by accept is not empty.
  if (idleTimeoutEdit_->text().isEmpty()) idleTimeoutEdit_->setText(QStringLiteral("0"));
}

void PreferencesDialog::EnableEventControls() {
  // While the check box itself is disabled, its state says nothing about the list and buttons, and
  // they stay as they are.
  if (!eventsCheck_->isEnabled()) return;
  const bool enabled = eventsCheck_->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{evList_, upButton_, downButton_, addEventButton_, editEventButton_,
                                                           delButton_}) {
    control->setEnabled(enabled);
  }
}

// Rereads the event table and shows it with no row selected. After a failed read the message
// appears and the list still shows whatever the table then holds.
void PreferencesDialog::FillEventList() {
  try {
    events_.FillList();
  } catch (const std::exception& error) {
    ShowMessage(std::string("The events could not be read: ") + error.what());
  }
  ShowEventList(-1);
}

// Rebuilds the list from events_.List(), which gives the table index for each row in display
// order. Row and index may differ, so handlers translate a row through List() before they touch an
// event.
void PreferencesDialog::ShowEventList(int selectRow) {
  evList_->clear();
  for (int index : events_.List()) {
    auto* item = new QListWidgetItem(QString::fromStdString(events_.Event(index).Name), evList_);
    item->setData(Qt::UserRole, index);
  }
  // Clearing the list has dropped the selection. A row outside the list, such as -1, leaves
  // nothing selected.
  if (selectRow >= 0 && selectRow < evList_->count()) evList_->setCurrentRow(selectRow);
}

// Collects the names already taken, for the event dialog. The index refers to the event table, not
// to a list row; -1 matches no event and so gives all names. For events A, B and C, index 1 gives
// A and C.
std::vector<std::string> PreferencesDialog::EventNamesExcept(int index) const {
  std::vector<std::string> names;
  for (int i = 0; i < events_.Count(); ++i) {
    if (i != index) names.push_back(events_.Event(i).Name);
  }
  return names;
}

// Turns the event table's answer into a message; Done stays silent. The switch has no default, so
// a compiler can warn when a new EventChange value is not handled.
void PreferencesDialog::ReportRefusal(EventChange change) {
  switch (change) {
    case EventChange::Done:
      return;
    case EventChange::TooManyEvents:
      ShowMessage("Too Many Events");
      return;
    case EventChange::BadName:
      ShowMessage("Please enter an Event name.");
      return;
    case EventChange::NameInUse:
      ShowMessage("Please choose a different Event name.");
      return;
  }
}

void PreferencesDialog::AddEvent() {
  // Tested before the dialog opens, so that nobody fills in an event that cannot be added. Add can
  // still refuse, and ReportRefusal shows why.
  if (static_cast<int>(events_.List().size()) >= EventServe::kAddLimit) {
    ShowMessage("Too Many Events");
    return;
  }
  eventDialog_->ShowInDialog(EventOptionsDialog::Mode::Add, NamedEvent{}, EventNamesExcept(-1));
  if (runEventDialog_(*eventDialog_) != QDialog::Accepted) return;
  const EventChange change = events_.Add(eventDialog_->Name(), eventDialog_->ReadDialog());
  ReportRefusal(change);
  // Selects the last row after a successful add, where the new event is expected: with four events
  // that is row 3. After a refusal the current row is kept; it is read as an argument, before
  // ShowEventList clears the list.
  ShowEventList(change == EventChange::Done ? static_cast<int>(events_.List().size()) - 1 : evList_->currentRow());
}

void PreferencesDialog::EditSelectedEvent() {
  const int row = evList_->currentRow();
  // currentRow is -1 when nothing is selected, and the upper bound keeps the lookup in List()
  // within range.
  if (row < 0 || row >= static_cast<int>(events_.List().size())) return;
  const int index = events_.List()[static_cast<std::size_t>(row)];
  // The event's own name is left out of the names in use, so it does not count as a clash with
  // itself when the user keeps it.
  eventDialog_->ShowInDialog(EventOptionsDialog::Mode::Edit, events_.Event(index), EventNamesExcept(index));
  if (runEventDialog_(*eventDialog_) != QDialog::Accepted) return;
  // The name and the event's contents are handed over in one call. Whether it is accepted or
  // refused, the list is rebuilt from the table, so it shows what the table really holds.
  ReportRefusal(events_.Rename(index, eventDialog_->Name(), eventDialog_->ReadDialog()));
  ShowEventList(row);
}

void PreferencesDialog::DeleteSelectedEvent() {
  const int row = evList_->currentRow();
  if (row < 0 || row >= static_cast<int>(events_.List().size())) return;
  events_.Delete(events_.List()[static_cast<std::size_t>(row)]);
  // Selects the event that moved up into the gap, or the new last one. Deleting row 0 of three
  // selects row 0; deleting row 2 gives min(2, 1) = 1; deleting the only event gives min(0, -1) =
  // -1, which selects nothing.
  ShowEventList(std::min(row, static_cast<int>(events_.List().size()) - 1));
}

void PreferencesDialog::MoveSelectedEventUp() {
  const int row = evList_->currentRow();
  // The row is passed on without a check, -1 included; MoveUp's result decides. The selection
  // follows the event to its new row, so repeated clicks keep moving the same one.
  if (events_.MoveUp(row)) ShowEventList(row - 1);
}

void PreferencesDialog::MoveSelectedEventDown() {
  const int row = evList_->currentRow();
  if (events_.MoveDown(row)) ShowEventList(row + 1);
}

// The dialog's own messages all pass through here to messages_, so a replaced message box receives
// each of them.
void PreferencesDialog::ShowMessage(const std::string& text) { messages_->ShowMessage(text); }

}  // namespace kaz::ui
