#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// The ways to reach the support team, from the backend's remote client
// configuration and kept on the device; the app holds none of its own.
struct SupportContact {
  QString whatsapp;
  QString phone;
  QString email;
  QString hoursEn;
  QString hoursFa;

  static const QStringList& keys();  // "support_whatsapp", ... in field order
  // The five values under their keys, in that order.
  std::vector<std::pair<QString, QString>> toMap() const;
  // Each field the map's entry when it has the key (an empty one clears it),
  // else as it was; every field trimmed.
  template <typename Map>
  SupportContact merged(const Map& map) const {
    SupportContact next = *this;
    QString* fields[] = {&next.whatsapp, &next.phone, &next.email, &next.hoursEn, &next.hoursFa};
    for (int i = 0; i < 5; ++i) {
      if (map.contains(keys()[i])) *fields[i] = map.value(keys()[i]);
      *fields[i] = fields[i]->trimmed();
    }
    return next;
  }
  // The hours of the language, else the other language's.
  QString hours(bool persian) const;
  friend bool operator==(const SupportContact&, const SupportContact&) = default;
};

// The international digits of a WhatsApp number (8 to 15, no leading 0):
// Persian digits read, "00" dropped, a trunk 0 replaced by the country code.
std::optional<QString> whatsappDigits(const QString& raw, const QString& defaultCountryCode);
// Voze's calling code, "98".
std::optional<QString> supportWhatsappDigitsOf(const SupportContact& contact);
QUrl whatsappUri(const QString& digits, const QString& message);
QString mailtoUri(const QString& address, const QString& body, const QString& subject);
// The clinic code support asks for: the id's first 8 characters in upper
// case; empty for a pending clinic (an id with ":") or a short one.
QString supportClinicCode(const QString& clinicId);

// What a prefilled message to support tells: which clinic and which app.
struct SupportAbout {
  QString clinicName;
  QString clinicCode;
  QString appVersion;
  QString platform = QStringLiteral("Windows");
  QString region;
};
// The words of a support message in one language (the line builders are
// the localizations' supportMessageClinic, ...Code and ...App).
struct SupportMessageWords {
  QString greeting;
  std::function<QString(const QString& name)> clinicLine;
  std::function<QString(const QString& code)> clinicCodeLine;
  std::function<QString(const QString& version, const QString& platform, const QString& region)> appLine;
  QString question;
};
// The greeting, the clinic's lines, the app line ("?" for an unknown
// version) and the question, one per line, a space after the last.
QString supportMessage(const SupportMessageWords& words, const SupportAbout& about);

}  // namespace qiv
