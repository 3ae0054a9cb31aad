/*
 * Pins the English and Persian wording of the interview labels, from the name of a single code up
 * to whole lines and the sectioned history. Each test builds small interview values in memory,
 * hands them to one or more label functions and compares the returned text with a literal. Most
 * checks compare the whole string; in the history some compare just a start, an end or a middle
 * part. The two language lookups and the item builder are all that the tests share, so they can
 * run in any order.
 */
#include "presentation/shared/records/interview_labels.h"

#include "domain/interview/interview_codes.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"
#include "domain/interview/report_view.h"
#include "domain/interview/urgency_reason.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The locale is passed explicitly, so the expected strings don't depend on the language of the
// machine running the tests.
const AppLocalizations& labelsInEnglish() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& labelsInPersian() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

TEST(InterviewLabels, AnAttributeIsNamedByTheFirstRuleThatKnowsIt) {
  const struct {
    const char* attr;
    // A question is the practice's own text and is expected unchanged in both languages, so "Any
    // kidney trouble?" stands in the Persian column as well. A category is a code and is
    // translated.
    std::optional<QString> asked;
    std::optional<QString> category;
    const char16_t* english;
    const char16_t* persian;
  } cases[] = {
      {"cond.diabetes", std::nullopt, std::nullopt, u"Diabetes", u"دیابت"},
      // A code the catalog lacks falls through to the question, then the category.
      {"cond.unheard_of", QStringLiteral("Any kidney trouble?"), std::nullopt, u"Any kidney trouble?",
       u"Any kidney trouble?"},
      {"cond.unheard_of", std::nullopt, QStringLiteral("medical"), u"Medical", u"پزشکی"},
      {"habit.smoking", std::nullopt, std::nullopt, u"Habits", u"عادت‌ها"},
      {"next.ask", std::nullopt, std::nullopt, u"For next time", u"برای دفعهٔ بعد"},
      {"next.ask.q7", std::nullopt, std::nullopt, u"Your questions from last time",
       u"سؤال‌های شما از دفعهٔ پیش"},
      {"next.ask.q7", QStringLiteral("Still sore?"), std::nullopt, u"Still sore?", u"Still sore?"},
      {"cardiac.premed", std::nullopt, std::nullopt, u"Heart valve / artificial joint", u"دریچهٔ قلب / مفصل مصنوعی"},
      {"cardiac.premed.joint_2019", std::nullopt, std::nullopt, u"Heart valve / artificial joint",
       u"دریچهٔ قلب / مفصل مصنوعی"},
      {"med.anticoag", QStringLiteral("Do you take warfarin?"), std::nullopt, u"Blood thinner",
       u"رقیق‌کنندهٔ خون"},
      {"sedation.last_meal", std::nullopt, std::nullopt, u"Last food or drink", u"آخرین غذا یا نوشیدنی"},
      {"x.unknown", std::nullopt, std::nullopt, u"Other", u"سایر"},
      {"x.unknown", std::nullopt, QStringLiteral("not_a_category"), u"Other", u"سایر"},
      {"x.unknown", std::nullopt, QStringLiteral("since_last"), u"Since last time (the patient's word)",
       u"از آخرین بار (گفتهٔ بیمار)"},
  };
  // Several rows share an attr, such as the three x.unknown ones, so on a failure the expected
  // text tells which row it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attr);
    // The second argument picks the language: false for English, true for Persian.
    EXPECT_EQ(attrLabel(QString::fromLatin1(c.attr), false, c.asked, c.category), QString::fromUtf16(c.english));
    EXPECT_EQ(attrLabel(QString::fromLatin1(c.attr), true, c.asked, c.category), QString::fromUtf16(c.persian));
  }
}

// The runId is what marks an item as coming out of an AI run. With it, a patient's item is
// labelled as being in the AI's words; without it, the field keeps its default and the words count
// as entered by a person.
InterviewItem itemFrom(ItemSource source, bool fromARun, ItemStatus status = ItemStatus::unreviewed) {
  InterviewItem item;
  item.source = source;
  item.status = status;
  if (fromARun) item.runId = QStringLiteral("run-1");
  return item;
}

// A label that ends in a question mark gets just a space, any plain one gets a colon and a space.
TEST(InterviewLabels, ALabelAskedAsAQuestionTakesNoColonBeforeItsValue) {
  // The Persian question mark is a different character from the Latin one, so each has its own
  // check.
  EXPECT_EQ(labelBefore(attrLabel(QStringLiteral("onset"), true, QStringLiteral("از کی؟"))), QStringLiteral("از کی؟ "));
  EXPECT_EQ(labelBefore(u"Since when?"), QStringLiteral("Since when? "));
  EXPECT_EQ(labelBefore(u"درد"), QStringLiteral("درد: "));
  // A label that already carries its colon comes back unchanged; adding another would give
  // "Reason: : ".
  EXPECT_EQ(labelBefore(u"Reason: "), QStringLiteral("Reason: "));
}

// Three functions are told apart here: sourceLabel sees the source alone, factSourceLabel also
// weighs the run and the status, and firstWordsLabel puts a lead-in before the words first
// recorded.
TEST(InterviewLabels, TheSpeakerOfAnItemAndWhetherTheWordsAreTheAis) {
  EXPECT_EQ(factSourceLabel(labelsInEnglish(), itemFrom(ItemSource::patient, true)), "Patient · in the AI's words");
  EXPECT_EQ(factSourceLabel(labelsInPersian(), itemFrom(ItemSource::patient, true)),
            QString::fromUtf16(u"بیمار، به بیان هوش مصنوعی"));
  // A correction is the dentist's own words again.
  EXPECT_EQ(factSourceLabel(labelsInEnglish(), itemFrom(ItemSource::patient, true, ItemStatus::corrected)), "Patient");
  EXPECT_EQ(factSourceLabel(labelsInEnglish(), itemFrom(ItemSource::patientForm, false)), "Patient (form)");
  EXPECT_EQ(sourceLabel(labelsInEnglish(), ItemSource::patientQuestion), "Patient");
  EXPECT_EQ(sourceLabel(labelsInPersian(), ItemSource::record), QString::fromUtf16(u"پرونده"));

  // The lead-in names whoever the words came from. A record item from a run is the AI's reading,
  // while staffForPatient and patientQuestion items without a run are both introduced as the
  // patient's own statement.
  EXPECT_EQ(firstWordsLabel(labelsInEnglish(), itemFrom(ItemSource::record, true), "a dull ache"),
            "The AI's reading: a dull ache");
  EXPECT_EQ(firstWordsLabel(labelsInEnglish(), itemFrom(ItemSource::staffForPatient, false), "a dull ache"),
            "The patient said: a dull ache");
  EXPECT_EQ(firstWordsLabel(labelsInPersian(), itemFrom(ItemSource::patientQuestion, false), "درد"),
            QString::fromUtf16(u"گفتهٔ بیمار: درد"));
  EXPECT_EQ(firstWordsLabel(labelsInEnglish(), itemFrom(ItemSource::appointmentNote, false), "call first"),
            "Appointment note: call first");
}

TEST(InterviewLabels, TheGapsLineSaysWhatTheReportDoesNotKnowAndNothingWhenItKnowsItAll) {
  // No gaps gives nullopt and not an empty string, so a caller can leave the line out altogether.
  EXPECT_EQ(reportGapsLine(labelsInEnglish(), ReportGaps{}), std::nullopt);

  // Two kinds of gap are joined by a semicolon, which is the Persian one in the Persian line,
  // where the count 3 is also written in Persian digits.
  ReportGaps analysisAndLate;
  analysisAndLate.missing = {ReportPart::interpretation};
  analysisAndLate.lateAnswers = 3;
  EXPECT_EQ(reportGapsLine(labelsInEnglish(), analysisAndLate),
            QString("This report doesn't know: the analysis (not built); 3 answers sent after it was built"));
  EXPECT_EQ(
      reportGapsLine(labelsInPersian(), analysisAndLate),
      QString::fromUtf16(
          u"این گزارش نمی‌داند: تحلیل (ساخته نشد)؛ ۳ پاسخ که پس از ساخت گزارش رسید"));

  // All kinds of gap at once fix their order: parts not built, then where the AI stopped, then
  // late answers. The parts share one "(not built)". interpretation is given last in missing, yet
  // "the analysis" is read second, so the line has an order of its own. One late answer takes the
  // singular, unlike the three above.
  ReportGaps all;
  all.missing = {ReportPart::visit, ReportPart::facts, ReportPart::interpretation};
  all.stop = ReportStop{QStringLiteral("offline"), false};
  all.lateAnswers = 1;
  EXPECT_EQ(reportGapsLine(labelsInEnglish(), all),
            QString("This report doesn't know: the facts of the assistant's pages, the analysis, the prepared "
                    "questions and checks (not built); the AI's questions (the model wasn't reachable); 1 answer "
                    "sent after it was built"));

  // The code chooses the reason in brackets and inReport chooses what is missing: true gives "the
  // AI's report", false "the AI's questions". model_timeout shares its wording with offline above.
  const struct {
    const char* code;
    bool inReport;
    const char* line;
  } stops[] = {
      {"no_ai_assistant", true, "This report doesn't know: the AI's report (the patient asked for no AI)"},
      {"not_configured", true, "This report doesn't know: the AI's report (the assistant isn't available here)"},
      {"model_timeout", false, "This report doesn't know: the AI's questions (the model wasn't reachable)"},
      {"bad_reply", true, "This report doesn't know: the AI's report (tell support)"},
  };
  for (const auto& s : stops) {
    // A fresh value for each row leaves the missing parts and late answers at their defaults, so
    // the stop is the whole line.
    ReportGaps gaps;
    gaps.stop = ReportStop{QString::fromLatin1(s.code), s.inReport};
    EXPECT_EQ(reportGapsLine(labelsInEnglish(), gaps), QString::fromLatin1(s.line)) << s.code;
  }
}

// An interview without an end reason, or one that ended as covered or budget, gets no label at
// all; timeout and staff are spelled out.
TEST(InterviewLabels, EndsKindsQueueReasonsStatusesAndTiers) {
  EXPECT_EQ(endReasonLabel(labelsInEnglish(), std::nullopt), std::nullopt);
  EXPECT_EQ(endReasonLabel(labelsInEnglish(), InterviewEndReason::covered), std::nullopt);
  EXPECT_EQ(endReasonLabel(labelsInEnglish(), InterviewEndReason::budget), std::nullopt);
  EXPECT_EQ(endReasonLabel(labelsInEnglish(), InterviewEndReason::timeout), QString("left untouched"));
  EXPECT_EQ(endReasonLabel(labelsInPersian(), InterviewEndReason::staff), QString::fromUtf16(u"کارکنان بستند"));
  EXPECT_EQ(interviewKindLabel(labelsInPersian(), InterviewKind::recall),
            QString::fromUtf16(u"معاینهٔ دوره‌ای"));
  // The wording isn't derived from the enum names: continuation reads "Treatment session", stale
  // "out of date" and rejected "Set aside".
  EXPECT_EQ(interviewKindLabel(labelsInEnglish(), InterviewKind::continuation), "Treatment session");
  EXPECT_EQ(queueReasonLabel(labelsInEnglish(), QueueReason::safetyGate), "Safety check for today's treatment");
  EXPECT_EQ(rejectReasonLabel(labelsInEnglish(), RejectReason::stale), "out of date");
  EXPECT_EQ(itemStatusLabel(labelsInEnglish(), ItemStatus::rejected), "Set aside");
  EXPECT_EQ(itemStatusLabel(labelsInPersian(), ItemStatus::notAssessable), QString::fromUtf16(u"قابل ارزیابی نیست"));
  // No urgency is an empty text.
  EXPECT_TRUE(urgencyTierLabel(labelsInEnglish(), UrgencyTier::none).isEmpty());
  EXPECT_EQ(urgencyTierLabel(labelsInEnglish(), UrgencyTier::today), "to be seen today");
}

// The sentence has two forms, one listing the dangers found by rules and one quoting the
// assistant.
TEST(InterviewLabels, TheUrgencySentenceNamesEachDangerOnceAndTheAssistantsReason) {
  UrgencyReason rules;
  // fever and post_op.fever come out as the same word, which is named once, while the order of the
  // rest is kept: three rules give "fever, swelling".
  rules.rules = {QStringLiteral("fever"), QStringLiteral("post_op.fever"), QStringLiteral("swelling")};
  EXPECT_EQ(urgencyReasonText(labelsInEnglish(), rules), "The answers mention: fever, swelling");
  UrgencyReason assistant;
  assistant.assistant = true;
  // The full stop and the space after it are dropped from the end of the quoted reason.
  assistant.why = QStringLiteral("Swelling near the eye. ");
  EXPECT_EQ(urgencyReasonText(labelsInEnglish(), assistant), "The assistant judged it urgent: Swelling near the eye");
  // Without a reason the colon goes too, so the sentence doesn't end in the air.
  assistant.why.clear();
  EXPECT_EQ(urgencyReasonText(labelsInEnglish(), assistant), "The assistant judged it urgent");
  // With neither rules nor the assistant, the list falls back to "a danger word" and is not left
  // empty.
  EXPECT_EQ(urgencyReasonText(labelsInEnglish(), UrgencyReason{}), "The answers mention: a danger word");
}

// For a form answer the polarity speaks: absent with "smoking" gives "No: smoking", and with no
// text just "No". Words written by the AI or the dentist stand alone even when the polarity is
// absent, since "none" already says it and "No: none" would say the reverse.
TEST(InterviewLabels, AnAnswerAsTheDentistReadsIt) {
  const struct {
    const char* name;
    ItemSource source;
    ItemStatus status;
    Polarity polarity;
    // A text of blanks counts as no text: the first row holds a single space and still reads "No",
    // without a colon.
    const char* text;
    bool fromARun;
    // Stored in the item's value as {"same": true}, which puts "Still right: " before the text.
    bool same;
    const char16_t* english;
  } cases[] = {
      {"corrected to no", ItemSource::patientForm, ItemStatus::corrected, Polarity::absent, " ", false, false, u"No"},
      {"corrected to yes", ItemSource::patientForm, ItemStatus::corrected, Polarity::present, "", false, false, u"Yes"},
      {"the AI's words", ItemSource::patient, ItemStatus::unreviewed, Polarity::absent, "no pain", true, false,
       u"no pain"},
      {"the dentist's words", ItemSource::dentist, ItemStatus::confirmed, Polarity::absent, "none", false, false,
       u"none"},
      {"unchanged", ItemSource::patientForm, ItemStatus::unreviewed, Polarity::present, "warfarin", false, true,
       u"Still right: warfarin"},
      {"a denial in words", ItemSource::patientForm, ItemStatus::unreviewed, Polarity::absent, "smoking", false, false,
       u"No: smoking"},
      {"a bare yes", ItemSource::patientForm, ItemStatus::unreviewed, Polarity::present, "", false, false, u"Yes"},
      {"not said", ItemSource::patientForm, ItemStatus::unreviewed, Polarity::declined, "", false, false,
       u"I'd rather not say"},
  };
  for (const auto& c : cases) {
    InterviewItem item = itemFrom(c.source, c.fromARun, c.status);
    item.polarity = c.polarity;
    item.text = QString::fromLatin1(c.text);
    if (c.same) item.value = Json{{"same", true}};
    EXPECT_EQ(itemValueText(labelsInEnglish(), item), QString::fromUtf16(c.english)) << c.name;
  }
}

// Two visits a day apart feed all four sections: the visits, the trends, the changes and the open
// items, in that order.
TEST(InterviewLabels, TheHistoryAcrossVisitsInSections) {
  const auto interview = [](const char* id, int day, InterviewKind kind, UrgencyTier urgency) {
    Interview i;
    i.id = QString::fromLatin1(id);
    i.startedAt = DateTime::utc(2024, 5, day, 9);
    i.kind = kind;
    i.urgency = urgency;
    return i;
  };
  // Items are recorded at 10, an hour after the interviews begin, so each falls within the day of
  // its own visit.
  const auto item = [](const char* id, const char* attr, const char* text, ItemStatus status, int day) {
    InterviewItem i;
    i.id = QString::fromLatin1(id);
    i.attr = QString::fromLatin1(attr);
    i.text = QString::fromLatin1(text);
    i.status = status;
    i.source = ItemSource::patientForm;
    i.recordedAt = DateTime::utc(2024, 5, day, 10);
    return i;
  };
  const Interview earlier = interview("a", 2, InterviewKind::newProblem, UrgencyTier::none);
  const Interview newest = interview("b", 3, InterviewKind::followUp, UrgencyTier::today);
  InterviewHistory history;
  history.interviewCount = 2;
  // Visits are listed newest first. The second value is the problem of that visit; nullopt is
  // shown as "no problem recorded". An urgency of none adds nothing to the line, while today adds
  // "See today".
  history.visits = {{newest, std::nullopt}, {earlier, QStringLiteral("Pain upper right")}};
  // Here the earlier point comes first, the reverse of the visits, so the line reads from 7 on to
  // "then 2".
  history.trends = {{{{earlier, item("a-pain", "pain.score", "7", ItemStatus::confirmed, 2)},
                      {newest, item("b-pain", "pain.score", "2", ItemStatus::unreviewed, 3)}}}};
  history.changes = {{{earlier, item("a-thinner", "med.anticoag", "warfarin", ItemStatus::confirmed, 2)},
                      {newest, item("b-thinner", "med.anticoag", "", ItemStatus::unreviewed, 3)}}};
  InterviewItem ask = item("a-ask", "next.ask", "Is the crown still loose?", ItemStatus::unreviewed, 2);
  ask.kind = InterviewItemKind::question;
  history.open = {item("a-diabetes", "cond.diabetes", "type 2", ItemStatus::unreviewed, 2), ask};
  // The builder takes no polarity, so it is set afterwards, once changes has its element. The item
  // has an empty text, and it is absent that makes the line end in "then No".
  history.changes[0].latest.item.polarity = Polarity::absent;

  const QList<HistorySection> english = historySections(history, false);
  // An assertion that stops the test, because the checks below index the sections directly.
  ASSERT_EQ(english.size(), 4);
  EXPECT_EQ(english[0].title, "Interviews so far");
  ASSERT_EQ(english[0].lines.size(), 2);
  EXPECT_TRUE(english[0].lines[0].endsWith(" · Post-op follow-up · See today: no problem recorded"))
      << english[0].lines[0].toStdString();
  EXPECT_TRUE(english[0].lines[1].endsWith(" · New problem: Pain upper right")) << english[0].lines[1].toStdString();
  EXPECT_EQ(english[1].title, "How it changed");
  EXPECT_TRUE(english[1].lines[0].contains(u", then 2 (")) << english[1].lines[0].toStdString();
  // The latest answer is still unreviewed, which is what the closing "waits for your review" goes
  // with.
  EXPECT_EQ(english[2].lines[0], "Blood thinner: warfarin (Confirmed), then No (Unreviewed) — waits for your review");
  EXPECT_TRUE(english[3].lines[0].startsWith("Diabetes: type 2 (Unreviewed, ")) << english[3].lines[0].toStdString();
  // A question is quoted and carries no status, unlike the diabetes fact in the line before it.
  EXPECT_EQ(english[3].lines[1], QString::fromUtf16(u"For next time: «Is the crown still loose?»"));

  // The same history in Persian: labels, statuses and "No" are translated, but the recorded word
  // warfarin stays as written.
  const QList<HistorySection> persian = historySections(history, true);
  ASSERT_EQ(persian.size(), 4);
  EXPECT_EQ(persian[2].title, QString::fromUtf16(u"تغییر از مصاحبهٔ قبل"));
  EXPECT_EQ(
      persian[2].lines[0],
      QString::fromUtf16(
          u"رقیق‌کنندهٔ خون: warfarin (تأییدشده)، سپس نه (بررسی‌نشده) — منتظر بازبینی شما"));
  // An empty history yields no sections, not four titles with nothing under them.
  EXPECT_TRUE(historySections(InterviewHistory{}, false).isEmpty());
}

}  // namespace
}  // namespace qiv
