/*
 * Turns channel codes, instants, message bodies and the active channel into the texts the
 * communication log displays. The functions keep no state between calls: the language comes in as
 * `fa`, and an unknown channel code still gets a label.
 */
#include "presentation/features/communication/communication_texts.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"

#include <QLocale>
#include <QRegularExpression>

namespace qiv {

namespace {}  // namespace

QString communicationChannelLabel(bool fa, const QString& code) {
  if (code == u"email") return pick(fa, u"Email", u"ایمیل");
  if (code == u"telegram") return pick(fa, u"Telegram", u"تلگرام");
  if (code == u"sms") return pick(fa, u"SMS", u"پیامک");
  return pick(fa, u"Notification", u"اعلان");
}

QString communicationSentAt(bool fa, const DateTime& instant, bool weekday) {
  const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
  const MoneyContext money(fa);
  // The locale's short time format may bring its own digits, so localDigits() is applied to the
  // finished text.
  const QString time = money.localDigits(locale.toString(ClinicClock::timeOf(instant), QLocale::ShortFormat));
  return money.joinParts({AppDate::formatAtFor(instant, fa, weekday), time});
}

// Blank lines are only noted, and one empty line is added when the next text line arrives. A body
// of "", "Hi", "", "", "Bye", "" gives "Hi", "", "Bye": the blank at the end is never written out.
QStringList communicationBodyLines(const QString& body) {
  static const QRegularExpression breaks(QStringLiteral("\r?\n"));
  QStringList out;
  bool blankPending = false;
  for (const QString& raw : body.split(breaks)) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
      // A blank line counts only after some text, which drops those at the start.
      blankPending = !out.isEmpty();
      continue;
    }
    if (blankPending) out.append(QString());
    blankPending = false;
    out.append(line);
  }
  return out;
}

QString communicationEmptySubtitle(bool fa, PatientChannel channel, bool clinicWide) {
  switch (channel) {
    case PatientChannel::sms:
      return clinicWide
                 ? pick(
                       fa, u"SMS messages to your patients are logged here.",
                       u"پیامک‌هایی که به بیماران می‌فرستید اینجا ثبت می‌شود.")
                 : pick(fa, u"SMS messages to this patient are logged here.",
                        u"پیامک‌های این بیمار اینجا ثبت می‌شود.");
    case PatientChannel::telegram:
      return clinicWide ? pick(fa, u"Telegram messages to your patients are logged here.",
                               u"پیام‌های تلگرام بیماران اینجا ثبت می‌شود.")
                        : pick(fa, u"Telegram messages to this patient are logged here.",
                               u"پیام‌های تلگرام این بیمار اینجا ثبت می‌شود.");
    // Email shares the closing text, which names notifications as well.
    case PatientChannel::email: break;
  }
  return clinicWide
             ? pick(fa, u"Emails and notifications to your patients are logged here.",
                    u"ایمیل‌ها و اعلان‌های بیماران اینجا ثبت می‌شود.")
             : pick(fa, u"Emails and notifications to this patient are logged here.",
                    u"ایمیل‌ها و اعلان‌های این بیمار اینجا ثبت می‌شود.");
}

}  // namespace qiv
