// Questions left for next time: which stay open across reports, signed
// records and visit notes, how alike questions are told, and the wording of
// an ask that stands for a chair check.

#include "domain/interview/next_time_asks.h"

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/interview/next_checks.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

DateTime day(int d) { return DateTime::local(2026, 2, d, 10); }

// The kind question together with the attr "next.ask" marks the item as an ask. Both dates are set
// to the same moment, so a case has only one time to consider.
InterviewItem leftInReport(const char* id, const char* text, const DateTime& at,
                           ItemStatus status = ItemStatus::unreviewed) {
  InterviewItem i;
  i.id = QString::fromLatin1(id);
  i.kind = InterviewItemKind::question;
  i.attr = QStringLiteral("next.ask");
  i.text = QString::fromUtf8(text);
  i.createdAt = at;
  i.recordedAt = at;
  i.status = status;
  return i;
}

// The link to the ask is the id at the end of attr; the item's own id plays no part in it.
// recordedAt is what places the answer before or after an ask.
InterviewItem answer(const char* askId, const DateTime& at) {
  InterviewItem i;
  i.id = QStringLiteral("ans-") + QString::fromLatin1(askId);
  i.attr = QStringLiteral("next.ask.") + QString::fromLatin1(askId);
  i.text = QStringLiteral("yes");
  i.recordedAt = at;
  return i;
}

// The same kind of ask, kept as a clinical entry. ord matters only between rows created at the
// same time.
ClinicalEntry askRow(const char* id, const char* text, const DateTime& at, int ord = 0) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.section = EntrySection::asks;
  e.text = QString::fromUtf8(text);
  e.createdAt = at;
  e.ord = ord;
  return e;
}

// Keeps the order, so comparing the ids also checks the sorting.
QStringList askIdsOf(const std::vector<NextAsk>& asks) {
  QStringList out;
  for (const NextAsk& a : asks) out.append(a.id);
  return out;
}

TEST(NextTimeAsks, AnAskStaysOpenUntilItOrItsLikeIsAnsweredSinceItWasLeft) {
  // Asks with the same words form one group. "any PAIN ؟" equals "Any pain?", so only the older r1
  // is listed. An answer to r1 on day 3 also closes r2 from day 2, but r3 from day 4 is newer than
  // the answer and opens the question again. For equal times, ord 1 comes before ord 2, and "a"
  // before "b" within ord 1.
  const struct {
    const char* name;
    std::vector<InterviewItem> items;
    QList<ClinicalEntry> rows;
    QStringList open;
  } cases[] = {
      {"left in a report, then answered", {leftInReport("q1", "Any pain?", day(1)), answer("q1", day(5))}, {}, {}},
      {"left in a report, open", {leftInReport("q1", "Any pain?", day(1))}, {}, {"q1"}},
      {"rejected or erased neither asks nor answers",
       {leftInReport("q1", "Any pain?", day(1), ItemStatus::rejected), leftInReport("q2", "Bleeding?", day(1)),
        [] {
          // An otherwise valid answer to q2. The tombstone alone makes it ineffective, which is
          // why q2 stays open.
          InterviewItem a = answer("q2", day(3));
          a.tombstone = true;
          return a;
        }()},
       {},
       {"q2"}},
      {"the same words twice: only the older",
       {},
       {askRow("r1", "Any pain?", day(1)), askRow("r2", "any PAIN ؟", day(2))},
       {"r1"}},
      {"the older answered: neither",
       {answer("r1", day(3))},
       {askRow("r1", "Any pain?", day(1)), askRow("r2", "Any pain?", day(2))},
       {}},
      {"left again after the answer: open again",
       {answer("r1", day(3))},
       {askRow("r1", "Any pain?", day(1)), askRow("r3", "Any pain?", day(4))},
       {"r3"}},
      {"same time: by ord, then id",
       {},
       {askRow("b", "Second", day(1), 1), askRow("c", "Third", day(1), 2), askRow("a", "First", day(1), 1)},
       {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(askIdsOf(openAsks(c.items, c.rows)), c.open) << c.name;

  // Rows that are no asks, and the visit notes' asks.
  ClinicalEntry unconfirmed = askRow("u", "Unconfirmed", day(1));
  // This row and the next two each break one condition: the status, the deleted mark, or the
  // section. None may appear among the asks.
  unconfirmed.status = QStringLiteral("suggested");
  ClinicalEntry deleted = askRow("d", "Deleted", day(1));
  deleted.deleted = true;
  ClinicalEntry finding = askRow("f", "A finding", day(1));
  finding.section = EntrySection::entry;
  VisitNote note;
  note.id = QStringLiteral("n1");
  note.kind = VisitNoteKind::ask;
  // The spaces at both ends are trimmed from the ask's text, as checked below.
  note.body = QStringLiteral("  Still clicking?  ");
  note.writtenAt = day(2);
  VisitNote narrative = note;
  // A copy with the same text and time, so apart from the id only its kind keeps it out.
  narrative.id = QStringLiteral("n2");
  narrative.kind = VisitNoteKind::narrative;
  const std::vector<NextAsk> asks = openAsks({}, {unconfirmed, deleted, finding}, {note, narrative});
  ASSERT_EQ(askIdsOf(asks), QStringList{QStringLiteral("n1")});
  EXPECT_EQ(asks[0].text, u"Still clicking?");
}

TEST(NextTimeAsks, QuestionsAlikeShareOneKey) {
  // Two questions count as one when their keys are equal, so the key drops whatever does not
  // change the wording: repeated spaces, end punctuation with or without a space before it, and
  // the zero-width non-joiner. The Arabic form of yeh is read as the Persian one.
  const QString base = askKey(QStringLiteral("درد دارید؟"));
  for (const QString& alike : {QStringLiteral("درد  دارید ?"), QStringLiteral("درد داريد؟"),
                               QStringLiteral(" درد دارید…"), QString::fromUtf8("درد دا\u200cرید")})
    EXPECT_EQ(askKey(alike), base) << alike.toStdString();
  EXPECT_EQ(askKey(QStringLiteral("Any PAIN?!  ")), u"any pain");
  // The Arabic and Persian forms of kaf are also treated as the same letter.
  EXPECT_EQ(askKey(QStringLiteral("کمی")), askKey(QStringLiteral("كمی")));
  // A single extra word makes a different key; similar questions are not merged.
  EXPECT_NE(askKey(QStringLiteral("Any pain?")), askKey(QStringLiteral("Any pain now?")));
}

TEST(NextTimeAsks, AnAskForAChairCheckIsWordedByTheBook) {
  ClinicalEntry row = askRow("r1", "check the filling", day(1));
  // The first link starting with "check:" names the check. "note:x" is passed over and
  // "check:other" comes too late, so the result is "pain".
  row.links = {QStringLiteral("note:x"), QStringLiteral("check:pain"), QStringLiteral("check:other")};
  row.subject.teeth = {36};
  ClinicalEntry plain = askRow("r2", "Anything else?", day(2));
  const std::vector<NextAsk> asks = openAsks({}, {row, plain});
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[0].check, std::optional<QString>(QStringLiteral("pain")));
  EXPECT_EQ(asks[1].check, std::nullopt);

  const std::optional<NextChecksBook> book = NextChecksBook::tryParse(QStringLiteral(R"({
    "id": "next_checks", "status": "signed", "signedBy": "Dr A",
    "where": {"en": "the treated area", "fa": "ناحیهٔ درمان"},
    "more": {"en": "Tell us more", "fa": "بیشتر بگویید"},
    "scales": {"pain": [{"id": "none", "en": "No pain", "fa": "درد ندارد"}, {"id": "bad", "en": "A lot", "fa": "زیاد"}]},
    "checks": [{"id": "pain", "scale": "pain", "label": {"en": "Pain", "fa": "درد"},
                "ask": {"en": "How is {where} now?", "fa": "{where} الان چطور است؟"}, "hint": "after a filling"}]})"));
  ASSERT_TRUE(book);
  // The final false selects English. The row's own words, "check the filling", give way to the
  // book's question, and the options, hint and closing prompt come from the book too. Order and
  // ids stay as they were, and the plain ask keeps its text.
  const std::vector<NextAsk> worded = withCheckWords(asks, book, false);
  ASSERT_EQ(worded.size(), 2u);
  EXPECT_EQ(worded[0].id, u"r1");
  EXPECT_TRUE(worded[0].text.startsWith(u"How is ")) << worded[0].text.toStdString();
  EXPECT_FALSE(worded[0].text.contains(u"{where}"));
  EXPECT_EQ(worded[0].options.size(), 2u);
  EXPECT_EQ(worded[0].hint, u"after a filling");
  EXPECT_EQ(worded[0].more, u"Tell us more");
  EXPECT_EQ(worded[1].text, u"Anything else?");
  // Without a book there is nothing to word the ask with, so its own text remains. An id the book
  // does not know, as below, has the same effect.
  EXPECT_EQ(withCheckWords(asks, std::nullopt, true)[0].text, u"check the filling");
  NextAsk unknown = asks[0];
  unknown.check = QStringLiteral("gone");
  EXPECT_EQ(withCheckWords({unknown}, book, true)[0].text, u"check the filling");
}

// The prefix must include the final dot. "next.ask" alone marks an ask and names none, and
// "next.ask_more.q-7" merely begins with the same letters.
TEST(NextTimeAsks, OnlyAnAnswersAttrNamesAnAsk) {
  EXPECT_EQ(nextAskIdOf(QStringLiteral("next.ask.q-7")), std::optional<QString>(QStringLiteral("q-7")));
  EXPECT_EQ(nextAskIdOf(QStringLiteral("next.ask")), std::nullopt);
  EXPECT_EQ(nextAskIdOf(QStringLiteral("next.ask_more.q-7")), std::nullopt);
}

}  // namespace
}  // namespace qiv
