/*
 * Turns an interview's codes, enum values and stored answers into the English or Persian words
 * that staff read and that go into the chart. The small label functions choose between two fixed
 * texts, in the language of the localizations or of the `fa` flag they are given. The larger ones
 * build on them: itemAnswerLine puts attrLabel in front of itemValueText, historySections composes
 * whole lines from both, and interviewFilingWords wraps the labels in callbacks for the filing. No
 * call leaves anything behind for the next; what they share is constant tables and strings.
 */
#include "presentation/shared/records/interview_labels.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/json.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/forms/intake_constants.h"
#include "domain/interview/base_form_planner.h"
#include "domain/interview/filing_plan.h"
#include "domain/interview/interview_codes.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"
#include "domain/interview/next_time_asks.h"
#include "domain/interview/patient_session_machine.h"
#include "domain/interview/report_view.h"
#include "domain/interview/urgency_reason.h"
#include "domain/patients/patient_identity.h"
#include "l10n/app_localizations.h"

#include <QStringList>

namespace qiv {

namespace {

// One code with its text in both languages. The code is compared as Latin-1 by find, so it has to
// stay plain ASCII, while the UTF-16 texts can hold Persian.
struct Words {
  const char* code;
  const char16_t* english;
  const char16_t* persian;
};

// Matched by the whole code, and only after attrLabel has dealt with its prefixes. The bare
// "habit" is therefore found here, while "habit." with anything after it never gets this far, and
// "cond.new" is found here only as long as the intake catalog has no condition coded "new".
const Words kAttrLabels[] = {
    {"complaint.main", u"Reason for the visit", u"علت مراجعه"},
    {"cond", u"Health conditions", u"بیماری‌ها"},
    {"cond.new", u"New illness or hospital stay", u"بیماری یا بستری تازه"},
    {"med.current", u"Medicines", u"داروها"},
    {"med.new_since_last", u"Medicine started or stopped", u"دارو شروع یا قطع شده"},
    {"med.anticoag", u"Blood thinner", u"رقیق‌کنندهٔ خون"},
    {"med.antiresorptive", u"Bone medicine (antiresorptive)", u"داروی ضدجذب استخوان"},
    {"rt.head_neck", u"Head and neck radiotherapy", u"پرتودرمانی سر و گردن"},
    {"allergy.current", u"Allergies", u"حساسیت‌ها"},
    {"habit", u"Habits", u"عادت‌ها"},
    {"preg.status", u"Pregnancy / breastfeeding", u"بارداری / شیردهی"},
    {"pt.physician", u"Under a physician's care", u"زیر نظر دکتر"},
    {"pt.anxiety", u"Dental anxiety", u"اضطراب دندان‌پزشکی"},
    {"pt.prior_bad_experience", u"Bad dental experience", u"تجربهٔ بد دندان‌پزشکی"},
    {"pt.communication", u"How to talk with them", u"شیوهٔ ارتباط"},
    {"pt.question_for_doctor", u"For the dentist", u"برای دکتر"},
    {"sedation.last_meal", u"Last food or drink", u"آخرین غذا یا نوشیدنی"},
};

// The names a filing writes before an answer in the chart's notes, where
// the report shows the question as it was asked instead: the chart holds
// the answer, never its question.
const Words kFiledNames[] = {
    {"problem.reason", u"What brings them in", u"علت آمدن"},
    {"features.pain_scale", u"Pain score (0–10)", u"شدت درد (۰ تا ۱۰)"},
    {"pain.severity", u"Pain score (0–10)", u"شدت درد (۰ تا ۱۰)"},
    {"features.onset", u"Since when", u"از کی"},
    {"pain.onset", u"Since when", u"از کی"},
    {"pain.site", u"Where", u"کجا"},
    {"closing.concern", u"Worries about the visit", u"نگرانی از مراجعه"},
    {"free", u"Anything else", u"نکتهٔ دیگر"},
};

// A category missing from this table reads as "Other", so a new category code needs a row here
// before staff see its name.
const Words kCategoryLabels[] = {
    {"complaint", u"Why they came", u"علت مراجعه"},
    {"medical", u"Medical", u"پزشکی"},
    {"medication", u"Medicines", u"داروها"},
    {"allergy", u"Allergies", u"حساسیت‌ها"},
    {"habit", u"Habits", u"عادت‌ها"},
    {"pregnancy", u"Pregnancy", u"بارداری"},
    {"patient", u"The patient", u"خود بیمار"},
    {"baseline", u"Baseline and changes", u"اطلاعات پایه و تغییرها"},
    {"features", u"Features of the problem", u"ویژگی‌های مشکل"},
    {"treatment", u"Earlier treatment", u"درمان قبلی و رشتهٔ درمان"},
    {"negatives", u"Important negatives", u"منفی‌های مهم"},
    {"dentist_finding", u"Your findings", u"یافته‌های شما"},
    {"dentist_view", u"Your view", u"برداشت شما"},
    {"dentist_asks", u"Your questions from last time", u"سؤال‌های شما از دفعهٔ پیش"},
    {"since_last", u"Since last time (the patient's word)", u"از آخرین بار (گفتهٔ بیمار)"},
};

// First exact, case-sensitive match, or null, which callers use to go on to their next fallback.
// The table is taken by reference so that it stays an array the loop can walk, and the pointer
// returned points into that array; the tables here are constants that live as long as the process,
// so it can be kept.
const Words* find(const auto& table, const QString& code) {
  for (const Words& w : table)
    if (code == QLatin1String(w.code)) return &w;
  return nullptr;
}

// Decides which sources may be introduced with "The patient said". Staff writing for the patient
// count, a companion does not. A source added later lands in the default and is introduced by its
// own label, so nobody else's words are put in the patient's mouth.
bool fromThePatient(ItemSource source) {
  switch (source) {
    case ItemSource::patient:
    case ItemSource::patientForm:
    case ItemSource::patientQuestion:
    case ItemSource::staffForPatient: return true;
    default: return false;
  }
}

}  // namespace

QString categoryLabel(const std::optional<QString>& category, bool fa) {
  // No category and an unknown one end the same way, at "Other".
  if (category)
    if (const Words* w = find(kCategoryLabels, *category)) return pick(fa, w->english, w->persian);
  return pick(fa, u"Other", u"سایر");
}

// The order of the tests is the rule: the special codes and prefixes first, then the table, then
// the question as asked, and the category last. A code the table names keeps that name even when
// the question is passed in, so `asked` matters only for habits, for last time's questions and for
// codes nothing else names.
QString attrLabel(const QString& attr, bool fa, const std::optional<QString>& asked,
                  const std::optional<QString>& category) {
  static const QString condition = QStringLiteral("cond.");
  // The part after "cond." is the catalog's own code, so "cond.x" is looked up as "x". If the
  // catalog does not know it, the attribute goes on through the tests below instead of getting an
  // empty label.
  if (attr.startsWith(condition) && IntakeConstants::byCode(attr.mid(condition.size())))
    return IntakeConstants::label(attr.mid(condition.size()), fa);
  // A habit by its name, or as it was asked; "Habits" alone says not which.
  if (attr == u"habit.tobacco") return pick(fa, u"Smoking", u"سیگار کشیدن");
  if (attr.startsWith(u"habit.")) return asked ? *asked : pick(fa, u"Habits", u"عادت‌ها");
  if (attr == u"next.ask") return pick(fa, u"For next time", u"برای دفعهٔ بعد");
  // These are the dentist's own questions, so the wording asked says more than the group's name,
  // which stands in only when no wording was passed.
  if (nextAskIdOf(attr))
    return asked ? *asked
                 : pick(fa, u"Your questions from last time", u"سؤال‌های شما از دفعهٔ پیش");
  if (attr.startsWith(u"cardiac.premed"))
    return pick(fa, u"Heart valve / artificial joint", u"دریچهٔ قلب / مفصل مصنوعی");
  // The table comes before `asked`, so a listed attribute reads the same in every interview
  // however its question was worded.
  if (const Words* w = find(kAttrLabels, attr)) return pick(fa, w->english, w->persian);
  return asked ? *asked : categoryLabel(category, fa);
}

QString sourceLabel(const AppLocalizations& t, ItemSource source) {
  const bool fa = t.isPersian();
  switch (source) {
    case ItemSource::patient:
    case ItemSource::patientQuestion: return pick(fa, u"Patient", u"بیمار");
    case ItemSource::patientForm: return pick(fa, u"Patient (form)", u"بیمار (فرم)");
    case ItemSource::companion: return pick(fa, u"Companion", u"همراه");
    case ItemSource::staffForPatient: return pick(fa, u"Staff, for the patient", u"کارمند به نقل از بیمار");
    case ItemSource::record: return pick(fa, u"Chart", u"پرونده");
    case ItemSource::dentist: return pick(fa, u"Dentist", u"دندان‌پزشک");
    case ItemSource::assistant: return pick(fa, u"Assistant", u"دستیار");
    case ItemSource::appointmentNote: return pick(fa, u"Appointment note", u"یادداشت نوبت");
  }
  // Reached only by a value that has no case above. The switch has no default label, so compilers
  // can warn when a new source is added without its words; the same holds for the other label
  // switches here that end in a return after the switch.
  return pick(fa, u"Patient", u"بیمار");
}

// The source alone could suggest a direct quote, so the note on the AI's words is added whenever
// the wording is the model's, whoever gave the item.
QString factSourceLabel(const AppLocalizations& t, const InterviewItem& item) {
  const bool fa = t.isPersian();
  std::optional<QString> inTheAisWords;
  if (InterviewReview::inModelWords(item)) inTheAisWords = pick(fa, u"in the AI's words", u"به بیان هوش مصنوعی");
  return joinParts({sourceLabel(t, item.source), inTheAisWords}, fa);
}

// The model's wording is tested first, because an item whose source is the patient can still carry
// the AI's phrasing, and that must not be shown as a quote. A companion's words pass both tests
// and get "Companion: " in front.
QString firstWordsLabel(const AppLocalizations& t, const InterviewItem& item, const QString& words) {
  const bool fa = t.isPersian();
  if (InterviewReview::inModelWords(item)) return pick(fa, u"The AI's reading: ", u"برداشت هوش مصنوعی: ") + words;
  if (fromThePatient(item.source)) return pick(fa, u"The patient said: ", u"گفتهٔ بیمار: ") + words;
  return sourceLabel(t, item.source) + QStringLiteral(": ") + words;
}

// The patient's own refusal of AI is a choice and not a failure, so it is answered before the code
// is read as an engine failure. Of the failures, only two have an explanation of their own; any
// other code sends the reader to support.
QString reportStopReason(const AppLocalizations& t, const QString& code) {
  const bool fa = t.isPersian();
  if (code == u"no_ai_assistant") return pick(fa, u"the patient asked for no AI", u"بیمار هوش مصنوعی را نخواست");
  switch (engineFailureOf(code)) {
    case EngineFailure::unavailable:
      return pick(fa, u"the assistant isn't available here", u"دستیار اینجا در دسترس نیست");
    case EngineFailure::unreachable: return pick(fa, u"the model wasn't reachable", u"مدل در دسترس نبود");
    default: return pick(fa, u"tell support", u"به پشتیبانی بگویید");
  }
}

// Collects up to three pieces, in this order: parts not built, why the AI stopped, and answers
// that came too late. With only the analysis missing and two late answers, the English line reads
// "This report doesn't know: the analysis (not built); 2 answers sent after it was built".
std::optional<QString> reportGapsLine(const AppLocalizations& t, const ReportGaps& gaps) {
  if (gaps.isEmpty()) return std::nullopt;
  const bool fa = t.isPersian();
  QStringList pieces;
  if (!gaps.missing.empty()) {
    QStringList names;
    // Walks the parts in a fixed order and asks for each whether it is missing, so the names come
    // out in the same order whatever order the set keeps them in.
    for (const ReportPart part : {ReportPart::facts, ReportPart::interpretation, ReportPart::visit}) {
      if (!gaps.missing.contains(part)) continue;
      switch (part) {
        case ReportPart::facts:
          names << pick(fa, u"the facts of the assistant's pages",
                        u"واقعیت‌های صفحه‌های دستیار");
          break;
        case ReportPart::interpretation: names << pick(fa, u"the analysis", u"تحلیل"); break;
        case ReportPart::visit:
          names << pick(fa, u"the prepared questions and checks",
                        u"پرسش‌ها و معاینه‌های آماده");
          break;
      }
    }
    // One "(not built)" closes the whole list of names. Names are joined by commas and pieces by
    // semicolons, so the reader can tell where the list ends.
    pieces << names.join(fa ? QStringLiteral("، ") : QStringLiteral(", ")) + pick(fa, u" (not built)", u" (ساخته نشد)");
  }
  if (gaps.stop) {
    const QString why = reportStopReason(t, gaps.stop->code);
    // `inReport` tells which part of the AI's work broke off, the report or the questions to the
    // patient; the reason in brackets is worded the same for both.
    pieces << (gaps.stop->inReport ? pick(fa, u"the AI's report (", u"گزارش هوش مصنوعی (")
                                   : pick(fa, u"the AI's questions (", u"پرسش‌های هوش مصنوعی (")) +
                  why + QStringLiteral(")");
  }
  // One answer has its own text with the digit written in, because the English noun changes with
  // the number; other counts go through the localizations' number format. Zero adds no piece.
  if (gaps.lateAnswers == 1)
    pieces << pick(fa, u"1 answer sent after it was built", u"۱ پاسخ که پس از ساخت گزارش رسید");
  else if (gaps.lateAnswers > 0)
    pieces << t.number(gaps.lateAnswers) +
                  pick(fa, u" answers sent after it was built", u" پاسخ که پس از ساخت گزارش رسید");
  return pick(fa, u"This report doesn't know: ", u"این گزارش نمی‌داند: ") +
         pieces.join(fa ? QStringLiteral("؛ ") : QStringLiteral("; "));
}

std::optional<QString> endReasonLabel(const AppLocalizations& t, std::optional<InterviewEndReason> reason) {
  if (!reason) return std::nullopt;
  const bool fa = t.isPersian();
  switch (*reason) {
    // Listed together with the unplanned endings so that the switch stays complete: both are
    // normal ends and give no label, the same result as having no reason.
    case InterviewEndReason::covered:
    case InterviewEndReason::budget: return std::nullopt;
    case InterviewEndReason::patient: return pick(fa, u"the patient stopped", u"بیمار ادامه نداد");
    case InterviewEndReason::timeout: return pick(fa, u"left untouched", u"بی‌حرکت ماند");
    case InterviewEndReason::staff: return pick(fa, u"ended by staff", u"کارکنان بستند");
    case InterviewEndReason::urgency: return pick(fa, u"stopped for an urgent answer", u"برای جواب فوری قطع شد");
    case InterviewEndReason::error: return pick(fa, u"a problem stopped it", u"خطایی قطعش کرد");
  }
  return std::nullopt;
}

QString interviewKindLabel(const AppLocalizations& t, InterviewKind kind) {
  const bool fa = t.isPersian();
  switch (kind) {
    case InterviewKind::newProblem: return pick(fa, u"New problem", u"مشکل تازه");
    case InterviewKind::continuation: return pick(fa, u"Treatment session", u"ادامهٔ درمان");
    case InterviewKind::followUp: return pick(fa, u"Post-op follow-up", u"پیگیری پس از اقدام");
    case InterviewKind::recall: return pick(fa, u"Check-up", u"معاینهٔ دوره‌ای");
  }
  return pick(fa, u"New problem", u"مشکل تازه");
}

QString baseModeLabel(const AppLocalizations& t, BaseMode mode) {
  const bool fa = t.isPersian();
  switch (mode) {
    case BaseMode::full: return pick(fa, u"The full health form", u"فرم کامل سلامت");
    case BaseMode::confirm: return pick(fa, u"A quick \"is this still right?\"", u"یک «هنوز درست است؟» کوتاه");
    case BaseMode::safetyCore:
      return pick(fa, u"Only today's safety questions", u"فقط پرسش‌های ایمنی امروز");
  }
  return pick(fa, u"The full health form", u"فرم کامل سلامت");
}

QString queueReasonLabel(const AppLocalizations& t, QueueReason reason) {
  const bool fa = t.isPersian();
  switch (reason) {
    case QueueReason::conflict:
      return pick(fa, u"Two answers disagree", u"دو جواب با هم نمی‌خوانند");
    case QueueReason::examinable:
      return pick(fa, u"You can check this in a minute", u"در یک دقیقه معاینه‌شدنی است");
    case QueueReason::safetyGate: return pick(fa, u"Safety check for today's treatment", u"دروازهٔ ایمنی درمان امروز");
    case QueueReason::redFlag: return pick(fa, u"Warning sign", u"علامت هشدار");
    case QueueReason::safetyChange: return pick(fa, u"Changed since the last form", u"تغییر از فرم قبلی");
    case QueueReason::suggested: return pick(fa, u"Suggested by the assistant", u"پیشنهاد دستیار");
  }
  return pick(fa, u"Suggested by the assistant", u"پیشنهاد دستیار");
}

QString rejectReasonLabel(const AppLocalizations& t, RejectReason reason) {
  const bool fa = t.isPersian();
  switch (reason) {
    case RejectReason::wrong: return pick(fa, u"wrong", u"نادرست");
    case RejectReason::stale: return pick(fa, u"out of date", u"قدیمی");
    case RejectReason::irrelevant: return pick(fa, u"not relevant", u"نامرتبط");
  }
  return pick(fa, u"wrong", u"نادرست");
}

QString itemStatusLabel(const AppLocalizations& t, ItemStatus status) {
  const bool fa = t.isPersian();
  switch (status) {
    case ItemStatus::unreviewed: return pick(fa, u"Unreviewed", u"بررسی‌نشده");
    case ItemStatus::confirmed: return pick(fa, u"Confirmed", u"تأییدشده");
    case ItemStatus::corrected: return pick(fa, u"Corrected", u"اصلاح‌شده");
    case ItemStatus::rejected: return pick(fa, u"Set aside", u"کنار گذاشته‌شده");
    case ItemStatus::notAssessable: return pick(fa, u"Can't assess", u"قابل ارزیابی نیست");
    case ItemStatus::resolved: return pick(fa, u"Settled", u"حل‌شده");
  }
  // A status without a case reads as unreviewed, so it never passes for something the dentist
  // confirmed.
  return pick(fa, u"Unreviewed", u"بررسی‌نشده");
}

QString urgencyTierLabel(const AppLocalizations& t, UrgencyTier tier) {
  const bool fa = t.isPersian();
  switch (tier) {
    case UrgencyTier::none: return QString();
    case UrgencyTier::today: return pick(fa, u"to be seen today", u"امروز دیده شود");
    case UrgencyTier::emergency: return pick(fa, u"emergency", u"اورژانس");
  }
  return QString();
}

// The window's language counts only when the clinic's locale yields no choice at all. A clinic
// locale that chooses English wins over a Persian window, because value_or tests for a missing
// value and not for false.
bool filingLanguageFa(const QString& clinicLocale, bool windowFa) {
  return languageChoiceFa(clinicLocale).value_or(windowFa);
}

FilingWords interviewReportFilingWords(const Interview& interview, bool fa,
                                       std::shared_ptr<const InterviewCatalog> catalog) {
  // The date is written in the filing language, like the sentence around it, and not in the
  // language of the screen the filing is started from.
  const QString day = AppDate::formatAtFor(interview.startedAt, fa);
  return interviewFilingWords(
      fa,
      fa ? QStringLiteral("از مصاحبهٔ پیش از ویزیت %1، با تأیید دندان‌پزشک.")
               .arg(day)
         : QStringLiteral("From the pre-visit interview of %1, confirmed by the dentist.").arg(day),
      std::move(catalog));
}

// The callbacks run later, when the filing is written, so they capture by value: the flag is
// copied, and the shared pointer keeps the catalog alive for as long as the returned words exist.
// Capturing by reference would leave them pointing at parameters that are gone.
FilingWords interviewFilingWords(bool fa, const QString& header, std::shared_ptr<const InterviewCatalog> catalog) {
  FilingWords w;
  // Without a catalog there is nothing to translate a chosen answer with, so answerOf is not set
  // at all.
  if (catalog)
    w.answerOf = [fa, catalog](const InterviewItem& row) {
      // When the planner finds no words for the row in the catalog, the text stored with the item
      // is used.
      return BaseFormPlanner::answerIn(*catalog, row, fa).words.value_or(row.text);
    };
  w.none = pick(fa, u"None", u"ندارد");
  w.header = header;
  // Chart names come first, then the ordinary labels with no question passed on, so that a
  // question's wording never reaches the chart. "pain.site" becomes "Where", and a habit without a
  // name of its own becomes "Habits", where the report would show the question.
  w.labelOf = [fa](const QString& attr, const std::optional<QString>& category) {
    if (const Words* named = find(kFiledNames, attr)) return pick(fa, named->english, named->persian);
    return attrLabel(attr, fa, std::nullopt, category);
  };
  w.alertLabelOf = [fa](const InterviewItem& row) { return FilingRules::alertLabelForAttr(row.attr, fa); };
  // Yes and no go without a word: the filing writes the answer itself.
  w.polarityWord = [fa](Polarity polarity) {
    // polarityLabel has a word for absent, so it is blanked here; present has none there and ends
    // up empty through value_or. Not knowing, declining and wanting to say it in person keep their
    // words.
    return polarity == Polarity::absent ? QString() : polarityLabel(fa, polarity).value_or(QString());
  };
  w.sep = listSeparator(fa);
  w.saidNoToday = pick(fa, u"the patient said no today", u"بیمار امروز گفت ندارد");
  return w;
}

std::optional<QString> polarityLabel(bool fa, Polarity polarity) {
  switch (polarity) {
    case Polarity::present: return std::nullopt;
    case Polarity::absent: return pick(fa, u"No", u"نه");
    case Polarity::unknown: return pick(fa, u"I don't know", u"نمی‌دانم");
    case Polarity::declined: return pick(fa, u"I'd rather not say", u"ترجیح می‌دهم نگویم");
    case Polarity::inPerson:
      return pick(fa, u"I'd rather say in person", u"ترجیح می‌دهم حضوری بگویم");
  }
  return std::nullopt;
}

// Tries the special cases from the narrowest to the plainest: a correction without text, text
// shown exactly as stored, an answer confirmed as unchanged, then text with its polarity, and last
// the polarity alone. Each step relies on the earlier ones having returned.
QString itemValueText(const AppLocalizations& t, const InterviewItem& item) {
  // The answer's own words (yes, no, a score's digits) are in the language
  // it was asked in, whatever the screen's: a Persian interview reads
  // Persian on an English screen too.
  const QString asked = jsonString(item.sourceRef, "asked");
  // The direction of the question's text stands for its language: right-to-left means Persian. A
  // blank or missing question gives no hint, so the screen's language is used.
  const bool fa = asked.trimmed().isEmpty() ? t.isPersian() : asked.isRightToLeft();
  const bool blank = item.text.trimmed().isEmpty();
  // A correction without text has only its polarity to show: "No" for absent, "Yes" for any other.
  // It has to come before the general handling of blank text below.
  if (item.status == ItemStatus::corrected && blank)
    return item.polarity == Polarity::absent ? pick(fa, u"No", u"نه") : pick(fa, u"Yes", u"بله");
  const bool inTheirWords = item.source == ItemSource::dentist || item.source == ItemSource::record ||
                            item.source == ItemSource::patientQuestion;
  // Text from a model run, or in the words of the dentist, the chart or a patient's question, is
  // shown untouched, with no "No: " in front and no change of digits. Once the dentist has
  // corrected the item this no longer applies, and it is worded like a form answer.
  if (item.status != ItemStatus::corrected && (item.runId || inTheirWords)) return item.text;
  // The type is tested first because reading a key from JSON that is not an object throws.
  // Comparing with the JSON value true means a missing key, a number or the string "true" does not
  // count as confirmed.
  if (item.value.is_object() && item.value.value("same", Json()) == Json(true))
    return pick(fa, u"Still right: ", u"هنوز درست است: ") + item.text;
  // A measure the form took (a pain score) is a number the app writes: in
  // the answer's digits. Words the patient typed stay as typed.
  const QString text = fa && item.attrKind == AttrKind::measure ? faDigits(item.text) : item.text;
  // An absent answer with text keeps both, so "penicillin" reads "No: penicillin" and cannot be
  // taken for a yes. Any other polarity shows its text alone.
  if (!blank) return item.polarity == Polarity::absent ? pick(fa, u"No", u"نه") + QStringLiteral(": ") + text : text;
  // Has to be handled here: polarityLabel gives nothing for present, and a plain yes would
  // otherwise come out as an empty string.
  if (item.polarity == Polarity::present) return pick(fa, u"Yes", u"بله");
  return polarityLabel(fa, item.polarity).value_or(QString());
}

// The label follows the screen's language, while the value may follow the question's, so one line
// can hold both languages.
QString itemAnswerLine(const AppLocalizations& t, const InterviewItem& item) {
  const QString value = itemValueText(t, item);
  if (InterviewReview::inModelWords(item)) return value;
  const QString asked = jsonString(item.sourceRef, "asked");
  // An empty question is turned into none, so that attrLabel falls back to the category instead of
  // returning the empty text as the label.
  const QString label =
      attrLabel(item.attr, t.isPersian(), asked.isEmpty() ? std::nullopt : std::optional(asked), item.category);
  return label.isEmpty() ? value : labelledValue(label, value);
}

QString acrossVisitsTitle(bool fa) { return pick(fa, u"Across visits", u"در طول ویزیت‌ها"); }

QString toldAllergiesLabel(bool fa) {
  return pick(fa, u"Allergies told in an interview, not filed yet",
              u"حساسیت‌های گفته‌شده در مصاحبه، هنوز ثبت‌نشده");
}

// Builds each section's lines first and appends the section only if there are any, so a title
// never stands over nothing. Localizations are looked up from `fa` because the text may be for a
// paper in another language than the screen; answers still follow the language their question was
// asked in.
QList<HistorySection> historySections(const InterviewHistory& history, bool fa) {
  const AppLocalizations& t = lookupAppLocalizations(QLocale(fa ? QLocale::Persian : QLocale::English));
  const QString then = pick(fa, u", then ", u"، سپس ");
  const auto day = [fa](const DateTime& at) { return AppDate::formatAtFor(at, fa); };
  const auto label = [fa](const InterviewItem& item) {
    std::optional<QString> asked;
    // Checked for being a string before it is read, since converting any other JSON type throws.
    // Without one, the label comes from the attribute or its category.
    if (item.sourceRef.is_object() && item.sourceRef.contains("asked") && item.sourceRef["asked"].is_string())
      asked = QString::fromStdString(item.sourceRef["asked"].get<std::string>());
    return attrLabel(item.attr, fa, asked, item.category);
  };
  const auto statusOf = [&](const InterviewItem& item) { return itemStatusLabel(t, item.status); };
  QList<HistorySection> out;

  QList<QString> visits;
  for (const HistoryVisit& v : history.visits) {
    std::optional<QString> urgency;
    if (v.interview.urgency == UrgencyTier::emergency) urgency = pick(fa, u"Urgent: see now", u"فوری: همین حالا");
    else if (v.interview.urgency == UrgencyTier::today) urgency = pick(fa, u"See today", u"امروز دیده شود");
    const QString head = joinParts({day(v.interview.startedAt), interviewKindLabel(t, v.interview.kind), urgency}, fa);
    // A problem made only of spaces counts as none, so the line never ends in a bare colon.
    const bool known = v.problem && !v.problem->trimmed().isEmpty();
    visits << head + QStringLiteral(": ") + (known ? *v.problem : pick(fa, u"no problem recorded", u"مشکلی ثبت نشده"));
  }
  if (!visits.isEmpty()) out.append({pick(fa, u"Interviews so far", u"مصاحبه‌ها تا امروز"), visits});

  QList<QString> trends;
  // One line per feature with its points in the order the history gives them: two scores of 7 and
  // 4 read "7 (first date), then 4 (second date)". The label is taken from the last point, so a
  // trend has to hold at least one.
  for (const HistoryTrend& trend : history.trends) {
    QStringList pieces;
    for (const HistoryPoint& p : trend.points)
      pieces << itemValueText(t, p.item) + QStringLiteral(" (") + day(p.interview.startedAt) + u')';
    trends << label(trend.points.back().item) + QStringLiteral(": ") + pieces.join(then);
  }
  if (!trends.isEmpty()) out.append({pick(fa, u"How it changed", u"سیر تغییر"), trends});

  QList<QString> changes;
  // Each line puts the old answer and the new one side by side with their review status, for
  // example "Allergies: No (Confirmed), then Penicillin (Unreviewed) — waits for your review".
  for (const HistoryChange& c : history.changes) {
    const InterviewItem& was = c.previous.item;
    const InterviewItem& now = c.latest.item;
    QString line = label(now) + QStringLiteral(": ") + itemValueText(t, was) + QStringLiteral(" (") + statusOf(was) +
                   u')' + then + itemValueText(t, now) + QStringLiteral(" (") + statusOf(now) + u')';
    const bool wasReviewed = was.status == ItemStatus::confirmed || was.status == ItemStatus::corrected;
    // The note is added only when an answer the dentist had confirmed or corrected is followed by
    // one nobody has reviewed. If the earlier answer was itself unreviewed or set aside, the two
    // statuses in the line say enough.
    if (now.status == ItemStatus::unreviewed && wasReviewed)
      line += QStringLiteral(" — ") + pick(fa, u"waits for your review", u"منتظر بازبینی شما");
    changes << line;
  }
  if (!changes.isEmpty())
    out.append({pick(fa, u"Changed since the interview before", u"تغییر از مصاحبهٔ قبل"), changes});

  QList<QString> open;
  for (const InterviewItem& item : history.open) {
    // A question the dentist left for next time is quoted as it stands, without status or date.
    // One that was rejected or carries a tombstone takes the ordinary line below, where its status
    // is visible.
    const bool ask = item.attr == u"next.ask" && item.kind == InterviewItemKind::question && !item.tombstone &&
                     item.status != ItemStatus::rejected;
    if (ask) open << pick(fa, u"For next time", u"برای دفعهٔ بعد") + QStringLiteral(": «") + item.text + u'»';
    else
      open << label(item) + QStringLiteral(": ") + itemValueText(t, item) + QStringLiteral(" (") + statusOf(item) +
                  (fa ? QStringLiteral("، ") : QStringLiteral(", ")) + day(item.recordedAt) + u')';
  }
  if (!open.isEmpty())
    out.append({pick(fa, u"Still open from earlier interviews", u"باز مانده از مصاحبه‌های قبل"),
                open});
  return out;
}

// Joins whatever the answer holds, in the order options, number, text. With "yes" selected, the
// number 3 and the text " since May ", the English result is "Yes, 3, since May"; an answer with
// nothing in it gives an empty string.
QString answerInWords(bool fa, const InterviewQuestion& question, const InterviewAnswer& answer) {
  // A general answer replaces the whole reply: options, number or text stored beside it are not
  // shown.
  if (answer.general) {
    switch (*answer.general) {
      case GeneralAnswer::dontKnow: return pick(fa, u"I don't know", u"نمی‌دانم");
      case GeneralAnswer::inPerson:
        return pick(fa, u"I'd rather say in person", u"ترجیح می‌دهم حضوری بگویم");
      case GeneralAnswer::preferNot: return pick(fa, u"I'd rather not say", u"ترجیح می‌دهم نگویم");
    }
  }
  QStringList parts;
  for (const QString& id : answer.selected) {
    // This option only marks that the patient wrote something; the words themselves are added from
    // the answer's text at the end.
    if (id == u"write_in") continue;
    if (id == u"yes") parts << pick(fa, u"Yes", u"بله");
    else if (id == u"no") parts << pick(fa, u"No", u"نه");
    else {
      // Starts as the id, so a choice the question's options don't contain still shows up instead
      // of vanishing from the answer.
      QString shown = id;
      for (const InterviewOption& o : question.options)
        if (o.id == id) {
          shown = o.label;
          break;
        }
      parts << shown;
    }
  }
  if (answer.number) {
    // The generic lambda serves each number type the variant can hold. QString::number writes
    // Western digits whatever the locale, so Persian digits are put in afterwards.
    const QString n = std::visit([](auto v) { return QString::number(v); }, *answer.number);
    parts << (fa ? faDigits(n) : n);
  }
  if (answer.text && !answer.text->trimmed().isEmpty()) parts << answer.text->trimmed();
  return parts.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
}

// The match is exact, so a code in another spelling or case is returned unchanged and stays
// visible to the reader.
QString pregnancyChoiceLabel(bool fa, const QString& code) {
  if (code == u"pregnant") return pick(fa, u"Pregnant", u"باردار");
  if (code == u"maybe") return pick(fa, u"Might be pregnant", u"ممکن است باردار باشد");
  if (code == u"breastfeeding") return pick(fa, u"Breastfeeding", u"شیر می‌دهد");
  if (code == u"neither") return pick(fa, u"Neither", u"هیچ‌کدام");
  return code;
}

}  // namespace qiv
