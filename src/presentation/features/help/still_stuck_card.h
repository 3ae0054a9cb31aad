#pragma once

#include "presentation/features/help/support_reach.h"

#include <QWidget>

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// "Still stuck?" at the end of a guide or the help centre: WhatsApp with the
// prefilled message when a number is configured, and (where the screen asks)
// the way to the help and support page. Nothing in patient mode, and nothing
// without a number where there is no link to offer.
class StillStuckCard : public QWidget {
  Q_OBJECT
 public:
  StillStuckCard(SupportReach reach, bool showSupportLink, QWidget* parent = nullptr);

  OrvaneButton* whatsappButton() const { return whatsapp_; }
  OrvaneButton* supportButton() const { return support_; }
  const QString& appVersion() const { return version_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> loadVersion();
  void retext();

  SupportReach reach_;
  bool showSupportLink_;
  SupportContact contact_;
  QString version_;
  ThemedLabel* title_;
  ThemedLabel* text_;
  OrvaneButton* whatsapp_;
  OrvaneButton* support_;
};

}  // namespace qiv
