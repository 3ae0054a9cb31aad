#pragma once

// The words staff read for an interview's codes on its report, sheets,
// history, exports and PDF: one place, both languages. The urgency words are
// in interview_reason_texts.h.

#include "domain/interview/interview_page.h"  // labelBefore
#include "presentation/shared/records/interview_reason_texts.h"

#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class AppLocalizations;
struct FilingWords;
struct Interview;
struct InterviewCatalog;
struct InterviewAnswer;
struct InterviewQuestion;
struct InterviewHistory;
struct InterviewItem;
struct ReportGaps;
enum class ItemSource;
enum class ItemStatus;
enum class RejectReason;
enum class QueueReason;
enum class InterviewKind;
enum class BaseMode;
enum class InterviewEndReason;
enum class UrgencyTier;
enum class Polarity;

// An attribute's label: a condition of the intake catalog by its name, the
// few named groups and ids by theirs, else the question as asked, else its
// category's label.
QString attrLabel(const QString& attr, bool fa, const std::optional<QString>& asked = std::nullopt,
                  const std::optional<QString>& category = std::nullopt);
// "Other" for a category this build does not name, or none.
QString categoryLabel(const std::optional<QString>& category, bool fa);
QString sourceLabel(const AppLocalizations& t, ItemSource source);
// Who gave the item, and whether the words shown are the AI's.
QString factSourceLabel(const AppLocalizations& t, const InterviewItem& item);
// The words with their speaker in front.
QString firstWordsLabel(const AppLocalizations& t, const InterviewItem& item, const QString& words);
// One line on what the report does not know; none when it knows it all.
std::optional<QString> reportGapsLine(const AppLocalizations& t, const ReportGaps& gaps);
// Why the AI part of an interview stopped.
QString reportStopReason(const AppLocalizations& t, const QString& code);
// None for an interview that ended as planned (covered, budget) or without a reason.
std::optional<QString> endReasonLabel(const AppLocalizations& t, std::optional<InterviewEndReason> reason);
QString interviewKindLabel(const AppLocalizations& t, InterviewKind kind);
// The form a patient gets: full, a quick check of what is on file, or today's safety questions.
QString baseModeLabel(const AppLocalizations& t, BaseMode mode);
QString queueReasonLabel(const AppLocalizations& t, QueueReason reason);
QString rejectReasonLabel(const AppLocalizations& t, RejectReason reason);
QString itemStatusLabel(const AppLocalizations& t, ItemStatus status);
// Empty (never none) for no urgency.
QString urgencyTierLabel(const AppLocalizations& t, UrgencyTier tier);

// None for a plain yes.
std::optional<QString> polarityLabel(bool fa, Polarity polarity);
// An answer in the patient's words: a general answer, else the chosen
// options by their labels, the number and the words written in.
QString answerInWords(bool fa, const InterviewQuestion& question, const InterviewAnswer& answer);
// "Pregnant", "Might be pregnant", "Breastfeeding" or "Neither" for the
// pregnancy codes ("pregnant", "maybe", "breastfeeding", "neither"); another
// code as it is.
QString pregnancyChoiceLabel(bool fa, const QString& code);
// An item's answer as the dentist reads it.
QString itemValueText(const AppLocalizations& t, const InterviewItem& item);
// The answer under its question ("Allergies: Penicillin"); a model's
// restatement, which says what it is about, and an answer that repeats its
// question stand alone.
QString itemAnswerLine(const AppLocalizations& t, const InterviewItem& item);

// One titled block of lines of the history across visits.
struct HistorySection {
  QString title;
  QList<QString> lines;
  bool operator==(const HistorySection&) const = default;
};
// "Across visits" / "در طول ویزیت‌ها".
QString acrossVisitsTitle(bool fa);
// What a paper names the allergies told in interviews and not filed yet under.
QString toldAllergiesLabel(bool fa);
// Up to four sections, each only when it has lines: the interviews so far,
// how measured features changed, state answers changed since the interview
// before, and what earlier interviews left open.
QList<HistorySection> historySections(const InterviewHistory& history, bool fa);

// The words a filing writes into the chart in the language given, under
// `header` (the first line it puts into the intake form's notes); with the
// interview catalog, the answers the patient chose in that language too.
FilingWords interviewFilingWords(bool fa, const QString& header,
                                 std::shared_ptr<const InterviewCatalog> catalog = nullptr);
// Whether the chart is filed in Persian: in the clinic's language (its default
// locale) where it names one, whatever the window's, so that desks filing one
// fact in two languages write one value; else in the window's.
bool filingLanguageFa(const QString& clinicLocale, bool windowFa);
// The words an interview's report files with, in `fa`: the header dates the
// interview, confirmed by the dentist.
FilingWords interviewReportFilingWords(const Interview& interview, bool fa,
                                       std::shared_ptr<const InterviewCatalog> catalog);

}  // namespace qiv
