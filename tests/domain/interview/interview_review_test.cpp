/*
 * Pins the rules for a dentist's review of interview rows: which tier and queue reason a row gets,
 * how the queues are ordered and grouped, when a document counts as reviewed, and what a
 * correction or rejection offers and writes. Nearly all tests start from one neutral row and
 * change just the fields under test. Placement comes first, since the queues are built from it: a
 * row's own facts and the procedure classes planned for today together decide its reason. The
 * correction tests then follow a row through one correction and a second one on top.
 */
#include "domain/interview/interview_review.h"

#include "domain/interview/interview_catalog.h"
#include "domain/interview/interview_records.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <functional>

namespace qiv {
namespace interview_review_test {

using RC = ReviewTier;
using QR = QueueReason;

// The defaults give a row that no queue wants, so whatever a case reports comes from its shape.
// The shape runs last and may override any default, the attr and recordedAt included.
InterviewItem reviewRow(const char* id, std::function<void(InterviewItem&)> shape = {}) {
  InterviewItem item;
  item.id = QString::fromLatin1(id);
  item.attr = QStringLiteral("pain.biting");
  item.recordedAt = DateTime::utc(2025, 1, 1, 10);
  if (shape) shape(item);
  return item;
}

// A day with no particular procedure: this class alone opens none of the safety gates tested here.
const ProcedureClasses kEvery = {ProcedureClass::every};

TEST(InterviewReviewQueue, EachRowIsPlacedByTheFirstReasonThatApplies) {
  struct Case {
    const char* name;
    std::function<void(InterviewItem&)> shape;
    // Matters for the latex cases: an allergy gates anaesthesia and prescriptions, so the row is
    // queued on a prescription day but not when a radiograph is the only procedure.
    ProcedureClasses today;
    // The tier and the reason are separate: a row can keep its tier and have no reason, which
    // leaves it out of the open queue.
    ReviewPlacement placement;
  };
  const Case cases[] = {
      {"plain", {}, kEvery, {RC::b, std::nullopt}},
      {"a dentist's red flag in conflict",
       [](InterviewItem& i) {
         // The source is checked before anything else, so neither the conflict nor the red flag
         // lifts the dentist's own row out of tier c.
         i.source = ItemSource::dentist;
         i.redFlag = true;
         i.conflictsWith = {"x"};
       },
       kEvery,
       {RC::c, std::nullopt}},
      {"from the record", [](InterviewItem& i) { i.source = ItemSource::record; }, kEvery, {RC::c, std::nullopt}},
      {"a conflict beats a red flag",
       [](InterviewItem& i) {
         i.conflictsWith = {"x"};
         i.redFlag = true;
       },
       kEvery,
       {RC::a, QR::conflict}},
      {"present examinable of weight 1", [](InterviewItem& i) { i.examinable = true; }, kEvery, {RC::b, std::nullopt}},
      {"present examinable of weight 2",
       [](InterviewItem& i) {
         // Weight 2 is enough to queue a finding that is present; the same row at weight 1 is not
         // queued.
         i.examinable = true;
         i.weight = 2;
       },
       kEvery,
       {RC::a, QR::examinable}},
      {"absent examinable of weight 2",
       [](InterviewItem& i) {
         i.examinable = true;
         i.weight = 2;
         i.polarity = Polarity::absent;
       },
       kEvery,
       {RC::b, std::nullopt}},
      {"absent examinable of weight 3",
       [](InterviewItem& i) {
         // An absent finding needs weight 3, one more than a present one, before it is worth
         // examining.
         i.examinable = true;
         i.weight = 3;
         i.polarity = Polarity::absent;
       },
       kEvery,
       {RC::a, QR::examinable}},
      {"latex before a prescription",
       [](InterviewItem& i) { i.attr = QStringLiteral("allergy.latex"); },
       {ProcedureClass::every, ProcedureClass::prescription},
       {RC::a, QR::safetyGate}},
      {"latex before a radiograph only",
       [](InterviewItem& i) { i.attr = QStringLiteral("allergy.latex"); },
       {ProcedureClass::every, ProcedureClass::radiograph},
       {RC::b, std::nullopt}},
      {"red flag", [](InterviewItem& i) { i.redFlag = true; }, kEvery, {RC::a, QR::redFlag}},
      {"a new medicine with no category",
       [](InterviewItem& i) {
         // The attr alone marks this as a safety matter, so a missing category does not hide a new
         // medicine.
         i.attr = QStringLiteral("med.current");
         i.novelty = QStringLiteral("new");
       },
       kEvery,
       {RC::a, QR::safetyChange}},
      {"a resolved medicine",
       [](InterviewItem& i) {
         // Unlike "new" and "changed", "resolved" raises no safety change.
         i.attr = QStringLiteral("med.current");
         i.novelty = QStringLiteral("resolved");
       },
       kEvery,
       {RC::b, std::nullopt}},
      {"a changed row of a safety category",
       [](InterviewItem& i) {
         // Here the category does the work, since the attr is still the neutral default.
         i.category = QStringLiteral("pregnancy");
         i.novelty = QStringLiteral("changed");
       },
       kEvery,
       {RC::a, QR::safetyChange}},
      {"suggested by the engine",
       [](InterviewItem& i) { i.queueReason = QStringLiteral("check"); },
       kEvery,
       {RC::b, QR::suggested}},
      {"suggested with spaces only",
       [](InterviewItem& i) { i.queueReason = QStringLiteral("  "); },
       kEvery,
       {RC::b, std::nullopt}},
      {"a confirmed red flag",
       [](InterviewItem& i) {
         // Being reviewed removes the reason but not the tier. An erased row is treated the same
         // way.
         i.redFlag = true;
         i.status = ItemStatus::confirmed;
       },
       kEvery,
       {RC::a, std::nullopt}},
      {"an erased red flag",
       [](InterviewItem& i) {
         i.redFlag = true;
         i.tombstone = true;
       },
       kEvery,
       {RC::a, std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InterviewReview::placeForReview(reviewRow("r", c.shape), c.today), c.placement) << c.name;
}

TEST(InterviewReviewQueue, GateClassesOfEachSafetyAttr) {
  using PC = ProcedureClass;
  // Classes follow from how the attr begins or from a particular condition name. "bleeding"
  // without its "cond." prefix matches nothing, and diabetes gates no procedure.
  const std::pair<const char*, ProcedureClasses> cases[] = {
      {"med.anticoag.warfarin", {PC::invasive}},
      {"cardiac.premed.valve", {PC::invasive}},
      {"cond.bleeding", {PC::invasive}},
      {"cond.prosthetic_valve_or_joint", {PC::invasive}},
      {"allergy.penicillin", {PC::anesthesia, PC::prescription}},
      {"cond.latex_allergy", {PC::anesthesia, PC::prescription}},
      {"preg.status", {PC::radiograph, PC::prescription}},
      {"sedation.last_meal", {PC::sedation}},
      {"cond.diabetes", {}},
      {"bleeding", {}},
  };
  for (const auto& [attr, classes] : cases)
    EXPECT_EQ(InterviewReview::gateClassesOf(QString::fromLatin1(attr)), classes) << attr;
}

std::vector<QString> reviewIdsOf(const std::vector<InterviewItem>& items) {
  std::vector<QString> ids;
  for (const InterviewItem& item : items) ids.push_back(item.id);
  return ids;
}

// The two queues share their order. Rows with the same reason go by weight, heaviest first, and
// then by time, earliest first; conflicts come last whatever their weight.
TEST(InterviewReviewQueue, TodaysQueueKeepsReviewedRowsAndTheOpenQueueDoesNot) {
  const std::vector<InterviewItem> rows = {
      reviewRow("light", [](InterviewItem& i) { i.queueReason = QStringLiteral("x"); }),
      reviewRow("confirmedFlag",
                [](InterviewItem& i) {
                  i.redFlag = true;
                  i.status = ItemStatus::confirmed;
                  i.reviewedBy = QStringLiteral("dr");
                }),
      reviewRow("heavyLate",
                [](InterviewItem& i) {
                  i.queueReason = QStringLiteral("x");
                  i.weight = 4;
                  i.recordedAt = DateTime::utc(2025, 1, 1, 12);
                }),
      reviewRow("heavyEarly",
                [](InterviewItem& i) {
                  // Keeps the default time of 10:00, so it goes ahead of heavyLate at 12:00
                  // although it stands later in the input.
                  i.queueReason = QStringLiteral("x");
                  i.weight = 4;
                }),
      reviewRow("none"),
      reviewRow("conflict", [](InterviewItem& i) { i.conflictsWith = {"light"}; }),
  };
  // The confirmed red flag has no open reason left and the plain row never had one, so both are
  // missing.
  EXPECT_EQ(reviewIdsOf(InterviewReview::openQueue(rows, kEvery)),
            (std::vector<QString>{"heavyEarly", "heavyLate", "light", "conflict"}));
  const std::vector<InterviewItem> today = InterviewReview::todaysQueue(rows, kEvery);
  // The confirmed flag is placed as if it were still open, so it keeps its spot at the top all day
  // instead of vanishing once reviewed.
  EXPECT_EQ(reviewIdsOf(today),
            (std::vector<QString>{"confirmedFlag", "heavyEarly", "heavyLate", "light", "conflict"}));
  EXPECT_EQ(today[0].status, ItemStatus::confirmed) << "the rows themselves, not their open views";
  // Gives the reason the row had before its review, where placeForReview would give none for a
  // confirmed row.
  EXPECT_EQ(InterviewReview::queueReasonOf(rows[1], kEvery), QR::redFlag);

  // Grouping does not sort: groups appear in the order their reason is first met, and rows keep
  // their input order, so light comes before the heavier ones. Rows without a reason get a group
  // of their own.
  const std::vector<QueueGroup> groups = InterviewReview::queueByReason(rows, kEvery);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].reason, QR::suggested);
  EXPECT_EQ(reviewIdsOf(groups[0].items), (std::vector<QString>{"light", "heavyLate", "heavyEarly"}));
  EXPECT_EQ(groups[1].reason, QR::redFlag);
  EXPECT_EQ(groups[2].reason, std::nullopt);
  EXPECT_EQ(groups[3].reason, QR::conflict);
  EXPECT_TRUE(InterviewReview::queueByReason({}, kEvery).empty());
}

TEST(InterviewReviewDocument, ReviewedCountsTheRowsThatCount) {
  // A document with no rows has nothing to count, so a closing turn is what makes it reviewed.
  InterviewTurn closed;
  closed.kind = TurnKind::closed;
  using DR = DocumentReview;
  EXPECT_EQ(InterviewReview::documentReviewOf({}, {}), (DocumentReviewState{DR::unreviewed, 0, 0}));
  EXPECT_EQ(InterviewReview::documentReviewOf({}, {closed}), (DocumentReviewState{DR::reviewed, 0, 0}));
  const std::vector<InterviewItem> facts = {
      reviewRow("open"), reviewRow("done", [](InterviewItem& i) { i.status = ItemStatus::rejected; }),
      reviewRow("mine",
                [](InterviewItem& i) {
                  i.source = ItemSource::dentist;
                  i.status = ItemStatus::confirmed;
                }),
      reviewRow("erased", [](InterviewItem& i) {
        i.tombstone = true;
        i.status = ItemStatus::confirmed;
      })};
  // The dentist's own row and the erased one are left out although both are confirmed. That leaves
  // two rows, and the rejected one counts as reviewed: 1 of 2.
  EXPECT_EQ(InterviewReview::documentReviewOf(facts, {}), (DocumentReviewState{DR::partial, 1, 2}));
}

TEST(InterviewReviewCorrection, TheFormOfACorrection) {
  struct Case {
    const char* name;
    std::function<void(InterviewItem&)> shape;
    CorrectionForm form;
  };
  // The neutral row gets yes or no. The dentist as source does not change the pregnancy form,
  // while a patient's answer to a question asks for free words whatever its attr.
  const Case cases[] = {
      {"yes or no", {}, CorrectionForm::yesNo},
      {"pregnancy from the dentist",
       [](InterviewItem& i) {
         i.attr = QStringLiteral("preg.status");
         i.source = ItemSource::dentist;
       },
       CorrectionForm::pregnancy},
      {"a measure", [](InterviewItem& i) { i.attrKind = AttrKind::measure; }, CorrectionForm::words},
      {"the patient answering you", [](InterviewItem& i) { i.source = ItemSource::patientQuestion; },
       CorrectionForm::words},
      {"the complaint", [](InterviewItem& i) { i.attr = QStringLiteral("complaint.main"); }, CorrectionForm::words},
      {"a next-time ask", [](InterviewItem& i) { i.attr = QStringLiteral("next.ask.a1"); }, CorrectionForm::words},
  };
  for (const Case& c : cases) EXPECT_EQ(InterviewReview::correctionFormOf(reviewRow("r", c.shape)), c.form) << c.name;
}

TEST(InterviewReviewCorrection, WhatACorrectionWrites) {
  const InterviewItem yes = reviewRow("r", [](InterviewItem& i) {
    i.text = QStringLiteral("Takes aspirin");
    // Each key tests one rule: "answer" is rewritten, "same", "current", "general" and a false
    // "none" describe the old answer and are dropped, and the unrelated "keep" must survive.
    i.value = Json::parse(R"({"answer":"yes","same":true,"current":1,"general":"x","none":false,"keep":2})");
    i.status = ItemStatus::confirmed;
  });
  const InterviewItem no =
      InterviewReview::correctedItem(yes, QStringLiteral("  Stopped it "), std::nullopt, Polarity::absent);
  EXPECT_EQ(no.status, ItemStatus::corrected);
  EXPECT_EQ(no.reviewMode, ReviewMode::item);
  EXPECT_EQ(no.text, "Stopped it");
  EXPECT_EQ(no.polarity, Polarity::absent);
  EXPECT_EQ(no.value, Json::parse(R"({"answer":"no","keep":2,"text":"Stopped it"})"));
  // The original holds the text, value and polarity from before the change, including the keys
  // that the new value drops.
  EXPECT_EQ(no.original, Json::parse(R"({"text":"Takes aspirin","value":{"answer":"yes","same":true,"current":1,)"
                                     R"("general":"x","none":false,"keep":2},"polarity":"present"})"));
  // A second correction keeps the first wording; "none" stays only when it was true.
  InterviewItem none = no;
  // Set by hand, since the first correction removed the false one.
  none.value["none"] = true;
  const InterviewItem again = InterviewReview::correctedItem(none, QStringLiteral("None at all"), std::nullopt, {});
  EXPECT_EQ(again.original, no.original);
  EXPECT_EQ(again.polarity, Polarity::absent) << "no polarity given keeps a no";
  EXPECT_EQ(again.value, Json::parse(R"({"answer":"no","keep":2,"text":"None at all","none":true})"));

  const InterviewItem pregnancy = reviewRow("p", [](InterviewItem& i) {
    i.attr = QStringLiteral("preg.status");
    i.value = Json::parse(R"({"choice":"neither"})");
  });
  // An unknown choice is ignored and the stored "neither" stays. For this attr the polarity
  // follows the choice, so the row is absent although present was passed in.
  const InterviewItem unknownChoice =
      InterviewReview::correctedItem(pregnancy, QStringLiteral("no"), QStringLiteral("twins"), Polarity::present);
  EXPECT_EQ(unknownChoice.polarity, Polarity::absent);
  EXPECT_EQ(unknownChoice.value, Json::parse(R"({"choice":"neither","text":"no"})"));
  const InterviewItem maybe =
      InterviewReview::correctedItem(pregnancy, QStringLiteral("Maybe"), QStringLiteral("maybe"), std::nullopt);
  // A known choice replaces the stored one, and the polarity follows it without being passed.
  EXPECT_EQ(maybe.polarity, Polarity::present);
  EXPECT_EQ(jsonString(maybe.value, "choice"), "maybe");
}

TEST(InterviewReviewCorrection, RejectReasonsAndCheckOptions) {
  using RR = RejectReason;
  // A row with neither a run nor a record behind it cannot be rejected as wrong; a runId or the
  // record as source adds that reason at the front.
  EXPECT_EQ(InterviewReview::rejectReasonsFor(reviewRow("form")), (QList<RR>{RR::stale, RR::irrelevant}));
  EXPECT_EQ(
      InterviewReview::rejectReasonsFor(reviewRow("run", [](InterviewItem& i) { i.runId = QStringLiteral("r"); })),
      (QList<RR>{RR::wrong, RR::stale, RR::irrelevant}));
  EXPECT_EQ(
      InterviewReview::rejectReasonsFor(reviewRow("rec", [](InterviewItem& i) { i.source = ItemSource::record; })),
      (QList<RR>{RR::wrong, RR::stale, RR::irrelevant}));

  // Matching ignores case, outer spaces and the curly apostrophe, and knows the Persian wordings
  // too. "Tender" is an ordinary option and maps to nothing.
  const std::pair<const char*, std::optional<CheckCommon>> commons[] = {{"  Can’t Assess ", CheckCommon::cantAssess},
                                                                        {"cannot assess", CheckCommon::cantAssess},
                                                                        {"NORMAL", CheckCommon::normal},
                                                                        {"طبیعی", CheckCommon::normal},
                                                                        {"قابل ارزیابی نیست", CheckCommon::cantAssess},
                                                                        {"Tender", std::nullopt}};
  for (const auto& [text, common] : commons)
    EXPECT_EQ(InterviewReview::checkCommonOf(QString::fromUtf8(text)), common) << text;
  // Common options are shown once by meaning, in the first wording met. The Persian word for
  // normal falls away after "Normal" and "Cant assess" after "can't assess", while the other
  // options keep their order.
  EXPECT_EQ(InterviewReview::checkOptionsShown({"Normal", "Tender", "طبیعی", "Swollen", "can't assess", "Cant assess"}),
            (QList<QString>{"Normal", "Tender", "Swollen", "can't assess"}));
}

}  // namespace interview_review_test
}  // namespace qiv
