// What a follow-up's card says and offers: its status line part by part, the
// compact form, the buttons and the menu by kind, status and claim.

#include "presentation/features/follow_ups/follow_up_card.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "presentation/features/follow_ups/post_op_visit_care.h"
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

CommunicationEntry contactEntry(const char* id, const char* channel, DateTime sentAt) {
  CommunicationEntry e;
  e.id = QString::fromUtf8(id);
  e.patientId = QStringLiteral("p1");
  e.channel = QString::fromUtf8(channel);
  e.sentAt = sentAt;
  e.followUpId = QStringLiteral("f1");
  e.direction = QStringLiteral("out");
  return e;
}

TEST(FollowUpCard, TheNextMessageAndTheContactHistorySayWhatWentOutAndWhatComes) {
  const DateTime day = DateTime::local(2031, 5, 27);
  // A card works out its texts once: each look is a tile of its own.
  auto withNext = [&](bool fa, bool compact) {
    FollowUpCardTile t = cardTile("recall", "open", compact);
    t.fa = fa;
    t.nextMessage = FollowUpNextMessage{MessageChannel::sms, day};
    return t;
  };
  EXPECT_TRUE(withNext(false, false)
                  .texts()
                  .status.endsWith(QString::fromUtf16(u" · Next message: SMS, ") + AppDate::formatFor(day, false)))
      << withNext(false, false).texts().status.toStdString();
  EXPECT_TRUE(withNext(true, false)
                  .texts()
                  .status.endsWith(QString::fromUtf16(u"پیام بعدی: پیامک، ") + AppDate::formatFor(day, true)))
      << withNext(true, false).texts().status.toStdString();
  EXPECT_FALSE(withNext(false, true).texts().status.contains(u"Next message"))
      << "the banner's short form leaves it out";
  EXPECT_FALSE(cardTile("recall").texts().status.contains(u"Next message"));

  // Newest first, as the list data gives them: a call with its outcome, a
  // text with its subject and body, one with neither (its channel), by whom.
  const DateTime may18 = DateTime::local(2031, 5, 18, 16, 0);
  CommunicationEntry call = contactEntry("c1", "call", DateTime::local(2031, 5, 19, 9, 30));
  call.outcome = QStringLiteral("fine");
  call.createdBy = QStringLiteral("u1");
  call.body = QStringLiteral("  all good  ");
  CommunicationEntry sms = contactEntry("c2", "sms", may18);
  sms.subject = QStringLiteral("Check-up reminder");
  sms.createdBy = QStringLiteral("u2");
  CommunicationEntry bare = contactEntry("c3", "telegram", may18);
  bare.outcome = QStringLiteral("not-an-outcome");
  auto withContacts = [&](bool fa, bool shown) {
    FollowUpCardTile t = cardTile("recall");
    t.fa = fa;
    t.showContacts = shown;
    t.contacts = {call, sms, bare};
    return t;
  };
  EXPECT_TRUE(withContacts(false, false).texts().contacts.isEmpty()) << "the worklist's cards carry no history";
  const QString may19 = AppDate::formatFor(DateTime::local(2031, 5, 19), false);
  const QString may18Day = AppDate::formatFor(DateTime::local(2031, 5, 18), false);
  EXPECT_EQ(withContacts(false, true).texts().contacts,
            QStringList({may19 + " · Doing fine · all good · by you",
                         may18Day + " · Check-up reminder · by \u2068Dr Amiri\u2069", may18Day + " · telegram"}));
  EXPECT_EQ(withContacts(true, true).texts().contacts.value(0),
            AppDate::formatFor(DateTime::local(2031, 5, 19), true) +
                QString::fromUtf16(u"، حالش خوب است، all good، توسط شما"));
}

TEST(FollowUpCard, APostOpCardShowsWhatToExpectAndTheWarningSigns) {
  auto row = [](const char* id, const char* kind, const char* text) {
    ClinicalEntry e;
    e.id = QString::fromUtf8(id);
    e.kind = QString::fromUtf8(kind);
    e.text = QString::fromUtf8(text);
    return e;
  };
  auto tile = [&](const char* status, bool compact) {
    FollowUpCardTile t = cardTile("post_op", status, compact);
    t.followUp.sourceId = QStringLiteral("appt-1");
    t.care = {row("e1", "expectation", "Mild swelling for two days"), row("w1", "warning_sign", "Bleeding after a day"),
              row("i1", "instruction", "Bite on gauze"), row("e2", "expectation", "Numb lip until the evening")};
    return t;
  };
  const FollowUpCardTile open = tile("open", false);
  EXPECT_EQ(open.texts().expectations, QStringList({"• Mild swelling for two days", "• Numb lip until the evening"}));
  EXPECT_EQ(open.texts().warnings, QStringList({"• Bleeding after a day"}));
  EXPECT_TRUE(takesCarePanel(open));
  const FollowUpCardTile compact = tile("open", true);
  EXPECT_TRUE(compact.texts().expectations.isEmpty() && compact.texts().warnings.isEmpty());
  EXPECT_FALSE(takesCarePanel(compact));
  const FollowUpCardTile done = tile("done", false);
  EXPECT_TRUE(done.texts().warnings.isEmpty()) << "a finished follow-up shows no care";
  EXPECT_FALSE(takesCarePanel(done));
}

}  // namespace
}  // namespace qiv::test
