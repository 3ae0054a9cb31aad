/*
 * Counts the worklist's entries by category and words its titles, rows and booking notes.
 * TriageLists::summary turns the loaded lists into a TriageSummary, whose total and active
 * categories both walk the one order given by all(). The text functions depend on their arguments
 * alone, with fa choosing Persian over English.
 */
#include "presentation/features/triage/triage_model.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/appointments/waitlist.h"
#include "presentation/features/waitlist/waitlist_text.h"

#include <QLocale>

namespace qiv {

namespace {}  // namespace

// This list sets the section order and also what is counted: a category left out of it would be
// missing from total() and activeCategories(), and isAllClear() could then be true with work
// waiting.
const QList<TriageCategory>& TriageSummary::all() {
  static const QList<TriageCategory> order{TriageCategory::unconfirmed, TriageCategory::overdueBalance,
                                           TriageCategory::overdueRecall, TriageCategory::gapFill};
  return order;
}

int TriageSummary::total() const {
  int sum = 0;
  for (TriageCategory c : all()) sum += countOf(c);
  return sum;
}

QList<TriageCategory> TriageSummary::activeCategories() const {
  QList<TriageCategory> out;
  for (TriageCategory c : all())
    if (countOf(c) > 0) out << c;
  return out;
}

TriageSummary TriageLists::summary() const {
  return TriageSummary({{TriageCategory::unconfirmed, int(unconfirmed.size())},
                        {TriageCategory::overdueBalance, int(balances.size())},
                        {TriageCategory::overdueRecall, int(recalls.size())},
                        {TriageCategory::gapFill, int(waitlist.size())}});
}

std::optional<QString> requestBookingNotes(const QString& reason, const QString& contactName,
                                           const QString& contactDetails, bool fromPublic, bool fa) {
  QStringList parts;
  const auto add = [&parts](const QString& text) {
    const QString t = text.trimmed();
    // Duplicates are compared after trimming and with case kept: a reason " Ali " and a contact
    // name "Ali" give one part, while "ali" would be added as a second.
    if (!t.isEmpty() && !parts.contains(t)) parts << t;
  };
  add(reason);
  if (fromPublic) {
    add(contactName);
    add(contactDetails);
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(listSeparator(fa));
}

QString triageSectionTitle(TriageCategory category, bool fa) {
  switch (category) {
    case TriageCategory::unconfirmed: return pick(fa, u"Confirmations", u"تأیید نوبت‌ها");
    case TriageCategory::overdueBalance:
      return pick(fa, u"Outstanding balances", u"مانده‌های پرداخت‌نشده");
    case TriageCategory::overdueRecall: return pick(fa, u"Recalls due", u"موعد مراجعه‌ها");
    case TriageCategory::gapFill: return pick(fa, u"Waitlist", u"فهرست انتظار");
  }
  return {};
}

QString recallOverdueText(qint64 days, bool fa) {
  // Zero and negative day counts both read as due today.
  if (days < 1) return pick(fa, u"Due today", u"سررسید امروز");
  // QLocale picks the digits and groups thousands, so 1200 days reads "1,200" in English.
  const QString number = (fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English)).toString(days);
  if (fa) return number + QStringLiteral(" روز عقب‌افتاده");
  if (days == 1) return QStringLiteral("Overdue by 1 day");
  return QStringLiteral("Overdue by ") + number + QStringLiteral(" days");
}

QString waitlistRowText(const WaitlistEntry& entry, bool fa) {
  QList<std::optional<QString>> parts;
  if (entry.urgent) parts << pick(fa, u"Urgent", u"فوری");
  // A public request's reason is cut to the limit for outside text before it is isolated, so a
  // long one cannot flood the row. Other reasons keep their full length and lose their direction
  // controls.
  parts << (entry.fromPublic ? isolatedText(QStringView(entry.reason).left(kOutsideTextLimit))
                             : withoutBidiControls(entry.reason));
  if (entry.preferredDate) parts << AppDate::formatFor(requestedDay(*entry.preferredDate), fa);
  if (entry.fromPublic && entry.contactInfo) parts << contactText(*entry.contactInfo);
  const QString text = joinParts(parts, fa);
  // A row's subtitle is not left blank when no part yields text.
  return text.isEmpty() ? pick(fa, u"Waitlist", u"فهرست انتظار") : text;
}

}  // namespace qiv
