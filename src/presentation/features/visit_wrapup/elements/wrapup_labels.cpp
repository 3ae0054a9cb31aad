/*
 * Turns the codes and enum values of a visit wrap-up into words in Persian or English. String
 * codes are looked up by wordOr in constant tables, and each caller chooses what an unlisted code
 * gets: a default wording or an empty string. Enum values go through switches, and a failed write
 * is matched by the type of its exception. Nothing here keeps state, so the functions can be
 * called in any order. A code added elsewhere without a row here shows up as its fallback, not as
 * an error.
 */
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/text_helpers.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"

namespace qiv {

namespace {

// One code with its two wordings. The members are plain pointers to literals, so the tables can be
// constexpr and no QString is built until a label is asked for.
struct Words {
  const char* code;
  const char* en;
  const char16_t* fa;
};

// The last row has a special role: kindLabel takes it as the fallback for unlisted kinds. New
// kinds go above "other", or unknown ones would be shown under the name of the new kind.
constexpr Words kKinds[] = {
    {"history", "History", u"سابقه"},
    {"finding", "Finding", u"یافته"},
    {"test", "Test", u"آزمون"},
    {"diagnosis", "Diagnosis", u"تشخیص"},
    {"procedure", "Procedure", u"کار"},
    {"prescription", "Prescription", u"تجویز"},
    {"decision", "Patient decision", u"تصمیم بیمار"},
    {"communication", "Conversation", u"گفت‌وگو"},
    {"incident", "Incident", u"رویداد"},
    {"patient_factor", "Patient factor", u"ویژگی بیمار"},
    {"rationale", "Reason", u"دلیل"},
    {"treatment", "Treatment", u"درمان"},
    {"check", "Check", u"بررسی"},
    {"instruction", "Instruction", u"دستور"},
    {"expectation", "What to expect", u"سیر مورد انتظار"},
    {"warning_sign", "Warning sign", u"نشانهٔ خطر"},
    {"call", "Call", u"تماس"},
    {"result", "Result", u"نتیجه"},
    {"referral", "Referral", u"ارجاع"},
    {"recall", "Recall", u"دورهٔ بعد"},
    {"other", "Other", u"دیگر"},
};

constexpr Words kProgress[] = {
    {"done", "Done", u"انجام شد"},
    {"started", "Started", u"شروع شد"},
    {"not_done", "Not done", u"انجام نشد"},
};

constexpr Words kCertainty[] = {
    {"confirmed", "Confirmed", u"قطعی"},
    {"provisional", "Provisional", u"احتمالی"},
    {"differential", "Differential", u"افتراقی"},
    {"ruled_out", "Ruled out", u"رد شد"},
};

// Codes are matched exactly, case included, so baseOnly must keep its capital. There is no row for
// "none": reportStateLabel supplies that wording itself, for this code and for unlisted ones
// alike.
constexpr Words kReportStates[] = {
    {"ready", "Interview report ready", u"گزارش مصاحبه آماده"},
    {"building", "Interview report being built", u"گزارش مصاحبه در حال ساختن"},
    {"baseOnly", "Base form only", u"فقط فرم پایه"},
    {"stuck", "Interview report stuck", u"گزارش مصاحبه گیر کرده"},
    {"live", "Interview still open", u"مصاحبه هنوز باز"},
};

// "failed" has no row here on purpose of the lookup: it reaches the fallback sentence in
// stageNotice, as an unlisted code does.
constexpr Words kNotices[] = {
    {"busy", "This step is already running; its result will appear here.",
     u"این مرحله در حال اجراست؛ نتیجه‌اش همین‌جا می‌آید."},
    {"bad_packet", "Please update the app to use the AI here.",
     u"برای هوش مصنوعی این بخش، اپ را به‌روز کنید."},
    {"stale", "This record was signed meanwhile.", u"این پرونده در این فاصله امضا شد."},
    {"sign_failed", "Signing did not finish; nothing was lost — try again.",
     u"امضا تمام نشد؛ چیزی از دست نرفت — دوباره امتحان کنید."},
    {"signed_elsewhere", "This visit record was signed on another device first. It is shown as it was signed there.",
     u"این پروندهٔ ویزیت پیش‌تر در دستگاهی دیگر امضا شده بود. همان‌گونه که آنجا امضا شد نمایش داده می‌شود."},
    {"changed_since_shown",
     "This visit record changed on another device. Nothing was signed: read what it says now, then sign again.",
     u"این پروندهٔ ویزیت در دستگاهی دیگر تغییر کرد. چیزی امضا نشد: آنچه اکنون در آن آمده را بخوانید و دوباره امضا کنید."},
};

// The array size is deduced, so a table can grow without a count to keep in step. The returned
// pointer leads into the table itself and stays valid as long as the table does; null means the
// code is not listed.
template <size_t N>
const Words* wordsOf(const Words (&table)[N], const QString& code) {
  for (const Words& w : table)
    if (code == QLatin1String(w.code)) return &w;
  return nullptr;
}

// The fallback decides what an unlisted code shows: a row gives its wording, null gives an empty
// string. With the code "paused", kindLabel answers "Other" while progressLabel answers nothing.
template <size_t N>
QString wordOr(const Words (&table)[N], const QString& code, bool fa, const Words* fallback) {
  const Words* w = wordsOf(table, code);
  if (!w) w = fallback;
  return w ? pick(fa, w->en, w->fa) : QString();
}

}  // namespace

// The first code of a list is also the one addRowDialog preselects, so reordering changes the
// default: history for the entry, treatment for the steps. Each code needs its row in kKinds, or
// the dialog would list it as "Other".
QList<QString> sectionKinds(EntrySection section) {
  const auto codes = [](std::initializer_list<const char*> list) {
    QList<QString> out;
    for (const char* c : list) out.append(QString::fromLatin1(c));
    return out;
  };
  switch (section) {
    case EntrySection::entry:
      return codes({"history", "finding", "test", "diagnosis", "procedure", "prescription", "decision", "communication",
                    "incident", "patient_factor", "rationale"});
    case EntrySection::steps: return codes({"treatment", "check"});
    case EntrySection::care: return codes({"instruction", "expectation", "warning_sign"});
    case EntrySection::followUps: return codes({"call", "result", "referral", "recall", "other"});
    // Asks have no kinds. addRowDialog replaces this empty list with a single empty kind, so that
    // the row dialog shows no choice of kind.
    case EntrySection::asks: return {};
  }
  // The switch has no default case; this return answers for a value outside the named ones.
  return {};
}

QString kindLabel(const QString& kind, bool fa) { return wordOr(kKinds, kind, fa, &kKinds[std::size(kKinds) - 1]); }

QString sourceLabel(const ClinicalEntry& row, bool fa) {
  switch (row.source) {
    case EntrySource::wrapupAi:
      // The section matters for this source alone: an AI row in the entry asks to be checked,
      // while one in another section is offered as a suggestion.
      return row.section == EntrySection::entry ? pick(fa, "Please check", u"بررسی کنید")
                                                : pick(fa, "Suggestion", u"پیشنهاد");
    case EntrySource::doctorSaid: return pick(fa, "Your words", u"گفتهٔ شما");
    case EntrySource::doctorAnswer: return pick(fa, "Your answer", u"پاسخ شما");
    case EntrySource::doctorManual: return pick(fa, "Manual", u"دستی");
    case EntrySource::template_: return pick(fa, "Clinic template", u"قالب مطب");
    case EntrySource::record: return pick(fa, "From the record", u"از پرونده");
    case EntrySource::dentalAi: return pick(fa, "AI assistant", u"دستیار هوش مصنوعی");
  }
  return {};
}

// Without a fallback, a row that carries no known progress code gets an empty label instead of a
// claim about the work.
QString progressLabel(const QString& code, bool fa) { return wordOr(kProgress, code, fa, nullptr); }

QString certaintyLabel(const QString& code, bool fa) { return wordOr(kCertainty, code, fa, nullptr); }

QString addendumLabel(AddendumKind kind, bool fa) {
  switch (kind) {
    // An ordinary row is no addendum and gets an empty label.
    case AddendumKind::none: return {};
    case AddendumKind::correction: return pick(fa, "Correction", u"اصلاح");
    case AddendumKind::voided: return pick(fa, "Recorded in error", u"ثبت اشتباه");
    case AddendumKind::late: return pick(fa, "Late addition", u"تکمیل دیرهنگام");
  }
  return {};
}

QString outcomeLabel(VisitOutcome outcome, bool fa) {
  switch (outcome) {
    case VisitOutcome::done: return pick(fa, "Done", u"انجام شد");
    case VisitOutcome::partial: return pick(fa, "Partly done", u"بخشی انجام شد");
    case VisitOutcome::notDone: return pick(fa, "Not done", u"انجام نشد");
    case VisitOutcome::noClinicalWork: return pick(fa, "No clinical work", u"بدون کار بالینی");
  }
  return {};
}

QString reportStateLabel(const QString& code, bool fa) {
  static constexpr Words none{"none", "No interview", u"مصاحبه نبود"};
  return wordOr(kReportStates, code, fa, &none);
}

QString stageNotice(const QString& code, bool fa) {
  // The code in this row is never compared with anything; only its two sentences are used.
  static constexpr Words other{
      "failed", "The AI did not answer usefully; continuing without it.",
      u"هوش مصنوعی پاسخ به‌دردبخوری نداد؛ بی آن ادامه می‌دهیم."};
  return wordOr(kNotices, code, fa, &other);
}

// Rethrows the stored exception so that the catch clauses can sort it by type. Clauses are tried
// from top to bottom, so one for a base class placed above one for its derived class would take
// the derived errors too.
QString wrapupWriteMessage(const AppLocalizations& texts, const std::exception_ptr& error) {
  const bool fa = texts.isPersian();
  try {
    // Rethrowing a null exception_ptr is undefined, so a null error skips the clauses and gets the
    // general message.
    if (error) std::rethrow_exception(error);
  } catch (const VisitRecordSignedException&) {
    return pick(
        fa, "This wrap-up was signed on another device; what you wrote was not saved.",
        u"این جمع‌بندی در دستگاه دیگری امضا شد؛ نوشتهٔ شما ذخیره نشد.");
  } catch (const VisitAppointmentGone&) {
    return pick(fa, "This appointment was deleted; what you wrote was not saved.",
                u"این نوبت حذف شده؛ نوشتهٔ شما ذخیره نشد.");
  } catch (const WrapupSigningUnderway&) {
    return pick(fa, "This wrap-up is being signed; what you changed was not saved.",
                u"این جمع‌بندی در حال امضاست؛ تغییر شما ذخیره نشد.");
  } catch (const DoctorScopeRefused&) {
    return pick(fa, "View only: this patient isn't one of your providers' patients.",
                u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.");
  } catch (const ChartWriteRefused& e) {
    // A refusal for another reason leaves this clause without returning and gets the general
    // message at the end.
    if (e.reason() == ChartWriteRefusal::noPermission)
      return pick(
          fa, "You can read this wrap-up, but not change it.",
          u"این جمع‌بندی را می‌توانید بخوانید، اما اجازهٔ تغییرش را ندارید.");
  } catch (...) {
  }
  // The empty catch-all above ends the rethrown exception, so an unmatched type arrives here
  // instead of leaving the function.
  return appErrorMessage(texts, error);
}

std::optional<QStringList> visitSignedAs(const VisitRecord& record) {
  if (!record.isSigned()) return std::nullopt;
  // The list has two places, signer then epoch seconds. An unknown signer or moment leaves an
  // empty string in its place, so the positions hold and a signed record still differs from an
  // unsigned one, which gives nullopt.
  return QStringList{record.signedBy.value_or(QString()),
                     record.signedAt ? QString::number(record.signedAt->secondsSinceEpoch()) : QString()};
}

// A signature this desk gave while apart is not kept when another device had
// signed the visit first (the record stands as signed there), or when the
// record changed on another device before the signature reached the clinic
// (it is a draft again). Either way what the signing wrote into the plan, the
// ledger and the chart went with it, so the member must know.
void tellVisitSignatureNotKept(QWidget* context, SignaturesShown::NotKept notKept, bool fa) {
  // Both texts have the same type, so their order carries the meaning: first the visit signed
  // elsewhere, then the record changed elsewhere. Swapped, they would still compile and give the
  // member the wrong reason.
  tellNotKept(
      context, notKept,
      pick(
          fa,
          u"A signature was not kept: the visit record had been signed on another device first. It is shown "
          u"as it was signed there.",
          u"امضا نگه داشته نشد: پروندهٔ ویزیت پیش‌تر در دستگاهی دیگر امضا شده بود. همان‌گونه که آنجا امضا "
          u"شد نمایش داده می‌شود."),
      pick(
          fa,
          u"A signature was not kept: the visit record changed on another device before it reached the "
          u"clinic. It is a draft again, as it now stands: review it and sign again.",
          u"امضا نگه داشته نشد: پروندهٔ ویزیت پیش از رسیدن امضا به کلینیک در دستگاهی دیگر تغییر کرده بود. "
          u"اکنون با همان تغییر دوباره پیش‌نویس است؛ آن را بازبینی کنید و دوباره امضا کنید."));
}

}  // namespace qiv
