#pragma once
// LinkLabel: a focusable label that opens an address when activated (a
// click, Enter pressed, or Space released while it has the focus), then
// emits clicked. An address the desktop cannot open is reported with the
// text "Can not open " followed by the address.
//
// The text is drawn like a label's: "&" marks a mnemonic and "&&" stands for
// one ampersand; tabs are expanded. With AutoSize (the default) every change
// of the text, the font or the wrapping sizes the label to its text.
//
// Window thread only. The opener and the error reporter are called from
// event handlers and must not throw.
#include <QFont>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace kaz::ui {

class LinkLabel : public QWidget {
  Q_OBJECT

 public:
  enum class TextLayout { Top, Center, Bottom };

  // Size of a new label until its text or font sizes it.
  static constexpr int kDefaultWidth = 65;
  static constexpr int kDefaultHeight = 17;

  // Asks the desktop to open the address; false when it could not.
  using UrlOpener = std::function<bool(const QUrl&)>;
  // Shows an error text to the user.
  using ErrorReporter = std::function<void(const QString& text)>;

  explicit LinkLabel(QWidget* parent = nullptr);
  ~LinkLabel() override;

  QString Text() const { return text_; }
  void SetText(const QString& text);
  QString URL() const { return url_; }
  void SetURL(const QString& url) { url_ = url; }
  bool Hover() const { return hover_; }
  // Turning hovering on or off while the mouse is over the label first
  // puts the label's own font back.
  void SetHover(bool on);
  QFont HoverFont() const { return hoverFont_; }
  void SetHoverFont(const QFont& font) { hoverFont_ = font; }
  // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);
  TextLayout Layout() const { return layout_; }
  void SetLayout(TextLayout layout);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  // A transparent label paints no background; an opaque one fills itself
  // with its palette's background colour.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  // True while HoverFont is in use.
  bool Hovering() const { return hovering_; }

  // Defaults: QDesktopServices::openUrl and a modal error box captioned
  // "Error". Empty functions restore the defaults.
  void SetUrlOpener(UrlOpener opener);
  void SetErrorReporter(ErrorReporter reporter);

  // What a click, Enter or Space does: open URL unless it is empty, report
  // a failure, then emit clicked.
  void Activate();

  // The size of the text (an empty text or a lone "&" measured as if a
  // blank followed), wrapped at the current width when WordWrap is on.
  QSize sizeHint() const override;

 signals:
  void clicked();
  // After the hover font has been put on / taken off.
  void mouseEntered();
  void mouseLeft();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  int DrawFlags() const;
  void AdjustBounds();

  QString text_;
  QString url_;
  bool hover_ = false;
  QFont hoverFont_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  TextLayout layout_ = TextLayout::Top;
  bool wordWrap_ = false;
  bool autoSize_ = true;
  bool transparent_ = true;
  UrlOpener opener_;
  ErrorReporter reportError_;

  // The label's own font while HoverFont is in use.
  QFont savedFont_;
  bool hovering_ = false;
  // A left press inside the label that its release may turn into a click.
  bool leftPressed_ = false;
};

}  // namespace kaz::ui
