#include "core/utils/command_matcher.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

struct Entry {
  QString id;
  QStringList texts;
};

QList<QString> idsOf(const QList<Entry>& entries) {
  QList<QString> ids;
  for (const Entry& e : entries) ids.append(e.id);
  return ids;
}

QList<Entry> rank(const QList<Entry>& items, const QString& query, const QStringList& recent = {}) {
  return CommandMatcher::rank(
      items, query, [](const Entry& e) { return e.texts; }, [](const Entry& e) { return e.id; }, recent);
}

TEST(CommandMatcherTest, ScoresEachRuleInOrder) {
  struct Case {
    const char16_t* query;
    const char16_t* text;
    std::optional<double> score;
  };
  const Case cases[] = {
      {u"", u"anything", 0.0},
      {u"pat", u"", std::nullopt},
      {u"Patients", u"patients", 1.0},
      {u"pat", u"Patients", 0.88},
      {u"pat", u"New patient", 0.784},
      {u"put", u"computer", 0.664},
      {u"np", u"new patient", 0.45},
      {u"nep", u"new patient", 0.5},      // e follows n directly: one adjacent match of two
      {u"patiet", u"New patient", 0.53},  // a subsequence before any typing error
      {u"patinet", u"patient", 0.31},
      {u"pateint", u"new patient", 0.31},
      {u"pstie", u"patient list", 0.38},  // one edit from the first five letters of a word
      {u"apti", u"patient list", std::nullopt},  // two edits from "pati": over the allowance of four letters
      {u"xyz", u"patients", std::nullopt},
      {u"xyz", u"computer", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto s = CommandMatcher::score(QString::fromUtf16(c.query), QString::fromUtf16(c.text));
    const std::string label = QString::fromUtf16(c.query).toStdString() + " / " + QString::fromUtf16(c.text).toStdString();
    ASSERT_EQ(s.has_value(), c.score.has_value()) << label;
    if (s) {
      EXPECT_NEAR(*s, *c.score, 1e-9) << label;
    }
  }
  // The length penalty stops growing at 0.1.
  EXPECT_NEAR(*CommandMatcher::score(u"ab", u"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"), 0.8, 1e-9);
}

TEST(CommandMatcherTest, ArabicLetterFormsMatchPersianEntries) {
  EXPECT_EQ(CommandMatcher::score(u"كليك", u"کلیک"), 1.0);
  EXPECT_NEAR(*CommandMatcher::score(u"بيمار", u"بیمار جدید"), 0.9 - 0.004 * 5, 1e-9);
  EXPECT_TRUE(CommandMatcher::score(u"گزارش", u"گزارش\u200cها"));
}

TEST(CommandMatcherTest, EditDistance) {
  EXPECT_EQ(CommandMatcher::editDistance(u"kitten", u"sitting"), 3);
  EXPECT_EQ(CommandMatcher::editDistance(u"", u"abc"), 3);
  EXPECT_EQ(CommandMatcher::editDistance(u"abc", u""), 3);
  EXPECT_EQ(CommandMatcher::editDistance(u"بیمار", u"بیمار"), 0);
  EXPECT_EQ(CommandMatcher::editDistance(u"patinet", u"patient"), 2);
}

TEST(CommandMatcherTest, BoundedEditDistanceAgreesWithTheFullOne) {
  // Short words over a small alphabet, so that every distance from 0 up occurs.
  quint32 seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto word = [&] {
    QString w;
    for (quint32 n = next() % 9; n > 0; --n) w += QChar(char16_t(u'a' + (next() >> 16) % 3));
    return w;
  };
  for (int round = 0; round < 3000; ++round) {
    const QString a = word(), b = word();
    const int limit = int(next() % 4);
    EXPECT_EQ(CommandMatcher::editDistanceAtMost(a, b, limit), std::min(CommandMatcher::editDistance(a, b), limit + 1))
        << a.toStdString() << " / " << b.toStdString() << " limit " << limit;
  }
}

TEST(CommandMatcherTest, RanksByScoreWithRecentLift) {
  const QList<Entry> items{{QStringLiteral("a"), {QStringLiteral("Patient list")}},
                           {QStringLiteral("b"), {QStringLiteral("Patient list")}},
                           {QStringLiteral("c"), {QStringLiteral("Settings"), QStringLiteral("تنظیمات")}},
                           {QStringLiteral("d"), {QStringLiteral("New patient"), QStringLiteral("بیمار جدید")}}};
  EXPECT_EQ(idsOf(rank(items, QStringLiteral("pat"))), (QList<QString>{"a", "b", "d"}));
  // Equal scores: the recently used one comes first.
  EXPECT_EQ(idsOf(rank(items, QStringLiteral("pat"), {QStringLiteral("b")})), (QList<QString>{"b", "a", "d"}));
  // Any text of an item counts, the best one wins.
  EXPECT_EQ(idsOf(rank(items, QStringLiteral("تنظ"))), QList<QString>{"c"});
  EXPECT_EQ(idsOf(rank(items, QStringLiteral("xyz"))), QList<QString>{});
}

TEST(CommandMatcherTest, LongListsRankAsOneByOne) {
  // Long enough to be scored in slices on several threads.
  QList<Entry> items;
  for (int i = 0; i < 20000; ++i) {
    const QString id = QString::number(i);
    items.append({id, {i % 7 == 0 ? QStringLiteral("Patient ") + id : QStringLiteral("Item ") + id,
                       i % 11 == 0 ? QStringLiteral("بیمار ") + id : QString()}});
  }
  const QStringList recent{QStringLiteral("14"), QStringLiteral("11")};
  for (const QString& query : {QStringLiteral("patient 1"), QStringLiteral("بيمار"), QStringLiteral("patinet")}) {
    struct Expected {
      double total;
      QString id;
    };
    QList<Expected> expected;
    for (const Entry& e : items) {
      std::optional<double> best;
      for (const QString& text : e.texts) {
        const auto s = CommandMatcher::score(query, text);
        if (s && (!best || *s > *best)) best = s;
      }
      if (!best) continue;
      const qsizetype k = recent.indexOf(e.id);
      expected.append({*best + (k < 0 ? 0 : 0.08 * (1 - double(k) / recent.size())), e.id});
    }
    std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) { return a.total > b.total; });
    QList<QString> expectedIds;
    for (const Expected& e : expected) expectedIds.append(e.id);
    ASSERT_FALSE(expectedIds.isEmpty()) << query.toStdString();
    EXPECT_EQ(idsOf(rank(items, query, recent)), expectedIds) << query.toStdString();
  }
}

TEST(CommandMatcherTest, EmptyQueryListsRecentFirst) {
  const QList<Entry> items{{QStringLiteral("a"), {QStringLiteral("A")}},
                           {QStringLiteral("b"), {QStringLiteral("B")}},
                           {QStringLiteral("c"), {QStringLiteral("C")}}};
  EXPECT_EQ(idsOf(rank(items, QString(), {QStringLiteral("b"), QStringLiteral("a")})), (QList<QString>{"b", "a", "c"}));
  EXPECT_EQ(idsOf(rank(items, QStringLiteral(" \u200c "), {QStringLiteral("c")})), (QList<QString>{"c", "a", "b"}));
  EXPECT_EQ(idsOf(rank(items, QString())), (QList<QString>{"a", "b", "c"}));
}

}  // namespace
}  // namespace qiv
