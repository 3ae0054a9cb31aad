/*
 * Runs toldSafety over a table: a row gives the picture on file, the intake forms and some
 * interview items, and lists the facts that should come back. The helpers build everything for
 * patient "p1" in January 2026, so day numbers alone decide what is newer. tfLine flattens each
 * returned fact to a string, which lets a row compare attribute, allergies, medicines, boxes,
 * pregnancy and source item at once.
 */
#include "domain/prescriptions/rx_interview_facts.h"

#include "domain/interview/interview_records.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// One told fact of interview "i1" (or the one named), recorded on a January day.
struct TfItem {
  // The rows fill these members by position, so their order matters: a row that sets an id must
  // also spell out day, value, source, filed and interview.
  const char* attr;
  const char* text = "";
  int day = 10;
  Json value = Json::object();
  ItemSource source = ItemSource::patient;
  bool filed = false;
  const char* interview = "i1";
  // Null lets tfItem number the item by its place in the row; only the repeated-allergy row names
  // its items, to show which of the two survives.
  const char* id = nullptr;
};

InterviewItem tfItem(const TfItem& t, int n) {
  InterviewItem i;
  i.id = t.id ? QString::fromUtf8(t.id) : QStringLiteral("item-%1").arg(n);
  i.interviewId = QString::fromUtf8(t.interview);
  i.patientId = QStringLiteral("p1");
  i.attr = QString::fromUtf8(t.attr);
  i.text = QString::fromUtf8(t.text);
  i.value = t.value;
  i.source = t.source;
  if (t.filed) i.filedTo = QStringLiteral("chart.allergies");
  i.recordedAt = DateTime::utc(2026, 1, t.day);
  return i;
}

Interview tfInterview(const char* id, bool erased = false) {
  Interview v;
  v.id = QString::fromUtf8(id);
  v.patientId = QStringLiteral("p1");
  // This flag alone makes an interview erased, and the row using it expects nothing from that
  // interview's items.
  if (erased) v.flags = {QStringLiteral("tombstone")};
  return v;
}

IntakeForm tfForm(int day, const char* medications, bool pregnant = false) {
  IntakeForm f;
  // The id comes from the day, so two forms in one row need different days to stay distinct.
  f.id = QStringLiteral("form-%1").arg(day);
  f.patientId = QStringLiteral("p1");
  f.status = QStringLiteral("completed");
  f.medications = QString::fromUtf8(medications);
  f.isPregnant = pregnant;
  f.createdAt = DateTime::utc(2026, 1, day);
  return f;
}

// What a told fact adds, in one line: "attr: allergies / medicines / boxes / pregnant @item".
QString tfLine(const ToldSafety& t) {
  // Empty parts keep their separators: a lone allergy reads "penicillin /  /  @item-0". In the
  // blood thinner row, "Blood thinners" is therefore the medicine and "anticoagulants" the box.
  return t.attribute + QStringLiteral(": ") + t.safety.allergies.join(u',') + QStringLiteral(" / ") +
         t.safety.medications.join(u',') + QStringLiteral(" / ") + t.safety.boxes.join(u',') +
         (t.safety.pregnant ? QStringLiteral(" / pregnant") : QString()) + QStringLiteral(" @") + t.itemId;
}

TEST(RxInterviewFactsTest, OnlyWhatThePatientToldBeyondTheRecordIsTold) {
  const auto choice = [](const char* c) { return Json{{"choice", c}}; };
  RxPatientSafety sulfaOnFile;
  sulfaOnFile.allergies = {QStringLiteral("Sulfa drugs")};
  RxPatientSafety pregnantOnFile;
  pregnantOnFile.pregnant = true;
  RxPatientSafety bleedingTicked;
  bleedingTicked.boxes = {QStringLiteral("bleeding")};
  const struct {
    const char* name;
    std::vector<TfItem> items;
    QStringList told;
    RxPatientSafety file = {};
    // A form hides a told fact only if its answer changed after the telling. With warfarin told on
    // day 10, "ibuprofen" on day 5 and "ibuprofen, metformin" on day 12 hide it; " Ibuprofen " on
    // day 12 does not, as case and outer spaces are no change.
    QList<IntakeForm> forms = {};
    bool erased = false;
  } cases[] = {
      {"an allergy the file lacks", {{"allergy.current", "penicillin"}}, {"allergy.current: penicillin /  /  @item-0"}},
      {"an allergy the file already says", {{"allergy.current", "sulfa"}}, {}, sulfaOnFile},
      {"an erased interview's rows", {{"allergy.current", "penicillin"}}, {}, {}, {}, true},
      {"entered by the dentist", {{"allergy.current", "penicillin", 10, {}, ItemSource::dentist}}, {}},
      {"from the record", {{"allergy.current", "penicillin", 10, {}, ItemSource::record}}, {}},
      {"already filed", {{"allergy.current", "penicillin", 10, {}, ItemSource::patient, true}}, {}},
      {"told the same again: the later one",
       {{"allergy.current", "penicillin", 10, {}, ItemSource::patient, false, "i1", "early"},
        {"allergy.current", "Penicillin", 12, {}, ItemSource::patient, false, "i2", "late"}},
       {"allergy.current: Penicillin /  /  @late"}},
      {"a medicine told after the intake's medicines answer",
       {{"med.current", "warfarin 5 mg", 10}},
       {"med.current:  / warfarin 5 mg /  @item-0"},
       {},
       {tfForm(5, "ibuprofen")}},
      {"a newer medicines answer on the intake hides an older told medicine",
       {{"med.current", "warfarin 5 mg", 10}},
       {},
       {},
       {tfForm(5, "ibuprofen"), tfForm(12, "ibuprofen, metformin")}},
      {"an unchanged answer on a newer form keeps the told medicine",
       {{"med.current", "warfarin 5 mg", 10}},
       {"med.current:  / warfarin 5 mg /  @item-0"},
       {},
       {tfForm(5, "ibuprofen"), tfForm(12, " Ibuprofen ")}},
      {"pregnant", {{"preg.status", "", 10, choice("pregnant")}}, {"preg.status:  /  /  / pregnant @item-0"}},
      {"maybe pregnant", {{"preg.status", "", 10, choice("maybe")}}, {"preg.status:  /  /  / pregnant @item-0"}},
      {"breastfeeding", {{"preg.status", "I am pregnant", 10, choice("breastfeeding")}}, {}},
      {"neither", {{"preg.status", "", 10, choice("neither")}}, {}},
      {"no known choice: the words say it",
       {{"preg.status", "pregnant, 12 weeks", 10}},
       {"preg.status:  /  /  / pregnant @item-0"}},
      {"pregnant and the file says so", {{"preg.status", "", 10, choice("pregnant")}}, {}, pregnantOnFile},
      {"the intake changed the pregnancy answer after it was told",
       {{"preg.status", "", 10, choice("pregnant")}},
       {},
       {},
       {tfForm(5, "", true), tfForm(12, "", false)}},
      {"a told blood thinner",
       {{"med.anticoag", "", 10, choice("yes")}},
       {"med.anticoag:  / Blood thinners / anticoagulants @item-0"}},
      {"a bleeding gate the form did not tick",
       {{"cond.bleeding", "", 10, choice("yes")}},
       {"cond.bleeding:  /  / bleeding @item-0"}},
      {"a bleeding gate the form ticked", {{"cond.bleeding", "", 10, choice("yes")}}, {}, bleedingTicked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<InterviewItem> items;
    // The size is read before the push, so the first item is "item-0".
    for (const TfItem& t : c.items) items.push_back(tfItem(t, static_cast<int>(items.size())));
    // Both interviews exist in every row, but the erased flag touches only "i1".
    const std::vector<Interview> interviews{tfInterview("i1", c.erased), tfInterview("i2")};
    QStringList lines;
    for (const ToldSafety& t : toldSafety(false, c.file, c.forms, interviews, items)) lines.append(tfLine(t));
    // Order counts, and an empty expected list means that no fact at all may come back.
    EXPECT_EQ(lines, c.told);
  }
}

}  // namespace
}  // namespace qiv
