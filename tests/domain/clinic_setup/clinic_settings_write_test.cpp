/*
 * These tests pin the path of a settings change: clinicSettingsWireMap turns settings into a row
 * of columns, clinicSettingsWrite compares two settings and yields a write, and applySettingsPatch
 * lays that write over a stored row. A write carries plain columns as whole values and merged
 * columns as operations under merge_patch, so edits made from one base can both survive. The table
 * tests pair hand-written JSON with the expected result, while the later ones check properties:
 * applying a write twice changes nothing more, writes to different parts commute, and a run of
 * writes equals the same writes applied singly. Expected values lean on the defaults of
 * ClinicSettings, so a changed default can fail tests here.
 */
#include "domain/clinic_setup/clinic_settings_write.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

namespace qiv {
namespace {

Json settingsJson(const char* text) { return Json::parse(text); }

// Everything but the clinic id stays at its default. Tests use the result both as the base of a
// comparison and, through wireWith, as the stored row.
ClinicSettings settingsOf(const char* clinicId = "c1") {
  ClinicSettings s;
  s.clinicId = QString::fromUtf8(clinicId);
  return s;
}

// JSON compared without regard to member order; JSON texts by what they hold.
nlohmann::json unordered(const Json& value) {
  // Several columns hold JSON as text, so equal content may come as different strings. Only
  // objects and arrays are decoded: the working days text "1" would parse as a number and then
  // equal a real number 1, so it stays a string.
  if (value.is_string()) {
    const auto parsed = tryParseJson(value.get<QString>());
    if (parsed && (parsed->is_object() || parsed->is_array())) return nlohmann::json::parse(parsed->dump());
  }
  // Recursing into members lets a whole row be compared, since its text columns are decoded on the
  // way. Arrays are not walked, so strings inside them are compared as they stand.
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = unordered(*it);
    return out;
  }
  // Going through text changes the type to nlohmann::json, which keeps object members sorted by
  // key. After that {"b":1,"a":2} equals {"a":2,"b":1}, while the order of array elements still
  // counts.
  return nlohmann::json::parse(value.dump());
}

// A wire map of default settings with some columns replaced.
Json wireWith(const Json& columns) {
  Json wire = clinicSettingsWireMap(settingsOf());
  // A replaced column keeps its place in the row. The value goes in as given, so a text column
  // such as procedure_catalog has to be passed as a string and not as an object.
  for (auto it = columns.begin(); it != columns.end(); ++it) wire[it.key()] = *it;
  return wire;
}

TEST(ClinicSettingsWireMap, HasTheThirtyEightColumnsInRowOrderWithBackendNames) {
  ClinicSettings s = settingsOf();
  s.operatories = {QStringLiteral("A"), QStringLiteral("B")};
  // The days are out of order on purpose: the wire map writes them in list order, giving "6,1".
  // Sorting days belongs to the merge, not to this encoding.
  s.workingDays = {6, 1};
  // Listed b before a, yet expected with a first, because colour keys are encoded in sorted order.
  s.toothStatusColors = {{QStringLiteral("b"), QStringLiteral("#2")}, {QStringLiteral("a"), QStringLiteral("#1")}};
  const Json wire = clinicSettingsWireMap(s);
  // An assertion that stops the test, so that the first and last members are only read from a row
  // of the expected size.
  ASSERT_EQ(wire.size(), 38u);
  EXPECT_EQ(wire.begin().key(), "clinic_name");
  EXPECT_EQ((--wire.end()).key(), "follow_up_paused_until");
  EXPECT_FALSE(wire.contains("id"));
  EXPECT_EQ(wire["operatories_csv"], "A,B");
  EXPECT_EQ(wire["working_days_csv"], "6,1");
  EXPECT_EQ(wire["tooth_status_colors"], R"({"a":"#1","b":"#2"})");
  EXPECT_EQ(wire["procedure_catalog"], "{}");
  // Unset optional columns are present as null, which differs from both an empty text and a
  // missing column.
  for (const char* key : {"public_booking_slug", "brand_color", "logo_url", "document_logo_url", "default_locale",
                          "default_timezone", "follow_up_paused_until"})
    EXPECT_TRUE(wire[key].is_null()) << key;
}

TEST(ClinicSettingsWireMap, ColourMapKeysFollowUtf16OrderNotCollation) {
  // U+FF21 sorts before U+1F600 in UTF-16 (the emoji is a surrogate pair, D83D...), after it in code points.
  const QString wide = QString::fromUtf8("\xEF\xBC\xA1");
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString text = encodeColorMap(
      {{emoji, QStringLiteral("x")}, {wide, QStringLiteral("y")}, {QStringLiteral("B"), QStringLiteral("z")}});
  // The first code units decide the order: B is 0042, the emoji starts with D83D and the wide
  // letter is FF21. The values are lower case, so searching for B finds the key.
  EXPECT_LT(text.indexOf(u"B"), text.indexOf(emoji));
  EXPECT_LT(text.indexOf(emoji), text.indexOf(wide));
}

TEST(ClinicSettingsWrite, PlainColumnsTravelOnlyWhenChanged) {
  const ClinicSettings base = settingsOf();
  // No difference gives an empty object, without even an empty merge_patch member.
  EXPECT_TRUE(clinicSettingsWrite(base, base).empty());

  ClinicSettings named = base;
  named.clinicName = QStringLiteral("لبخند");
  EXPECT_EQ(clinicSettingsWrite(base, named), settingsJson(R"({"clinic_name":"لبخند"})"));

  ClinicSettings later = base;
  // The four hour columns travel as a group. Only the end hour changes here, but the write also
  // carries the start 8 and both break hours 0 from the next settings.
  later.dayEndHour = 20;
  EXPECT_EQ(clinicSettingsWrite(base, later),
            settingsJson(R"({"day_start_hour":8,"day_end_hour":20,"break_start_hour":0,"break_end_hour":0})"));

  ClinicSettings cleared = base;
  cleared.brandColor = QStringLiteral("#112233");
  // The arguments are swapped, so the colour goes from set to unset. The write must say null,
  // because a column left out of a write means that it did not change.
  EXPECT_EQ(clinicSettingsWrite(cleared, base), settingsJson(R"({"brand_color":null})"));
}

TEST(ClinicSettingsWrite, MergedColumnsTravelAsOperations) {
  struct Case {
    const char* name;
    // Applied to the defaults to give the state the edit starts from.
    std::function<void(ClinicSettings&)> base;
    // Applied to a copy of the finished base, so it only needs to state what the edit changes.
    std::function<void(ClinicSettings&)> next;
    const char* patch;  // the expected merge_patch; "" for none
  };
  // A value back at its default is sent as null, as with staleMonths going from 24 to 12. A zero
  // fee counts as no fee: 120 to 0 sends null, while adding or dropping a zero sends nothing. For
  // onboarding, done_add lists only the new steps, so ["fees"] to ["team","fees"] sends "team".
  // Dropping insurance sends false, but dropping wizard sends nothing, as that flag is never
  // withdrawn.
  const Case cases[] = {
      {"working day added",
       [](ClinicSettings& s) {
         // Days 1 to 5 are in both lists, so only 6 travels, as the text "6". Both lists of the
         // operation are present even when one is empty.
         s.workingDays = {1, 2, 3, 4, 5};
       },
       [](ClinicSettings& s) { s.workingDays = {1, 2, 3, 4, 5, 6}; },
       R"({"working_days_csv":{"add":["6"],"remove":[]}})"},
      {"working days reordered",
       [](ClinicSettings& s) {
         // The same days in another order are the same set, so there is nothing to add or remove
         // and no operation is sent.
         s.workingDays = {1, 2};
       },
       [](ClinicSettings& s) {
         s.workingDays = {2, 1};
       },
       ""},
      {"muted kinds",
       [](ClinicSettings& s) {
         // From b,c to a,b: b is common to both and is not mentioned, a is added and c is removed.
         s.mutedAlertKinds = {"b", "c"};
       },
       [](ClinicSettings& s) {
         s.mutedAlertKinds = {"a", "b"};
       },
       R"({"muted_alert_kinds_csv":{"add":["a"],"remove":["c"]}})"},
      {"colour removed",
       [](ClinicSettings& s) {
         // Removing a key has to be spelled out as null, since the merge leaves unmentioned keys
         // as stored.
         s.toothStatusColors = {{"COMPLETED", "#1"}};
       },
       [](ClinicSettings& s) { s.toothStatusColors.clear(); }, R"({"tooth_status_colors":{"COMPLETED":null}})"},
      {"colour changed and added",
       [](ClinicSettings& s) {
         s.visitStatusColors = {{"arrived", "#1"}};
       },
       [](ClinicSettings& s) {
         s.visitStatusColors = {{"arrived", "#2"}, {"seated", "#3"}};
       },
       R"({"visit_status_colors":{"arrived":"#2","seated":"#3"}})"},
      {"interview back to default", [](ClinicSettings& s) { s.interview.staleMonths = 24; },
       [](ClinicSettings& s) { s.interview.staleMonths = 12; }, R"({"interview_json":{"staleMonths":null}})"},
      {"catalog fee to zero", [](ClinicSettings& s) { s.procedureCatalogJson = R"({"fees":{"D1":120}})"; },
       [](ClinicSettings& s) { s.procedureCatalogJson = R"({"fees":{"D1":0}})"; },
       R"({"procedure_catalog":{"fees":{"D1":null}}})"},
      {"catalog zero fee added", [](ClinicSettings&) {},
       [](ClinicSettings& s) { s.procedureCatalogJson = R"({"fees":{"D1":0}})"; }, ""},
      {"catalog zero fee dropped", [](ClinicSettings& s) { s.procedureCatalogJson = R"({"fees":{"D1":0}})"; },
       [](ClinicSettings& s) { s.procedureCatalogJson = "{}"; }, ""},
      {"catalog fee 1 equals 1.0", [](ClinicSettings& s) { s.procedureCatalogJson = R"({"fees":{"D1":1}})"; },
       [](ClinicSettings& s) { s.procedureCatalogJson = R"({"fees":{"D1":1.0}})"; }, ""},
      {"custom unchanged",
       [](ClinicSettings& s) { s.procedureCatalogJson = R"({"custom":[{"code":"X1","name":"Bleach"}]})"; },
       [](ClinicSettings& s) { s.procedureCatalogJson = R"({"custom":[{"name":"Bleach","code":"X1"}]})"; }, ""},
      {"custom removed and renamed",
       [](ClinicSettings& s) {
         // Own services are keyed by code. X1 is renamed, and its entry carries the unchanged fee
         // 5 as well as the new name, without repeating the code. X2 is gone from the next
         // settings, so it becomes null.
         s.procedureCatalogJson = R"({"custom":[{"code":"X1","name":"A","fee":5},{"code":"X2","name":"B"}]})";
       },
       [](ClinicSettings& s) { s.procedureCatalogJson = R"({"custom":[{"code":"X1","name":"A2","fee":5}]})"; },
       R"({"procedure_catalog":{"custom":{"X1":{"name":"A2","fee":5},"X2":null}}})"},
      {"onboarding grows", [](ClinicSettings& s) { s.onboardingJson = R"({"done":["fees"],"insurance":true})"; },
       [](ClinicSettings& s) { s.onboardingJson = R"({"done":["team","fees"],"wizard":true,"focus":["b","a"]})"; },
       R"({"onboarding_json":{"done_add":["team"],"wizard":true,"focus":["b","a"],"insurance":false}})"},
      {"onboarding never asks to undo the wizard", [](ClinicSettings& s) { s.onboardingJson = R"({"wizard":true})"; },
       [](ClinicSettings& s) { s.onboardingJson = "{}"; }, ""},
      {"reminder greeting removed", [](ClinicSettings& s) { s.reminderEmail.greeting = "Hi"; },
       [](ClinicSettings& s) { s.reminderEmail.greeting.clear(); }, R"({"reminder_email_json":{"greeting":null}})"},
  };
  for (const Case& c : cases) {
    ClinicSettings base = settingsOf();
    c.base(base);
    // Starting from the base means any column the case does not touch is equal on both sides and
    // stays out of the write.
    ClinicSettings next = base;
    c.next(next);
    const Json write = clinicSettingsWrite(base, next);
    if (*c.patch == '\0') {
      EXPECT_FALSE(write.contains("merge_patch")) << c.name << ": " << write.dump();
    } else {
      // Stops the test when the member is missing, because the next line indexes a const object,
      // which requires the key to exist.
      ASSERT_TRUE(write.contains("merge_patch")) << c.name;
      EXPECT_EQ(write["merge_patch"], settingsJson(c.patch)) << c.name << ": " << write.dump();
    }
    // Checked for every case: the write names settings columns only and leaves out the row's
    // identity and bookkeeping columns.
    for (const char* key : {"id", "clinic_id", "updated_at", "deleted"}) EXPECT_FALSE(write.contains(key)) << c.name;
  }
}

// Covers the receiving side: each case applies one write to one row and looks at a single column
// of the result.
TEST(ApplySettingsPatch, EachOperationKindMerges) {
  struct Case {
    const char* name;
    const char* row;    // columns of the stored row over the defaults
    const char* write;  // the write applied
    const char* column;
    const char* expected;
  };
  const Case cases[] = {
      {"plain column", R"({"clinic_name":"a"})", R"({"clinic_name":"b","id":"x","updated_at":"y"})", "clinic_name",
       "b"},
      {"slug cleared", R"({"public_booking_slug":"smile"})", R"({"public_booking_slug":null})", "public_booking_slug",
       "null"},
      {"set add in numeric order", R"({"working_days_csv":"2,1"})",
       R"({"merge_patch":{"working_days_csv":{"add":[" 10 "],"remove":[]}}})", "working_days_csv", "1,2,10"},
      {"set removes every day: kept", R"({"working_days_csv":"1,2"})",
       R"({"merge_patch":{"working_days_csv":{"add":[],"remove":["1","2"]}}})", "working_days_csv", "1,2"},
      {"muted kinds may empty", R"({"muted_alert_kinds_csv":"x"})",
       R"({"merge_patch":{"muted_alert_kinds_csv":{"add":[],"remove":["x"]}}})", "muted_alert_kinds_csv", ""},
      {"muted kinds by text", R"({"muted_alert_kinds_csv":"b,a"})",
       R"({"merge_patch":{"muted_alert_kinds_csv":{"add":["10","9"],"remove":[]}}})", "muted_alert_kinds_csv",
       "10,9,a,b"},
      {"added and removed ends present", R"({"working_days_csv":"1"})",
       R"({"merge_patch":{"working_days_csv":{"add":["2"],"remove":["2"]}}})", "working_days_csv", "1,2"},
      {"trim takes only four ends", R"({"muted_alert_kinds_csv":"\u00a0x"})",
       R"({"merge_patch":{"muted_alert_kinds_csv":{"add":["\tx\r\n"],"remove":[]}}})", "muted_alert_kinds_csv",
       "x,\u00a0x"},
      {"colour removed, other kept", R"({"tooth_status_colors":"{\"COMPLETED\":\"#1\",\"PLANNED\":\"#2\"}"})",
       R"({"merge_patch":{"tooth_status_colors":{"COMPLETED":null}}})", "tooth_status_colors", R"({"PLANNED":"#2"})"},
      {"map op not an object", R"({"visit_status_colors":"{\"a\":\"#1\"}"})",
       R"({"merge_patch":{"visit_status_colors":[1]}})", "visit_status_colors", R"({"a":"#1"})"},
      {"fee set and removed", R"({"procedure_catalog":"{\"fees\":{\"D1\":100,\"D2\":50}}"})",
       R"({"merge_patch":{"procedure_catalog":{"fees":{"D1":null,"D3":70}}}})", "procedure_catalog",
       R"({"fees":{"D2":50,"D3":70}})"},
      {"custom merged over stored, new appended in code order",
       R"({"procedure_catalog":"{\"custom\":[{\"code\":\"X1\",\"name\":\"A\",\"fee\":5},{\"code\":\"X2\"},{\"name\":\"no code\"}]}"})",
       R"({"merge_patch":{"procedure_catalog":{"custom":{"X1":{"name":"A2"},"X2":null,"Z9":{"name":"Z"},"X5":{"name":"X"}}}}})",
       "procedure_catalog",
       R"({"custom":[{"code":"X1","name":"A2","fee":5},{"name":"no code"},{"name":"X","code":"X5"},{"name":"Z","code":"Z9"}]})"},
      {"onboarding merged", R"({"onboarding_json":"{\"done\":[\"team\"],\"insurance\":true,\"focus\":[\"x\"]}"})",
       R"({"merge_patch":{"onboarding_json":{"done_add":["fees"],"wizard":true,"focus":[],"insurance":false}}})",
       "onboarding_json", R"({"done":["fees","team"],"wizard":true})"},
      {"backstop restores a plain onboarding write", R"({"onboarding_json":"{\"wizard\":true,\"done\":[\"team\"]}"})",
       R"({"onboarding_json":"{\"done\":[\"fees\"]}"})", "onboarding_json",
       R"({"done":["fees","team"],"wizard":true})"},
      {"backstop keeps an unreadable after", R"({"onboarding_json":"{\"wizard\":true}"})",
       R"({"onboarding_json":"oops"})", "onboarding_json", "oops"},
      {"patch not an object: plain members only", R"({"clinic_city":"a","working_days_csv":"1"})",
       R"({"clinic_city":"b","merge_patch":"nope"})", "clinic_city", "b"},
  };
  for (const Case& c : cases) {
    const Json row = wireWith(settingsJson(c.row));
    const Json write = settingsJson(c.write);
    const Json once = applySettingsPatch(row, write);
    const Json& got = once[c.column];
    const QString expected = QString::fromUtf8(c.expected);
    // The text null in the table stands for JSON null, because the expected column holds plain
    // text. Otherwise both sides go through unordered, which ignores member order in JSON texts
    // but still compares lists such as "1,2,10" exactly.
    if (expected == u"null") EXPECT_TRUE(got.is_null()) << c.name;
    else EXPECT_EQ(unordered(got), unordered(Json(expected))) << c.name << ": " << got.dump();
    // Repeating a write must leave the row as the first pass did, so a write that arrives twice
    // does no harm. This comparison is on the whole row, not only on the column of the case.
    EXPECT_EQ(applySettingsPatch(once, write), once) << c.name << ": twice differs from once";
    // The first case sends an id along with the new name. The row has no such column, and the
    // write must not bring one in.
    EXPECT_FALSE(once.contains("id")) << c.name;
    EXPECT_FALSE(once.contains("merge_patch")) << c.name;
  }
  // Neither argument is modified.
  const Json row = wireWith(settingsJson(R"({"clinic_name":"a"})"));
  // Kept to compare with the row after the call, whose result is discarded on purpose.
  const Json copy = row;
  (void)applySettingsPatch(row, settingsJson(R"({"clinic_name":"b"})"));
  EXPECT_EQ(row, copy);
}

// The first argument is the text about to be stored and the second is the text it replaces.
// Finished steps and the wizard flag of the old text are carried into the new one.
TEST(OnboardingBackstop, ProgressNeverGoesBackwards) {
  // With done ["b"] over ["a"] the result is the sorted union ["a","b"]. A new text that is not an
  // object, such as "[]", is returned as it is, and an old text that cannot be read adds nothing.
  const struct {
    const char* after;
    const char* before;
    const char* expected;
  } cases[] = {
      {R"({"done":["a"]})", R"({"done":["a"]})", R"({"done":["a"]})"},
      {"{}", R"({"wizard":true})", R"({"wizard":true})"},
      {R"({"done":["b"]})", R"({"done":["a"]})", R"({"done":["a","b"]})"},
      {R"({"done":["a","b"],"focus":["z"]})", R"({"done":["a"]})", R"({"done":["a","b"],"focus":["z"]})"},
      {"[]", R"({"wizard":true})", "[]"},
      {R"({"x":1})", "not json", R"({"x":1})"},
  };
  // Compares exact text and not just content, so member order and spacing count here.
  for (const auto& c : cases)
    EXPECT_EQ(onboardingBackstop(QString::fromUtf8(c.after), QString::fromUtf8(c.before)),
              QString::fromUtf8(c.expected))
        << c.after << " over " << c.before;
}

TEST(DiffClinicSettings, ComparesByContent) {
  ClinicSettings a = settingsOf();
  a.workingDays = {1, 2, 3};
  a.operatories = {QStringLiteral("A"), QStringLiteral("B")};
  a.procedureCatalogJson = R"({"fees":{"D1":1,"D2":2}})";
  ClinicSettings b = a;
  // Days compare as a set: 3,1,2,2 holds the same days as 1,2,3, so neither the order nor the
  // repeated 2 counts as a change.
  b.workingDays = {3, 1, 2, 2};
  // The catalogue is compared after decoding, so swapped members and 2.0 in place of 2 are no
  // difference.
  b.procedureCatalogJson = R"({"fees":{"D2":2.0,"D1":1}})";
  EXPECT_TRUE(diffClinicSettings(a, b).empty());
  // Unlike the working days, the order of operatories is content. The difference reports the
  // column's full new text, "B,A".
  b.operatories = {QStringLiteral("B"), QStringLiteral("A")};
  b.reminderLeadDays = 3;
  EXPECT_EQ(diffClinicSettings(a, b), settingsJson(R"({"operatories_csv":"B,A","reminder_lead_days":3})"));
}

// Two devices change different parts of the same row from the same base;
// whichever write the row takes first, it ends the same.
TEST(ApplySettingsPatch, WritesOfDifferentPartsCommute) {
  // A fixed seed repeats the same 200 rounds in each run, so a failing round number can be
  // reproduced. Adding or moving a draw changes the data of everything drawn after it.
  QRandomGenerator random(4501);
  const QStringList statuses{"PLANNED", "COMPLETED", "EXISTING", "MISSING", "CARIES", "CROWN"};
  const QStringList codes{"D0120", "D1110", "D2391", "D2740", "D3310", "D7140"};
  for (int round = 0; round < 200; ++round) {
    ClinicSettings base = settingsOf();
    // Day 7 stays: a merge never empties the working days, which would make the order matter.
    for (int day = 1; day <= 6; ++day)
      if (random.bounded(2)) base.workingDays << day;
    base.workingDays << 7;
    Json fees = Json::object();
    // Starting fees run from 1 to 499, as the upper bound is exclusive. Zero is kept out here
    // because it would count as no fee.
    for (const QString& code : codes)
      if (random.bounded(2)) fees[code.toStdString()] = random.bounded(1, 500);
    base.procedureCatalogJson = toJsonText(Json{{"fees", fees}});
    for (const QString& status : statuses)
      if (random.bounded(2)) base.toothStatusColors[status] = QStringLiteral("#%1").arg(random.bounded(999));

    // Each device owns every other status, day and code.
    auto edit = [&](int side) {
      ClinicSettings next = base;
      // Side 0 takes indexes 0, 2 and 4, side 1 takes 1, 3 and 5. The two writes therefore never
      // name the same status, which is what allows them to commute.
      for (int i = side; i < statuses.size(); i += 2) {
        // One status in three is removed, which does nothing if it was not set. Half of the others
        // get a new colour and the rest stay as they are.
        if (random.bounded(3) == 0) next.toothStatusColors.remove(statuses[i]);
        else if (random.bounded(2))
          next.toothStatusColors[statuses[i]] = QStringLiteral("#%1").arg(random.bounded(999));
      }
      // Side 0 owns days 1, 3 and 5, side 1 owns 2, 4 and 6. Neither reaches day 7.
      for (int day = 1 + side; day <= 6; day += 2) {
        if (!random.bounded(2)) continue;
        // A chosen day is toggled, so both additions and removals occur. New days go to the end of
        // the list, which is fine because the comparison treats days as a set.
        if (next.workingDays.contains(day)) next.workingDays.removeAll(day);
        else next.workingDays << day;
      }
      Json nextFees = fees;
      for (int i = side; i < codes.size(); i += 2) {
        // 0 drops the fee, 1 sets a new one and 2 leaves it alone. The new fee may be 0, which
        // covers the case where a zero stands for removal.
        const int roll = int(random.bounded(3));
        if (roll == 0) nextFees.erase(codes[i].toStdString());
        else if (roll == 1) nextFees[codes[i].toStdString()] = random.bounded(0, 500);
      }
      next.procedureCatalogJson = toJsonText(Json{{"fees", nextFees}});
      // Each side compares with the shared base and not with the other side's result, as two
      // devices that have not seen each other's edit would.
      return clinicSettingsWrite(base, next);
    };
    const Json writeA = edit(0);
    const Json writeB = edit(1);
    const Json row = clinicSettingsWireMap(base);
    const Json ab = applySettingsPatch(applySettingsPatch(row, writeA), writeB);
    const Json ba = applySettingsPatch(applySettingsPatch(row, writeB), writeA);
    // Texts may order their members differently; what they hold agrees.
    EXPECT_EQ(unordered(ab), unordered(ba)) << "round " << round << "\nA " << writeA.dump() << "\nB " << writeB.dump();
    // B was the last write applied, so applying it again must change nothing, even with A's edits
    // in the row.
    EXPECT_EQ(applySettingsPatch(ab, writeB), ab) << "round " << round;
  }
}

// A run of writes applied at once holds the catalogue decoded between writes;
// the row must come out exactly as the writes applied one by one give it.
TEST(ApplySettingsPatch, ARunOfWritesGivesWhatOneByOneGives) {
  struct Case {
    const char* name;
    // Goes into the row as text, so it may also be something that is not JSON.
    const char* catalog;  // the stored catalogue text
    std::vector<const char*> writes;
  };
  // The second case guards against a stale decoded copy: after D1 is set to 90, a plain write
  // replaces the catalogue with empty fees, so the next merge must yield only D3 and not bring D1
  // back. The cases with "not json" check that text which cannot be decoded is treated alike on
  // both paths, whether an operation is malformed, valid or absent. An empty run must return the
  // row itself.
  const Case cases[] = {
      {"fees then services",
       R"({"fees":{"D1":80},"custom":[{"code":"X1","name":"a"}]})",
       {R"({"merge_patch":{"procedure_catalog":{"fees":{"D1":90}}}})",
        R"({"merge_patch":{"procedure_catalog":{"custom":{"X2":{"name":"b"}}}}})",
        R"({"merge_patch":{"procedure_catalog":{"fees":{"D1":null,"D2":5}}}})"}},
      {"a whole catalogue between merges",
       R"({"fees":{"D1":80}})",
       {R"({"merge_patch":{"procedure_catalog":{"fees":{"D1":90}}}})", R"({"procedure_catalog":"{\"fees\":{}}"})",
        R"({"merge_patch":{"procedure_catalog":{"fees":{"D3":7}}}})"}},
      {"a catalogue that is no JSON",
       "not json",
       {R"({"merge_patch":{"procedure_catalog":"not an op"}})",
        R"({"merge_patch":{"procedure_catalog":{"fees":{"D1":1}}}})"}},
      {"no catalogue operation",
       "not json",
       {R"({"clinic_name":"b"})", R"({"merge_patch":{"onboarding_json":{"wizard":true}}})"}},
      {"other columns between",
       R"({"fees":{}})",
       {R"({"merge_patch":{"procedure_catalog":{"fees":{"D1":1}},"working_days_csv":{"add":["3"],"remove":[]}}})",
        R"({"clinic_name":"c","merge_patch":{"tooth_status_colors":{"caries":"#f00"}}})"}},
      {"no writes", R"({"fees":{"D1":80}})", {}},
  };
  for (const Case& c : cases) {
    const Json row = wireWith(Json{{"procedure_catalog", c.catalog}});
    std::vector<Json> writes;
    Json oneByOne = row;
    for (const char* w : c.writes) {
      writes.push_back(settingsJson(w));
      // Each step starts from the previous result, so every write encodes and decodes the
      // catalogue anew. That makes this the reference for the batched call.
      oneByOne = applySettingsPatch(oneByOne, writes.back());
    }
    // The dumps are compared, so member order must match too. This is stricter than the commuting
    // test, which allows order to differ.
    EXPECT_EQ(applySettingsPatches(row, writes).dump(), oneByOne.dump()) << c.name;
  }
}

}  // namespace
}  // namespace qiv
