/*
 * Exercises the small rules that decide a patient's age, language, sex label and household reach,
 * and whether typed details or a file number belong to a stored patient. The first tests call
 * plain functions with one input and check one answer, and an absent or unknown input has its own
 * expected result. The matching tests build stored records once, then run typed details or file
 * numbers against them. Text is compared after folding, so the fixtures differ from the typed
 * input on purpose in case, spaces, separators and Arabic or Persian letters. Only the default
 * date range depends on the current day.
 */
#include "domain/patients/patient_identity.h"
#include "core/utils/clinic_clock.h"
#include "domain/patients/patient_dedup.h"
#include "domain/patients/patient_records.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(PatientIdentityTest, AgeAndPlausibleDatesOfBirth) {
  const DateTime now = DateTime::local(2026, 6, 15, 10);
  // The birthday is one day away, so 2026 - 1996 = 30 loses a year; on the day itself, the next
  // check, it counts in full.
  EXPECT_EQ(ageInYears(DateTime::local(1996, 6, 16), now), 29);
  EXPECT_EQ(ageInYears(DateTime::local(1996, 6, 15), now), 30);
  // A birth date in the future gives 0, not a negative age.
  EXPECT_EQ(ageInYears(DateTime::local(2030, 1, 1), now), 0);

  // Both ends of the range are inclusive: today and the earliest day pass, and 24 hours beyond
  // either fails.
  const DateTime today = ClinicClock::today();
  const DateTime earliest = earliestPlausibleDob();
  EXPECT_TRUE(isPlausibleDob(today));
  EXPECT_FALSE(isPlausibleDob(today.add(std::chrono::hours(24))));
  EXPECT_TRUE(isPlausibleDob(earliest));
  EXPECT_FALSE(isPlausibleDob(earliest.subtract(std::chrono::hours(24))));
  EXPECT_EQ(earliest.year(), today.year() - 120);

  // From a given day: a leap day a century and more back rolls over to 1 March.
  const DateTime leapDay = DateTime::local(2024, 2, 29);
  EXPECT_EQ(earliestPlausibleDob(leapDay), DateTime::local(1904, 2, 29));
  EXPECT_EQ(earliestPlausibleDob(DateTime::local(2028, 2, 29)), DateTime::local(1908, 2, 29));
  // 2020 - 120 = 1900, a century year without a 29 February, while 1904 and 1908 above are leap
  // years and keep the day.
  EXPECT_EQ(earliestPlausibleDob(DateTime::local(2020, 2, 29)), DateTime::local(1900, 3, 1));
  EXPECT_TRUE(isPlausibleDob(leapDay, leapDay));
  EXPECT_FALSE(isPlausibleDob(DateTime::local(2024, 3, 1), leapDay));
  EXPECT_TRUE(isPlausibleDob(DateTime::local(1904, 2, 29), leapDay));
  EXPECT_FALSE(isPlausibleDob(DateTime::local(1904, 2, 28), leapDay));
}

TEST(PatientIdentityTest, LanguageChoicesAndSexLabels) {
  EXPECT_EQ(languageChoiceFa(QStringLiteral("fa-IR")), true);
  EXPECT_EQ(languageChoiceFa(QStringLiteral(" FA_ir ")), true);
  EXPECT_EQ(languageChoiceFa(QStringLiteral("EN_us")), false);
  // An unsupported language is nullopt rather than false, so it can't be mistaken for a choice of
  // English.
  EXPECT_EQ(languageChoiceFa(QStringLiteral("de")), std::nullopt);
  // With neither value given the answer is Persian; when both are given, the second argument wins
  // over the first, as the last check here shows.
  EXPECT_TRUE(patientLanguageFa(QString(), std::nullopt));
  EXPECT_FALSE(patientLanguageFa(QStringLiteral("en"), std::nullopt));
  EXPECT_TRUE(patientLanguageFa(QStringLiteral("en"), QStringLiteral("fa")));

  EXPECT_EQ(patientSexLabel(false, QStringLiteral("F")), QStringLiteral("Female"));
  EXPECT_EQ(patientSexLabel(true, QString::fromUtf16(u"خانم")), QString::fromUtf16(u"زن"));
  // The label holds a zero-width non-joiner (U+200C), and the comparison is exact, so dropping it
  // from either side fails the test.
  EXPECT_EQ(patientSexLabel(true, QStringLiteral("undisclosed")), QString::fromUtf16(u"ترجیح می\u200cدهم نگویم"));
  EXPECT_EQ(patientSexLabel(false, QStringLiteral("x")), std::nullopt);
  EXPECT_EQ(patientSexLabel(false, std::nullopt), std::nullopt);
}

TEST(PatientRecordsTest, DemoIdsHouseholdPolicyAndTheGoneError) {
  EXPECT_TRUE(isDemoId(QStringLiteral("demo-1")));
  EXPECT_FALSE(isDemoId(std::nullopt));
  EXPECT_TRUE(isTeamTestClinic(QStringLiteral("qiv_team")));
  EXPECT_FALSE(isTeamTestClinic(QStringLiteral("QIV_TEAM")));
  // Two empty ids are equal, yet they link nobody: equality counts only when there is a policy id
  // to share.
  EXPECT_FALSE(familyPolicyReachesHousehold(QString(), QString()));
  EXPECT_FALSE(familyPolicyReachesHousehold(std::nullopt, QStringLiteral("p")));
  EXPECT_TRUE(familyPolicyReachesHousehold(QStringLiteral("p"), QStringLiteral("p")));

  EXPECT_EQ(PatientGoneException(QStringLiteral("p1")).text(), QStringLiteral("PatientGoneException(p1)"));
}

Patient stored(const char* id, const char16_t* first, const char16_t* last) {
  Patient p;
  p.id = QString::fromLatin1(id);
  p.firstName = QString::fromUtf16(first);
  p.lastName = QString::fromUtf16(last);
  return p;
}

TEST(PatientDedupTest, LikelyMatches) {
  Patient parent = stored("parent", u"Sara", u"Amini");
  // The typed +98 912 123 4567 must reduce to this same number. The six digits 123456 also occur
  // inside it, but a fragment that short must not match.
  parent.phoneNumber = QStringLiteral("09121234567");
  parent.nationalId = QStringLiteral("0012345678");
  Patient namesake = stored("namesake", u"علی", u"کریمی");
  namesake.email = QStringLiteral("Ali@Mail.test ");
  namesake.dateOfBirth = DateTime::local(1990, 5, 1);

  struct Case {
    const char* what;
    PatientDetails typed;
    // A reference, so rows can share one record. The row that passes a temporary relies on
    // aggregate initialization to extend its lifetime to that of the table; giving Case a
    // constructor would leave that reference dangling.
    const Patient& candidate;
    bool match;
  };
  // Each row sets just the fields it is about; the rest stay at their defaults and count as not
  // typed.
  const auto typed = [](auto fill) {
    PatientDetails d;
    fill(d);
    return d;
  };
  const Case cases[] = {
      {"national id with hyphens", typed([](auto& d) { d.nationalId = QStringLiteral("001-234567-8"); }), parent, true},
      {"ten equal digits identify nobody", typed([](auto& d) { d.nationalId = QStringLiteral("0000000000"); }),
       stored("z", u"A", u"B"), false},
      {"phone with +98", typed([](auto& d) { d.phone = QStringLiteral("+98 912 123 4567"); }), parent, true},
      {"short phone key", typed([](auto& d) { d.phone = QStringLiteral("123456"); }), parent, false},
      {"household phone, other first name", typed([](auto& d) {
         d.phone = QStringLiteral("09121234567");
         d.firstName = QStringLiteral("Nima");
         d.lastName = QStringLiteral("Amini");
         // Listing the phone's holder as household makes the shared number weak evidence: Nima is
         // not Sara, so this is a relative, while " sara " in the next row is the same person.
         d.householdIds = {QStringLiteral("parent")};
       }),
       parent, false},
      {"household phone, same first name", typed([](auto& d) {
         d.phone = QStringLiteral("09121234567");
         d.firstName = QStringLiteral(" sara ");
         d.householdIds = {QStringLiteral("parent")};
       }),
       parent, true},
      {"names and e-mail", typed([](auto& d) {
         // Typed with the Arabic yeh and kaf, stored with the Persian letters; both must fold to
         // one form.
         d.firstName = QString::fromUtf16(u"علي");
         d.lastName = QString::fromUtf16(u"كريمي");
         d.email = QStringLiteral("ali@mail.test");
       }),
       namesake, true},
      {"names alone", typed([](auto& d) {
         d.firstName = QString::fromUtf16(u"علی");
         d.lastName = QString::fromUtf16(u"کریمی");
         d.email = QStringLiteral("other@mail.test");
       }),
       namesake, false},
      {"names and day of birth", typed([](auto& d) {
         d.firstName = QString::fromUtf16(u"علی");
         d.lastName = QString::fromUtf16(u"کریمی");
         // Typed at 15:00 but stored at midnight: the calendar day is compared, not the instant.
         d.dateOfBirth = DateTime::local(1990, 5, 1, 15);
       }),
       namesake, true},
      {"no first name", typed([](auto& d) {
         // A last name and birth date alone could be a twin or other relative, so they are not
         // enough.
         d.lastName = QString::fromUtf16(u"کریمی");
         d.dateOfBirth = DateTime::local(1990, 5, 1);
       }),
       namesake, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PatientDedup::isLikelyMatch(c.candidate, c.typed), c.match) << c.what;
}

TEST(PatientDedupTest, FileNumberHoldersByKey) {
  const QList<FileNumberEntry> entries{{QStringLiteral("42"), QStringLiteral("a")},
                                       {QStringLiteral("12"), QStringLiteral("b")},
                                       {QStringLiteral("A12"), QStringLiteral("c")},
                                       {QStringLiteral("0042"), QStringLiteral("d")}};
  // Leading zeros don't count, so 0042 and 42 share a key, and both holders come back in entry
  // order.
  EXPECT_EQ(fileNumberHolderIds(entries, QStringLiteral("0042"), std::nullopt), (QStringList{"a", "d"}));
  // The last argument leaves out one patient, so d is not reported as a holder of its own number.
  EXPECT_EQ(fileNumberHolderIds(entries, QStringLiteral("042"), QStringLiteral("d")), (QStringList{"a"}));
  // The letter is part of the key, so plain 12 (b) is not found; the hyphen between letter and
  // digits is ignored.
  EXPECT_EQ(fileNumberHolderIds(entries, QStringLiteral("A-12"), std::nullopt), (QStringList{"c"}));
  // A hyphen between two digits does count: A1-2 is not A12.
  EXPECT_TRUE(fileNumberHolderIds(entries, QStringLiteral("A1-2"), std::nullopt).isEmpty());
  EXPECT_TRUE(fileNumberHolderIds(entries, QStringLiteral("  "), std::nullopt).isEmpty());
}

}  // namespace
}  // namespace qiv
