#pragma once
// FingerprintProperties: the "Fingerprint Properties" dialog. A group "Information" shows
// the fingerprint's file (read-only, borderless), its name for editing
// ("Artist's name - &Song title:") and its duration. "&Ok" (the default
// button) accepts; "&Cancel" and Escape reject.
//
// The dialog opens centred on the desktop with the focus in the name field
// and its text selected. It only shows and edits texts: the caller fills
// it, runs it and applies the name.
//
// Window thread only.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kaz::ui {

class FingerprintProperties : public QDialog {
  Q_OBJECT

 public:
  explicit FingerprintProperties(QWidget* parent = nullptr);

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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* fileField_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* durationText_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace kaz::ui
