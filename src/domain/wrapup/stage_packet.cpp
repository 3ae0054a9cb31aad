/*
 * Builds the JSON packet for one wrap-up stage from the visit's facts, record, entry rows and
 * earlier runs, and resolves the short references used in it back to full ids. buildStagePacket
 * first drops deleted rows and, for the plan stage, picks the latest usable analyze run; one
 * helper per section then turns the data into lines. A section that does not belong to the stage
 * is still written, as an empty array, so the packet has the same top-level keys at every stage.
 * Long ids are shortened with shortRef, which is why the resolvers work the other way round: they
 * shorten each candidate again and compare. The functions share no changing state, just the two
 * label constants.
 */
#include "domain/wrapup/stage_packet.h"

#include "core/utils/json_as_text.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/packet_scrub.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QSet>

namespace qiv {

namespace {

// The two labels passed by patientLines and digests. Patient basics, medical lines, allergies and
// earlier outcomes are sayable; alerts, plan lines, problems, carried entries, history and digests
// are think-only.
const QString kSayable = QStringLiteral("SAYABLE");
const QString kThinkOnly = QStringLiteral("THINK-ONLY");

// Json keeps its strings as UTF-8 std::string, so a QString has to pass through here before it is
// stored.
std::string utf8(const QString& text) { return text.toStdString(); }

// Both texts must end in a zero, as string literals do, because fromUtf16 is given no length.
QString tr2(bool fa, const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); }

// Dates in the packet all go through this one key, so lines from different sections can be
// compared by day.
QString day(const DateTime& time) { return FollowUpCatalog::dayKey(time); }

// Texts in insertion order, each once.
class OrderedTexts {
 public:
  // A repeated text keeps its first position and returns false. Callers rely on this to put the
  // more important source first.
  bool add(const QString& text) {
    if (seen_.contains(text)) return false;
    seen_.insert(text);
    list_.append(text);
    return true;
  }
  qsizetype size() const { return list_.size(); }
  const QStringList& list() const { return list_; }

 private:
  // Holds the same texts as seen_: the list gives the order, the set the quick lookup. Change them
  // together.
  QStringList list_;
  QSet<QString> seen_;
};

// Brings its own leading space, so callers can append it unchecked; a line without a tooth adds
// nothing.
QString toothPart(const WrapupPlanLine& line) {
  return line.tooth ? QStringLiteral(" ") + QString::number(*line.tooth) : QString();
}

QString visitPart(const WrapupPlanLine& line, bool fa) {
  return tr2(fa, u"visit", u"ویزیت") + u' ' + QString::number(line.visitNumber);
}

// Carries its own separator, so an empty acceptance leaves no dangling dot at the end of the line.
QString acceptancePart(const WrapupPlanLine& line) {
  return line.acceptance.isEmpty() ? QString() : QStringLiteral(" · ") + line.acceptance;
}

// For example name "Crown", tooth 14, visit 2, status "started" and acceptance "accepted" give
// "Crown 14 · visit 2 · started · accepted".
QString planLineWithStatus(const WrapupPlanLine& line, bool fa) {
  return line.name + toothPart(line) + QStringLiteral(" · ") + visitPart(line, fa) + QStringLiteral(" · ") +
         line.status + acceptancePart(line);
}

// The form planContext uses; patientLines shows the same open plan lines with their status.
QString planLineWithoutStatus(const WrapupPlanLine& line, bool fa) {
  return line.name + toothPart(line) + QStringLiteral(" · ") + visitPart(line, fa) + acceptancePart(line);
}

// For example "Crown 14 — planned for this visit (visit 2)".
QString planLineForToday(const WrapupPlanLine& line, bool fa) {
  return line.name + toothPart(line) + QStringLiteral(" — ") +
         tr2(fa, u"planned for this visit", u"برای این ویزیت برنامه‌ریزی شده") +
         QStringLiteral(" (") + visitPart(line, fa) + u')';
}

// Reads nextVisitAt without a test, so callers must check that it is set, as patientLines and
// planContext do.
QString nextBookedText(const WrapupFacts& facts) {
  return tr2(facts.fa, u"Next booked", u"نوبت بعدی") + QStringLiteral(": ") + day(*facts.nextVisitAt);
}

QString carriedKind(const ClinicalEntry& entry) {
  return entry.kind.isEmpty() ? QString() : QStringLiteral(" [") + entry.kind + u']';
}

// A visit event's reference: a prefixed id is cited by its prefix and the
// hash of the rest.
QString eventRef(const QString& id) {
  const qsizetype colon = id.indexOf(u':');
  // With no colon there is no prefix to keep, and the id goes out whole. Otherwise just the first
  // colon splits, so later colons belong to the hashed part.
  if (colon < 0) return id;
  return shortRef(id.left(colon + 1), id.mid(colon + 1));
}

// Teeth 14 and 15, text "caries", progress "planned", no certainty and polarity "absent" give "14,
// 15: caries (planned, absent)". Any other polarity is left unsaid.
QString rowText(const ClinicalEntry& row) {
  QString out;
  if (!row.subject.teeth.isEmpty()) {
    QStringList teeth;
    for (int t : row.subject.teeth) teeth.append(QString::number(t));
    out = teeth.join(QStringLiteral(", ")) + QStringLiteral(": ");
  }
  out += row.text;
  QStringList extras;
  if (!row.progress.isEmpty()) extras.append(row.progress);
  if (!row.certainty.isEmpty()) extras.append(row.certainty);
  if (row.polarity == u"absent") extras.append(QStringLiteral("absent"));
  if (!extras.isEmpty()) out += QStringLiteral(" (") + extras.join(QStringLiteral(", ")) + u')';
  return out;
}

// Keeps the order of the rows; the packet sections list them in that order.
QList<ClinicalEntry> liveRows(const QList<ClinicalEntry>& rows) {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& row : rows)
    if (!row.deleted) out.append(row);
  return out;
}

// The list under the key of a run's output, its object entries only.
QList<Json> outputObjects(const VisitWrapupRun& run, const char* key) {
  QList<Json> out;
  // A run whose output is no object, lacks the key or holds something other than an array there
  // gives an empty list, so callers can loop without checks. The entries returned are all objects,
  // which textOf counts on.
  if (!run.output.is_object()) return out;
  const auto it = run.output.find(key);
  if (it == run.output.end() || !it->is_array()) return out;
  for (const Json& entry : *it)
    if (entry.is_object()) out.append(entry);
  return out;
}

// A missing key gives an empty text, so a line is still built when a question or item lacks a
// field.
QString textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? QString() : jsonAsText(*it);
}

// The three fixed picks are tested before the options, so an option with one of those ids would
// not be reached. Otherwise the pick is looked up among the question's options: label "Yes" with
// detail "since Monday" gives "Yes (since Monday)".
QString answerText(const Json& question, const QuestionAnswer& answer, bool fa) {
  if (answer.pick == u"set_aside") return tr2(fa, u"set aside", u"کنار گذاشته شد");
  if (answer.pick == u"next_visit")
    return tr2(fa, u"checked at the next visit", u"در ویزیت بعد بررسی می‌شود");
  if (answer.pick == u"write") return answer.detail;
  const auto options = question.find("options");
  if (options != question.end() && options->is_array()) {
    for (const Json& option : *options) {
      if (!option.is_object() || textOf(option, "id") != answer.pick) continue;
      const QString label = textOf(option, "label");
      return answer.detail.isEmpty() ? label : label + QStringLiteral(" (") + answer.detail + u')';
    }
  }
  // No option has this id, so the raw pick is shown rather than losing the answer.
  return answer.pick;
}

bool anyUsableAnalyze(const QList<VisitWrapupRun>& runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const VisitWrapupRun& r) { return r.stage == WrapupStage::analyze && r.isUsable(); });
}

// Decides whether a row counts as confirmed before the plan stage. Manual rows pass, as do said
// rows tied to no run and answers that came from a prepare run. Everything else waits for the last
// line's test.
bool isConfirmedRow(const ClinicalEntry& row, const QList<VisitWrapupRun>& runs, bool analyzed) {
  if (row.section != EntrySection::entry || !row.isConfirmed()) return false;
  switch (row.source) {
    case EntrySource::doctorManual: return true;
    case EntrySource::doctorSaid:
      if (!row.runId) return true;
      break;
    case EntrySource::doctorAnswer:
      // The run must be in the list passed in and of the prepare stage; whether it is usable is
      // not asked.
      if (row.runId && std::any_of(runs.begin(), runs.end(), [&](const VisitWrapupRun& r) {
            return r.stage == WrapupStage::prepare && r.id == *row.runId;
          }))
        return true;
      break;
    default: break;
  }
  // Example: a said row that came from a run passes if it was edited and a usable analyze run
  // exists. Unedited, or before any such run, it stays out. An answer row needs the analyze run
  // but no edit.
  return analyzed && (row.source == EntrySource::doctorAnswer || row.edited);
}

// Categories of the catalog offered for a kind of visit beyond the plan's own.
QList<ProcedureCategory> categoriesFor(const QString& visitKind) {
  using C = ProcedureCategory;
  // The order inside these lists has no effect, since procedureLines only asks whether a category
  // is contained; the catalog's own order decides.
  if (visitKind == u"exam") return {C::exam, C::xray, C::preventive};
  if (visitKind == u"treatment")
    return {C::restorative, C::endo,  C::perio,     C::surgery,  C::fixedProstho, C::removableProstho,
            C::implant,     C::ortho, C::pediatric, C::cosmetic, C::preventive};
  if (visitKind == u"postOp") return {C::surgery, C::endo, C::implant, C::adjunct};
  if (visitKind == u"recall") return {C::preventive, C::perio, C::xray, C::exam};
  if (visitKind == u"emergency") return {C::endo, C::surgery, C::restorative, C::adjunct};
  // Any other kind, "other" included, offers no categories, and the packet then lists just the
  // codes of the visit's plan lines.
  return {};
}

// Upper limit for the procedures section, plan codes and catalog codes together.
constexpr qsizetype kPacketProcedures = 60;

// Codes of plan lines go in first and the catalog fills what is left: 12 different plan codes
// leave room for 48 from the catalog.
Json procedureLines(const WrapupFacts& facts, const ProcedureCatalog& procedures, const QString& visitKind) {
  OrderedTexts codes;
  // This order matters at the limit: with more than 60 plan codes, today's planned lines survive
  // first, then those done today, then the open plan.
  for (const auto* lines : {&facts.plannedToday, &facts.doneToday, &facts.openPlan})
    for (const WrapupPlanLine& line : *lines)
      if (!line.code.isEmpty()) codes.add(line.code);
  const QList<ProcedureCategory> selected = categoriesFor(visitKind);
  if (!selected.isEmpty()) {
    for (const DentalProcedure& p : procedures.procedures()) {
      if (codes.size() >= kPacketProcedures) break;
      if (selected.contains(p.category)) codes.add(p.code);
    }
  }
  Json out = Json::array();
  // The plan codes were added without a limit, so the cut to 60 has to be repeated here.
  for (qsizetype i = 0; i < std::min(codes.size(), kPacketProcedures); ++i) {
    const QString& code = codes.list()[i];
    const std::optional<DentalProcedure> known = procedures.byCode(code);
    // A code the catalog does not know stands in for its own name, so a plan line's procedure is
    // not dropped.
    out.push_back(packetLine(QStringLiteral("proc:") + code, known ? known->name(facts.fa) : code));
  }
  return out;
}

Json patientLines(const WrapupFacts& facts) {
  const bool fa = facts.fa;
  Json out = Json::array();
  QStringList base;
  if (facts.age) base.append(tr2(fa, u"Age", u"سن") + u' ' + QString::number(*facts.age));
  if (!facts.sex.isEmpty()) base.append(facts.sex);
  // Written even when age and sex are both unknown; its text is then empty.
  out.push_back(
      packetLine(QStringLiteral("pt:base"), base.join(QStringLiteral(" · ")), std::nullopt, std::nullopt, kSayable));
  const QString intake = tr2(fa, u"intake form", u"فرم پذیرش");
  // Medical lines, allergies and alerts are cited by position, from 0, so med:0 means another line
  // as soon as the order of the list changes.
  for (qsizetype i = 0; i < facts.medical.size(); ++i)
    out.push_back(packetLine(QStringLiteral("med:%1").arg(i), facts.medical[i], std::nullopt, intake, kSayable));
  for (qsizetype i = 0; i < facts.allergies.size(); ++i)
    out.push_back(packetLine(QStringLiteral("allergy:%1").arg(i), facts.allergies[i], std::nullopt, intake, kSayable));
  for (qsizetype i = 0; i < facts.alerts.size(); ++i)
    out.push_back(
        packetLine(QStringLiteral("alert:%1").arg(i), facts.alerts[i], std::nullopt, std::nullopt, kThinkOnly));
  if (!facts.missingTeeth.empty()) {
    QStringList teeth;
    for (int t : facts.missingTeeth) teeth.append(QString::number(t));
    out.push_back(packetLine(QStringLiteral("chart:missing"),
                             tr2(fa, u"Missing", u"غایب") + QStringLiteral(": ") + teeth.join(QStringLiteral(", ")),
                             std::nullopt, std::nullopt, kThinkOnly));
  }
  for (const WrapupPlanLine& line : facts.openPlan)
    out.push_back(packetLine(shortRef(QStringLiteral("plan:"), line.id), planLineWithStatus(line, fa), std::nullopt,
                             std::nullopt, kThinkOnly));
  const QString wrapup = tr2(fa, u"visit wrap-up", u"جمع‌بندی ویزیت");
  for (const WrapupEarlierOutcome& earlier : facts.earlierOutcomes) {
    const QString text =
        earlier.outcome.isEmpty() ? earlier.summary : earlier.summary + QStringLiteral(" (") + earlier.outcome + u')';
    out.push_back(packetLine(shortRef(QStringLiteral("rec:"), earlier.id), text, day(earlier.date), wrapup, kSayable));
  }
  for (const ClinicalProblem& problem : facts.openProblems)
    out.push_back(packetLine(shortRef(QStringLiteral("prob:"), problem.id),
                             problem.title + QStringLiteral(" · ") + code(problem.status), std::nullopt, std::nullopt,
                             kThinkOnly));
  if (facts.carryOver) {
    const CarryOver& carry = *facts.carryOver;
    const QString last = tr2(fa, u"From last time", u"از جلسهٔ قبل");
    // Checks and follow-ups come from the carried record and take its date. The pending entries
    // below are worded as unsigned and have a date of their own, which may be missing.
    for (const auto* entries : {&carry.checks, &carry.followUps})
      for (const ClinicalEntry& e : *entries)
        out.push_back(packetLine(shortRef(QStringLiteral("rec:"), e.id),
                                 last + carriedKind(e) + QStringLiteral(": ") + e.text, day(carry.recordAt),
                                 std::nullopt, kThinkOnly));
    const QString unsignedVisit = tr2(fa, u"From the last visit, not signed", u"از ویزیت قبل، امضانشده");
    for (const ClinicalEntry& e : carry.pending)
      out.push_back(packetLine(
          shortRef(QStringLiteral("rec:"), e.id), unsignedVisit + carriedKind(e) + QStringLiteral(": ") + e.text,
          carry.pendingAt ? std::optional<QString>(day(*carry.pendingAt)) : std::nullopt, std::nullopt, kThinkOnly));
  }
  if (facts.nextVisitAt)
    out.push_back(
        packetLine(QStringLiteral("appt:next"), nextBookedText(facts), std::nullopt, std::nullopt, kThinkOnly));
  // The history line brings a finished reference, so it is neither prefixed nor shortened here.
  for (const WrapupHistoryLine& line : facts.history)
    out.push_back(packetLine(line.ref, line.text, line.at ? std::optional<QString>(day(*line.at)) : std::nullopt,
                             std::nullopt, kThinkOnly));
  // The number shown is the length of the list that follows it in brackets, for example "2 (first;
  // second)".
  if (!facts.unrecordedVisits.isEmpty()) {
    const QString count = QString::number(facts.unrecordedVisits.size());
    const QString text =
        fa ? QStringLiteral(
                 "ویزیت‌هایی که از آخرین ویزیت ثبت‌شده چیزی از آنها ثبت نشده: ") +
                 count + QStringLiteral(" (") + facts.unrecordedVisits.join(QStringLiteral("، ")) + u')'
           : QStringLiteral("Visits with nothing recorded since the last recorded one: ") + count +
                 QStringLiteral(" (") + facts.unrecordedVisits.join(QStringLiteral("; ")) + u')';
    out.push_back(packetLine(QStringLiteral("pt:gap"), text, std::nullopt, std::nullopt, kThinkOnly));
  }
  return out;
}

Json interviewToday(const WrapupFacts& facts) {
  Json out = Json::array();
  // Without a started interview the section stays empty, whatever facts are present.
  if (!facts.aiStarted) return out;
  const QString speaker = facts.interviewSpeaker(facts.fa);
  const std::optional<QString> answered =
      facts.answeredOn ? std::optional<QString>(day(*facts.answeredOn)) : std::nullopt;
  for (const WrapupInterviewFact& fact : facts.interviewFacts) {
    // Checks are left out; the section holds the remaining interview facts.
    if (fact.isCheck) continue;
    out.push_back(
        packetLine(shortRef(QStringLiteral("iv:"), fact.id), facts.factLine(fact, facts.fa), answered, speaker));
  }
  return out;
}

// What has happened comes first, then the plan lines remainingPlanned still returns for today.
Json inThisVisit(const WrapupFacts& facts) {
  Json out = Json::array();
  for (const VisitEvent& event : visitEvents(facts)) out.push_back(packetLine(eventRef(event.id), event.text));
  for (const WrapupPlanLine& line : remainingPlanned(facts))
    out.push_back(packetLine(shortRef(QStringLiteral("plan:"), line.id), planLineForToday(line, facts.fa)));
  return out;
}

Json raisedByCode(const WrapupFacts& facts, const QList<WrapupWarning>& warnings) {
  Json out = Json::array();
  for (const WrapupWarning& w : warnings) {
    // Warnings with a "told:" id are left out at every stage, and "side:" ones unless the
    // interview has started.
    if (w.id.startsWith(u"told:")) continue;
    if (w.id.startsWith(u"side:") && !facts.aiStarted) continue;
    const QString level = w.level == WarningLevel::red ? QStringLiteral("red") : QStringLiteral("yellow");
    // The whole warning id is hashed, its own prefix included, because the empty prefix leaves
    // "w:" as the only readable part.
    out.push_back(packetLine(QStringLiteral("w:") + shortRef(QString(), w.id),
                             u'[' + level + QStringLiteral("] ") + w.text + QStringLiteral(" (") + w.source + u')'));
  }
  return out;
}

Json confirmedRows(const QList<ClinicalEntry>& kept, const QList<VisitWrapupRun>& runs) {
  Json out = Json::array();
  // Worked out once before the loop, as it depends on the runs and not on the row.
  const bool analyzed = anyUsableAnalyze(runs);
  for (const ClinicalEntry& row : kept)
    if (isConfirmedRow(row, runs, analyzed))
      out.push_back(
          packetLine(shortRef(QStringLiteral("row:"), row.id), u'[' + row.kind + QStringLiteral("] ") + rowText(row)));
  return out;
}

// Collects the answered questions of every usable analyze run, not just the latest, in the order
// of the runs. Questions without an answer are skipped.
Json alreadyAsked(const VisitRecord& record, const QList<VisitWrapupRun>& runs, bool fa) {
  Json out = Json::array();
  for (const VisitWrapupRun& run : runs) {
    if (run.stage != WrapupStage::analyze || !run.isUsable()) continue;
    for (const Json& question : outputObjects(run, "questions")) {
      const QString id = textOf(question, "id");
      const std::optional<QuestionAnswer> answer = record.answers.answerTo(run.id, id);
      if (!answer) continue;
      // The run id goes into the hash because question ids are looked up per run: "q1" of two runs
      // must give two different references.
      out.push_back(packetLine(QStringLiteral("q:") + shortRef(QString(), run.id + u'/' + id),
                               textOf(question, "ask") + QStringLiteral(" → ") + answerText(question, *answer, fa)));
    }
  }
  return out;
}

// The plan stage's view of what is confirmed. Entry rows need only be live and confirmed here; the
// tests on source and run in isConfirmedRow are not applied.
Json confirmedRecord(const VisitRecord& record, const QList<ClinicalEntry>& kept) {
  Json out = Json::array();
  for (const DraftProblem& problem : record.problems)
    out.push_back(packetLine(shortRef(QStringLiteral("prob:"), problem.id),
                             problem.title + QStringLiteral(" · ") + code(problem.status)));
  for (const ClinicalEntry& row : kept) {
    if (!row.isConfirmed()) continue;
    // Entry rows are written with teeth and extras through rowText, steps with their bare text.
    // Steps whose source is doctorSaid are left out even when confirmed.
    if (row.section == EntrySection::entry)
      out.push_back(
          packetLine(shortRef(QStringLiteral("row:"), row.id), u'[' + row.kind + QStringLiteral("] ") + rowText(row)));
    else if (row.section == EntrySection::steps && row.source != EntrySource::doctorSaid)
      out.push_back(packetLine(shortRef(QStringLiteral("row:"), row.id),
                               QStringLiteral("[step ") + row.kind + QStringLiteral("] ") + row.text));
  }
  return out;
}

Json saidForLater(const std::optional<VisitWrapupRun>& analysis) {
  Json out = Json::array();
  // buildStagePacket sets an analysis for the plan stage only, so at other stages this list is
  // empty.
  if (!analysis) return out;
  for (const Json& item : outputObjects(*analysis, "later")) {
    // The id is the one the run itself gave the item; it is not shortened.
    Json line = packetLine(textOf(item, "id"), textOf(item, "quote"));
    line["block"] = utf8(textOf(item, "block"));
    out.push_back(std::move(line));
  }
  return out;
}

// Unlike alreadyAsked, this reads a single run and also lists the unanswered questions, so the
// plan stage sees what is still open.
Json answers(const VisitRecord& record, const std::optional<VisitWrapupRun>& analysis, bool fa) {
  Json out = Json::array();
  if (!analysis) return out;
  for (const Json& question : outputObjects(*analysis, "questions")) {
    const QString id = textOf(question, "id");
    const std::optional<QuestionAnswer> answer = record.answers.answerTo(analysis->id, id);
    const QString said = answer ? answerText(question, *answer, fa) : tr2(fa, u"unanswered", u"بی‌پاسخ");
    Json line = packetLine(id, textOf(question, "ask") + QStringLiteral(" → ") + said);
    // False for a missing answer and for one set aside. A question put off to the next visit
    // counts as answered.
    line["answered"] = answer && answer->pick != u"set_aside";
    out.push_back(std::move(line));
  }
  return out;
}

Json planContext(const WrapupFacts& facts) {
  const bool fa = facts.fa;
  Json lines = Json::array();
  for (const WrapupPlanLine& line : facts.openPlan)
    lines.push_back(packetLine(shortRef(QStringLiteral("plan:"), line.id), planLineWithoutStatus(line, fa)));
  if (facts.nextVisitAt) lines.push_back(packetLine(QStringLiteral("appt:next"), nextBookedText(facts)));
  // Present even when there is no open plan and no booking, for example "The clinic's recall: 6
  // months".
  lines.push_back(packetLine(QStringLiteral("recall:clinic"),
                             tr2(fa, u"The clinic's recall", u"دورهٔ پیش‌فرض مطب") +
                                 QStringLiteral(": ") + QString::number(facts.recallMonths) + u' ' +
                                 tr2(fa, u"months", u"ماه")));
  Json asks = Json::array();
  // These are plain strings that do not pass through packetLine, so they have to be scrubbed here.
  for (const QString& ask : facts.openAsks) asks.push_back(utf8(scrubPacketText(ask)));
  Json out = Json::object();
  out["lines"] = std::move(lines);
  out["post_op_call_day"] = facts.postOpCallDay;
  out["open_asks"] = std::move(asks);
  return out;
}

Json draftProblems(const VisitRecord& record) {
  Json out = Json::array();
  // Takes only problems with an empty match and a title that is more than spaces; the title itself
  // is passed on untrimmed.
  for (const DraftProblem& problem : record.problems)
    if (problem.match.isEmpty() && !problem.title.trimmed().isEmpty())
      out.push_back(packetLine(shortRef(QStringLiteral("prob:"), problem.id), problem.title));
  return out;
}

Json digests(const WrapupFacts& facts) {
  Json out = Json::array();
  const QString source = tr2(facts.fa, u"visit digest", u"چکیدهٔ ویزیت");
  for (const WrapupEarlierDigest& digest : facts.earlierDigests)
    out.push_back(
        packetLine(shortRef(QStringLiteral("dig:"), digest.id), digest.text, day(digest.date), source, kThinkOnly));
  return out;
}

}  // namespace

// Builds one line of a section. Only the text is scrubbed; id, date, source and label are stored
// as given, so callers must not put free text in them. An absent optional leaves its key out
// instead of writing null.
Json packetLine(const QString& id, const QString& text, const std::optional<QString>& date,
                const std::optional<QString>& source, const std::optional<QString>& label) {
  Json line = Json::object();
  line["id"] = utf8(id);
  line["text"] = utf8(scrubPacketText(text));
  if (date) line["date"] = utf8(*date);
  if (source) line["source"] = utf8(*source);
  if (label) line["label"] = utf8(*label);
  return line;
}

Json buildStagePacket(const WrapupCatalog& catalog, const WrapupFacts& facts, const QString& narrative,
                      const ProcedureCatalog& procedures, const VisitRecord& record, const QList<ClinicalEntry>& rows,
                      const QList<VisitWrapupRun>& runs, WrapupStage stage, const QList<PacketTemplate>& templates,
                      const QList<WrapupWarning>& warnings, const QList<Json>& assistSession) {
  const bool fa = facts.fa;
  const bool plan = stage == WrapupStage::plan;
  const bool analyze = stage == WrapupStage::analyze;
  // Deleted rows go first, so the helpers that receive kept need no test for them.
  const QList<ClinicalEntry> kept = liveRows(rows);
  // Set for the plan stage only, and empty there too if no analyze run is usable. based_on is then
  // an empty text, and the later items and answers are empty lists.
  const std::optional<VisitWrapupRun> analysis =
      plan ? latestUsable(runs, WrapupStage::analyze) : std::optional<VisitWrapupRun>();
  // The fallback is used both for the visit section and for choosing procedure categories, where
  // "other" selects none.
  const QString visitKind = record.visitKind.isEmpty() ? QStringLiteral("other") : record.visitKind;

  Json packet = Json::object();
  packet["v"] = kStagePacketVersion;
  packet["stage"] = utf8(code(stage));

  Json rec = Json::object();
  rec["id"] = utf8(record.id);
  rec["patient_id"] = utf8(record.patientId);
  rec["kind"] = utf8(code(record.kind));
  rec["based_on"] = analysis ? utf8(analysis->id) : std::string();
  rec["catalog_version"] = utf8(catalog.version);
  packet["record"] = std::move(rec);

  Json clinic = Json::object();
  clinic["record_language"] = fa ? "fa" : "en";
  clinic["patient_language"] = facts.patientFa ? "fa" : "en";
  clinic["tooth_numbering"] = facts.universalTeeth ? "Universal" : "FDI";
  packet["clinic"] = std::move(clinic);

  Json visit = Json::object();
  visit["date"] = utf8(day(facts.visitAt));
  visit["appointment"] = utf8(facts.typeName);
  visit["appointment_kind"] = utf8(facts.appointmentKind);
  visit["visit_kind"] = utf8(visitKind);
  visit["quick_outcome"] = utf8(record.quickOutcome);
  // "none" tells a visit without an interview apart from one whose interview has a state.
  visit["report_state"] = facts.interviewId ? utf8(facts.interviewState) : std::string("none");
  visit["source_note"] = utf8(scrubPacketText(record.sourceNote));
  visit["interview_id"] = utf8(facts.interviewId.value_or(QString()));
  packet["visit"] = std::move(visit);

  packet["procedures"] = procedureLines(facts, procedures, visitKind);
  Json patient = Json::object();
  patient["lines"] = patientLines(facts);
  // No patient line is cut while building, so the count is 0.
  patient["dropped"] = 0;
  packet["patient"] = std::move(patient);
  packet["interview_today"] = interviewToday(facts);
  packet["in_this_visit"] = inThisVisit(facts);
  packet["raised_by_code"] = raisedByCode(facts, warnings);
  // The plan stage gets confirmed_record in place of confirmed_rows; the key that does not apply
  // holds an empty array.
  packet["confirmed_rows"] = plan ? Json::array() : confirmedRows(kept, runs);
  packet["already_asked"] = analyze ? alreadyAsked(record, runs, fa) : Json::array();
  packet["confirmed_record"] = plan ? confirmedRecord(record, kept) : Json::array();
  packet["said_for_later"] = saidForLater(analysis);
  packet["answers"] = answers(record, analysis, fa);
  packet["plan_context"] = planContext(facts);
  Json cares = Json::array();
  // In the pair the second value is the id and the first the text.
  for (const PacketTemplate& t : templates) cares.push_back(packetLine(t.second, t.first));
  packet["care_templates"] = std::move(cares);
  Json assist = Json::array();
  if (analyze)
    for (const Json& line : assistSession) assist.push_back(line);
  packet["assist_session"] = std::move(assist);
  packet["draft_problems"] = analyze ? draftProblems(record) : Json::array();
  packet["digests"] = digests(facts);
  // The prepare stage gets an empty narrative. For the others the headings are removed before the
  // scrub, so they are recognised in the text as written.
  packet["narrative"] =
      stage == WrapupStage::prepare ? std::string() : utf8(scrubPacketText(narrativeForPacket(narrative)));
  return packet;
}

// Removes short heading lines and keeps the rest, blank lines between them included; only the ends
// of the result are trimmed.
QString narrativeForPacket(const QString& text) {
  QStringList kept;
  for (const QString& line : text.split(u'\n')) {
    const QString trimmed = line.trimmed();
    // A heading ends in a colon and has at most six words: "Treatment done today:" is dropped,
    // while a sentence of seven words ending in a colon stays. simplified turns tabs and runs of
    // spaces into single spaces, so the split counts words.
    if (trimmed.endsWith(u':') && trimmed.simplified().split(u' ', Qt::SkipEmptyParts).size() <= 6) continue;
    kept.append(line);
  }
  return kept.join(u'\n').trimmed();
}

// Lists the references in full, unshortened form; resolvePacketRef matches a short one against
// them. A new kind of reference has to be added here before it can be resolved.
QStringList packetRefCandidates(const WrapupFacts& facts) {
  OrderedTexts refs;
  // One plan line can be in more than one of these lists; OrderedTexts keeps it once.
  for (const auto* lines : {&facts.openPlan, &facts.plannedToday, &facts.doneToday})
    for (const WrapupPlanLine& line : *lines) refs.add(QStringLiteral("plan:") + line.id);
  for (const WrapupRx& rx : facts.rx) refs.add(QStringLiteral("rx:") + rx.id);
  for (const WrapupFilm& film : facts.films) refs.add(QStringLiteral("film:") + film.id);
  for (const WrapupChartLine& chart : facts.chart) refs.add(QStringLiteral("chart:") + chart.id);
  for (const WrapupLine& consent : facts.consents) refs.add(QStringLiteral("consent:") + consent.id);
  for (const WrapupLine& lab : facts.labs) refs.add(QStringLiteral("lab:") + lab.id);
  // Consult ids are used as they stand, with no prefix added.
  for (const WrapupLine& consult : facts.consults) refs.add(consult.id);
  for (const WrapupInterviewFact& fact : facts.interviewFacts) refs.add(QStringLiteral("iv:") + fact.id);
  for (const WrapupEarlierOutcome& earlier : facts.earlierOutcomes) refs.add(QStringLiteral("rec:") + earlier.id);
  if (facts.carryOver)
    for (const auto* entries : {&facts.carryOver->checks, &facts.carryOver->followUps, &facts.carryOver->pending})
      for (const ClinicalEntry& e : *entries) refs.add(QStringLiteral("rec:") + e.id);
  // A fixed reference that is not shortened in the packet, so it resolves by the exact match.
  if (facts.nextVisitAt) refs.add(QStringLiteral("appt:next"));
  return refs.list();
}

// Turns a reference into the full candidate it stands for. An exact match wins at once, which
// covers references that were not shortened; otherwise each candidate is shortened and compared.
std::optional<QString> resolvePacketRef(const QString& ref, const QStringList& candidates) {
  if (candidates.contains(ref)) return ref;
  const qsizetype colon = ref.indexOf(u':');
  if (colon < 0) return std::nullopt;
  const QString prefix = ref.left(colon + 1);
  std::optional<QString> found;
  for (const QString& candidate : candidates) {
    // The prefix test keeps a plan reference from matching a film, and makes sure that mid cuts
    // off the prefix and nothing else.
    if (!candidate.startsWith(prefix) || shortRef(prefix, candidate.mid(prefix.size())) != ref) continue;
    // An ambiguous reference is never guessed.
    if (found && *found != candidate) return std::nullopt;
    found = candidate;
  }
  return found;
}

// The same search for bare ids: the prefix is taken from the reference, and the result comes back
// without it. There is no exact match first, so an id counts only if its shortened form equals the
// reference.
std::optional<QString> resolveRef(const QString& ref, const QStringList& ids) {
  const qsizetype colon = ref.indexOf(u':');
  if (colon < 0) return std::nullopt;
  const QString prefix = ref.left(colon + 1);
  std::optional<QString> found;
  for (const QString& id : ids) {
    if (shortRef(prefix, id) != ref) continue;
    // Two different ids with the same short form give no result; the same id listed twice is no
    // conflict.
    if (found && *found != id) return std::nullopt;
    found = id;
  }
  return found;
}

}  // namespace qiv
