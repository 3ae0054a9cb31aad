/*
 * Checks how resolveAppointmentTypes merges stored rows with the six library types, and the
 * lookups that read the merged list. Results are read by position: indexes 0 to 5 hold the library
 * codes in fixed order, and custom types start at index 6. A stored row with a library code takes
 * that entry's place, so the size stays 6, while a row with another code adds one. Rows come from
 * stored(), with stamps from at(), and no state passes between tests.
 */
#include "domain/appointments/appointment_types.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

DateTime at(int day) { return DateTime::utc(2026, 3, day, 9, 0); }

// Sets builtIn whatever the code is, so the custom-type test can show that resolution clears the
// flag for a code outside the library. Stamps left out stay nullopt, which ranks as older than a
// real one.
AppointmentType stored(const QString& id, const QString& code, std::optional<DateTime> updated = std::nullopt,
                       std::optional<DateTime> created = std::nullopt) {
  AppointmentType t;
  t.id = id;
  t.code = code;
  t.nameEn = id;
  t.builtIn = true;
  t.createdAt = created;
  t.updatedAt = updated;
  return t;
}

QStringList idsOf(const QList<AppointmentType>& types) {
  QStringList ids;
  for (const AppointmentType& t : types) ids.append(t.id);
  return ids;
}

TEST(AppointmentTypesTest, NoStoredRowsGiveTheLibraryInItsOrder) {
  const QList<AppointmentType> resolved = resolveAppointmentTypes({});
  ASSERT_EQ(resolved.size(), 6);
  const QStringList codes = {"exam", "treatment", "post_op", "recall", "emergency", "other"};
  const QList<AppointmentKind> kinds = {AppointmentKind::exam,   AppointmentKind::treatment, AppointmentKind::postOp,
                                        AppointmentKind::recall, AppointmentKind::emergency, AppointmentKind::other};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(resolved[i].code, codes[i]);
    // An entry with no stored row gets an id made from its code, so exam gives builtin:exam; an
    // override brings the stored row's id instead.
    EXPECT_EQ(resolved[i].id, "builtin:" + codes[i]);
    EXPECT_EQ(resolved[i].kind, kinds[i]);
    EXPECT_EQ(resolved[i].sortOrder, i);
    EXPECT_TRUE(resolved[i].active);
    EXPECT_TRUE(resolved[i].builtIn);
    EXPECT_TRUE(resolved[i].isUnmodifiedBuiltIn());
    EXPECT_FALSE(resolved[i].updatedAt);
  }
  EXPECT_EQ(resolved[2].nameEn, "Post-op check");
  EXPECT_EQ(resolved[2].defaultMinutes, 15);
  EXPECT_EQ(resolved[2].color, 0xFFC2620Au);
  // The escapes are zero-width non-joiners, which an editor does not show; the comparison fails if
  // the library name loses one.
  EXPECT_EQ(resolved[3].nameFa, QStringLiteral("معاینهٔ دوره\u200cای / جرم\u200cگیری"));
  EXPECT_FALSE(resolved[3].suggestInterview);
  EXPECT_TRUE(resolved[4].suggestInterview);
  EXPECT_EQ(AppointmentTypeLibrary::codes(), codes);
  // The constant itself keeps sort order 0; only resolution numbers the entries.
  EXPECT_EQ(AppointmentTypeLibrary::entries()[5].sortOrder, 0);
}

TEST(AppointmentTypesTest, OneRowPerCodeNewestStampThenGreatestId) {
  struct Case {
    const char* name;
    AppointmentType first;
    AppointmentType second;
    const char* winner;
  };
  // The update stamp decides first, then the creation stamp, then the id. In the missing-update
  // row z has the later creation and the greater id, yet a wins because it alone has an update. In
  // the last row a beats B because code unit 0x61 is above 0x42; ignoring case would pick B.
  const Case cases[] = {
      {"later update wins", stored("b", "exam", at(2)), stored("a", "exam", at(1)), "b"},
      {"later update wins when seen second", stored("b", "exam", at(1)), stored("a", "exam", at(2)), "a"},
      {"equal update, later creation", stored("b", "exam", at(2), at(1)), stored("a", "exam", at(2), at(2)), "a"},
      {"equal stamps, greater id", stored("b", "exam", at(2), at(1)), stored("a", "exam", at(2), at(1)), "b"},
      {"equal stamps, greater id seen second", stored("a", "exam", at(2)), stored("b", "exam", at(2)), "b"},
      {"missing update loses", stored("z", "exam", std::nullopt, at(9)), stored("a", "exam", at(1)), "a"},
      {"ids compare by code unit", stored("a", "exam"), stored("B", "exam"), "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<AppointmentType> resolved = resolveAppointmentTypes({c.first, c.second});
    ASSERT_EQ(resolved.size(), 6);
    EXPECT_EQ(resolved[0].id, QString::fromLatin1(c.winner));
  }

  // All three keys equal: the first one seen stays.
  AppointmentType first = stored("same", "custom_1", at(2), at(1));
  // Both rows share one id, so only the name can tell which of them survived.
  first.nameEn = "first";
  AppointmentType second = first;
  second.nameEn = "second";
  const QList<AppointmentType> resolved = resolveAppointmentTypes({first, second});
  ASSERT_EQ(resolved.size(), 7);
  EXPECT_EQ(resolved[6].nameEn, "first");
}

TEST(AppointmentTypesTest, AnOverrideKeepsTheLibraryKindFlagAndPosition) {
  AppointmentType recall = stored("c1:builtin:recall", "recall", at(3), at(1));
  recall.kind = AppointmentKind::emergency;
  recall.builtIn = false;
  recall.nameEn = "Cleaning";
  recall.nameFa = QStringLiteral("جرم‌گیری");
  recall.color = 0xFF112233u;
  recall.defaultMinutes = 50;
  recall.suggestInterview = true;
  recall.active = false;
  recall.sortOrder = 42;

  const QList<AppointmentType> resolved = resolveAppointmentTypes({recall});
  ASSERT_EQ(resolved.size(), 6);
  // The stored row wins on id, names, colour, minutes, interview flag, visibility and stamps. The
  // library keeps the three fields put back here, so the stored sort order 42 becomes 3, the index
  // of recall.
  AppointmentType expected = recall;
  expected.kind = AppointmentKind::recall;
  expected.builtIn = true;
  expected.sortOrder = 3;
  EXPECT_EQ(resolved[3], expected);
  EXPECT_FALSE(resolved[3].isUnmodifiedBuiltIn());
  EXPECT_EQ(idsOf(resolved), QStringList({"builtin:exam", "builtin:treatment", "builtin:post_op", "c1:builtin:recall",
                                          "builtin:emergency", "builtin:other"}));
}

TEST(AppointmentTypesTest, CustomTypesFollowTheLibraryBySortOrderThenEnglishName) {
  auto custom = [](const char* id, const char* name, int order, bool active = true) {
    AppointmentType t = stored(QString::fromLatin1(id), QStringLiteral("custom_") + QString::fromLatin1(id), at(1));
    t.nameEn = QString::fromLatin1(name);
    t.sortOrder = order;
    t.active = active;
    return t;
  };
  const QList<AppointmentType> resolved = resolveAppointmentTypes(
      {custom("late", "Aligners", 2), custom("lower", "implant", 0), custom("upper", "Whitening", 0),
       custom("blank", "", 0), custom("hidden", "Botox", 1, false)});
  ASSERT_EQ(resolved.size(), 11);
  // Three types share sort order 0 and fall back to the name: the empty name sorts first, then
  // Whitening before implant, because capital letters have lower code units. Orders 1 and 2
  // follow.
  EXPECT_EQ(idsOf(resolved.mid(6)), QStringList({"blank", "upper", "lower", "hidden", "late"}));
  for (const AppointmentType& t : resolved.mid(6)) EXPECT_FALSE(t.builtIn) << t.id.toStdString();
  EXPECT_FALSE(resolved[9].active);  // hidden types stay listed
  EXPECT_EQ(resolved[9].kind, AppointmentKind::other);
}

// A missing stamp counts as older than a real one and equal to another missing one; callers may
// rely only on the sign of the result.
TEST(AppointmentTypesTest, CompareStamps) {
  EXPECT_EQ(compareStamps(std::nullopt, std::nullopt), 0);
  EXPECT_LT(compareStamps(std::nullopt, at(1)), 0);
  EXPECT_GT(compareStamps(at(1), std::nullopt), 0);
  EXPECT_LT(compareStamps(at(1), at(2)), 0);
  EXPECT_GT(compareStamps(at(2), at(1)), 0);
  EXPECT_EQ(compareStamps(at(2), at(2)), 0);
}

TEST(AppointmentTypesTest, LookupsAndBookingDefaults) {
  QList<AppointmentType> types = resolveAppointmentTypes({});
  EXPECT_FALSE(appointmentTypeFor(std::nullopt, types));
  EXPECT_FALSE(appointmentTypeFor(QString(), types));
  EXPECT_FALSE(appointmentTypeFor(QString("nope"), types));
  ASSERT_TRUE(appointmentTypeFor(QString("recall"), types));
  EXPECT_EQ(appointmentTypeFor(QString("recall"), types)->id, "builtin:recall");

  EXPECT_EQ(defaultTypeFor(types, AppointmentKind::postOp)->code, "post_op");
  types[2].active = false;  // the clinic hid its post-op type
  // A hidden type is not offered for its kind, so the active exam type steps in; once exam is
  // hidden as well there is no default at all.
  EXPECT_EQ(defaultTypeFor(types, AppointmentKind::postOp)->code, "exam");
  for (AppointmentType& t : types) t.active = false;
  EXPECT_FALSE(defaultTypeFor(types, AppointmentKind::exam));

  // A plan id outranks the kind asked for and gives treatment. An empty id counts as no plan, so
  // recall stands, and with neither given the kind is exam.
  EXPECT_EQ(defaultKindForBooking(QString("plan-1"), AppointmentKind::recall), AppointmentKind::treatment);
  EXPECT_EQ(defaultKindForBooking(QString(), AppointmentKind::recall), AppointmentKind::recall);
  EXPECT_EQ(defaultKindForBooking(std::nullopt, std::nullopt), AppointmentKind::exam);
}

}  // namespace
}  // namespace qiv
