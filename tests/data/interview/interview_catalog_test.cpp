// The interview catalog: the loader over files a test writes (one read for
// callers at once, a failed read tried again, sign-offs and version tags,
// lookups), and the catalog the app ships, held to its invariants.

#include "data/interview/interview_catalog_loader.h"

#include "domain/forms/intake_constants.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/base_form_planner.h"
#include "domain/interview/base_form_session.h"
#include "domain/interview/filing_plan.h"
#include "domain/interview/interview_start_rules.h"

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/unreviewed_rulebook.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Checks the interview catalog in two ways: against small files written to a temporary folder, and
// against the content the app ships. For the first, SetUp writes a complete signed set of core and
// page files; a test overwrites or removes some of them and then points a loader at the folder. A
// loader built without a folder reads the shipped catalog, and those tests walk its JSON, plan
// forms from it and submit answers through a session. Scope objects decide whether unreviewed
// content counts as usable, so they must be alive while usability is asked.
class InterviewCatalogFiles : public ::testing::Test {
 protected:
  // The folders come first because opening a file for writing does not create its parent. Several
  // values below are odd on purpose, and the lookups test states what becomes of them.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath(QStringLiteral("interview_catalog"));
    QDir(dir_.path()).mkpath(QStringLiteral("interview_pages"));
    // The set "bad" holds a number where an option object belongs. The load still succeeds, and
    // the shape error comes when that set is asked for.
    core("base_form", R"("optionSets": {"onset": [{"id": "d", "label": {"fa": "روز", "en": "Day"}}], "bad": [1]})");
    // "sparkles" is no procedure class and is dropped on reading. D0120 has an empty list, which
    // differs from a code that is not listed: it stops the fallback to the category.
    core("safety_core", R"("procedureClasses": {"byCode": {"D7140": ["invasive", "anesthesia", "sparkles"],
        "D0120": []}, "byCategory": {"surgery": ["sedation"], "imaging": ["radiograph"]}})");
    // The number 7 stands among the attribute names to show that it is read as the string "7" and
    // does not fail the file.
    core("traps", R"("rules": [{"id": "s", "tier": "today", "en": ["swelling"]}], "negation": {"enBefore": ["no"]},
        "skipAttrs": ["contact.phone", 7])");
    // The id "a" comes twice to show which entry wins, and "n" has neither language.
    core("texts", R"("texts": [{"id": "a", "fa": "الف", "en": "A"}, {"id": "a", "fa": "ب", "en": "B"}, {"id": "n"}])");
    // "bare" has no title and "half" has no Persian one, so their ids stand in where the title is
    // lacking. The bare 3 is passed over.
    core("profiles", R"("profiles": [{"id": "pain", "title": {"fa": "درد", "en": "Pain"}}, {"id": "bare"},
        {"id": "half", "title": {"en": "Half"}}, 3])");
    core("attrs", "");
    core("references", "");
    // The stray 5 in the texts does not cost the book its other entries: since.title is still
    // found.
    page("since_last", R"({"id": "since_last", "status": "signed", "signedBy": "Dr A",
        "texts": [{"id": "since.title", "fa": "از قبل", "en": "Since"}, 5]})");
    page("next_checks", R"({"id": "next_checks", "status": "signed", "signedBy": "Dr A", "scales": {"s": []},
        "checks": [{"id": "c", "scale": "s"}]})");
  }
  // Wraps the body in the head that the core files share. An empty body also drops the comma,
  // which keeps the JSON valid. The last three values go in through one arg call, so a percent
  // sign with a digit inside a body is not taken for a placeholder.
  void core(const char* id, const char* body, const char* status = R"("status": "signed", "signedBy": "Dr A")") {
    write(QStringLiteral("interview_catalog/%1.json").arg(id),
          QStringLiteral(R"({"id": "%1", "version": 2, %2%3%4})")
              .arg(QString::fromLatin1(id), QString::fromLatin1(status), *body ? QStringLiteral(", ") : QString(),
                   QString::fromUtf8(body)));
  }
  // Writes the JSON as given, head included, so a test can give a page file an id that differs
  // from its file name.
  void page(const char* id, const char* json) {
    write(QStringLiteral("interview_pages/%1.json").arg(id), QString::fromUtf8(json));
  }
  // Truncate lets a test replace a file that SetUp wrote. The assertion returns from this helper
  // alone, so the calling test goes on after a failed open, already marked as failed.
  void write(const QString& name, const QString& text) {
    QFile f(dir_.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }
  // Belongs to the fixture object, which gtest builds anew for each test, so changed files do not
  // leak into the next one. The folder is deleted with it.
  QTemporaryDir dir_;
};

TEST_F(InterviewCatalogFiles, OneReadForCallersAtOnceAndTheLookups) {
  InterviewCatalogLoader loader(dir_.path());
  // Both loads are asked for before either is run to its end, so the second has to share the read
  // of the first. A loader that read once per call would count 2 here.
  auto first = loader.load();
  auto second = loader.load();
  const InterviewCatalog a = runTask(std::move(first));
  const InterviewCatalog b = runTask(std::move(second));
  EXPECT_EQ(loader.readsStarted(), 1);
  EXPECT_EQ(a.versionTag(), b.versionTag());
  // The tag lists the seven core files in a fixed order as id@version. The page books are not part
  // of it.
  EXPECT_EQ(a.versionTag(), u"base_form@2,safety_core@2,traps@2,texts@2,profiles@2,attrs@2,references@2");
  EXPECT_TRUE(a.allSigned());
  // Asking for usability after the load goes by the catalog already read, so the count stays at 1.
  EXPECT_TRUE(runTask(loader.usable()));
  EXPECT_EQ(loader.readsStarted(), 1);

  EXPECT_EQ(a.text("a", true), u"ب");  // the last of an id wins
  EXPECT_EQ(a.text("a", false), u"B");
  // An entry without a language yields the word "null", while an id that is not in the catalog
  // yields an empty string.
  EXPECT_EQ(a.text("n", false), u"null");
  EXPECT_EQ(a.text("unknown", false), u"");
  EXPECT_EQ(a.skipAttrs, (std::set<QString>{"contact.phone", "7"}));
  ASSERT_EQ(a.trapRules.size(), 1u);
  EXPECT_EQ(a.negation.before, (std::set<QString>{"no"}));
  EXPECT_EQ(a.profileTitles(true), (std::map<QString, QString>{{"bare", "bare"}, {"half", "half"}, {"pain", "درد"}}));
  EXPECT_EQ(a.profileTitles(false).at("half"), u"Half");
  ASSERT_TRUE(a.sinceLast);
  EXPECT_EQ(a.sinceLast->text("since.title", true), u"از قبل");
  ASSERT_TRUE(a.nextChecksFor());
  EXPECT_EQ(a.nextChecksFor()->checks.size(), 1u);

  using P = ProcedureClass;
  struct Case {
    std::vector<PlannedProcedure> procedures;
    std::vector<ProcedureClass> classes;
  };
  // The class "every" is there even without a procedure. D7140 takes its own two classes and not
  // the sedation of its category surgery. D7999 is not listed by code, so surgery gives sedation,
  // and D0210 likewise gets radiograph from imaging. With neither a known code nor a category,
  // "every" stands alone. Vectors are compared, so the order counts too.
  const Case cases[] = {
      {{}, {P::every}},
      {{{QString("surgery"), "D7140"}}, {P::every, P::invasive, P::anesthesia}},  // the code wins over the category
      {{{QString("surgery"), "D0120"}}, {P::every}},                              // even with an empty list
      {{{QString("surgery"), "D7999"}, {QString("imaging"), "D0210"}}, {P::every, P::sedation, P::radiograph}},
      {{{std::nullopt, "D7999"}}, {P::every}},
  };
  for (const Case& c : cases) EXPECT_EQ(a.classesFor(c.procedures), c.classes);

  // The files written above hold no set of this name, so its 18 options do not come from them. The
  // last one is exclusive, as "none" cannot stand beside a condition.
  const auto conditions = a.optionSet("intake_conditions", false);
  ASSERT_EQ(conditions.size(), 18u);
  EXPECT_EQ(conditions.back(), Json::parse(R"({"id":"none","label":"None of these","exclusive":true})"));
  EXPECT_EQ(a.optionSet("intake_conditions", true).back()["label"], "هیچ‌کدام");
  // A bilingual label comes out as a plain string in the asked language, with the rest of the
  // option unchanged.
  EXPECT_EQ(a.optionSet("onset", true), (std::vector<Json>{Json::parse(R"({"id":"d","label":"روز"})")}));
  EXPECT_TRUE(a.optionSet("unknown", false).empty());
  EXPECT_THROW(a.optionSet("bad", false), JsonShapeError);
}

TEST_F(InterviewCatalogFiles, AFailedReadIsTriedAgainAndBrokenFilesAreNamed) {
  struct Case {
    const char* file;
    const char* text;
    const char* error;
  };
  // A null text removes the file. The others go from text that does not parse, through a file
  // whose id is not its own name, to right keys with wrong kinds: a string for a list, a number
  // for a text object, and a string for the version.
  const Case cases[] = {
      {"interview_catalog/attrs.json", nullptr, "interview catalog: attrs.json cannot be read"},
      {"interview_catalog/texts.json", "{", "interview catalog: texts.json is not JSON"},
      {"interview_catalog/references.json", R"({"id": "attrs"})", "interview catalog: references.json malformed"},
      {"interview_catalog/traps.json", R"({"id": "traps", "skipAttrs": "all"})",
       "interview catalog: a value of the wrong kind"},
      {"interview_catalog/texts.json", R"({"id": "texts", "texts": [1]})",
       "interview catalog: a value of the wrong kind"},
      {"interview_catalog/profiles.json", R"({"id": "profiles", "version": "2"})",
       "interview catalog: a value of the wrong kind"},
  };
  for (const Case& c : cases) {
    // gtest has already run this once. Running it again puts all files back before the next case
    // breaks one, so the cases do not add up.
    SetUp();
    const QString path = dir_.filePath(QString::fromLatin1(c.file));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Keeps the good bytes, so that the same loader can later meet a repaired file.
    const QByteArray kept = original.readAll();
    original.close();
    if (c.text) write(QString::fromLatin1(c.file), QString::fromUtf8(c.text));
    else QFile::remove(path);
    // A new loader for each case starts the read count at zero.
    InterviewCatalogLoader loader(dir_.path());
    try {
      runTask(loader.load());
      // Reached when the load did not throw. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << c.file << " loaded";
    } catch (const InterviewCatalogError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.file;
    }
    // The loader must not hold on to the failure: with the file back, the next load reads again
    // and succeeds, which makes two reads in all.
    write(QString::fromLatin1(c.file), QString::fromUtf8(kept));
    EXPECT_NO_THROW(runTask(loader.load())) << c.file;
    EXPECT_EQ(loader.readsStarted(), 2) << c.file;
  }
}

TEST_F(InterviewCatalogFiles, DraftsAndBrokenPageBooksLoadButDoNotCount) {
  // Draft content is refused for as long as this object lives, so it is set before the first
  // question about usability.
  UnreviewedRulebookScope refused(UnreviewedRulebook::refused);
  core("attrs", "", R"("status": "draft")");
  // The id does not match the file. In a core file that fails the whole load; here the load goes
  // through and just this book is left out.
  page("since_last", R"({"id": "since_next", "texts": []})");
  // Well formed but a draft: the book is kept in nextChecks, while nextChecksFor, which hands out
  // what may be used, gives nothing.
  page("next_checks", R"({"id": "next_checks", "status": "draft", "checks": []})");
  InterviewCatalogLoader loader(dir_.path());
  const InterviewCatalog catalog = runTask(loader.load());
  EXPECT_FALSE(catalog.allSigned());
  EXPECT_FALSE(runTask(loader.usable()));
  EXPECT_TRUE(catalog.versionTag().contains(u"attrs@2-draft"));
  EXPECT_FALSE(catalog.sinceLast);
  EXPECT_TRUE(catalog.nextChecks);
  EXPECT_FALSE(catalog.nextChecksFor());
  QFile::remove(dir_.filePath(QStringLiteral("interview_pages/next_checks.json")));
  // This static read goes to the folder itself, not to the catalog loaded above, and a file that
  // is gone gives an empty result and no exception.
  EXPECT_FALSE(InterviewCatalogLoader::loadNextChecksRaw(dir_.path()));
}

// A catalog that arrives with one core file unsigned still stops every start.
TEST_F(InterviewCatalogFiles, TheShippedCatalogWithOneFileUnsignedBlocksTheStart) {
  // A dentist approved every file of the shipped catalog but one.
  UnreviewedRulebookScope refused(UnreviewedRulebook::refused);
  for (const char* folder : {InterviewCatalog::kCoreFolder, InterviewCatalog::kPagesFolder}) {
    // The shipped files are Qt resources, which are read-only, so signed copies go into the
    // temporary folder.
    const QDir from(QStringLiteral(":/assets/%1").arg(QString::fromLatin1(folder)));
    for (const QString& name : from.entryList(QDir::Files)) {
      QFile f(from.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      QString text = QString::fromUtf8(f.readAll());
      // The replacement below works on this exact spelling, spaces included. Without this check, a
      // file written another way would stay a draft unnoticed and spoil the premise that one file
      // alone is unsigned.
      ASSERT_TRUE(text.contains(QStringLiteral(R"("status": "draft")"))) << name.toStdString();
      if (name != u"traps.json")
        text.replace(QStringLiteral(R"("status": "draft")"),
                     QStringLiteral(R"("status": "signed", "signedBy": "Dr Test", "signedAt": "2026-12-01")"));
      write(QStringLiteral("%1/%2").arg(QString::fromLatin1(folder), name), text);
    }
  }
  InterviewCatalogLoader loader(dir_.path());
  const InterviewCatalog catalog = runTask(loader.load());
  EXPECT_FALSE(catalog.allSigned());
  EXPECT_FALSE(runTask(loader.usable()));
  EXPECT_TRUE(catalog.versionTag().contains(u"traps@1-draft"));
  // The chair checks go by the sign-off of their own book, so the unsigned traps file does not
  // hold them back.
  EXPECT_TRUE(catalog.nextChecksFor()) << "the chair checks a dentist approved are used";
  InterviewSettings settings;
  // With an exit code set, the rulebook is the one blocker left. The last line confirms it: the
  // same settings with a signed catalog give no blocker at all.
  settings.exitCodeHash = QStringLiteral("pbkdf2-sha256$60000$c2FsdA==$a2V5");
  EXPECT_EQ(interviewBlockers(settings, catalog.allSigned()), std::vector{InterviewBlocker::unsignedRulebook});
  EXPECT_TRUE(interviewBlockers(settings, true).empty());
}

TEST(InterviewCatalogLocalize, BilingualObjectsBecomeOneLanguage) {
  const Json value = Json::parse(
      R"({"title": {"fa": "ف", "en": "E"}, "list": [{"en": "x", "fa": 1}, {"fa": "a", "en": "b", "more": 1}], "n": 2})");
  // An object is folded into one string when fa and en are its only keys. With a third key, such
  // as "more", it stays as it is. A value that is not a string is turned into one, so 1 becomes
  // "1".
  EXPECT_EQ(localizeCatalogJson(value, true),
            Json::parse(R"({"title": "ف", "list": ["1", {"fa": "a", "en": "b", "more": 1}], "n": 2})"));
  EXPECT_EQ(localizeCatalogJson(value, false),
            Json::parse(R"({"title": "E", "list": ["x", {"fa": "a", "en": "b", "more": 1}], "n": 2})"));
}

// The catalog the app ships: it loads, every id is unique, every name it
// refers to is there, and every text it shows has both languages.
void collectBilingual(const Json& v, const QString& where, QStringList& missing) {
  if (v.is_object()) {
    // The same two-key test as in localizing: such an object is a text, so the walk ends here and
    // both sides must hold more than blanks.
    if (v.size() == 2 && v.contains("fa") && v.contains("en")) {
      if (jsonString(v, "fa").trimmed().isEmpty() || jsonString(v, "en").trimmed().isEmpty()) missing << where;
      return;
    }
    for (const auto& [k, child] : v.items()) collectBilingual(child, where + u'.' + QString::fromStdString(k), missing);
  } else if (v.is_array()) {
    // Array items keep the path of their array, so a blank label in the option set onset is
    // reported as base_form.optionSets.onset.label, without its index.
    for (const Json& child : v) collectBilingual(child, where, missing);
  }
}

TEST(InterviewCatalogShipped, LoadsWithUniqueIdsResolvedNamesAndBothLanguages) {
  InterviewCatalogLoader loader;
  const InterviewCatalog catalog = runTask(loader.load());
  // These are the core files; the two page books are held apart and checked below.
  ASSERT_EQ(catalog.files.size(), 7u);
  // No dentist has reviewed the shipped content: every head says draft and
  // names nobody, and only an install that says it uses the rulebook as it
  // ships (the demo) runs interviews and chair checks on it.
  for (const CatalogFileInfo& f : catalog.files) {
    EXPECT_EQ(f.status, CatalogStatus::draft) << f.tag().toStdString();
    EXPECT_EQ(f.signedBy, std::nullopt) << f.tag().toStdString();
  }
  ASSERT_TRUE(catalog.nextChecks);
  ASSERT_TRUE(catalog.sinceLast);
  EXPECT_EQ(catalog.nextChecks->file.signedBy, std::nullopt);
  EXPECT_EQ(catalog.sinceLast->info.signedBy, std::nullopt);
  EXPECT_FALSE(catalog.allSigned());
  {
    // The same loaded catalog is asked under both settings, which shows that usability is settled
    // when asked and not fixed at load. The braces end this scope before the next one begins.
    UnreviewedRulebookScope refused(UnreviewedRulebook::refused);
    EXPECT_FALSE(catalog.usable());
    EXPECT_FALSE(runTask(loader.usable()));
    EXPECT_FALSE(catalog.nextChecksFor());
    EXPECT_FALSE(catalog.sinceLast->info.usable());
  }
  UnreviewedRulebookScope used(UnreviewedRulebook::used);
  EXPECT_TRUE(catalog.usable());
  EXPECT_TRUE(runTask(loader.usable()));
  ASSERT_TRUE(catalog.sinceLast);
  ASSERT_TRUE(catalog.nextChecks);
  EXPECT_TRUE(catalog.nextChecksFor());
  EXPECT_FALSE(catalog.trapRules.empty());

  QStringList missing;
  collectBilingual(catalog.baseForm, "base_form", missing);
  collectBilingual(catalog.safetyCore, "safety_core", missing);
  collectBilingual(catalog.profiles, "profiles", missing);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();

  // One set serves the base form, the safety core and their follow-ups, because answers are stored
  // by question id and a repeat would mix two of them up.
  std::set<QString> questionIds;
  std::set<QString> safetyAttrs;
  const auto question = [&](const Json& q, const QString& where) {
    const QString id = jsonString(q, "id");
    EXPECT_FALSE(id.isEmpty()) << where.toStdString();
    EXPECT_TRUE(questionIds.insert(id).second) << "repeated question " << id.toStdString();
    // Options given as a string name an option set, and an unknown name yields an empty list.
    if (q.contains("options") && q["options"].is_string())
      EXPECT_FALSE(catalog.optionSet(jsonString(q, "options"), false).empty()) << id.toStdString();
    for (const Json& f : q.value("follow_ups", Json::array()))
      EXPECT_TRUE(questionIds.insert(jsonString(f["question"], "id")).second);
  };
  std::set<QString> pageIds;
  for (const Json& p : catalog.baseForm["pages"]) {
    EXPECT_TRUE(pageIds.insert(jsonString(p, "id")).second);
    for (const Json& q : p["questions"]) question(q, jsonString(p, "id"));
  }
  for (const Json& q : catalog.safetyCore["questions"]) {
    question(q, "safety");
    safetyAttrs.insert(jsonString(q, "attr"));
    for (const Json& c : q["classes"])
      EXPECT_TRUE(tryFromCode<ProcedureClass>(QString::fromStdString(c.get<std::string>()))) << c.dump();
    if (q.contains("settled"))
      EXPECT_TRUE(IntakeConstants::byCode(jsonString(q["settled"], "onFile"))) << jsonString(q, "id").toStdString();
  }
  // The urgent set names attributes, not question ids, so it is held against the attributes
  // gathered in the loop above.
  for (const Json& attr : catalog.safetyCore["urgentSet"])
    EXPECT_TRUE(safetyAttrs.count(QString::fromStdString(attr.get<std::string>()))) << attr.dump();
  EXPECT_EQ(jsonString(catalog.baseForm["confirm"], "id"), u"confirm");

  for (const auto& [id, text] : catalog.texts)
    EXPECT_TRUE(!text.fa.isEmpty() && !text.en.isEmpty()) << id.toStdString();
  for (const char* needed : {"asks.title", "asks.intro"}) EXPECT_FALSE(catalog.text(needed, false).isEmpty()) << needed;
  for (const auto& [id, text] : catalog.sinceLast->texts)
    EXPECT_TRUE(!text.fa.isEmpty() && !text.en.isEmpty()) << id.toStdString();

  const NextChecksBook& checks = *catalog.nextChecks;
  std::set<QString> checkIds;
  for (const NextCheck& c : checks.checks) {
    EXPECT_TRUE(checkIds.insert(c.id).second) << c.id.toStdString();
    EXPECT_FALSE(c.askFa.isEmpty() || c.askEn.isEmpty() || c.labelFa.isEmpty() || c.labelEn.isEmpty())
        << c.id.toStdString();
  }
  // Groups and the rx list refer to checks by id, and each id has to resolve to a check in the
  // book.
  for (const auto& [group, ids] : checks.groups)
    for (const QString& id : ids) EXPECT_TRUE(checks.check(id)) << group.toStdString() << " " << id.toStdString();
  for (const QString& id : checks.rx) EXPECT_TRUE(checks.check(id)) << id.toStdString();
  for (const auto& [name, options] : checks.scales)
    for (const NextCheckOption& o : options) EXPECT_FALSE(o.fa.isEmpty() || o.en.isEmpty()) << name.toStdString();

  // The base form plans from it in every mode and both languages.
  for (BaseMode mode : {BaseMode::full, BaseMode::confirm, BaseMode::safetyCore})
    for (bool fa : {true, false}) {
      BaseFormInputs in;
      in.fa = fa;
      in.mode = mode;
      in.classes = {ProcedureClass::every, ProcedureClass::invasive};
      in.intake = IntakeForm{};
      const auto plan = BaseFormPlanner::planBaseForm(catalog, in);
      ASSERT_EQ(plan.size(), 2u) << code(mode).toStdString();
      EXPECT_FALSE(plan[0].questions.empty());
      for (const InterviewQuestion& q : plan[0].allQuestions()) EXPECT_FALSE(q.text.isEmpty()) << q.id.toStdString();
    }

  // Every emergency rule tells the patient what to do meanwhile, in both
  // languages, from the texts by its id.
  for (const TrapRule& rule : catalog.trapRules) {
    if (rule.tier != UrgencyTier::emergency) continue;
    // The value is an id into the texts. The assertion comes first because the next lines
    // dereference it.
    ASSERT_TRUE(rule.firstAid) << rule.id.toStdString();
    EXPECT_FALSE(catalog.text(*rule.firstAid, false).isEmpty()) << rule.id.toStdString();
    EXPECT_FALSE(catalog.text(*rule.firstAid, true).isEmpty()) << rule.id.toStdString();
  }

  // The warning words do what they say, in both languages.
  EXPECT_EQ(UrgencyTraps::tierOf(UrgencyTraps::matchTraps("my face is swollen and I have a fever, trouble breathing",
                                                          catalog.trapRules, catalog.negation)),
            UrgencyTier::emergency);
  // Persian for "my gum is swollen": a swelling alone is a matter for today, not an emergency.
  EXPECT_EQ(UrgencyTraps::tierOf(UrgencyTraps::matchTraps(QString::fromUtf8("لثه‌ام ورم کرده"),
                                                          catalog.trapRules, catalog.negation)),
            UrgencyTier::today);
  // The "no" before the word cancels the match, so nothing is left to raise a tier.
  EXPECT_EQ(UrgencyTraps::tierOf(UrgencyTraps::matchTraps("no swelling", catalog.trapRules, catalog.negation)),
            UrgencyTier::none);
}

// The questions that ask what the prescription checks and the filing weigh
// (allergies, blood thinners, smoking) use the attributes those rules know:
// an answer under another name is neither a red flag nor filed into the
// chart's allergy list, so a told allergy would stop at a note line.
TEST(InterviewCatalogShipped, TheSafetyQuestionsUseTheAttributesTheSafetyAndFilingRulesKnow) {
  InterviewCatalogLoader loader;
  const InterviewCatalog catalog = runTask(loader.load());
  std::set<QString> attrs;
  for (const Json& p : catalog.baseForm["pages"])
    for (const Json& q : p["questions"]) attrs.insert(jsonString(q, "attr"));
  for (const Json& q : catalog.safetyCore["questions"]) attrs.insert(jsonString(q, "attr"));
  for (const char* needed : {"allergy.current", "med.anticoag", "med.current", "habit.tobacco"})
    EXPECT_TRUE(attrs.count(QString::fromLatin1(needed))) << needed;
  for (const QString& attr : attrs) {
    // Goes by prefix, so a new attribute of these families is checked without being added to the
    // list above.
    const bool aboutSafety = attr.startsWith(u"allergy") || attr.startsWith(u"med.anticoag") ||
                             attr.startsWith(u"habit") || attr.startsWith(u"preg");
    if (!aboutSafety) continue;
    EXPECT_TRUE(FilingRules::hasChartPlace(attr)) << attr.toStdString();
    // A habit needs a place in the chart but is not required to count as a safety attribute.
    if (!attr.startsWith(u"habit")) EXPECT_TRUE(BaseFormItems::isSafetyAttr(attr)) << attr.toStdString();
  }
}

// The short form of an urgent visit asks every safety question whose answer
// raises an emergency by itself, a follow-up with the question it follows.
TEST(InterviewCatalogShipped, TheUrgentPageAsksEveryQuestionThatRaisesAnEmergency) {
  InterviewCatalogLoader loader;
  const InterviewCatalog catalog = runTask(loader.load());
  BaseFormInputs in;
  const std::vector<InterviewPage> plan = BaseFormPlanner::urgentPlan(catalog, in, {});
  ASSERT_EQ(plan.size(), 1u);
  std::set<QString> asked;
  for (const InterviewQuestion& q : plan[0].allQuestions()) asked.insert(q.id);
  int emergencies = 0;
  for (const AnswerTrap& trap : catalog.answerTraps) {
    // A trap ties a question to a rule by id, and the tier is held by the rule. The lookup must
    // succeed before the tier is read.
    const auto rule = std::find_if(catalog.trapRules.begin(), catalog.trapRules.end(),
                                   [&](const TrapRule& r) { return r.id == trap.rule; });
    ASSERT_NE(rule, catalog.trapRules.end()) << trap.rule.toStdString();
    if (rule->tier != UrgencyTier::emergency) continue;
    ++emergencies;
    EXPECT_TRUE(asked.count(trap.question)) << trap.question.toStdString() << " is not asked on the urgent page";
  }
  // Keeps the loop from passing with nothing checked. Breathing, bleeding and spreading swelling
  // already make three.
  EXPECT_GE(emergencies, 3);
}

// The safety questions' own answers decide the urgency, whatever the patient
// typed: each marked question answered "yes" beside a reason that names no
// danger reaches its tier, with the first aid of its rule, in both languages;
// a phrase raises further but never lowers what an answer set.
TEST(InterviewCatalogShipped, TheSafetyAnswersSetTheUrgencyByThemselves) {
  InterviewCatalogLoader loader;
  const InterviewCatalog catalog = runTask(loader.load());
  std::set<QString> questions;
  // A named std::function, because the lambda calls itself to reach follow-ups at any depth.
  const std::function<void(const Json&)> collect = [&](const Json& q) {
    questions.insert(jsonString(q, "id"));
    for (const Json& f : q.value("follow_ups", Json::array())) collect(f["question"]);
  };
  for (const Json& q : catalog.safetyCore["questions"]) collect(q);
  ASSERT_FALSE(catalog.answerTraps.empty());
  for (const AnswerTrap& trap : catalog.answerTraps) {
    EXPECT_TRUE(questions.count(trap.question)) << trap.question.toStdString();
    EXPECT_TRUE(std::any_of(catalog.trapRules.begin(), catalog.trapRules.end(), [&](const TrapRule& r) {
      return r.id == trap.rule;
    })) << trap.rule.toStdString();
  }

  struct Case {
    std::vector<const char*> yes;
    const char16_t* typedWords;  // null: the neutral reason
    UrgencyTier tier;
    const char* firstAid;  // null: no emergency
    std::vector<const char*> rules;
  };
  // Swelling alone is for today and has no first aid; with its spreading follow-up it becomes an
  // emergency and both rules are hit. When breathing and swelling are both answered yes, the first
  // aid is that of the airway rule, the emergency of the two.
  const Case cases[] = {
      {{"safety.breathing"}, nullptr, UrgencyTier::emergency, "first_aid.airway", {"airway"}},
      {{"safety.swelling", "safety.swelling.spreading"},
       nullptr,
       UrgencyTier::emergency,
       "first_aid.spreading_swelling",
       {"spreading_swelling", "swelling"}},
      {{"safety.bleeding"}, nullptr, UrgencyTier::emergency, "first_aid.bleeding", {"bleeding"}},
      {{"safety.swelling", "safety.breathing"},
       nullptr,
       UrgencyTier::emergency,
       "first_aid.airway",
       {"airway", "swelling"}},
      {{"safety.swelling"}, nullptr, UrgencyTier::today, nullptr, {"swelling"}},
      // Words that deny the danger take nothing back from the answer.
      {{"safety.breathing"}, u"no trouble breathing", UrgencyTier::emergency, "first_aid.airway", {"airway"}},
      // Words that tell one raise an answer of none.
      {{}, u"صورتم ورم کرده و نفسم تنگ است", UrgencyTier::emergency, "first_aid.airway", {"airway", "swelling"}},
      {{}, nullptr, UrgencyTier::none, nullptr, {}},
  };
  for (const bool fa : {false, true})
    for (const Case& c : cases) {
      std::string name;
      for (const char* q : c.yes) name += std::string(q) + " ";
      SCOPED_TRACE((fa ? "fa: " : "en: ") + name +
                   (c.typedWords ? QString::fromUtf16(c.typedWords).toStdString() : ""));
      BaseFormInputs in;
      in.fa = fa;
      // A fresh session for each case, since the tier and the first aid are kept in it.
      BaseFormSession session(catalog, in);
      ASSERT_TRUE(session.current());
      AnswerMap answers;
      // The neutral reason must match no rule itself, or the exact comparison of the hits below
      // would fail.
      const QString reason = c.typedWords ? QString::fromUtf16(c.typedWords)
                             : fa         ? QStringLiteral("برای معاینه آمده‌ام")
                                          : QStringLiteral("I would like a check-up");
      answers.put("complaint.main", InterviewAnswer{.q = "complaint.main", .text = reason});
      // Questions not named by the case are answered "no" outright, not left blank, so the hits
      // come from the "yes" answers and the typed words alone.
      for (const InterviewQuestion& q : session.current()->allQuestions())
        if (q.type == QuestionType::yesno) {
          const bool yes = std::any_of(c.yes.begin(), c.yes.end(), [&](const char* id) { return q.id == id; });
          answers.put(q.id,
                      InterviewAnswer{.q = q.id, .selected = {yes ? QStringLiteral("yes") : QStringLiteral("no")}});
        }
      const BaseSubmitOutcome outcome = session.submit(answers);
      EXPECT_EQ(session.tier(), c.tier);
      // An emergency interrupts the form; a lower tier, even today, goes on to the next page.
      EXPECT_EQ(outcome.step, c.firstAid ? BaseStep::emergency : BaseStep::page);
      EXPECT_EQ(session.firstAid(), c.firstAid ? std::optional(QString::fromLatin1(c.firstAid)) : std::nullopt);
      if (c.firstAid) {
        ASSERT_TRUE(session.firstAid()) << "no first aid to read";
        EXPECT_FALSE(catalog.text(*session.firstAid(), fa).isEmpty());
      }
      std::set<QString> hit, wanted;
      for (const TrapHit& h : outcome.hits) hit.insert(h.rule.id);
      for (const char* r : c.rules) wanted.insert(QString::fromLatin1(r));
      // Sets are compared whole, so a rule hit beyond the expected ones fails the case just as an
      // absent one does.
      EXPECT_EQ(hit, wanted);
    }
}

}  // namespace
}  // namespace qiv::test
