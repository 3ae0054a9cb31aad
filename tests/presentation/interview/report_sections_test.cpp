// The report's dialogs and sections, built from report states: the
// correction dialog's forms and when it may save, the report-text dialog's
// limit, the banner per report state, today's work blocks and check chips,
// the analysis card (not built, compact, stale claims, the verdict), the item
// line's marks and lines, the weight dots; and every look of them.

#include "presentation/features/interview_report/report_sections.h"
#include "domain/interview/interview_records.h"
#include "presentation/features/interview_report/analysis_section.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/item_line.h"
#include "presentation/features/interview_report/report_cards.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

// Builds an item with fixed interview and patient ids and one moment for all three timestamps, so
// tests differ only in what they set afterwards. Kind, status, value, source and meaning keep
// their defaults. The strings go through fromLatin1, so pass ASCII: a UTF-8 dash in a literal
// would turn into several wrong characters.
InterviewItem fact(const char* id, const char* attr, const char* text, Polarity polarity = Polarity::present) {
  InterviewItem item;
  item.id = QString::fromLatin1(id);
  item.interviewId = QStringLiteral("iv1");
  item.patientId = QStringLiteral("p1");
  item.attr = QString::fromLatin1(attr);
  item.text = QString::fromLatin1(text);
  item.polarity = polarity;
  item.recordedAt = item.createdAt = item.updatedAt = DateTime::local(2025, 5, 1, 9, 0, 0);
  return item;
}

// Rebuilt sections retire their old children, deleted on the next turn of the loop.
void gone() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Searches the whole subtree by object name and returns the texts in the order Qt finds the
// labels. After a section has been rebuilt, call gone() first, or a retired label still waiting
// for deletion could be counted too.
QStringList textsNamed(QWidget* root, const QString& name) {
  QStringList out;
  for (auto* label : root->findChildren<ThemedLabel*>(name)) out << label->text();
  return out;
}

// The host belongs to the fixture, so it outlives the dialogs and sections that the test bodies
// put on the stack with it as parent. They must be destroyed first: a parent deletes the children
// it still has, and deleting a stack object would crash.
class ReportSectionsTest : public ::testing::Test {
 protected:
  // The two flags are Persian and dark, as the last test passes them, so the tests run in the
  // light English look. The English texts they compare against depend on this.
  void SetUp() override {
    applyLook(&host_, false, false);
    host_.resize(720, 900);
    host_.show();
  }
  QWidget host_;
};

// The dialogs are not run or closed here. Buttons are clicked and the controller is set directly,
// and result() is read from the open form, so it has to follow the form's current state.
TEST_F(ReportSectionsTest, TheCorrectionDialogSavesOnlyAChange) {
  // Words: emptied, it cannot save; unchanged and not blank, it can.
  {
    InterviewItem words = fact("f1", "complaint.main", "Pain on chewing");
    CorrectionDialog dialog(words, nullptr, &host_);
    // This checks the pointer, not a button's state: for an attribute answered in words the form
    // has no Yes button and the getter returns null.
    EXPECT_FALSE(dialog.yesButton());
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    // Three spaces count as empty, so a length check alone would not be enough for the save rule.
    dialog.controller()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // The limit is inclusive: 1501 characters block saving and 1500 allow it. Both sides are
    // tested so that an off-by-one shows.
    dialog.controller()->setText(QString(1501, u'x'));
    EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "1501 characters";
    dialog.controller()->setText(QString(1500, u'x'));
    EXPECT_TRUE(dialog.saveButton()->isEnabled()) << "1500 characters";
    // The result holds the choice, the polarity and the text, in that order. A words form fills
    // just the text and leaves the other two unset, which tells the receiver that no answer was
    // picked.
    EXPECT_EQ(dialog.result(), (CorrectionResult{std::nullopt, std::nullopt, QString(1500, u'x')}));
  }
  // Yes or no, from "I don't know": nothing chosen, then Yes.
  {
    // The unknown polarity matches neither button, so the form opens with no answer chosen and
    // cannot be saved yet.
    CorrectionDialog dialog(fact("f2", "med.diabetes", "Not sure", Polarity::unknown), nullptr, &host_);
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    EXPECT_FALSE(dialog.yesButton()->property("chosen").toBool());
    dialog.yesButton()->click();
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    // The prefilled "Not sure" was the wording of the old answer. Kept beside a Yes, it would
    // contradict it, so choosing another answer empties the untouched box.
    EXPECT_TRUE(dialog.controller()->text().isEmpty()) << "the patient's words for another answer go";
    dialog.yesButton()->click();
    EXPECT_FALSE(dialog.yesButton()->property("chosen").toBool()) << "pressed again, the answer is taken back";
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
  }
  // The same answer again needs details; edited words stay when the answer changes.
  {
    // The item has the default polarity, present, so Yes is already chosen when the form opens.
    CorrectionDialog dialog(fact("f3", "med.asthma", "Asthma"), nullptr, &host_);
    EXPECT_TRUE(dialog.yesButton()->property("chosen").toBool());
    // With Yes still chosen and the box emptied, nothing new would be recorded, so saving is
    // blocked until there are details.
    dialog.controller()->setText(QString());
    EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "the answer before, no details";
    dialog.controller()->setText(QStringLiteral("Only as a child"));
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    // In contrast to the untouched words in the block above, this text was typed in the dialog, so
    // switching from Yes to No keeps it and the result carries both the new polarity and the
    // details.
    dialog.noButton()->click();
    EXPECT_EQ(dialog.controller()->text(), "Only as a child");
    EXPECT_EQ(dialog.result(), (CorrectionResult{std::nullopt, Polarity::absent, QStringLiteral("Only as a child")}));
  }
  // Pregnancy, stored as "might be": that chip, an empty box, a change needed.
  {
    InterviewItem pregnancy = fact("f4", "preg.status", "Might be pregnant");
    // The stored choice code, not the wording of the text, decides which chip starts out chosen.
    pregnancy.value = Json{{"choice", "maybe"}};
    CorrectionDialog dialog(pregnancy, nullptr, &host_);
    EXPECT_TRUE(dialog.chip(QStringLiteral("maybe"))->property("chosen").toBool());
    // "Might be pregnant" is already expressed by the chip, so it is not offered again as details
    // in the box.
    EXPECT_TRUE(dialog.controller()->text().isEmpty());
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    dialog.chip(QStringLiteral("pregnant"))->click();
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    // The result keeps the chip's code as the choice and builds the text from its label and the
    // trimmed details: "  eight weeks " becomes "Pregnant — eight weeks". The polarity stays unset
    // for this form.
    dialog.controller()->setText(QStringLiteral("  eight weeks "));
    EXPECT_EQ(dialog.result(), (CorrectionResult{QStringLiteral("pregnant"), std::nullopt,
                                                 QString::fromUtf16(u"Pregnant — eight weeks")}));
  }
  {
    // Without a value there is no code to preselect a chip from, so the old words are left in the
    // box instead of being dropped.
    CorrectionDialog dialog(fact("f5", "preg.status", "Not sure"), nullptr, &host_);
    EXPECT_EQ(dialog.controller()->text(), "Not sure") << "no stored choice: the words stay";
    EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "a chip is needed";
  }
}

TEST_F(ReportSectionsTest, TheReportTextDialogKeepsToItsLimit) {
  // The limit comes from the configuration passed to the dialog, so two values are tried. Exactly
  // the limit may be saved, one character more may not.
  for (const int limit : {1500, 3000}) {
    ReportTextDialog dialog({.action = QStringLiteral("Save"), .title = QStringLiteral("Note"), .limit = limit},
                            nullptr, &host_);
    dialog.controller()->setText(QString(limit, u'a'));
    EXPECT_TRUE(dialog.actionButton()->isEnabled()) << limit;
    dialog.controller()->setText(QString(limit + 1, u'a'));
    EXPECT_FALSE(dialog.actionButton()->isEnabled()) << limit;
  }
}

// Gives a loaded report with the right to review and no items, turns or interpretation. Without an
// argument the interview is still running; with one it ended at that time. Tests change the
// returned copy freely.
InterviewReportState reportOf(std::optional<DateTime> ended = std::nullopt) {
  InterviewReportState s;
  s.loading = false;
  Interview i;
  i.id = QStringLiteral("iv1");
  i.patientId = QStringLiteral("p1");
  i.startedAt = DateTime::local(2025, 5, 1, 8, 30, 0);
  i.endedAt = ended;
  i.contextSnapshot = Json{{"lang", "en"}};
  s.interview = i;
  s.canReview = true;
  return s;
}

TEST_F(ReportSectionsTest, TheBannerFollowsTheReportState) {
  // The callback refuses the right to run interviews, so in this test the end button can come from
  // canReview alone.
  ReportStateBanner banner({.mayRunInterviews = [] { return false; }});
  banner.setParent(&host_);
  // The current time is handed to the banner instead of being read from the clock, which keeps the
  // state it picks the same on every run.
  const DateTime now = DateTime::local(2025, 5, 1, 9, 0, 0);
  InterviewReportState live = reportOf();
  banner.setState(live, now);
  gone();
  EXPECT_EQ(banner.property("reportState").toString(), "live");
  EXPECT_TRUE(banner.findChild<OrvaneButton*>(QStringLiteral("reportState:end")));
  live.canReview = false;
  banner.setState(live, now);
  // Without this flush the end button from the previous build could still be found below, and the
  // check for its absence would fail.
  gone();
  EXPECT_FALSE(banner.findChild<OrvaneButton*>(QStringLiteral("reportState:end")))
      << "neither the chart right nor the right to run interviews";

  // Ended, no assistant: the base form only.
  banner.setState(reportOf(DateTime::local(2025, 5, 1, 8, 50, 0)), now);
  gone();
  EXPECT_EQ(banner.property("reportState").toString(), "baseOnly");
  // isVisibleTo asks whether the banner would show along with the host, so the check does not
  // depend on anything being painted.
  EXPECT_TRUE(banner.isVisibleTo(&host_));
  EXPECT_EQ(textsNamed(&banner, QStringLiteral("reportState:text")),
            QStringList{QString::fromUtf16(u"Base form only — the assistant did not run.")});
}

TEST_F(ReportSectionsTest, TodaysWorkOffersItsBlocksAndTheCheckChips) {
  InterviewReportState s = reportOf(DateTime::local(2025, 5, 1, 8, 50, 0));
  InterviewItem check = fact("c1", "pain.where", "Tap the lower left molars");
  check.kind = InterviewItemKind::check;
  // Two of the three options differ only in case. They fold into one chip, so "normal", "Normal",
  // "Tender" gives the two chips "Normal" and "Tender".
  check.value = Json{{"options", Json::array({"normal", "Normal", "Tender"})}, {"why", "to place the pain"}};
  // This check has no options of its own, yet it still gets chips: the expectation below is
  // "Normal" and "Can't assess".
  InterviewItem plain = fact("c2", "gum.bleed", "Probe the gums");
  plain.kind = InterviewItemKind::check;
  InterviewItem result = fact("c2:result", "gum.bleed", "Probe the gums — cannot assess");
  // The value ties the result to its check by id, and the recorded "cannot assess" has to be
  // matched to the chip labelled "Can't assess" although the wording differs.
  result.value = Json{{"check", "c2"}, {"result", "cannot assess"}};
  InterviewItem declined = fact("f1", "habit.alcohol", "", Polarity::declined);
  declined.sourceRef = Json{{"asked", "Do you drink alcohol?"}};
  s.items = {check, plain, result, declined};
  TodayWorkSection today({});
  today.setParent(&host_);
  // The state is set once on a new section, so there are no retired children and the lookups need
  // no gone() before them.
  today.setState(s);
  ASSERT_TRUE(today.findChild<QWidget*>(QStringLiteral("todayWork:checks")));
  EXPECT_FALSE(today.findChild<QWidget*>(QStringLiteral("todayWork:questions")))
      << "no questions, the visit part built";
  QStringList first;
  for (auto* chip : today.findChild<QWidget*>(QStringLiteral("todayWork:check:c1"))->findChildren<OrvaneButton*>())
    first << chip->text();
  EXPECT_EQ(first, (QStringList{"Normal", "Tender"})) << "each common meaning once";
  QStringList second;
  // A star marks a chosen chip, so one comparison covers the labels, their order and the
  // selection.
  for (auto* chip : today.findChild<QWidget*>(QStringLiteral("todayWork:check:c2"))->findChildren<OrvaneButton*>())
    second << chip->text() + (chip->property("chosen").toBool() ? QStringLiteral("*") : QString());
  EXPECT_EQ(second, (QStringList{"Normal", "Can't assess*"})) << "a result said otherwise selects its chip";
  EXPECT_TRUE(today.findChild<QWidget*>(QStringLiteral("todayWork:onlyYou")));
  EXPECT_TRUE(today.findChild<OrvaneButton*>(QStringLiteral("todayWork:addNextAsk")));
}

TEST_F(ReportSectionsTest, TheAnalysisShowsItsClaimsAndTheVerdict) {
  InterviewReportState s = reportOf(DateTime::local(2025, 5, 1, 8, 50, 0));
  InterviewItem pain = fact("f1", "pain.where", "Lower left");
  InterviewItem cold = fact("f2", "pain.cold", "Cold sets it off");
  // The corrected status is what makes a claim citing f2 stale. The ledger entry below cites f2;
  // the combination cites f1 and an id that belongs to no item.
  cold.status = ItemStatus::corrected;
  s.items = {pain, cold};
  s.interview->interpretation = Json{
      {"problem", "Pain on the lower left"},
      {"explanation", "The pain is sharp with cold and brief, which points at the tooth rather than the gum."},
      {"combinations",
       Json::array(
           {Json{{"text", "Cold and chewing"}, {"cites", Json::array({"f1", "gone"})}, {"tested_by", "a cold test"}}})},
      {"ledger",
       Json::array(
           {Json{{"possibility", "A cracked tooth"}, {"for", Json::array({"f2"})}, {"would_settle", "a bite test"}}})},
      {"limits", Json::array({"No pictures"})},
      {"flags", Json::array({"most likely", "clearly"})}};
  // The second argument asks for the compact form, which hides the ledger until the button is
  // pressed. The last test passes false and gets the full card.
  AnalysisSection analysis({}, true);
  analysis.setParent(&host_);
  analysis.resize(640, 400);
  analysis.setState(s);
  gone();
  ASSERT_TRUE(analysis.findChild<QWidget*>(QStringLiteral("analysis:card")));
  QStringList pills;
  for (auto* pill : analysis.findChildren<ReportPill*>()) pills << pill->text();
  // The flags are joined into one pill with the Persian comma, in the English look as well.
  EXPECT_TRUE(pills.contains(QString::fromUtf16(u"Ranking words found: most likely، clearly")))
      << pills.join(u'|').toStdString();
  EXPECT_FALSE(analysis.findChild<QWidget*>(QStringLiteral("analysis:ledger"))) << "compact: collapsed";
  analysis.findChild<OrvaneButton*>(QStringLiteral("analysis:more"))->click();
  // Lets the loop run after the click, so that the expanded card is in place before the lookups.
  settleEvents();
  ASSERT_TRUE(analysis.findChild<QWidget*>(QStringLiteral("analysis:ledger")));
  EXPECT_EQ(analysis.findChild<OrvaneButton*>(QStringLiteral("analysis:more"))->text(), "Show less");
  // The count of one covers two rules: a citation of a corrected item marks its claim stale, and a
  // citation with no matching item, here "gone", does not.
  EXPECT_EQ(analysis.findChildren<QWidget*>(QStringLiteral("analysis:stale")).size(), 1)
      << "the possibility rests on the corrected fact, the combination does not";
  // Two columns need a width of at least 560. The function is static, so the boundary is tested
  // without laying out a widget.
  EXPECT_EQ(AnalysisSection::ledgerColumns(560), 2);
  EXPECT_EQ(AnalysisSection::ledgerColumns(559), 1);

  // Without the right and without a verdict there is no verdict control; a
  // "mine" verdict shows the dentist's reading.
  s.canReview = false;
  analysis.setState(s);
  gone();
  EXPECT_FALSE(analysis.findChild<QWidget*>(QStringLiteral("analysis:verdict")));
  // The verdict is read from a review turn among the state's turns, not from the interpretation
  // itself.
  InterviewTurn review;
  review.kind = TurnKind::interpretationReview;
  review.payload = Json{{"verdict", "mine"}, {"text", "A cracked cusp"}};
  s.turns = {review};
  analysis.setState(s);
  gone();
  ASSERT_TRUE(analysis.findChild<QWidget*>(QStringLiteral("analysis:verdict")));
  // Since canReview is still false, the verdict given earlier is shown as chosen but its button
  // stays disabled: it can be read, not changed.
  EXPECT_TRUE(analysis.findChild<OrvaneButton*>(QStringLiteral("analysis:verdict:mine"))->property("chosen").toBool());
  EXPECT_FALSE(analysis.findChild<OrvaneButton*>(QStringLiteral("analysis:verdict:mine"))->isEnabled());
  EXPECT_EQ(textsNamed(&analysis, QStringLiteral("analysis:myReadingText")), QStringList{"A cracked cusp"});

  // Missing from the report: the not-built card.
  s.interview->interpretation.reset();
  InterviewTurn structure;
  structure.kind = TurnKind::structure;
  // The structure turn names the interpretation among its partial results, and its run id equals
  // the interview's structureRunId set next. Together with the interpretation removed above, this
  // describes a report that was built without its analysis.
  structure.payload = Json{{"run_id", "r1"}, {"partial", Json::array({"interpretation"})}};
  s.interview->structureRunId = QStringLiteral("r1");
  s.turns = {structure};
  analysis.setState(s);
  gone();
  EXPECT_TRUE(analysis.findChild<QWidget*>(QStringLiteral("analysis:notBuilt")));
}

TEST_F(ReportSectionsTest, TheItemLinesMarksAndLines) {
  InterviewItem flagged = fact("f1", "med.bleeding", "Bleeds for long");
  flagged.redFlag = true;
  // The line is given no other items, so the disagreement mark rests on this list not being empty;
  // f9 need not exist.
  flagged.conflictsWith = {QStringLiteral("f9")};
  // The item has both a red flag and a conflict. In a queue entry shown because of the red flag,
  // just the conflict is left as a mark.
  ItemLine inQueue(flagged, {.reason = QueueReason::redFlag}, false);
  EXPECT_EQ(inQueue.marks(), QStringList{"Two answers disagree"}) << "the queue's own reason is not repeated";
  ItemLine compact(flagged, {.compact = true}, false);
  EXPECT_TRUE(compact.marks().isEmpty());

  InterviewItem hedged = fact("f2", "med.asthma", "", Polarity::unknown);
  hedged.runId = QStringLiteral("r1");
  EXPECT_EQ(ItemLine(hedged, {}, false).marks(), QStringList{"I don't know"});
  hedged.polarity = Polarity::absent;
  EXPECT_TRUE(ItemLine(hedged, {}, false).marks().isEmpty());

  InterviewItem read = fact("f3", "complaint.main", "It hurts");
  read.meaning = Json{{"text", "Pain on chewing"}};
  read.filedTo = QStringLiteral("intake_form:x");
  ItemLine hidden(read, {}, false);
  EXPECT_EQ(hidden.detailLines().size(), 2) << "the reading in the hover card";
  EXPECT_EQ(hidden.underLines(), QStringList{"in the chart"});
  // Turning the readings on moves the reading rather than copying it: the detail lines drop from
  // two to one, and the line below gains it in front of "in the chart".
  ItemLine shown(read, {.readingsShown = true}, false);
  EXPECT_EQ(shown.detailLines().size(), 1);
  EXPECT_EQ(shown.underLines(), QStringList{QString::fromUtf16(u"Pain on chewing · in the chart")});

  // The weight is held between one and three dots: 0 fills one and 5 fills three. A muted weight
  // of 3 fills a single dot.
  for (const auto& [weight, muted, filled] :
       std::vector<std::tuple<int, bool, int>>{{0, false, 1}, {5, false, 3}, {3, true, 1}}) {
    WeightDots dots(weight, muted, false);
    EXPECT_EQ(dots.filled(), filled) << weight;
    EXPECT_EQ(dots.accessibleName(), QString::number(filled) + QStringLiteral("/3"));
  }
  // The accessible name follows the language too: in Persian the same fraction is written with
  // Persian digits.
  EXPECT_EQ(WeightDots(2, false, true).accessibleName(), QString::fromUtf16(u"۲/۳"));
}

TEST_F(ReportSectionsTest, TheSourceBlockTellsWhereAFactCameFrom) {
  InterviewReportState s = reportOf();
  InterviewTurn page;
  page.kind = TurnKind::page;
  page.payload = Json::parse(R"({"id":"p1","questions":[{"id":"q1","text":"Where does it hurt?"}]})");
  // The copy keeps the page kind and shows the same question id with new wording, so the block has
  // to choose between two texts for q1.
  InterviewTurn again = page;
  again.payload = Json::parse(R"({"id":"p2","questions":[{"id":"q1","text":"Where exactly does it hurt?"}]})");
  InterviewTurn note;
  note.kind = TurnKind::note;
  // The reason for asking is stored in a note, keyed by question id, apart from the page that
  // shows the question.
  note.payload = Json::parse(R"({"questions":{"q1":{"why":"to place the pain"}}})");
  // The order matters: the second page comes last, so its wording is the one expected in the first
  // row.
  s.turns = {page, note, again};
  InterviewItem said = fact("f1", "pain.where", "Lower left");
  said.sourceRef = Json{{"question", "q1"}, {"quote", "down on the left"}};
  said.meaning = Json{{"text", "  Pain in the lower left molars  "}};
  SourceBlock block(said, s, false);
  EXPECT_TRUE(block.hasReading());
  // The fourth row is compared with itself, so this fixes the first three rows and the count of
  // four. If that row were missing, value(3) would give an empty string and the lists would differ
  // in length. Its beginning is checked separately below.
  EXPECT_EQ(block.rows(), (QStringList{"The question: Where exactly does it hurt?",
                                       QString::fromUtf16(u"The patient's words: «down on the left»"),
                                       "Why asked: to place the pain", block.rows().value(3)}))
      << "the later showing of the question counts";
  EXPECT_TRUE(block.rows().value(3).startsWith(u"Recorded from: "));

  // No question, no quote, a reading of blanks: only where it was recorded from.
  InterviewItem bare = fact("f2", "pain.when", "At night");
  bare.meaning = Json{{"text", "   "}};
  SourceBlock plain(bare, s, false);
  EXPECT_FALSE(plain.hasReading());
  // This has to be an ASSERT: with no rows, the index on the next line would read past the end of
  // the list.
  ASSERT_EQ(plain.rows().size(), 1);
  EXPECT_TRUE(plain.rows()[0].startsWith(u"Recorded from: "));
}

TEST_F(ReportSectionsTest, EveryLookOfTheSections) {
  InterviewReportState s = reportOf(DateTime::local(2025, 5, 1, 8, 50, 0));
  InterviewItem check = fact("c1", "pain.where", "Tap the lower left molars");
  check.kind = InterviewItemKind::check;
  check.value = Json{{"options", Json::array({"normal", "Tender"})}, {"why", "to place the pain"}};
  InterviewItem question = fact("q1", "pain.cold", "Does cold set it off?");
  question.kind = InterviewItemKind::question;
  InterviewItem changed = fact("f1", "complaint.main", "Pain when chewing");
  changed.novelty = QStringLiteral("changed");
  s.items = {check, question, changed};
  // The assistant ran and no report came within ten minutes: stuck.
  InterviewTurn started;
  started.seq = 1;
  // This event is what separates the state from the base-form-only one in the banner test, where
  // an ended interview has no turns at all.
  started.payload = Json{{"event", "ai_start"}};
  InterviewTurn page;
  page.seq = 2;
  page.kind = TurnKind::page;
  page.payload = Json{{"id", "p1"}, {"title", "Pain"}, {"round", 1}, {"questions", Json::array()}};
  s.turns = {started, page};
  s.interview->interpretation =
      Json{{"problem", "Pain on the lower left"},
           {"qualifiers", Json::array({"a week", "worse with cold"})},
           {"explanation", "Sharp and brief with cold: the tooth rather than the gum."},
           {"ledger", Json::array({Json{{"possibility", "A cracked tooth"}, {"would_settle", "a bite test"}}})},
           {"talk_tips", Json::array({"Explain each step before it starts"})}};
  // The frame owns all that follows: the layout is created on it, and adding a widget to the
  // layout makes it the frame's child. The sections made with new therefore need no delete.
  QWidget frame;
  auto* col = new QVBoxLayout(&frame);
  frame.resize(700, 1400);
  frame.show();
  ReportContext none{.mayRunInterviews = [] { return true; }};
  auto* banner = new ReportStateBanner(none);
  auto* glance = new AtAGlanceSection;
  auto* today = new TodayWorkSection(none);
  auto* analysis = new AnalysisSection(none, false);
  for (QWidget* w : std::initializer_list<QWidget*>{banner, glance, today, analysis}) col->addWidget(w);
  // The stretch takes up the spare height, so the sections stay at the top of the tall frame
  // instead of being spread over it.
  col->addStretch(1);
  // Takes two callbacks. The first applies a look and sets all four states again, so the sections
  // are filled anew for that language and theme; the second lists the texts expected for the
  // language.
  shootAndCheckEveryLook(
      QStringLiteral("interview_report"), QStringLiteral("sections"), &frame,
      [&](bool fa, bool dark) {
        applyLook(&frame, fa, dark);
        // 9:30 is forty minutes after the end at 8:50, well past the ten-minute wait, so the
        // banner reports the missing full report.
        banner->setState(s, DateTime::local(2025, 5, 1, 9, 30, 0));
        glance->setState(s);
        today->setState(s);
        analysis->setState(s);
      },
      [](bool fa) {
        // The Persian list is shorter: the headings for the questions to ask and for talking with
        // the patient are checked in English alone.
        return fa ? QStringList{QString::fromUtf16(u"در یک نگاه"),
                                QString::fromUtf16(u"معاینه‌های کوتاه کنار صندلی"),
                                QString::fromUtf16(u"تحلیل مصاحبه‌گر"),
                                QString::fromUtf16(u"تشخیص نیست"),
                                QString::fromUtf16(u"گزارش کامل هنوز ساخته نشده است.")}
                  : QStringList{"At a glance",
                                "Quick checks at the chair",
                                "Questions to ask",
                                "The interviewer's analysis",
                                "Not a diagnosis",
                                "The full report has not been built yet.",
                                "How to talk with this patient"};
      });
}

}  // namespace
}  // namespace qiv::test
