/*
 * Checks which rows remain once their addenda are applied, how steps are picked and ordered, what
 * one visit hands on to the next, and whether a visit still owes a wrap-up and to whom. The
 * builders at the top derive a row's or record's values from its id, so most results can be
 * compared as lists of ids, in sequence. The carry-over test keeps one set of entries and varies
 * the records, the current id and the predicate around it.
 */
#include "domain/wrapup/kept_rows.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Status, ord and the deleted flag keep their defaults, which keptRows treats as a row to show.
// The text is built from the id, so a test that needs a blank row must overwrite it.
ClinicalEntry row(const char* id, EntrySection section = EntrySection::entry, const char* kind = "finding",
                  const char* recordId = "r1") {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.recordId = QString::fromLatin1(recordId);
  e.section = section;
  e.kind = QString::fromLatin1(kind);
  e.text = QStringLiteral("text ") + e.id;
  return e;
}

ClinicalEntry addendum(const char* id, const char* of, AddendumKind kind) {
  ClinicalEntry e = row(id);
  e.addendumOf = QString::fromLatin1(of);
  e.addendumKind = kind;
  return e;
}

QStringList ids(const QList<ClinicalEntry>& rows) {
  QStringList out;
  for (const auto& r : rows) out.append(r.id);
  return out;
}

// Every record falls in April 2024 at 09:00 UTC, so `day` alone decides which one is newer.
VisitRecord record(const char* id, int day, bool isSigned, VisitRecordKind kind = VisitRecordKind::visit) {
  VisitRecord r;
  r.id = QString::fromLatin1(id);
  r.occurredAt = DateTime::utc(2024, 4, day, 9, 0);
  r.status = isSigned ? QStringLiteral("signed") : QStringLiteral("draft");
  r.kind = kind;
  r.summary = QStringLiteral("summary ") + r.id;
  return r;
}

TEST(KeptRowsTest, AddendaHideOrReplaceTheRowsTheyName) {
  ClinicalEntry proposed = row("proposed");
  proposed.status = QStringLiteral("proposed");
  ClinicalEntry gone = row("gone");
  gone.deleted = true;
  // A deleted addendum has no effect on its target: kept-despite stays in the result although dv
  // voids it.
  ClinicalEntry deletedVoid = addendum("dv", "kept-despite", AddendumKind::voided);
  deletedVoid.deleted = true;
  // A correction that is still proposed is not shown itself, yet its target goes too: neither uf
  // nor fixed-later is expected.
  ClinicalEntry unconfirmedFix = addendum("uf", "fixed-later", AddendumKind::correction);
  unconfirmedFix.status = QStringLiteral("proposed");
  ClinicalEntry orphanVoid = row("ov");
  orphanVoid.addendumKind = AddendumKind::voided;
  const QList<ClinicalEntry> rows = {row("voided"),
                                     row("corrected"),
                                     addendum("void", "voided", AddendumKind::voided),
                                     addendum("fix", "corrected", AddendumKind::correction),
                                     row("kept-despite"),
                                     deletedVoid,
                                     row("fixed-later"),
                                     unconfirmedFix,
                                     orphanVoid,
                                     addendum("late", "kept-despite", AddendumKind::late),
                                     proposed,
                                     gone};
  // Twelve rows go in and three come out. fix stands in for corrected, while late adds to
  // kept-despite, so both of those are listed.
  EXPECT_EQ(ids(keptRows(rows)), QStringList({"fix", "kept-despite", "late"}));
}

TEST(KeptRowsTest, StepsComeByOrdWithTextAndTreatmentFirstAmongThem) {
  ClinicalEntry a = row("a", EntrySection::steps, "check");
  a.ord = 3;
  ClinicalEntry b = row("b", EntrySection::steps, "treatment");
  b.ord = 1;
  ClinicalEntry c = row("c", EntrySection::steps, "treatment");
  c.ord = 2;
  ClinicalEntry blank = row("blank", EntrySection::steps, "check");
  blank.text = QStringLiteral("   ");
  // The ords of a, b and c are 3, 1, 2, and the sorted result is b, c, a. The blank step falls out
  // because whitespace does not count as text, and the last row because its section is not steps.
  const QList<ClinicalEntry> rows = {a, b, c, blank, row("entry")};
  EXPECT_EQ(ids(keptSteps(rows)), QStringList({"b", "c", "a"}));
  EXPECT_EQ(ids(treatmentSteps(rows)), QStringList({"b", "c"}));
}

TEST(KeptRowsTest, CarryOverDrawsOnTheNewestVisitAndWhatCameAfter) {
  const auto always = [](const VisitRecord&) { return true; };
  EXPECT_FALSE(carryOver(always, std::nullopt, {}, {})) << "nothing signed, nothing pending";

  // visit becomes the base: it is the newest signed visit besides current, which is left out by
  // its id. old is signed too but lies before the base, so its check is not carried.
  const QList<VisitRecord> records = {record("old", 1, true), record("visit", 5, true),
                                      record("between", 6, true, VisitRecordKind::between), record("open", 9, false),
                                      record("current", 10, true)};
  ClinicalEntry treat = row("t", EntrySection::steps, "treatment", "visit");
  ClinicalEntry oldCheck = row("old-check", EntrySection::steps, "check", "old");
  ClinicalEntry check = row("check", EntrySection::steps, "check", "visit");
  ClinicalEntry followUp = row("fu", EntrySection::followUps, "call", "between");
  ClinicalEntry laterTreat = row("t2", EntrySection::steps, "treatment", "between");
  ClinicalEntry pendingCheck = row("pc", EntrySection::steps, "check", "open");
  pendingCheck.status = QStringLiteral("proposed");
  ClinicalEntry pendingAddendum = row("pa", EntrySection::followUps, "call", "open");
  pendingAddendum.addendumOf = QStringLiteral("x");
  const EntriesByRecord entries = {{QStringLiteral("old"), {oldCheck}},
                                   {QStringLiteral("visit"), {treat, check}},
                                   {QStringLiteral("between"), {followUp, laterTreat}},
                                   {QStringLiteral("open"), {pendingCheck, pendingAddendum}}};

  // Sources come oldest first: the base visit of day 5, the between-visits record of day 6, then
  // the unsigned visit of day 9.
  EXPECT_EQ(carryOverRecordIds(records, QStringLiteral("current"), always), QStringList({"visit", "between", "open"}));
  const auto carry = carryOver(always, QStringLiteral("current"), records, entries);
  ASSERT_TRUE(carry);
  EXPECT_EQ(carry->recordId, "visit");
  EXPECT_EQ(carry->summary, "summary visit");
  EXPECT_EQ(ids(carry->treatment), QStringList({"t"})) << "treatment of the base visit only";
  EXPECT_EQ(ids(carry->checks), QStringList({"check"}));
  EXPECT_EQ(ids(carry->followUps), QStringList({"fu"}));
  EXPECT_EQ(ids(carry->pending), QStringList({"pc"})) << "proposed checks of the visit not signed yet";
  EXPECT_EQ(carry->pendingAt, DateTime::utc(2024, 4, 9, 9, 0));

  // With an empty predicate no unsigned visit counts as pending. There is still a carry-over, but
  // pending and pendingAt stay empty.
  const auto withoutCounts = carryOver({}, QStringLiteral("current"), records, entries);
  ASSERT_TRUE(withoutCounts);
  EXPECT_TRUE(withoutCounts->pending.isEmpty());
  EXPECT_FALSE(withoutCounts->pendingAt);

  // An unsigned visit older than the newest signed one is never pending.
  const QList<VisitRecord> stale = {record("open", 2, false), record("visit", 5, true)};
  EXPECT_EQ(carryOverRecordIds(stale, std::nullopt, always), QStringList({"visit"}));

  // Only between-visits records: all are sources, the newest the base.
  const QList<VisitRecord> betweens = {record("b2", 7, true, VisitRecordKind::between),
                                       record("b1", 3, true, VisitRecordKind::between)};
  EXPECT_EQ(carryOver(always, std::nullopt, betweens, {})->recordId, "b2");
  // The list is given newest first, yet the ids come back oldest first, so the order follows
  // occurredAt and not the input.
  EXPECT_EQ(carryOverRecordIds(betweens, std::nullopt, always), QStringList({"b1", "b2"}));

  // Only a pending visit: it carries only with checks or follow-ups.
  const QList<VisitRecord> onlyOpen = {record("open", 9, false)};
  const auto pendingOnly = carryOver(always, std::nullopt, onlyOpen, entries);
  ASSERT_TRUE(pendingOnly);
  EXPECT_EQ(pendingOnly->recordId, "open");
  // record() gave this visit the text "summary open", but an unsigned visit hands on its pending
  // rows without its summary.
  EXPECT_TRUE(pendingOnly->summary.isEmpty());
  EXPECT_FALSE(carryOver(always, std::nullopt, onlyOpen,
                         {{QStringLiteral("open"), {row("e", EntrySection::entry, "finding", "open")}}}));
  EXPECT_FALSE(carryOver(always, QStringLiteral("open"), onlyOpen, entries)) << "the record being wrapped up";
}

TEST(KeptRowsTest, WhoOwesAWrapup) {
  VisitRecord draft = record("r", 1, false);
  VisitRecord deleted = draft;
  deleted.deleted = true;
  const VisitRecord done = record("r", 1, true);
  struct Case {
    const char* kind;
    bool event;
    std::optional<VisitRecord> record;
    bool completed;
    // Empty when no wrap-up is owed. Otherwise one is owed, and the value tells whether a draft
    // exists: false without a record, true for postOp with its draft.
    std::optional<bool> expected;
  };
  // A deleted draft counts like no record, and a signed record settles the matter. The kind other
  // owes a wrap-up when the event flag is set, and a visit not yet completed owes none.
  const Case cases[] = {
      {"exam", false, std::nullopt, true, false},
      {"exam", false, deleted, true, false},
      {"postOp", false, draft, true, true},
      {"exam", false, done, true, std::nullopt},
      {"other", false, std::nullopt, true, std::nullopt},
      {"other", true, std::nullopt, true, false},
      {"exam", false, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(needsWrapup(QString::fromLatin1(c.kind), c.event, c.record, c.completed), c.expected) << c.kind;
  EXPECT_TRUE(wrapupClinicalEvent(false, QStringLiteral("plan-1")));
  EXPECT_FALSE(wrapupClinicalEvent(false, QString()));
  EXPECT_TRUE(wrapupClinicalEvent(true, std::nullopt));

  const QString me = QStringLiteral("dr-1");
  // The first flag is set for someone who may sign or is the provider. The second needs the sign
  // right and, besides, either being the provider or a provider who cannot sign.
  EXPECT_EQ(wrapupDuty(true, me, true, me), (WrapupDuty{true, true})) << "the signing provider";
  EXPECT_EQ(wrapupDuty(true, me, true, QStringLiteral("dr-2")), (WrapupDuty{true, false}));
  EXPECT_EQ(wrapupDuty(true, me, false, QStringLiteral("dr-2")), (WrapupDuty{true, true}))
      << "the provider cannot sign it";
  EXPECT_EQ(wrapupDuty(false, me, true, me), (WrapupDuty{true, false})) << "a provider without the sign right";
  // Two empty optionals compare equal, so a missing id has to be ruled out or this case would pass
  // as the provider's own visit.
  EXPECT_EQ(wrapupDuty(false, std::nullopt, true, std::nullopt), (WrapupDuty{false, false}))
      << "no provider id is nobody's";
}

}  // namespace
}  // namespace qiv
