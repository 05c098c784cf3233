/*
 * Paints a text as a link and turns mouse, keyboard and screen reader input into one action. All
 * these inputs end in Activate, which uses the stored opener and, on failure, the stored reporter.
 * Measuring and painting share DrawFlags, so the computed size fits what is drawn. Hovering swaps
 * the widget's real font; the font change then comes back through changeEvent, which sizes the
 * label again.
 */
#include "ui/link_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <climits>
#include <mutex>

namespace kaz::ui {
namespace {

// The text as read aloud: mnemonic marks dropped, "&&" as one "&".
QString WithoutMnemonics(const QString& text) {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // A doubled mark yields one "&" and skips its partner, which would otherwise be read as a
      // new mark: "&Save && exit" becomes "Save & exit". A single mark at the end is dropped.
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        plain += u'&';
        ++i;
      }
      continue;
    }
    plain += text[i];
  }
  return plain;
}

// Screen readers see a link named by its text, whose value is the address
// and whose press action activates it.
class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    // A name set explicitly on the widget wins over the link's text.
    if (t == QAccessible::Name && Label()->accessibleName().isEmpty()) return WithoutMnemonics(Label()->Text());
    if (t == QAccessible::Value) return Label()->URL();
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::pressAction();
  }

  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction())
      Label()->Activate();
    else
      QAccessibleWidget::doAction(name);
  }

 private:
  // The cast holds because the constructor accepts nothing but a LinkLabel.
  LinkLabel* Label() const { return static_cast<LinkLabel*>(widget()); }
};

// Returning null lets Qt go on to other factories. Qt also tries the names of base classes, so a
// subclass without its own interface still gets this one.
QAccessibleInterface* LinkAccessibleFactory(const QString& key, QObject* object) {
  if (key == QLatin1String(LinkLabel::staticMetaObject.className()))
    if (auto* label = qobject_cast<LinkLabel*>(object)) return new LinkAccessible(label);
  return nullptr;
}

bool OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace

LinkLabel::LinkLabel(QWidget* parent) : QWidget(parent), hoverFont_(font()) {
  // The factory list is process-wide; one registration serves every label.
  static std::once_flag accessibleFactoryInstalled;
  std::call_once(accessibleFactoryInstalled, [] { QAccessible::installFactory(&LinkAccessibleFactory); });

  // Empty arguments install the defaults, so Activate can call both functions without testing
  // them.
  SetUrlOpener({});
  SetErrorReporter({});
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  resize(kDefaultWidth, kDefaultHeight);
}

LinkLabel::~LinkLabel() = default;

void LinkLabel::SetText(const QString& text) {
  text_ = text;
  AdjustBounds();
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void LinkLabel::SetHover(bool on) {
  // The font goes back even when hovering is being turned on; the hover font then waits for the
  // next enterEvent.
  if (hovering_) {
    hovering_ = false;
    setFont(savedFont_);
  }
  hover_ = on;
}

void LinkLabel::SetAlignment(Qt::Alignment alignment) {
  // Vertical bits are dropped because paintEvent places the text vertically from layout_.
  alignment_ = alignment & Qt::AlignHorizontal_Mask;
  update();
}

void LinkLabel::SetLayout(TextLayout layout) {
  layout_ = layout;
  update();
}

void LinkLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  AdjustBounds();
  update();
}

void LinkLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustBounds();
}

void LinkLabel::SetTransparent(bool on) {
  transparent_ = on;
  update();
}

void LinkLabel::SetUrlOpener(UrlOpener opener) {
  opener_ = opener ? std::move(opener) : UrlOpener(&OpenWithDesktop);
}

void LinkLabel::SetErrorReporter(ErrorReporter reporter) {
  if (reporter) {
    reportError_ = std::move(reporter);
    return;
  }
  // The parent window is looked up when the error occurs, so a label moved to another window later
  // still gets its box there. The call returns once the user has closed the box.
  reportError_ = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, window());
    box.raise();
    box.activateWindow();
    box.exec();
  };
}

void LinkLabel::Activate() {
  // An empty address skips both the opener and the report. fromUserInput also accepts addresses
  // typed without a scheme.
  if (!url_.isEmpty() && !opener_(QUrl::fromUserInput(url_)))
    reportError_(QStringLiteral("Can not open ") + url_);
  emit clicked();
}

int LinkLabel::DrawFlags() const {
  // Mnemonic underlines follow the style, as in Qt's own labels.
  int flags = static_cast<int>(alignment_) | Qt::AlignTop | Qt::TextExpandTabs |
              (style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) ? Qt::TextShowMnemonic
                                                                               : Qt::TextHideMnemonic);
  if (wordWrap_) flags |= Qt::TextWordWrap;
  return flags;
}

QSize LinkLabel::sizeHint() const {
  QString measured = text_;
  // The added blank gives an empty label the height of one line instead of no height.
  if (measured.isEmpty() || measured == QStringLiteral("&")) measured += u' ';
  // Without wrapping the limit is practically unbounded, yet small enough to leave room for
  // integer arithmetic on the rectangle.
  const int wrapWidth = wordWrap_ ? std::max(width(), 1) : INT_MAX / 4;
  const int flags = (DrawFlags() & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
  return fontMetrics().boundingRect(QRect(0, 0, wrapWidth, INT_MAX / 4), flags, measured).size();
}

void LinkLabel::AdjustBounds() {
  if (!autoSize_) return;
  const QSize size = sizeHint();
  int x = this->x();
  // Keeps the right edge in place, and needs the old width, so it comes before setGeometry. At x
  // 100 and width 65, a new width of 90 gives x 75; the edge stays at 165.
  if (alignment_ & Qt::AlignRight) x += width() - size.width();
  setGeometry(x, y(), size.width(), size.height());
  updateGeometry();
}

void LinkLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect area = rect();
  if (!transparent_) p.fillRect(area, palette().color(backgroundRole()));

  const int flags = DrawFlags();
  if (layout_ != TextLayout::Top) {
    const int textHeight = p.fontMetrics().boundingRect(area, flags, text_).height();
    // With a height of 30 and text 14 high, 16 pixels are free: centred text moves down 8, bottom
    // text 16. Text higher than the label gives a negative value and moves up.
    const int free = area.height() - textHeight;
    area.translate(0, layout_ == TextLayout::Center ? free / 2 : free);
  }
  if (isEnabled()) {
    p.setPen(palette().color(foregroundRole()));
    p.drawText(area, flags, text_);
  } else {
    // Disabled text looks engraved: a light copy one pixel down and right, then the dark text,
    // which must come last to lie on top.
    p.setPen(palette().color(QPalette::Light));
    p.drawText(area.translated(1, 1), flags, text_);
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(area, flags, text_);
  }

  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect();
    // Styles that hide focus frames until the keyboard is used would leave
    // a clicked control without a sign that it now has the focus.
    option.state |= QStyle::State_KeyboardFocusChange;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
  }
}

void LinkLabel::changeEvent(QEvent* event) {
  // Also reached by the setFont calls for hovering, so an auto-sized label changes size with the
  // hover font.
  if (event->type() == QEvent::FontChange) AdjustBounds();
  QWidget::changeEvent(event);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  // A second enter without a leave must not save the hover font as the label's own.
  if (hover_ && !hovering_) {
    savedFont_ = font();
    setFont(hoverFont_);
    hovering_ = true;
  }
  QWidget::enterEvent(event);
  emit mouseEntered();
}

void LinkLabel::leaveEvent(QEvent* event) {
  // After SetHover has already restored the font there is nothing to undo, but the signal below is
  // still sent.
  if (hover_ && hovering_) {
    setFont(savedFont_);
    hovering_ = false;
  }
  QWidget::leaveEvent(event);
  emit mouseLeft();
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The focus frame is part of the painting, so gaining or losing the focus needs a repaint.
  update();
}

void LinkLabel::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftPressed_ = true;
  event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging out before releasing cancels the click, and a release whose press began elsewhere
  // does not count.
  const bool click = event->button() == Qt::LeftButton && leftPressed_ && rect().contains(event->position().toPoint());
  // Cleared before Activate, which may run a modal box with its own event loop.
  if (event->button() == Qt::LeftButton) leftPressed_ = false;
  if (click) Activate();
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  event->accept();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Activate();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void LinkLabel::keyReleaseEvent(QKeyEvent* event) {
  // A held key also produces repeated release events; ignoring them gives one activation per
  // press, when the key is really let go.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && hasFocus()) {
    Activate();
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

}  // namespace kaz::ui
