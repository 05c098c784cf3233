#include "ui/tolvane_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "app/program_services.h"
#include "app/settings_store.h"
#include "app/tolvane_service.h"
#include "ui/widget_message_box.h"

namespace kaz::ui {

namespace {

// Marks the two controls whose interfaces are made here (the toolkit keeps
// the first interface it made for a widget, so the mark comes first).
constexpr char kAccessibleProperty[] = "kazTolvaneAccessible";
constexpr char kToggleMark[] = "toggle";
constexpr char kValueMark[] = "value";

// The switch as a screen reader should hear it: a button that stays pressed
// while on. The toolkit would call a checkable button a check box; here it
// stays a button with the checked and pressed states of a toggle button,
// and its actions press (toggle) it. Changes of the checked state are
// reported by the button itself.
class ToggleAccessible : public QAccessibleWidget {
 public:
  explicit ToggleAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const auto* button = static_cast<const QPushButton*>(widget());
    s.checkable = true;
    s.checked = button->isChecked();
    s.pressed = button->isChecked() || button->isDown();
    return s;
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::pressAction()
                                            << QAccessibleActionInterface::toggleAction();
  }
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction()) {
      auto* button = static_cast<QPushButton*>(widget());
      if (button->isEnabled()) button->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

// The expiration value: named by what it is, its shown text as its value
// and, read-only, its text. A label with a name of its own would otherwise
// hide what it shows from a screen reader.
class ValueAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ValueAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Shown();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString shown = Shown();
    if (startOffset < 0 || endOffset < startOffset || startOffset > shown.size()) return {};
    return shown.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = offset;
    *endOffset = offset;
    return {};
  }

 private:
  QString Shown() const { return static_cast<const QLabel*>(widget())->text(); }
};

QAccessibleInterface* PanelAccessibleFactory(const QString& key, QObject* object) {
  const QString mark = object->property(kAccessibleProperty).toString();
  if (mark == QLatin1String(kToggleMark) && key == QLatin1String(QPushButton::staticMetaObject.className()))
    return new ToggleAccessible(static_cast<QPushButton*>(object));
  if (mark == QLatin1String(kValueMark) && key == QLatin1String(QLabel::staticMetaObject.className()))
    return new ValueAccessible(static_cast<QLabel*>(object));
  return nullptr;
}

QString Count(std::int64_t count, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

}  // namespace

const QString TolvanePanel::kClearQuestion =
    QStringLiteral("Clear the Tolvane cache? The sound heard so far is forgotten; the unnamed fingerprints stay.");

TolvanePanel::TolvanePanel(QWidget* parent) : QWidget(parent) {
  // In the order a user goes through them, which is also the tab order:
  // the switch, how it is scheduled, then the cache.
  static std::once_flag factoryInstalled;
  std::call_once(factoryInstalled, [] { QAccessible::installFactory(&PanelAccessibleFactory); });
  toggle_ = new QPushButton;
  toggle_->setProperty(kAccessibleProperty, QLatin1String(kToggleMark));
  toggle_->setParent(this);
  toggle_->setText(tr("Tolvane"));
  toggle_->setCheckable(true);
  toggle_->setAccessibleName(tr("Tolvane"));
  toggle_->setToolTip(tr("Find sound clips that recur in the input and offer them as unnamed fingerprints"));
  schedule_ = new QCheckBox(tr("Tolvane scheduling enabled"), this);
  schedule_->setToolTip(tr("Only the hours marked in the preferences' Tolvane schedule take part"));
  expirationCaption_ = new QLabel(tr("Expiration time for cached data: "), this);
  expirationValue_ = new QLabel;
  expirationValue_->setProperty(kAccessibleProperty, QLatin1String(kValueMark));
  expirationValue_->setParent(this);
  expirationValue_->setText(QStringLiteral("-"));
  expirationValue_->setTextFormat(Qt::PlainText);
  // A screen reader reads the label under what it is, its text as the value.
  expirationValue_->setAccessibleName(tr("Expiration time for cached data"));
  clear_ = new QPushButton(tr("Clear cache"), this);
  clear_->setToolTip(tr("Forget the sound heard so far; the unnamed fingerprints stay"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(toggle_);
  layout->addWidget(schedule_);
  layout->addStretch(1);
  layout->addWidget(expirationCaption_);
  layout->addWidget(expirationValue_);
  layout->addWidget(clear_);

  // clicked, not toggled: only the user's click is a change of the setting;
  // Refresh sets the check states without one.
  connect(toggle_, &QPushButton::clicked, this, &TolvanePanel::SwitchTolvane);
  connect(schedule_, &QCheckBox::clicked, this, &TolvanePanel::SwitchSchedule);
  connect(clear_, &QPushButton::clicked, this, &TolvanePanel::ClearCache);

  // Nothing to switch before the services are there.
  toggle_->setEnabled(false);
  schedule_->setEnabled(false);
  clear_->setEnabled(false);
  Refresh();
}

QString TolvanePanel::DurationText(double seconds) {
  // Whole seconds, rounded down; two units at most.
  const std::int64_t total = seconds > 0 ? static_cast<std::int64_t>(std::floor(seconds)) : 0;
  const std::int64_t hours = total / 3600;
  const std::int64_t minutes = total % 3600 / 60;
  const std::int64_t rest = total % 60;
  if (hours > 0) {
    const QString text = Count(hours, "hour", "hours");
    return minutes > 0 ? text + QLatin1Char(' ') + Count(minutes, "minute", "minutes") : text;
  }
  if (minutes > 0) {
    const QString text = Count(minutes, "minute", "minutes");
    return rest > 0 ? text + QLatin1Char(' ') + Count(rest, "second", "seconds") : text;
  }
  return Count(rest, "second", "seconds");
}

QString TolvanePanel::CachedText(double seconds) {
  if (!(seconds > 0)) return tr("Cached: nothing");
  if (seconds < 1) return tr("Cached: less than a second of sound");
  return tr("Cached: %1 of sound").arg(DurationText(seconds));
}

void TolvanePanel::Attach(ProgramServices& services) {
  services_ = &services;
  toggle_->setEnabled(true);
  schedule_->setEnabled(true);
  if (TolvaneService* tolvane = services.Tolvane()) {
    const QString before = expirationValue_->text();
    expirationValue_->setText(DurationText(tolvane->ExpirySeconds()));
    // The label keeps its name, so the toolkit tells of no change itself.
    QAccessibleTextUpdateEvent changed(expirationValue_, 0, before, expirationValue_->text());
    QAccessible::updateAccessibility(&changed);
    connect(tolvane, &TolvaneService::cacheChanged, this, &TolvanePanel::Refresh, Qt::UniqueConnection);
  }
  Refresh();
}

void TolvanePanel::Refresh() {
  const TolvaneService* tolvane = services_ ? services_->Tolvane() : nullptr;
  if (services_) {
    const SettingsModel& settings = services_->Settings().Model();
    // setChecked reports the state to a screen reader when it changes.
    if (toggle_->isChecked() != settings.tolvane) toggle_->setChecked(settings.tolvane);
    if (schedule_->isChecked() != settings.tolvaneScheduled) schedule_->setChecked(settings.tolvaneScheduled);
  }
  const double cached = tolvane ? tolvane->CachedSeconds() : 0.0;
  clear_->setEnabled(cached > 0);
  const QString text = CachedText(cached);
  if (text == cachedText_) return;
  cachedText_ = text;
  setToolTip(text);
  expirationValue_->setToolTip(text);
  expirationValue_->setAccessibleDescription(text);
  emit cachedTextChanged(text);
}

void TolvanePanel::SwitchTolvane(bool on) {
  if (services_) services_->SetTolvane(on);
  Refresh();
}

void TolvanePanel::SwitchSchedule(bool on) {
  if (services_) services_->SetTolvaneScheduled(on);
  Refresh();
}

void TolvanePanel::ClearCache() {
  if (!services_ || !services_->Tolvane()) return;
  if (!Ask(kClearQuestion)) return;
  // The question may have outlived the services (the window closed meanwhile).
  if (TolvaneService* tolvane = services_ ? services_->Tolvane() : nullptr) tolvane->ClearCache();
}

bool TolvanePanel::Ask(const QString& question) {
  if (asker_) return asker_(question);
  // Forgetting a day of sound cannot be undone: No is the default.
  return QMessageBox::question(window(), QString::fromLatin1(WidgetMessageBox::kCaption), question,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace kaz::ui
