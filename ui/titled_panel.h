#pragma once
// TitledPanel: a container drawn as a rounded title bar with a horizontal colour
// gradient, a caption, an optional icon and an owner-drawn symbol, above a
// framed body with rounded lower corners. Child widgets sit in the body: the
// contents margins are kept at (BorderWidth, TitleHeight + BorderWidth,
// BorderWidth, BorderWidth), so a layout set on the panel places its widgets
// there.
//
// Toggling (a click on the title while focused, Enter, Space) never changes
// the panel's height: it raises OnCollapse or OnExpand, and an owner that
// wants the panel to fold calls CollapseNow / ExpandNow from those handlers,
// moving its other widgets by ContentHeight.
//
// The panel counts as expanded whenever its height differs from TitleHeight.
//
// Window thread only. Handlers are called from event handlers and must not
// throw.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

namespace kaz::ui {

class TitledPanel : public QWidget {
  Q_OBJECT

 public:
  // Size of a panel before its owner sizes it; its height is also the first
  // remembered expanded height.
  static constexpr int kCreationWidth = 200;
  static constexpr int kCreationHeight = 120;

  explicit TitledPanel(QWidget* parent = nullptr);
  ~TitledPanel() override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QFont CaptionFont() const { return captionFont_; }
  void SetCaptionFont(const QFont& font);
  // The colour half of the caption font; black unless set.
  QColor CaptionColor() const { return captionColor_; }
  void SetCaptionColor(const QColor& color);
  QPixmap Icon() const { return icon_; }
  void SetIcon(const QPixmap& icon);
  int IconLeft() const { return iconLeft_; }
  void SetIconLeft(int x);
  int IconTop() const { return iconTop_; }
  void SetIconTop(int y);
  // Top-left corner of the caption's text cell within the title.
  int BorderLeft() const { return borderLeft_; }
  void SetBorderLeft(int x);
  int BorderTop() const { return borderTop_; }
  void SetBorderTop(int y);

  QColor ColorLeft() const { return colorLeft_; }
  void SetColorLeft(const QColor& color);
  QColor ColorRight() const { return colorRight_; }
  void SetColorRight(const QColor& color);
  // The body's colour.
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  // What shows outside the rounded corners; the button face colour of the
  // palette at creation unless set.
  QColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(const QColor& color);
  QColor FrameColor() const { return frameColor_; }
  void SetFrameColor(const QColor& color);

  int TitleHeight() const { return titleHeight_; }
  // Also lays the children out again. Setting the current height makes the
  // panel collapsed; no handler is called.
  void SetTitleHeight(int height);
  int RoundRadius() const { return roundRadius_; }
  // Negative radii count as 0 (no rounded corners).
  void SetRoundRadius(int radius);
  bool SeparationLine() const { return separationLine_; }
  void SetSeparationLine(bool on);
  bool StraightSeparation() const { return straightSeparation_; }
  void SetStraightSeparation(bool on);
  int BorderWidth() const { return borderWidth_; }
  // Also lays the children out again.
  void SetBorderWidth(int width);

  bool Expanded() const { return height() != titleHeight_; }

  // A tab stop by default; a panel that is not one still takes the focus
  // when clicked.
  bool TabStop() const { return (focusPolicy() & Qt::TabFocus) != 0; }
  void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus); }

  // Empty handlers count as not assigned.
  void SetOnExpand(std::function<void()> handler) { onExpand_ = std::move(handler); }
  void SetOnCollapse(std::function<void()> handler) { onCollapse_ = std::move(handler); }
  // Draws the owner's symbol into the title image; x, y is where the symbol's
  // 16 by 16 box starts (24 pixels left of the right edge, centred
  // vertically).
  void SetOnPaintTitle(std::function<void(QPainter&, int x, int y)> handler);

  // If expanded: remembers the height as the expanded height, then raises
  // OnCollapse if assigned.
  void Collapse();
  // If collapsed and OnExpand is assigned: raises it.
  void Expand();
  void Toggle();
  // Set the height to TitleHeight / to the remembered expanded height. When
  // the owner has fixed the panel's height (minimum equal to maximum) the
  // fixed height moves with it, so that a parent layout follows; otherwise
  // the panel is resized.
  void CollapseNow();
  void ExpandNow();
  // The height the body has, or had before the panel was collapsed.
  int ContentHeight() const;

  // Corner image k (0 to 9) of the strip, RoundRadius square; a null image
  // when the radius is 0 or k is out of range.
  QImage CornerImage(int k) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void BuildCorners();
  void BuildTitleImage();
  void FlagRebuild();
  void ApplyMargins();
  void NoteExpandedState();
  void SetHeightKeepingConstraints(int height);

  QString caption_;
  QFont captionFont_;
  QColor captionColor_{Qt::black};
  QPixmap icon_;
  int iconLeft_ = 0;
  int iconTop_ = 0;
  int borderLeft_ = 10;
  int borderTop_ = 10;
  QColor colorLeft_;
  QColor colorRight_;
  QColor color_;
  QColor backgroundColor_;
  QColor frameColor_;
  int titleHeight_ = 30;
  int roundRadius_ = 8;
  bool separationLine_ = false;
  bool straightSeparation_ = false;
  int borderWidth_ = 8;

  std::function<void()> onExpand_;
  std::function<void()> onCollapse_;
  std::function<void(QPainter&, int, int)> onPaintTitle_;

  int expandedHeight_ = kCreationHeight;
  bool rebuildTitle_ = true;
  bool expandedAtBuild_ = true;
  // Set when a left-button press is what gave the panel the focus: that
  // press only focuses, it must not toggle.
  bool focusedByPress_ = false;
  bool lastReportedExpanded_ = true;
  QImage title_;
  // RoundRadius wide, 10 x RoundRadius high; image k starts at row k x R.
  QImage corners_;
};

}  // namespace kaz::ui
