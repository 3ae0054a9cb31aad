// What a follow-up's card says and offers: its status line part by part, the
// compact form, the buttons and the menu by kind, status and claim.

#include "presentation/features/follow_ups/follow_up_card.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "presentation/features/follow_ups/post_op_visit_care.h"
#include "support/painted_text.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/lists/card_list.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>
#include <map>

namespace qiv::test {
namespace {

// Builds recall, missed-visit, manual and other cards around one fixed moment, 10:00 on 20 May
// 2031, and checks the texts they work out and the lines they paint. Most cases start from
// cardTile, change fields on the tile and then read texts(). Because a tile works out its texts
// once, each change has to come before the first look, and a second state needs a second tile. The
// painting cases put a tile in a model, let the delegate draw it into a recorder and judge the
// recorded runs by their height on the card.
const DateTime kCardNow = DateTime::local(2031, 5, 20, 10, 0);

// Gives a follow-up due on the day of kCardNow, joined with its patient and a team of two, and
// seen by the receptionist u1 with actions on. A caller's changes still count, since texts() isn't
// called in here.
FollowUpCardTile cardTile(const char* kind, const char* status = "open", bool compact = false) {
  FollowUp f;
  f.id = QStringLiteral("f1");
  f.kind = QString::fromUtf8(kind);
  f.status = QString::fromUtf8(status);
  f.patientId = QStringLiteral("p1");
  f.anchorOn = DateTime::local(2031, 5, 20);
  f.updatedAt = kCardNow;
  FollowUpListData data;
  // The phone is made of spaces, not left out: a blank number must count as none, and the manual
  // card's button then reads plain "Call".
  data.patients.insert("p1", FollowUpPatient{"p1", "Sara Karimi", QStringLiteral("  "), std::nullopt});
  data.members = {{"u1", UserRole::receptionist, QStringLiteral("Neda"), std::nullopt},
                  {"u2", UserRole::dentist, QStringLiteral("Dr Amiri"), QStringLiteral("d1")}};
  FollowUpCardTile t = followUpCardTile(f, data, kCardNow, false);
  // The viewer decides the wording of claims and contacts: what u1 did reads as "you", what u2 did
  // carries the name Dr Amiri.
  t.me = QStringLiteral("u1");
  t.showActions = true;
  t.compact = compact;
  return t;
}
// Compares keys instead of labels, so an expected list doesn't depend on the language or on a
// phone number in the label.
QStringList buttonKeys(const FollowUpCardTexts& t) {
  QStringList out;
  for (const auto& b : t.buttons) out << b.key;
  return out;
}
// Reads the menu through texts(), which fixes the tile's texts, so call it after the last change.
// The labels are the English ones whatever the tile's fa says.
QStringList menuLabels(const FollowUpCardTile& t) {
  QStringList out;
  for (FollowUpMenuAction a : t.texts().menu) out << followUpMenuLabel(false, a, t.followUp);
  return out;
}

TEST(FollowUpCard, TheStatusLineSaysWhereTheFollowUpStands) {
  FollowUpCardTile open = cardTile("recall");
  EXPECT_EQ(open.texts().status,
            "Check-up due · Due " + AppDate::formatFor(DateTime::local(2031, 5, 20), false) + " · No calls yet");
  // The anchor is today here as well, yet a waiting follow-up drops the due part and keeps the
  // count of calls.
  FollowUpCardTile waiting = cardTile("recall", "waiting");
  EXPECT_EQ(waiting.texts().status, "Check-up due · No calls yet");
  // A finished one waits for no call.
  EXPECT_EQ(cardTile("missed", "done").texts().status, "Missed visit · Done");

  // Put off past its anchor: due, and overdue, from the snoozed day.
  FollowUpCardTile snoozed = cardTile("missed");
  // Counted from the anchor, 1 May, this would be 19 days overdue on 20 May. The snoozed day, 25
  // May, replaces it, so the line says "Due" and repeats that day in the part about putting off.
  snoozed.followUp.anchorOn = DateTime::local(2031, 5, 1);
  snoozed.followUp.snoozedUntil = DateTime::local(2031, 5, 25);
  EXPECT_EQ(snoozed.texts().status, "Missed visit · Due " + AppDate::formatFor(DateTime::local(2031, 5, 25), false) +
                                        " · No calls yet · Put off until " +
                                        AppDate::formatFor(DateTime::local(2031, 5, 25), false));
  FollowUpCardTile late = cardTile("missed");
  // From 17 May to 20 May makes the "3 days overdue" expected below.
  late.followUp.anchorOn = DateTime::local(2031, 5, 17);
  late.followUp.claimedBy = QStringLiteral("u2");
  // A claim runs out with time. At 119 minutes it still holds and hides the claim entry from
  // others; the lapsed tile below, at 121 minutes, counts as free. Together the two pin the limit
  // at about two hours.
  late.followUp.claimedAt = kCardNow.subtract(std::chrono::minutes(119));
  late.followUp.assigneeId = QStringLiteral("u1");
  late.followUp.priority = 2;
  // U+2068 and U+2069 are the Unicode isolate marks around the name. They keep a name written in
  // the other direction from reordering the parts beside it, so they belong to the expected text.
  EXPECT_EQ(late.texts().status, QStringLiteral("Missed visit · 3 days overdue · No calls yet · \u2068Dr "
                                                "Amiri\u2069 is on it · With me"));
  EXPECT_TRUE(late.texts().urgent);
  EXPECT_EQ(late.texts().overdue, 3);
  // Nobody holds it: "I'm on it" is offered; held by another, neither claim entry.
  EXPECT_FALSE(menuLabels(late).contains("I'm on it"));
  EXPECT_FALSE(menuLabels(late).contains("Let it go"));
  // A tile's texts are worked out once: a changed follow-up is a new tile.
  FollowUpCardTile lapsed = cardTile("missed");
  lapsed.followUp.claimedBy = QStringLiteral("u2");
  // Two minutes older than the claim above, and the holder is gone from both places: the status
  // line no longer names Dr Amiri, and the menu offers the claim to u1.
  lapsed.followUp.claimedAt = kCardNow.subtract(std::chrono::minutes(121));
  EXPECT_TRUE(menuLabels(lapsed).contains("I'm on it"));
  EXPECT_FALSE(lapsed.texts().status.contains("is on it"));

  // The compact form keeps the kind, the due part, snooze, claim and assignee.
  auto postOp = [](bool compact) {
    // Both forms get the same note and role, so what differs between them comes from the compact
    // flag alone.
    FollowUpCardTile t = cardTile("post_op", "open", compact);
    t.followUp.note = QStringLiteral("Ask about the swelling");
    t.followUp.handlerRole = QStringLiteral("dentist");
    return t;
  };
  FollowUpCardTile compact = postOp(true);
  // An exact match, so it also shows what the short form leaves out: the count of calls and the
  // role the follow-up is meant for, which closes the full line below.
  EXPECT_EQ(compact.texts().status,
            "After-treatment check · Due " + AppDate::formatFor(DateTime::local(2031, 5, 20), false));
  EXPECT_TRUE(compact.texts().note.isEmpty());
  FollowUpCardTile full = postOp(false);
  EXPECT_EQ(full.texts().note, "Ask about the swelling");
  EXPECT_TRUE(full.texts().status.endsWith(" · For the Dentist"));
}

// The cases change one thing after another: a manual entry, a claimed treatment, a follow-up
// without a patient, a finished one and a read-only card. The lists are compared whole, so the
// order of buttons and entries is part of the rule.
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
  // The tile keeps the joined patient apart from the follow-up's patientId, so both are cleared to
  // get a card about no one. The title then falls back to the kind's own, the status has no word
  // of calls, and the entries for the patient go.
  days.followUp.patientId.reset();
  days.patient.reset();
  EXPECT_EQ(days.texts().title, "Visits left open");
  EXPECT_FALSE(days.texts().status.contains("call"));
  EXPECT_EQ(buttonKeys(days.texts()), QStringList({"schedule"}));
  EXPECT_EQ(menuLabels(days),
            QStringList({"I'm on it", "Put off", "Assign", "Note", "Mark done", "Open the schedule"}));

  // A finished follow-up offers just the way back, "undo", and its patient. The stored reason
  // moved_away is shown in words, not as its key.
  FollowUpCardTile finished = cardTile("recall", "closed");
  finished.followUp.closedReason = QStringLiteral("moved_away");
  EXPECT_EQ(buttonKeys(finished.texts()), QStringList({"undo"}));
  EXPECT_EQ(menuLabels(finished), QStringList({"Open patient"}));
  EXPECT_TRUE(finished.texts().status.contains("Closed: Moved away"));

  FollowUpCardTile readOnly = cardTile("recall");
  // Switching the actions off empties the buttons and the menu together, though the follow-up is
  // open and would otherwise have both.
  readOnly.showActions = false;
  EXPECT_TRUE(readOnly.texts().buttons.isEmpty());
  EXPECT_TRUE(readOnly.texts().menu.isEmpty());
}

// The entry belongs to the patient and follow-up that cardTile makes. Outcome, subject, body and
// author stay unset, so each case fills in just the parts its line should show.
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
  // The Persian check begins at the label, so it fixes the words and the date in Persian but not
  // the separator before them.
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
  // The three entries walk down the choice of words for a contact: the outcome if it is known,
  // else the subject, else the channel. The call has an outcome, "fine", and reads "Doing fine".
  CommunicationEntry call = contactEntry("c1", "call", DateTime::local(2031, 5, 19, 9, 30));
  call.outcome = QStringLiteral("fine");
  call.createdBy = QStringLiteral("u1");
  call.body = QStringLiteral("  all good  ");
  CommunicationEntry sms = contactEntry("c2", "sms", may18);
  sms.subject = QStringLiteral("Check-up reminder");
  sms.createdBy = QStringLiteral("u2");
  CommunicationEntry bare = contactEntry("c3", "telegram", may18);
  // An outcome the catalog doesn't know is passed over instead of being shown raw. With no subject
  // either, the line falls to "telegram", and without an author it ends there.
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
  // The body comes out trimmed, "all good" from "  all good  ", between the outcome and the
  // author. The viewer's own call says "by you"; a colleague's name stands in isolate marks.
  EXPECT_EQ(withContacts(false, true).texts().contacts,
            QStringList({may19 + " · Doing fine · all good · by you",
                         may18Day + " · Check-up reminder · by \u2068Dr Amiri\u2069", may18Day + " · telegram"}));
  // In Persian the parts are joined by the Persian comma instead of the middle dot. QList::value
  // gives an empty string for a missing line, so an empty list fails the comparison without
  // stopping the run.
  EXPECT_EQ(withContacts(true, true).texts().contacts.value(0),
            AppDate::formatFor(DateTime::local(2031, 5, 19), true) +
                QString::fromUtf16(u"، حالش خوب است، all good، توسط شما"));
}

// However wide the card, its status line breaks between its parts: the
// words of a date ("۴ خرداد ۱۴۱۰") stand on one line, each time it is said.
TEST(FollowUpCard, TheStatusLineNeverBreaksInsideADate) {
  // Sets the Persian look for painting, which tile.fa alone doesn't do. The look outlasts the
  // test, hence the call at the end that puts the English one back.
  applyLook(nullptr, true, false);
  FollowUpCardTile tile = cardTile("recall");
  tile.fa = true;
  // Without buttons nothing is drawn for them below the reason line, where the runs are later
  // taken for the status line.
  tile.showActions = false;
  // Put off, handed to a dentist and taken on by the viewer: a status line
  // that wraps on the list's narrower columns, with the day said twice.
  tile.followUp.anchorOn = DateTime::local(2031, 5, 1);
  tile.followUp.snoozedUntil = DateTime::local(2031, 5, 25);
  tile.followUp.assigneeId = QStringLiteral("u2");
  tile.followUp.claimedBy = QStringLiteral("u1");
  tile.followUp.claimedAt = kCardNow;
  const QString date = AppDate::formatFor(*tile.followUp.snoozedUntil, true);
  // The date must occur twice, once as the due day and once as the day it is put off until.
  // Otherwise the sweep below would test fewer dates than it claims.
  ASSERT_EQ(tile.texts().status.count(date), 2) << tile.texts().status.toStdString();
  const QStringList words = date.split(u' ');
  ASSERT_EQ(words.size(), 3);
  RecordListModel<FollowUpCardTile> model([](const FollowUpCardTile& t) { return t.followUp.id; },
                                          [](const FollowUpCardTile& t) { return RecordRow{t.texts().title}; });
  model.setRecords({tile});
  CardListView view;
  view.setLayoutDirection(Qt::RightToLeft);
  FollowUpCardDelegate delegate(&model, &view);
  int wrapped = 0;
  // Goes pixel by pixel from one column's width to two, so that the end of a line falls at many
  // different places in the text, inside the dates too if the layout allowed it.
  for (int width = FollowUpCardDelegate::kMinColumn; width <= 2 * FollowUpCardDelegate::kMinColumn; ++width) {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, 400);
    option.direction = Qt::RightToLeft;
    option.widget = &view;
    const QList<PaintedRun> runs =
        paintedRuns([&](QPainter& p) { delegate.paint(&p, option, model.index(0)); }, QSize(width, 400));
    // The status line's runs, under the reason line (the first to name the
    // check-up, "موعد مراجعه … بود"), by line.
    double reason = -1;
    // Takes the topmost run with the word, since the status line below may name the check-up
    // again. The start value -1 stands for "not found", which the assert after the loop catches.
    for (const PaintedRun& r : runs)
      if (r.text.contains(u"مراجعه") && (reason < 0 || r.at.y() < reason)) reason = r.at.y();
    ASSERT_GE(reason, 0) << "width " << width << ": no reason line";
    // Runs at the same height, rounded to whole pixels, make up one painted line. The space added
    // after each run keeps the words of neighbouring runs from growing together.
    std::map<int, QString> lines;
    for (const PaintedRun& r : runs)
      if (r.at.y() > reason) lines[int(std::lround(r.at.y()))] += r.text + u' ';
    if (lines.size() > 1) ++wrapped;
    for (const auto& [y, line] : lines) {
      // The words of a date may be joined by no-break spaces, U+00A0, which \s doesn't match here
      // by default; the pattern names that character so that such a date still falls into three
      // words.
      const QStringList tokens = line.split(QRegularExpression(QStringLiteral("[\\s\\x{00A0}]+")));
      // On an unbroken line the day, month and year occur equally often: 0, 1 or 2 times each. A
      // break after the day would leave 1 day and 0 months on the upper line and fail there.
      const qsizetype day = tokens.count(words[0]);
      EXPECT_EQ(tokens.count(words[1]), day) << "width " << width << ": a date broken at " << line.toStdString();
      EXPECT_EQ(tokens.count(words[2]), day) << "width " << width << ": a date broken at " << line.toStdString();
    }
  }
  EXPECT_GT(wrapped, 0) << "no width wrapped the status line: the case shows nothing";
  applyLook(nullptr, false, false);
}

// The patient page's card holds its contact history: every line the card
// paints, the history's included, stands inside the card's face.
TEST(FollowUpCard, TheContactHistoryIsDrawnInsideItsCard) {
  // Runs in both languages, as direction, font and words change how high the lines stand.
  for (const bool fa : {false, true}) {
    applyLook(nullptr, fa, false);
    FollowUpCardTile tile = cardTile("recall");
    tile.fa = fa;
    tile.showContacts = true;
    tile.contacts = {contactEntry("c1", "call", DateTime::local(2031, 5, 19, 9, 30)),
                     contactEntry("c2", "sms", DateTime::local(2031, 5, 18, 16, 0))};
    ASSERT_EQ(tile.texts().contacts.size(), 2);
    RecordListModel<FollowUpCardTile> model([](const FollowUpCardTile& t) { return t.followUp.id; },
                                            [](const FollowUpCardTile& t) { return RecordRow{t.texts().title}; });
    model.setRecords({tile});
    CardListView view;
    view.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    view.resize(2 * FollowUpCardDelegate::kMinColumn, 600);
    FollowUpCardDelegate delegate(&model, &view);
    QStyleOptionViewItem option;
    // The height starts at 0 and is filled in from the delegate's own sizeHint for this width, so
    // measuring and painting are held to the same layout. A fixed height could hide a history
    // missing from the measure.
    option.rect = QRect(QPoint(0, 0), QSize(FollowUpCardDelegate::kMinColumn, 0));
    option.direction = view.layoutDirection();
    option.widget = &view;
    option.rect.setHeight(delegate.sizeHint(option, model.index(0)).height());
    const QRect card = delegate.cardIn(model.index(0), option.rect);
    const QList<PaintedRun> runs =
        paintedRuns([&](QPainter& p) { delegate.paint(&p, option, model.index(0)); }, option.rect.size());
    // Makes sure the history's heading was painted at all. Without it the loop below would pass on
    // a card that simply left the history out.
    ASSERT_TRUE(std::any_of(runs.begin(), runs.end(),
                            [&](const PaintedRun& r) { return r.text == pick(fa, u"Contacts", u"تماس‌ها"); }));
    for (const PaintedRun& r : runs)
      EXPECT_LT(r.at.y(), card.bottom()) << (fa ? "fa " : "en ") << r.text.toStdString() << " at " << r.at.y()
                                         << ", the card ends at " << card.bottom();
  }
  applyLook(nullptr, false, false);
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
    // The kinds are mixed on purpose. The expectations must come out together in their given
    // order, e1 before e2, the warning sign in its own list, and the instruction in neither.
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
  // The panel follows the texts: a compact or finished card, whose care lists are empty, takes no
  // panel either, although the tile still carries the rows.
  EXPECT_FALSE(takesCarePanel(compact));
  const FollowUpCardTile done = tile("done", false);
  EXPECT_TRUE(done.texts().warnings.isEmpty()) << "a finished follow-up shows no care";
  EXPECT_FALSE(takesCarePanel(done));
}

}  // namespace
}  // namespace qiv::test
