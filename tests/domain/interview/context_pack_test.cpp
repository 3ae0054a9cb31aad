// The context pack: a whole record built in both languages against golden
// files (compared byte for byte; QIV_WRITE_GOLDEN=1 rewrites them on
// purpose), and the rules whose edges the golden record does not show.

#include "domain/interview/context_pack.h"

#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/interview/base_form_inputs.h"

#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QFile>

namespace qiv {
namespace {

// The fixed present of these tests. Record dates are counted back from it, so moving it changes
// the golden files and expected dates such as 2026-03-07.
const DateTime kPackNow = DateTime::local(2026, 3, 10, 9, 30);

// Counts calendar days and then sets the hour, so the 9:30 of kPackNow does not shift the result:
// daysAgo(3) is 7 March at 10:00. A negative count goes forward, daysAgo(-14) being 24 March.
DateTime daysAgo(int days, int hour = 10) {
  const DateTime day = addDays(dayOf(kPackNow), -days);
  return DateTime::local(day.year(), day.month(), day.day(), hour);
}

// Leaves planId and typeCode at their defaults when plan or type is null. The end is 45 minutes
// after the start, and the patient is the same p1 as in the other builders.
Appointment visit(const char* id, const DateTime& start, const char* visitStatus, const char* plan = nullptr,
                  std::optional<int> visitNumber = std::nullopt, const char* type = nullptr) {
  Appointment a;
  a.id = QString::fromLatin1(id);
  a.patientId = QStringLiteral("p1");
  a.startTime = start;
  a.endTime = start.add(std::chrono::minutes(45));
  a.visitStatus = QString::fromLatin1(visitStatus);
  if (plan) a.planId = QString::fromLatin1(plan);
  a.visitNumber = visitNumber;
  if (type) a.typeCode = QString::fromLatin1(type);
  return a;
}

// The default code is one that the procedureName lookups in these tests do not know, so such an
// item is named by its description. Pass D2740 to have the lookup answer with Crown.
TreatmentPlanItem planItem(const char* id, const char* description, std::optional<int> tooth, const char* status,
                           int visitNumber, const char* code = "D2391") {
  TreatmentPlanItem i;
  i.id = QString::fromLatin1(id);
  i.planId = QStringLiteral("plan-1");
  i.description = QString::fromUtf8(description);
  i.toothNumber = tooth;
  i.status = QString::fromLatin1(status);
  i.visitNumber = visitNumber;
  i.procedureCode = QString::fromLatin1(code);
  return i;
}

// The record id ties the entry to a VisitRecord, whose date then serves for the entry's line; ord
// is its place within that record. Teeth are optional and go into the subject.
ClinicalEntry entry(const char* id, const char* record, EntrySection section, const char* kind, const char* text,
                    int ord, QList<int> teeth = {}) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.patientId = QStringLiteral("p1");
  e.recordId = QString::fromLatin1(record);
  e.section = section;
  e.kind = QString::fromLatin1(kind);
  e.text = QString::fromUtf8(text);
  e.ord = ord;
  e.subject.teeth = std::move(teeth);
  return e;
}

// Defaults to a signed visit without an outcome, which adds no outcome line of its own to the
// record layer.
VisitRecord record(const char* id, const DateTime& at, VisitRecordKind kind = VisitRecordKind::visit,
                   std::optional<VisitOutcome> outcome = std::nullopt, const char* status = "signed") {
  VisitRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.occurredAt = at;
  r.kind = kind;
  r.outcome = outcome;
  r.status = QString::fromLatin1(status);
  // isSigned() is asked after status is set; asked earlier it would not see the status given by
  // the caller. A draft keeps signedAt empty.
  if (r.isSigned()) r.signedAt = at.add(std::chrono::hours(1));
  return r;
}

// Builds an item of a past interview, iv-old. Polarity defaults to present; absent records that
// the patient does not have the thing named by attr.
InterviewItem earlierFact(const char* id, const char* attr, const char* text, ItemSource source, ItemStatus status,
                          const DateTime& at, Polarity polarity = Polarity::present) {
  InterviewItem i;
  i.id = QString::fromLatin1(id);
  i.interviewId = QStringLiteral("iv-old");
  i.patientId = QStringLiteral("p1");
  i.attr = QString::fromLatin1(attr);
  i.text = QString::fromUtf8(text);
  i.source = source;
  i.status = status;
  i.recordedAt = at;
  i.polarity = polarity;
  return i;
}

// A patient with something in every part of the record, in the pack's language.
ContextPackInputs wholeRecord(bool fa) {
  ContextPackInputs in;
  in.fa = fa;
  in.kind = InterviewKind::followUp;
  in.now = kPackNow;
  in.syncedAt = DateTime::local(2026, 3, 10, 8, 5);

  IntakeForm form;
  form.id = QStringLiteral("intake-1");
  form.patientId = QStringLiteral("p1");
  // Carries stray spaces and a phone number on purpose of the cleaning step; the golden files hold
  // the form in which the complaint must come out.
  form.chiefComplaint = QStringLiteral("  Pain on the lower left, call 0912 345 6789  ");
  form.conditions = {QStringLiteral("diabetes"), QStringLiteral("rare_thing")};
  form.medications = QStringLiteral("Metformin   500 mg");
  form.allergies = QStringLiteral("Penicillin");
  form.isSmoker = true;
  // Two days old, and so later than the visit completed three days ago: the complaint still counts
  // as today's.
  form.signedAt = daysAgo(2);
  form.createdAt = daysAgo(2);
  in.intakeForm = form;

  PatientAlert alert;
  alert.label = QStringLiteral("Latex allergy — write to a.b@example.com");
  alert.createdAt = daysAgo(400);
  in.alerts = {alert};

  ClinicalRecord caries;
  caries.toothNumber = 36;
  caries.conditionCode = QStringLiteral("caries");
  caries.dateRecorded = daysAgo(30);
  // Copied from caries once its fields are set; what is not overwritten below carries over.
  ClinicalRecord filled = caries;
  filled.toothNumber = 13;
  filled.conditionCode = QStringLiteral("filling");
  filled.status = QStringLiteral("Completed");
  filled.dateRecorded = daysAgo(3);
  in.chart = {caries, filled};

  // Items i1 and i2 are the targets of the plan: links in the entries below, so their ids, names
  // and teeth feed the expected work and next-step lines.
  in.planItems = {planItem("i1", "Filling", 36, "Completed", 1), planItem("i2", "Root canal", 46, "Planned", 2),
                  planItem("i3", "Crown", 46, "Planned", 3, "D2740"),
                  planItem("i4", "Cleaning", std::nullopt, "Planned", 3)};
  // Takes the root canal by position, so inserting an item before it in planItems would change
  // today's work.
  in.todaysItems = {in.planItems[1]};
  // One visit done, one later today at 11:00, one two weeks ahead and one missed, so past, present
  // and future are told apart within a single pack.
  in.appointments = {visit("ap-old", daysAgo(3), "completed", "plan-1", 1, "treatment"),
                     visit("ap-today", DateTime::local(2026, 3, 10, 11), "arrived", "plan-1", 2, "treatment"),
                     visit("ap-next", daysAgo(-14), "scheduled", "plan-1", 3, "treatment"),
                     visit("ap-missed", daysAgo(60), "no_show")};

  // The draft and the call are both newer than r-visit, yet r-visit leads the record layer: a
  // draft does not take that place, and a between record does so only when there is no visit.
  in.records = {record("r-visit", daysAgo(3), VisitRecordKind::visit, VisitOutcome::done),
                record("r-call", daysAgo(1), VisitRecordKind::between), record("r-older", daysAgo(90)),
                record("r-draft", daysAgo(2), VisitRecordKind::visit, std::nullopt, "draft")};
  ClinicalEntry work = entry("e1", "r-visit", EntrySection::entry, "procedure", "filled", 1);
  // The link to i1 names the work, so the line reads "Filling" with the place of tooth 36, and the
  // entry's own text "filled" does not appear.
  work.links = {QStringLiteral("plan:i1")};
  work.progress = QStringLiteral("done");
  ClinicalEntry next = entry("e2", "r-visit", EntrySection::steps, "treatment", "root canal next", 2);
  next.links = {QStringLiteral("plan:i2")};
  next.inDays = 7;
  ClinicalEntry decision = entry("e3", "r-visit", EntrySection::entry, "decision", "crown", 3);
  // Links to a procedure code instead of a plan item; the name then comes from procedureName, and
  // the choice "later" turns into "will decide later".
  decision.links = {QStringLiteral("proc:D2740")};
  decision.attrs = {EntryAttr{QStringLiteral("choice"), QStringLiteral("later")}};
  ClinicalEntry dx = entry("e4", "r-visit", EntrySection::entry, "diagnosis", "Irreversible pulpitis", 4, {46});
  dx.certainty = QStringLiteral("provisional");
  // This history entry gives no line in the record layer; its id is absent from the order expected
  // there.
  ClinicalEntry history = entry("e9", "r-older", EntrySection::entry, "history", "Takes aspirin daily", 1);
  history.attr = QStringLiteral("med.aspirin");
  // e6 and e10 differ only in case and spacing and count as one patient factor, which keeps the
  // newer date, that of r-visit.
  in.entries = {work,
                next,
                decision,
                dx,
                entry("e5", "r-visit", EntrySection::care, "warning_sign", "Swelling that grows", 5),
                entry("e6", "r-visit", EntrySection::entry, "patient_factor", "Anxious  about needles", 6),
                entry("e7", "r-call", EntrySection::entry, "incident", "Called about pain", 1),
                entry("e8", "r-older", EntrySection::entry, "finding", "Calculus", 2, {31, 41}),
                entry("e10", "r-older", EntrySection::entry, "patient_factor", "anxious about needles", 3),
                history};

  ClinicalProblem problem;
  problem.title = QStringLiteral("Cracked tooth");
  problem.subject.teeth = {46};
  problem.status = ProblemStatus::monitoring;
  problem.lastRecordId = QStringLiteral("r-visit");
  problem.updatedAt = daysAgo(1);
  in.problems = {problem};
  // The last field tells whether the visit was signed; false marks the digest's line as unsigned.
  // Digests keep the order given here, the older one first.
  in.digests = {PackDigest{daysAgo(3), QStringLiteral("Filling on 36.\nNext: root canal on 46."), true},
                PackDigest{daysAgo(2), QStringLiteral("Draft visit."), false}};

  ClinicalNote note;
  note.date = daysAgo(3);
  note.subjective = QStringLiteral("Sensitive to cold");
  note.assessment = QStringLiteral("Deep caries");
  // Has nothing but spaces in its plan, a note with no content to report.
  ClinicalNote blank;
  blank.date = daysAgo(2);
  blank.plan = QStringLiteral("   ");
  in.notes = {note, blank};

  Radiograph film;
  film.type = RadiographType::periapical;
  film.toothNumbers = QStringLiteral(" 46 ");
  film.note = QStringLiteral("Periapical lesion");
  film.captureDate = daysAgo(3);
  // The same film without a note, so the two differ in nothing else.
  Radiograph unnoted = film;
  unnoted.note.reset();
  in.films = {film, unnoted};

  Prescription rx;
  rx.date = daysAgo(3);
  // The first medicine has an empty duration and the second only a name, so both a blank and a
  // missing field pass through the prescription line.
  rx.medicationsJson =
      QStringLiteral(R"([{"name":"Ibuprofen","dosage":"400 mg","frequency":"every 8 hours","duration":""},
                         {"name":"Chlorhexidine rinse"}])");
  in.prescriptions = {rx};

  LabCase lab;
  lab.status = QStringLiteral("Sent");
  lab.notes = QString();
  lab.sentDate = daysAgo(5, 0);
  in.labCases = {lab};

  // The first two share an attr but disagree: an older confirmed fact and a newer unreviewed one.
  // The third has no text, so only its attr and absent polarity carry meaning.
  in.earlierItems = {
      earlierFact("it1", "med.warfarin", "Warfarin", ItemSource::patient, ItemStatus::confirmed, daysAgo(40)),
      earlierFact("it2", "med.warfarin", "Stopped warfarin", ItemSource::patient, ItemStatus::unreviewed, daysAgo(20)),
      earlierFact("it3", "allergy.latex", "", ItemSource::assistant, ItemStatus::unreviewed, daysAgo(20),
                  Polarity::absent)};

  in.appointmentNote = QStringLiteral("Wants the afternoon");
  in.visitType = fa ? QStringLiteral("درمان") : QStringLiteral("Treatment");
  // Captures fa by value, as do the two lookups below: the functions leave with the returned
  // inputs, and a reference to the parameter would dangle.
  in.conditionLabel = [fa](const QString& code) {
    return code == u"caries" ? (fa ? QStringLiteral("پوسیدگی") : QStringLiteral("Caries")) : code;
  };
  // The lookups differ on an unknown code: conditionLabel returns the code itself, this one an
  // empty string, and procedureName no value.
  in.typeLabel = [fa](const QString& code) {
    return code == u"treatment" ? (fa ? QStringLiteral("درمان") : QStringLiteral("Treatment")) : QString();
  };
  in.procedureName = [fa](const QString& code) -> std::optional<QString> {
    if (code == u"D2740") return fa ? QStringLiteral("روکش") : QStringLiteral("Crown");
    return std::nullopt;
  };
  return in;
}

// Runs the same record through both languages, each against its own file. A golden file that
// cannot be opened ends the test at once, so the Persian pack is not reached when the English file
// is missing.
TEST(ContextPackGolden, AWholeRecordInEnglishAndPersianMatchesItsGoldenFile) {
  for (const bool fa : {false, true}) {
    const QString path = test::testSourceDir() + QStringLiteral("/domain/interview/golden/context_pack_%1.json")
                                                     .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"));
    // The two-space indent and the final newline are part of the bytes compared, so a change of
    // either fails the test without any change in content.
    const QByteArray built = QByteArray::fromStdString(buildContextPack(wholeRecord(fa)).dump(2)) + '\n';
    // Any value counts as set, even 0. The compare below then reads back what was just written, so
    // only a run without the variable checks the pack against an earlier state.
    if (qEnvironmentVariableIsSet("QIV_WRITE_GOLDEN")) {
      // Lives only in this block, so the file is flushed and closed before it is opened again for
      // reading.
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(built);
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(golden.readAll().toStdString(), built.toStdString()) << path.toStdString();
  }
}

// Lists line ids in pack order, so a comparison covers the order too. The pack must have lines.
QStringList ids(const Json& pack) {
  QStringList out;
  for (const Json& l : pack["lines"]) out.append(QString::fromStdString(l["id"].get<std::string>()));
  return out;
}

QString textOf(const Json& pack, const char* id) {
  for (const Json& l : pack["lines"])
    if (l["id"] == id) return QString::fromStdString(l["text"].get<std::string>());
  return QStringLiteral("<none>");
}

TEST(ContextPack, NothingOnFileGivesTheCopyLineAloneAndUnreadPartsAreNamedInTheirOrder) {
  ContextPackInputs in;
  in.fa = false;
  in.now = kPackNow;
  const Json empty = buildContextPack(in);
  // The one key is lines: complaint and postOpDay are left out when there is nothing to say, not
  // written as null.
  EXPECT_EQ(empty.size(), 1u);
  EXPECT_EQ(ids(empty), QStringList{QStringLiteral("device.copy")});
  EXPECT_EQ(textOf(empty, "device.copy"), u"This device had not synced yet");
  // Without a sync there is no date to give, so the key is missing.
  EXPECT_FALSE(empty["lines"][0].contains("date"));

  in.syncedAt = kPackNow;
  // Given as films, then plan, but the sentence names the plan first: the parts have a fixed order
  // of their own, whatever order they arrive in.
  in.unread = {QStringLiteral("films"), QStringLiteral("plan")};
  EXPECT_EQ(packCopyLine(false, in.syncedAt, in.unread).text,
            u"The record as of this device's last sync. These parts could not be read: the treatment plan, the films; "
            u"unknown, not empty");
  EXPECT_EQ(
      packCopyLine(true, std::nullopt, {QStringLiteral("rx")}).text,
      u"این دستگاه هنوز همگام نشده بود. این بخش‌ها خوانده نشد: نسخه‌ها؛ نامعلوم، نه خالی");
  // Stands in for a record that could not be read at all, so it names the whole list of parts in
  // that fixed order.
  const Json unread = unreadPack(false, std::nullopt);
  EXPECT_EQ(unread.size(), 1u);
  EXPECT_EQ(textOf(unread, "device.copy"),
            u"This device had not synced yet. These parts could not be read: the intake form, the alerts, the chart, "
            u"the treatment plan, the visits, the visit records, the record's problems, the last visits' digests, the "
            u"clinical notes, the films, the prescriptions, the lab work, the earlier interviews; unknown, not empty");
}

TEST(ContextPack, TheComplaintIsTodaysForTwoWeeksUnlessAVisitCameBetween) {
  // 14 days is the last that counts and 15 is too old. A visit completed 3 days ago cuts off a
  // form from 10 days ago, while one from 12 days ago came before the form and does not. A form
  // dated tomorrow still counts as today's.
  const struct {
    int formDaysAgo;
    std::optional<int> completedDaysAgo;
    bool today;
  } cases[] = {{0, std::nullopt, true}, {15, std::nullopt, false}, {14, std::nullopt, true}, {10, 3, false},
               {10, 12, true},          {-1, std::nullopt, true}};
  for (const auto& c : cases) {
    ContextPackInputs in;
    in.fa = false;
    in.now = kPackNow;
    IntakeForm form;
    form.chiefComplaint = QStringLiteral("Toothache");
    // At 18:00 the form is later in the day than kPackNow, which shows that calendar days are
    // counted: 15 days ago at 18:00 is less than 15 full days back, yet it is too old.
    form.createdAt = daysAgo(c.formDaysAgo, 18);
    in.intakeForm = form;
    if (c.completedDaysAgo) in.appointments = {visit("a", daysAgo(*c.completedDaysAgo), "completed")};
    const Json pack = buildContextPack(in);
    // The complaint stands in one place only: as the complaint key when it is today's, otherwise
    // as the complaint.prev line.
    EXPECT_EQ(pack.contains("complaint"), c.today) << c.formDaysAgo;
    EXPECT_EQ(ids(pack).contains(u"complaint.prev"), !c.today) << c.formDaysAgo;
  }
}

TEST(ContextPack, PostOpDaysCountFromTheLastDoneVisitBeforeTodayForFollowUpsOnly) {
  ContextPackInputs in;
  in.fa = false;
  in.now = kPackNow;
  in.kind = InterviewKind::followUp;
  // checked_out counts as done just like completed. The visit at 8:00 today and yesterday's
  // no-show are both nearer than the one 3 days ago, and neither may set the count.
  in.appointments = {visit("a", daysAgo(10), "completed"), visit("b", daysAgo(3), "checked_out"),
                     visit("c", DateTime::local(2026, 3, 10, 8), "completed"), visit("d", daysAgo(1), "no_show")};
  EXPECT_EQ(postOpDayOf(in), 3);
  // A visit done earlier today is no earlier visit.
  EXPECT_EQ(ids(buildContextPack(in)),
            (QStringList{QStringLiteral("device.copy"), QStringLiteral("v1"), QStringLiteral("v2")}));
  // The appointments stay the same; the kind alone takes the day count away, and with it the
  // pack's key.
  in.kind = InterviewKind::recall;
  EXPECT_EQ(postOpDayOf(in), std::nullopt);
  EXPECT_FALSE(buildContextPack(in).contains("postOpDay"));
}

TEST(ContextPack, AsksStandRightAfterTheCopyLineAndNoAsksGiveTheSamePack) {
  const Json pack = buildContextPack(wholeRecord(false));
  EXPECT_EQ(packWithAsks(pack, {}), pack);
  // Filled by position, so the order of NextAsk's fields matters: the sixth value is the note,
  // which ends up after the dash in the line.
  NextAsk a{QStringLiteral("q1"),
            QStringLiteral("Any pain at 0912 345 6789?"),
            std::nullopt,
            {},
            {},
            QStringLiteral("ask gently"),
            {}};
  NextAsk b{QStringLiteral("q2"), QStringLiteral("Still bleeding?"), std::nullopt, {}, {}, {}, {}};
  const Json with = packWithAsks(pack, {a, b});
  const QStringList got = ids(with);
  ASSERT_GE(got.size(), 4);
  EXPECT_EQ(got.mid(0, 3),
            (QStringList{QStringLiteral("device.copy"), QStringLiteral("ask.1"), QStringLiteral("ask.2")}));
  // Past the copy line the old lines follow unchanged and in their order.
  EXPECT_EQ(got.mid(3), ids(pack).mid(1));
  // The phone number is replaced by [#], and the bracketed id is the one the base form gives the
  // same ask, with the next.ask. prefix.
  EXPECT_EQ(textOf(with, "ask.1"), u"«Any pain at [#]?» [next.ask.q1] — ask gently");
  EXPECT_EQ(textOf(with, "ask.2"), u"«Still bleeding?» [next.ask.q2]");
  EXPECT_EQ(with.begin().key(), pack.begin().key());
  // A pack without lines gets them created, with the ask alone in it.
  EXPECT_EQ(ids(packWithAsks(Json::object(), {b})), QStringList{QStringLiteral("ask.1")});
}

// The record layer's placement: the newest visit's lines and the patient
// factors first, the digests, then the rest; ids count across kinds.
TEST(ContextPackRecordLayer, TheNewestVisitLeadsThenDigestsThenTheRest) {
  ContextPackInputs in = wholeRecord(false);
  std::vector<PackLine> layer = buildRecordLayer(in);
  QStringList got;
  for (const PackLine& l : layer) got.append(l.id);
  // The digests count on their own, while the other lines share one counter that runs on past
  // them, from rec.pt.6 to rec.dx.7. The diagnosis belongs to the newest visit too but comes after
  // the digests.
  EXPECT_EQ(got, (QStringList{"rec.outcome.1", "rec.work.2", "rec.next.3", "rec.care.4", "rec.decision.5", "rec.pt.6",
                              "rec.digest.1", "rec.digest.2", "rec.dx.7", "rec.problem.8", "rec.incident.9",
                              "rec.finding.10"}));
  EXPECT_TRUE(layer[0].sayable);  // "done" with a procedure that shows its progress
  EXPECT_EQ(layer[1].text, u"Filling — lower left back tooth (done)");
  EXPECT_EQ(layer[2].text, u"Next step: Root canal — lower right back tooth, about 7 days later");
  EXPECT_EQ(layer[4].text, u"Patient's decision on Crown: will decide later");
  EXPECT_EQ(layer[5].date, std::optional<QString>(QStringLiteral("2026-03-07")));  // the newer of two equal factors
  EXPECT_EQ(layer[7].status, std::optional<QString>(QStringLiteral("unsigned")));

  // Without a procedure that shows progress, "done" is not for the patient's ears.
  in.entries.removeFirst();
  layer = buildRecordLayer(in);
  EXPECT_EQ(layer[0].id, u"rec.outcome.1");
  EXPECT_FALSE(layer[0].sayable);
  EXPECT_EQ(layer[1].id, u"rec.next.2");

  // Only between-visit records: the newest of them plays the first record.
  ContextPackInputs calls;
  calls.fa = false;
  // Listed oldest first, so c2 leads because of its date and not its position.
  calls.records = {record("c1", daysAgo(9), VisitRecordKind::between),
                   record("c2", daysAgo(2), VisitRecordKind::between)};
  calls.entries = {entry("x1", "c1", EntrySection::care, "instruction", "Rinse", 1),
                   entry("x2", "c2", EntrySection::care, "instruction", "Soft food", 1)};
  layer = buildRecordLayer(calls);
  ASSERT_EQ(layer.size(), 2u);
  EXPECT_EQ(layer[0].text, u"Instruction: Soft food");
  EXPECT_EQ(layer[1].text, u"Instruction: Rinse");
}

TEST(ContextPackRecordLayer, WorkIsNamedFromTheLinkedLineTheCatalogOrElseTheEntry) {
  ContextPackInputs in;
  in.fa = false;
  in.records = {record("r", daysAgo(3))};
  // Has neither description nor tooth, so the name has to come from its code and the place from
  // the entry's own teeth.
  in.planItems = {planItem("toothless", "", std::nullopt, "Completed", 1, "D2740")};
  in.procedureName = [](const QString& code) -> std::optional<QString> {
    return code == u"D2740" ? std::optional<QString>(QStringLiteral("Crown")) : std::nullopt;
  };
  // Tooth 99 does not exist and is left out: {26, 99} gives only the upper left back tooth, and
  // {99} gives no place. An unknown code falls back to the entry's text, and so does a decision
  // without a choice, even though D2740 has a name. Both fallbacks are free text and not sayable.
  const struct {
    const char* link;
    QList<int> teeth;
    const char* choice;
    const char* kind;
    const char* text;
    bool sayable;
  } cases[] = {
      {"plan:toothless", {26, 99}, nullptr, "procedure", "Crown — upper left back tooth", true},
      {"proc:D9999", {}, nullptr, "procedure", "Work: veneer", false},
      {"proc:D2740", {99}, "accepted", "decision", "Patient's decision on Crown: accepted", true},
      {"proc:D2740", {}, nullptr, "decision", "Patient's decision: veneer", false},
  };
  for (const auto& c : cases) {
    ClinicalEntry e = entry("e", "r", EntrySection::entry, c.kind, "veneer", 1, c.teeth);
    e.links = {QString::fromLatin1(c.link)};
    if (c.choice) e.attrs = {EntryAttr{QStringLiteral("choice"), QString::fromLatin1(c.choice)}};
    // Replaces the entry of the case before, so the layer holds exactly one line.
    in.entries = {e};
    const std::vector<PackLine> layer = buildRecordLayer(in);
    ASSERT_EQ(layer.size(), 1u) << c.text;
    // The expected texts contain a dash outside ASCII, so they are read as UTF-8.
    EXPECT_EQ(layer[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(layer[0].sayable, c.sayable) << c.text;
  }
}

}  // namespace
}  // namespace qiv
