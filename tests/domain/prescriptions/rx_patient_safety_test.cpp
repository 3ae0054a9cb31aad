/*
 * Follows a patient's safety picture from raw texts to the finished load. gatherRxSafetyTexts
 * sorts free text, flags and ticked boxes into allergies and medicines; intakeForSafety folds
 * several intake forms into one; loadRxPatientSafety reads the patient, forms, alerts and told
 * facts through replaceable callables and combines them. The load tests wire those callables to
 * small coroutines, so a source can be absent, empty or throwing. Their main concern is
 * recordsRead, which must turn false when part of the records could not be read, while whatever
 * was read is still kept.
 */
#include "domain/prescriptions/rx_patient_safety.h"
#include "domain/prescriptions/rx_interview_facts.h"

#include "domain/prescriptions/rx_text_matching.h"

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Converting from UTF-8 lets the tables hold Persian text as plain literals.
QStringList psU(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out.append(QString::fromUtf8(t));
  return out;
}

// The day falls in January 2026 and sets which form is newer; the status decides whether it can
// serve as the completed base when forms are merged.
IntakeForm psForm(const char* id, int day, const char* status, const char* allergies, const char* medications = "") {
  IntakeForm f;
  f.id = QString::fromUtf8(id);
  f.patientId = QStringLiteral("p1");
  f.status = QString::fromUtf8(status);
  f.allergies = QString::fromUtf8(allergies);
  f.medications = QString::fromUtf8(medications);
  f.createdAt = DateTime::utc(2026, 1, day);
  return f;
}

TEST(RxPatientSafetyTest, AnswersSortedIntoAllergiesAndMedicines) {
  struct Case {
    const char* name;
    RxSafetyTexts texts;
    QStringList allergies;
    QStringList medications;
  };
  // One builder per kind of source, because the same words sort differently by where they stand:
  // "amoxicillin" in the history is both an allergy and a medicine, on an alert flag only an
  // allergy, while "warfarin" on a flag is only a medicine.
  const auto history = [](const char* h) {
    RxSafetyTexts t;
    t.history = QString::fromUtf8(h);
    return t;
  };
  const auto allergyAnswer = [](const char* a) {
    RxSafetyTexts t;
    t.allergiesAnswer = QString::fromUtf8(a);
    return t;
  };
  const auto flag = [](const char* f) {
    RxSafetyTexts t;
    t.flags = psU({f});
    return t;
  };
  RxSafetyTexts meds;
  meds.medicationsAnswer = QStringLiteral("Meds: warfarin 5 mg");
  RxSafetyTexts premed;
  premed.history = QStringLiteral("Premed: stop warfarin 2 days before");
  // A reaction stays with its allergy ("penicillin – rash"), but an instruction is cut off.
  // Otherwise "use clindamycin instead" would put the replacement drug among the allergies.
  // "Penicillin: none" and "NKDA" yield no entry, and "Penicillin; penicillin" yields one, in its
  // first spelling.
  const Case cases[] = {
      {"nothing", RxSafetyTexts{}, {}, {}},
      {"history", history("Allergies: penicillin. On warfarin 5 mg daily"), psU({"penicillin"}),
       psU({"On warfarin 5 mg daily"})},
      {"allergy with its reaction", allergyAnswer("penicillin – rash"), psU({"penicillin – rash"}), {}},
      {"instruction dropped", allergyAnswer("penicillin – use clindamycin instead"), psU({"penicillin"}), {}},
      {"header", allergyAnswer("Allergies: penicillin, sulfa"), psU({"penicillin", "sulfa"}), {}},
      {"none under a drug", allergyAnswer("Penicillin: none"), {}, {}},
      {"meds answer", meds, {}, psU({"warfarin 5 mg"})},
      {"bare name in the history", history("amoxicillin"), psU({"amoxicillin"}), psU({"amoxicillin"})},
      {"bare name on an alert", flag("amoxicillin"), psU({"amoxicillin"}), {}},
      {"own medicine on an alert", flag("warfarin"), {}, psU({"warfarin"})},
      {"instruction", premed, {}, psU({"stop warfarin 2 days before"})},
      {"none", allergyAnswer("NKDA"), {}, {}},
      {"once ignoring case", allergyAnswer("Penicillin; penicillin"), psU({"Penicillin"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RxPatientSafety p = gatherRxSafetyTexts(false, c.texts);
    EXPECT_EQ(p.allergies, c.allergies);
    EXPECT_EQ(p.medications, c.medications);
    // Holds even for the row without any text: gathering works on texts it was handed, so an
    // unread record is for the loader to report.
    EXPECT_TRUE(p.recordsRead);
    EXPECT_FALSE(p.pregnant);
  }
}

TEST(RxPatientSafetyTest, BoxesAgeAndPregnancy) {
  RxSafetyTexts t;
  // One box of each sort: latex becomes an allergy, anticoagulants a medicine, and asthma neither.
  // All three must still come back in boxes, where the checks on conditions look for them.
  t.boxes = psU({"latex_allergy", "anticoagulants", "asthma"});
  // The first argument picks the language of the labels made from boxes: Persian for true, English
  // for false.
  RxPatientSafety fa = gatherRxSafetyTexts(true, t);
  EXPECT_EQ(fa.allergies, psU({"حساسیت به لاتکس"}));
  EXPECT_EQ(fa.medications, psU({"داروهای رقیق‌کننده خون"}));
  EXPECT_EQ(fa.boxes, t.boxes);
  EXPECT_EQ(gatherRxSafetyTexts(false, t).allergies, psU({"Latex allergy"}));

  const DateTime now = DateTime::local(2026, 6, 15);
  // The birthday itself decides: on 15 June 2026 someone born on 16 June 2016 is still 9, and
  // someone born a day earlier is 10. A birth date in the future gives 0, not a negative age.
  EXPECT_EQ(rxAgeInYears(DateTime::local(2016, 6, 16), now), 9);
  EXPECT_EQ(rxAgeInYears(DateTime::local(2016, 6, 15), now), 10);
  EXPECT_EQ(rxAgeInYears(DateTime::local(2030, 1, 1), now), 0);

  RxSafetyTexts pregnancy;
  pregnancy.flags = psU({"Pregnant, 12 weeks"});
  EXPECT_TRUE(gatherRxSafetyTexts(false, pregnancy).pregnant);
  // The flag contains the word "pregnant", so a plain word search would get this wrong; the
  // negation has to be seen.
  pregnancy.flags = psU({"Not pregnant"});
  EXPECT_FALSE(gatherRxSafetyTexts(false, pregnancy).pregnant);
  // The ticked box wins over the flag that denies it, so the two are joined with "or".
  pregnancy.boxPregnant = true;
  EXPECT_TRUE(gatherRxSafetyTexts(false, pregnancy).pregnant);
}

TEST(RxPatientSafetyTest, OutsideTextIsCutBeforeMatching) {
  RxSafetyTexts t;
  // The filler uses up the limit exactly, which puts ", penicillin" wholly beyond the cut. Uncut
  // text would split at the comma and give a second allergy.
  t.allergiesAnswer = QString(kRxOutsideTextLimit, u'x') + QStringLiteral(", penicillin");
  const RxPatientSafety p = gatherRxSafetyTexts(false, t);
  ASSERT_EQ(p.allergies.size(), 1);
  EXPECT_EQ(p.allergies.first().size(), kRxOutsideTextLimit);
}

TEST(RxPatientSafetyTest, IntakeFormsMerged) {
  struct Case {
    const char* name;
    QList<IntakeForm> forms;
    const char* allergies;
  };
  // A completed answer is the base unless it is blank, and drafts can add to it but not take away.
  // "penicillin" followed by "penicillin, sulfa" gives the longer answer without repeating
  // penicillin, and "none" does not remove "sulfa". Two different Persian answers are joined
  // newest first with the Persian semicolon.
  const Case cases[] = {
      {"newest non-blank completed answer",
       {psForm("a", 1, "completed", "penicillin"), psForm("b", 2, "completed", "")},
       "penicillin"},
      {"a later unfinished form says more",
       {psForm("a", 1, "completed", "penicillin"), psForm("b", 2, "draft", "penicillin, sulfa")},
       "penicillin, sulfa"},
      {"a newer none erases nothing", {psForm("a", 1, "draft", "sulfa"), psForm("b", 2, "draft", "none")}, "sulfa"},
      {"Persian answers",
       {psForm("a", 1, "draft", "پنی‌سیلین"), psForm("b", 2, "draft", "سولفا")},
       "سولفا؛ پنی‌سیلین"},
      {"one form", {psForm("a", 1, "draft", "latex")}, "latex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto merged = intakeForSafety(c.forms);
    // Stops here if nothing was merged, since the next line dereferences the optional.
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->allergies, QString::fromUtf8(c.allergies));
  }
  // No forms gives an empty optional rather than a blank form, so a caller can tell "no intake"
  // from "nothing answered".
  EXPECT_FALSE(intakeForSafety({}));
  // The base form alone, answering for itself, comes back as it is.
  IntakeForm only = psForm("a", 1, "completed", "penicillin");
  only.conditions = psU({"asthma"});
  EXPECT_EQ(intakeForSafety({only})->conditions, only.conditions);
  // This draft repeats the allergy but adds a condition and a pregnancy. The merge keeps the
  // completed form's id, lists its conditions first and drops the repeat, so {asthma} and {kidney,
  // asthma} give {asthma, kidney}. Pregnancy on either form is enough.
  IntakeForm later = psForm("b", 3, "draft", "penicillin");
  later.conditions = psU({"kidney", "asthma"});
  later.isPregnant = true;
  const auto merged = intakeForSafety({only, later});
  EXPECT_EQ(merged->id, QStringLiteral("a"));
  EXPECT_EQ(merged->conditions, psU({"asthma", "kidney"}));
  EXPECT_TRUE(merged->isPregnant);
}

TEST(RxPatientSafetyTest, AFailedReadNeverStopsTheLoad) {
  RxSafetySources sources;
  sources.patient = [](QString) -> QCoro::Task<std::optional<Patient>> {
    Patient p;
    p.medicalHistoryNotes = QStringLiteral("On warfarin daily");
    p.dateOfBirth = DateTime::local(2000, 1, 1);
    co_return p;
  };
  sources.intakeForms = [](QString) -> QCoro::Task<QList<IntakeForm>> {
    co_return QList<IntakeForm>{psForm("a", 1, "completed", "penicillin")};
  };
  sources.alerts = [](QString) -> QCoro::Task<QList<PatientAlert>> {
    throw std::runtime_error("alerts unreadable");
    // Never reached, but its co_return makes the lambda a coroutine. The exception is then held by
    // the task and surfaces when the loader awaits it, instead of escaping from the call itself.
    co_return QList<PatientAlert>{};
  };
  sources.told = [](QString, bool, RxPatientSafety) -> QCoro::Task<std::vector<ToldSafety>> { co_return {}; };
  QStringList failed;
  // Records which source failed by name, so the test can tell one reported failure from several.
  const auto onError = [&failed](const QString& source, std::exception_ptr) { failed.append(source); };
  const RxPatientSafety p =
      test::runTask(loadRxPatientSafety(QStringLiteral("p1"), false, DateTime::local(2026, 6, 1), onError, sources));
  EXPECT_EQ(failed, psU({"alerts"}));
  // One failed source is enough to leave the records unread, although the values checked below
  // still arrive from the other two.
  EXPECT_FALSE(p.recordsRead);
  EXPECT_EQ(p.allergies, psU({"penicillin"}));
  EXPECT_EQ(p.medications, psU({"On warfarin daily"}));
  // Born on 1 January 2000 and loaded for 1 June 2026, the patient has already had that year's
  // birthday: 26.
  EXPECT_EQ(p.ageYears, 26);
  EXPECT_TRUE(p.told.empty());

  failed.clear();
  // With no source wired nothing throws, so the error callback stays silent and recordsRead is the
  // only sign that the picture is empty for lack of data.
  const RxPatientSafety empty =
      test::runTask(loadRxPatientSafety(QStringLiteral("p1"), false, DateTime::local(2026, 6, 1), onError, {}));
  EXPECT_TRUE(failed.isEmpty());
  EXPECT_FALSE(empty.recordsRead) << "no source read is no record read";
  EXPECT_TRUE(empty.allergies.isEmpty());
}

// The picture counts as read only when every source of the records was on
// this device, the patient was found and the intake's ticked conditions could
// be read. Before, each of these cases read as read, so the bleeding, kidney,
// asthma, liver and epilepsy checks passed on nothing and signing asked for
// no acknowledgement.
TEST(RxPatientSafetyTest, AnySourceMissingOrUnreadableLeavesTheRecordsUnread) {
  // Writes the raw text into a JSON row and parses it back, because it is fromJson that notices
  // unreadable conditions. Setting the conditions list directly would skip that step.
  const auto formWith = [](const char* conditionsJson) {
    Json row = psForm("a", 1, "completed", "").toJson();
    row["conditions_json"] = conditionsJson;
    return IntakeForm::fromJson(row);
  };
  // Each row expecting false has one thing wrong. Blank text and "[]" both count as readable with
  // no conditions, while text that is no JSON, is an object or lacks its closing bracket leaves
  // the records unread.
  const struct {
    const char* name;
    bool patientWired, patientFound, intakeWired, alertsWired;
    const char* conditionsJson;
    bool recordsRead;
  } cases[] = {
      {"everything read", true, true, true, true, R"(["bleeding_disorder"])", true},
      {"no conditions ticked", true, true, true, true, "[]", true},
      {"no conditions stored", true, true, true, true, "", true},
      {"conditions not JSON", true, true, true, true, "bleeding_disorder, asthma", false},
      {"conditions not a list", true, true, true, true, R"({"asthma":true})", false},
      {"conditions cut off", true, true, true, true, R"(["asthma")", false},
      {"patient source missing", false, false, true, true, "[]", false},
      {"patient reads as none", true, false, true, true, "[]", false},
      {"intake source missing", true, true, false, true, "[]", false},
      {"alerts source missing", true, true, true, false, "[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RxSafetySources sources;
    if (c.patientWired)
      sources.patient = [found = c.patientFound](QString) -> QCoro::Task<std::optional<Patient>> {
        // The read succeeds but finds nobody. That is no exception, yet it must count as unread
        // just like a missing source.
        if (!found) co_return std::nullopt;
        co_return Patient{};
      };
    if (c.intakeWired)
      sources.intakeForms = [form = formWith(c.conditionsJson)](QString) -> QCoro::Task<QList<IntakeForm>> {
        co_return QList<IntakeForm>{form};
      };
    if (c.alertsWired)
      sources.alerts = [](QString) -> QCoro::Task<QList<PatientAlert>> { co_return QList<PatientAlert>{}; };
    // None of these sources throws, so no error handler is needed; the unread state has to come
    // from what is absent or cannot be parsed.
    const RxPatientSafety p =
        test::runTask(loadRxPatientSafety(QStringLiteral("p1"), false, DateTime::local(2026, 6, 1), {}, sources));
    EXPECT_EQ(p.recordsRead, c.recordsRead);
  }
  // A newer draft merged into the completed intake carries its unreadable conditions along.
  IntakeForm draft = formWith("not json");
  // formWith always builds completed form "a" of day 1, so id, status and date must change to make
  // this a separate, later draft. The completed form's "[]" is readable, which means the flag
  // checked below can only come from the draft.
  draft.id = QStringLiteral("b");
  draft.status = QStringLiteral("draft");
  draft.createdAt = DateTime::utc(2026, 1, 2);
  const auto merged = intakeForSafety({formWith("[]"), draft});
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->conditionsUnreadable);
}

// Told facts come from the interview store: read, they join the picture.
// Without an interview store there are none, and that is no failed read (the
// strip says interview answers are not available); a store whose read fails
// leaves the records not all read.
TEST(RxPatientSafetyTest, ToldFactsJoinThePictureAndOnlyAFailingInterviewReadLeavesItUnread) {
  ToldSafety told;
  told.attribute = QStringLiteral("allergy.drug");
  told.kind = ToldKind::allergy;
  told.safety.allergies = psU({"sulfa"});
  // A table row captures this object by reference, so it has to outlive the loop that calls the
  // row's reader.
  RxInterviewFactsNotYet notYet;
  using Told = decltype(RxSafetySources::told);
  const struct {
    const char* name;
    Told reader;
    bool recordsRead;
    QStringList errors;
    QStringList toldAllergies;
  } cases[] = {
      {"the interview store's facts",
       [told](QString, bool, RxPatientSafety file) -> QCoro::Task<std::vector<ToldSafety>> {
         // The reader receives the picture already gathered from the records, here with the form's
         // penicillin. The loader must therefore finish the records before asking for told facts,
         // or they could not be compared with what is on file.
         EXPECT_EQ(file.allergies, psU({"penicillin"}));
         co_return std::vector<ToldSafety>{told};
       },
       true,
       {},
       psU({"sulfa"})},
      {"no interview store yet",
       [&notYet](QString id, bool fa, RxPatientSafety file) { return notYet.toldBeyond(id, fa, file); },
       true,
       {},
       {}},
      {"a failing interview read",
       [](QString, bool, RxPatientSafety) -> QCoro::Task<std::vector<ToldSafety>> {
         throw std::runtime_error("interview items unreadable");
         co_return std::vector<ToldSafety>{};
       },
       false,
       psU({"interview"}),
       {}},
      {"no reader given", Told{}, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RxSafetySources sources;
    sources.patient = [](QString) -> QCoro::Task<std::optional<Patient>> { co_return Patient{}; };
    sources.intakeForms = [](QString) -> QCoro::Task<QList<IntakeForm>> {
      co_return QList<IntakeForm>{psForm("a", 1, "completed", "penicillin")};
    };
    sources.alerts = [](QString) -> QCoro::Task<QList<PatientAlert>> { co_return QList<PatientAlert>{}; };
    // An empty reader is allowed here and leaves recordsRead true, unlike an empty patient, intake
    // or alerts source.
    sources.told = c.reader;
    QStringList errors;
    const auto onError = [&errors](const QString& source, std::exception_ptr) { errors.append(source); };
    const RxPatientSafety p =
        test::runTask(loadRxPatientSafety(QStringLiteral("p1"), false, DateTime::local(2026, 6, 1), onError, sources));
    EXPECT_EQ(p.recordsRead, c.recordsRead);
    EXPECT_EQ(errors, c.errors);
    // Told allergies are kept apart from the recorded ones: "sulfa" shows up here and must not be
    // mixed into p.allergies, which still holds only penicillin.
    EXPECT_EQ(p.toldAllergyTexts(), c.toldAllergies);
    // What the record holds is kept either way.
    EXPECT_EQ(p.allergies, psU({"penicillin"}));
  }
}

}  // namespace
}  // namespace qiv
