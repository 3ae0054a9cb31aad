// The stage packets of the wrap-up's AI stages: a whole visit in both
// languages against golden files for each stage (compared byte for byte;
// QIV_WRITE_GOLDEN=1 rewrites them on purpose), the rules whose edges the
// golden visit does not show, the two scrubs and the reference resolvers.

#include "domain/wrapup/stage_packet.h"

#include "core/utils/digits.h"

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/packet_scrub.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"

#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QFile>

namespace qiv {
namespace stage_packet_test {

// The literals hold Persian text in UTF-8; fromLatin1 would turn each byte of it into a separate
// character.
QString q(const char* text) { return QString::fromUtf8(text); }

// Rows belong to record "rec-1", the one WholeVisit describes, and stand in the entry section
// unless told otherwise. Polarity, certainty, teeth and run are set afterwards by the rows that
// need them.
ClinicalEntry packetRow(const char* id, const char* kind, const char* text, EntrySource source,
                        EntrySection section = EntrySection::entry) {
  ClinicalEntry e;
  e.id = q(id);
  e.recordId = QStringLiteral("rec-1");
  e.kind = q(kind);
  e.text = q(text);
  e.source = source;
  e.section = section;
  return e;
}

// The sequence number, not the place in a list, decides which run is the latest. The contract is
// left at its default, which latestUsable accepts.
VisitWrapupRun stageRun(const char* id, WrapupStage stage, const char* status, int seq, Json output = Json::object()) {
  VisitWrapupRun r;
  r.id = q(id);
  r.recordId = QStringLiteral("rec-1");
  r.stage = stage;
  r.status = q(status);
  r.seq = seq;
  r.output = std::move(output);
  return r;
}

// Acceptance stays empty here, and an empty acceptance leaves no trace in the line's text; a test
// that wants one sets it on the result.
WrapupPlanLine packetPlanLine(const char* id, const char* code, const char* name, const char* status, int visit,
                              std::optional<int> tooth = std::nullopt) {
  WrapupPlanLine l;
  l.id = q(id);
  l.code = q(code);
  l.name = q(name);
  l.status = q(status);
  l.visitNumber = visit;
  l.tooth = tooth;
  return l;
}

// A visit with something in every part of the packet: an interview whose
// assistant started (a fact, a denied one, a chair check), intake lines, an
// alert, missing teeth, an open plan, earlier outcomes and digests, a carried
// check and an unsigned one, a next visit, history, unrecorded visits, today's
// events, warnings of every kind, rows of every source, an analyze run with
// questions and later items, and answers to some of them.
struct WholeVisit {
  WrapupCatalog catalog;
  WrapupFacts facts;
  VisitRecord record;
  // Tests reach into this list by index: 1 is the dictated diagnosis, 2 the AI finding and 3 the
  // answer row. Keep that order when adding rows.
  QList<ClinicalEntry> rows;
  QList<VisitWrapupRun> runs;
  QList<WrapupWarning> warnings;
  QList<PacketTemplate> templates;
  QString narrative;

  // The language changes the words, while ids, dates, statuses and the number of entries stay the
  // same. Both languages can therefore be checked against the same expected structure.
  explicit WholeVisit(bool fa) {
    catalog.version = QStringLiteral("care2.language1.profiles3.vocabulary1");
    facts.patientId = QStringLiteral("p1");
    facts.fa = fa;
    facts.patientFa = fa;
    facts.visitAt = DateTime::local(2026, 3, 10, 9, 30);
    facts.age = 41;
    facts.sex = fa ? q("زن") : q("female");
    facts.typeName = fa ? q("درمان ریشه") : q("Root canal");
    facts.appointmentKind = QStringLiteral("treatment");
    facts.interviewId = QStringLiteral("iv-1");
    facts.interviewState = QStringLiteral("reviewed");
    // Gates two parts of the packet: without it the interview's facts are left out and so are the
    // "side:" warnings.
    facts.aiStarted = true;
    facts.answeredOn = DateTime::local(2026, 3, 9, 18, 0);
    // The three facts cover three outcomes: f1 is listed as it stands, f2 gains "(patient says
    // no)", and c1 is a check to do at the chair and is kept out of the interview section.
    facts.interviewFacts = {
        {.id = q("f1"), .text = fa ? q("درد شبانه در ۳۶") : q("night pain at 36"), .confirmed = true},
        {.id = q("f2"), .text = fa ? q("تب") : q("fever"), .saidNo = true},
        {.id = q("c1"), .text = fa ? q("تست سرما ۳۶ مثبت") : q("cold test 36 positive"), .isCheck = true}};
    facts.medical = {fa ? q("فشار خون بالا") : q("high blood pressure")};
    facts.allergies = {fa ? q("پنی‌سیلین") : q("penicillin")};
    // Carries a phone number on purpose, with Persian digits in the Persian visit, so that the
    // alert line has to pass the number scrub.
    facts.alerts = {fa ? q("با پسرش تماس بگیرید: ۰۹۱۲ ۳۴۵ ۶۷۸۹") : q("call her son on 0912 345 6789")};
    facts.missingTeeth = {18, 48};
    facts.openPlan = {packetPlanLine("pl-1", "D3330", fa ? "درمان ریشه" : "Root canal", "Planned", 1, 36),
                      packetPlanLine("pl-2", "D2740", fa ? "روکش" : "Crown", "Planned", 2, 36)};
    // Set on the second line only, so one plan line ends in " · accepted" and the other has no
    // acceptance part.
    facts.openPlan[1].acceptance = QStringLiteral("accepted");
    // A copy of the first open line, so the same id is in two lists; the reference candidates must
    // name it once.
    facts.plannedToday = {facts.openPlan[0]};
    facts.earlierOutcomes = {{.date = DateTime::local(2026, 1, 20, 10, 0),
                              .id = q("rec-0"),
                              .outcome = q("done"),
                              .summary = fa ? q("معاینه و عکس") : q("exam and films")}};
    // Same record id as the outcome above. The patient's lines show the outcome's summary for it,
    // not this digest text.
    facts.earlierDigests = {
        {.date = DateTime::local(2026, 1, 20, 10, 0), .id = q("rec-0"), .text = fa ? q("معاینه") : q("exam")}};
    ClinicalProblem problem;
    problem.id = QStringLiteral("prob-1");
    problem.title = fa ? q("پالپیت ۳۶") : q("pulpitis 36");
    problem.status = ProblemStatus::monitoring;
    facts.openProblems = {problem};
    // An earlier visit leaves two kinds of rows behind, checks still to do and rows never signed,
    // and each kind gets its own opening words in the patient's lines.
    CarryOver carry;
    carry.recordId = QStringLiteral("rec-0");
    carry.recordAt = DateTime::local(2026, 1, 20, 10, 0);
    carry.checks = {packetRow("e-check", "test", fa ? "تست حیات ۳۶" : "vitality test 36", EntrySource::doctorManual)};
    carry.pending = {
        packetRow("e-pend", "", fa ? "تماس برای نتیجه" : "call about the result", EntrySource::doctorManual)};
    carry.pendingAt = DateTime::local(2026, 2, 14, 11, 0);
    facts.carryOver = carry;
    facts.nextVisitAt = DateTime::local(2026, 3, 24, 9, 0);
    // This reference is already in its short form and becomes the line's id unchanged, unlike the
    // ids that go through shortRef.
    facts.history = {{.ref = q("rx:1a2b3c4d"),
                      .text = fa ? q("آموکسی‌سیلین") : q("amoxicillin"),
                      .at = DateTime::local(2025, 12, 1, 9, 0)}};
    facts.unrecordedVisits = {fa ? q("جرم‌گیری") : q("Cleaning"), fa ? q("ترمیم") : q("Filling")};
    // Ends in an e-mail address, which the scrub has to mask in the plan context's open asks.
    facts.openAsks = {fa ? q("آیا هنوز درد دارد؟ به maryam@example.com") : q("still in pain? mail maryam@example.com")};
    facts.postOpCallDay = 1;
    facts.recallMonths = 6;
    facts.rx = {{.id = q("rx-1"), .drugs = {q("ibuprofen 400 mg")}}};
    facts.films = {{.id = q("film-1"), .kind = q("periapical"), .teeth = {36}}};
    facts.consults = {{.id = q("patho:c-1"), .text = fa ? q("مشاوره ضایعه") : q("lesion consult")}};
    // The name appears in the narrative below, so scrubbing with this list has something to
    // replace.
    facts.names = {fa ? q("مریم کاظمی") : q("Maryam Kazemi")};

    record.id = QStringLiteral("rec-1");
    record.patientId = QStringLiteral("p1");
    record.visitKind = QStringLiteral("treatment");
    record.quickOutcome = QStringLiteral("as_planned");
    record.sourceNote = fa ? q("تلفن همراه ۰۹۱۲۱۲۳۴۵۶۷") : q("mobile 09121234567");
    // dp-1 stands alone and counts as a new problem. dp-2 matches the open problem prob-1, so it
    // continues that one and is left out of the draft problems.
    record.problems = {
        {.id = q("dp-1"), .title = fa ? q("پالپیت برگشت‌ناپذیر") : q("irreversible pulpitis")},
        {.id = q("dp-2"), .match = q("prob-1"), .title = fa ? q("پالپیت ۳۶") : q("pulpitis 36")}};
    // Of the three questions in the analysis, q1 is answered with an option and a detail, q2 is
    // set aside and q3 has no entry here at all.
    record.answers.questions = {{.run = q("run-a"), .q = q("q1"), .pick = q("o2"), .detail = q("since Monday")},
                                {.run = q("run-a"), .q = q("q2"), .pick = q("set_aside")}};

    ClinicalEntry manual =
        packetRow("r-man", "finding", fa ? "پوسیدگی عمیق" : "deep caries", EntrySource::doctorManual);
    manual.subject.teeth = {36};
    manual.certainty = QStringLiteral("confirmed");
    ClinicalEntry said = packetRow("r-said", "diagnosis", fa ? "پالپیت" : "pulpitis", EntrySource::doctorSaid);
    // Made by the AI and not edited, so it is not among the confirmed rows until a test marks it
    // as edited.
    ClinicalEntry aiRow = packetRow("r-ai", "finding", fa ? "تورم" : "swelling", EntrySource::wrapupAi);
    aiRow.polarity = QStringLiteral("absent");
    ClinicalEntry answered =
        packetRow("r-ans", "history", fa ? "درد از دوشنبه" : "pain since Monday", EntrySource::doctorAnswer);
    // Ties the answer to the analysis that asked the question; whether the row counts as confirmed
    // depends on that run being usable.
    answered.runId = QStringLiteral("run-a");
    ClinicalEntry step = packetRow("r-step", "treatment", fa ? "درمان ریشه ۳۶" : "root canal 36", EntrySource::wrapupAi,
                                   EntrySection::steps);
    ClinicalEntry saidStep =
        packetRow("r-sstep", "treatment", fa ? "روکش" : "crown", EntrySource::doctorSaid, EntrySection::steps);
    // Same source and kind as the first row, so the deleted flag alone is what keeps it out of the
    // confirmed rows.
    ClinicalEntry gone = packetRow("r-gone", "finding", "deleted", EntrySource::doctorManual);
    gone.deleted = true;
    ClinicalEntry tpl = packetRow("r-tpl", "instruction", fa ? "تا دو ساعت چیزی نخورید" : "no food for two hours",
                                  EntrySource::template_, EntrySection::care);
    rows = {manual, said, aiRow, answered, step, saidStep, gone, tpl};
    // The template's text is the very text of the care row above, so the row's wording and the
    // template's key can be brought together.
    templates = {{tpl.text, QStringLiteral("care:after_endo")}};

    // Stands for what the analysis returned. The bare string among the questions is there to be
    // skipped: three questions, not four, come out in the plan packet. Json::array is spelled out
    // because nlohmann's json may read a braced list of string-led pairs as an object.
    Json analyzeOut = {
        {"questions",
         Json::array(
             {{{"id", "q1"},
               {"ask", fa ? "درد از کی؟" : "pain since when?"},
               {"options", Json::array({{{"id", "o1"}, {"label", "today"}}, {{"id", "o2"}, {"label", "days"}}})}},
              {{"id", "q2"}, {"ask", fa ? "سابقهٔ تورم؟" : "any swelling before?"}},
              {{"id", "q3"}, {"ask", fa ? "داروی مصرفی؟" : "current medicines?"}},
              "not an object"})},
        {"later", Json::array({{{"id", "l1"}, {"block", "follow_ups"}, {"quote", "call me at 0912 345 6789"}}})}};
    // The failed analysis has the highest sequence number, so the code has to pass over it and
    // settle on run-a.
    runs = {stageRun("run-p", WrapupStage::prepare, "done", 1),
            stageRun("run-a", WrapupStage::analyze, "done", 2, analyzeOut),
            stageRun("run-f", WrapupStage::analyze, "failed", 3)};
    // One warning of each treatment: the allergy is passed on, "told:" is held back, and "side:"
    // depends on whether the interview's assistant started.
    warnings = {{.id = q("allergy:rx-1"),
                 .level = WarningLevel::red,
                 .text = fa ? q("حساسیت") : q("allergy"),
                 .source = q("rx")},
                {.id = q("told:a1"), .level = WarningLevel::yellow, .text = q("told"), .source = q("interview")},
                {.id = q("side:36"),
                 .level = WarningLevel::yellow,
                 .text = fa ? q("سمت درد") : q("pain side"),
                 .source = q("interview")}};
    // The first line is a bare heading that the packet drops; the last holds a name and a phone
    // number, one for each of the two scrubs.
    narrative =
        fa ? q("یافته‌ها:\nدرد شبانه از دو روز پیش\nتماس با مریم کاظمی: ۰۹۱۲ ۳۴۵ ۶۷۸۹")
           : q("Findings:\nnight pain for two days\ncalled Maryam Kazemi: 0912 345 6789");
  }

  // The builder masks numbers and addresses by itself, but names stay in the result. A test that
  // wants the fully scrubbed packet has to pass it through scrubPacketNames.
  Json packet(WrapupStage stage, const QList<Json>& assist = {}) const {
    return buildStagePacket(catalog, facts, narrative, ProcedureCatalog::builtIn(), record, rows, runs, stage,
                            templates, warnings, assist);
  }
};

// Keeps the order of the lines. Each line must have a string under "id".
QStringList packetIds(const Json& lines) {
  QStringList out;
  for (const Json& l : lines) out.append(QString::fromStdString(l["id"].get<std::string>()));
  return out;
}

QString lineText(const Json& lines, const QString& id) {
  for (const Json& l : lines)
    if (QString::fromStdString(l["id"].get<std::string>()) == id)
      return QString::fromStdString(l["text"].get<std::string>());
  return QStringLiteral("<none>");
}

// The golden files were read line by line against the packet's rules (keys and
// their order, which stage fills what, each line's text, date, source and
// label, the scrubs) in both languages; the next test checks the patient's
// lines and the plan context against the visit's own values a second way.
TEST(StagePacketGolden, AWholeVisitMatchesItsGoldenPacketForEachStageAndLanguage) {
  // Stands in for a line of the assistant session that refers to the AI row r-ai. It is offered to
  // all three stages, so the golden files show what each stage does with it.
  const QList<Json> assist = {packetLine(shortRef(QStringLiteral("dai:"), QStringLiteral("r-ai")),
                                         QStringLiteral("caries at 36"), std::nullopt, std::nullopt,
                                         QStringLiteral("THINK-ONLY"))};
  // Two languages and three stages make six golden files.
  for (const bool fa : {false, true}) {
    const WholeVisit visit(fa);
    for (const WrapupStage stage : {WrapupStage::prepare, WrapupStage::analyze, WrapupStage::plan}) {
      // The path leads into the source tree, so a rewrite changes the golden files there and not a
      // copy in the build folder.
      const QString path =
          test::testSourceDir() + QStringLiteral("/domain/wrapup/golden/stage_packet_%1_%2.json")
                                      .arg(code(stage), fa ? QStringLiteral("fa") : QStringLiteral("en"));
      const Json packet = scrubPacketNames(visit.packet(stage, assist), visit.facts.names);
      // The indent and the closing newline are part of the comparison. A golden file saved by an
      // editor that drops the last newline would no longer match.
      const QByteArray built = QByteArray::fromStdString(packet.dump(2)) + '\n';
      // Being set is enough: an empty value or "0" also rewrites the files.
      if (qEnvironmentVariableIsSet("QIV_WRITE_GOLDEN")) {
        // This QFile is closed when the block ends, which flushes the data before the same path is
        // opened for reading below. Moved out of the block, it could leave the comparison reading
        // an incomplete file.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(built);
      }
      QFile golden(path);
      // A missing file ends the whole test at once, while a mismatch in the next check lets the
      // remaining files still be compared.
      ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
      EXPECT_EQ(golden.readAll().toStdString(), built.toStdString()) << path.toStdString();
    }
  }
}

// A second oracle for the golden files: the patient's lines and the plan
// context written out here from the visit's own values, by the packet's rules
// for each line, so that a golden file rewritten from a wrong builder fails.
TEST(StagePacketGolden, ThePatientLinesAndThePlanContextFollowFromTheVisitsOwnValues) {
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    const WholeVisit visit(fa);
    const WrapupFacts& f = visit.facts;
    const auto words = [fa](const char* en, const char* persian) { return fa ? q(persian) : q(en); };
    const auto digits = [](const QString& text) { return latinDigits(text); };
    // For the second plan line this gives "Crown 36 · visit 2 · Planned · accepted" among the
    // patient's lines, and "Crown 36 · visit 2 · accepted" in the plan context, which leaves the
    // status out. The tooth is read without a check, as both lines have one.
    const auto planLine = [&](const WrapupPlanLine& l, bool withStatus) {
      QString text = l.name + u' ' + QString::number(*l.tooth) + QStringLiteral(" · ") + words("visit", "ویزیت") +
                     u' ' + QString::number(l.visitNumber);
      if (withStatus) text += QStringLiteral(" · ") + l.status;
      if (!l.acceptance.isEmpty()) text += QStringLiteral(" · ") + l.acceptance;
      return text;
    };
    const QString nextBooked = words("Next booked", "نوبت بعدی") + QStringLiteral(": 2026-03-24");
    // A list of pairs and not a map, because the order is checked too. The ids come in three
    // forms: a position such as "med:0", a hashed id from shortRef, and fixed or ready-made ones
    // such as "appt:next" and "rx:1a2b3c4d".
    const QList<std::pair<QString, QString>> patient = {
        {QStringLiteral("pt:base"), words("Age", "سن") + QStringLiteral(" 41 · ") + f.sex},
        {QStringLiteral("med:0"), f.medical[0]},
        {QStringLiteral("allergy:0"), f.allergies[0]},
        {QStringLiteral("chart:missing"), words("Missing", "غایب") + QStringLiteral(": 18, 48")},
        {shortRef(QStringLiteral("plan:"), f.openPlan[0].id), planLine(f.openPlan[0], true)},
        {shortRef(QStringLiteral("plan:"), f.openPlan[1].id), planLine(f.openPlan[1], true)},
        {shortRef(QStringLiteral("rec:"), QStringLiteral("rec-0")),
         f.earlierOutcomes[0].summary + QStringLiteral(" (done)")},
        {shortRef(QStringLiteral("prob:"), QStringLiteral("prob-1")),
         f.openProblems[0].title + QStringLiteral(" · monitoring")},
        {shortRef(QStringLiteral("rec:"), QStringLiteral("e-check")),
         words("From last time", "از جلسه قبل") + QStringLiteral(" [test]: ") + f.carryOver->checks[0].text},
        {shortRef(QStringLiteral("rec:"), QStringLiteral("e-pend")),
         words("From the last visit, not signed", "از ویزیت قبل، امضانشده") + QStringLiteral(": ") +
             f.carryOver->pending[0].text},
        {QStringLiteral("appt:next"), nextBooked},
        {QStringLiteral("rx:1a2b3c4d"), f.history[0].text},
        {QStringLiteral("pt:gap"),
         fa ? q("ویزیت‌هایی که از آخرین ویزیت ثبت‌شده چیزی از آنها ثبت نشده: 2 (") +
                  f.unrecordedVisits.join(q("، ")) + u')'
            : q("Visits with nothing recorded since the last recorded one: 2 (") + f.unrecordedVisits.join(q("; ")) +
                  u')'},
    };
    // A shorter view of the same visit: the two plan lines without their status, the booked visit
    // and the recall of 6 months from the facts.
    const QList<std::pair<QString, QString>> planContext = {
        {shortRef(QStringLiteral("plan:"), f.openPlan[0].id), planLine(f.openPlan[0], false)},
        {shortRef(QStringLiteral("plan:"), f.openPlan[1].id), planLine(f.openPlan[1], false)},
        {QStringLiteral("appt:next"), nextBooked},
        {QStringLiteral("recall:clinic"), words("The clinic's recall", "دوره پیش‌فرض مطب") +
                                              QStringLiteral(": 6 ") + words("months", "ماه")},
    };
    // The expected lists do not depend on the stage, so the patient's lines and the plan context
    // have to be the same in all three packets.
    for (const WrapupStage stage : {WrapupStage::prepare, WrapupStage::analyze, WrapupStage::plan}) {
      SCOPED_TRACE(code(stage).toStdString());
      const Json packet = scrubPacketNames(visit.packet(stage), f.names);
      const Json& lines = packet["patient"]["lines"];
      QStringList ids = packetIds(lines);
      ids.removeAll(QStringLiteral("alert:0"));  // its phone number is masked, which the scrub's own tests cover
      QStringList expectedIds;
      for (const auto& [id, text] : patient) {
        expectedIds << id;
        // The packet's texts carry Latin digits and no Arabic marks.
        EXPECT_EQ(lineText(lines, id), digits(text).remove(QChar(0x0654))) << id.toStdString();
      }
      // The loop above finds a missing line or a wrong text; comparing the whole list also finds
      // extra lines and a changed order.
      EXPECT_EQ(ids, expectedIds);
      const Json& context = packet["plan_context"]["lines"];
      QStringList contextIds;
      // The open asks are kept under their own key beside these lines and are not part of this
      // list.
      for (const auto& [id, text] : planContext) {
        contextIds << id;
        EXPECT_EQ(lineText(context, id), digits(text).remove(QChar(0x0654))) << id.toStdString();
      }
      EXPECT_EQ(packetIds(context), contextIds);
    }
  }
}

TEST(StagePacket, TheKeysStandInTheirOrderAndEachStageFillsOnlyItsOwnSections) {
  const WholeVisit visit(false);
  const Json prepare = visit.packet(WrapupStage::prepare);
  std::vector<std::string> keys;
  // The expected order is not alphabetical, so this also requires a Json type that keeps keys in
  // the order of insertion. The golden files need the same.
  for (auto it = prepare.begin(); it != prepare.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"v",
                                            "stage",
                                            "record",
                                            "clinic",
                                            "visit",
                                            "procedures",
                                            "patient",
                                            "interview_today",
                                            "in_this_visit",
                                            "raised_by_code",
                                            "confirmed_rows",
                                            "already_asked",
                                            "confirmed_record",
                                            "said_for_later",
                                            "answers",
                                            "plan_context",
                                            "care_templates",
                                            "assist_session",
                                            "draft_problems",
                                            "digests",
                                            "narrative"}));
  // The visit does have a narrative, so an empty one here shows that the prepare stage leaves it
  // out.
  EXPECT_EQ(prepare["narrative"], "");
  EXPECT_EQ(prepare["record"]["based_on"], "");
  // The keys are still present, as the list above shows; it is their content that is empty at this
  // stage.
  for (const char* key : {"already_asked", "confirmed_record", "said_for_later", "answers", "draft_problems"})
    EXPECT_TRUE(prepare[key].empty()) << key;

  const Json analyze = visit.packet(WrapupStage::analyze);
  EXPECT_EQ(analyze["record"]["based_on"], "") << "only the plan stage names the analysis it builds on";
  // The unanswered q3 is missing; the set-aside answer counts as asked.
  EXPECT_EQ(packetIds(analyze["already_asked"]),
            (QStringList{QStringLiteral("q:") + shortRef({}, QStringLiteral("run-a/q1")),
                         QStringLiteral("q:") + shortRef({}, QStringLiteral("run-a/q2"))}));
  // Traced from the stored answer: the pick "o2" is looked up among q1's options and gives the
  // label "days", and the detail "since Monday" follows in brackets.
  EXPECT_EQ(analyze["already_asked"][0]["text"], "pain since when? → days (since Monday)");
  EXPECT_EQ(analyze["already_asked"][1]["text"], "any swelling before? → set aside");
  EXPECT_EQ(packetIds(analyze["draft_problems"]),
            QStringList{shortRef(QStringLiteral("prob:"), QStringLiteral("dp-1"))})
      << "a draft continuing an existing problem is no new problem";

  const Json plan = visit.packet(WrapupStage::plan);
  // The id comes from run-a with sequence 2, since run-f with sequence 3 has the status "failed".
  EXPECT_EQ(plan["record"]["based_on"], "run-a") << "the failed newer analysis is not usable";
  EXPECT_TRUE(plan["confirmed_rows"].empty()) << "in plan the confirmed rows stand in the confirmed record";
  // An AI row nobody edited still stands here, because it is in the steps section; the tag in
  // front is "step" plus the row's kind.
  EXPECT_EQ(lineText(plan["confirmed_record"], shortRef(QStringLiteral("row:"), QStringLiteral("r-step"))),
            QStringLiteral("[step treatment] root canal 36"));
  EXPECT_EQ(lineText(plan["confirmed_record"], shortRef(QStringLiteral("row:"), QStringLiteral("r-sstep"))),
            QStringLiteral("<none>"))
      << "a step the dentist said is not listed again";
  // One entry for each question object; the stray string in the analysis adds none. The test stops
  // here on another size, since the next checks read by index.
  ASSERT_EQ(plan["answers"].size(), 3u);
  EXPECT_EQ(plan["answers"][0]["answered"], true);
  // Set aside is treated in two ways: it counts as asked, so the question is not put again, but
  // not as answered.
  EXPECT_EQ(plan["answers"][1]["answered"], false) << "set aside";
  EXPECT_EQ(plan["answers"][2]["text"], "current medicines? → unanswered");
  EXPECT_EQ(plan["answers"][2]["answered"], false);
  // The phone number is already masked although scrubPacketNames was not called, so this masking
  // belongs to building the packet.
  EXPECT_EQ(plan["said_for_later"][0]["text"], "call me at [#]");
  EXPECT_EQ(plan["said_for_later"][0]["block"], "follow_ups");
}

TEST(StagePacket, ConfirmedRowsFollowTheirSourceAndWhetherAnAnalysisWasUsable) {
  WholeVisit visit(false);
  const QString manual = shortRef(QStringLiteral("row:"), QStringLiteral("r-man"));
  const QString said = shortRef(QStringLiteral("row:"), QStringLiteral("r-said"));
  const QString answered = shortRef(QStringLiteral("row:"), QStringLiteral("r-ans"));
  const QString ai = shortRef(QStringLiteral("row:"), QStringLiteral("r-ai"));
  // Stored by value on purpose: the packet is a temporary, and a reference into it would dangle
  // after this statement.
  const Json with = visit.packet(WrapupStage::analyze)["confirmed_rows"];
  // Three of the eight rows remain, in row order. The unedited AI row, the deleted one, the two
  // steps and the care template are left out.
  EXPECT_EQ(packetIds(with), (QStringList{manual, said, answered}));
  // Shows the full form of a row: the kind in brackets, the tooth and a colon, the text, then the
  // certainty in brackets.
  EXPECT_EQ(lineText(with, manual), QStringLiteral("[finding] 36: deep caries (confirmed)"));

  // Without a usable analysis an answer row counts only when it answered the
  // prepare stage, and an AI row only... never; an edited AI row counts once
  // an analysis is usable.
  visit.runs = {stageRun("run-p", WrapupStage::prepare, "done", 1),
                stageRun("run-a", WrapupStage::analyze, "failed", 2)};
  // The answer row belongs to run-a, which has now failed, so it drops out, while the dentist's
  // own two rows do not depend on any run.
  EXPECT_EQ(packetIds(visit.packet(WrapupStage::analyze)["confirmed_rows"]), (QStringList{manual, said}));
  // Index 3 is the answer row; it now points to the finished prepare run and counts again.
  visit.rows[3].runId = QStringLiteral("run-p");
  EXPECT_EQ(packetIds(visit.packet(WrapupStage::analyze)["confirmed_rows"]), (QStringList{manual, said, answered}));
  // Index 2 is the AI finding. The run added next has the status "partial", which is usable, so
  // the edited row joins the list at its own place, before the answer row.
  visit.rows[2].edited = true;
  visit.runs.append(stageRun("run-b", WrapupStage::analyze, "partial", 4));
  EXPECT_EQ(packetIds(visit.packet(WrapupStage::analyze)["confirmed_rows"]), (QStringList{manual, said, ai, answered}));
  // A dictated row an AI run made is not the dentist's own word.
  visit.rows[1].runId = QStringLiteral("run-b");
  EXPECT_FALSE(packetIds(visit.packet(WrapupStage::analyze)["confirmed_rows"]).contains(said));
}

TEST(StagePacket, WarningsAndTheInterviewFollowWhetherTheInterviewsAssistantStarted) {
  WholeVisit visit(false);
  const Json started = visit.packet(WrapupStage::analyze);
  // Three warnings go in and the "told:" one is dropped.
  EXPECT_EQ(started["raised_by_code"].size(), 2u) << "told: warnings never";
  // The level comes first in brackets and the source last, around the warning's own text.
  EXPECT_EQ(started["raised_by_code"][0]["text"], "[red] allergy (rx)");
  EXPECT_EQ(packetIds(started["interview_today"]), (QStringList{shortRef(QStringLiteral("iv:"), QStringLiteral("f1")),
                                                                shortRef(QStringLiteral("iv:"), QStringLiteral("f2"))}))
      << "a chair check is no interview fact";
  EXPECT_EQ(started["interview_today"][1]["text"], "fever (patient says no)");
  // The date is the day the interview was answered, not the visit's own day, and the time of 18:00
  // is dropped.
  EXPECT_EQ(started["interview_today"][1]["date"], "2026-03-09");

  // Changes this one flag and builds the packet again, so any difference from the first packet
  // comes from it.
  visit.facts.aiStarted = false;
  const Json quiet = visit.packet(WrapupStage::analyze);
  EXPECT_TRUE(quiet["interview_today"].empty());
  EXPECT_EQ(quiet["raised_by_code"].size(), 1u) << "side: warnings only once the assistant started";
}

TEST(StagePacket, ProceduresAreThePlansOwnThenTheVisitKindsCategoriesUpToSixty) {
  WholeVisit visit(false);
  // This kind brings no categories of its own, so just the two codes of the plan are left.
  visit.record.visitKind = QStringLiteral("between");
  QStringList ids = packetIds(visit.packet(WrapupStage::prepare)["procedures"]);
  EXPECT_EQ(ids, (QStringList{QStringLiteral("proc:D3330"), QStringLiteral("proc:D2740")}));
  visit.record.visitKind.clear();
  // A record with no visit kind is written as "other", and that adds no procedures either.
  EXPECT_EQ(visit.packet(WrapupStage::prepare)["visit"]["visit_kind"], "other");
  EXPECT_EQ(packetIds(visit.packet(WrapupStage::prepare)["procedures"]).size(), 2);

  visit.record.visitKind = QStringLiteral("exam");
  ids = packetIds(visit.packet(WrapupStage::prepare)["procedures"]);
  // The number added for an exam depends on the built-in catalog, so the test asks only that some
  // were added, after the plan's own two.
  EXPECT_GT(ids.size(), 2);
  EXPECT_EQ(ids.mid(0, 2), (QStringList{QStringLiteral("proc:D3330"), QStringLiteral("proc:D2740")}));
  // removeDuplicates returns how many entries it removed, so 0 means that each code was listed
  // once.
  EXPECT_EQ(ids.removeDuplicates(), 0);

  // More than sixty codes on the plan: only the first sixty, none added.
  visit.facts.openPlan.clear();
  for (int i = 0; i < 70; ++i) visit.facts.openPlan.append(packetPlanLine("x", "", "unknown", "Planned", 1));
  // The codes run from X000 to X069, padded to three digits, so the place in the list can be read
  // from the code.
  for (int i = 0; i < 70; ++i) visit.facts.openPlan[i].code = QStringLiteral("X%1").arg(i, 3, 10, QLatin1Char('0'));
  // The root canal line planned today would otherwise bring D3330 in beside the seventy codes.
  visit.facts.plannedToday.clear();
  const Json many = visit.packet(WrapupStage::prepare)["procedures"];
  // The visit kind is still "exam", so this also shows that its categories add nothing once the
  // plan has filled the sixty places.
  ASSERT_EQ(many.size(), 60u);
  // Index 59 is the sixtieth entry, which shows that the first codes are kept and the last ten
  // cut.
  EXPECT_EQ(many[59]["id"], "proc:X059");
  EXPECT_EQ(many[0]["text"], "X000") << "a code the catalog lacks is its own text";
}

TEST(StagePacket, AnEmptyPatientStillHasItsBaseLineAndTheNarrativeLosesOnlyBareHeadings) {
  WrapupFacts facts;
  // Everything passed in is empty or default. The result is again a copy, because the packet it is
  // read from is a temporary.
  const Json lines = buildStagePacket(WrapupCatalog{}, facts, {}, ProcedureCatalog::builtIn(), VisitRecord{}, {}, {},
                                      WrapupStage::analyze, {}, {})["patient"]["lines"];
  ASSERT_EQ(lines.size(), 1u);
  // With no age and no sex the text is empty, but the line stays. The comparison covers the whole
  // object, so a date or source key on it would fail.
  EXPECT_EQ(lines[0], (Json{{"id", "pt:base"}, {"text", ""}, {"label", "SAYABLE"}}));

  // A heading is told by its shape: a short line ending in a colon. "Plan for next time:" with
  // four words goes and a line of seven words stays. Even "pain at:" is dropped, as it has the
  // same shape. Blank lines and outer spaces are trimmed too.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Findings:\nswelling", "swelling"},
      {"  Plan for next time:  \nrest", "rest"},
      {"one two three four five six seven:\nrest", "one two three four five six seven:\nrest"},
      {"pain at:\n\n  night  \n", "night"},
      {"no headings here", "no headings here"},
  };
  for (const auto& c : cases) EXPECT_EQ(narrativeForPacket(q(c.in)), q(c.out)) << c.in;
}

TEST(PacketScrub, NumbersThatMayIdentifyBecomeAPlaceholderAndClinicalRunsStay) {
  // The edge for an unbroken number lies between six digits, which stay, and seven, which are
  // masked. More digits are kept when they form a date or a row of two-digit tooth numbers. Spaces
  // inside a phone number do not split it, and a leading plus sign is masked with it. Persian
  // digits become Latin even where nothing is masked.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"call 0912 345 6789 today", "call [#] today"},
      {"call ۰۹۱۲ ۳۴۵ ۶۷۸۹ today", "call [#] today"},
      {"id 1234567", "id [#]"},
      {"id 123456", "id 123456"},
      {"seen on 2026-03-10", "seen on 2026-03-10"},
      {"teeth 16 17 26 27 36 37 46", "teeth 16 17 26 27 36 37 46"},
      {"+98 2188 1234 office", "[#] office"},
      {"write to a.b+c@mail.example.org now", "write to [#] now"},
      {"dose ۴۰۰ mg", "dose 400 mg"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrubPacketText(q(c.in)), q(c.out)) << c.in;
}

TEST(PacketScrub, NamesAreReplacedAsWholeWordsAcrossLetterFormsLongestFirst) {
  // A full name is split into words that are replaced separately. The last name is written with
  // the Arabic kaf and yeh and must also match text with the Persian letters.
  const QList<QString> names = {q("Ali Ahmadi"), q("M"), q("كاظمي")};
  // A letter after the name makes it another word, so "Alison" stays, while a digit does not, so
  // "Ali2" becomes "[name]2". Case is ignored, and a vowel mark inside a name does not hide it.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ali came with AHMADI.", "[name] came with [name]."},
      {"Alison and Ali2", "Alison and [name]2"},
      {"M said so", "M said so"},  // an initial is no name word
      {"خانم کاظمی آمد", "خانم [name] آمد"},
      {"كَاظمي", "[name]"},
      {"an e-mail ali@x.com", "an e-mail [#]"},
  };
  // The number and address scrub runs first, so the address in the last case becomes "[#]" as a
  // whole before names are looked for.
  for (const auto& c : cases) EXPECT_EQ(scrubNames(scrubPacketText(q(c.in)), names), q(c.out)) << c.in;
  // The longer of two overlapping words is replaced whole, once.
  EXPECT_EQ(scrubNames(q("Alireza and Ali"), {q("Ali Alireza")}), q("[name] and [name]"));
  // Unchanged text comes back in the Persian letter forms.
  EXPECT_EQ(scrubNames(q("يك"), names), q("یک"));
  // Blank names leave no word to replace, and the text then comes back untouched, without the
  // change of letter forms seen in the line before.
  EXPECT_EQ(scrubNames(q("يك"), {q(" "), q("")}), q("يك"));
}

TEST(PacketScrub, OnlyTheScrubbedKeysOfAPacketChange) {
  // The same name is put under many keys to show which are scrubbed. Ids, sources and labels must
  // stay as they are, and a number inside open_asks must pass through unharmed.
  const Json packet = {{"id", "Ali"},
                       {"text", "Ali"},
                       {"lines", Json::array({{{"id", "Ali"}, {"text", "Ali Ahmadi"}, {"source", "Ali"}}})},
                       {"plan_context", {{"open_asks", Json::array({"ask Ali", 3})}}},
                       {"narrative", "Ali"},
                       {"source_note", "Ali"},
                       {"label", "Ali"},
                       {"n", 1}};
  // With no names at all, or only blank ones, the packet has to come back equal to what went in.
  EXPECT_EQ(scrubPacketNames(packet, {}), packet);
  EXPECT_EQ(scrubPacketNames(packet, {q("  ")}), packet);
  // Both words of "Ali Ahmadi" are replaced separately, giving "[name] [name]", and a single "Ali"
  // is found as well.
  const Json scrubbed = scrubPacketNames(packet, {q("Ali Ahmadi")});
  EXPECT_EQ(scrubbed, (Json{{"id", "Ali"},
                            {"text", "[name]"},
                            {"lines", Json::array({{{"id", "Ali"}, {"text", "[name] [name]"}, {"source", "Ali"}}})},
                            {"plan_context", {{"open_asks", Json::array({"ask [name]", 3})}}},
                            {"narrative", "[name]"},
                            {"source_note", "[name]"},
                            {"label", "Ali"},
                            {"n", 1}}));
}

TEST(PacketRefs, CandidatesResolveByTheirHashAndAnAmbiguousReferenceIsNeverGuessed) {
  const WholeVisit visit(false);
  // Candidates hold a prefix and the real id, as in "plan:pl-1", while a packet carries a hash of
  // the id. Resolving means hashing the candidates and comparing, which leads back to the real id.
  const QStringList candidates = packetRefCandidates(visit.facts);
  EXPECT_EQ(candidates.first(), QStringLiteral("plan:pl-1"));
  EXPECT_EQ(candidates.count(QStringLiteral("plan:pl-1")), 1) << "a line planned today and open is listed once";
  EXPECT_TRUE(candidates.contains(QStringLiteral("patho:c-1")));
  EXPECT_EQ(candidates.last(), QStringLiteral("appt:next"));

  // This reference is not hashed and is matched as it stands.
  EXPECT_EQ(resolvePacketRef(QStringLiteral("appt:next"), candidates), QStringLiteral("appt:next"));
  EXPECT_EQ(resolvePacketRef(shortRef(QStringLiteral("patho:"), QStringLiteral("c-1")), candidates),
            QStringLiteral("patho:c-1"));
  EXPECT_EQ(resolvePacketRef(shortRef(QStringLiteral("rx:"), QStringLiteral("rx-1")), candidates),
            QStringLiteral("rx:rx-1"));
  // An id that no candidate has gives nullopt and not the closest one.
  EXPECT_EQ(resolvePacketRef(shortRef(QStringLiteral("rx:"), QStringLiteral("rx-9")), candidates), std::nullopt);
  EXPECT_EQ(resolvePacketRef(QStringLiteral("nocolon"), candidates), std::nullopt);
  // Works on a copy of the facts. Without a booked visit "appt:next" is no candidate, so even a
  // fixed reference is refused when nothing stands behind it.
  WrapupFacts noNext = visit.facts;
  noNext.nextVisitAt.reset();
  EXPECT_EQ(resolvePacketRef(QStringLiteral("appt:next"), packetRefCandidates(noNext)), std::nullopt);

  // Two ids whose hashes share the same eight hex digits.
  const QString a = QStringLiteral("line-1462789"), b = QStringLiteral("line-1679192");
  // Guards the checks below: if the hash or its length changed, these two ids might no longer
  // collide, and the ambiguous case would go untested without notice.
  ASSERT_EQ(shortRef(QStringLiteral("plan:"), a), shortRef(QStringLiteral("plan:"), b));
  const QString ref = shortRef(QStringLiteral("plan:"), a);
  // Both candidates fit the reference, so neither is returned.
  EXPECT_EQ(resolvePacketRef(ref, {QStringLiteral("plan:") + a, QStringLiteral("plan:") + b}), std::nullopt);
  // resolveRef follows the same rule on bare ids: it takes them without a prefix and also returns
  // them without one.
  EXPECT_EQ(resolveRef(ref, {a, b}), std::nullopt);
  EXPECT_EQ(resolveRef(ref, {a, a}), a) << "one id listed twice is no ambiguity";
  EXPECT_EQ(resolveRef(shortRef(QStringLiteral("prob:"), QStringLiteral("dp-1")), {q("dp-2"), q("dp-1")}), q("dp-1"));
}

TEST(LatestUsable, TheHighestSequenceOfTheStageWhoseStatusAndContractAreAccepted) {
  // The winner has to be found by stage, status and sequence together: the failed run has the
  // highest number, 9, and the analysis with 8 belongs to another stage.
  QList<VisitWrapupRun> runs = {
      stageRun("five", WrapupStage::plan, "done", 5), stageRun("three", WrapupStage::plan, "done", 3),
      stageRun("failed", WrapupStage::plan, "failed", 9), stageRun("analyze", WrapupStage::analyze, "done", 8)};
  EXPECT_EQ(latestUsable(runs, WrapupStage::plan)->id, QStringLiteral("five"));
  // This contract is not accepted, so the run with sequence 5 is passed over and the one with 3
  // takes its place.
  runs[0].contract = QStringLiteral("wrapup.plan/3");
  EXPECT_EQ(latestUsable(runs, WrapupStage::plan)->id, QStringLiteral("three"));
  // An accepted contract written out in full, so the run stays usable just as it was with the
  // default.
  runs[1].contract = QStringLiteral("wrapup.plan/2");
  // Has the same sequence number as "three" and a usable status, but stands later in the list.
  runs.append(stageRun("three-b", WrapupStage::plan, "partial", 3));
  EXPECT_EQ(latestUsable(runs, WrapupStage::plan)->id, QStringLiteral("three")) << "the first of equal ones";
  // There is no prepare run in the list, so the result is empty.
  EXPECT_FALSE(latestUsable(runs, WrapupStage::prepare).has_value());
}

}  // namespace stage_packet_test
}  // namespace qiv
