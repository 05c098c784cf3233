/*
 * Builds the folding panels and the status line of a main window and lays the panels out by hand,
 * since the stack that holds them has no layout. The constructor makes each panel with NewPanel
 * and then fills it; PlacePanels stacks them from the top down whenever the event filter sees the
 * stack resized. A click to fold or unfold comes back through the panel's callbacks to
 * CollapsePanel or ExpandPanel, which change the window's height along with the panel's. Code that
 * changes these heights first lifts the window's height limits and sets them again last, and
 * resizeSuspended_ keeps WindowResized out while a fold is half done.
 */
#include "ui/main_window_panels.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/engine_host.h"
#include "ui/activity_list_view.h"
#include "ui/channel_panel.h"
#include "ui/kind_icons.h"
#include "ui/report_view.h"
#include "ui/sound_clips_list.h"
#include "ui/titled_panel.h"
#include "ui/tolvane_panel.h"
#include "ui/toolkit_style.h"
#include "ui/unnamed_sheet.h"

namespace kaz::ui {

namespace {

// The three title panels' shared looks.
constexpr std::uint32_t kPanelColor = 16775926;
constexpr std::uint32_t kPanelCaptionColor = 4663581;
constexpr int kPanelTitleHeight = 34;
constexpr int kPanelBorderWidth = 5;
constexpr int kPanelCaptionLeft = 44;
constexpr int kPanelCaptionTop = 6;
constexpr int kStackBorder = 3;
constexpr int kSpacer = 3;
constexpr int kTolvaneBodyHeight = 36;

// The expanded/collapsed symbol drawn into a panel's title: a circle with a
// chevron pointing the way the panel folds.
void DrawStateImage(QPainter& painter, int x, int y, bool expanded) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ToolkitColor(kPanelCaptionColor), 1.2));
  painter.setBrush(Qt::white);
  // The circle is centred on (x + 8, y + 8), the same x as the chevron's middle point.
  painter.drawEllipse(QRectF(x + 0.5, y + 0.5, 15, 15));
  QPolygonF chevron;
  if (expanded) {
    // y grows downwards, so a middle point at 6.5 between ends at 10 points up: an open panel
    // folds upwards.
    chevron << QPointF(x + 4.5, y + 10) << QPointF(x + 8, y + 6.5) << QPointF(x + 11.5, y + 10);
  } else {
    chevron << QPointF(x + 4.5, y + 6.5) << QPointF(x + 8, y + 10) << QPointF(x + 11.5, y + 6.5);
  }
  painter.setPen(QPen(ToolkitColor(kPanelCaptionColor), 2));
  painter.drawPolyline(chevron);
  painter.restore();
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

MainWindowPanels::MainWindowPanels(QMainWindow& window, ActivityLog& activity, KindIcons& icons, const QIcon& icon)
    : QObject(&window), window_(window), icon_(icon) {
  stack_ = new QWidget(&window_);
  window_.setCentralWidget(stack_);
  // The stack's resize events are the trigger for PlacePanels; without the filter the panels would
  // keep their old width.
  stack_->installEventFilter(this);

  channelsTitle_ = NewPanel(tr("Channels Overview"));
  auto* channelsLayout = new QVBoxLayout(channelsTitle_);
  channelsLayout->setContentsMargins(0, 0, 0, 0);
  channelsLayout->addWidget(BuildChannelsContent());

  // The panel has to exist before BuildTolvaneContent runs, which connects to tolvaneTitle_ and
  // sets its tool tip.
  tolvaneTitle_ = NewPanel(tr("Tolvane"));
  auto* tolvaneLayout = new QVBoxLayout(tolvaneTitle_);
  tolvaneLayout->setContentsMargins(0, 0, 0, 0);
  tolvaneLayout->addWidget(BuildTolvaneContent());

  databaseTitle_ = NewPanel(tr("Database Information"));
  auto* databaseLayout = new QVBoxLayout(databaseTitle_);
  databaseLayout->setContentsMargins(0, 0, 0, 0);
  databaseLayout->addWidget(BuildDatabaseContent(activity, icons));

  // The channel page is kept at its fixed height: the panel is the title,
  // the tab bar and the page.
  const int tabBar = channelTabs_->tabBar()->sizeHint().height();
  // Only the height matters here, because PlacePanels sets the width later but keeps the height it
  // finds.
  channelsTitle_->resize(window_.width(),
                         kPanelTitleHeight + 2 * kPanelBorderWidth + tabBar + 4 + ChannelPanel::kPanelHeight);
  // 34 for the title, 2 * 5 for the borders and 36 for the body make 80 pixels.
  tolvaneTitle_->resize(window_.width(), kPanelTitleHeight + 2 * kPanelBorderWidth + kTolvaneBodyHeight);

  statusLabel_ = new QLabel(&window_);
  statusLabel_->setAccessibleName(tr("Status"));
  window_.statusBar()->addWidget(statusLabel_, 1);
  window_.statusBar()->setSizeGripEnabled(true);
}

TitledPanel* MainWindowPanels::NewPanel(const QString& caption) {
  auto* panel = new TitledPanel(stack_);
  panel->SetCaption(caption);
  panel->SetColor(ToolkitColor(kPanelColor));
  panel->SetTitleHeight(kPanelTitleHeight);
  panel->SetCaptionFont(NamedFont(QStringLiteral("Trebuchet MS"), 24));
  panel->SetCaptionColor(ToolkitColor(kPanelCaptionColor));
  panel->SetSeparationLine(true);
  panel->SetBorderWidth(kPanelBorderWidth);
  panel->SetBorderLeft(kPanelCaptionLeft);
  panel->SetBorderTop(kPanelCaptionTop);
  panel->SetIconLeft(3);
  panel->SetIconTop(1);
  // At most 32 wide and starting at 3, the icon ends at 35, short of the caption's left edge at
  // 44.
  panel->SetIcon(icon_.pixmap(32, 32));
  panel->SetBackgroundColor(window_.palette().color(QPalette::Window));
  panel->SetOnPaintTitle([panel](QPainter& painter, int x, int y) { DrawStateImage(painter, x, y, panel->Expanded()); });
  // Folding is handed to this class because the window must shrink or grow with the panel;
  // CollapsePanel and ExpandPanel call CollapseNow and ExpandNow themselves.
  panel->SetOnCollapse([this, panel] { CollapsePanel(panel); });
  panel->SetOnExpand([this, panel] { ExpandPanel(panel); });
  return panel;
}

QWidget* MainWindowPanels::BuildChannelsContent() {
  // Made without a parent; the constructor's addWidget puts it under the panel, which then owns
  // it.
  channelTabs_ = new QTabWidget;
  channelPanel_ = new ChannelPanel;
  channelTabs_->addTab(channelPanel_, QString::fromLatin1(EngineHost::kChannelName));
  channelTabs_->setAccessibleName(tr("Channels"));
  // The context menu consists of the actions added to the tab widget itself, so adding a QAction
  // there extends it.
  channelTabs_->setContextMenuPolicy(Qt::ActionsContextMenu);
  return channelTabs_;
}

QWidget* MainWindowPanels::BuildTolvaneContent() {
  tolvaneControls_ = new ui::TolvanePanel;
  // The title tells how much is cached, as the panel's body does.
  connect(tolvaneControls_, &ui::TolvanePanel::cachedTextChanged, tolvaneTitle_, &QWidget::setToolTip);
  // The signal reports later changes only, so the text of the moment is copied once here.
  tolvaneTitle_->setToolTip(tolvaneControls_->toolTip());
  return tolvaneControls_;
}

QWidget* MainWindowPanels::BuildDatabaseContent(ActivityLog& activity, KindIcons& icons) {
  auto* splitter = new QSplitter(Qt::Horizontal);

  // Naming the splitter as parent also inserts the widget into it: left becomes index 0 and right
  // index 1, the numbers setStretchFactor uses below.
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* activityLabel = BoldLabel(tr("Database &activity"), left);
  activityView_ = new ActivityListView(activity, icons, left);
  // The buddy makes the label's & shortcut move the focus to the list.
  activityLabel->setBuddy(activityView_);
  leftLayout->addWidget(activityLabel);
  leftLayout->addWidget(activityView_, 1);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* memoryLabel = BoldLabel(tr("&Memory overview"), right);
  memoryPages_ = new QTabWidget(right);
  memoryPages_->setAccessibleName(tr("Memory overview"));
  clips_ = new SoundClipsList(icons);
  memoryPages_->addTab(clips_, tr("Sound clips (%1)").arg(0));
  // Page 0 is this list because it is added first; a page inserted before it would receive its
  // captions.
  clips_->SetCaptionReceiver([this](const QString& caption) { memoryPages_->setTabText(0, caption); });

  // The unnamed fingerprints the finder of recurring clips holds; the window
  // hands it the services at the start-up.
  unnamed_ = new UnnamedSheet(&window_);
  memoryPages_->addTab(unnamed_, UnnamedSheet::Caption(0));
  unnamed_->SetCaptionReceiver([this](const QString& caption) {
    // The page is looked up at each call, so this caption still lands on the right tab if the
    // order changes.
    const int page = memoryPages_->indexOf(unnamed_);
    memoryPages_->setTabText(page, caption);
    unnamed_->AnnounceTabText(*memoryPages_->tabBar(), page);
  });

  memoryLabel->setBuddy(clips_);
  rightLayout->addWidget(memoryLabel);
  rightLayout->addWidget(memoryPages_, 1);

  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  return splitter;
}

bool MainWindowPanels::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends the event after the size has changed, so PlacePanels reads the new size. The event is
  // passed on, not consumed.
  if (watched == stack_ && event->type() == QEvent::Resize) PlacePanels();
  return QObject::eventFilter(watched, event);
}

// The upper panels keep their heights and the database panel takes the rest. With a stack 600 high
// and upper panels of 210 and 80, the tops are 3, 216 and 299, and the database panel gets 600 - 3
// - 299 = 298.
void MainWindowPanels::PlacePanels() {
  const int width = stack_->width() - 2 * kStackBorder;
  int top = kStackBorder;
  channelsTitle_->setGeometry(kStackBorder, top, width, channelsTitle_->height());
  top += channelsTitle_->height() + kSpacer;
  tolvaneTitle_->setGeometry(kStackBorder, top, width, tolvaneTitle_->height());
  top += tolvaneTitle_->height() + kSpacer;
  if (databaseTitle_->Expanded() || databaseTitle_->height() == 0) {
    // However low the stack is, the panel keeps its title and one pixel more, 35 in all.
    databaseTitle_->setGeometry(kStackBorder, top, width,
                                std::max(kPanelTitleHeight + 1, stack_->height() - kStackBorder - top));
  } else {
    databaseTitle_->setGeometry(kStackBorder, top, width, databaseTitle_->height());
  }
}

void MainWindowPanels::WindowResized() {
  if (resizeSuspended_) return;
  LiftHeightLimits();
  // The channel page stays 130 pixels high whatever the tab bar takes.
  if (channelsTitle_->Expanded() && channelPanel_->isVisible()) {
    const int difference = ChannelPanel::kPanelHeight - channelPanel_->height();
    if (difference != 0) {
      // The page's shortfall goes to the whole panel: a page 4 pixels too low makes the panel 4
      // higher. This does not resize the stack, so PlacePanels has to be called directly.
      channelsTitle_->resize(channelsTitle_->width(), channelsTitle_->height() + difference);
      PlacePanels();
    }
  }
  SetHeightLimits();
}

void MainWindowPanels::LiftHeightLimits() {
  window_.setMinimumHeight(0);
  window_.setMaximumHeight(QWIDGETSIZE_MAX);
}

// With the database panel open the window can grow freely. With it folded nothing could fill extra
// room, so minimum and maximum are both pinned to the current height, which must therefore be
// final by now.
void MainWindowPanels::SetHeightLimits() {
  if (databaseTitle_->Expanded()) {
    window_.setMinimumHeight(channelsTitle_->height() + tolvaneTitle_->height() + kDatabaseMinimum);
    window_.setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    window_.setMinimumHeight(window_.height());
    window_.setMaximumHeight(window_.height());
  }
}

void MainWindowPanels::ShowPanelBody(TitledPanel* panel, bool visible) {
  // Direct children only: deeper widgets follow their parent, and showing them one by one would
  // also reveal the pages of tabs that are not current.
  for (QWidget* child : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->setVisible(visible);
  }
}

void MainWindowPanels::CollapsePanel(TitledPanel* panel) {
  // A height pinned by SetHeightLimits would otherwise refuse the resize below.
  LiftHeightLimits();
  resizeSuspended_ = true;
  // Read before the fold, as ExpandPanel reads it after unfolding, so the window loses and regains
  // the same amount: 695 with a body of 100 goes to 595 and back.
  const int content = panel->ContentHeight();
  panel->CollapseNow();
  window_.resize(window_.width(), window_.height() - content);
  PlacePanels();
  resizeSuspended_ = false;
  ShowPanelBody(panel, false);
  SetHeightLimits();
}

void MainWindowPanels::ExpandPanel(TitledPanel* panel) {
  LiftHeightLimits();
  ShowPanelBody(panel, true);
  // Until the flag is cleared, WindowResized returns at once; it would otherwise set limits from
  // heights that are still changing.
  resizeSuspended_ = true;
  panel->ExpandNow();
  window_.resize(window_.width(), window_.height() + panel->ContentHeight());
  PlacePanels();
  resizeSuspended_ = false;
  SetHeightLimits();
}

}  // namespace kaz::ui
