#pragma once
// FingerprintProperties: the "Fingerprint Properties" dialog. A group "Information" shows
// the fingerprint's file (read-only, borderless), its name for editing
// ("Artist's name - &Song title:") and its duration. "&Ok" (the default
// button) accepts; "&Cancel" and Escape reject.
//
// The dialog opens centred on the desktop with the focus in the name field
// and its text selected. It only shows and edits texts: the caller fills
// it, runs it and applies the name — through the applier, when one is set,
// so that a refused name keeps the dialog open with what was typed.
//
// Window thread only.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kaz::ui {

class FingerprintProperties : public QDialog {
  Q_OBJECT

 public:
  // Applies the name on "&Ok"; false when it was refused (the applier has
  // said why), which keeps the dialog open.
  using Applier = std::function<bool(const QString& name)>;

  explicit FingerprintProperties(QWidget* parent = nullptr);

  // "&Ok" closes the dialog confirmed only once the applier took the name;
  // after a refusal the name field keeps the typed text, selected, with the
  // focus, so that the user corrects it or cancels.
  void SetApplier(Applier applier) { applier_ = std::move(applier); }

  void SetFileName(const QString& path);
  void SetClipName(const QString& name);
  void SetDuration(const QString& duration);
  // The name field's text as the user left it.
  QString ClipName() const;

  QLineEdit* FileField() const { return fileField_; }
  QLineEdit* NameField() const { return nameField_; }
  QLabel* DurationText() const { return durationText_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Applier applier_;
  QLineEdit* fileField_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* durationText_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace kaz::ui
