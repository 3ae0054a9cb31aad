/*
 * Exercises the code that turns a day's finished work into take-home care lines and result chases,
 * and then into a printed sheet. The write tests run a loop: set rows, ask for the writes, save
 * them back by id, change a row and ask again, so later expectations depend on earlier saves. A
 * write is a difference from the stored rows, which is why an empty list means that nothing needs
 * to change. The sheet tests skip that loop and hand their own rows or catalog groups straight to
 * the sheet functions.
 */
#include "domain/wrapup/care_templates.h"

#include "domain/entities/visit_record.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"
#include "support/unreviewed_rulebook.h"

#include <gtest/gtest.h>

namespace qiv {
namespace care_test {

// The two groups are matched differently: extraction by procedure category, biopsy by the exact
// code D7286. Biopsy alone sets result, so it is the group that yields a chase besides its care
// line. Line order counts too: gauze is expected with ord 0 and swell with ord 1.
WrapupCatalog careCatalog(bool careSigned = true) {
  WrapupCatalog catalog;
  catalog.careGroups = {{.id = QStringLiteral("extraction"),
                         .categories = {QStringLiteral("surgery")},
                         .titleFa = QStringLiteral("کشیدن"),
                         .titleEn = QStringLiteral("Extraction"),
                         .lines = {{QStringLiteral("gauze"), QStringLiteral("instruction"),
                                    QStringLiteral("گاز را گاز بگیرید"), QStringLiteral("Bite on the gauze")},
                                   {QStringLiteral("swell"), QStringLiteral("expectation"),
                                    QStringLiteral("تورم طبیعی است"), QStringLiteral("Some swelling is normal")}}},
                        {.id = QStringLiteral("biopsy"),
                         .codes = {QStringLiteral("D7286")},
                         .titleFa = QStringLiteral("نمونه‌برداری"),
                         .titleEn = QStringLiteral("Biopsy"),
                         .result = true,
                         .lines = {{QStringLiteral("rest"), QStringLiteral("instruction"),
                                    QStringLiteral("استراحت کنید"), QStringLiteral("Rest today")}}}};
  // Signing is a separate set of file keys, so an unsigned catalog still holds all its groups and
  // lines. A test can therefore tell "unsigned" apart from "empty".
  if (careSigned) catalog.signedFiles.insert(QStringLiteral("care"));
  return catalog;
}

// A row's procedure code is carried in its "proc:" link, which is how the catalog's codes and
// categories can be matched to it. Ids must differ within a test, because save() treats rows with
// equal ids as the same row.
ClinicalEntry work(const char* id, const char* code) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.kind = QStringLiteral("procedure");
  e.progress = QStringLiteral("done");
  e.links = {QStringLiteral("proc:") + QString::fromLatin1(code)};
  return e;
}

// The record id is part of every expected line id: changing "rec-9" here means changing lineId()
// as well.
VisitRecord careRecord() {
  VisitRecord r;
  r.id = QStringLiteral("rec-9");
  r.patientId = QStringLiteral("pat-9");
  return r;
}

// Holds every input of templateWrites in plain fields. Nothing is cached, so a test may change the
// catalog, facts, record or rows between calls and the next writes() sees the change.
struct Care {
  WrapupCatalog catalog = careCatalog();
  WrapupFacts facts;
  VisitRecord record = careRecord();
  QList<ClinicalEntry> rows;
  QList<ClinicalEntry> writes() const {
    return templateWrites(catalog, facts, ProcedureCatalog::builtIn(), record, rows);
  }
  // Saves the writes over the rows, as the screens do.
  void save() {
    // writes() is evaluated once and its list lives for the whole loop, so changing rows inside
    // the loop does not alter what is being saved.
    for (const ClinicalEntry& w : writes()) {
      // Matching by id lets a withdrawn or restored line replace its earlier row. Appending
      // instead would leave two rows with one id, and a following run would compare against both.
      auto it = std::find_if(rows.begin(), rows.end(), [&](const ClinicalEntry& r) { return r.id == w.id; });
      if (it == rows.end()) {
        rows.append(w);
      } else {
        *it = w;
      }
    }
  }
  const ClinicalEntry* find(const QString& id) const {
    for (const ClinicalEntry& r : rows)
      if (r.id == id) return &r;
    return nullptr;
  }
};

// Rebuilds the id expected on a template row; for extraction and gauze, wrapupId receives
// "rec-9/tpl/extraction/gauze". The id depends on record, group and line but not on the work row,
// so two extractions share one set of lines.
QString lineId(const char* group, const char* line) {
  return wrapupId(QStringLiteral("rec-9/tpl/") + QString::fromLatin1(group) + u'/' + QString::fromLatin1(line));
}

TEST(CareTemplatesTest, TodaysWorkAddsItsGroupsLinesOnceInThePatientsLanguage) {
  Care care;
  // The two language flags are set apart on purpose: the Persian text expected below can then come
  // from the patient's language alone, not from fa.
  care.facts.fa = false;
  care.facts.patientFa = true;
  // D7140 and D7210 both bring in the extraction group, while D2391 matches neither group. Three
  // work rows therefore give the two extraction lines and nothing else.
  care.rows = {work("w1", "D7140"), work("w2", "D7210"), work("w3", "D2391")};
  const QList<ClinicalEntry> writes = care.writes();
  ASSERT_EQ(writes.size(), 2) << "two extractions, one group";
  EXPECT_EQ(writes[0].id, lineId("extraction", "gauze"));
  EXPECT_EQ(writes[0].section, EntrySection::care);
  EXPECT_EQ(writes[0].source, EntrySource::template_);
  EXPECT_EQ(writes[0].kind, "instruction");
  EXPECT_EQ(writes[0].text, "گاز را گاز بگیرید");
  EXPECT_EQ(writes[0].ord, 0);
  // The cite names group and line. The sheet test further down relies on the same form to find a
  // filed row's catalog line again.
  EXPECT_EQ(writes[0].cites, QList<QString>{"tpl:extraction/gauze"});
  EXPECT_EQ(writes[0].recordId, "rec-9");
  EXPECT_EQ(writes[0].patientId, "pat-9");
  EXPECT_EQ(writes[1].ord, 1);
  care.save();
  EXPECT_TRUE(care.writes().isEmpty()) << "a second run writes nothing";
}

TEST(CareTemplatesTest, RowsAreWithdrawnAndRestoredButADentistsDeletionStands) {
  Care care;
  care.rows = {work("w1", "D7140")};
  // Saving appends the two care lines after the work row, so rows[0] is still the work; the steps
  // below switch it off and on by that index.
  care.save();
  // The dentist deletes the first care line by hand.
  for (ClinicalEntry& r : care.rows)
    if (r.id == lineId("extraction", "gauze")) {
      // Both flags are needed. A withdrawn row is deleted but not edited, so edited is what marks
      // this deletion as the dentist's and keeps the line from coming back.
      r.deleted = true;
      r.edited = true;
    }
  EXPECT_TRUE(care.writes().isEmpty());
  // The work goes: the unedited line is withdrawn, the edited one stays.
  care.rows[0].deleted = true;
  const QList<ClinicalEntry> withdrawn = care.writes();
  ASSERT_EQ(withdrawn.size(), 1);
  EXPECT_EQ(withdrawn[0].id, lineId("extraction", "swell"));
  EXPECT_TRUE(withdrawn[0].deleted);
  // A withdrawal has to leave edited unset; otherwise the row would look like a dentist's deletion
  // and could not be restored when the work returns.
  EXPECT_FALSE(withdrawn[0].edited);
  care.save();
  // The work comes back: only the withdrawn line returns.
  care.rows[0].deleted = false;
  const QList<ClinicalEntry> restored = care.writes();
  ASSERT_EQ(restored.size(), 1);
  EXPECT_EQ(restored[0].id, lineId("extraction", "swell"));
  EXPECT_FALSE(restored[0].deleted);
}

TEST(CareTemplatesTest, ResultChasesFollowTheirOwnRules) {
  Care care;
  care.facts.fa = true;
  care.rows = {work("b", "D7286")};
  QList<ClinicalEntry> writes = care.writes();
  ASSERT_EQ(writes.size(), 2);
  // This reference points into writes, so it must not be read after writes is assigned again
  // further down.
  const ClinicalEntry& chase = writes[0];
  EXPECT_EQ(chase.id, lineId("biopsy", "result"));
  EXPECT_TRUE(isResultChase(chase));
  EXPECT_EQ(chase.inDays, 14);
  EXPECT_EQ(chase.text, "پیگیری جواب نمونه (نمونه‌برداری)");
  // The care line still starts at 0 although the chase comes before it in the list: the chase
  // takes no place in the care order.
  EXPECT_EQ(writes[1].ord, 0);

  // An AI-proposed result follow-up holds the chase back only once confirmed.
  ClinicalEntry ai;
  ai.id = QStringLiteral("ai");
  ai.section = EntrySection::followUps;
  ai.kind = QStringLiteral("result");
  ai.source = EntrySource::wrapupAi;
  ai.status = QStringLiteral("proposed");
  // No chase has been saved yet, so holding it back shows as one write fewer: two while the AI row
  // is proposed, one (the care line) once it is confirmed.
  care.rows.append(ai);
  EXPECT_EQ(care.writes().size(), 2);
  care.rows.last().status = QStringLiteral("confirmed");
  EXPECT_EQ(care.writes().size(), 1);
  // A dentist's own one does so at once, and withdraws a chase written before.
  care.rows.removeLast();
  // Storing both the chase and the care line first means that the single write expected next can
  // only be the chase's withdrawal.
  care.save();
  ClinicalEntry own = ai;
  own.source = EntrySource::doctorManual;
  // The status stays proposed to show that a manual row counts by its source, where the AI row had
  // to be confirmed.
  own.status = QStringLiteral("proposed");
  care.rows.append(own);
  writes = care.writes();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].id, lineId("biopsy", "result"));
  EXPECT_TRUE(writes[0].deleted);

  Care between;
  between.record.kind = VisitRecordKind::between;
  between.rows = {work("b", "D7286")};
  EXPECT_EQ(between.writes().size(), 1) << "no chase between visits";
}

TEST(CareTemplatesTest, AnUnsignedCareFileLeavesCareRowsAloneButChasesResults) {
  // A named local lives until the test ends, so the refusal covers every call below; an unnamed
  // temporary would be gone after its own statement.
  test::UnreviewedRulebookScope refused(UnreviewedRulebook::refused);
  Care care;
  care.rows = {work("w1", "D7140")};
  // The catalog is still signed here, so the extraction lines do get stored. Without them the next
  // check would pass with nothing there to withdraw.
  care.save();
  care.catalog = careCatalog(false);
  care.rows[0].deleted = true;
  EXPECT_TRUE(care.writes().isEmpty()) << "care rows are not withdrawn";
  // Now the stored extraction lines have no work behind them and the biopsy line is due, yet the
  // one expected write is the chase: care rows are neither withdrawn nor added.
  care.rows[0] = work("b", "D7286");
  const QList<ClinicalEntry> writes = care.writes();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_TRUE(isResultChase(writes[0]));
  care.save();
  care.rows[0].deleted = true;
  ASSERT_EQ(care.writes().size(), 1);
  EXPECT_TRUE(care.writes()[0].deleted) << "the chase is withdrawn";
}

TEST(CareTemplatesTest, SheetAndTemplateLines) {
  auto careRow = [](const char* id, EntrySource source, int ord) {
    ClinicalEntry e;
    e.id = QString::fromLatin1(id);
    e.section = EntrySection::care;
    e.source = source;
    e.ord = ord;
    return e;
  };
  ClinicalEntry unconfirmed = careRow("u", EntrySource::doctorManual, 0);
  unconfirmed.status = QStringLiteral("proposed");
  ClinicalEntry voided = careRow("v", EntrySource::doctorManual, 0);
  // This addendum takes "v" off the sheet and is not printed itself, so neither id is in the
  // expected list.
  ClinicalEntry voiding = careRow("x", EntrySource::doctorManual, 9);
  voiding.addendumKind = AddendumKind::voided;
  voiding.addendumOf = QStringLiteral("v");
  // The order is mixed so that sorting shows. Source ranks first (manual, template, answer, AI)
  // and ord decides within a source: "man" with ord 1 precedes "ai" with ord 0, and "ans0"
  // precedes "ans".
  const QList<ClinicalEntry> rows = {careRow("ai", EntrySource::wrapupAi, 0),
                                     careRow("ans", EntrySource::doctorAnswer, 1),
                                     careRow("tpl2", EntrySource::template_, 2),
                                     careRow("man", EntrySource::doctorManual, 1),
                                     unconfirmed,
                                     voided,
                                     voiding,
                                     careRow("ans0", EntrySource::doctorAnswer, 0)};
  QList<QString> ids;
  for (const ClinicalEntry& e : careSheetLines(rows)) ids.append(e.id);
  EXPECT_EQ(ids, (QList<QString>{"man", "tpl2", "ans0", "ans", "ai"}));

  const WrapupCatalog catalog = careCatalog();
  EXPECT_TRUE(careTemplateLines({}, true).isEmpty());
  // Lines come out group by group in catalog order. Biopsy's result flag adds no line here, since
  // chases are not care lines.
  EXPECT_EQ(careTemplateLines(catalog.careGroups, false),
            (QList<CareSheetLine>{{"instruction", "Bite on the gauze"},
                                  {"expectation", "Some swelling is normal"},
                                  {"instruction", "Rest today"}}));
  EXPECT_EQ(careTemplateLines({catalog.careGroups[1]}, true), (QList<CareSheetLine>{{"instruction", "استراحت کنید"}}));
}

// The take-home sheet in the patient's language: the clinic's standard lines
// from the catalog in that language whatever language they were filed in,
// the reason to call among them; the dentist's own lines and edited
// standard ones as written; a standard line with no text in that language
// printed as filed and named.
struct SheetLanguageCase {
  // Also used as the suffix of the generated test name, so it must be unique and hold only
  // characters GoogleTest accepts there.
  const char* name;
  bool fa;
  QList<CareSheetLine> lines;
  QList<QString> withoutText;
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const SheetLanguageCase& c) { return out << c.name; }

class CareSheetLanguage : public ::testing::TestWithParam<SheetLanguageCase> {};

TEST_P(CareSheetLanguage, TheSheetIsInThePatientsLanguageWithEveryLine) {
  const SheetLanguageCase& c = GetParam();
  WrapupCatalog catalog = careCatalog();
  catalog.careGroups[0].lines.append({QStringLiteral("bleed"), QStringLiteral("call"),
                                      QStringLiteral("خونریزی که بند نیاید"),
                                      QStringLiteral("Bleeding that does not stop")});
  // The empty Persian text is the case of a missing translation: this line can be printed from the
  // catalog in English only.
  catalog.careGroups[0].lines.append(
      {QStringLiteral("ice"), QStringLiteral("instruction"), QString(), QStringLiteral("Ice the cheek")});
  // Builds a row as filed. Its text may be in either language, and the cite, not the text, ties it
  // to the catalog line.
  const auto standard = [](const char* line, const char* kind, const char* filed) {
    ClinicalEntry r;
    r.id = QString::fromLatin1(line);
    r.section = EntrySection::care;
    r.source = EntrySource::template_;
    r.status = QStringLiteral("confirmed");
    r.kind = QString::fromLatin1(kind);
    r.text = QString::fromUtf8(filed);
    r.cites = {QStringLiteral("tpl:extraction/") + QString::fromLatin1(line)};
    return r;
  };
  // Filed in Persian, the clinic's language.
  ClinicalEntry gauze = standard("gauze", "instruction", "گاز را گاز بگیرید");
  gauze.ord = 0;
  ClinicalEntry bleed = standard("bleed", "call", "خونریزی که بند نیاید");
  bleed.ord = 1;
  ClinicalEntry ice = standard("ice", "instruction", "Ice the cheek");
  ice.ord = 2;
  // The wording differs from both catalog texts of "swell", so a sheet that looked this row up
  // again would show at once.
  ClinicalEntry edited = standard("swell", "expectation", "Swelling for two days");
  edited.edited = true;
  edited.ord = 3;
  ClinicalEntry own;
  own.id = QStringLiteral("own");
  own.section = EntrySection::care;
  own.source = EntrySource::doctorManual;
  own.status = QStringLiteral("confirmed");
  own.kind = QStringLiteral("warning_sign");
  own.text = QStringLiteral("Fever");
  own.ord = 9;
  // The rows go in by ascending ord and are expected back in that order. The manual row stays last
  // here, although careSheetLines would put manual rows first.
  const CareSheet sheet = careSheetOf({gauze, bleed, ice, edited, own}, catalog, c.fa);
  EXPECT_EQ(sheet.lines, c.lines);
  EXPECT_EQ(sheet.withoutText, c.withoutText);
}

// The same five rows serve both cases. In English, gauze and bleed are swapped for the catalog's
// English text; in Persian, ice keeps its filed English text and is listed in withoutText as well.
const SheetLanguageCase kSheetLanguages[] = {
    {"English",
     false,
     {{"instruction", "Bite on the gauze"},
      {"call", "Bleeding that does not stop"},
      {"instruction", "Ice the cheek"},
      {"expectation", "Swelling for two days"},
      {"warning_sign", "Fever"}},
     {}},
    {"Persian",
     true,
     {{"instruction", "گاز را گاز بگیرید"},
      {"call", "خونریزی که بند نیاید"},
      {"instruction", "Ice the cheek"},
      {"expectation", "Swelling for two days"},
      {"warning_sign", "Fever"}},
     {"Ice the cheek"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CareSheetLanguage, ::testing::ValuesIn(kSheetLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// Every kind a care line is filed under has its group on the sheet.
TEST(CareTemplatesTest, EveryCareKindHasItsSheetGroup) {
  EXPECT_EQ(careSheetKind(QStringLiteral("call")), "warning_sign");
  EXPECT_EQ(careSheetKind(QStringLiteral("warning_sign")), "warning_sign");
  EXPECT_EQ(careSheetKind(QStringLiteral("expectation")), "expectation");
  // An empty or unknown kind falls back to instruction, so such a line still gets a group on the
  // sheet.
  for (const char* kind : {"instruction", "", "other"})
    EXPECT_EQ(careSheetKind(QString::fromLatin1(kind)), "instruction");
  EXPECT_EQ(careLineHeading(QStringLiteral("call"), true), "کی با مطب تماس بگیرید");
  EXPECT_EQ(careLineHeading(QStringLiteral("call"), false), "When to call the clinic");
}

}  // namespace care_test
}  // namespace qiv
