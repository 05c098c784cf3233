/*
 * Shows the sound inputs in a tree and keeps the one the user takes, along with the chosen part of
 * a stereo input. A request to the resolver returns a number at once; the answer with that number
 * arrives later through a signal, replaces devices_, rebuilds the tree and is then passed on as
 * devicesListed. Tree items carry an index into devices_, so the two must change together. The
 * button, the double click and the context menu end in one handler for the mixer, which relies on
 * the button's enabled state.
 */
#include "ui/device_dialog.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/device_resolver.h"
#include "common/message_box.h"

namespace kaz::ui {
namespace {

// Where an item keeps the index of its entry in the list.
constexpr int kEntryRole = Qt::UserRole;

}  // namespace

DeviceDialog::DeviceDialog(DeviceResolver& devices, SourceMixerDialog::MixerOpener mixers, IMessageBox& messages, QWidget* parent)
    : QDialog(parent), resolver_(devices), messages_(messages) {
  setWindowTitle(tr("Change sound device"));

  auto* group = new QGroupBox(tr("Available sound devices"), this);
  tree_ = new QTreeWidget(group);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setRootIsDecorated(false);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setAccessibleName(tr("Available sound devices"));

  both_ = new QRadioButton(tr("Left && right channel"), group);
  left_ = new QRadioButton(tr("Left channel"), group);
  right_ = new QRadioButton(tr("Right channel"), group);
  both_->setChecked(true);
  note_ = new QLabel(QString::fromLatin1(kNote), group);
  params_ = new QPushButton(tr("Set &parameters..."), group);
  // Push buttons in a dialog are auto-default unless told otherwise; Enter would press this one
  // while it has the focus instead of "&Select".
  params_->setAutoDefault(false);

  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(tree_);
  auto* radios = new QHBoxLayout;
  radios->addWidget(both_);
  radios->addWidget(left_);
  radios->addWidget(right_);
  radios->addStretch();
  groupLayout->addLayout(radios);
  groupLayout->addWidget(note_);
  auto* paramsRow = new QHBoxLayout;
  paramsRow->addStretch();
  paramsRow->addWidget(params_);
  groupLayout->addLayout(paramsRow);

  select_ = new QPushButton(tr("&Select"), this);
  select_->setDefault(true);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  cancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(select_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  paramsAction_ = new QAction(tr("&Set parameters..."), this);
  mixer_ = new SourceMixerDialog(std::move(mixers), messages_, this);

  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &DeviceDialog::TreeViewChange);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, &DeviceDialog::SetParamsClick);
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, &DeviceDialog::ShowPopMenu);
  connect(params_, &QPushButton::clicked, this, &DeviceDialog::SetParamsClick);
  connect(paramsAction_, &QAction::triggered, this, &DeviceDialog::SetParamsClick);
  connect(select_, &QPushButton::clicked, this, &DeviceDialog::Select);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // A window-wide shortcut sees F5 before the focused control does.
  auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
  refresh->setContext(Qt::WindowShortcut);
  connect(refresh, &QShortcut::activated, this, &DeviceDialog::RefreshList);

  connect(&resolver_, &DeviceResolver::listed, this, [this](quint64 request, const DeviceListing& listing) {
    // Answers to earlier requests are dropped: after requests 4 and 5, number 4 finds request_ at
    // 5 and changes nothing.
    if (request != request_) return;
    // Cleared before the list is shown, so a receiver of devicesListed sees Listing() false and
    // may ask again without its new number being wiped.
    request_ = 0;
    ShowListing(listing);
  });
  // The default entry stands until the first answer.
  devices_.AddDevice("", -1, 1);
  RebuildTree();
  FillDeviceTree({});
}

DeviceDialog::~DeviceDialog() = default;

void DeviceDialog::FillDeviceTree(const std::string& name) {
  fillName_ = name;
  request_ = resolver_.List();
}

void DeviceDialog::ShowListing(const DeviceListing& listing) {
  // The entries go first because the items made next hold positions in them.
  devices_ = listing.devices;
  RebuildTree();
  emit devicesListed(listing);
}

void DeviceDialog::RebuildTree() {
  const std::string& name = fillName_;
  tree_->clear();
  const QIcon deviceIcon = style()->standardIcon(QStyle::SP_MediaVolume);
  const QIcon specialIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  QTreeWidgetItem* selected = nullptr;
  const std::vector<DeviceInfo>& entries = devices_.Devices();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* item = new QTreeWidgetItem(tree_, QStringList{QString::fromStdString(DeviceList::Caption(entries[i]))});
    item->setIcon(0, entries[i].ManufacturerID == kSpecialManufacturer ? specialIcon : deviceIcon);
    item->setData(0, kEntryRole, static_cast<qulonglong>(i));
    // The loop runs on after a match: with the names A, B, A the item at index 2 ends up selected.
    if (entries[i].DeviceName == name) selected = item;
  }
  if (selected != nullptr) {
    tree_->setCurrentItem(selected);
    tree_->scrollToItem(selected);
  }
}

const DeviceInfo* DeviceDialog::SelectedEntry(std::size_t* index) const {
  const QList<QTreeWidgetItem*> items = tree_->selectedItems();
  if (items.isEmpty()) return nullptr;
  const QVariant entry = items.front()->data(0, kEntryRole);
  if (!entry.isValid()) return nullptr;
  const std::size_t i = entry.toULongLong();
  if (i >= devices_.Devices().size()) return nullptr;
  if (index != nullptr) *index = i;
  return &devices_.Devices()[i];
}

void DeviceDialog::SetSplitMode(int mode) {
  // The three buttons share a parent and so exclude each other; a mode such as 7 selects both
  // channels and reads back as 0.
  if (mode == 1) {
    left_->setChecked(true);
  } else if (mode == 2) {
    right_->setChecked(true);
  } else {
    both_->setChecked(true);
  }
}

int DeviceDialog::SplitMode() const {
  if (left_->isChecked()) return 1;
  if (right_->isChecked()) return 2;
  return 0;
}

void DeviceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  tree_->setFocus();
  // While a request is pending the tree may still show the old entries, so its selection is not
  // remembered.
  if (request_ != 0) {
    // The list is still on its way: F5 will select what it is asked to.
    rememberedName_ = fillName_;
  } else if (const DeviceInfo* entry = SelectedEntry()) {
    params_->setEnabled(entry->DeviceID != -1);
    rememberedName_ = entry->DeviceName;
  } else {
    rememberedName_.clear();
  }
}

void DeviceDialog::TreeViewChange() {
  // Without a selection, as while the tree is being cleared, the button keeps its last state, so
  // SetParamsClick checks the selection too.
  if (const DeviceInfo* entry = SelectedEntry()) params_->setEnabled(entry->DeviceID != -1);
}

void DeviceDialog::RefreshList() { FillDeviceTree(rememberedName_); }

void DeviceDialog::PopMenuPopup() { paramsAction_->setEnabled(params_->isEnabled()); }

void DeviceDialog::ShowPopMenu(const QPoint& position) {
  PopMenuPopup();
  QMenu menu(this);
  menu.addAction(paramsAction_);
  // The position a scroll area reports for its context menu is relative to the viewport, not to
  // the tree with its frame.
  menu.exec(tree_->viewport()->mapToGlobal(position));
}

void DeviceDialog::SetParamsClick() {
  // A double click gets here without passing the button, so the default entry, whose DeviceID is
  // -1, is stopped by this test.
  if (!params_->isEnabled()) return;
  std::size_t index = 0;
  if (SelectedEntry(&index) == nullptr) return;
  mixer_->SetSourceName(devices_.SourceName(index));
  if (mixer_->exec() == SourceMixerDialog::kAbortResult) messages_.ShowMessage(kNoMixerMessage);
}

void DeviceDialog::Select() {
  const DeviceInfo* entry = SelectedEntry();
  if (entry == nullptr) return;
  // Copied, since the entry lives in devices_ and ChannelSourceChooser asks for a new list before
  // it reads the choice.
  selectedDevice_ = *entry;
  accept();
}

}  // namespace kaz::ui
