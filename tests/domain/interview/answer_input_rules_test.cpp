// What each tap and keystroke of a question's answer input makes of the
// answer: presets of questions without options, the write-in tile and its
// words, exclusive options, numbers in Persian digits or with a comma, and
// blank text.

#include "domain/interview/answer_input_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using Rules = AnswerInputRules;

// The id matters beyond naming: a question whose id is "confirm.allergy" is treated as a review
// row and gets no write-in tile.
InterviewQuestion choiceAsk(QuestionType type, std::vector<InterviewOption> options = {}, const char* id = "q") {
  InterviewQuestion q;
  q.id = QString::fromLatin1(id);
  q.type = type;
  q.options = std::move(options);
  return q;
}

InterviewAnswer blankAnswerFor(const InterviewQuestion& q) {
  InterviewAnswer a;
  a.q = q.id;
  return a;
}

// Ids are kept in display order, so comparing the result checks the order of the tiles as well as
// their presence.
std::vector<QString> optionIdsOf(const std::vector<InterviewOption>& options) {
  std::vector<QString> out;
  for (const InterviewOption& o : options) out.push_back(o.id);
  return out;
}

TEST(AnswerInputRules, QuestionsWithoutOptionsOfferTheirPresetsAndOnlyChoicesTheWriteIn) {
  // A question's own options replace the presets and are not added to them, as the date with just
  // "before" shows. The write-in comes last and goes to single and multiple choices alone, even
  // when they have no other option.
  const struct {
    const char* name;
    InterviewQuestion question;
    std::vector<QString> ids;
  } cases[] = {
      {"a date", choiceAsk(QuestionType::date), {"today", "yesterday", "days", "week", "month", "longer"}},
      {"a date with its own options", choiceAsk(QuestionType::date, {{"before", "Before", false}}), {"before"}},
      {"a tooth",
       choiceAsk(QuestionType::tooth),
       {"upper_right", "upper_front", "upper_left", "lower_right", "lower_front", "lower_left", "unsure"}},
      {"a place", choiceAsk(QuestionType::location), {"lip", "cheek", "tongue", "floor", "palate", "gum", "unsure"}},
      {"a single choice without options", choiceAsk(QuestionType::single), {"write_in"}},
      {"a multiple choice", choiceAsk(QuestionType::multi, {{"a", "A", false}}), {"a", "write_in"}},
      {"a review row", choiceAsk(QuestionType::single, {{"same", "Same", false}}, "confirm.allergy"), {"same"}},
  };
  for (const auto& c : cases) EXPECT_EQ(optionIdsOf(Rules::optionsFor(c.question, false)), c.ids) << c.name;
  // The second argument selects Persian labels.
  EXPECT_EQ(Rules::optionsFor(choiceAsk(QuestionType::date), true)[0].label, QStringLiteral("امروز"));
  EXPECT_EQ(Rules::optionsFor(choiceAsk(QuestionType::single), true)[0].label, QStringLiteral("چیز دیگری (بنویسید)"));
}

TEST(AnswerInputRules, ASingleChoiceKeepsOneIdAndTheWriteInItsWords) {
  const InterviewQuestion q = choiceAsk(QuestionType::single, {{"a", "A", false}, {"b", "B", false}});
  // A tap returns both the new answer and whether the write-in box is open. The next tap must be
  // given both, or it works from a stale state.
  Rules::Choice c = Rules::tap(q, blankAnswerFor(q), false, QStringLiteral("a"));
  c = Rules::tap(q, c.answer, c.writing, QStringLiteral("b"));
  EXPECT_EQ(c.answer.selected, std::vector<QString>{QStringLiteral("b")});
  // Words typed in the write-in box after choosing one option replace it.
  const InterviewAnswer typed = Rules::typedWriteIn(q, c.answer, QStringLiteral("A dull ache"));
  // Typing selects the write-in tile by itself, without a tap on it first, and on a single choice
  // that drops "b".
  EXPECT_EQ(typed.selected, std::vector<QString>{QStringLiteral("write_in")});
  EXPECT_EQ(typed.text, QStringLiteral("A dull ache"));
  // The write-in tile alone opens the box and leaves the text as it was.
  const InterviewQuestion bare = choiceAsk(QuestionType::single);
  InterviewAnswer withText = blankAnswerFor(bare);
  withText.text = QStringLiteral("kept");
  const Rules::Choice open = Rules::tap(bare, withText, false, QStringLiteral("write_in"));
  EXPECT_TRUE(open.writing);
  // Whether the box is shown depends on the answer and the writing flag together, so both results
  // of the tap are passed on.
  EXPECT_TRUE(Rules::writeInShown(bare, open.answer, open.writing));
  EXPECT_EQ(open.answer.text, QStringLiteral("kept"));
}

TEST(AnswerInputRules, AnExclusiveOptionStandsAloneAndDroppingTheWriteInDropsItsWords) {
  // The third value of an option marks it exclusive, which here is true for "none" alone.
  const InterviewQuestion q =
      choiceAsk(QuestionType::multi, {{"a", "A", false}, {"b", "B", false}, {"none", "None", true}});
  Rules::Choice c = Rules::tap(q, blankAnswerFor(q), false, QStringLiteral("a"));
  c = Rules::tap(q, c.answer, c.writing, QStringLiteral("b"));
  // The result is not stored in c, so the steps below still start from "a" and "b".
  EXPECT_EQ(Rules::tap(q, c.answer, c.writing, QStringLiteral("none")).answer.selected,
            std::vector<QString>{QStringLiteral("none")});
  // The write-in is not exclusive and joins the options already chosen.
  c = Rules::tap(q, c.answer, c.writing, QStringLiteral("write_in"));
  EXPECT_EQ(c.answer.selected,
            (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("write_in")}));
  c.answer = Rules::typedWriteIn(q, c.answer, QStringLiteral("Swelling"));
  // A second tap on a chosen tile removes it. The other two choices stay, while the typed words go
  // and the box closes.
  c = Rules::tap(q, c.answer, c.writing, QStringLiteral("write_in"));
  EXPECT_EQ(c.answer.selected, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_FALSE(c.answer.text) << "one change takes the tile and its words";
  EXPECT_FALSE(c.writing);
}

TEST(AnswerInputRules, NumbersAreReadInEitherDigitsAndAnythingElseClearsThem) {
  const InterviewQuestion q = choiceAsk(QuestionType::number);
  // The answer starts as "don't know", so each row also shows whether the typed text replaced that
  // reply.
  InterviewAnswer general = blankAnswerFor(q);
  general.general = GeneralAnswer::dontKnow;
  // Persian and Arabic digits are different characters that look alike, so each has its own row.
  // Surrounding spaces are ignored, and whole numbers are held as integers while 1.5 is a real. A
  // sign or an exponent is not read as a number, and such input leaves the general answer in
  // place.
  const struct {
    const char16_t* typed;
    std::optional<AnswerNumber> number;
    bool keepsGeneral;
  } cases[] = {
      {u"۱۲", AnswerNumber(qint64(12)), false},
      {u"١٢", AnswerNumber(qint64(12)), false},
      {u" 7 ", AnswerNumber(qint64(7)), false},
      {u"1.5", AnswerNumber(1.5), false},
      {u"1,5", std::nullopt, true},
      {u"", std::nullopt, true},
      {u"-3", std::nullopt, true},
      {u"2e3", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const InterviewAnswer a = Rules::typedNumber(general, QString::fromUtf16(c.typed));
    EXPECT_EQ(a.number, c.number) << QString::fromUtf16(c.typed).toStdString();
    EXPECT_EQ(a.general.has_value(), c.keepsGeneral) << QString::fromUtf16(c.typed).toStdString();
  }
}

TEST(AnswerInputRules, TextYesNoAndTheScaleClearTheGeneralAnswer) {
  const InterviewQuestion q = choiceAsk(QuestionType::text);
  // The checks below reuse this answer, and each one needs preferNot still set, so they rely on
  // the rules returning a changed copy.
  InterviewAnswer general = blankAnswerFor(q);
  general.general = GeneralAnswer::preferNot;
  EXPECT_EQ(Rules::typedText(general, QStringLiteral("  two days ")).text, QStringLiteral("  two days "))
      << "kept as typed";
  EXPECT_FALSE(Rules::typedText(general, QStringLiteral("  two days ")).general);
  // The first call already cleared the general answer, so once blank text removes the "x" nothing
  // is left and the answer counts as empty. Spaces alone are no text, although spaces around words
  // are kept.
  const InterviewAnswer blank = Rules::typedText(Rules::typedText(general, QStringLiteral("x")), QStringLiteral("  "));
  EXPECT_FALSE(blank.text);
  EXPECT_TRUE(blank.isEmpty());
  // Yes or no is stored as a selected option id, not as a flag.
  EXPECT_EQ(Rules::yesNo(general, true).selected, std::vector<QString>{QStringLiteral("yes")});
  EXPECT_FALSE(Rules::yesNo(general, false).general);
  // A scale value is stored as a whole number in the same field that typed numbers use.
  EXPECT_EQ(Rules::scaled(general, 7).number, AnswerNumber(qint64(7)));
  EXPECT_FALSE(Rules::scaled(general, 7).general);
}

}  // namespace
}  // namespace qiv
