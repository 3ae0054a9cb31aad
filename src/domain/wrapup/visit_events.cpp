/*
 * Turns the facts gathered for a visit into events, pieces of work and new record rows. Prefixed
 * references hold these together: workRows writes "plan:" and "proc:" links on the rows it makes,
 * and todaysWork, workRows and earlierStartedLines read such links back to tie a row to its plan
 * line. todaysWork merges finished plan lines with procedure rows, and todaysCheckWork maps the
 * result to catalog groups. Changing a prefix means changing it wherever it is written and read.
 */
#include "domain/wrapup/visit_events.h"

#include "core/utils/new_uuid.h"
#include "domain/entities/visit_record.h"
#include "domain/interview/next_checks.h"
#include "domain/plans/picked_procedure.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/wrapup_catalog.h"

#include <QStringList>
#include <QUuid>

namespace qiv {
namespace {

const QString kDash = QStringLiteral(" — ");

QString joinedNumbers(const QList<int>& numbers) {
  QStringList out;
  for (int n : numbers) out.append(QString::number(n));
  return out.join(QStringLiteral(", "));
}

bool isProcedureEntry(const ClinicalEntry& row) {
  return row.section == EntrySection::entry && row.kind == u"procedure";
}

}  // namespace

// Events come out source by source in a fixed order, each keeping the order of its own list. A
// finished line "Crown" on tooth 16 reads "Crown 16 — completed today", while the bare name
// "Crown" is passed along separately.
QList<VisitEvent> visitEvents(const WrapupFacts& facts) {
  const bool fa = facts.fa;
  QList<VisitEvent> events;
  for (const WrapupPlanLine& line : facts.doneToday) {
    QString text = line.name;
    if (line.tooth) text += u' ' + QString::number(*line.tooth);
    text += kDash + (fa ? QStringLiteral("امروز انجام شد") : QStringLiteral("completed today"));
    events.append({QStringLiteral("plan:") + line.id, QStringLiteral("procedure"), text,
                   line.tooth ? QList<int>{*line.tooth} : QList<int>{}, QStringLiteral("done"), line.name});
  }
  for (const WrapupRx& rx : facts.rx) {
    const QString state = rx.isSigned ? (fa ? QStringLiteral("نسخهٔ امضاشده") : QStringLiteral("signed"))
                                      : (fa ? QStringLiteral("پیش‌نویس نسخه") : QStringLiteral("draft"));
    events.append({QStringLiteral("rx:") + rx.id,
                   QStringLiteral("prescription"),
                   QStringList(rx.drugs).join(fa ? QStringLiteral("، ") : QStringLiteral(", ")) + kDash + state,
                   {},
                   {}});
  }
  for (const WrapupFilm& film : facts.films) {
    QString text = filmKindName(film, fa);
    if (!film.teeth.isEmpty()) text += u' ' + joinedNumbers(film.teeth);
    // The row it files as names the film as the screen does, in its language.
    QString label = filmKindName(film, fa);
    // The reading and the name mark go on both strings, but the tooth numbers only on the longer
    // one, since the event also carries them as a list.
    if (!film.note.isEmpty()) {
      const QString reading =
          kDash + (fa ? QStringLiteral("خوانش") : QStringLiteral("reading")) + QStringLiteral(": ") + film.note;
      text += reading;
      label += reading;
    }
    // Filed over another person's name in its file: the line says whose.
    if (film.namedInFile) {
      text += kDash + film.namedInFile->markText(fa);
      label += kDash + film.namedInFile->markText(fa);
    }
    events.append({QStringLiteral("film:") + film.id, QStringLiteral("finding"), text, film.teeth, {}, label});
  }
  for (const WrapupChartLine& c : facts.chart) {
    // Work a plan line's completion put on the chart is that line's event.
    if (!c.doneBy.isEmpty()) continue;
    const QString label =
        c.condition + QStringLiteral(" (") + (fa ? QStringLiteral("چارت") : QStringLiteral("chart")) + u')';
    events.append({QStringLiteral("chart:") + c.id,
                   QStringLiteral("finding"),
                   QString::number(c.tooth) + QStringLiteral(": ") + label,
                   {c.tooth},
                   {},
                   label});
  }
  for (const WrapupLine& consent : facts.consents) {
    const QString state = consent.isSigned ? (fa ? QStringLiteral("امضا شد") : QStringLiteral("signed"))
                                           : (fa ? QStringLiteral("امضانشده") : QStringLiteral("unsigned"));
    events.append({QStringLiteral("consent:") + consent.id,
                   QStringLiteral("communication"),
                   consent.text + kDash + state,
                   {},
                   {}});
  }
  for (const WrapupLine& lab : facts.labs)
    events.append({QStringLiteral("lab:") + lab.id, QStringLiteral("procedure"), lab.text, {}, {}});
  // These ids go in as they are, with no prefix added, unlike those of the other sources.
  for (const WrapupLine& consult : facts.consults)
    events.append({consult.id, QStringLiteral("finding"), consult.text, {}, {}});
  for (const QString& id : facts.noteIds) {
    events.append({QStringLiteral("note:") + id,
                   QStringLiteral("communication"),
                   fa ? QStringLiteral("یادداشت SOAP امروز") : QStringLiteral("Today's SOAP note"),
                   {},
                   {}});
  }
  for (const WrapupInterviewFact& fact : facts.interviewFacts)
    if (fact.isCheck) events.append({QStringLiteral("iv:") + fact.id, QStringLiteral("finding"), fact.text, {}, {}});
  return events;
}

QString eventSlot(const QString& eventId) { return QStringLiteral("event:") + eventId; }

QList<WrapupPlanLine> remainingPlanned(const WrapupFacts& facts) {
  QList<WrapupPlanLine> out;
  // The status must match exactly, while the acceptance is compared without regard to case.
  for (const WrapupPlanLine& line : facts.plannedToday)
    if (line.status != u"Completed" && line.acceptance.toLower() != u"declined") out.append(line);
  return out;
}

// Finished plan lines come first, then procedure rows that are done or started. The two aren't
// matched against each other, so a finished line that also has a row yields two pieces, and
// callers must cope with repeats.
QList<WorkPiece> todaysWork(const WrapupFacts& facts, const QList<ClinicalEntry>& rows) {
  QList<WorkPiece> pieces;
  for (const WrapupPlanLine& line : facts.doneToday)
    pieces.append({line.code, line.tooth ? QList<int>{*line.tooth} : QList<int>{}});
  for (const ClinicalEntry& row : rows) {
    if (row.kind != u"procedure" || (row.progress != u"done" && row.progress != u"started")) continue;
    const WrapupPlanLine* line = nullptr;
    // Only the row's first link is tried, and only against the lines planned for today. The line
    // found merely fills gaps: the row's own "proc:" code and its own teeth take precedence over
    // the line's.
    if (!row.links.isEmpty()) {
      for (const WrapupPlanLine& candidate : facts.plannedToday) {
        if (QStringLiteral("plan:") + candidate.id == row.links.first()) {
          line = &candidate;
          break;
        }
      }
    }
    QString code = row.linked(u"proc:").value_or(QString());
    if (code.isEmpty() && line) code = line->code;
    // Without a code the work can't be assigned to a group, so the row gives no piece.
    if (code.isEmpty()) continue;
    QList<int> teeth = row.subject.teeth;
    if (teeth.isEmpty() && line && line->tooth) teeth = {*line->tooth};
    pieces.append({code, teeth});
  }
  return pieces;
}

std::vector<CheckWork> todaysCheckWork(const WrapupCatalog& catalog, const WrapupFacts& facts,
                                       const QList<ClinicalEntry>& rows, const ProcedureCatalog& procedures) {
  std::vector<CheckWork> out;
  for (const WorkPiece& piece : todaysWork(facts, rows)) {
    const auto procedure = procedures.byCode(piece.code);
    // A code missing from the procedure catalog is still looked up, just without a category; work
    // that finds no group is left out.
    const auto* group = catalog.groupFor(piece.code, procedure ? std::optional(procedure->category) : std::nullopt);
    if (group) out.push_back({group->id, std::vector<int>(piece.teeth.begin(), piece.teeth.end())});
  }
  return out;
}

// Any progress word counts, "not_done" included, because it shows that the work was spoken about.
// The facts may be null, and then the rows alone decide.
bool workShown(const QList<ClinicalEntry>& rows, const WrapupFacts* facts) {
  for (const ClinicalEntry& row : rows)
    if (isProcedureEntry(row) && !row.progress.isEmpty()) return true;
  return facts && !facts->doneToday.isEmpty();
}

QList<ClinicalEntry> workRows(const WrapupFacts& facts, const QList<ClinicalEntry>& rows, int ordFrom,
                              const std::vector<PickedProcedure>& picked, const std::optional<QString>& problemId,
                              const ProcedureCatalog& procedures, const VisitRecord& record) {
  // Holds the plan lines that already have a row, and grows with each pick below, so one line is
  // never claimed twice. When two picks share a code and tooth but only one line is free, the
  // first gets the line and the second becomes a row without a plan link.
  QSet<QString> used;
  for (const ClinicalEntry& row : rows)
    if (isProcedureEntry(row))
      if (auto line = row.linked(u"plan:")) used.insert(*line);
  // The order sets the preference, as the first match wins: what is still planned for today, then
  // what was done today, then the open plan. A pick without a tooth matches only a line without
  // one.
  QList<WrapupPlanLine> candidates = remainingPlanned(facts);
  candidates.append(facts.doneToday);
  candidates.append(facts.openPlan);

  QList<ClinicalEntry> out;
  for (size_t j = 0; j < picked.size(); ++j) {
    const PickedProcedure& pick = picked[j];
    const WrapupPlanLine* line = nullptr;
    for (const WrapupPlanLine& c : candidates) {
      if (c.code == pick.code && c.tooth == pick.tooth && !used.contains(c.id)) {
        line = &c;
        break;
      }
    }
    if (line) used.insert(line->id);
    QString text;
    if (line) text = line->name;
    else if (const auto p = procedures.byCode(pick.code)) text = facts.fa ? p->nameFa : p->nameEn;
    else text = pick.name.isEmpty() ? pick.code : pick.name;

    ClinicalEntry e;
    e.id = newUuid();
    e.patientId = record.patientId;
    e.recordId = record.id;
    e.source = EntrySource::doctorManual;
    e.problemId = problemId;
    e.section = EntrySection::entry;
    e.kind = QStringLiteral("procedure");
    if (pick.tooth) e.subject = {.type = SubjectType::tooth, .teeth = {*pick.tooth}};
    else e.subject = {.type = SubjectType::mouth};
    e.text = text;
    e.progress = QStringLiteral("done");
    // The plan link must go in before the "proc:" link, because todaysWork looks for the plan line
    // in the first link alone.
    if (line) e.links.append(QStringLiteral("plan:") + line->id);
    e.links.append(QStringLiteral("proc:") + pick.code);
    // The fee the dentist typed, 0 included, is the line's fee and its
    // charge. A plan line keeps its own fee when the picker's is only the
    // price list's, left as it was shown.
    const bool typedOverLine = line && pick.feeTyped && pick.fee != Money::fromReal(line->fee);
    // With a line at 100, a typed 80 stores 80 here and 100 as the fee it replaced; a typed 100,
    // or an untyped 90, stores neither. Without a line, an untyped 90 is stored and so is a typed
    // 0, but an untyped 0 is not.
    if (line ? typedOverLine : pick.feeTyped || pick.fee > Money())
      e.attrs.append({QString::fromUtf16(kWorkFeeAttr), pick.fee.toString()});
    if (typedOverLine) e.attrs.append({QString::fromUtf16(kWorkFeeOverAttr), Money::fromReal(line->fee).toString()});
    e.ord = ordFrom + int(j);
    out.append(std::move(e));
  }
  return out;
}

QSet<QString> earlierStartedLines(const QList<ClinicalEntry>& signedRows, const QString& recordId) {
  QSet<QString> out;
  for (const ClinicalEntry& row : keptRows(signedRows)) {
    // The record at hand is left out, so that work started in it doesn't count as started earlier.
    if (row.recordId == recordId || !isProcedureEntry(row) || row.progress != u"started") continue;
    if (auto line = row.linked(u"plan:")) out.insert(*line);
  }
  return out;
}

}  // namespace qiv
