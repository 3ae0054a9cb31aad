// The wrap-up catalog: the loader over files a test writes (versions,
// sign-offs, fallbacks, a failed read tried again, one read for callers at
// once), and the catalog the app ships, held to its invariants.

#include "data/wrapup/wrapup_catalog_loader.h"

#include "domain/charting/chart_presentation.h"
#include "domain/entities/visit_record.h"
#include "domain/interview/next_checks.h"
#include "domain/procedures/dental_procedure.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/unreviewed_rulebook.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Writes a small catalog of four files into a temporary folder and points a loader at it. The
// contents are irregular on purpose, with wrong types, a repeated id and missing fields, so the
// tests can show which faults the loader tolerates and which fail the load. A test replaces single
// files through write() before it loads.
class CatalogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The odd values each serve a check: a sign-off that is a number, a code given as the number
    // 12 and a bare 3 among the lines. The group "late" stands first and matches by category only,
    // "byCode" second and by code.
    write("care", R"({"version": 2, "status": "signed", "signedBy": 7, "groups": [
        {"id": "late", "codes": [], "categories": ["surgery"]},
        {"id": "byCode", "codes": ["D7140", 12], "categories": [], "lines": [{"id": "l", "kind": "instruction", "fa": "ف", "en": "e"}, 3]}]})");
    write("language", R"({"status": "signed", "signedBy": "Dr Review"})");
    // The version is a string here, the id "exam" comes twice with different quick lists, and
    // notDoneReasons is a string where a list belongs.
    write("profiles", R"({"version": "3", "profiles": [{"id": "exam", "quick": ["no_new_findings"]},
        {"id": "other", "title": {"en": "Visit"}}, {"id": "exam", "quick": ["as_planned"]}], "notDoneReasons": "none"})");
    write("vocabulary", R"({"version": 1, "status": "signed", "signedBy": "Dr Review",
        "diagnoses": [{"id": "caries", "chart": "CARIES"}]})");
  }
  // Truncating lets a test replace a file it has already written. The file closes when the
  // function returns, so the full content is on disk before a loader opens it.
  void write(const char* name, const char* json) {
    QFile f(dir_.filePath(QString::fromLatin1(name) + QStringLiteral(".json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
  }
  QTemporaryDir dir_;
};

TEST_F(CatalogFiles, VersionsSignOffsAndLookups) {
  UnreviewedRulebookScope refused(UnreviewedRulebook::refused);
  WrapupCatalogLoader loader(dir_.path());
  const WrapupCatalog catalog = runTask(loader.load());
  // One number per file: 2 as written, 0 because the language file has no version, 3 read from the
  // string "3", and 1.
  EXPECT_EQ(catalog.version, "care2.language0.profiles3.vocabulary1");
  // The care file says "signed" but its signer is the number 7, and the profiles file has no
  // status, so neither counts. One uncounted file is enough to make allSigned false.
  EXPECT_EQ(catalog.signedFiles, (std::set<QString>{"language", "vocabulary"})) << "a sign-off by a number is none";
  EXPECT_FALSE(catalog.allSigned);
  EXPECT_FALSE(catalog.careUsableInRelease());

  ASSERT_EQ(catalog.profiles.size(), 2);
  // Three entries with two ids give two profiles. The repeated "exam" keeps its first place in the
  // list but takes the quick list of its later entry.
  EXPECT_EQ(catalog.profiles[0].quick, QList<QString>({"as_planned"})) << "a repeated id keeps the last content";
  // No profile has the id "recall", so the lookup falls back to the one called "other".
  EXPECT_EQ(catalog.profile(QStringLiteral("recall"))->id, "other");
  EXPECT_EQ(catalog.profile(QStringLiteral("other"))->titleEn, "Visit");
  EXPECT_TRUE(catalog.notDoneReasons.isEmpty()) << "a list of objects that is no list reads as empty";

  EXPECT_EQ(catalog.groupFor(QStringLiteral("D7140"), ProcedureCategory::surgery)->id, "byCode")
      << "a code anywhere beats an earlier group's category";
  // D7210 is in no group's code list, so the category decides and the first group covering surgery
  // answers. Without a category, as in the next check, there is nothing left to match.
  EXPECT_EQ(catalog.groupFor(QStringLiteral("D7210"), ProcedureCategory::surgery)->id, "late");
  EXPECT_FALSE(catalog.groupFor(QStringLiteral("D7210"), std::nullopt));
  // The number 12 is kept as the text "12", while the bare 3 among the lines is dropped, leaving
  // one line.
  EXPECT_EQ(catalog.careGroups[1].codes, QList<QString>({"D7140", "12"}));
  EXPECT_EQ(catalog.careGroups[1].lines.size(), 1);
  EXPECT_EQ(catalog.diagnosis(QStringLiteral("caries"))->chart, "CARIES");

  WrapupCatalog noOther = catalog;
  // "other" is the last of the two profiles; once it is gone the fallback has nothing to return
  // and the lookup is empty.
  noOther.profiles.removeLast();
  EXPECT_FALSE(noOther.profile(QStringLiteral("recall")));
}

TEST_F(CatalogFiles, AFailedReadIsReadAgainAndCallersAtOnceShareOneRead) {
  write("profiles", R"({"profiles": [{"id": "exam", "quick": "as_planned"}]})");
  // One loader serves the whole test, because what it remembers between loads is the subject: a
  // failure must not be kept, a success must be.
  WrapupCatalogLoader loader(dir_.path());
  EXPECT_THROW(runTask(loader.load()), WrapupCatalogError) << "a quick list that is no list fails the load";
  QFile::remove(dir_.filePath(QStringLiteral("profiles.json")));
  EXPECT_THROW(runTask(loader.load()), WrapupCatalogError) << "a missing file";
  write("profiles", "[1, 2]");
  EXPECT_THROW(runTask(loader.load()), WrapupCatalogError) << "a file that is no object";

  // Each of the three failures started a read of its own, so a failed result was not handed out
  // again.
  EXPECT_EQ(loader.readsStarted(), 3);
  write("profiles", R"({"profiles": [{"id": "exam"}]})");
  auto first = loader.load();
  auto second = loader.load();
  // The count is already 4 before either task is waited for: load() starts its read when called,
  // and the second call joins it.
  EXPECT_EQ(loader.readsStarted(), 4) << "callers at once share one read";
  const WrapupCatalog a = runTask(std::move(first));
  EXPECT_EQ(runTask(std::move(second)), a);
  ASSERT_EQ(a.profiles.size(), 1);
  write("profiles", R"({"profiles": [{"id": "exam"}, {"id": "other"}]})");
  EXPECT_EQ(runTask(loader.load()), a) << "a read that succeeded is kept for the run";
  EXPECT_EQ(loader.readsStarted(), 4);
}

TEST_F(CatalogFiles, TheChairCheckBookComesWithTheCatalogWhenItCanBeRead) {
  const QString book = dir_.filePath(QStringLiteral("next_checks.json"));
  // Each stage of this test builds a new loader, because one that has loaded successfully keeps
  // its catalog and would not see the book change.
  EXPECT_FALSE(runTask(WrapupCatalogLoader(dir_.path(), book).load()).nextChecks) << "no book file";
  QFile f(book);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("{not json");
  // Closing writes the content out before the loader reads it, and lets the same QFile be opened
  // again below.
  f.close();
  const WrapupCatalog withBroken = runTask(WrapupCatalogLoader(dir_.path(), book).load());
  EXPECT_FALSE(withBroken.nextChecks) << "a broken book never fails the catalog";
  // The version string names the four catalog files only; the book, broken or not, adds no part to
  // it.
  EXPECT_EQ(withBroken.version, "care2.language0.profiles3.vocabulary1");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(R"({"id": "next_checks", "version": 1, "scales": {"yes_no": [{"id": "yes", "en": "Yes", "fa": "بله"}]},
              "checks": [{"id": "pain_chewing", "scale": "yes_no", "tooth": true}]})");
  f.close();
  const WrapupCatalog withBook = runTask(WrapupCatalogLoader(dir_.path(), book).load());
  ASSERT_TRUE(withBook.nextChecks);
  EXPECT_TRUE(withBook.nextChecks->check(QStringLiteral("pain_chewing")));
}

// The catalog the app ships.
class ShippedCatalog : public ::testing::Test {
 protected:
  // A loader built without a folder reads the files the app ships.
  static WrapupCatalog catalog() {
    WrapupCatalogLoader loader;
    return runTask(loader.load());
  }
};

// Looks for two letters only, the Arabic kaf and yeh. Persian has its own code points for both,
// which look much alike but do not compare equal, so a mixed text would not be found by a search
// typed on a Persian keyboard.
bool hasArabicLetters(const QString& text) { return text.contains(u'\u0643') || text.contains(u'\u064A'); }

TEST_F(ShippedCatalog, IsADraftNoDentistSignedAndNamesEverythingTheRulesRelyOn) {
  const WrapupCatalog c = catalog();
  EXPECT_TRUE(c.signedFiles.empty()) << "no dentist has reviewed the shipped files";
  EXPECT_FALSE(c.allSigned);
  {
    // The catalog was loaded before either scope, and the same object answers no here and yes in
    // the next block. The setting is therefore consulted when the question is asked, and each
    // block ends its scope before the next begins.
    UnreviewedRulebookScope refused(UnreviewedRulebook::refused);
    EXPECT_FALSE(c.careUsableInRelease()) << "an install that takes no unreviewed rulebook gives no care lines";
  }
  {
    UnreviewedRulebookScope used(UnreviewedRulebook::used);
    EXPECT_TRUE(c.careUsableInRelease()) << "the demo gives the care lines as they ship";
  }
  // The raw files are read as well, because the loaded catalog lists only sign-offs it accepts: a
  // signer named in a draft would not show in signedFiles.
  for (const char* name : {"care", "language", "profiles", "vocabulary"}) {
    QFile f(QStringLiteral(":/wrapup_catalog/") + QLatin1String(name) + QStringLiteral(".json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const Json head = Json::parse(f.readAll().toStdString());
    EXPECT_EQ(head.value("status", Json()), Json("draft")) << name;
    EXPECT_FALSE(head.contains("signedBy")) << name << " names nobody as its reviewer";
  }
  EXPECT_EQ(c.version, "care1.language1.profiles1.vocabulary1");
  // Comparing the id is essential: an unknown id falls back to "other", so a check that a profile
  // came back would pass for a missing one.
  for (const char* id : {"between", "other", "treatment", "emergency", "exam", "recall", "postOp"})
    EXPECT_TRUE(c.profile(QString::fromLatin1(id)) && c.profile(QString::fromLatin1(id))->id == QLatin1String(id))
        << id;
  QStringList reasons;
  for (const auto& r : c.notDoneReasons) reasons.append(r.id);
  EXPECT_TRUE(reasons.contains("medical_condition"));
  EXPECT_TRUE(reasons.contains("plan_changed"));

  for (const WrapupProfile& p : c.profiles) {
    EXPECT_FALSE(p.titleEn.isEmpty() || p.titleFa.isEmpty()) << p.id.toStdString();
    // A quick outcome is a plain string in the file, so it must both parse to a known code and
    // have an entry in the catalog. The loop after this one checks the other direction, from the
    // listed codes to the catalog.
    for (const QString& q : p.quick) {
      EXPECT_TRUE(tryFromCode<QuickOutcome>(q)) << p.id.toStdString() << " offers " << q.toStdString();
      EXPECT_TRUE(c.quickOutcome(q)) << q.toStdString();
    }
  }
  for (const QuickOutcome q : {QuickOutcome::asPlanned, QuickOutcome::noNewFindings, QuickOutcome::normalHealing,
                               QuickOutcome::consultOnly, QuickOutcome::notDone, QuickOutcome::noClinicalWork})
    EXPECT_TRUE(c.quickOutcome(code(q))) << code(q).toStdString();

  // Care groups refer to procedures by code; a code outside the built-in list would never match
  // one of those procedures.
  QList<QString> codes;
  for (const DentalProcedure& p : builtInProcedures()) codes.append(p.code);
  for (const WrapupCareGroup& g : c.careGroups) {
    EXPECT_FALSE(g.lines.isEmpty()) << g.id.toStdString();
    for (const QString& code : g.codes) EXPECT_TRUE(codes.contains(code)) << code.toStdString();
    for (const QString& category : g.categories)
      EXPECT_TRUE(tryFromCode<ProcedureCategory>(category)) << category.toStdString();
    for (const WrapupCareLine& l : g.lines) {
      EXPECT_FALSE(l.en.isEmpty() || l.fa.isEmpty()) << g.id.toStdString() << "/" << l.id.toStdString();
      EXPECT_FALSE(hasArabicLetters(l.fa)) << l.fa.toStdString();
    }
  }
  for (const WrapupDiagnosis& d : c.diagnoses) {
    // An empty chart value is allowed and means the diagnosis names no chart mark; one that is
    // given must be a diagnosis the chart knows.
    EXPECT_TRUE(d.chart.isEmpty() || ChartPresentation::isDiagnosis(d.chart)) << d.chart.toStdString();
  }
  for (const auto* labels : {&c.kinds, &c.attrKeys, &c.sites, &c.tests, &c.betweenSources}) {
    for (const WrapupLabel& l : *labels) {
      EXPECT_FALSE(l.en.isEmpty() || l.fa.isEmpty()) << l.id.toStdString();
      EXPECT_FALSE(hasArabicLetters(l.fa)) << l.fa.toStdString();
    }
  }
}

}  // namespace
}  // namespace qiv::test
