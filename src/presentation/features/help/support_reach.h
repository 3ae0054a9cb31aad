#pragma once

#include "domain/support/support_contact.h"

#include <QCoro/QCoroTask>
#include <functional>

class QWidget;

namespace qiv {

class AppLocalizations;

// How the help screens reach a person on the support team; given by the
// composition root.
struct SupportReach {
  // The app's version; empty when it cannot be learned.
  std::function<QCoro::Task<QString>()> appVersion;
  // Opens a link in an outside program (browser, mail, WhatsApp); false when nothing did.
  std::function<bool(const QUrl&)> open;
  // The contact values stored on this device; none: the empty contact.
  std::function<SupportContact()> contact;
  // A patient holds the app: no way out to support is offered.
  std::function<bool()> patientMode;
  // The signed-in clinic's name and its code (empty for a pending clinic).
  std::function<QString()> clinicName;
  std::function<QString()> clinicCode;
};

SupportMessageWords supportWordsOf(const AppLocalizations& words);
SupportAbout supportAboutOf(const SupportReach& reach, bool persian, const QString& version);
// WhatsApp with the prefilled message; when it does not open, the number is
// copied and the notice over `context` says so.
void openSupportWhatsapp(QWidget* context, const SupportReach& reach, const QString& digits, const QString& version);

}  // namespace qiv
