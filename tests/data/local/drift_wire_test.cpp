/*
 * Checks the translation between local rows and their wire JSON: names between camelCase and
 * snake_case, values between typed fields and JSON. Outgoing rows pass through toWire; incoming
 * objects first go through fromWire, which renames keys and drops those not in the local list, and
 * then through fromJson, which converts the values. The tests work on values in memory and open no
 * store.
 */
#include "data/local/drift_wire.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <limits>

namespace qiv::test {
namespace {

TEST(DriftWireTest, SnakeAndCamel) {
  // Each capital starts a new word, so URL becomes three, while a digit stays with the letters
  // before it.
  const std::pair<const char*, const char*> snake[] = {
      {"updatedAt", "updated_at"}, {"id", "id"}, {"a2B", "a2_b"}, {"line2Id", "line2_id"}, {"rxURL", "rx_u_r_l"}};
  for (const auto& [in, out] : snake) EXPECT_EQ(DriftWire::snake(QString(in)), out) << in;
  // An underscore goes only when a lower-case letter or digit follows, so "a__b" loses just its
  // second one. "tooth_11" becomes "tooth11", from which snake cannot recover the underscore.
  const std::pair<const char*, const char*> camel[] = {{"updated_at", "updatedAt"},
                                                       {"tooth_11", "tooth11"},
                                                       {"a__b", "a_B"},
                                                       {"a_B", "a_B"},
                                                       {"x_", "x_"},
                                                       {"_id", "Id"},
                                                       {"rx_u_r_l", "rxURL"},
                                                       {"line2_id", "line2Id"}};
  for (const auto& [in, out] : camel) EXPECT_EQ(DriftWire::camel(QString(in)), out) << in;
  // Names without underscores survive the round trip.
  for (const char* name : {"patientId", "tooth11", "rxURL", "a2B"})
    EXPECT_EQ(DriftWire::camel(DriftWire::snake(QString(name))), name);
}

TEST(DriftWireTest, FromWireKeepsOnlyLocalFieldsInWireOrder) {
  // The result follows the order of the incoming object, not of the field list: updatedAt comes
  // first although id is listed first.
  const Json wire = {{"server_only", 1}, {"updated_at", "2024-03-01T08:30:00.000Z"}, {"id", "r1"}};
  const Json local = DriftWire::fromWire(wire, {"id", "updatedAt"});
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local.begin().key(), "updatedAt");
  EXPECT_EQ(local["updatedAt"], "2024-03-01T08:30:00.000Z");
  EXPECT_EQ(local["id"], "r1");
  // Input that is not an object gives an empty result instead of an error.
  EXPECT_TRUE(DriftWire::fromWire(Json::array(), {"id"}).empty());
}

TEST(DriftWireTest, RowsTravelWithWireNamesAndValues) {
  const ItemRow row{.id = "r1", .clinicId = "c1", .count = 3, .updatedAt = DateTime::utc(2024, 3, 1, 8, 30, 0, 123)};
  const Json wire = DriftWire::toWire(row);
  EXPECT_EQ(wire.begin().key(), "id");
  EXPECT_EQ(wire["clinic_id"], "c1");
  EXPECT_EQ(wire["updated_at"], "2024-03-01T08:30:00.123Z");
  EXPECT_TRUE(wire.contains("entry_text") == false && wire.contains("text"));

  // Back from the wire: integers given as 12.0 are integers; ISO texts become local instants.
  Json pulled = {{"id", "r1"},         {"clinic_id", "c1"}, {"count", 12.0},
                 {"status", "active"}, {"flagged", true},   {"updated_at", "2024-03-01T08:30:00.000Z"},
                 {"unknown_column", 5}};
  // The local field list comes from the table's info, so unknown_column is gone before the row is
  // read. A missing title is simply unset.
  const ItemRow read =
      ItemRow::fromJson(DriftWire::fromWire(pulled, DriftWire::localFields(ItemsTable::info())), JsonForm::wire);
  EXPECT_EQ(read.count, 12);
  EXPECT_EQ(read.updatedAt, DateTime::utc(2024, 3, 1, 8, 30).toLocal());
  EXPECT_EQ(read.title, std::nullopt);

  // Fractions are cut toward zero; rounding down would give -3.
  EXPECT_EQ(ColumnTraits<qint64>::fromJson(Json(-2.9), JsonForm::wire), -2);
  EXPECT_EQ(ColumnTraits<DateTime>::fromJson(Json("not a date"), JsonForm::wire), std::nullopt);
  // Milliseconds no instant holds do not read (never cast or multiplied past the integers).
  for (const Json& far : {Json(1e30), Json(-1e300), Json(std::numeric_limits<qint64>::max()), Json(9.3e18)})
    EXPECT_EQ(ColumnTraits<DateTime>::fromJson(far, JsonForm::wire), std::nullopt) << far.dump();
  // A whole number of milliseconds written as a double is accepted; this one is 2024-03-01 08:30
  // UTC.
  EXPECT_EQ(ColumnTraits<DateTime>::fromJson(Json(1709281800000.0), JsonForm::wire),
            DateTime::fromMillisecondsSinceEpoch(1709281800000, false));
  // An unreadable time counts as no value, and updatedAt is required, so the whole row is refused
  // rather than stored without a time.
  pulled["updated_at"] = "not a date";
  EXPECT_THROW(ItemRow::fromJson(DriftWire::fromWire(pulled, DriftWire::localFields(ItemsTable::info()))),
               AppException);
}

}  // namespace
}  // namespace qiv::test
