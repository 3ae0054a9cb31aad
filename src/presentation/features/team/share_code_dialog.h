#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QRect>
#include <functional>
#include <optional>

class QLabel;

namespace qiv {

class OrvaneButton;
class QrCodeView;

// Hands a text to the desktop's sharing, anchored at `origin` where the
// platform wants an anchor.
using TeamShare = std::function<QCoro::Task<>(QString text, std::optional<QRect> origin)>;

// Shows a new invite code once, with its QR code, to copy or share. Only
// "Done" closes it: the code is not shown again anywhere.
class ShareCodeDialog : public QDialog {
  Q_OBJECT
 public:
  // `share` none: the code's text is copied and a notice says so.
  ShareCodeDialog(QString code, DateTime expiresAt, QString clinicName, TeamShare share = {},
                  QWidget* parent = nullptr);

  // The text handed to the sharing: the clinic's name isolated, the code left to right.
  static QString shareText(bool fa, const QString& clinicName, const QString& code, const QString& until);

  QString shownCode() const;
  QrCodeView* qrCode() const { return qr_; }
  OrvaneButton* copyButton() const { return copy_; }
  OrvaneButton* shareButton() const { return share_; }
  OrvaneButton* doneButton() const { return done_; }
  void reject() override;

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  QCoro::Task<> shareNow();

  QString code_;
  DateTime expiresAt_;
  QString clinicName_;
  TeamShare shareAction_;
  QLabel* codeLabel_;
  QrCodeView* qr_;
  QLabel* title_ = nullptr;
  QLabel* once_ = nullptr;
  QLabel* how_ = nullptr;
  OrvaneButton* copy_ = nullptr;
  OrvaneButton* share_ = nullptr;
  OrvaneButton* done_ = nullptr;
};

}  // namespace qiv
