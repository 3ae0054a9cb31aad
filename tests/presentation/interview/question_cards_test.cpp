// The question cards of a patient's page driven by taps and keys: every
// question kind renders its input in English and Persian, light and dark;
// each tap hands one new answer up; a general answer wipes the options; a
// number typed in Persian digits is read; a required question left empty is
// marked until answered.

#include "presentation/features/interview/question_cards.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace qiv::test {
namespace {

InterviewQuestion cardQuestion(const char* id, QuestionType type, const char* text,
                               std::vector<InterviewOption> options = {}) {
  InterviewQuestion q;
  q.id = QString::fromLatin1(id);
  q.type = type;
  q.text = QString::fromLatin1(text);
  q.options = std::move(options);
  return q;
}

InterviewPage everyKind() {
  InterviewPage page;
  page.id = QStringLiteral("kinds");
  InterviewQuestion smoke = cardQuestion("smoke", QuestionType::yesno, "Do you smoke?");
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

QuestionCard* cardOf(PageQuestions& page, const char* id) {
  for (QuestionCard* c : page.cards())
    if (c->question().id == QString::fromLatin1(id)) return c;
  return nullptr;
}

ChoiceTile* tileOf(QuestionCard* card, const QString& label) {
  for (ChoiceTile* t : card->tiles())
    if (t->text() == label) return t;
  return nullptr;
}

class QuestionCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(720, 2600);
    questions_ = new PageQuestions([this](const InterviewAnswer& a) {
      handed_.push_back(a);
      answers_.put(a.q, a);
    });
    auto* column = new QVBoxLayout(&host_);
    column->addWidget(questions_);
    column->addStretch();
    applyLook(&host_, false, false);
    questions_->showPage(page_, answers_, false);
    host_.show();
  }
  void TearDown() override { applyLook(nullptr, false, false); }
  QWidget host_;
  PageQuestions* questions_ = nullptr;
  InterviewPage page_ = everyKind();
  AnswerMap answers_;
  std::vector<InterviewAnswer> handed_;
};

TEST_F(QuestionCardsTest, EveryKindRendersItsInputInEveryLook) {
  ASSERT_EQ(questions_->cards().size(), 10);
  EXPECT_EQ(cardOf(*questions_, "since")->tiles().size(), 6);
  EXPECT_EQ(cardOf(*questions_, "where")->tiles().size(), 7);
  EXPECT_EQ(cardOf(*questions_, "kind")->tiles().size(), 3) << "its options and the write-in";
  EXPECT_EQ(cardOf(*questions_, "pain")->tiles().size(), 11);
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("question_cards"), &host_,
      [this](bool fa, bool dark) {
        applyLook(&host_, fa, dark);
        questions_->showPage(page_, answers_, true);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("بله"), QStringLiteral("امروز"), QStringLiteral("نمی‌دانم"),
                                QStringLiteral("ترجیح می‌دهم نگویم"),
                                QStringLiteral("لطفاً اول به این جواب دهید")}
                  : QStringList{QStringLiteral("Yes"), QStringLiteral("Today"), QStringLiteral("I don't know"),
                                QStringLiteral("I'd rather not say"), QStringLiteral("Please answer this first")};
      });
}

TEST_F(QuestionCardsTest, TapsAndKeysHandUpOneNewAnswerEach) {
  QuestionCard* smoke = cardOf(*questions_, "smoke");
  QTest::mouseClick(tileOf(smoke, QStringLiteral("Yes")), Qt::LeftButton);
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_.back().selected, std::vector<QString>{QStringLiteral("yes")});
  EXPECT_TRUE(tileOf(smoke, QStringLiteral("Yes"))->isChecked());

  // A general answer wipes the options; only a sensitive question offers the third.
  QuestionCard* meds = cardOf(*questions_, "meds");
  QTest::mouseClick(tileOf(meds, QStringLiteral("Aspirin")), Qt::LeftButton);
  QTest::mouseClick(tileOf(meds, QStringLiteral("Warfarin")), Qt::LeftButton);
  EXPECT_EQ(handed_.back().selected, (std::vector<QString>{QStringLiteral("aspirin"), QStringLiteral("warfarin")}));
  QTest::mouseClick(tileOf(meds, QStringLiteral("None of these")), Qt::LeftButton);
  EXPECT_EQ(handed_.back().selected, std::vector<QString>{QStringLiteral("none")});
  const auto general = [](QuestionCard* card, const QString& label) -> QAbstractButton* {
    for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
      if (b->property("general").isValid() && b->text() == label) return b;
    return nullptr;
  };
  ASSERT_NE(general(meds, QStringLiteral("I don't know")), nullptr);
  EXPECT_EQ(general(meds, QStringLiteral("I'd rather not say")), nullptr);
  EXPECT_NE(general(cardOf(*questions_, "drink"), QStringLiteral("I'd rather not say")), nullptr);
  QTest::mouseClick(general(meds, QStringLiteral("I don't know")), Qt::LeftButton);
  EXPECT_TRUE(handed_.back().selected.empty());
  EXPECT_EQ(handed_.back().general, GeneralAnswer::dontKnow);
  EXPECT_FALSE(tileOf(meds, QStringLiteral("None of these"))->isChecked());

  // The write-in tile opens its box; its words make the answer.
  QuestionCard* kind = cardOf(*questions_, "kind");
  QTest::mouseClick(tileOf(kind, QStringLiteral("Something else (write it)")), Qt::LeftButton);
  ASSERT_TRUE(kind->writeInBox()->isVisible());
  QTest::keyClicks(kind->writeInBox(), QStringLiteral("Throbbing"));
  EXPECT_EQ(handed_.back().selected, std::vector<QString>{QStringLiteral("write_in")});
  EXPECT_EQ(handed_.back().text, QStringLiteral("Throbbing"));

  // Persian digits in the number box; a point of the scale.
  // Typed as a Persian keyboard sends them: key events with the digit as text.
  for (const QChar digit : QStringLiteral("۱۲")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(digit));
    QApplication::sendEvent(cardOf(*questions_, "days")->numberBox(), &press);
  }
  EXPECT_EQ(handed_.back().number, AnswerNumber(qint64(12)));
  QTest::mouseClick(tileOf(cardOf(*questions_, "pain"), QStringLiteral("7")), Qt::LeftButton);
  EXPECT_EQ(handed_.back().number, AnswerNumber(qint64(7)));
}

TEST_F(QuestionCardsTest, ARequiredQuestionLeftEmptyIsMarkedUntilAnswered) {
  questions_->showPage(page_, answers_, true);
  QuestionCard* smoke = cardOf(*questions_, "smoke");
  EXPECT_TRUE(smoke->missingShown());
  EXPECT_FALSE(cardOf(*questions_, "drink")->missingShown()) << "not required";
  QTest::mouseClick(tileOf(smoke, QStringLiteral("No")), Qt::LeftButton);
  EXPECT_FALSE(smoke->missingShown());
  questions_->showPage(page_, answers_, true);
  EXPECT_FALSE(smoke->missingShown());
  EXPECT_EQ(questions_->cards().first(), smoke) << "the same page keeps its cards";
}

}  // namespace
}  // namespace qiv::test
