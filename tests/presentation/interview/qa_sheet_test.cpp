// The questions-and-answers sheet reads back one interview from its turns:
// each page with its answers (a later correction strikes the answer through),
// the working note folded under the engine's own pages, the events along the
// way in words, and the answered read-back; and the history card across visits.

#include "presentation/features/interview_report/qa_sheet.h"

#include "core/utils/text_helpers.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/qa_transcript.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_history_card.h"
#include "presentation/shared/records/interview_labels.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

// Builds one interview as nine stored turns, lays them out in the sheet and compares the labels a
// reader would see. The tests that open a sheet share this turn list, so a changed payload shifts
// expectations in several of them. Labels are found by object name and read in tree order, while
// the event wording is checked without a widget, straight from qaEventText. The last test leaves
// the turns aside and gives the history card two visits with two facts. The sequence number also
// supplies the id and the last part of the time, so later turns carry later times.
InterviewTurn turnOf(qint64 seq, TurnKind kind, const char* payload) {
  InterviewTurn t;
  t.id = QStringLiteral("t%1").arg(seq);
  t.seq = seq;
  t.kind = kind;
  t.payload = Json::parse(payload);
  t.createdAt = DateTime::utc(2025, 3, 1, 9, int(seq));
  return t;
}

// The payloads point at one another by id, so ids must be changed together. Turn 2 answers page
// "base" but leaves out q1b, whose condition holds, and q3, which gives one silent follow-up and
// one unanswered question. The note of turn 3 names s1 before turn 4 asks it, and turn 7 replaces
// the q2 answer of turn 2 from "none" to "aspirin".
std::vector<InterviewTurn> interviewTurns() {
  return {
      turnOf(1, TurnKind::page, R"({"id":"base","title":"Your health","questions":[
        {"id":"q1","type":"yesno","text":"Any allergies?","follow_ups":[
          {"when":"yes","question":{"id":"q1a","text":"Which ones?"}},
          {"when":"yes","question":{"id":"q1b","text":"Since when?"}}]},
        {"id":"q2","type":"text","text":"Medicines you take?"},
        {"id":"q3","type":"text","text":"Anything else?"}]})"),
      turnOf(2, TurnKind::answers,
             R"({"page":"base","answers":[{"q":"q1","selected":["yes"]},{"q":"q1a","text":"latex"},
               {"q":"q2","text":"none"}]})"),
      turnOf(3, TurnKind::note, R"({"picture":"A toothache for a week","hidden":[{"name":"fever"},{"name":"swelling"}],
        "plan":"ask where it hurts","questions":{"s1":{"why":"to place the pain"}}})"),
      turnOf(4, TurnKind::page,
             R"({"id":"p1","title":"The pain","round":1,"questions":[{"id":"s1","text":"Where does it hurt?"}]})"),
      turnOf(5, TurnKind::answers, R"({"page":"p1","round":1,"answers":[{"q":"s1","text":"lower left"}]})"),
      turnOf(6, TurnKind::event, R"({"event":"staff_wrap_up"})"),
      turnOf(7, TurnKind::correction, R"({"q":"q2","answer":{"q":"q2","text":"aspirin"}})"),
      turnOf(8, TurnKind::readback, R"({"phase":"answered","lines":[{"text":"Allergic to latex"},
        {"text":"Takes no medicines","ok":false,"correction":"aspirin"},{"text":"Smokes","ok":false,"removed":true}],
        "extra":"Is it serious?","add":"It started after a cold"})"),
      turnOf(9, TurnKind::fallbackPage, R"({"id":"fb","title":"A few more","questions":[]})"),
  };
}

// The search goes through all levels below the root, and the tests compare the whole list, so a
// missing, extra or reordered label fails. Bidi controls are stripped so that the expected text
// can be written plainly.
QStringList labelsNamed(QWidget* root, const QString& name) {
  QStringList out;
  for (auto* label : root->findChildren<ThemedLabel*>(name)) out << withoutBidiControls(label->text());
  return out;
}

TEST(QaSheet, EventLinesInWords) {
  const AppLocalizations& en = lookupAppLocalizations(QLocale(QLocale::English));
  const AppLocalizations& fa = lookupAppLocalizations(QLocale(QLocale::Persian));
  const Json question = Json::parse(R"({"id":"q2","text":"Medicines you take?"})");
  struct Case {
    const char* name;
    Json data;
    QString english;
    QString persian;
  };
  // Two rows show how odd data narrows the text. The first "told" list holds a quote, an empty
  // quote and the number 3, and only «it throbs» is printed; the second holds just an empty quote
  // and leaves the prefix alone. A correction names the question when the event data carries it
  // and falls back to a general sentence otherwise.
  const std::vector<Case> cases = {
      {"staff_end", Json::object(), "ended by staff", QString::fromUtf16(u"کارکنان بستند")},
      {"model_error", Json::object(), "The AI service did not answer",
       QString::fromUtf16(u"سرویس هوش مصنوعی جواب نداد")},
      {"correction", Json{{"q", "q2"}, {"answer", Json{{"q", "q2"}, {"text", "aspirin"}}}, {"question", question}},
       "The patient corrected \"Medicines you take?\": aspirin",
       QString::fromUtf16(u"بیمار جواب «Medicines you take?» را اصلاح کرد: aspirin")},
      // No shown page held the question, or the answer was not a map.
      {"correction", Json{{"q", "zz"}, {"answer", "aspirin"}}, "The patient corrected an answer",
       QString::fromUtf16(u"بیمار جوابی را اصلاح کرد")},
      {"own_words_told", Json{{"told", Json::array({Json{{"quote", "it throbs"}}, Json{{"quote", ""}}, 3})}},
       QString::fromUtf16(u"Not asked — already in the patient's own words: «it throbs»"),
       QString::fromUtf16(u"پرسیده نشد، چون در نوشتهٔ خود بیمار بود: «it throbs»")},
      {"own_words_told", Json{{"told", Json::array({Json{{"quote", ""}}})}},
       QString::fromUtf16(u"Not asked — already in the patient's own words: "),
       QString::fromUtf16(u"پرسیده نشد، چون در نوشتهٔ خود بیمار بود: ")},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message. "correction" and "own_words_told" occur twice, so the
    // printed texts tell those rows apart.
    SCOPED_TRACE(c.name);
    // The time stays at its default, since none of the expected sentences mentions one.
    const QaEvent event{DateTime(), QString::fromLatin1(c.name), c.data};
    // Both sides lose their direction marks, so the comparison is about the words even where Latin
    // quotes stand inside Persian text.
    EXPECT_EQ(withoutBidiControls(qaEventText(en, event)), withoutBidiControls(c.english));
    EXPECT_EQ(withoutBidiControls(qaEventText(fa, event)), withoutBidiControls(c.persian));
  }
  // Nothing quoted: the prefix, then nothing.
  const QaEvent unquoted{DateTime(), QStringLiteral("own_words_told"), Json{{"told", Json::array()}}};
  // Compared without stripping, unlike the rows above: the English prefix must end in its space
  // and carry no direction mark.
  EXPECT_EQ(qaEventText(en, unquoted), QString::fromUtf16(u"Not asked — already in the patient's own words: "));
  const QaEvent urgency{DateTime(), QStringLiteral("urgency"),
                        Json{{"tier", "today"}, {"rules", Json::array({"fever"})}}};
  // Checks the start alone, so the wording of the rule "fever" may change without breaking this;
  // the tier "today" must read as "to be seen today".
  EXPECT_TRUE(qaEventText(en, urgency).startsWith(QStringLiteral("Urgency (to be seen today) — ")))
      << qaEventText(en, urgency).toStdString();
  EXPECT_TRUE(qaEventText(fa, urgency).startsWith(QString::fromUtf16(u"فوریت (امروز دیده شود) — ")));
  // Rules of a shape nobody writes: the tier still reads.
  const QaEvent odd{DateTime(), QStringLiteral("urgency"), Json{{"tier", "emergency"}, {"rules", "fever"}}};
  // "rules" is a string here and not an array, and the line must still get as far as the dash
  // after the tier.
  EXPECT_TRUE(qaEventText(en, odd).startsWith(QStringLiteral("Urgency (emergency) — ")))
      << qaEventText(en, odd).toStdString();
}

TEST(QaSheet, PagesAnswersCorrectionsAndTheReadBack) {
  // Declared before the sheet, so it is destroyed after it and the sheet never outlives the widget
  // it was given.
  QWidget context;
  // The two flags are Persian and dark, so this is the English, light look that the expected words
  // below rely on.
  applyLook(&context, false, false);
  QaSheet sheet(interviewTurns(), &context);
  // The patient's answers: the follow-up answered is listed under its
  // question, the one left unanswered is not; a question never answered says so.
  EXPECT_EQ(labelsNamed(&sheet, QStringLiteral("qaSheet:answer")),
            (QStringList{"Yes", "latex", "none", "(no answer)", "lower left"}));
  // q1b is left out altogether, not shown as "(no answer)". That wording goes to q3, a question of
  // the page itself.
  EXPECT_EQ(sheet.findChildren<QWidget*>(QStringLiteral("qaSheet:qa:q1b")).size(), 0);
  // The lookups that follow start from the block of q2, so they can't pick up the answer label of
  // another question.
  auto* corrected = sheet.findChild<QWidget*>(QStringLiteral("qaSheet:qa:q2"));
  ASSERT_TRUE(corrected);
  auto* struck = corrected->findChild<ThemedLabel*>(QStringLiteral("qaSheet:answer"));
  EXPECT_TRUE(struck->font().strikeOut()) << "the corrected answer is struck through";
  EXPECT_EQ(corrected->findChild<ThemedLabel*>(QStringLiteral("qaSheet:correctedLater"))->text(), "corrected later");
  // The reason comes from the note in turn 3, matched by the id s1 to the question on the page of
  // turn 4. The questions of the first page have no such entry and show no reason.
  EXPECT_EQ(labelsNamed(&sheet, QStringLiteral("qaSheet:why")), QStringList{"Why asked: to place the pain"});
  // The correction turn is also told as an event. Its payload holds just the id q2, so the
  // question's words have to be found on the page shown in turn 1.
  EXPECT_EQ(labelsNamed(&sheet, QStringLiteral("qaSheet:eventText")),
            (QStringList{"Staff asked to wrap up", "The patient corrected \"Medicines you take?\": aspirin"}));
  // All three lines are listed, whether the patient agreed, corrected or removed them.
  EXPECT_EQ(labelsNamed(&sheet, QStringLiteral("qaSheet:readbackLine")),
            (QStringList{"Allergic to latex", "Takes no medicines", "Smokes"}));
  // Two notes for three lines: the first line has no "ok": false and gets none, the second shows
  // its correction, and the third shows its removal.
  EXPECT_EQ(labelsNamed(&sheet, QStringLiteral("qaSheet:readbackNote")),
            (QStringList{"corrected: aspirin", "Removed by the patient"}));
  // Only the "add" text belongs under this name; the patient's "extra" question must not turn up
  // here.
  EXPECT_EQ(labelsNamed(&sheet, QStringLiteral("qaSheet:added")),
            QStringList{QString::fromUtf16(u"Added: «It started after a cold»")});

  // The engine's page carries its working note, folded until opened.
  auto* note = sheet.findChild<QWidget*>(QStringLiteral("qaSheet:noteBody"));
  ASSERT_TRUE(note);
  // Three pages are shown but one note exists: the first page comes before the note turn, and the
  // fallback page has no note of its own.
  EXPECT_EQ(sheet.findChildren<QWidget*>(QStringLiteral("qaSheet:note")).size(), 1);
  // A child of a window that isn't shown counts as not visible, so without this the folded check
  // would pass whatever the note's state.
  sheet.show();
  EXPECT_FALSE(note->isVisible());
  QTest::mouseClick(sheet.findChild<OrvaneButton*>(QStringLiteral("qaSheet:noteToggle")), Qt::LeftButton);
  EXPECT_TRUE(note->isVisible());
  QStringList noteLines;
  // Takes the labels of the note body with no name filter, so a label added there changes this
  // list. The two hidden names share one line, joined by a dot.
  for (auto* l : note->findChildren<ThemedLabel*>()) noteLines << l->text();
  EXPECT_EQ(noteLines, (QStringList{"A toothache for a week", QString::fromUtf16(u"• fever · • swelling"),
                                    QString::fromUtf16(u"→ ask where it hurts")}));
}

TEST(QaSheet, OpensOverTheScreenAndCompletesWhenClosed) {
  QWidget host;
  applyLook(&host, false, false);
  // The height matters below: 90 % of 700 is the 630 that the sheet must reach.
  host.resize(900, 700);
  host.show();
  bool closed = false;
  // The host and the flag come in as parameters, which the coroutine frame keeps across the
  // co_await; captures would live in the lambda object instead.
  auto open = [](QWidget* h, bool* out) -> QCoro::Task<> {
    co_await showQaSheet(h, interviewTurns());
    *out = true;
  };
  // A QCoro task starts running at once and stops at the co_await, so the flag turns true only
  // after the sheet has completed.
  QCoro::Task<> opening = open(&host, &closed);
  GlassSheet* sheet = nullptr;
  // The predicate also stores the sheet it finds, so the pointer is set once the wait succeeds.
  // The search starts at the window, not at the host's own children alone.
  ASSERT_TRUE(waitUntil([&] { return (sheet = host.window()->findChild<GlassSheet*>()) != nullptr; }));
  ASSERT_TRUE(sheet->findChild<QaSheet*>());
  EXPECT_GE(sheet->findChild<QaSheet*>()->minimumHeight(), 630) << "it opens at 90 % of the window";
  QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return closed; }));
  // Runs the pending deleteLater calls while the host still exists, rather than leaving them for a
  // later test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(QaSheet, EveryLookOfTheSheet) {
  QWidget frame;
  new QVBoxLayout(&frame);
  frame.resize(640, 1500);
  frame.show();
  // Declared after the frame, so the sheet is destroyed first and takes itself out of the frame's
  // children, which keeps it from being deleted twice.
  std::unique_ptr<QaSheet> sheet;
  shootAndCheckEveryLook(
      QStringLiteral("interview_report"), QStringLiteral("qa_sheet"), &frame,
      [&](bool fa, bool dark) {
        // The look is set before the sheet is built, so the new sheet is made under it.
        applyLook(&frame, fa, dark);
        // The assignment deletes the sheet of the previous look, which also leaves the frame's
        // layout.
        sheet = std::make_unique<QaSheet>(interviewTurns(), &frame);
        frame.layout()->addWidget(sheet.get());
        // Unfolds the working note, so that its contents are part of the picture.
        sheet->findChild<OrvaneButton*>(QStringLiteral("qaSheet:noteToggle"))->click();
      },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"پرسش و پاسخ"), QString::fromUtf16(u"بعداً اصلاح شد"),
                                QString::fromUtf16(u"بازخوانی"), QString::fromUtf16(u"بیمار حذفش کرد"),
                                QString::fromUtf16(u"یادداشت کار؛ نه تشخیص")}
                  : QStringList{"Questions and answers",
                                "corrected later",
                                "Readback",
                                "Removed by the patient",
                                QString::fromUtf16(u"Working note — not a diagnosis"),
                                "(no answer)"};
      });
}

// Dated like the older visit and given no closing state, so the history can list the fact as still
// open.
InterviewItem openFact(const char* id, const char* interview, const char* attr, const char* text, int weight) {
  InterviewItem item;
  item.id = QString::fromLatin1(id);
  item.interviewId = QString::fromLatin1(interview);
  item.kind = InterviewItemKind::fact;
  item.attr = QString::fromLatin1(attr);
  item.text = QString::fromLatin1(text);
  item.weight = weight;
  item.recordedAt = DateTime::utc(2025, 1, 5, 9, 0);
  return item;
}

TEST(InterviewHistoryCardTest, EveryLookOfTheSectionsAcrossVisits) {
  Interview older;
  older.id = QStringLiteral("iv-1");
  older.startedAt = DateTime::utc(2025, 1, 5, 9, 0);
  Interview newer;
  newer.id = QStringLiteral("iv-2");
  newer.startedAt = DateTime::utc(2025, 3, 1, 9, 0);
  // Both facts belong to iv-1, the older visit, which makes them leftovers by the time of iv-2.
  const InterviewHistory history =
      interviewHistory({older, newer}, {openFact("f1", "iv-1", "med.bleeding", "Bleeds for long after a cut", 3),
                                        openFact("f2", "iv-1", "complaint.main", "Pain on chewing", 2)});
  ASSERT_FALSE(history.isEmpty());
  QWidget frame;
  new QVBoxLayout(&frame);
  frame.resize(560, 420);
  frame.show();
  // Adding the card to the layout makes the frame its owner, so it needs no delete here.
  auto* card = new InterviewHistoryCard;
  frame.layout()->addWidget(card);
  shootAndCheckEveryLook(
      QStringLiteral("interview_report"), QStringLiteral("history_card"), &frame,
      [&](bool fa, bool dark) {
        applyLook(&frame, fa, dark);
        // The same card is refilled for each look, unlike the sheet above, which is rebuilt. The
        // section count at the end relies on this.
        card->setHistory(history, fa);
      },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"در طول ویزیت‌ها"),
                                QString::fromUtf16(u"مصاحبه‌ها تا امروز"),
                                QString::fromUtf16(u"باز مانده از مصاحبه‌های قبل")}
                  : QStringList{"Across visits", "Interviews so far", "Still open from earlier interviews",
                                "Bleeds for long after a cut"};
      });
  // If setHistory added to the old sections instead of replacing them, this count would grow with
  // the number of looks.
  EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("interviewHistory:section")).size(),
            historySections(history, false).size())
      << "the sections of the last look only";
}

}  // namespace
}  // namespace qiv::test
