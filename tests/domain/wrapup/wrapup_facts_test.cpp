/*
 * Checks how the facts behind a wrap-up are gathered and worded. The first tests choose the
 * interview that belongs to a visit, first by id from a plain list, then as a whole record from a
 * patient's interviews. The later ones cover who is named as the speaker, which interview facts
 * are shown and in what order, whether the visit has begun, and the text of film lines. Wording is
 * checked in English and Persian, with the language passed to each call.
 */
#include "domain/wrapup/wrapup_facts.h"

#include "core/utils/clinic_clock.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

Interview interview(const char* id, std::optional<QString> appointment, DateTime start, std::set<QString> flags = {}) {
  Interview i;
  i.id = QString::fromLatin1(id);
  i.appointmentId = std::move(appointment);
  i.startedAt = start;
  i.flags = std::move(flags);
  return i;
}

const DateTime kNine = DateTime::utc(2024, 4, 2, 9, 0);
const DateTime kTen = DateTime::utc(2024, 4, 2, 10, 0);
const QString kAppt = QStringLiteral("appt-1");

// chosen is an id picked beforehand, withAnswers holds the ids of interviews that have answers,
// and an expected value of none means the visit has no interview.
struct PickCase {
  const char* name;
  std::vector<Interview> interviews;
  std::optional<QString> chosen;
  std::set<QString> withAnswers;
  std::optional<QString> expected;
};

TEST(WrapupFactsTest, TheVisitsInterviewIsChosenByItsRules) {
  const auto tomb = std::set<QString>{QStringLiteral("tombstone")};
  const auto replaced = std::set<QString>{QStringLiteral("replaced")};
  // A chosen id wins, even when it is replaced or not in the list, unless its interview is a
  // tombstone. Otherwise the appointment's own interviews come before free ones, and replaced ones
  // are passed over. Within a group an answered one goes first, then the later start, then the
  // smaller id. So "own" at nine beats "free" at ten, although only "free" has answers.
  const PickCase cases[] = {
      {"a chosen id not among them is kept",
       {interview("a", kAppt, kNine)},
       QStringLiteral("gone"),
       {},
       QStringLiteral("gone")},
      {"a chosen replaced interview is kept",
       {interview("a", kAppt, kNine, replaced), interview("b", kAppt, kTen)},
       QStringLiteral("a"),
       {},
       QStringLiteral("a")},
      {"an erased chosen one gives way",
       {interview("a", kAppt, kNine, tomb), interview("b", kAppt, kTen)},
       QStringLiteral("a"),
       {},
       QStringLiteral("b")},
      {"an erased chosen one without others gives none",
       {interview("a", kAppt, kNine, tomb)},
       QStringLiteral("a"),
       {},
       std::nullopt},
      {"the answered one first, though older",
       {interview("old", kAppt, kNine), interview("new", kAppt, kTen)},
       std::nullopt,
       {QStringLiteral("old")},
       QStringLiteral("old")},
      {"else the later start",
       {interview("old", kAppt, kNine), interview("new", kAppt, kTen)},
       std::nullopt,
       {},
       QStringLiteral("new")},
      {"equal starts: the smaller id",
       {interview("b", kAppt, kNine), interview("a", kAppt, kNine)},
       std::nullopt,
       {QStringLiteral("a"), QStringLiteral("b")},
       QStringLiteral("a")},
      {"another appointment's never",
       {interview("x", QStringLiteral("appt-2"), kNine)},
       std::nullopt,
       {},
       std::nullopt},
      {"the appointment's before one without",
       {interview("free", std::nullopt, kTen), interview("own", kAppt, kNine)},
       std::nullopt,
       {QStringLiteral("free")},
       QStringLiteral("own")},
      {"one without appointment on the day",
       {interview("free", std::nullopt, kTen), interview("own", kAppt, kNine, replaced)},
       std::nullopt,
       {},
       QStringLiteral("free")},
      {"one without appointment on another day",
       {interview("free", std::nullopt, DateTime::utc(2024, 4, 3, 9, 0))},
       std::nullopt,
       {},
       std::nullopt},
  };
  // Only the upper end of the day is bounded, which is enough here: the starts at nine and ten on
  // 2 April pass, and the one on 3 April does not.
  const auto sameDay = [](const DateTime& start) { return start.isBefore(DateTime::utc(2024, 4, 3, 0, 0)); };
  for (const PickCase& c : cases) {
    EXPECT_EQ(pickVisitInterview(kAppt, c.interviews, sameDay, c.chosen, c.withAnswers), c.expected) << c.name;
  }
  // An interview tied to an appointment is not borrowed for a visit that has none, even on the
  // right day.
  EXPECT_EQ(pickVisitInterview(std::nullopt, {interview("own", kAppt, kNine)}, sameDay), std::nullopt)
      << "without an appointment only free interviews count";
}

TEST(WrapupFactsTest, TheInterviewOfAVisitIsTheWholeRecordOfItsDay) {
  InterviewsWithAnswers patient;
  // The free interview starts later, so getting "own" back shows that the appointment outranks the
  // start time.
  patient.interviews = {interview("own", kAppt, kNine), interview("free", std::nullopt, kTen)};
  patient.answered = {QStringLiteral("own")};
  const auto found = visitInterviewOf(patient, kAppt, ClinicClock::dayOf(kNine));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "own");
  EXPECT_EQ(found->startedAt, kNine);
  // "own" belongs to another appointment and "free" to another day, so neither can stand in.
  EXPECT_FALSE(visitInterviewOf(patient, QStringLiteral("appt-2"), ClinicClock::dayOf(DateTime::utc(2024, 5, 1, 9, 0))))
      << "no interview of that visit nor of its day";
}

TEST(WrapupFactsTest, SpeakerDeniedFactsShownFactsAndTheVisitsStart) {
  WrapupFacts facts;
  EXPECT_EQ(facts.interviewSpeaker(false), "patient");
  EXPECT_EQ(facts.saidNo(QStringLiteral("Bleeding"), false), "Bleeding (patient says no)");
  // A companion that is set but empty still counts as a companion, unlike one that is not set,
  // where the patient speaks.
  facts.companion = QString();
  EXPECT_EQ(facts.interviewSpeaker(false), "companion");
  // A relation without a known label is left out, so only the word for companion remains. "spouse"
  // has a label and is added in brackets.
  facts.companion = QStringLiteral("neighbour");
  EXPECT_EQ(facts.interviewSpeaker(true), "همراه");
  facts.companion = QStringLiteral("spouse");
  EXPECT_EQ(facts.interviewSpeaker(true), "همراه (همسر)");
  EXPECT_EQ(facts.saidNo(QStringLiteral("درد"), true), "درد (همراه (همسر) گفت ندارد)");
  EXPECT_EQ(facts.saidNo(QStringLiteral("Pain"), false), "Pain (companion (spouse) says no)")
      << "the caller's language, not the facts'";

  // Every answer but the chair checks, the red flags first.
  for (int i = 1; i <= 7; ++i)
    facts.interviewFacts.append(
        {.id = QString::number(i), .text = QStringLiteral("f"), .redFlag = i == 6, .isCheck = i == 2});
  // Fact 2 is a chair check and drops out, and fact 6 is the red flag and moves to the front. The
  // others keep their order.
  QStringList shown;
  for (const auto& f : facts.shownInterviewFacts()) shown.append(f.id);
  EXPECT_EQ(shown, QStringList({"6", "1", "3", "4", "5", "7"}));

  EXPECT_FALSE(facts.visitBegunAt(kTen)) << "no appointment";
  // With a start at nine the visit has begun at ten but not at eight.
  facts.startTime = kNine;
  facts.visitState = QStringLiteral("scheduled");
  EXPECT_TRUE(facts.visitBegunAt(kTen));
  EXPECT_FALSE(facts.visitBegunAt(DateTime::utc(2024, 4, 2, 8, 0)));
  // The start has still passed, so it is the cancelled state alone that turns the answer to no.
  facts.visitState = QStringLiteral("cancelled");
  EXPECT_FALSE(facts.visitBegunAt(kTen));
}

TEST(WrapupFactsTest, FilmLinesAndEmptyCarryOvers) {
  // The kind is named in the line's language; a code this build does not know reads as "Other".
  const WrapupFilm periapical{
      .kind = QStringLiteral("periapical"), .teeth = {36, 37}, .note = QStringLiteral(" apex ")};
  // The note is trimmed and follows a colon, while the tooth numbers keep their digits in both
  // languages.
  EXPECT_EQ(filmLineText(periapical, false), "Periapical 36, 37: apex");
  EXPECT_EQ(filmLineText(periapical, true), "پری‌اپیکال 36, 37: apex");
  // A blank note trims to nothing and brings no colon. Without teeth, the space after the kind
  // stays at the end of the line.
  EXPECT_EQ(filmLineText({.kind = QStringLiteral("pano"), .note = QStringLiteral("  ")}, false), "Other ");
  EXPECT_EQ(filmLineText({.kind = QStringLiteral("other")}, true), "سایر ");
  // A record id and a time carry nothing over by themselves. One pending entry is enough to make
  // it non-empty, even a blank one.
  CarryOver carry{.recordId = QStringLiteral("r"), .pendingAt = kNine};
  EXPECT_TRUE(carry.isEmpty());
  carry.pending.append(ClinicalEntry{});
  EXPECT_FALSE(carry.isEmpty());
}

}  // namespace
}  // namespace qiv
