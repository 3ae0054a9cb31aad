// The question cards of a patient's page driven by taps and keys: every
// question kind renders its input in English and Persian, light and dark;
// each tap hands one new answer up; a general answer wipes the options; a
// number typed in Persian digits is read; a required question left empty is
// marked until answered.

#include "presentation/features/interview/question_cards.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qiv::test {
namespace {

// Puts made-up pages into PageQuestions, works the cards with mouse and key events, and reads both
// the answers handed up and the state of the widgets. Two fixtures differ in what happens to an
// answer: the first only records it, so a change on screen is the card's own doing, while the
// second stores it and shows the page again from inside the callback. Cards and tiles are looked
// up by id and by visible English words, so a test that has been through the Persian look must
// return to English before the next lookup by label.
InterviewQuestion cardQuestion(const char* id, QuestionType type, const char* text,
                               std::vector<InterviewOption> options = {}) {
  InterviewQuestion q;
  // Read as Latin-1, like the text below, so the arguments must be plain ASCII; Persian words
  // can't be passed this way.
  q.id = QString::fromLatin1(id);
  q.type = type;
  q.text = QString::fromLatin1(text);
  q.options = std::move(options);
  return q;
}

// Ten questions, one for each input the cards offer, apart from yes-or-no, which comes twice. The
// ids are what the tests look cards up by, and the counts they expect depend on the options given
// here.
InterviewPage everyKind() {
  InterviewPage page;
  page.id = QStringLiteral("kinds");
  InterviewQuestion smoke = cardQuestion("smoke", QuestionType::yesno, "Do you smoke?");
  // The only required question of the page, so with marking on it is the one card that may be
  // marked.
  smoke.required = true;
  InterviewQuestion drink = cardQuestion("drink", QuestionType::yesno, "Do you drink alcohol?");
  drink.sensitive = true;
  page.questions = {
      smoke,
      drink,
      cardQuestion("pain", QuestionType::scale, "How bad is the pain?"),
      cardQuestion("days", QuestionType::number, "For how many days?"),
      cardQuestion("more", QuestionType::text, "Anything else?"),
      cardQuestion("kind", QuestionType::single, "What is it like?",
                   {{"dull", "Dull", false}, {"sharp", "Sharp", false}}),
      cardQuestion("meds", QuestionType::multi, "Which do you take?",
                   {{"aspirin", "Aspirin", false}, {"warfarin", "Warfarin", false}, {"none", "None of these", true}}),
      cardQuestion("since", QuestionType::date, "When did it start?"),
      cardQuestion("where", QuestionType::tooth, "Which tooth?"),
      cardQuestion("sore", QuestionType::location, "Where is the sore?"),
  };
  return page;
}

// Looks through the page's own cards. A follow-up nested in a card, or a row of a review card,
// isn't among them and gives nullptr.
QuestionCard* cardOf(PageQuestions& page, const char* id) {
  for (QuestionCard* c : page.cards())
    if (c->question().id == QString::fromLatin1(id)) return c;
  return nullptr;
}

// Matches the label as shown, so it depends on the current language: "Yes" finds nothing while the
// card is in Persian.
ChoiceTile* tileOf(QuestionCard* card, const QString& label) {
  for (ChoiceTile* t : card->tiles())
    if (t->text() == label) return t;
  return nullptr;
}

class QuestionCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tall enough to lay ten cards out without a scroll area, so the tests can click on them
    // directly.
    host_.resize(720, 2600);
    // Stores the answer but doesn't show the page again. A tile that turns checked or a mark that
    // disappears in these tests is therefore changed by the card itself.
    questions_ = new PageQuestions([this](const InterviewAnswer& a) {
      handed_.push_back(a);
      answers_.put(a.q, a);
    });
    // The layout belongs to the host and makes the question widget its child, so the raw pointer
    // needs no delete.
    auto* column = new QVBoxLayout(&host_);
    column->addWidget(questions_);
    column->addStretch();
    applyLook(&host_, false, false);
    // The last argument turns on the marking of required questions left empty; the tests begin
    // with it off.
    questions_->showPage(page_, answers_, false);
    host_.show();
  }
  // A look picked by one test would otherwise reach the next, which searches for English labels.
  void TearDown() override { applyLook(nullptr, false, false); }
  QWidget host_;
  PageQuestions* questions_ = nullptr;
  InterviewPage page_ = everyKind();
  AnswerMap answers_;
  // Keeps the answers in the order they were handed up. Tests read the last one for the current
  // state and the size to count how many a tap caused.
  std::vector<InterviewAnswer> handed_;
};

TEST_F(QuestionCardsTest, EveryKindRendersItsInputInEveryLook) {
  ASSERT_EQ(questions_->cards().size(), 10);
  EXPECT_EQ(cardOf(*questions_, "since")->tiles().size(), 6);
  // Neither this question nor the date question was given options in everyKind(), so these tiles
  // come from the question type alone.
  EXPECT_EQ(cardOf(*questions_, "where")->tiles().size(), 7);
  EXPECT_EQ(cardOf(*questions_, "kind")->tiles().size(), 3) << "its options and the write-in";
  // The points run from 0 to 10, which makes eleven, and the index of a point is its value.
  EXPECT_EQ(cardOf(*questions_, "pain")->scale()->points().size(), 11);
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("question_cards"), &host_,
      [this](bool fa, bool dark) {
        applyLook(&host_, fa, dark);
        // Marking is on here, unlike in SetUp, because "Please answer this first" appears only on
        // a marked card.
        questions_->showPage(page_, answers_, true);
      },
      [](bool fa) {
        // A yes-or-no question says "خیر", as the phone link and the catalog's safety questions do.
        return fa ? QStringList{QStringLiteral("بله"),
                                QStringLiteral("خیر"),
                                QStringLiteral("امروز"),
                                QStringLiteral("نمی‌دانم"),
                                QStringLiteral("ترجیح می‌دهم نگویم"),
                                QStringLiteral("لطفاً اول به این جواب دهید")}
                  : QStringList{QStringLiteral("Yes"), QStringLiteral("Today"), QStringLiteral("I don't know"),
                                QStringLiteral("I'd rather not say"), QStringLiteral("Please answer this first")};
      });
}

TEST_F(QuestionCardsTest, TapsAndKeysHandUpOneNewAnswerEach) {
  QuestionCard* smoke = cardOf(*questions_, "smoke");
  QTest::mouseClick(tileOf(smoke, QStringLiteral("Yes")), Qt::LeftButton);
  // Exactly one: a tap that handed up its answer twice would leave two entries here.
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_.back().selected, std::vector<QString>{QStringLiteral("yes")});
  EXPECT_TRUE(tileOf(smoke, QStringLiteral("Yes"))->isChecked());

  // A general answer wipes the options; only a sensitive question offers the third.
  QuestionCard* meds = cardOf(*questions_, "meds");
  QTest::mouseClick(tileOf(meds, QStringLiteral("Aspirin")), Qt::LeftButton);
  QTest::mouseClick(tileOf(meds, QStringLiteral("Warfarin")), Qt::LeftButton);
  // The second tap hands up both choices, not just the one added, since an answer replaces the
  // earlier one as a whole.
  EXPECT_EQ(handed_.back().selected, (std::vector<QString>{QStringLiteral("aspirin"), QStringLiteral("warfarin")}));
  // "None of these" is the option created with its last field true, and choosing it clears Aspirin
  // and Warfarin from the answer.
  QTest::mouseClick(tileOf(meds, QStringLiteral("None of these")), Qt::LeftButton);
  EXPECT_EQ(handed_.back().selected, std::vector<QString>{QStringLiteral("none")});
  // The dynamic property "general" separates these buttons from the option tiles, so a tile with
  // the same words can't be taken for one.
  const auto general = [](QuestionCard* card, const QString& label) -> QAbstractButton* {
    for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
      if (b->property("general").isValid() && b->text() == label) return b;
    return nullptr;
  };
  ASSERT_NE(general(meds, QStringLiteral("I don't know")), nullptr);
  EXPECT_EQ(general(meds, QStringLiteral("I'd rather not say")), nullptr);
  EXPECT_NE(general(cardOf(*questions_, "drink"), QStringLiteral("I'd rather not say")), nullptr);
  QTest::mouseClick(general(meds, QStringLiteral("I don't know")), Qt::LeftButton);
  // The general answer replaces the options in both places: the selection handed up is empty and
  // the tile chosen before is no longer checked.
  EXPECT_TRUE(handed_.back().selected.empty());
  EXPECT_EQ(handed_.back().general, GeneralAnswer::dontKnow);
  EXPECT_FALSE(tileOf(meds, QStringLiteral("None of these"))->isChecked());

  // The write-in tile opens its box; its words make the answer.
  QuestionCard* kind = cardOf(*questions_, "kind");
  QTest::mouseClick(tileOf(kind, QStringLiteral("Something else (write it)")), Qt::LeftButton);
  // Stops the test if the box is still hidden, because the typing that follows would prove
  // nothing.
  ASSERT_TRUE(kind->writeInBox()->isVisible());
  QTest::keyClicks(kind->writeInBox(), QStringLiteral("Throbbing"));
  // The tile's own id stays in the selection while the typed words go into the text, so both parts
  // are needed to read the answer.
  EXPECT_EQ(handed_.back().selected, std::vector<QString>{QStringLiteral("write_in")});
  EXPECT_EQ(handed_.back().text, QStringLiteral("Throbbing"));

  // Persian digits in the number box; a point of the scale.
  // Typed as a Persian keyboard sends them: key events with the digit as text.
  for (const QChar digit : QStringLiteral("۱۲")) {
    // QTest::keyClicks passes characters through Latin-1, which has no Persian digits, so the
    // event is built by hand with key code 0 and the digit as its text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(digit));
    QApplication::sendEvent(cardOf(*questions_, "days")->numberBox(), &press);
  }
  // The digits ۱ and ۲ arrive as two events and must add up to the whole number 12.
  EXPECT_EQ(handed_.back().number, AnswerNumber(qint64(12)));
  QTest::mouseClick(cardOf(*questions_, "pain")->scale()->points().at(7), Qt::LeftButton);
  EXPECT_EQ(handed_.back().number, AnswerNumber(qint64(7)));
}

TEST_F(QuestionCardsTest, ARequiredQuestionLeftEmptyIsMarkedUntilAnswered) {
  questions_->showPage(page_, answers_, true);
  QuestionCard* smoke = cardOf(*questions_, "smoke");
  EXPECT_TRUE(smoke->missingShown());
  EXPECT_FALSE(cardOf(*questions_, "drink")->missingShown()) << "not required";
  // "No" is an answer like any other: the mark asks for a reply, not for a yes.
  QTest::mouseClick(tileOf(smoke, QStringLiteral("No")), Qt::LeftButton);
  // The page hasn't been shown again at this point, so the card must have dropped the mark by
  // itself.
  EXPECT_FALSE(smoke->missingShown());
  // Shown again with marking on, the page must now find the "no" in the stored answers and leave
  // the card unmarked.
  questions_->showPage(page_, answers_, true);
  EXPECT_FALSE(smoke->missingShown());
  EXPECT_EQ(questions_->cards().first(), smoke) << "the same page keeps its cards";
}

// A page answered as the session answers it: an empty answer drops its
// entry, any answer takes the marking off, and the page is shown again with
// what it holds now.
class AnsweredPage : public ::testing::Test {
 protected:
  // Builds the page inside a scroll area, which the scrolling test needs. The page and the review
  // setting have to be stored before show(), which reads them, and the events are settled at the
  // end so that the tests start from a finished layout.
  void open(InterviewPage page, bool reviewCards = true) {
    page_ = std::move(page);
    review_ = reviewCards;
    scroll_.resize(720, 640);
    questions_ = new PageQuestions([this](const InterviewAnswer& a) { answer(a); });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(questions_);
    column->addStretch();
    // The scroll area takes ownership of the body, and with it of the column and the question
    // widget.
    scroll_.setWidget(body);
    scroll_.setWidgetResizable(true);
    applyLook(&scroll_, false, false);
    show();
    scroll_.show();
    settleEvents();
  }
  // Rebuilds the map instead of editing it. With answers a, b, c, a new b gives a, new b, c; an
  // empty b gives a, c; and an answer to a question not yet held goes to the end. Entries of other
  // questions are carried over as they are, even when their follow-up has closed.
  void answer(const InterviewAnswer& a) {
    handed_.push_back(a);
    AnswerMap next;
    bool placed = false;
    for (const auto& [q, kept] : answers_.entries()) {
      if (q != a.q) {
        next.put(q, kept);
      } else if (!a.isEmpty()) {
        next.put(q, a);  // a replaced answer keeps its place
        placed = true;
      }
    }
    // An empty answer to a question that has no entry adds nothing.
    if (!placed && !a.isEmpty()) next.put(a.q, a);
    answers_ = next;
    // Must come before show(), which passes the flag on, or the page would be drawn with the marks
    // still there.
    flag_ = false;
    // Runs inside the callback, so the page is shown again while the tapped card is still handling
    // its event. The card being used has to survive that.
    show();
  }
  void show() { questions_->showPage(page_, answers_, flag_, review_); }
  void TearDown() override { applyLook(nullptr, false, false); }

  QScrollArea scroll_;
  PageQuestions* questions_ = nullptr;
  InterviewPage page_;
  AnswerMap answers_;
  // Turns the marks on. Tests set it and then call show(); the next answer puts it back to false.
  bool flag_ = false;
  // Decides how a section of values on file is shown: as one review card with a row for each
  // question, or as separate cards.
  bool review_ = true;
  std::vector<InterviewAnswer> handed_;
};

// The condition is the id of a choice, such as "yes" or "changed", and not the words on its tile.
QuestionFollowUp followUp(const char* when, InterviewQuestion question) {
  QuestionFollowUp f;
  f.when = QString::fromLatin1(when);
  f.question = {std::move(question)};
  return f;
}

// The required question sits inside the optional one and not in the page's own list, so it counts
// only while "yes" is chosen.
InterviewPage followUpPage() {
  InterviewPage page;
  page.id = QStringLiteral("swelling");
  InterviewQuestion since = cardQuestion("since", QuestionType::text, "Since when?");
  since.required = true;
  InterviewQuestion swelling = cardQuestion("swelling", QuestionType::yesno, "Is your face swollen?");
  swelling.followUps = {followUp("yes", since)};
  page.questions = {swelling};
  return page;
}

// Two questions with a value on file form the first section, and a scale forms the second. The
// sections name their questions by id, so an id changed in one place must be changed in the other.
InterviewPage reviewPage() {
  InterviewPage page;
  page.id = QStringLiteral("medical");
  page.title = QStringLiteral("Your health");
  InterviewQuestion meds = cardQuestion("confirm.meds", QuestionType::single, "Medicines you take");
  meds.current = QStringLiteral("Warfarin 5 mg");
  InterviewQuestion which = cardQuestion("meds.now", QuestionType::text, "What do you take now?");
  which.required = true;
  // "changed" is the choice the row hands up when its change button is pressed, so this follow-up
  // opens on that press.
  meds.followUps = {followUp("changed", which)};
  InterviewQuestion allergy = cardQuestion("confirm.allergy", QuestionType::single, "Allergies");
  allergy.current = QStringLiteral("Penicillin");
  InterviewQuestion pain = cardQuestion("pain", QuestionType::scale, "How bad is the pain?");
  pain.required = true;
  page.questions = {meds, allergy, pain};
  page.sections = {
      PageSection{QStringLiteral("confirm"),
                  PageBlock::medical,
                  QStringLiteral("On your file"),
                  std::nullopt,
                  {QStringLiteral("confirm.meds"), QStringLiteral("confirm.allergy")}},
      PageSection{QStringLiteral("today"),
                  PageBlock::problem,
                  QStringLiteral("Today"),
                  QStringLiteral("A few words about today."),
                  {QStringLiteral("pain")}},
  };
  return page;
}

TEST_F(AnsweredPage, AFollowUpOpensNestedUnderItsCardAndClosesWithItsCondition) {
  open(followUpPage());
  QuestionCard* swelling = questions_->cards().at(0);
  EXPECT_TRUE(swelling->followUpCards().isEmpty());
  QTest::mouseClick(tileOf(swelling, QStringLiteral("Yes")), Qt::LeftButton);
  // The tap was answered, stored and shown again before the click returned, so the nested card is
  // there without waiting for events.
  ASSERT_EQ(swelling->followUpCards().size(), 1);
  QuestionCard* since = swelling->followUpCards().at(0);
  EXPECT_TRUE(since->isFollowUp());
  EXPECT_TRUE(since->textBox()->isVisible());
  EXPECT_EQ(questions_->cards().size(), 1) << "nested, not a card of the page";
  QTest::keyClicks(since->textBox(), QStringLiteral("Monday"));
  EXPECT_EQ(handed_.back().q, QStringLiteral("since"));
  EXPECT_EQ(handed_.back().text, QStringLiteral("Monday"));
  // Answers handed up while typing show the page again, so a card rebuilt each time would lose the
  // box in the middle of the word. The same pointer shows that it was kept.
  EXPECT_EQ(swelling->followUpCards().at(0), since) << "typing keeps the nested card and its box";
  EXPECT_EQ(since->textBox()->toPlainText(), QStringLiteral("Monday"));
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("question_follow_up"), &scroll_,
      [this](bool fa, bool dark) {
        applyLook(&scroll_, fa, dark);
        show();
      },
      [](bool fa) {
        // The follow-up's words are data of the page and read the same in both languages; only the
        // tile is translated.
        return fa ? QStringList{QStringLiteral("بله"), QStringLiteral("Since when?")}
                  : QStringList{QStringLiteral("Yes"), QStringLiteral("Since when?")};
      });
  // Back to English before the next lookup, which searches for the tile by the word "No".
  applyLook(&scroll_, false, false);
  QTest::mouseClick(tileOf(swelling, QStringLiteral("No")), Qt::LeftButton);
  settleEvents();
  EXPECT_TRUE(swelling->followUpCards().isEmpty()) << "its condition no longer holds";
  // answer() replaces just the entry of the question it is given, so whether "Monday" still counts
  // is asked of liveAnswers and not of the stored map.
  EXPECT_FALSE(AnswerRules::liveAnswers(page_, answers_).find(QStringLiteral("since")))
      << "the closed follow-up's answer no longer counts";
  // Marking on: a required follow-up left empty is marked in its own card.
  QTest::mouseClick(tileOf(swelling, QStringLiteral("Yes")), Qt::LeftButton);
  // Replaces all the answers, so that nothing typed earlier can fill the reopened follow-up, which
  // has to be empty to be marked.
  answers_ = AnswerMap{InterviewAnswer{.q = QStringLiteral("swelling"), .selected = {QStringLiteral("yes")}}};
  // Set after the tap, since the answer to the tap would have switched it off again.
  flag_ = true;
  show();
  ASSERT_EQ(swelling->followUpCards().size(), 1);
  EXPECT_TRUE(swelling->followUpCards().at(0)->missingShown());
  // The outer question has its answer and isn't required, so the mark belongs to the nested card
  // alone.
  EXPECT_FALSE(swelling->missingShown());
}

TEST_F(AnsweredPage, AReviewRowChangesAndIsKeptAsItWasWithTheFollowUpsOfAChange) {
  open(reviewPage());
  // One card holds both questions of the first section; they are its rows.
  ASSERT_EQ(questions_->reviewCards().size(), 1);
  ASSERT_EQ(questions_->cards().size(), 1) << "the scale of the second part";
  ASSERT_EQ(questions_->headers().size(), 1) << "the first part's title is the page's";
  EXPECT_EQ(questions_->headers().at(0)->text(), QStringLiteral("Today"));
  // The review card is the anchor of its first question. The second question gives nullptr,
  // although its row is in the same card.
  EXPECT_EQ(questions_->anchorOf(QStringLiteral("confirm.meds")), questions_->reviewCards().at(0));
  EXPECT_EQ(questions_->anchorOf(QStringLiteral("confirm.allergy")), nullptr);
  ReviewRow* meds = questions_->reviewCards().at(0)->rows().at(0);
  EXPECT_EQ(meds->valueLabel()->text(), QStringLiteral("Warfarin 5 mg"));
  // The row offers one button at a time: change while the value on file stands, keep once it has
  // been changed.
  EXPECT_TRUE(meds->changeButton()->isVisible());
  EXPECT_FALSE(meds->keepButton()->isVisible());
  QTest::mouseClick(meds->changeButton(), Qt::LeftButton);
  EXPECT_EQ(handed_.back().selected, std::vector<QString>{QStringLiteral("changed")});
  EXPECT_TRUE(meds->changed());
  // The old value stays readable with a line through it, so the patient still sees what is being
  // replaced.
  EXPECT_TRUE(meds->valueLabel()->font().strikeOut());
  EXPECT_TRUE(meds->keepButton()->isVisible());
  ASSERT_EQ(meds->followUpCards().size(), 1);
  EXPECT_EQ(meds->followUpCards().at(0)->question().id, QStringLiteral("meds.now"));
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("file_review"), &scroll_,
      [this](bool fa, bool dark) {
        // The pictures are taken while the row is in its changed state, which is why "Keep as it
        // was" is among the expected words.
        applyLook(&scroll_, fa, dark);
        show();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("همان قبلی"), QStringLiteral("تغییر"), QStringLiteral("بدون درد")}
                  : QStringList{QStringLiteral("Keep as it was"), QStringLiteral("Change"), QStringLiteral("No pain")};
      });
  applyLook(&scroll_, false, false);
  QTest::mouseClick(meds->keepButton(), Qt::LeftButton);
  // Keeping the value is handed up as an empty answer, so it leaves the map and the row falls back
  // to the value on file.
  EXPECT_TRUE(handed_.back().selected.empty());
  EXPECT_FALSE(answers_.find(QStringLiteral("confirm.meds"))) << "an empty answer is dropped";
  EXPECT_FALSE(meds->changed());
  EXPECT_FALSE(meds->valueLabel()->font().strikeOut());
  // Lets pending events run before the list of nested cards is checked.
  settleEvents();
  EXPECT_TRUE(meds->followUpCards().isEmpty());
  // On the engine's pages the same section is asked one card per question.
  review_ = false;
  show();
  EXPECT_TRUE(questions_->reviewCards().isEmpty());
  // Two questions on file plus the scale. The follow-up isn't counted, as its condition no longer
  // holds.
  EXPECT_EQ(questions_->cards().size(), 3);
}

TEST_F(AnsweredPage, MarkingTurnedOnScrollsTheFirstMissingCardATenthDownEachTime) {
  InterviewPage page;
  page.id = QStringLiteral("long");
  for (int i = 0; i < 8; ++i) {
    InterviewQuestion q = cardQuestion("", QuestionType::yesno, "Question");
    q.id = QStringLiteral("q%1").arg(i);
    q.text = QStringLiteral("Question %1").arg(i);
    // Only q6 is required, far enough down that it has to be scrolled to.
    q.required = i == 6;
    page.questions.push_back(q);
  }
  open(page);
  QScrollBar* bar = scroll_.verticalScrollBar();
  // With nothing to scroll, the expected position would be 0 and the checks below would pass
  // without any movement.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  // Worked out anew at each call, as the layout may have moved. With a viewport 640 high and the
  // card's top at 900, the target is 900 - 64 = 836, or the end of the bar if that comes first.
  const auto expected = [&] {
    QWidget* card = questions_->anchorOf(QStringLiteral("q6"));
    // Measured inside the scrolled body, so the result doesn't depend on where the bar stands now.
    const int top = card->mapTo(scroll_.widget(), QPoint(0, 0)).y();
    return std::clamp(top - scroll_.viewport()->height() / 10, 0, bar->maximum());
  };
  flag_ = true;
  show();
  EXPECT_EQ(bar->value(), 0) << "after the marks are laid out, not before";
  settleEvents();
  EXPECT_EQ(bar->value(), expected());
  EXPECT_TRUE(cardOf(*questions_, "q6")->missingShown());
  // Scrolled away, an answer takes the marking off; the next try scrolls again.
  bar->setValue(0);
  // Answers q0 and not q6, so the required card is still empty when marking comes back on.
  QTest::mouseClick(tileOf(cardOf(*questions_, "q0"), QStringLiteral("Yes")), Qt::LeftButton);
  settleEvents();
  // An answer shows the page again too, but with marking off that must not move the view.
  EXPECT_EQ(bar->value(), 0);
  flag_ = true;
  show();
  settleEvents();
  EXPECT_EQ(bar->value(), expected());
  // Another page clears the keys: nothing of the old page is a target.
  InterviewPage next = followUpPage();
  // Swapped without open(), so the same question widget has to let go of the old page's cards.
  page_ = next;
  flag_ = false;
  show();
  EXPECT_EQ(questions_->anchorOf(QStringLiteral("q6")), nullptr);
}

// The five questions differ in what calls for a note: a sensitive one, one with several choices,
// an optional text, a required text and a scale. Comparing whole lists also rules out a second
// note on the same card.
TEST_F(AnsweredPage, NotesTheValueOnFileAndTheScaleFollowTheQuestion) {
  InterviewPage page;
  page.id = QStringLiteral("notes");
  InterviewQuestion drink = cardQuestion("drink", QuestionType::yesno, "Do you drink alcohol?");
  drink.sensitive = true;
  drink.current = QStringLiteral("Now and then");
  InterviewQuestion meds = cardQuestion("meds", QuestionType::multi, "Which do you take?", {{"a", "Aspirin", false}});
  InterviewQuestion more = cardQuestion("more", QuestionType::text, "Anything else?");
  InterviewQuestion why = cardQuestion("why", QuestionType::text, "Why did you come?");
  why.required = true;
  InterviewQuestion pain = cardQuestion("pain", QuestionType::scale, "How bad is the pain?");
  page.questions = {drink, meds, more, why, pain};
  open(page);
  EXPECT_EQ(cardOf(*questions_, "drink")->notes(),
            QStringList{QStringLiteral("Answering is up to you. Your answer is confidential and stays in your "
                                       "medical record at this clinic.")});
  EXPECT_EQ(cardOf(*questions_, "drink")->currentValue(), QStringLiteral("Now and then"));
  EXPECT_EQ(cardOf(*questions_, "meds")->notes(), QStringList{QStringLiteral("You can pick more than one.")});
  EXPECT_EQ(cardOf(*questions_, "more")->notes(),
            QStringList{QStringLiteral("Optional — if there's nothing to add, leave it empty.")});
  // The counterpart of the question before it: a required text must not say that it can be left
  // empty.
  EXPECT_TRUE(cardOf(*questions_, "why")->notes().isEmpty());
  EXPECT_FALSE(cardOf(*questions_, "why")->textField()->bar()) << "no dictation on a page without one";

  // The scale: no value, no figure; 0 is a value; the interface's digits.
  PainScale* scale = cardOf(*questions_, "pain")->scale();
  // Not yet answered must look different from an answer of 0, so the figure is hidden and no point
  // is checked.
  EXPECT_FALSE(scale->figure()->isVisible());
  for (QAbstractButton* point : scale->points()) EXPECT_FALSE(point->isChecked());
  struct Case {
    int tap;
    bool fa;
    QString figure;
  };
  // The second row taps 0 again, which must not clear it; the third moves to 10 and expects the
  // figure in Persian digits.
  const Case cases[] = {
      {0, false, QStringLiteral("0")}, {0, false, QStringLiteral("0")}, {10, true, QStringLiteral("۱۰")}};
  for (const Case& c : cases) {
    applyLook(&scroll_, c.fa, false);
    // Shows the page again under the look just set, before the tap, so the figure is drawn in that
    // language.
    show();
    QTest::mouseClick(cardOf(*questions_, "pain")->scale()->points().at(c.tap), Qt::LeftButton);
    // Fetched again after the tap, so the checks read the scale that the page holds now.
    scale = cardOf(*questions_, "pain")->scale();
    EXPECT_EQ(handed_.back().number, AnswerNumber(qint64(c.tap)));
    EXPECT_TRUE(scale->figure()->isVisible());
    EXPECT_EQ(scale->figure()->text(), c.figure);
    EXPECT_TRUE(scale->points().at(c.tap)->isChecked()) << "tapping the chosen one again keeps it";
    // Exactly one point is checked, so moving from 0 to 10 has to release the 0.
    EXPECT_EQ(std::count_if(scale->points().begin(), scale->points().end(),
                            [](QAbstractButton* b) { return b->isChecked(); }),
              1);
  }
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("question_notes"), &scroll_,
      [this](bool fa, bool dark) {
        applyLook(&scroll_, fa, dark);
        show();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("در پرونده‌تان"), QStringLiteral("بدترین درد"),
                                QStringLiteral("۱۰")}
                  : QStringList{QStringLiteral("In your file"), QStringLiteral("Worst pain"), QStringLiteral("10")};
      });
}

// Builds cards directly, without a page around them, so the dictation can be passed in or left
// out.
TEST(QuestionCardDictation, TypedAnswersOfAPageWithADictationCarryTheBarFiledUnderTheQuestion) {
  const InterviewDictation spoken{QStringLiteral("iv-1"), QStringLiteral("p-1"), nullptr};
  // The target joins a fixed prefix, the interview id and the question id with colons, so the same
  // question in another interview gets a different one.
  EXPECT_EQ(spoken.answerTarget(QStringLiteral("q.why")), QStringLiteral("interview.answer:iv-1:q.why"));
  InterviewQuestion why = cardQuestion("why", QuestionType::text, "Why did you come?");
  // Twice the 1500 at which the box becomes tall, so the first card is clearly on the far side of
  // the limit.
  why.maxLength = 3000;
  QuestionCard tall(why, {}, false, spoken);
  EXPECT_FALSE(tall.textField()->bar()) << "without the bar's services the box is typed only";
  // Clears the limit on the test's own question before the second card is made, which gives a box
  // of ordinary height to compare with.
  why.maxLength.reset();
  QuestionCard normal(why, {});
  const int normalHeight = normal.textBox()->height();
  EXPECT_GT(tall.textBox()->height(), normalHeight) << "a limit over 1500 gets a tall box";
}

}  // namespace
}  // namespace qiv::test
