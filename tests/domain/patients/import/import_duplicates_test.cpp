/*
 * Checks how a row is recognized as a person already known. Raw values are first reduced to keys,
 * and a value that cannot identify anybody gives an empty key. An index then collects the keys of
 * known people, each with a reference to a clinic patient or an earlier row, and a search returns
 * the strongest ground for a match. The index must be filled before it is searched, and the order
 * of adding decides who counts as the holder of a shared file number.
 */
#include "domain/patients/import/import_duplicates.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::patient_import {
namespace {

QString u(const char16_t* text) { return QString::fromUtf16(text); }

// Cases fill this by position, so the order of the fields is part of every braced list below.
struct Person {
  QString first = {};
  QString last = {};
  std::optional<QString> phone = {};
  std::optional<QDate> dob = {};
  std::optional<QString> email = {};
  std::optional<QString> nationalId = {};
  std::optional<QString> fileNumber = {};

  ImportKeys keys(bool persianFirst = true) const {
    // The arguments go in another order than the fields above. Several share a type, so a swapped
    // pair would still compile.
    return ImportKeys::of(dob, email, fileNumber, first, persianFirst, last, nationalId, phone);
  }
};

// Only the id and names are set; the index gets the other values through Person::keys.
Patient patient(const QString& id, const Person& p) {
  Patient out;
  out.id = id;
  out.firstName = p.first;
  out.lastName = p.last;
  return out;
}

TEST(ImportDuplicatesTest, Keys) {
  // Nine digits have lost a leading zero in a spreadsheet, so it is put back before the check.
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("100000002"), true), QStringLiteral("0100000002"));
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("۰۱۰۰۰۰۰۰۰۲"), true), QStringLiteral("0100000002"));
  // The first nine digits weighted 10 down to 2 add up to 168, which leaves 3 when divided by 11,
  // so the last digit would have to be 8. Without the Persian setting the next line keeps the
  // number as it is.
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("1234567009"), true), QString());  // fails its check digit
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("1234567009"), false), QStringLiteral("1234567009"));
  // One repeated digit or a plain counting run gives no key under either setting.
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("1111111111"), true), QString());
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("1111111111"), false), QString());
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("1234567890"), false), QString());
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("0123456789"), false), QString());
  EXPECT_EQ(nationalIdKeyFor(QStringLiteral("1234567"), false), QString());

  // The country code, the local form and a number without its leading zero must end in one key.
  // The zero is added only under the Persian setting.
  EXPECT_EQ(phoneKeyFor(QStringLiteral("+98 912 111 2233"), true), QStringLiteral("09121112233"));
  EXPECT_EQ(phoneKeyFor(QStringLiteral("0912-111-2233"), true), QStringLiteral("09121112233"));
  EXPECT_EQ(phoneKeyFor(QStringLiteral("9121112233"), true), QStringLiteral("09121112233"));
  EXPECT_EQ(phoneKeyFor(QStringLiteral("9121112233"), false), QStringLiteral("9121112233"));
  EXPECT_EQ(phoneKeyFor(QStringLiteral("0000000"), true), QString());
  EXPECT_EQ(phoneKeyFor(QStringLiteral("09090909090"), true), QString());  // two distinct digits
  // The ten-digit counting run is refused, while 1234567 just reaches the least length of seven
  // digits and is kept.
  EXPECT_EQ(phoneKeyFor(QStringLiteral("0123456789"), true), QString());
  EXPECT_EQ(phoneKeyFor(QStringLiteral("1234567"), true), QStringLiteral("1234567"));
  EXPECT_EQ(phoneKeyFor(QStringLiteral("123456"), true), QString());

  // Case and outer spaces are ignored. A key needs a single @, a dot in the domain and no space
  // inside.
  EXPECT_EQ(emailKeyFor(QStringLiteral(" Sara@Example.com ")), QStringLiteral("sara@example.com"));
  EXPECT_EQ(emailKeyFor(QStringLiteral("sara@example")), QString());
  EXPECT_EQ(emailKeyFor(QStringLiteral("sa ra@example.com")), QString());
  EXPECT_EQ(emailKeyFor(QStringLiteral("a@b@c.com")), QString());

  // The title is cut off and Arabic letter forms are folded, so the same name typed on two
  // keyboards gives one key.
  const ImportKeys k = Person{u(u"Dr. علي"), u(u"رضائی"), {}, QDate(1990, 3, 4)}.keys();
  EXPECT_EQ(k.firstName, u(u"علی"));
  EXPECT_EQ(k.lastName, u(u"رضایی"));
  EXPECT_EQ(k.birthDay, QDate(1990, 3, 4).toJulianDay());
  EXPECT_FALSE(k.nameOnly);
  // nameOnly says that no other key was found, not that the name is complete.
  EXPECT_TRUE((Person{u(u"Ali"), {}}.keys().nameOnly));
  EXPECT_FALSE((Person{{}, u(u"Rezaei")}.keys().hasName()));
}

TEST(ImportDuplicatesTest, FindInOrderOfConfidence) {
  const QDate dob(1990, 3, 4);
  const Person sara{"Sara", "Ahmadi", "09121112233", dob, "sara@example.com", "0010000003", "120"};
  const Patient saraPatient = patient("p-sara", sara);
  ImportDuplicateIndex index;
  // The reference holds a pointer, so saraPatient has to outlive the index.
  index.add(sara.keys(), {&saraPatient, std::nullopt});
  index.add(Person{"Reza", "Karimi"}.keys(), {nullptr, 7});

  struct Case {
    const char* what;
    Person row;
    std::optional<PatientImportMatch> kind;
  };
  using M = PatientImportMatch;
  // Name and birthday still match when the national ids differ. A file number needs the same last
  // name beside it and ignores leading zeros, so 0120 with AHMADI matches but 120 with Sadeghi
  // does not. A full name with a phone nobody has is not enough.
  const Case cases[] = {
      {"national id, any name", {"Zahra", "Nouri", {}, {}, {}, "10000003"}, M::nationalId},
      {"file number and last name", {"S.", "AHMADI", {}, {}, {}, {}, "0120"}, M::fileNumber},
      {"file number under another name", {"Mina", "Sadeghi", {}, {}, {}, {}, "120"}, std::nullopt},
      {"name and birthday, other national id", {"sara", "ahmadi", {}, dob, {}, "1234567008"}, M::nameAndBirthday},
      {"name and e-mail", {"Sara", "Ahmadi", {}, {}, "SARA@example.com"}, M::nameAndEmail},
      {"phone and first name", {"Sara", "Moradi", "+989121112233"}, M::phoneAndFirstName},
      {"a phone that matches nobody: not by name alone", {"Sara", "Ahmadi", "09350000001"}, std::nullopt},
      {"name only", {"Reza", "Karimi"}, M::nameOnly},
      {"name only with letter forms and spaces", {u(u"Re za"), "KARIMI"}, M::nameOnly},
      {"other birthday", {"Sara", "Ahmadi", {}, QDate(1991, 3, 4)}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto match = index.find(c.row.keys());
    EXPECT_EQ(match ? std::optional(match->kind) : std::nullopt, c.kind) << c.what;
  }
  EXPECT_EQ(index.find(Person{"Reza", "Karimi"}.keys())->ref.row, 7);
  EXPECT_EQ(index.find(Person{"Sara", "Ahmadi", {}, dob}.keys())->ref.patient->id, QStringLiteral("p-sara"));
}

TEST(ImportDuplicatesTest, NameOnlyRespectsDifferentFileNumbers) {
  ImportDuplicateIndex index;
  index.add(Person{"Reza", "Karimi", {}, {}, {}, {}, "12"}.keys(), {nullptr, 2});
  // Two different file numbers mean two people of one name. A row without a number still matches
  // by name, and 012 equals 12.
  EXPECT_FALSE(index.find(Person{"Reza", "Karimi", {}, {}, {}, {}, "13"}.keys()));
  EXPECT_EQ(index.find(Person{"Reza", "Karimi"}.keys())->kind, PatientImportMatch::nameOnly);
  EXPECT_EQ(index.find(Person{"Reza", "Karimi", {}, {}, {}, {}, "012"}.keys())->kind, PatientImportMatch::fileNumber);
}

TEST(ImportDuplicatesTest, TwoPatientsShareAFileNumber) {
  ImportDuplicateIndex index;
  const Person first{"Ali", "Rahimi", {}, {}, {}, {}, "55"}, second{"Mina", "Sadeghi", {}, {}, {}, {}, "55"};
  const Patient p1 = patient("p1", first), p2 = patient("p2", second);
  index.add(first.keys(), {&p1, std::nullopt});
  index.add(second.keys(), {&p2, std::nullopt});
  // The holder is whoever was added first, but the search looks at everyone with the number:
  // Sadeghi passes over p1 and finds p2.
  EXPECT_EQ(index.fileNumberHolder(first.keys().fileNo)->patient->id, QStringLiteral("p1"));
  const auto match = index.find(Person{"Leila", "Sadeghi", {}, {}, {}, {}, "55"}.keys());
  ASSERT_TRUE(match);
  EXPECT_EQ(match->kind, PatientImportMatch::fileNumber);
  EXPECT_EQ(match->ref.patient->id, QStringLiteral("p2"));
}

}  // namespace
}  // namespace qiv::patient_import
