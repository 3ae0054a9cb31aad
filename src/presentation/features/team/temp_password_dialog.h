#pragma once

#include <QDialog>

class QLabel;

namespace qiv {

class OrvaneButton;

// Shows a member's temporary password once. Only "Done" closes it; the
// password lives in this dialog alone.
class TempPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  TempPasswordDialog(const QString& label, const QString& password, QWidget* parent = nullptr);

  QString shownPassword() const;
  OrvaneButton* copyButton() const { return copy_; }
  OrvaneButton* doneButton() const { return done_; }
  void reject() override;

 private:
  QLabel* password_;
  OrvaneButton* copy_;
  OrvaneButton* done_;
};

}  // namespace qiv
