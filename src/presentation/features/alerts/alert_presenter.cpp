/*
 * Builds the words, colours and icons for an alert from its kind, label and loosely typed JSON
 * arguments, in Persian or English. The public functions switch on the kind and hand the longer
 * texts to helpers in the unnamed namespace. Those helpers read arguments through argOf() and the
 * typed readers textOf(), countOf() and dateOf(), which turn a missing or wrongly typed value into
 * an empty result or 0 instead of failing. Each body then picks a shorter wording when a name,
 * date or reason is absent. No state is kept between calls, but dates are compared with the
 * clinic's current day, so a text can change overnight.
 */
#include "presentation/features/alerts/alert_presenter.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/urgency_reason.h"
#include "l10n/app_localizations.h"
#include "presentation/shared/records/interview_reason_texts.h"
#include "uikit/theme/orvane_colors.h"

#include <QLocale>
#include <cmath>

namespace qiv {

namespace {

// Returns a shared null value when args is not an object or lacks the key, so callers can test the
// type without looking for the key first. The contains() test is needed because operator[] on a
// const object requires the key to exist. The reference otherwise points into the alert, which
// must outlive it.
const Json& argOf(const Alert& a, const char* key) {
  static const Json none;
  return a.args.is_object() && a.args.contains(key) ? a.args[key] : none;
}

// Only a JSON string counts: the number 5 gives nullopt, not "5". An empty string is returned as
// present, which is why callers trim the text and test it again.
std::optional<QString> textOf(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return QString::fromStdString(v.get<std::string>());
}

// An integer unchanged, another number cut toward zero, anything else 0.
qint64 countOf(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number()) {
    const double d = v.get<double>();
    // Casting a NaN or an infinity to an integer is undefined, so both become 0 first. Among
    // ordinary values 2.9 gives 2 and -2.9 gives -2.
    return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
  }
  return 0;
}

// A missing key, a value that is not a string and text that cannot be parsed all end as nullopt,
// so callers have a single case to handle.
std::optional<DateTime> dateOf(const Json& v) {
  const auto text = textOf(v);
  return text ? DateTime::tryParse(*text) : std::nullopt;
}

QString trimmedLabel(const Alert& a) { return a.label.trimmed(); }
bool blank(const Alert& a) { return trimmedLabel(a).isEmpty(); }
// The alert's subject between isolates; empty for a blank label.
QString nameOf(const Alert& a) { return isolatedText(trimmedLabel(a)); }
QString itemName(bool fa, const Alert& a) {
  return blank(a) ? pick(fa, u"Unnamed item", u"قلم بی‌نام") : trimmedLabel(a);
}

QString sepOf(bool fa) { return MoneyContext(fa).sep(); }

std::optional<QString> dayOf(bool fa, const Json& v) {
  const auto d = dateOf(v);
  if (!d) return std::nullopt;
  return AppDate::formatFor(*d, fa);
}

// The locale follows the language of the text and not the system's settings, so an English alert
// shows "9:30 AM" on a Persian desktop too. The Persian text also passes through faDigits() so
// that its digits match the rest of the sentence.
QString clockText(bool fa, const QTime& time) {
  if (fa) return faDigits(QLocale(QLocale::Persian, QLocale::Iran).toString(time, QLocale::ShortFormat));
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QLocale::ShortFormat);
}

// The clinic's day and time of an instant: "Mar 4, 2025 · 9:30 AM".
std::optional<QString> slotOf(bool fa, const Json& v) {
  // Without a readable date there is no slot at all, not even a partial one. Callers use that to
  // choose a wording that mentions no time.
  const auto d = dateOf(v);
  if (!d) return std::nullopt;
  return AppDate::formatAtFor(*d, fa) + sepOf(fa) + clockText(fa, ClinicClock::timeOf(*d));
}

QString numberOf(const AppLocalizations& t, qint64 n) { return t.number(n); }

QString lowStockTitle(bool fa, const Alert& a) {
  const Json& q = argOf(a, "quantity");
  // Being out of stock needs a real number of zero or less, so a missing quantity reads as running
  // low. The raw value is tested, not the one cut by countOf(): 0.5 is still running low.
  const bool out = q.is_number() && q.get<double>() <= 0;
  const QString name = isolatedText(itemName(fa, a));
  if (out) return name + pick(fa, u" is out of stock", u" تمام شده است");
  return name + pick(fa, u" is running low", u" رو به اتمام است");
}

QString lowStockBody(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  const QString q = numberOf(t, countOf(argOf(a, "quantity")));
  const QString r = numberOf(t, countOf(argOf(a, "reorderLevel")));
  const QString unit = textOf(argOf(a, "unit")).value_or(QString()).trimmed();
  // The unit appears only when it has visible text, so no empty brackets are left. A quantity of
  // 3, a reorder level of 10 and the unit "box" give "3 left (box) · reorder at 10"; without the
  // unit it is "3 left · reorder at 10".
  if (!unit.isEmpty()) {
    if (fa) return q + u' ' + isolatedText(unit) + QStringLiteral(" باقی مانده، نقطهٔ سفارش: ") + r;
    return q + QStringLiteral(" left (") + isolatedText(unit) + QStringLiteral(") · reorder at ") + r;
  }
  if (fa) return q + QStringLiteral(" باقی مانده، نقطهٔ سفارش: ") + r;
  return q + QStringLiteral(" left · reorder at ") + r;
}

QString cancelledBody(bool fa, const Alert& a) {
  const auto slot = slotOf(fa, argOf(a, "startIso"));
  // The label and the slot can each be missing. Whichever is left stands alone without a
  // separator, and when both are missing the body is empty. A label on its own needs no isolates,
  // since no other text stands beside it.
  if (!slot) return trimmedLabel(a);
  if (blank(a)) return *slot;
  return nameOf(a) + sepOf(fa) + *slot;
}

// "Op 1 · Tue 12 May, 10:30 — Sara Zand and Ali Rad"
QString doubleBookedBody(bool fa, const Alert& a) {
  // Collected in a list so that the separator appears only between parts that exist: a missing
  // chair or time leaves no stray mark.
  QStringList parts;
  // The chair in the screen's digits, as every screen writes a chair.
  if (!trimmedLabel(a).isEmpty()) parts << isolatedText(MoneyContext(fa).localDigits(trimmedLabel(a)));
  if (const auto slot = slotOf(fa, argOf(a, "startIso"))) parts << *slot;
  QString out = parts.join(sepOf(fa));
  const QString first = textOf(argOf(a, "first")).value_or(QString()).trimmed();
  const QString second = textOf(argOf(a, "second")).value_or(QString()).trimmed();
  // The names are shown only as a pair. With one of them missing the sentence could not say who
  // clashes with whom, so the body keeps just the chair and the time.
  if (!first.isEmpty() && !second.isEmpty())
    out += QStringLiteral(" — ") + isolatedText(first) + pick(fa, u" and ", u" و ") + isolatedText(second);
  return out;
}

QString urgentRequestBody(bool fa, const Alert& a) {
  const QString reason = textOf(argOf(a, "reason")).value_or(QString()).trimmed();
  QString detail;
  // Remembers where the detail came from. A reason is free text and needs isolates when it is put
  // in a sentence, while the waiting phrase is already written in the reader's language.
  bool detailIsReason = false;
  if (!reason.isEmpty()) {
    detail = reason;
    // A reason takes precedence over the waiting time, which is read only when no reason was
    // given.
    detailIsReason = true;
  } else if (const auto slot = slotOf(fa, argOf(a, "waitingSinceIso"))) {
    detail =
        fa ? QStringLiteral("از ") + *slot + QStringLiteral(" در انتظار") : QStringLiteral("waiting since ") + *slot;
  }
  if (blank(a)) {
    if (!detail.isEmpty()) return detailIsReason ? isolatedText(detail) : detail;
    // Reached when there is no label, no reason and no readable waiting time, so the body still
    // says something.
    return pick(fa, u"Someone is waiting on the list", u"کسی در فهرست انتظار است");
  }
  if (detail.isEmpty()) return trimmedLabel(a);
  return nameOf(a) + sepOf(fa) + (detailIsReason ? isolatedText(detail) : detail);
}

bool labCaseOverdue(const Alert& a) {
  const Json& flag = argOf(a, "overdue");
  // Only a true flag settles the matter. A false, missing or wrongly typed flag falls through to
  // the date, so a case can become overdue as days pass without its arguments changing.
  if (flag.is_boolean() && flag.get<bool>()) return true;
  const auto expected = dateOf(argOf(a, "expectedIso"));
  if (!expected) return false;
  const DateTime::Fields f = expected->fields();
  // Only the calendar day counts, so a time of day in the argument cannot matter, and the
  // comparison is strict. A case expected on 4 March is not overdue on 4 March but is on 5 March.
  return DateTime::local(f.year, f.month, f.day).isBefore(ClinicClock::today());
}

QString labCaseBody(bool fa, const Alert& a) {
  const auto s = slotOf(fa, argOf(a, "appointmentIso"));
  const auto d = dayOf(fa, argOf(a, "expectedIso"));
  // Each wording below uses both the visit's slot and the due day, so without either one only the
  // label is returned, which may be empty.
  if (!s || !d) return trimmedLabel(a);
  const QString name = nameOf(a);
  // alertTitle() asks the same helper, so the title and the body agree on whether the case is
  // overdue or merely going to be late.
  if (labCaseOverdue(a)) {
    if (!blank(a)) {
      if (fa)
        return QStringLiteral("نوبت ") + name + u' ' + *s + QStringLiteral(" است، کار قرار بود ") + *d +
               QStringLiteral(" برگردد و هنوز در لابراتوار است");
      return name + QStringLiteral(" is booked for ") + *s + QStringLiteral(", but the case was due back ") + *d +
             QStringLiteral(" and is still at the lab");
    }
    if (fa)
      return QStringLiteral("نوبت ") + *s + QStringLiteral(" است، کار قرار بود ") + *d +
             QStringLiteral(" برگردد و هنوز در لابراتوار است");
    return QStringLiteral("Booked for ") + *s + QStringLiteral(", but the case was due back ") + *d +
           QStringLiteral(" and is still at the lab");
  }
  if (!blank(a)) {
    if (fa)
      return QStringLiteral("نوبت ") + name + u' ' + *s + QStringLiteral(" است، ولی کار تا ") + *d +
             QStringLiteral(" برنمی‌گردد");
    return name + QStringLiteral(" is booked for ") + *s + QStringLiteral(", but the case is not due back until ") + *d;
  }
  if (fa)
    return QStringLiteral("نوبت ") + *s + QStringLiteral(" است، کار تا ") + *d +
           QStringLiteral(" برنمی‌گردد");
  return QStringLiteral("Booked for ") + *s + QStringLiteral(", case not due back until ") + *d;
}

// The day of the unconfirmed visits when it is not the clinic's tomorrow.
std::optional<DateTime> unconfirmedLaterDay(const Alert& a) {
  const auto d = dateOf(argOf(a, "dateIso"));
  // No readable date means nullopt, which both callers take as tomorrow.
  if (!d) return std::nullopt;
  const DateTime::Fields f = d->fields();
  const DateTime day = DateTime::local(f.year, f.month, f.day);
  const DateTime::Fields t = ClinicClock::today().fields();
  // On the last day of a month this asks for a day past its end, such as 32 March, so the code
  // depends on DateTime::local() carrying the overflow into the next month.
  const DateTime tomorrow = DateTime::local(t.year, t.month, t.day + 1);
  // Any other day is returned, including today and days already past. On 4 March a date of 5 March
  // gives nullopt, while 7 March is returned and named in the text.
  if (day == tomorrow) return std::nullopt;
  return day;
}

QString unconfirmedTitle(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  // The title and the body both take the day from unconfirmedLaterDay(), so they cannot name
  // different days. A change to that rule belongs in the helper.
  if (const auto day = unconfirmedLaterDay(a)) {
    const QString named = AppDate::formatFor(*day, t.localeName().startsWith(u"fa"), true);
    return fa ? QStringLiteral("نوبت‌های ") + named + QStringLiteral(" تأیید نشده")
              : named + QStringLiteral(" is not confirmed");
  }
  return pick(fa, u"Tomorrow is not confirmed", u"نوبت‌های فردا تأیید نشده");
}

QString unconfirmedBody(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  const qint64 n = countOf(argOf(a, "count"));
  if (const auto day = unconfirmedLaterDay(a)) return t.alertUnconfirmedBodyOn(n, AppDate::formatFor(*day, fa));
  // The singular has its own sentence because the English verb changes as well as the noun. A
  // missing count arrives here as 0 and takes the plural.
  if (n == 1) return pick(fa, u"1 appointment tomorrow has not been confirmed", u"۱ نوبت فردا هنوز تأیید نشده است");
  return numberOf(t, n) +
         pick(fa, u" appointments tomorrow have not been confirmed", u" نوبت فردا هنوز تأیید نشده است");
}

QString medicalBody(bool fa, const Alert& a) {
  const QString joined = textOf(argOf(a, "alerts")).value_or(QString());
  QList<std::optional<QString>> labels;
  // The labels arrive as one string joined by " · ". They are split so that each gets its own
  // isolates and a Latin label cannot disturb the order of a Persian one beside it. Blank parts
  // are dropped, and a missing value splits into one empty part, which leaves the list empty.
  for (const QString& part : joined.split(QStringLiteral(" · "))) {
    const QString label = part.trimmed();
    if (!label.isEmpty()) labels.append(isolatedText(label));
  }
  const QString name = itemName(fa, a);
  // With no labels to show the body is the item name alone, and the visit's time is left out too.
  if (labels.isEmpty()) return name;
  QString body = isolatedText(name) + sepOf(fa) + MoneyContext(fa).joinParts(labels);
  if (const auto slot = slotOf(fa, argOf(a, "startIso"))) body += sepOf(fa) + *slot;
  return body;
}

QString overdueBody(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  const Json& amount = argOf(a, "amount");
  // The amount is read as a double and not through countOf(), which would cut off its fraction.
  // Anything that is not a number counts as 0.
  const QString m = MoneyContext(fa).money(amount.is_number() ? amount.get<double>() : 0.0);
  const QString k = numberOf(t, countOf(argOf(a, "days")));
  if (!blank(a)) {
    if (fa)
      return nameOf(a) + QStringLiteral(" مبلغ ") + m + QStringLiteral(" بدهکار است، بیش از ") + k +
             QStringLiteral(" روز");
    return nameOf(a) + QStringLiteral(" owes ") + m + QStringLiteral(", more than ") + k + QStringLiteral(" days");
  }
  if (fa) return m + QStringLiteral(" بیش از ") + k + QStringLiteral(" روز معوق مانده است");
  return m + QStringLiteral(" owed for more than ") + k + QStringLiteral(" days");
}

QString interviewUrgentBody(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  const UrgencyTier tier = fromCode<UrgencyTier>(textOf(argOf(a, "tier")));
  // "See today" asks for a place in today's list, not for the dentist at once.
  QString tell = tier == UrgencyTier::emergency
                     ? pick(fa, u". Tell the dentist now.", u". همین حالا به دکتر بگویید.")
                     : pick(fa, u". Make sure they are seen today.", u". امروز حتماً دیده شود.");
  // Only the presence of a non-empty string matters; its content is not shown. The note is added
  // to the instruction and does not replace it, so a withdrawn answer still asks for the same
  // action.
  if (!textOf(argOf(a, "takenBack")).value_or(QString()).isEmpty())
    tell += pick(fa, u" The patient later changed the answer that raised it.",
                 u" بیمار بعداً جوابی را که آن را پیش آورد تغییر داد.");
  // A reason that can be built from the arguments is spelled out, as in "Sara — reason. Tell the
  // dentist now." Without one, the text says only that the answers raised the alert.
  if (const auto reason = UrgencyReason::fromScalars(a.args, tier)) {
    const QString why = isolatedText(urgencyReasonText(t, *reason));
    if (!blank(a)) return nameOf(a) + QStringLiteral(" — ") + why + tell;
    return why + tell;
  }
  if (!blank(a)) {
    if (fa) return QStringLiteral("جواب‌های ") + nameOf(a) + QStringLiteral(" آن را روشن کرد") + tell;
    return nameOf(a) + QStringLiteral("'s answers raised it") + tell;
  }
  return pick(fa, u"The patient's answers raised it", u"جواب‌های بیمار آن را روشن کرد") + tell;
}

QString interviewUrgentToldBody(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  // Nothing here reads the urgency reason, so the reader learns who, when and what to do but not
  // why. The text returned already ends in a full stop, so the note below begins with a space.
  QString text = urgentInterviewToldText(t, fromCode<UrgencyTier>(textOf(argOf(a, "tier"))), trimmedLabel(a),
                                         dateOf(argOf(a, "startIso")));
  if (!textOf(argOf(a, "takenBack")).value_or(QString()).isEmpty())
    text += pick(fa, u" The patient later changed the answer that raised it.",
                 u" بیمار بعداً جوابی را که آن را پیش آورد تغییر داد.");
  return text;
}

QString interviewProblemBody(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  const auto code = textOf(argOf(a, "category"));
  const QString c = problemCategoryLabel(t, fromCode<ProblemCategory>(code));
  // Without a name the category stands alone, and the request to go and help is dropped with it.
  if (blank(a)) return c;
  return nameOf(a) + QStringLiteral(": ") + c + pick(fa, u". Go and help them.", u". به کمکش بروید.");
}

QString supportBody(const Alert& a) {
  const Json& number = argOf(a, "number");
  // QString::number() is used instead of numberOf(), so the ticket reference has the same digits
  // in both languages. Number 12 with the label "Printer" gives "T-12: Printer"; either part can
  // stand alone.
  const QString ticket = number.is_number() ? QStringLiteral("T-") + QString::number(countOf(number)) : QString();
  if (ticket.isEmpty()) return nameOf(a);
  if (blank(a)) return ticket;
  return ticket + QStringLiteral(": ") + nameOf(a);
}

}  // namespace

QString urgentInterviewTitle(const AppLocalizations& t, UrgencyTier tier) {
  const bool fa = t.isPersian();
  return tier == UrgencyTier::emergency
             ? pick(fa, u"Pre-visit interview: emergency", u"مصاحبهٔ پیش از ویزیت: اورژانس")
             : pick(fa, u"Pre-visit interview: must be seen today", u"مصاحبهٔ پیش از ویزیت: همین امروز دیده شود");
}

QString urgentInterviewToldText(const AppLocalizations& t, UrgencyTier tier, const QString& patientName,
                                const std::optional<DateTime>& at) {
  const bool fa = t.isPersian();
  QStringList who;
  // The name is trimmed and isolated here, so callers pass it as plain text. A blank one becomes
  // "A patient", and the time is added only when known: "Sara · 9:30 AM — Tell the dentist now."
  who << (patientName.trimmed().isEmpty() ? pick(fa, u"A patient", u"یک بیمار") : isolatedText(patientName.trimmed()));
  if (at) who << clockText(fa, ClinicClock::timeOf(*at));
  return who.join(sepOf(fa)) + QStringLiteral(" — ") +
         (tier == UrgencyTier::emergency ? pick(fa, u"Tell the dentist now.", u"همین حالا به دکتر بگویید.")
                                         : pick(fa, u"Tell the dentist: the patient must be seen today.",
                                                u"به دکتر بگویید: بیمار باید همین امروز دیده شود."));
}

QString alertTitle(const AppLocalizations& t, const Alert& a) {
  const bool fa = t.isPersian();
  // There is no default label, so a compiler that checks switches over enums can point out a kind
  // that has no case. The same holds for the other switches on the kind below.
  switch (a.kind) {
    case AlertKind::lowStock: return lowStockTitle(fa, a);
    case AlertKind::appointmentCancelled: return pick(fa, u"Appointment cancelled", u"نوبت لغو شد");
    case AlertKind::urgentRequest: return pick(fa, u"Urgent patient waiting", u"بیمار فوری در انتظار");
    case AlertKind::labCaseLate:
      return labCaseOverdue(a) ? pick(fa, u"Lab case is overdue", u"کار لابراتوار دیر کرده است")
                               : pick(fa, u"Lab case will be late", u"کار لابراتوار دیر می‌رسد");
    case AlertKind::unconfirmedTomorrow: return unconfirmedTitle(t, a);
    case AlertKind::medicalAlertToday: return pick(fa, u"Medical alert today", u"هشدار پزشکی امروز");
    case AlertKind::overdueBalance: return pick(fa, u"Balance overdue", u"بدهی معوق");
    case AlertKind::interviewUrgent:
      // The argument's text is compared directly, so a missing or unknown tier gets the milder
      // "must be seen today" title.
      return urgentInterviewTitle(
          t, textOf(argOf(a, "tier")) == QStringLiteral("emergency") ? UrgencyTier::emergency : UrgencyTier::today);
    case AlertKind::interviewProblem:
      return pick(fa, u"Pre-visit form: the patient reported a problem", u"فرم پیش از ویزیت: بیمار مشکلی گزارش داد");
    case AlertKind::orphanedRxDrafts: {
      const qint64 n = countOf(argOf(a, "count"));
      // One draft has its own sentence in each language, because the words for the staff member
      // change along with the count.
      if (n == 1)
        return pick(
            fa, u"1 unsigned prescription was left by staff whose access was turned off",
            u"۱ نسخهٔ امضانشده از کارمندی مانده که دسترسی‌اش قطع شده است");
      return numberOf(t, n) +
             pick(
                 fa, u" unsigned prescriptions were left by staff whose access was turned off",
                 u" نسخهٔ امضانشده از کارمندانی مانده که دسترسی‌شان قطع شده است");
    }
    case AlertKind::followUpsOverdue: {
      const qint64 n = countOf(argOf(a, "count"));
      if (n == 1) return pick(fa, u"1 follow-up is overdue", u"یک پیگیری عقب افتاده است");
      return numberOf(t, n) + pick(fa, u" follow-ups are overdue", u" پیگیری عقب افتاده است");
    }
    case AlertKind::followUpProblem:
      if (blank(a)) return pick(fa, u"A patient has a problem after treatment", u"بیماری بعد از درمان مشکل دارد");
      return nameOf(a) + pick(fa, u" has a problem after treatment", u" بعد از درمان مشکل دارد");
    case AlertKind::supportReply: return pick(fa, u"Qiv support replied", u"پشتیبانی قیو پاسخ داد");
    case AlertKind::doubleBooked:
      return pick(fa, u"Two visits booked in one chair at one time", u"دو نوبت در یک یونیت و یک زمان");
  }
  // A kind without a case above is titled by its general name.
  return alertKindName(t, a.kind);
}

QString alertBody(const AppLocalizations& t, const Alert& a, bool told) {
  const bool fa = t.isPersian();
  // Tested before the switch because told changes the body of this one kind only. The other kinds
  // read the same whether or not the member may open them.
  if (told && a.kind == AlertKind::interviewUrgent) return interviewUrgentToldBody(t, a);
  switch (a.kind) {
    case AlertKind::lowStock: return lowStockBody(t, a);
    case AlertKind::appointmentCancelled: return cancelledBody(fa, a);
    case AlertKind::urgentRequest: return urgentRequestBody(fa, a);
    case AlertKind::labCaseLate: return labCaseBody(fa, a);
    case AlertKind::unconfirmedTomorrow: return unconfirmedBody(t, a);
    case AlertKind::medicalAlertToday: return medicalBody(fa, a);
    case AlertKind::overdueBalance: return overdueBody(t, a);
    case AlertKind::interviewUrgent: return interviewUrgentBody(t, a);
    case AlertKind::interviewProblem: return interviewProblemBody(t, a);
    case AlertKind::orphanedRxDrafts:
      return pick(fa, u"Review each one, then sign or delete it.", u"هر کدام را بررسی کنید و بعد امضا یا حذفش کنید.");
    case AlertKind::followUpsOverdue:
      return pick(
          fa, u"Patients waiting for a call. Open the list and work through them.",
          u"بیمارانی منتظر تماس شما هستند. فهرست را باز کنید و یکی‌یکی پیش بروید.");
    case AlertKind::followUpProblem:
      return pick(fa, u"Call them back and let the treating doctor know.",
                  u"با بیمار تماس بگیرید و درمانگرش را خبر کنید.");
    case AlertKind::supportReply: return supportBody(a);
    case AlertKind::doubleBooked: return doubleBookedBody(fa, a);
  }
  return {};
}

QString alertAction(const AppLocalizations& t, const Alert& a, bool told) {
  const bool fa = t.isPersian();
  // The flag alone is not enough: the kind's spec must also name the board. A told member whose
  // alert points elsewhere still gets the kind's usual label from the switch.
  if (told && a.spec().toldOn == "board") return pick(fa, u"Open the board", u"باز کردن تابلو");
  switch (a.kind) {
    case AlertKind::lowStock: return pick(fa, u"Order", u"سفارش");
    case AlertKind::appointmentCancelled: return pick(fa, u"Fill slot", u"پر کردن");
    case AlertKind::urgentRequest: return pick(fa, u"Book", u"ثبت نوبت");
    case AlertKind::labCaseLate:
    case AlertKind::overdueBalance: return pick(fa, u"Chase", u"پیگیری");
    case AlertKind::unconfirmedTomorrow:
    case AlertKind::followUpsOverdue:
    case AlertKind::followUpProblem: return pick(fa, u"Call", u"تماس");
    case AlertKind::medicalAlertToday:
    case AlertKind::interviewUrgent:
    case AlertKind::interviewProblem:
    case AlertKind::orphanedRxDrafts:
    case AlertKind::doubleBooked: return pick(fa, u"Review", u"بررسی");
    case AlertKind::supportReply: return pick(fa, u"Read", u"خواندن");
  }
  return pick(fa, u"Open", u"باز کردن");
}

QString alertSeverityLabel(const AppLocalizations& t, AlertSeverity severity) {
  const bool fa = t.isPersian();
  switch (severity) {
    case AlertSeverity::info: return pick(fa, u"Good to know", u"برای اطلاع");
    case AlertSeverity::attention: return pick(fa, u"Needs attention", u"نیاز به رسیدگی");
    case AlertSeverity::urgent: return pick(fa, u"Urgent", u"فوری");
  }
  return {};
}

// Depends on the kind alone, so it can label a kind when no alert is at hand. That is why
// unconfirmed visits are named by the next working day here, while alertTitle() can look at the
// date.
QString alertKindName(const AppLocalizations& t, AlertKind kind) {
  const bool fa = t.isPersian();
  switch (kind) {
    case AlertKind::lowStock: return pick(fa, u"Low stock", u"موجودی کم");
    case AlertKind::appointmentCancelled: return pick(fa, u"Cancelled appointment", u"نوبت لغوشده");
    case AlertKind::urgentRequest: return pick(fa, u"Urgent patient", u"بیمار فوری");
    case AlertKind::labCaseLate: return pick(fa, u"Lab case late", u"تأخیر کار لابراتوار");
    case AlertKind::unconfirmedTomorrow:
      return pick(fa, u"Unconfirmed next working day", u"تأییدنشده‌های روز کاری بعد");
    case AlertKind::medicalAlertToday: return pick(fa, u"Medical alert today", u"هشدار پزشکی امروز");
    case AlertKind::overdueBalance: return pick(fa, u"Overdue balance", u"بدهی معوق");
    case AlertKind::interviewUrgent: return pick(fa, u"Urgent pre-visit interview", u"مصاحبهٔ فوری پیش از ویزیت");
    case AlertKind::interviewProblem: return pick(fa, u"Problem with the pre-visit form", u"مشکل در فرم پیش از ویزیت");
    case AlertKind::orphanedRxDrafts:
      return pick(fa, u"Unsigned prescriptions from former staff",
                  u"نسخه‌های امضانشدهٔ کارکنان سابق");
    case AlertKind::followUpsOverdue:
      return pick(fa, u"Overdue follow-ups", u"پیگیری‌های عقب‌افتاده");
    case AlertKind::followUpProblem: return pick(fa, u"A problem after treatment", u"مشکل بعد از درمان");
    case AlertKind::supportReply:
      return pick(fa, u"Replies from Qiv support", u"پاسخ‌های پشتیبانی قیو");
    case AlertKind::doubleBooked: return pick(fa, u"Double-booked chair", u"یونیت با رزرو همزمان");
  }
  return {};
}

QString alertNotificationBody(const AppLocalizations& t, const QList<Alert>& alerts) {
  // Must come first, since front() on an empty list is undefined.
  if (alerts.isEmpty()) return {};
  if (alerts.size() == 1 && !alerts.front().spec().personal) return alertTitle(t, alerts.front());
  const bool fa = t.isPersian();
  // A single alert that gets this far is a personal one, because the line above has already
  // returned the title of any other.
  if (alerts.size() == 1) return pick(fa, u"1 new alert", u"۱ هشدار جدید");
  return numberOf(t, alerts.size()) + pick(fa, u" new alerts", u" هشدار جدید");
}

AlertTone alertTone(const OrvaneColors& c, AlertSeverity severity) {
  switch (severity) {
    case AlertSeverity::urgent: return {c.dangerDeep, c.dangerTint};
    // The warning's readable ink: the gold itself stood at 2.5:1 on the page's light grounds.
    case AlertSeverity::attention: return {c.warnDeep, c.surfaceSunken};
    // Leaves the switch for the return below, which also serves a value outside the enum. Info and
    // attention share a background, so only the ink tells them apart.
    case AlertSeverity::info: break;
  }
  return {c.inkMuted, c.surfaceSunken};
}

AppIconKind alertKindIcon(AlertKind kind) {
  switch (kind) {
    case AlertKind::lowStock: return AppIconKind::warningFilled;
    case AlertKind::appointmentCancelled: return AppIconKind::cancelCircle;
    case AlertKind::urgentRequest:
    case AlertKind::interviewUrgent: return AppIconKind::warningAmber;
    case AlertKind::labCaseLate: return AppIconKind::science;
    case AlertKind::unconfirmedTomorrow: return AppIconKind::factCheck;
    case AlertKind::medicalAlertToday: return AppIconKind::medicalInformation;
    case AlertKind::overdueBalance: return AppIconKind::currency;
    case AlertKind::interviewProblem: return AppIconKind::flag;
    case AlertKind::orphanedRxDrafts: return AppIconKind::medication;
    case AlertKind::followUpsOverdue: return AppIconKind::checklist;
    case AlertKind::followUpProblem: return AppIconKind::healthSafety;
    case AlertKind::supportReply: return AppIconKind::supportAgent;
    case AlertKind::doubleBooked: return AppIconKind::chair;
  }
  // A kind without a case still gets a general icon, so callers need no check of their own.
  return AppIconKind::notifications;
}

}  // namespace qiv
