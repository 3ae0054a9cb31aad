// What a follow-up's card says and offers: its status line part by part, the
// compact form, the buttons and the menu by kind, status and claim.

#include "presentation/features/follow_ups/follow_up_card.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

const DateTime kCardNow = DateTime::local(2031, 5, 20, 10, 0);

FollowUpCardTile cardTile(const char* kind, const char* status = "open", bool compact = false) {
  FollowUp f;
  f.id = QStringLiteral("f1");
  f.kind = QString::fromUtf8(kind);
  f.status = QString::fromUtf8(status);
  f.patientId = QStringLiteral("p1");
  f.anchorOn = DateTime::local(2031, 5, 20);
  f.updatedAt = kCardNow;
  FollowUpListData data;
  data.patients.insert("p1", FollowUpPatient{"p1", "Sara Karimi", QStringLiteral("  "), std::nullopt});
  data.members = {{"u1", UserRole::receptionist, QStringLiteral("Neda"), std::nullopt},
                  {"u2", UserRole::dentist, QStringLiteral("Dr Amiri"), QStringLiteral("d1")}};
  FollowUpCardTile t = followUpCardTile(f, data, kCardNow, false);
  t.me = QStringLiteral("u1");
  t.showActions = true;
  t.compact = compact;
  return t;
}
QStringList buttonKeys(const FollowUpCardTexts& t) {
  QStringList out;
  for (const auto& b : t.buttons) out << b.key;
  return out;
}
QStringList menuLabels(const FollowUpCardTile& t) {
  QStringList out;
  for (FollowUpMenuAction a : t.texts().menu) out << followUpMenuLabel(false, a, t.followUp);
  return out;
}

TEST(FollowUpCard, TheStatusLineSaysWhereTheFollowUpStands) {
  FollowUpCardTile open = cardTile("recall");
  EXPECT_EQ(open.texts().status,
            "Check-up due · Due " + AppDate::formatFor(DateTime::local(2031, 5, 20), false) + " · No calls yet");
  FollowUpCardTile waiting = cardTile("recall", "waiting");
  EXPECT_EQ(waiting.texts().status, "Check-up due · No calls yet");

  // Put off past its anchor: due, and overdue, from the snoozed day.
  FollowUpCardTile snoozed = cardTile("missed");
  snoozed.followUp.anchorOn = DateTime::local(2031, 5, 1);
  snoozed.followUp.snoozedUntil = DateTime::local(2031, 5, 25);
  EXPECT_EQ(snoozed.texts().status, "Missed visit · Due " + AppDate::formatFor(DateTime::local(2031, 5, 25), false) +
                                        " · No calls yet · Put off until " +
                                        AppDate::formatFor(DateTime::local(2031, 5, 25), false));
  FollowUpCardTile late = cardTile("missed");
  late.followUp.anchorOn = DateTime::local(2031, 5, 17);
  late.followUp.claimedBy = QStringLiteral("u2");
  late.followUp.claimedAt = kCardNow.subtract(std::chrono::minutes(119));
  late.followUp.assigneeId = QStringLiteral("u1");
  late.followUp.priority = 2;
  EXPECT_EQ(late.texts().status, QStringLiteral("Missed visit · 3 days overdue · No calls yet · \u2068Dr "
                                                "Amiri\u2069 is on it · With Me"));
  EXPECT_TRUE(late.texts().urgent);
  EXPECT_EQ(late.texts().overdue, 3);
  // Nobody holds it: "I'm on it" is offered; held by another, neither claim entry.
  EXPECT_FALSE(menuLabels(late).contains("I'm on it"));
  EXPECT_FALSE(menuLabels(late).contains("Let it go"));
  // A tile's texts are worked out once: a changed follow-up is a new tile.
  FollowUpCardTile lapsed = cardTile("missed");
  lapsed.followUp.claimedBy = QStringLiteral("u2");
  lapsed.followUp.claimedAt = kCardNow.subtract(std::chrono::minutes(121));
  EXPECT_TRUE(menuLabels(lapsed).contains("I'm on it"));
  EXPECT_FALSE(lapsed.texts().status.contains("is on it"));

  // The compact form keeps the kind, the due part, snooze, claim and assignee.
  auto postOp = [](bool compact) {
    FollowUpCardTile t = cardTile("post_op", "open", compact);
    t.followUp.note = QStringLiteral("Ask about the swelling");
    t.followUp.handlerRole = QStringLiteral("dentist");
    return t;
  };
  FollowUpCardTile compact = postOp(true);
  EXPECT_EQ(compact.texts().status,
            "After-treatment check · Due " + AppDate::formatFor(DateTime::local(2031, 5, 20), false));
  EXPECT_TRUE(compact.texts().note.isEmpty());
  FollowUpCardTile full = postOp(false);
  EXPECT_EQ(full.texts().note, "Ask about the swelling");
  EXPECT_TRUE(full.texts().status.endsWith(" · For the Dentist"));
}

TEST(FollowUpCard, ButtonsAndMenuFollowTheKindAndStatus) {
  FollowUpCardTile manual = cardTile("manual");
  manual.followUp.note = QStringLiteral("Call the lab");
  EXPECT_EQ(buttonKeys(manual.texts()), QStringList({"call", "log"}));
  EXPECT_EQ(manual.texts().buttons.first().label, "Call");  // a blank phone
  EXPECT_TRUE(manual.texts().note.isEmpty());               // its note is its reason
  EXPECT_EQ(manual.texts().reason, "Call the lab");
  EXPECT_EQ(menuLabels(manual),
            QStringList({"I'm on it", "Put off", "Assign", "Note", "Mark done", "Close", "Open patient", "Delete"}));

  FollowUpCardTile treatment = cardTile("treatment");
  treatment.followUp.claimedBy = QStringLiteral("u1");
  treatment.followUp.claimedAt = kCardNow;
  EXPECT_EQ(buttonKeys(treatment.texts()), QStringList({"call", "book", "log"}));
  EXPECT_EQ(menuLabels(treatment).first(), "Let it go");
  EXPECT_TRUE(treatment.texts().status.contains("You're on it"));

  FollowUpCardTile days = cardTile("visits_unclosed");
  days.followUp.patientId.reset();
  days.patient.reset();
  EXPECT_EQ(days.texts().title, "Visits left open");
  EXPECT_FALSE(days.texts().status.contains("call"));
  EXPECT_EQ(buttonKeys(days.texts()), QStringList({"schedule"}));
  EXPECT_EQ(menuLabels(days),
            QStringList({"I'm on it", "Put off", "Assign", "Note", "Mark done", "Open the schedule"}));

  FollowUpCardTile finished = cardTile("recall", "closed");
  finished.followUp.closedReason = QStringLiteral("moved_away");
  EXPECT_EQ(buttonKeys(finished.texts()), QStringList({"undo"}));
  EXPECT_EQ(menuLabels(finished), QStringList({"Open patient"}));
  EXPECT_TRUE(finished.texts().status.contains("Closed: Moved away"));

  FollowUpCardTile readOnly = cardTile("recall");
  readOnly.showActions = false;
  EXPECT_TRUE(readOnly.texts().buttons.isEmpty());
  EXPECT_TRUE(readOnly.texts().menu.isEmpty());
}

}  // namespace
}  // namespace qiv::test
