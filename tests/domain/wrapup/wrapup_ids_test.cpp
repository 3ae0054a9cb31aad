/*
 * Pins the ids and short references derived for wrap-up rows to fixed values. Both are pure
 * functions of their input, so the same appointment, run or record gives the same id each time it
 * is computed. A change to a key's form, the namespace or the hash would give existing rows
 * different ids, and these tables would show it.
 */
#include "domain/wrapup/wrapup_ids.h"
#include "core/utils/fnv1a.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace qiv {
namespace {

struct IdCase {
  const char* name;
  QString id;
  const char* expected;
};

TEST(WrapupIdsTest, NamedFormsGiveTheFixedNameBasedIds) {
  // Computed independently (Python's uuid5 over the same namespace and names).
  const IdCase cases[] = {
      {"record", visitRecordIdFor(QStringLiteral("appt-1")), "4a49a4f7-499f-556b-b6d8-d24af81938dc"},
      {"record key", wrapupId(QStringLiteral("record/appt-1")), "4a49a4f7-499f-556b-b6d8-d24af81938dc"},
      {"soap", soapNoteIdFor(QStringLiteral("rec-1")), "08ac7373-95a8-5fd6-8ed3-468043bb2451"},
      {"narrative", narrativeNoteId(QStringLiteral("rec-1"), QStringLiteral("u-1")),
       "990785fa-d05d-582d-8f70-3663224ca383"},
      {"digest", digestNoteId(QStringLiteral("rec-1"), QStringLiteral("u-1")), "78312d86-7609-522d-9f2b-65fafbd3cb5f"},
      {"problem", runProblemId(QStringLiteral("run-1"), QStringLiteral("p1")), "bcebb008-8c16-5b49-bf2f-90c35fdcfd89"},
      {"defer", deferRowId(QStringLiteral("run-1"), QStringLiteral("q1")), "25e20c09-3788-56bb-9605-0ef866d3f909"},
      {"answer", answerRowId(QStringLiteral("run-1"), QStringLiteral("q1")), "4ef59aea-74c6-5435-ac39-b903822be253"},
      // Parts are joined unescaped: a/b + c and a + b/c are one key.
      {"a/b + c", runItemId(QStringLiteral("a/b"), QStringLiteral("c")), "7a9a7d2f-66c8-57a4-a043-55111a47127d"},
      {"a + b/c", recordRowId(QStringLiteral("a"), QStringLiteral("b/c")), "7a9a7d2f-66c8-57a4-a043-55111a47127d"},
  };
  // The first two rows share one value because visitRecordIdFor builds the key "record/" plus the
  // appointment id and passes it through the same hashing as wrapupId.
  for (const IdCase& c : cases) EXPECT_EQ(c.id, QString::fromLatin1(c.expected)) << c.name;
  // Both names join their two parts in the same way, so equal parts give equal ids whichever is
  // called.
  EXPECT_EQ(runItemId(QStringLiteral("r"), QStringLiteral("x")), recordRowId(QStringLiteral("r"), QStringLiteral("x")));
  // Keys are case-sensitive: a capital R alone gives another id.
  EXPECT_NE(wrapupId(QStringLiteral("Record/appt-1")), visitRecordIdFor(QStringLiteral("appt-1")));
}

TEST(WrapupIdsTest, ShortRefsHashUtf16UnitsWithLeadingZeros) {
  struct RefCase {
    QString prefix;
    QString text;
    const char* expected;
  };
  // The prefix is put in front and not hashed. With an empty text no step is taken, so "x:" is
  // followed by the FNV-1a starting value, 811c9dc5.
  const RefCase cases[] = {
      {QStringLiteral("rec:"), QStringLiteral("abc"), "rec:1a47e90b"},
      {QStringLiteral("x:"), QString(), "x:811c9dc5"},
      // One step per unit: the two UTF-8 bytes of U+0628 would give another hash.
      {QString(), QString(QChar(0x0628)), "2d097617"},
      // A hash below 0x10000000 keeps its leading zero.
      {QStringLiteral("plan:"), QStringLiteral("68"), "plan:0de8d5a3"},
      {QStringLiteral("rec:"), QStringLiteral("rec-722"), "rec:00f060e1"},
  };
  const QRegularExpression shape(QStringLiteral("^[0-9a-f]{8}$"));
  for (const RefCase& c : cases) {
    const QString ref = shortRef(c.prefix, c.text);
    EXPECT_EQ(ref, QString::fromLatin1(c.expected)) << c.expected;
    // Strips the prefix first, so that exactly eight lowercase hex digits must remain, leading
    // zeros included.
    EXPECT_TRUE(shape.match(ref.mid(c.prefix.size())).hasMatch()) << c.expected;
  }
  EXPECT_EQ(fnv1a32(QString(QChar(0x0628))), 0x2d097617u);
  // Turning the UTF-8 bytes into Latin-1 characters makes two units out of one letter, so the hash
  // takes two steps and must differ.
  EXPECT_NE(fnv1a32Hex(QString(QChar(0x0628))), fnv1a32Hex(QString::fromLatin1(QString(QChar(0x0628)).toUtf8())));
}

}  // namespace
}  // namespace qiv
