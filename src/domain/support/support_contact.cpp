/*
 * Turns the stored support contacts into what a contact screen needs: hours in a language,
 * dialable digits, WhatsApp and mail links, and a prefilled message. The functions keep no state;
 * whatsappDigits prepares the number that whatsappUri inserts unchanged, and supportClinicCode the
 * code that supportMessage prints.
 */
#include "domain/support/support_contact.h"

#include "core/utils/digits.h"

namespace qiv {

const QStringList& SupportContact::keys() {
  // The order is fixed: toMap and merged match keys to fields by position.
  static const QStringList k{QStringLiteral("support_whatsapp"), QStringLiteral("support_phone"),
                             QStringLiteral("support_email"), QStringLiteral("support_hours_en"),
                             QStringLiteral("support_hours_fa")};
  return k;
}

std::vector<std::pair<QString, QString>> SupportContact::toMap() const {
  return {{keys()[0], whatsapp}, {keys()[1], phone}, {keys()[2], email}, {keys()[3], hoursEn}, {keys()[4], hoursFa}};
}

QString SupportContact::hours(bool persian) const {
  // Hours of nothing but spaces count as missing and lead to the other language.
  const QString asked = (persian ? hoursFa : hoursEn).trimmed();
  return asked.isEmpty() ? (persian ? hoursEn : hoursFa).trimmed() : asked;
}

// "0700 123 456" with country code "98" becomes "98700123456". A number with neither "+" nor a
// leading 0 is taken as already international.
std::optional<QString> whatsappDigits(const QString& raw, const QString& defaultCountryCode) {
  const QString t = latinDigits(raw).trimmed();
  QString d = digitsOnly(t);
  if (d.isEmpty()) return std::nullopt;
  if (!t.startsWith(u'+')) {
    // "00" is tested before "0"; otherwise "0098..." would lose one zero and gain a second country
    // code.
    if (d.startsWith(QStringLiteral("00"))) d = d.mid(2);
    else if (d.startsWith(u'0')) {
      if (defaultCountryCode.isEmpty()) return std::nullopt;
      d = defaultCountryCode + d.mid(1);
    }
  }
  // Also rejects what the steps above leave with a leading 0, such as "+0700123456".
  if (d.size() < 8 || d.size() > 15 || d.startsWith(u'0')) return std::nullopt;
  return d;
}

std::optional<QString> supportWhatsappDigitsOf(const SupportContact& contact) {
  return whatsappDigits(contact.whatsapp, QStringLiteral("98"));
}

namespace {
// Encoded as a URI component: A-Z a-z 0-9 - _ . ! ~ * ' ( ) kept.
QString component(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()")); }
}  // namespace

QUrl whatsappUri(const QString& digits, const QString& message) {
  return QUrl(QStringLiteral("https://wa.me/") + digits + QStringLiteral("?text=") + component(message),
              QUrl::StrictMode);
}

// Encoding turns an "&" in the text into "%26", so it cannot end the subject or body early.
QString mailtoUri(const QString& address, const QString& body, const QString& subject) {
  return QStringLiteral("mailto:") + address.trimmed() + QStringLiteral("?subject=") + component(subject) +
         QStringLiteral("&body=") + component(body);
}

QString supportClinicCode(const QString& clinicId) {
  const QString id = clinicId.trimmed();
  if (id.size() < 8 || id.contains(u':')) return {};
  return id.left(8).toUpper();
}

// `appLine` is called every time and must be set; the clinic builders are called only when there
// is a name or a code to show.
QString supportMessage(const SupportMessageWords& words, const SupportAbout& about) {
  QStringList lines{words.greeting, QString()};
  const QString name = about.clinicName.trimmed();
  if (!name.isEmpty()) lines << words.clinicLine(name);
  if (!about.clinicCode.isEmpty()) lines << words.clinicCodeLine(about.clinicCode);
  const QString version = about.appVersion.trimmed();
  lines << words.appLine(version.isEmpty() ? QStringLiteral("?") : version, about.platform, about.region) << QString()
        << words.question;
  return lines.join(u'\n') + u' ';
}

}  // namespace qiv
