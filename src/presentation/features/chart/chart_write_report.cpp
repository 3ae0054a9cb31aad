/*
 * Turns the outcome of a chart write into what the screen shows: flags, a sentence in Persian or
 * English, and sometimes an action. chartWriteReport() is the entry point; for a refused or failed
 * write it asks the helpers above it, which rethrow the stored exception to learn its type and
 * reason. The two clash functions stand apart and put a column and its value into words. Nothing
 * here keeps state between calls.
 */
#include "presentation/features/chart/chart_write_report.h"

#include "core/utils/text_helpers.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/dental_constants.h"

namespace qiv {

// Gives a sentence only for refusals it knows; any other exception ends in the catch-all and
// yields none, which chartWriteReport() takes as the sign to pass the error on. The null check
// must come first, because rethrowing a null exception_ptr is undefined.
std::optional<QString> chartWriteErrorText(const std::exception_ptr& error, bool fa) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const DoctorScopeRefused&) {  // before its base: its reason reads noPermission too
    return fa ? QStringLiteral("فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.")
              : QStringLiteral("View only: this patient isn't one of your providers' patients.");
  } catch (const AccessRefused& refused) {
    // There is no default case: a reason not listed leaves the switch and reaches the final
    // return, so it is treated like an unknown error.
    switch (refused.reason()) {
      case AccessRefusal::scopeUndecided:
        return fa ? QStringLiteral(
                        "هنوز معلوم نیست این بیمار از بیماران درمانگرانِ شما هست یا نه؛ کمی بعد دوباره امتحان کنید.")
                  : QStringLiteral(
                        "It isn't known yet whether this patient is one of your providers' patients — "
                        "try again in a moment.");
      // The same sentence as for DoctorScopeRefused above; a change of wording belongs in both
      // places.
      case AccessRefusal::outsideScope:
        return fa ? QStringLiteral("فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.")
                  : QStringLiteral("View only: this patient isn't one of your providers' patients.");
      case AccessRefusal::notHeld:
        return fa ? QStringLiteral(
                        "این چارت را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید.")
                  : QStringLiteral("You can view this chart, but not change it.");
    }
  } catch (const ChartWriteRefused& refused) {
    switch (refused.reason()) {
      case ChartWriteRefusal::history:
        return fa ? QStringLiteral("برای ویرایش چارت به «امروز» بروید.")
                  : QStringLiteral("Switch to Today to edit the chart.");
      case ChartWriteRefusal::noPermission:
        return fa ? QStringLiteral(
                        "این چارت را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید.")
                  : QStringLiteral("You can view this chart, but not change it.");
      case ChartWriteRefusal::toothGone:
        return fa ? QStringLiteral(
                        "این دندان کشیده‌شده یا غایب است؛ روی آن فقط ایمپلنت یا بریج ثبت می‌شود.")
                  : QStringLiteral(
                        "This tooth is missing or extracted — only an implant or a bridge can be charted on it.");
      case ChartWriteRefusal::chargedCompletion:
        return fa ? QStringLiteral(
                        "هزینهٔ این خدمت روی صورت‌حساب ثبت شده است. فقط مالک یا مدیر می‌تواند انجام آن را واگرد کند؛ "
                        "هزینه‌اش هم با آن برداشته می‌شود.")
                  : QStringLiteral(
                        "This procedure is charged on the bill. Only an owner or a manager can undo its "
                        "completion — its charge comes off with it.");
      case ChartWriteRefusal::findingRemoved:
        return fa ? QStringLiteral(
                        "این مورد در دستگاه دیگری از چارت حذف شده است؛ چارت همان‌طور که اکنون ثبت است نشان داده "
                        "می‌شود.")
                  : QStringLiteral(
                        "This finding was removed from the chart on another device; the chart now shows it as "
                        "it stands.");
    }
  } catch (...) {
  }
  return std::nullopt;
}

// True for one refusal reason alone. Other exceptions are swallowed, so asking the question can't
// throw the write's error at the caller.
bool chartFindingGone(const ChartWriteOutcome& outcome) {
  if (!outcome.error) return false;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const ChartWriteRefused& refused) {
    return refused.reason() == ChartWriteRefusal::findingRemoved;
  } catch (...) {
  }
  return false;
}

// Here the exception's type decides by itself; no reason is read.
bool chartChangedElsewhere(const ChartWriteOutcome& outcome) {
  if (!outcome.error) return false;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const ChangedElsewhereRefused&) {
    return true;
  } catch (...) {
  }
  return false;
}

// A column without a name here gives an empty string, so the caller must be ready for a field it
// can't label.
QString chartClashField(const ColumnClash& clash, bool fa) {
  if (clash.column == u"status") return pick(fa, "Status", "وضعیت");
  if (clash.column == u"surface_id") return pick(fa, "Surface", "سطح");
  if (clash.column == u"condition_code") return pick(fa, "Finding", "یافته");
  if (clash.column == u"notes") return pick(fa, "Note", "یادداشت");
  return QString();
}

// Codes become labels; a value that is not a string, such as a JSON null, gives an empty text
// before any conversion is tried. A note gets a field name from chartClashField() but no value
// text here.
QString chartClashValue(const ColumnClash& clash, const Json& value, bool fa) {
  if (!value.is_string()) return QString();
  const QString code = value.get<QString>();
  if (clash.column == u"status") return ToothStatusVisuals::label(fa, code);
  if (clash.column == u"surface_id")
    return fa ? DentalConstants::surfaceLabelFa(code) : DentalConstants::surfaceLabelEn(code);
  if (clash.column == u"condition_code") return conditionLabel(fa, code);
  return QString();
}

ChartWriteReport chartWriteReport(const ChartWriteOutcome& outcome, bool fa) {
  ChartWriteReport report;
  report.landed = outcome.landed();
  // A refused or failed write returns from this block, so the plan messages below can't overwrite
  // its text. The error goes to generalError only when no sentence was found, so the user doesn't
  // get two notices for one failure.
  if (outcome.kind == ChartWriteKind::refused || outcome.kind == ChartWriteKind::failed) {
    report.findingGone = chartFindingGone(outcome);
    report.changedElsewhere = chartChangedElsewhere(outcome);
    report.text = chartWriteErrorText(outcome.error, fa);
    if (!report.text) report.generalError = outcome.error;
    return report;
  }
  if (!report.landed) return report;  // busy: silently ignored
  // The chart write itself has landed here, so landed stays true and the sheet may close even
  // though the plan update failed. This is tested before planNote: when both are set, the error
  // wins and no action is offered.
  if (outcome.planError) {
    report.text =
        fa ? QStringLiteral(
                 "روی چارت ثبت شد، اما یافته‌هایی که این درمان رفع می‌کند به‌روز نشد؛ دندان را بررسی کنید.")
           : QStringLiteral(
                 "Saved on the chart, but the findings this treatment treats could not be updated "
                 "— check the tooth.");
    report.errorColour = true;
  } else if (outcome.planNote) {
    // Twice the default 4000, since this notice is longer and carries an action to press.
    report.durationMs = 8000;
    report.actionLabel = fa ? QStringLiteral("باز کردن طرح") : QStringLiteral("Open plan");
    report.route = outcome.planNote->route();
    report.text =
        outcome.planNote->kind == ChartPlanNoteKind::toCharge
            ? (fa ? QStringLiteral(
                        "روی چارت ثبت شد. هزینه وقتی برای بیمار ثبت می‌شود که در طرح درمان «ثبت "
                        "انجام» را بزنید.")
                  : QStringLiteral("Saved on the chart. The patient is charged when you mark it completed "
                                   "on the treatment plan."))
            : (fa ? QStringLiteral(
                        "روی چارت ثبت شد. هزینه‌اش روی صورت‌حساب می‌ماند؛ اگر درمان انجام نشده، در "
                        "طرح درمان «واگرد انجام» را بزنید.")
                  : QStringLiteral("Saved on the chart. Its charge stays on the bill: if the work was not "
                                   "done, undo its completion on the treatment plan."));
  }
  // A landed write with neither a plan error nor a plan note leaves text empty: success without a
  // notice.
  return report;
}

}  // namespace qiv
