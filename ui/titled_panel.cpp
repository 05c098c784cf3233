/*
 * Draws a panel with a title bar that can be collapsed to the title, and turns clicks, keys and
 * the screen reader's action into requests to do so. Setters store a value and mark the title
 * image as outdated; paintEvent rebuilds that image when needed, copies it to the screen and draws
 * the body below it. Colours and the corner radius are also baked into a strip of corner images,
 * so their setters run BuildCorners first. Collapse and Expand just call the owner's handlers; the
 * height changes when CollapseNow or ExpandNow is called.
 */
#include "ui/titled_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "ui/toolkit_style.h"

namespace kaz::ui {
namespace {

// The corner images lie one below the other in a single strip: image k starts at row k times the
// radius.
constexpr int kCornerImages = 10;

// Screen readers see the panel as a group named by its caption that can be
// expanded and collapsed, with a toggle action doing what Enter does.
class TitleAccessible : public QAccessibleWidget {
 public:
  explicit TitleAccessible(TitledPanel* title) : QAccessibleWidget(title, QAccessible::Grouping) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const bool expanded = Title()->Expanded();
    s.expandable = true;
    s.expanded = expanded;
    // Expanded and collapsed are separate flags in Qt, so both are set, as opposites.
    s.collapsed = !expanded;
    return s;
  }

  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::toggleAction();
  }

  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::toggleAction())
      Title()->Toggle();
    else
      QAccessibleWidget::doAction(name);
  }

 private:
  // The cast holds because the constructor accepts nothing but a TitledPanel.
  TitledPanel* Title() const { return static_cast<TitledPanel*>(widget()); }
};

// Qt asks with the object's class name and then with those of its base classes, so a derived panel
// is served too unless another factory answers first. Null passes the question on.
QAccessibleInterface* TitleAccessibleFactory(const QString& key, QObject* object) {
  if (key == QLatin1String(TitledPanel::staticMetaObject.className()))
    if (auto* title = qobject_cast<TitledPanel*>(object)) return new TitleAccessible(title);
  return nullptr;
}

// One corner pixel's colour component: the shares of the nine sub-samples
// that fall inside, outside and on the frame ring, each share's product
// rounded on its own. The three roundings can together overshoot by one.
int MixComponent(int inside, int outside, int ring, int fill, int outer, int frame) {
  // The three counts add up to 9. With every colour at 255 and counts of 5, 2 and 2, the products
  // round to 142, 57 and 57, which makes 256 and is held at 255.
  const long sum = std::lround(inside * fill / 9.0) + std::lround(outside * outer / 9.0) +
                   std::lround(ring * frame / 9.0);
  return static_cast<int>(std::clamp(sum, 0L, 255L));
}

QRgb MixCorner(int inside, int outside, int ring, const QColor& fill, const QColor& outer,
               const QColor& frame) {
  return qRgb(MixComponent(inside, outside, ring, fill.red(), outer.red(), frame.red()),
              MixComponent(inside, outside, ring, fill.green(), outer.green(), frame.green()),
              MixComponent(inside, outside, ring, fill.blue(), outer.blue(), frame.blue()));
}

// Rectangles from (x0, y0) up to but excluding (x1, y1); empty or inverted
// ones draw nothing, as the layouts' rectangles expect.
void FillSpan(QPainter& painter, int x0, int y0, int x1, int y1, const QColor& color) {
  if (x1 > x0 && y1 > y0) painter.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), color);
}

}  // namespace

// The caption font and the background colour are copied from the widget here; later changes of its
// font or palette don't reach the copies.
TitledPanel::TitledPanel(QWidget* parent)
    : QWidget(parent),
      colorLeft_(ToolkitColor(16766659)),
      colorRight_(ToolkitColor(16774127)),
      color_(ToolkitColor(16774127)),
      backgroundColor_(palette().color(QPalette::Button).toRgb()),
      frameColor_(ToolkitColor(15387325)) {
  // The factory list is process-wide; one registration serves every panel.
  static std::once_flag accessibleFactoryInstalled;
  std::call_once(accessibleFactoryInstalled, [] { QAccessible::installFactory(&TitleAccessibleFactory); });

  captionFont_ = font();
  setFocusPolicy(Qt::StrongFocus);
  // The hand cursor follows the mouse over the title without a button held.
  setMouseTracking(true);
  // Title image and body together cover every pixel.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(kCreationWidth, kCreationHeight);
  ApplyMargins();
  BuildCorners();
  // NoteExpandedState writes the description on a change of state, so the initial text has to be
  // set here.
  setAccessibleDescription(QStringLiteral("expanded"));
}

TitledPanel::~TitledPanel() = default;

void TitledPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  setAccessibleName(caption);
  FlagRebuild();
}

void TitledPanel::SetCaptionFont(const QFont& font) {
  captionFont_ = font;
  FlagRebuild();
}

void TitledPanel::SetCaptionColor(const QColor& color) {
  captionColor_ = color;
  FlagRebuild();
}

void TitledPanel::SetIcon(const QPixmap& icon) {
  icon_ = icon;
  FlagRebuild();
}

void TitledPanel::SetIconLeft(int x) {
  iconLeft_ = x;
  FlagRebuild();
}

void TitledPanel::SetIconTop(int y) {
  iconTop_ = y;
  FlagRebuild();
}

void TitledPanel::SetBorderLeft(int x) {
  borderLeft_ = x;
  FlagRebuild();
}

void TitledPanel::SetBorderTop(int y) {
  borderTop_ = y;
  FlagRebuild();
}

// The corner images contain the title colours already mixed, so a new title image alone would keep
// corners in the old colour.
void TitledPanel::SetColorLeft(const QColor& color) {
  colorLeft_ = color.toRgb();
  BuildCorners();
  FlagRebuild();
}

void TitledPanel::SetColorRight(const QColor& color) {
  colorRight_ = color.toRgb();
  BuildCorners();
  FlagRebuild();
}

// The body colour also shows in the title: it is the outer colour of the title's rounded bottom
// corners while the panel is expanded.
void TitledPanel::SetColor(const QColor& color) {
  color_ = color.toRgb();
  BuildCorners();
  FlagRebuild();
}

void TitledPanel::SetBackgroundColor(const QColor& color) {
  backgroundColor_ = color.toRgb();
  BuildCorners();
  FlagRebuild();
}

void TitledPanel::SetFrameColor(const QColor& color) {
  frameColor_ = color.toRgb();
  BuildCorners();
  FlagRebuild();
}

// The title height sets the top margin and the height of the collapsed panel. The expanded state
// is checked here as well, because no resize event follows a change of the title height.
void TitledPanel::SetTitleHeight(int height) {
  titleHeight_ = std::max(0, height);
  ApplyMargins();
  FlagRebuild();
  NoteExpandedState();
}

void TitledPanel::SetRoundRadius(int radius) {
  roundRadius_ = std::max(0, radius);
  BuildCorners();
  FlagRebuild();
}

void TitledPanel::SetSeparationLine(bool on) {
  separationLine_ = on;
  FlagRebuild();
}

void TitledPanel::SetStraightSeparation(bool on) {
  straightSeparation_ = on;
  BuildCorners();
  FlagRebuild();
}

void TitledPanel::SetBorderWidth(int width) {
  borderWidth_ = std::max(0, width);
  ApplyMargins();
  FlagRebuild();
}

// The handler draws into the cached title image, so it runs when that image is rebuilt and not at
// every paint. An owner whose drawing changes has to cause a rebuild.
void TitledPanel::SetOnPaintTitle(std::function<void(QPainter&, int, int)> handler) {
  onPaintTitle_ = std::move(handler);
  FlagRebuild();
}

// The height is stored before the handler runs, because the handler may shrink the panel at once
// and ExpandNow needs the earlier value.
void TitledPanel::Collapse() {
  if (!Expanded()) return;
  expandedHeight_ = height();
  if (onCollapse_) onCollapse_();
}

// Without a handler nobody would change the height, so the request ends here.
void TitledPanel::Expand() {
  if (Expanded() || !onExpand_) return;
  onExpand_();
}

void TitledPanel::Toggle() {
  if (Expanded())
    Collapse();
  else
    Expand();
}

// Doesn't store the current height. An owner that calls this without a preceding Collapse gets the
// previously stored height back from ExpandNow.
void TitledPanel::CollapseNow() { SetHeightKeepingConstraints(titleHeight_); }

void TitledPanel::ExpandNow() { SetHeightKeepingConstraints(expandedHeight_); }

// The height below the title, or the height it will have again after expanding. A stored height of
// 200 with a title of 32 gives 168.
int TitledPanel::ContentHeight() const {
  return (Expanded() ? height() : expandedHeight_) - titleHeight_;
}

// Returns a copy of one image from the strip, or a null image when the corners are square or k is
// outside the strip.
QImage TitledPanel::CornerImage(int k) const {
  const int r = roundRadius_;
  if (r == 0 || k < 0 || k >= kCornerImages) return {};
  return corners_.copy(0, k * r, r, r);
}

void TitledPanel::SetHeightKeepingConstraints(int height) {
  // Equal limits mean a fixed height, which a plain resize could not change, so the limits move
  // with it. Otherwise the panel is resized within its limits.
  if (minimumHeight() == maximumHeight())
    setFixedHeight(height);
  else
    resize(width(), height);
  // A hidden panel gets its resize event only when shown; its description
  // must be right before that.
  NoteExpandedState();
}

void TitledPanel::ApplyMargins() {
  // Keeps child layouts below the title and inside the border: a title of 24 and a border of 2
  // give a top margin of 26 and 2 on the other sides.
  setContentsMargins(borderWidth_, titleHeight_ + borderWidth_, borderWidth_, borderWidth_);
}

// Marks the image instead of drawing it, so several setters in a row cost one rebuild at the next
// paint.
void TitledPanel::FlagRebuild() {
  rebuildTitle_ = true;
  update();
}

// A visible panel comes here twice for one height change, from resizeEvent and from
// SetHeightKeepingConstraints. The stored state lets the second call return without a second
// announcement.
void TitledPanel::NoteExpandedState() {
  const bool expanded = Expanded();
  if (expanded == lastReportedExpanded_) return;
  lastReportedExpanded_ = expanded;
  setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    // In this event a set flag means that the state has changed, not that it is now true. The new
    // values are read from TitleAccessible::state.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void TitledPanel::BuildCorners() {
  const int r = roundRadius_;
  // A null strip stands for square corners; the drawing code checks the radius before it uses the
  // strip.
  if (r == 0) {
    corners_ = QImage();
    return;
  }
  corners_ = QImage(r, kCornerImages * r, QImage::Format_RGB32);

  // Sub-sample counts of every pixel, with the circle's centre at the
  // pixel grid's origin; the images below mirror this pattern into place.
  const int innerLimit = (3 * r - 3) * (3 * r - 3);
  const int outerLimit = 9 * r * r;
  struct Shares {
    int inside = 0, outside = 0, ring = 0;
  };
  std::vector<Shares> shares(static_cast<std::size_t>(r) * r);
  for (int i = 0; i < r; ++i) {
    for (int j = 0; j < r; ++j) {
      Shares& s = shares[static_cast<std::size_t>(i) * r + j];
      for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
          const int x = 3 * j + l;
          const int y = 3 * i + k;
          const int d = x * x + y * y;
          if (d < innerLimit)
            ++s.inside;
          else if (d > outerLimit)
            ++s.outside;
          else
            ++s.ring;
        }
      }
    }
  }

  // For each image: its fill and outer colour, and whether the arc lies
  // at the left and at the top (which decides the mirroring).
  struct Rounded {
    int image;
    QColor fill, outer;
    bool arcLeft, arcTop;
  };
  // Images 0 and 1 are the title's top corners, 2 and 3 its bottom corners when collapsed. Images
  // 4 and 5 replace those when the body follows below, hence the body colour outside the arc; 6
  // and 7 are the body's bottom corners.
  const Rounded rounded[] = {
      {0, colorLeft_, backgroundColor_, true, true}, {1, colorRight_, backgroundColor_, false, true},
      {2, colorLeft_, backgroundColor_, true, false}, {3, colorRight_, backgroundColor_, false, false},
      {4, colorLeft_, color_, true, false},           {5, colorRight_, color_, false, false},
      {6, color_, backgroundColor_, true, false},     {7, color_, backgroundColor_, false, false},
  };
  for (const Rounded& c : rounded) {
    for (int y = 0; y < r; ++y) {
      auto* row = reinterpret_cast<QRgb*>(corners_.scanLine(c.image * r + y));
      // The pattern's arc faces right and down, so arcs at the top or left read it backwards. At
      // radius 6, pixel (0, 0) of image 0 takes row 5, column 5, which lies wholly outside, and
      // gets the background colour.
      const int i = c.arcTop ? r - 1 - y : y;
      for (int x = 0; x < r; ++x) {
        const int j = c.arcLeft ? r - 1 - x : x;
        const Shares& s = shares[static_cast<std::size_t>(i) * r + j];
        row[x] = MixCorner(s.inside, s.outside, s.ring, c.fill, c.outer, frameColor_);
      }
    }
  }
  // Below a rounded separation the body's side frame runs on through the
  // title's bottom corners.
  for (int y = 0; y < r; ++y) {
    // Overwrites the outermost column of images 4 and 5, so it has to follow the mixing loop.
    reinterpret_cast<QRgb*>(corners_.scanLine(4 * r + y))[0] = frameColor_.rgb();
    reinterpret_cast<QRgb*>(corners_.scanLine(5 * r + y))[r - 1] = frameColor_.rgb();
  }
  // Square corners for a straight separation: frame along the bottom and
  // the outer side, fill elsewhere.
  for (int y = 0; y < r; ++y) {
    auto* left = reinterpret_cast<QRgb*>(corners_.scanLine(8 * r + y));
    auto* right = reinterpret_cast<QRgb*>(corners_.scanLine(9 * r + y));
    for (int x = 0; x < r; ++x) {
      const bool bottom = y == r - 1;
      left[x] = (bottom || x == 0 ? frameColor_ : colorLeft_).rgb();
      right[x] = (bottom || x == r - 1 ? frameColor_ : colorRight_).rgb();
    }
  }
}

void TitledPanel::BuildTitleImage() {
  const int w = width();
  const int h = titleHeight_;
  const int r = roundRadius_;
  rebuildTitle_ = false;
  // Remembered because the bottom corners depend on it; paintEvent compares it with the current
  // state to notice an outdated image.
  expandedAtBuild_ = Expanded();
  if (w <= 0 || h <= 0) {
    title_ = QImage();
    return;
  }
  if (title_.size() != QSize(w, h)) title_ = QImage(w, h, QImage::Format_RGB32);
  title_.fill(backgroundColor_);

  QPainter p(&title_);
  // The strips beside the gradient, as wide as the corners, have the plain end colours, with the
  // frame in the outermost column.
  FillSpan(p, 1, r, r, h - r, colorLeft_);
  FillSpan(p, w - r, r, w - 1, h - r, colorRight_);
  FillSpan(p, 0, r, 1, h - r, frameColor_);
  FillSpan(p, w - 1, r, w, h - r, frameColor_);

  // For a width of 200 and a radius of 6 the span is 188: column 6 has the left colour, column 100
  // is an even mix, and column 193 is one step short of the right colour. A panel no wider than
  // its two corners skips the loop, so the span is not a zero divisor.
  const int span = w - 2 * r;
  for (int x = r; x <= w - r - 1; ++x) {
    const double t = 1.0 - static_cast<double>(x - r) / span;
    const auto mix = [t](int left, int right) {
      return static_cast<int>(std::lround(left * t + right * (1.0 - t)));
    };
    const QColor c(mix(colorLeft_.red(), colorRight_.red()), mix(colorLeft_.green(), colorRight_.green()),
                   mix(colorLeft_.blue(), colorRight_.blue()));
    FillSpan(p, x, 1, x + 1, h - 1, c);
  }

  FillSpan(p, r, 0, w - r, 1, frameColor_);
  FillSpan(p, r, h - 1, w - r, h, frameColor_);

  if (r > 0) {
    // Selects the left image of a pair, with the right one directly after it: 2 when collapsed, 8
    // for a straight separation, 4 for a rounded one. The corners are opaque and drawn after the
    // fills, which they cover.
    int bottomLeft = 2;
    if (expandedAtBuild_) bottomLeft = straightSeparation_ ? 8 : 4;
    p.drawImage(QPoint(0, h - r), corners_, QRect(0, bottomLeft * r, r, r));
    p.drawImage(QPoint(w - r, h - r), corners_, QRect(0, (bottomLeft + 1) * r, r, r));
    p.drawImage(QPoint(0, 0), corners_, QRect(0, 0, r, r));
    p.drawImage(QPoint(w - r, 0), corners_, QRect(0, r, r, r));
  }

  if (!caption_.isEmpty()) {
    p.setFont(captionFont_);
    p.setPen(captionColor_);
    // Qt places text by its baseline; adding the ascent makes borderTop_ the top edge of the text.
    p.drawText(QPoint(borderLeft_, borderTop_ + p.fontMetrics().ascent()), caption_);
  }
  // A title of 18 pixels or less leaves no room between the two 9-pixel gaps, and FillSpan then
  // draws nothing.
  if (separationLine_) FillSpan(p, w - 32, 9, w - 31, h - 9, frameColor_);
  // The handler gets the painter and a place near the right end, (176, 8) for a title of 200 by
  // 32. Saving the painter keeps pens, clips or transforms set there from affecting the icon.
  if (onPaintTitle_) {
    p.save();
    onPaintTitle_(p, w - 24, h / 2 - 8);
    p.restore();
  }
  if (!icon_.isNull()) p.drawPixmap(iconLeft_, iconTop_, icon_);
}

void TitledPanel::paintEvent(QPaintEvent*) {
  // The size and the expanded state are compared as well as the flag, so the image is renewed even
  // if one of them changed without a call to FlagRebuild.
  if (rebuildTitle_ || expandedAtBuild_ != Expanded() || title_.width() != width() ||
      title_.height() != titleHeight_)
    BuildTitleImage();

  QPainter p(this);
  const int w = width();
  const int h = titleHeight_;
  const int r = roundRadius_;
  const int bottom = height();
  p.drawImage(0, 0, title_);

  if (Expanded()) {
    // The fill comes first and the frame lines go over it. They stop one radius short of the
    // corners, whose images carry their own piece of the frame; with a radius of 0 the lines meet.
    FillSpan(p, 0, h, w, bottom, color_);
    FillSpan(p, 0, h, 1, bottom - r, frameColor_);
    FillSpan(p, w - 1, h, w, bottom - r, frameColor_);
    FillSpan(p, r, bottom - 1, w - r, bottom, frameColor_);
    if (r > 0) {
      p.drawImage(QPoint(0, bottom - r), corners_, QRect(0, 6 * r, r, r));
      p.drawImage(QPoint(w - r, bottom - r), corners_, QRect(0, 7 * r, r, r));
    }
  }

  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Both points belong to the rectangle, so it stays 2 pixels inside the title on every side: 2
    // to 197 for a width of 200.
    option.rect = QRect(QPoint(2, 2), QPoint(w - 3, h - 3));
    option.backgroundColor = colorLeft_;
    // Styles that hide focus frames until the keyboard is used would leave
    // a clicked control without a sign that it now has the focus.
    option.state |= QStyle::State_KeyboardFocusChange;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
  }
}

void TitledPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FlagRebuild();
  NoteExpandedState();
}

void TitledPanel::focusInEvent(QFocusEvent* event) {
  // Qt focuses a clicked widget before it delivers the press; the press
  // that is being delivered must then not count as a click on a focused
  // panel. The mark lasts until that press has been handled.
  if (event->reason() == Qt::MouseFocusReason && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
    focusedByPress_ = true;
    // Also clears the mark when the press doesn't reach mousePressEvent. With the panel as
    // context, the timer does nothing once the panel is destroyed.
    QTimer::singleShot(0, this, [this] { focusedByPress_ = false; });
  }
  QWidget::focusInEvent(event);
  FlagRebuild();
}

void TitledPanel::focusOutEvent(QFocusEvent* event) {
  focusedByPress_ = false;
  QWidget::focusOutEvent(event);
  FlagRebuild();
}

void TitledPanel::mouseMoveEvent(QMouseEvent* event) {
  // The hand appears only if a collapse handler is set, since a click could not collapse the panel
  // without one.
  if (onCollapse_)
    setCursor(event->position().y() < titleHeight_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

void TitledPanel::mousePressEvent(QMouseEvent* event) {
  // The first click on an unfocused panel therefore just focuses it: the focus arrives with the
  // mark set, and this is false. The next click finds the focus without the mark and toggles.
  const bool focusedBefore = hasFocus() && !focusedByPress_;
  focusedByPress_ = false;
  const QPointF at = event->position();
  const bool inTitle = at.x() >= 0 && at.x() < width() && at.y() >= 0 && at.y() < titleHeight_;
  if (event->button() == Qt::LeftButton && inTitle && focusedBefore) {
    Toggle();
    FlagRebuild();
  }
  event->accept();
}

void TitledPanel::mouseReleaseEvent(QMouseEvent* event) {
  // By now the left button is no longer held, so focusInEvent doesn't set its mark and the next
  // press counts as a click on a focused panel.
  if (event->button() == Qt::LeftButton && !hasFocus()) setFocus(Qt::MouseFocusReason);
  event->accept();
}

void TitledPanel::keyPressEvent(QKeyEvent* event) {
  // Keys that a focused child leaves unhandled are passed up to its parent. The focus check keeps
  // Enter in such a child from toggling the panel.
  if (hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    Toggle();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TitledPanel::keyReleaseEvent(QKeyEvent* event) {
  // A held key sends repeated release events; leaving those out makes one long press of Space
  // toggle once, when the key is let go.
  if (hasFocus() && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    Toggle();
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

}  // namespace kaz::ui
