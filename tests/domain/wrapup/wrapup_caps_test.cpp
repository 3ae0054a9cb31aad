/*
 * Exercises the length limits on wrap-up text, lists, records, entries, notes and answers. Limits
 * count code points while QString::size() counts UTF-16 units, so size() is compared only where
 * the text is plain letters, and emoji are compared as whole strings. The tests climb from one cut
 * string, through a list fitted by its encoded length, to whole structures. The last one covers
 * answers, which have a cap on each detail and another of 180000 on the encoded whole.
 */
#include "domain/wrapup/wrapup_caps.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// U+1F600 lies outside the basic plane, so each one takes a surrogate pair: emoji(40) is 40 code
// points but has a size() of 80.
QString emoji(int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QString::fromUcs4(U"\U0001F600", 1);
  return s;
}

TEST(WrapupCapsTest, CutCountsCodePointsAndNeverSplitsAPair) {
  struct Case {
    const char* name;
    QString text;
    qsizetype cap;
    QString expected;
  };
  // In the mixed case a cap of 3 keeps "ab" and one emoji, which is 3 code points in 4 units.
  // Counting units would stop in the middle of the first pair.
  const Case cases[] = {
      {"exactly the cap", QString(40, u'a'), 40, QString(40, u'a')},
      {"one over", QString(41, u'a'), 40, QString(40, u'a')},
      {"40 emoji under 40", emoji(40), 40, emoji(40)},
      {"41 emoji", emoji(41), 40, emoji(40)},
      {"mixed", QStringLiteral("ab") + emoji(2), 3, QStringLiteral("ab") + emoji(1)},
      {"empty", QString(), 0, QString()},
  };
  for (const Case& c : cases) {
    const QString cut = WrapupCaps::cut(c.text, c.cap);
    EXPECT_EQ(cut, c.expected) << c.name;
    // A high surrogate at the end would be half a pair. The emptiness test comes first because
    // back() needs a non-empty string.
    EXPECT_FALSE(!cut.isEmpty() && cut.back().isHighSurrogate()) << c.name;
    // The expected text equals the input only where nothing had to be cut, which is exactly when
    // fits must say yes.
    EXPECT_EQ(WrapupCaps::fits(c.text, c.cap), c.text == c.expected) << c.name;
  }
}

TEST(WrapupCapsTest, FitDropsWholeItemsFromTheEnd) {
  const auto encode = [](const QList<QString>& l) { return encodeStringList(l); };
  // ["aaaa","bbbb"] is 15 code points; the first item alone is 8.
  const QList<QString> list{QStringLiteral("aaaa"), QStringLiteral("bbbb"), QStringLiteral("cccc")};
  // The cap is measured on the encoded text: three quoted items of 6, two commas and two brackets
  // make 22, so the whole list just fits.
  EXPECT_EQ(WrapupCaps::fit<QString>(list, 22, encode), list);
  EXPECT_EQ(WrapupCaps::fit<QString>(list, 15, encode), list.first(2));
  EXPECT_EQ(WrapupCaps::fit<QString>(list, 8, encode), list.first(1));
  // One below the 8 that the first item needs: the item is dropped whole and not shortened to
  // "aaa".
  EXPECT_TRUE(WrapupCaps::fit<QString>(list, 7, encode).isEmpty()) << "a first item over the cap gives nothing";
}

TEST(WrapupCapsTest, RecordAndEntryFieldsAreCutAndClamped) {
  VisitRecord record;
  record.id = QStringLiteral("r");
  // Each text is one over its cap, so the size left shows the exact limit.
  record.narrative = QString(12001, u'n');
  record.summary = QString(2001, u's');
  record.digest = QString(4001, u'd');
  record.visitKind = QString(41, u'v');
  record.status = QStringLiteral("signed");
  record.problems = {DraftProblem{QStringLiteral("p1"), {}, QString(601, u't'), ProblemStatus::active, {}, false}};
  const VisitRecord capped = WrapupCaps::record(record);
  EXPECT_EQ(capped.narrative.size(), 12000);
  EXPECT_EQ(capped.summary.size(), 2000);
  EXPECT_EQ(capped.digest.size(), 4000);
  EXPECT_EQ(capped.visitKind.size(), 40);
  EXPECT_EQ(capped.problems.value(0).title.size(), 600);
  EXPECT_EQ(capped.status, QStringLiteral("signed")) << "codes pass unchanged";

  // Recall months are held to 1 to 120, and an absent value stays absent instead of becoming 1.
  const std::pair<std::optional<int>, std::optional<int>> recalls[] = {
      {0, 1}, {200, 120}, {6, 6}, {std::nullopt, std::nullopt}};
  for (const auto& [given, stored] : recalls) {
    record.recallMonths = given;
    EXPECT_EQ(WrapupCaps::record(record).recallMonths, stored);
  }

  ClinicalEntry entry;
  entry.text = QString(6001, u'x');
  entry.subject.site = QString(81, u's');
  // Days start at 0, unlike recall months, so -5 becomes 0 and 1000 becomes 730.
  const std::pair<int, int> days[] = {{-5, 0}, {1000, 730}, {14, 14}};
  for (const auto& [given, stored] : days) {
    entry.inDays = given;
    const ClinicalEntry e = WrapupCaps::entry(entry);
    EXPECT_EQ(e.inDays, stored);
    EXPECT_EQ(e.text.size(), 6000);
    EXPECT_EQ(e.subject.site.size(), 80);
  }

  VisitNote note;
  note.body = QString(36001, u'b');
  EXPECT_EQ(NoteCaps::note(note).body, QString(36000, u'b'));
}

TEST(WrapupCapsTest, OversizedAnswersLoseQuestionsUntilEvenThenAlternate) {
  WrapupAnswers answers;
  // Each part's detail is cut to 6000 first; each answer stays about 6000 long.
  for (int i = 0; i < 40; ++i)
    answers.questions.append(
        QuestionAnswer{QStringLiteral("run"), QStringLiteral("q%1").arg(i), {}, QString(7000, u'a'), {}});
  for (int i = 0; i < 5; ++i)
    answers.warnings.append(WarningChoice{QStringLiteral("w%1").arg(i), {}, QString(7000, u'w')});
  answers.tree.append(TreePick{QStringLiteral("run"), QStringLiteral("n"), QString(7000, u't')});
  answers.reviewUseful = true;

  const WrapupAnswers capped = WrapupCaps::answers(answers);
  EXPECT_TRUE(WrapupCaps::fits(capped.encode(), 180000));
  // About 29 parts of 6000 fit: with only 5 warnings the counts never meet,
  // so only questions go.
  EXPECT_EQ(capped.warnings.size(), 5);
  // 180000 holds fewer than 30 details of 6000 once the JSON around them is counted. About 29 less
  // 5 warnings and 1 tree pick leaves about 23 questions.
  EXPECT_LT(capped.questions.size(), 40);
  EXPECT_EQ(capped.questions.value(0).detail.size(), 6000);
  EXPECT_EQ(capped.tree.size(), 1) << "tree picks are never dropped";
  EXPECT_EQ(capped.reviewUseful, true);

  // With even counts, a warning goes first, then a question, in turn.
  WrapupAnswers even;
  // 32 details of 6000 make 192000. Even 30 would use up the 180000 with no room for ids and JSON,
  // so at least three parts must go.
  for (int i = 0; i < 16; ++i) {
    even.questions.append(
        QuestionAnswer{QStringLiteral("run"), QStringLiteral("q%1").arg(i), {}, QString(6000, u'a'), {}});
    even.warnings.append(WarningChoice{QStringLiteral("w%1").arg(i), {}, QString(6000, u'w')});
  }
  const WrapupAnswers evenCapped = WrapupCaps::answers(even);
  EXPECT_TRUE(WrapupCaps::fits(evenCapped.encode(), 180000));
  // The warning goes first in each turn, so the questions are level with the warnings or one
  // ahead.
  EXPECT_GE(evenCapped.questions.size(), evenCapped.warnings.size());
  EXPECT_LE(evenCapped.questions.size() - evenCapped.warnings.size(), 1);
  // Takes back the last step of the shrink: if questions are ahead, a warning went last, otherwise
  // a question did. Items leave from the end, so the one to restore sits at the index equal to the
  // count kept. With it back, the text must be over the cap again.
  EXPECT_FALSE(WrapupCaps::fits(
      [&] {
        WrapupAnswers more = evenCapped;
        if (more.questions.size() > more.warnings.size()) more.warnings.append(even.warnings[more.warnings.size()]);
        else more.questions.append(even.questions[more.questions.size()]);
        return more.encode();
      }(),
      180000))
      << "the shrink stops as soon as the text fits";

  WrapupAnswers small;
  // The detail is over the 6000 cut, yet it stays at 7000: details are cut only when the encoded
  // whole is too long.
  small.questions.append(QuestionAnswer{QStringLiteral("run"), QStringLiteral("q"), {}, QString(7000, u'a'), {}});
  EXPECT_EQ(WrapupCaps::answers(small), small) << "answers that fit are left whole";
}

}  // namespace
}  // namespace qiv
