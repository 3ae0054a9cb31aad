#include "domain/patients/patient_search.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <numeric>
#include <vector>

namespace qiv {
namespace {

Patient patient(const char* id, const char16_t* first, const char16_t* last, std::optional<QString> phone = {},
                std::optional<QString> fileNumber = {}, std::optional<QString> nationalId = {}) {
  Patient p;
  p.id = QString::fromLatin1(id);
  p.firstName = QString::fromUtf16(first);
  p.lastName = QString::fromUtf16(last);
  p.phoneNumber = std::move(phone);
  p.fileNumber = std::move(fileNumber);
  p.nationalId = std::move(nationalId);
  return p;
}

QStringList patientIdsOf(const QList<Patient>& patients) {
  QStringList ids;
  for (const Patient& p : patients) ids.append(p.id);
  return ids;
}

class PatientSearchTest : public ::testing::Test {
 protected:
  const QList<Patient> roster_{
      patient("ali", u"Ali", u"Rezaei", QStringLiteral("09123456789")),
      patient("ali2", u"علی", u"کریمی", QStringLiteral("09351112233"), QStringLiteral("0042")),
      patient("mr", u"mohammad reza", u"Ahmadi", QStringLiteral("0217654321"), QStringLiteral("A 12")),
      patient("n", u"Nima", u"Zand", QStringLiteral("09120000000"), QStringLiteral("1234"),
              QStringLiteral("0087654321")),
      patient("zw", u"زهرا", u"مهدی\u200cزاده", std::nullopt, QStringLiteral("12")),
  };
};

TEST_F(PatientSearchTest, QueriesFindByNamePhoneFileNumberAndNationalId) {
  struct Case {
    const char16_t* query;
    QStringList ids;
  };
  const Case cases[] = {
      {u"", {"ali", "ali2", "mr", "n", "zw"}},
      {u"   ", {"ali", "ali2", "mr", "n", "zw"}},
      {u"-", {"ali", "ali2", "mr", "n", "zw"}},
      // Persian digits of a mobile's first four digits: a phone query.
      {u"۰۹۱۲", {"ali", "n"}},
      // Two digits are a word: names and file numbers, not phones.
      {u"12", {"n", "zw"}},
      {u"ali 0912", {"ali"}},
      {u"علي", {"ali2"}},
      {u"Mohammad-Reza", {"mr"}},
      {u"مهدیزاده", {"zw"}},
      {u"42", {"ali2"}},
      {u"a-12", {"mr"}},
      // A phone query: the file number, and a phone that holds the digits.
      {u"1234", {"ali", "n"}},
      {u"+98 912 345", {"ali"}},
      {u"87654321", {"n"}},
      {u"nobody", {}},
  };
  for (const Case& c : cases) {
    const QString q = QString::fromUtf16(c.query);
    EXPECT_EQ(patientIdsOf(PatientSearch::filter(roster_, q)), c.ids) << q.toStdString();
    EXPECT_EQ(patientIdsOf(PatientRoster(roster_).search(q)), c.ids) << q.toStdString();
  }
}

TEST_F(PatientSearchTest, RosterAnswersOnlyThePageAskedFor) {
  const PatientRoster roster(roster_);
  EXPECT_EQ(patientIdsOf(roster.search(QStringLiteral("0912"), 1)), (QStringList{"ali"}));
  EXPECT_EQ(patientIdsOf(roster.search(QString(), 3)), (QStringList{"ali", "ali2", "mr"}));
  EXPECT_TRUE(roster.search(QStringLiteral("ali"), 0).isEmpty());
}

TEST(PatientPickRankTest, FileNumberThenEqualNameThenNamePrefixThenTheRestKeepingOrder) {
  QList<Patient> roster{
      patient("a", u"Alireza", u"Karimi", {}, QStringLiteral("7")),
      patient("b", u"Sara", u"Ali", {}, QStringLiteral("42")),
      patient("c", u"Ali", u"Karimi", {}, QStringLiteral("100")),
      patient("e", u"Zahra", u"Moradi"),
      patient("f", u"Mina", u"Rahimi", {}, QStringLiteral("0042")),
      patient("g", u"Room7", u"Lee"),
      patient("h", u"علی", u"احمدی"),
      patient("i", u"Ida", u"Noor", {}, QStringLiteral("A-12")),
  };
  roster[3].preferredName = QStringLiteral("Ali");
  struct Case {
    const char16_t* query;
    QStringList ids;
  };
  const Case cases[] = {
      // No query: the given order.
      {u"", {"a", "b", "c", "e", "f", "g", "h", "i"}},
      {u"  ", {"a", "b", "c", "e", "f", "g", "h", "i"}},
      // Equal names (last, first, preferred) before a name that starts with it.
      {u"ali", {"b", "c", "e", "a", "f", "g", "h", "i"}},
      // Leading zeros and Persian digits reach the same file number; both
      // numbers that are 42 come first, ahead of every name.
      {u"0042", {"b", "f", "a", "c", "e", "g", "h", "i"}},
      {u"۴۲", {"b", "f", "a", "c", "e", "g", "h", "i"}},
      {u"7", {"a", "b", "c", "e", "f", "g", "h", "i"}},
      // First and last name, typed in either order, with any case and spacing.
      {u"ali karimi", {"c", "a", "b", "e", "f", "g", "h", "i"}},
      {u"Karimi  ALI", {"c", "a", "b", "e", "f", "g", "h", "i"}},
      {u"ALI KAR", {"c", "a", "b", "e", "f", "g", "h", "i"}},
      {u"room۷", {"g", "a", "b", "c", "e", "f", "h", "i"}},
      // The Arabic yeh folds to the Persian one.
      {u"علي", {"h", "a", "b", "c", "e", "f", "g", "i"}},
      // A file number with letters, typed with other separators.
      {u"a 12", {"i", "a", "b", "c", "e", "f", "g", "h"}},
      {u"nobody", {"a", "b", "c", "e", "f", "g", "h", "i"}},
  };
  for (const Case& c : cases) {
    const QString q = QString::fromUtf16(c.query);
    EXPECT_EQ(patientIdsOf(PatientSearch::rankForPick(roster, q)), c.ids) << q.toStdString();
  }
  // A limit keeps the head of the same order.
  EXPECT_EQ(patientIdsOf(PatientSearch::rankForPick(roster, QStringLiteral("ali"), 2)), (QStringList{"b", "c"}));
  EXPECT_TRUE(PatientSearch::rankForPick(roster, QStringLiteral("ali"), 0).isEmpty());
  EXPECT_TRUE(PatientSearch::rankForPick({}, QStringLiteral("ali")).isEmpty());
}

TEST(PatientOrderTest, LastNameThenFirstNameThenId) {
  const QList<Patient> sorted = PatientOrder::sorted({
      patient("b", u"Sara", u"Zand"),
      patient("c", u"Ali", u"Zand"),
      patient("a", u"Ali", u"Zand"),
      patient("d", u"Reza", u"Amini"),
  });
  EXPECT_EQ(patientIdsOf(sorted), (QStringList{"d", "a", "c", "b"}));
}

// A large register is sorted in runs side by side and merged: the same order
// as one sort by the collation keys, over names that repeat (ids decide),
// Persian forms that fold together, and spaces and case that keys ignore.
TEST(PatientOrderTest, ALargeRegisterSortedInPiecesKeepsTheOneOrder) {
  const char16_t* firsts[] = {u"Ali", u"ali ", u"Sara", u"علی", u"Zahra", u"كريم", u"کریم", u"آرش"};
  const char16_t* lasts[] = {u"Karimi", u"Ali", u"moradi", u"کریمی", u"كريمي", u"Zand", u"احمدی", u"اکبری"};
  QList<Patient> all;
  for (int i = 0; i < 17000; ++i) {
    Patient p = patient("", firsts[(i * 7) % 8], lasts[(i * 5 / 3) % 8]);
    p.id = QStringLiteral("p%1").arg((i * 7919) % 17000, 5, 10, QChar(u'0'));
    all.append(p);
  }
  struct Keys {
    QString last, first;
  };
  std::vector<Keys> keys;
  for (const Patient& p : all) keys.push_back({collationKey(p.lastName), collationKey(p.firstName)});
  std::vector<qsizetype> once(size_t(all.size()));
  std::iota(once.begin(), once.end(), 0);
  std::sort(once.begin(), once.end(), [&](qsizetype a, qsizetype b) {
    const Keys &x = keys[size_t(a)], &y = keys[size_t(b)];
    if (const int c = QString::compare(x.last, y.last); c != 0) return c < 0;
    if (const int c = QString::compare(x.first, y.first); c != 0) return c < 0;
    return all[a].id < all[b].id;
  });
  EXPECT_EQ(PatientOrder::order(all), once);
}

TEST(PatientSegmentsTest, NewForFourteenDaysOrWithAnUpcomingVisit) {
  const DateTime now = DateTime::utc(2026, 3, 20, 12);
  const DateTime fourteenDays = now.subtract(std::chrono::hours(14 * 24));
  EXPECT_TRUE(PatientSegments::isNewPatient(fourteenDays, false, false, now));
  EXPECT_FALSE(PatientSegments::isNewPatient(fourteenDays.subtract(std::chrono::seconds(1)), false, false, now));
  EXPECT_TRUE(PatientSegments::isNewPatient(DateTime::utc(2020, 1, 1), false, true, now));
  EXPECT_FALSE(PatientSegments::isNewPatient(now, true, true, now));
}

// The picker's page read from the roster's keys is the page of the matches
// found, ranked; its count is every match that is not archived, also past
// the page. A large roster is read in slices side by side.
QList<Patient> pickRoster(int size) {
  const char* statuses[] = {"active", "archived", "inactive", "non_patient"};
  const char16_t* firsts[] = {u"Ali", u"Alireza", u"Sara", u"علی", u"Zahra"};
  const char16_t* lasts[] = {u"Karimi", u"Ali", u"Moradi", u"کریمی"};
  QList<Patient> all;
  for (int i = 0; i < size; ++i) {
    Patient p = patient("", firsts[i % 5], lasts[(i / 5) % 4], QStringLiteral("0912%1").arg(i, 7, 10, QChar(u'0')),
                        QString::number(i % 13));
    p.id = QStringLiteral("p%1").arg(i);
    p.status = QString::fromLatin1(statuses[(i / 3) % 4]);
    all.append(p);
  }
  return all;
}

TEST(PatientRosterPickTest, PageAndCountEqualThoseOfTheMatchesFound) {
  for (const int size : {40, 9000}) {
    const PatientRoster roster(pickRoster(size));
    for (const char16_t* query : {u"ali", u"ali karimi", u"علي", u"7", u"0912", u"sara moradi", u"", u"nobody"}) {
      const QString q = QString::fromUtf16(query);
      for (const qsizetype limit : {qsizetype(0), qsizetype(2), qsizetype(8), qsizetype(100)}) {
        const PatientPick fast = roster.pick(q, limit);
        const PatientPick found = PatientPick::of(roster.search(q), q, limit);
        EXPECT_EQ(patientIdsOf(fast.rows), patientIdsOf(found.rows))
            << q.toStdString() << " limit " << limit << " of " << size;
        EXPECT_EQ(fast.notArchived, found.notArchived) << q.toStdString() << " of " << size;
      }
    }
  }
  const PatientRoster roster(pickRoster(40));
  // "ali": equal names first (listed before the rest), then names that start with it.
  const PatientPick page = roster.pick(QStringLiteral("ali"), 3);
  EXPECT_EQ(patientIdsOf(page.rows), (QStringList{"p0", "p6", "p7"}));
  qsizetype notArchived = 0;
  for (const Patient& p : roster.search(QStringLiteral("ali")))
    if (p.status != QLatin1String("archived")) ++notArchived;
  EXPECT_EQ(page.notArchived, notArchived);
  EXPECT_GT(notArchived, 3);
}

// The roster finds candidates by one pass over all its patients' texts laid
// end to end and tests only those: it must find exactly what testing every
// patient finds, in the same order, with any page size, also for words that
// only a file number holds, words that would run from one name into the next
// or into the next patient's, and queries that a phone or national id answers.
TEST(PatientRosterSearchTest, FindsWhatTestingEveryPatientFinds) {
  const char16_t* firsts[] = {u"Ali", u"Alireza", u"Sara", u"علی", u"Zahra", u"Ab"};
  const char16_t* lasts[] = {u"Karimi", u"Ali", u"Moradi", u"کریمی", u"Bab"};
  const char* files[] = {"", "A-12/3", "0042", "a12.3", "1200", "x7"};
  QList<Patient> all;
  for (int i = 0; i < 9000; ++i) {
    Patient p = patient("", firsts[i % 6], lasts[(i / 6) % 5], QStringLiteral("0912%1").arg(i, 7, 10, QChar(u'0')),
                        i % 7 == 0 ? std::nullopt : std::optional<QString>(QString::fromLatin1(files[i % 6])),
                        QStringLiteral("00%1").arg(i * 7, 8, 10, QChar(u'0')));
    p.id = QStringLiteral("p%1").arg(i);
    if (i % 10 == 3) p.preferredName = QStringLiteral("Abba");
    all.append(p);
  }
  const PatientRoster roster(all);
  for (const char16_t* query :
       {u"ali",     u"ALI kar",  u"علي",      u"کریمی علی", u"a-12/3",   u"a12-3",     u"A 12 3", u"0042",
        u"42",      u"12",       u"x7",       u"abab",      u"ibab",     u"karimiali", u"abba",   u"bba",
        u"0912000", u"91200051", u"00000350", u"zz",        u"ali 0912", u"sara 77",   u"￿"}) {
    const QString q = QString::fromUtf16(query);
    const QStringList expected = patientIdsOf(PatientSearch::filter(all, q));
    EXPECT_EQ(patientIdsOf(roster.search(q)), expected) << q.toStdString();
    for (const qsizetype limit : {qsizetype(1), qsizetype(50), qsizetype(5000)})
      EXPECT_EQ(patientIdsOf(roster.search(q, limit)), expected.first(std::min(limit, expected.size())))
          << q.toStdString() << " limit " << limit;
  }
  // The table must hold queries that find many, few and none.
  EXPECT_GT(roster.search(QStringLiteral("ali")).size(), 1000);
  EXPECT_EQ(patientIdsOf(roster.search(QStringLiteral("karimiali"))), QStringList());
}

// The roster folds its patients' keys on several threads: reading a list the
// caller still holds must never detach it there (threads detaching one shared
// list free each other's copies), so the roster keeps the caller's rows.
TEST(PatientRosterPickTest, FoldingSharesTheCallersRowsInsteadOfCopyingThemOnEachThread) {
  const QList<Patient> held = pickRoster(9000);
  const PatientRoster roster(held);
  EXPECT_EQ(roster.search(QString()).constData(), held.constData());
  EXPECT_EQ(patientIdsOf(roster.search(QStringLiteral("09120008999"))), QStringList{"p8999"});
}

}  // namespace
}  // namespace qiv
