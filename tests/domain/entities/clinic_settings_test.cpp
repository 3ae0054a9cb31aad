/*
 * Checks the clinic's settings row together with the small JSON documents kept in its columns:
 * onboarding progress and interview settings. Reading is tolerant, so damaged columns fall back to
 * defaults or drop the bad piece and the rest still loads. Writing is sparse, leaving out what is
 * unset or at its default. Many checks compare the written text itself, which makes key order and
 * list order part of the contract.
 */
#include "domain/entities/clinic_settings.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(ClinicSettings, RowWithoutColumnsHasTheDefaults) {
  // The expected record is default-built apart from its id, so the defaults of the type and those
  // of the reader have to agree.
  ClinicSettings expected;
  expected.clinicId = QStringLiteral("c1");
  const auto s = ClinicSettings::fromJson(Json::parse(R"({"id":"c1"})"));
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.recallIntervalMonths, 6);
  EXPECT_EQ(s.currencySymbol, u"$");
  EXPECT_EQ(s.interview, InterviewSettings{});
  EXPECT_EQ(s.toothNumberingSystem(), ToothNumberingSystem::fdi);
}

TEST(ClinicSettings, ListColumnsAreTrimmedAndSkipEmptyOrBadPieces) {
  // Each piece is trimmed, then empty ones are skipped, and in the day list so is anything that is
  // not a number: "6, 7,x,1," gives 6, 7 and 1. The stored order is kept, not sorted.
  const auto s = ClinicSettings::fromJson(Json::parse(
      R"({"id":"c1","operatories_csv":" Chair 1 ,,Chair 2 ,","working_days_csv":"6, 7,x,1,","muted_alert_kinds_csv":"low_stock, ,support_reply"})"));
  EXPECT_EQ(s.operatories, (QList<QString>{QStringLiteral("Chair 1"), QStringLiteral("Chair 2")}));
  EXPECT_EQ(s.workingDays, (QList<int>{6, 7, 1}));
  EXPECT_EQ(s.mutedAlertKinds, (QList<QString>{QStringLiteral("low_stock"), QStringLiteral("support_reply")}));
  const Json row = s.toJson();
  EXPECT_EQ(row["operatories_csv"], "Chair 1,Chair 2");
  EXPECT_EQ(row["working_days_csv"], "6,7,1");
}

TEST(ClinicSettings, ColourAndJsonColumnsNeverStopTheRecordFromLoading) {
  // The columns are bad in different ways: the wrong JSON type, plain words, a cut-off object and
  // a null. Only the visit colours are usable, and there the number is kept as its text.
  const auto s = ClinicSettings::fromJson(Json::parse(
      R"({"id":"c1","tooth_status_colors_json":"[1,2]","visit_status_colors_json":"{\"arrived\":4283215696,\"seated\":\"#00ff00\"}",)"
      R"("confirmation_status_colors_json":"nope","reminder_email_json":"{","interview_json":"[]","follow_up_json":"null",)"
      R"("tooth_numbering":"Universal","follow_up_paused_until":"soon"})"));
  EXPECT_TRUE(s.toothStatusColors.isEmpty());
  EXPECT_EQ(s.visitStatusColors.value(QStringLiteral("arrived")), u"4283215696");
  EXPECT_EQ(s.visitStatusColors.value(QStringLiteral("seated")), u"#00ff00");
  EXPECT_TRUE(s.confirmationStatusColors.isEmpty());
  EXPECT_EQ(s.reminderEmail, ReminderEmailCopy{});
  EXPECT_EQ(s.interview, InterviewSettings{});
  EXPECT_EQ(s.followUpChannels, FollowUpChannels{});
  EXPECT_EQ(s.toothNumberingSystem(), ToothNumberingSystem::fdi);  // only the exact code is Universal
  EXPECT_EQ(s.followUpPausedUntil, std::nullopt);
}

TEST(ClinicSettings, OptionalColumnsAreWrittenOnlyWhenSetAndTheRowRoundTrips) {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  Json row = s.toJson();
  for (const char* key : {"public_booking_slug", "brand_color", "logo_url", "document_logo_url", "default_locale",
                          "default_timezone", "follow_up_paused_until"})
    EXPECT_FALSE(row.contains(key)) << key;
  // A new column that is written by default changes this count; one that is written only when set
  // belongs in the list of keys above.
  EXPECT_EQ(row.size(), 32u);  // 41 columns less updated_at, deleted and the seven unset ones

  s.clinicName = QStringLiteral("کلینیک لبخند");
  s.publicBookingSlug = QStringLiteral("labkhand");
  s.logoUrl = QStringLiteral("https://example.invalid/logo.png");
  s.defaultTimezone = QStringLiteral("Asia/Tehran");
  s.followUpPausedUntil = DateTime::local(2025, 6, 1, 8);
  // From here nested values are set as well, since they are stored as JSON text inside the row and
  // have to survive being encoded twice.
  s.visitStatusColors = {{QStringLiteral("arrived"), QStringLiteral("#123456")}};
  s.reminderEmail.replyTo = QStringLiteral("desk@example.invalid");
  s.interview.staleMonths = 6;
  s.followUpChannels.channels[MessageType::recall] = {MessageChannel::sms};
  s.operatories = {QStringLiteral("A"), QStringLiteral("B")};
  s.workingDays = {6, 0, 1};
  s.toothNumbering = QStringLiteral("universal");
  row = s.toJson();
  EXPECT_EQ(row["public_booking_slug"], "labkhand");
  EXPECT_EQ(ClinicSettings::fromJson(row), s);
  EXPECT_EQ(ClinicSettings::fromJson(row).toothNumberingSystem(), ToothNumberingSystem::universal);
}

TEST(OnboardingProgress, WritesOnlySetKeysWithSortedLists) {
  EXPECT_EQ(OnboardingProgress{}.toJson(), QStringLiteral("{}"));
  OnboardingProgress p;
  p.wizardCompleted = true;
  // A set has no order of its own, so the writer sorts the codes to give the same text each time:
  // fees before team.
  p.done = {OnboardingTask::team, OnboardingTask::fees};
  p.focusCategories = {QStringLiteral("recalls"), QStringLiteral("imaging")};
  p.billsInsurance = true;
  EXPECT_EQ(p.toJson(),
            QStringLiteral(R"({"wizard":true,"done":["fees","team"],"focus":["imaging","recalls"],"insurance":true})"));
  // The focus list is left out of the comparison, as it was written sorted and comes back as
  // imaging, recalls instead of the order set above.
  OnboardingProgress back = OnboardingProgress::fromJson(p.toJson());
  EXPECT_EQ(back.done, p.done);
  EXPECT_TRUE(back.wizardCompleted && back.billsInsurance);
}

TEST(OnboardingProgress, ReadingIsForgiving) {
  struct Case {
    const char* json;
    bool wizard;
    QSet<OnboardingTask> done;
    QList<QString> focus;
  };
  // Flags must be real booleans, so "true" and 1 count as off. Task codes must match exactly,
  // which drops mystery, 3 and the untrimmed fees, whereas focus entries are trimmed and the
  // number 2 becomes text. A done value that is not a list is ignored.
  const Case cases[] = {
      {"", false, {}, {}},
      {"[]", false, {}, {}},
      {"null", false, {}, {}},
      {"{", false, {}, {}},
      {R"({"wizard":"true","insurance":1})", false, {}, {}},
      {R"({"wizard":true,"done":["team","mystery",3," fees","clinicCreated"]})",
       true,
       {OnboardingTask::team, OnboardingTask::clinicCreated},
       {}},
      {R"({"done":"team","focus":[" billing ","",2,"  "]})",
       false,
       {},
       {QStringLiteral("billing"), QStringLiteral("2")}},
  };
  for (const Case& c : cases) {
    const auto p = OnboardingProgress::fromJson(QString::fromUtf8(c.json));
    EXPECT_EQ(p.wizardCompleted, c.wizard) << c.json;
    EXPECT_EQ(p.done, c.done) << c.json;
    EXPECT_EQ(p.focusCategories, c.focus) << c.json;
    EXPECT_FALSE(p.billsInsurance) << c.json;
  }
}

TEST(InterviewSettings, ReadingClampsAndFallsBack) {
  for (const char* text : {"{}", "[]", "not json", ""}) {
    EXPECT_EQ(InterviewSettings::fromJson(QString::fromLatin1(text)), InterviewSettings{}) << text;
  }
  EXPECT_EQ(InterviewSettings{}.toJson(), QStringLiteral("{}"));
  // Page counts are held between 1 and 4 and fractions are cut off: 9 becomes 4, 0 becomes 1 and
  // 2.9 becomes 2. Numbers given as text are ignored, so recall keeps its default of 3 and
  // staleMonths its 12.
  const auto s = InterviewSettings::fromJson(QStringLiteral(
      R"({"maxPages":{"new_problem":9,"continuation":0,"follow_up":2.9,"recall":"2"},"staleMonths":"6",)"
      R"("exitCodeHash":"","showPatientReport":"no","dentalAssist":"yes","askUnrecorded":false,"dictation":true})"));
  EXPECT_EQ(s.pagesFor(InterviewKind::newProblem), 4);
  EXPECT_EQ(s.pagesFor(InterviewKind::continuation), 1);
  EXPECT_EQ(s.pagesFor(InterviewKind::followUp), 2);
  EXPECT_EQ(s.pagesFor(InterviewKind::recall), 3);
  EXPECT_EQ(s.staleMonths, 12);
  EXPECT_FALSE(s.hasExitCode());
  EXPECT_TRUE(s.showPatientReport);
  EXPECT_FALSE(s.dentalAssist);
  EXPECT_FALSE(s.askUnrecorded);
  EXPECT_TRUE(s.dictation);
  // Values at their default are left out, so only the two lowered page counts and the two changed
  // flags are written.
  EXPECT_EQ(s.toJson(),
            QStringLiteral(R"({"maxPages":{"continuation":1,"follow_up":2},"askUnrecorded":false,"dictation":true})"));
  // The months are limited to the range 1 to 60, and 24.7 is cut to 24 rather than rounded up.
  const std::pair<const char*, int> stale[] = {
      {R"({"staleMonths":0})", 1}, {R"({"staleMonths":61})", 60}, {R"({"staleMonths":24.7})", 24}};
  for (const auto& [json, months] : stale)
    EXPECT_EQ(InterviewSettings::fromJson(QString::fromLatin1(json)).staleMonths, months);
}

TEST(InterviewSettings, EqualWhenTheyWriteAlike) {
  InterviewSettings a, b;
  // The raw values 9 and 4 differ, but both are written as 4. Equality and hash follow the written
  // form, so they have to treat the two alike.
  a.maxPages[InterviewKind::recall] = 9;
  b.maxPages[InterviewKind::recall] = 4;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.exitCodeHash = QStringLiteral("h");
  EXPECT_NE(a, b);
  EXPECT_EQ(b.toJson(), QStringLiteral(R"({"maxPages":{"recall":4},"exitCodeHash":"h"})"));
}

TEST(InterviewSettings, CopyChangesOnlyWhatIsGiven) {
  InterviewSettings base;
  base.exitCodeHash = QStringLiteral("h");
  base.dentalAssist = true;
  base.dictation = true;
  // Designated initialisers must follow the order in which the members are declared. A false that
  // is given counts as a change, unlike a member left out.
  const InterviewSettings kept = base.copyWith({.staleMonths = 70, .askUnrecorded = false});
  EXPECT_EQ(kept.exitCodeHash, QStringLiteral("h"));  // no hash given: the old one stays
  EXPECT_TRUE(kept.dentalAssist);
  EXPECT_TRUE(kept.dictation);
  EXPECT_EQ(kept.staleMonths, 70);  // unchecked until written
  // The limit is applied on writing, which turns the 70 held in memory into 60.
  EXPECT_EQ(kept.toJson(), QStringLiteral(R"({"staleMonths":60,"exitCodeHash":"h","dentalAssist":true,)"
                                          R"("askUnrecorded":false,"dictation":true})"));
  // Copies the copy, so the flag switched off earlier has to survive a second change that does not
  // mention it.
  const InterviewSettings changed = kept.copyWith(
      {.maxPages = QMap<InterviewKind, int>{{InterviewKind::followUp, 2}}, .exitCodeHash = QStringLiteral("n")});
  EXPECT_EQ(changed.pagesFor(InterviewKind::followUp), 2);
  EXPECT_EQ(changed.exitCodeHash, QStringLiteral("n"));
  EXPECT_FALSE(changed.askUnrecorded);
}

}  // namespace
}  // namespace qiv
