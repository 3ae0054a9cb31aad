/*
 * Turns a stored follow-up into the short texts staff read, Persian when `fa` is true and English
 * otherwise. Codes kept as strings are either parsed to an enum or compared directly, and a code
 * that isn't recognised still gets a general wording. The particulars of a follow-up sit in its
 * `reason` JSON; reasonDay and reasonValue read it and give an empty answer for a missing field,
 * so the sentence built on it can fall back. followUpReason does most of the work, joining
 * followUpItems, formatted days and the stored note. Nothing here changes a follow-up.
 */
#include "presentation/features/follow_ups/follow_up_texts.h"

#include "core/utils/app_date.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/entities/follow_up.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "l10n/app_localizations.h"
#include "uikit/icons/app_icon.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// Reads up to the terminating zero, so it takes u"" literals and not a slice of a longer buffer.
QString T(const char16_t* text) { return QString::fromUtf16(text); }

const AppLocalizations& texts(bool fa) {
  return lookupAppLocalizations(QLocale(fa ? QLocale::Persian : QLocale::English));
}

// None when `reason` isn't an object or the key is absent or holds something other than a string.
// The type check has to come before get<std::string>(), which throws on a JSON value of another
// type.
std::optional<DateTime> reasonDay(const Json& reason, const char* key) {
  if (!reason.is_object()) return std::nullopt;
  const auto it = reason.find(key);
  if (it == reason.end() || !it->is_string()) return std::nullopt;
  return FollowUpCatalog::parseDayKey(QString::fromStdString(it->get<std::string>()));
}

bool reasonFlag(const Json& reason, const char* key) { return reason.is_object() && jsonBool(reason, key); }

// Returns a reference, either into `reason` or to the static null value, so `reason` must outlive
// the result. The null is static so that the reference stays valid after the return.
const Json& reasonValue(const Json& reason, const char* key) {
  static const Json none;
  if (!reason.is_object()) return none;
  const auto it = reason.find(key);
  return it == reason.end() ? none : *it;
}

QString dateText(bool fa, const DateTime& day) { return AppDate::formatFor(day, fa); }

}  // namespace

QString followUpCount(bool fa, qint64 n) { return texts(fa).number(n); }

// An unknown code is treated as manual and reads "To do"; followUpKindIcon falls back the same
// way, which keeps label and icon in step. Here `pick` takes English before Persian, the reverse
// of the `fa ? … : …` expressions further down.
QString followUpKindLabel(bool fa, const QString& kindCode) {
  switch (tryFromCode<FollowUpKind>(kindCode).value_or(FollowUpKind::manual)) {
    case FollowUpKind::treatment: return pick(fa, T(u"Unfinished treatment"), T(u"درمان نیمه‌تمام"));
    case FollowUpKind::recall: return pick(fa, T(u"Check-up due"), T(u"موعد مراجعه"));
    case FollowUpKind::missed: return pick(fa, T(u"Missed visit"), T(u"نوبت ازدست‌رفته"));
    case FollowUpKind::postOp:
      return pick(fa, T(u"After-treatment check"), T(u"احوال‌پرسی بعد از درمان"));
    case FollowUpKind::manual: return pick(fa, T(u"To do"), T(u"کار پیگیری"));
    case FollowUpKind::visitsUnclosed:
      return pick(fa, T(u"Visits left open"), T(u"نوبت‌های بسته‌نشده"));
  }
  return pick(fa, T(u"To do"), T(u"کار پیگیری"));
}

AppIconKind followUpKindIcon(const QString& kindCode) {
  switch (tryFromCode<FollowUpKind>(kindCode).value_or(FollowUpKind::manual)) {
    case FollowUpKind::treatment: return AppIconKind::checkCircle;
    case FollowUpKind::recall: return AppIconKind::repeat;
    case FollowUpKind::missed: return AppIconKind::personOff;
    case FollowUpKind::postOp: return AppIconKind::healthSafety;
    case FollowUpKind::manual: return AppIconKind::checklist;
    case FollowUpKind::visitsUnclosed: return AppIconKind::schedule;
  }
  return AppIconKind::checklist;
}

// Names the first item and only counts the rest: three items starting with "Crown" and no tooth
// give "Crown and 2 more". The result is empty when there is no list or the first item yields no
// label, and followUpReason tests for that to choose another wording.
QString followUpItems(bool fa, const Json& items) {
  if (!items.is_array() || items.empty()) return {};
  const Json& first = items.front();
  QString label;
  if (first.is_object()) {
    // A procedure named in Latin letters stays one run in a Persian sentence,
    // its tooth number after it rather than pulled into it.
    const QString description = fa ? isolatedText(jsonString(first, "d").trimmed()) : jsonString(first, "d").trimmed();
    // The tooth is optional: without a usable number the description stands alone, and without a
    // description the tooth does.
    const auto t = first.contains("t") ? jsonNumberAsInt(first["t"]) : std::nullopt;
    if (!t) label = description;
    else {
      const QString tooth = ClinicConfig::instance().tooth(int(*t), fa);
      label = description.isEmpty() ? tooth : description + u' ' + tooth;
    }
  }
  if (label.isEmpty()) return {};
  const qint64 more = qint64(items.size()) - 1;
  if (more == 0) return label;
  return fa ? label + T(u" و ") + followUpCount(true, more) + T(u" مورد دیگر")
            : label + T(u" and ") + followUpCount(false, more) + T(u" more");
}

// Builds the one-sentence reason for a follow-up. Within a kind the order of the checks decides
// which fact is told, because several can hold at once and the first match returns.
QString followUpReason(bool fa, const FollowUp& f, const DateTime& now) {
  // `now` is reduced to the clinic's day, so the comparisons below go by calendar day and not by
  // hour.
  const DateTime today = ClinicClock::today(now);
  const Json& r = f.reason;
  const auto kind = tryFromCode<FollowUpKind>(f.kind);
  // An unknown kind has no sentence of its own, so it shares the manual path: the staff note as
  // written, or "To do" when there is none. `kind` is safe to dereference only after this test.
  if (!kind || *kind == FollowUpKind::manual) {
    return f.note.isEmpty() ? pick(fa, T(u"To do"), T(u"کار پیگیری")) : f.note;
  }
  switch (*kind) {
    case FollowUpKind::treatment: {
      QString items = followUpItems(fa, reasonValue(r, "items"));
      if (items.isEmpty()) items = pick(fa, T(u"Accepted treatment"), T(u"درمان پذیرفته‌شده"));
      // A booked next visit outranks an earlier missed one: with both present, the text says that
      // the visit is booked. The recall branch keeps the same order.
      if (f.isWaiting()) return items + pick(fa, T(u": next visit booked"), T(u": نوبت بعدی گرفته شده"));
      if (const auto missed = reasonDay(r, "missedOn"))
        return fa ? T(u"به نوبت ") + dateText(true, *missed) + T(u" نیامد")
                  : T(u"Missed the visit on ") + dateText(false, *missed);
      // Treatment under way is told before the acceptance day, so a follow-up holding both doesn't
      // read as merely accepted.
      if (reasonFlag(r, "inProgress"))
        return fa ? T(u"درمان (") + items + T(u") شروع شده و نوبت بعدی گرفته نشده")
                  : T(u"Treatment under way (") + items + T(u"); the next visit isn't booked");
      const auto accepted = reasonDay(r, "acceptedOn");
      if (!accepted) return items + pick(fa, T(u" accepted, not booked yet"), T(u" پذیرفته شده و هنوز نوبت ندارد"));
      // Whole days since acceptance: accepted on 1 March and read on 11 March gives 10. An
      // acceptance day later than today would give a negative count and is shown as 0.
      const qint64 days = std::clamp<qint64>(calendarDate(*accepted).daysTo(calendarDate(today)), 0, 100000);
      return texts(fa).followUpReasonTreatmentAccepted(items, days);
    }
    case FollowUpKind::recall: {
      // The stored due day wins; the follow-up's own anchor day stands in when it is missing or
      // isn't a string, so there is a day to print.
      const DateTime due = reasonDay(r, "dueOn").value_or(f.anchorOn);
      const QString dueText = dateText(fa, due);
      if (f.isWaiting())
        return fa ? T(u"موعد مراجعه ") + dueText + T(u"؛ نوبت گرفته شده")
                  : T(u"Check-up due on ") + dueText + T(u"; a visit is booked");
      if (const auto missed = reasonDay(r, "missedOn"))
        return fa ? T(u"به نوبت ") + dateText(true, *missed) + T(u" نیامد")
                  : T(u"Missed the visit on ") + dateText(false, *missed);
      // Strictly earlier, so the due day itself still counts as due: for 5 May the text is "due
      // on" through 5 May and "was due on" from 6 May.
      if (calendarDate(due) < calendarDate(today))
        return fa ? T(u"موعد مراجعه ") + dueText + T(u" بود") : T(u"Check-up was due on ") + dueText;
      return fa ? T(u"موعد مراجعه: ") + dueText : T(u"Check-up due on ") + dueText;
    }
    case FollowUpKind::missed: {
      const QString day = dateText(fa, reasonDay(r, "missedOn").value_or(f.anchorOn));
      // The flag changes only the wording; the day comes from "missedOn" or the anchor day in both
      // cases.
      if (reasonFlag(r, "cancelled"))
        return fa ? T(u"نوبت ") + day + T(u" لغو شد") : T(u"The visit on ") + day + T(u" was cancelled");
      return fa ? T(u"به نوبت ") + day + T(u" نیامد") : T(u"Missed the visit on ") + day;
    }
    case FollowUpKind::postOp: {
      const QString items = followUpItems(fa, reasonValue(r, "items"));
      const QString day = dateText(fa, reasonDay(r, "visitOn").value_or(f.anchorOn));
      if (!items.isEmpty())
        return fa ? T(u"حالشان را بعد از ") + items + T(u" در ") + day + T(u" بپرسید")
                  : T(u"Ask how they are after ") + items + T(u" on ") + day;
      return fa ? T(u"حالشان را بعد از ویزیت ") + day + T(u" بپرسید")
                : T(u"Ask how they are after the visit on ") + day;
    }
    case FollowUpKind::visitsUnclosed: {
      const QString day = dateText(fa, reasonDay(r, "day").value_or(f.anchorOn));
      const Json& count = reasonValue(r, "count");
      // A count that is absent or isn't a number becomes 0, and the sentence is still built around
      // the day.
      const qint64 n = count.is_number() ? jsonNumberAsInt(count).value_or(0) : 0;
      return texts(fa).followUpReasonUnclosed(n, day);
    }
    // Manual has already returned above; the case is listed so that the switch names each kind.
    case FollowUpKind::manual: break;
  }
  return f.note.isEmpty() ? pick(fa, T(u"To do"), T(u"کار پیگیری")) : f.note;
}

// None means that no value line is to be shown: the reader may not see money, the kind isn't
// treatment, or there is no positive amount.
std::optional<QString> followUpValue(bool fa, const FollowUp& f, bool moneyAllowed) {
  if (!moneyAllowed || f.kind != T(u"treatment")) return std::nullopt;
  const Json& v = reasonValue(f.reason, "value");
  const double value = v.is_number() ? v.get<double>() : 0.0;
  // Written as !(value > 0) so that NaN is turned away along with zero and negatives; infinity
  // passes that test and needs the second one.
  if (!(value > 0) || !std::isfinite(value)) return std::nullopt;
  return pick(fa, T(u"Worth "), T(u"ارزش: ")) + MoneyContext(fa).money(value);
}

// The codes staff can choose from. Each needs its own branch in closeReasonLabel, otherwise it
// would read "No longer applies".
const QList<QString>& pickableCloseReasons() {
  static const QList<QString> reasons{QStringLiteral("declined"),         QStringLiteral("not_needed"),
                                      QStringLiteral("cant_reach"),       QStringLiteral("moved_away"),
                                      QStringLiteral("booked_elsewhere"), QStringLiteral("wrong_number")};
  return reasons;
}

// Also labels "auto_superseded", which pickableCloseReasons leaves out. A missing or unknown code
// matches no branch and ends at "No longer applies".
QString closeReasonLabel(bool fa, const std::optional<QString>& code) {
  const QString c = code.value_or(QString());
  if (c == T(u"declined")) return pick(fa, T(u"The patient doesn't want it"), T(u"بیمار نمی‌خواهد"));
  if (c == T(u"not_needed")) return pick(fa, T(u"Not needed"), T(u"لازم نیست"));
  if (c == T(u"cant_reach"))
    return pick(fa, T(u"Can't reach them"), T(u"دستمان به بیمار نمی‌رسد"));
  if (c == T(u"moved_away")) return pick(fa, T(u"Moved away"), T(u"از اینجا رفته است"));
  if (c == T(u"booked_elsewhere"))
    return pick(fa, T(u"Treated elsewhere"), T(u"جای دیگری درمان می‌شود"));
  if (c == T(u"wrong_number")) return pick(fa, T(u"Wrong number"), T(u"شماره اشتباه است"));
  if (c == T(u"auto_superseded"))
    return pick(fa, T(u"A newer follow-up took its place"),
                T(u"پیگیری تازه‌تری جایش را گرفت"));
  return pick(fa, T(u"No longer applies"), T(u"دیگر موضوعیت ندارد"));
}

QString callOutcomeLabel(bool fa, CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::reached: return pick(fa, T(u"Talked to them"), T(u"صحبت کردیم"));
    case CallOutcome::noAnswer: return pick(fa, T(u"No answer"), T(u"جواب نداد"));
    case CallOutcome::leftMessage: return pick(fa, T(u"Left a message"), T(u"پیغام گذاشتم"));
    case CallOutcome::callBack: return pick(fa, T(u"Call again later"), T(u"بعداً دوباره تماس بگیریم"));
    case CallOutcome::bookedElsewhere:
      return pick(fa, T(u"Treated elsewhere"), T(u"جای دیگری درمان می‌شود"));
    case CallOutcome::declined: return pick(fa, T(u"Doesn't want it"), T(u"نمی‌خواهد"));
    case CallOutcome::notNeeded: return pick(fa, T(u"Not needed"), T(u"لازم نیست"));
    case CallOutcome::wrongNumber: return pick(fa, T(u"Wrong number"), T(u"شماره اشتباه است"));
    case CallOutcome::fine: return pick(fa, T(u"Doing fine"), T(u"حالش خوب است"));
    case CallOutcome::problem: return pick(fa, T(u"Has a problem"), T(u"مشکل دارد"));
  }
  // Reached only by a value outside the cases above, which gets an empty label.
  return {};
}

// The outcomes that make sense for a kind, in a fixed order. "Doing fine" and "Has a problem"
// belong to the after-treatment check alone. An unknown kind gets an empty list here, unlike in
// followUpKindLabel, where it passes for manual.
QList<CallOutcome> callOutcomesFor(const QString& kindCode) {
  using O = CallOutcome;
  const auto kind = tryFromCode<FollowUpKind>(kindCode);
  if (!kind) return {};
  switch (*kind) {
    case FollowUpKind::treatment:
    case FollowUpKind::recall:
    case FollowUpKind::missed:
      return {O::reached,         O::noAnswer, O::leftMessage, O::callBack,
              O::bookedElsewhere, O::declined, O::notNeeded,   O::wrongNumber};
    case FollowUpKind::postOp: return {O::fine, O::problem, O::noAnswer, O::leftMessage, O::callBack, O::wrongNumber};
    case FollowUpKind::manual: return {O::reached, O::noAnswer, O::leftMessage, O::callBack, O::wrongNumber};
    case FollowUpKind::visitsUnclosed: return {};
  }
  return {};
}

// Meant for a follow-up that is already finished: any status other than "done" or "expired" reads
// as closed, followed by its reason. With no reason stored that gives "Closed: No longer applies".
QString followUpFinishedLabel(bool fa, const FollowUp& f) {
  if (f.status == T(u"done")) return pick(fa, T(u"Done"), T(u"انجام شد"));
  if (f.status == T(u"expired")) return pick(fa, T(u"Its time passed"), T(u"مهلتش گذشت"));
  return pick(fa, T(u"Closed: "), T(u"بسته شد: ")) + closeReasonLabel(fa, f.closedReason);
}

}  // namespace qiv
