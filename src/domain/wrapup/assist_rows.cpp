/*
 * Turns the state of an assist session into chart rows and problems, and works out which of them
 * need storing. assistRows and assistProblems each rebuild the session from runs and notes and
 * derive ids from the record and stable keys, so repeating the work gives the same ids.
 * assistWrites depends on that: it pairs proposed with stored rows by id alone. Problem titles are
 * compared in one normalized form throughout, which lets a row and the problem it points to reach
 * the same id separately.
 */
#include "domain/wrapup/assist_rows.h"

#include "domain/wrapup/assist_session.h"
#include "domain/wrapup/run_rows.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QHash>
#include <QSet>

namespace qiv {

namespace {

// How the session's problems are compared: trimmed, blanks folded, lower case.
QString normalizedTitle(const QString& title) { return title.simplified().toLower(); }

// Lines of any other status give neither a diagnosis row nor a new problem.
bool holdsOpenLine(const AssistPath& path) { return path.status == u"open" || path.status == u"strengthened"; }

// The common part of a row made from an answer; the caller adds kind, links and order. The id
// comes from the chain, not from the note, so a changed answer updates the same row. The suffix
// tells apart several rows of one answer.
ClinicalEntry answerRow(const VisitRecord& record, const QString& chainId, const QString& suffix, const VisitNote& note,
                        const AssistRequest& request, const QStringList& problemIds) {
  ClinicalEntry row;
  row.id = assistAnswerRowId(record.id, chainId + suffix);
  row.patientId = record.patientId;
  row.recordId = record.id;
  row.source = EntrySource::doctorSaid;
  row.problemId = assistProblemOf(request.problem, record, problemIds);
  row.section = EntrySection::entry;
  row.text = note.body;
  row.quote = note.body;
  // Teeth noted with the answer win over those the request asked about; with neither, the row is
  // about the patient as a whole.
  const QList<int> teeth = note.teeth.isEmpty() ? request.teeth : note.teeth;
  if (!teeth.isEmpty()) {
    row.subject.type = SubjectType::tooth;
    row.subject.teeth = teeth;
  } else {
    row.subject.type = SubjectType::patient;
  }
  row.status = note.bySigner ? QStringLiteral("confirmed") : QStringLiteral("proposed");
  return row;
}

}  // namespace

WrapupMode wrapupMode(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes) {
  const AssistSession session = assistSession(runs, notes);
  if (!session.rounds().isEmpty()) return WrapupMode::assisted;
  // A tapped code: answer alone leaves the wrap-up plain, for it picks a general reply and not one
  // of the request's own options.
  for (const VisitNote& note : session.notes())
    if (note.kind == VisitNoteKind::answer && note.isTap() && !note.answerKey.startsWith(u"code:"))
      return WrapupMode::assisted;
  return WrapupMode::plain;
}

QList<ClinicalEntry> assistRows(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes,
                                const VisitRecord& record, const QStringList& problemIds) {
  const AssistSession session = assistSession(runs, notes);
  QList<ClinicalEntry> rows;
  const auto add = [&](ClinicalEntry row) {
    // Answer rows count up from 600 in the order of their chains, whatever branch made them.
    row.ord = 600 + int(rows.size());
    rows.append(std::move(row));
  };
  for (const AssistRequest& request : session.chains()) {
    const std::optional<VisitNote> answer = session.answerOf(request.chainId);
    // An answer without a key is free text: it names nothing that could be turned into a row.
    if (!answer || answer->answerKey.isEmpty()) continue;
    const QString& key = answer->answerKey;
    const QStringList parts = key.split(u':');
    const auto make = [&](const QString& suffix = {}) {
      return answerRow(record, request.chainId, suffix, *answer, request, problemIds);
    };
    if (const std::optional<FoundRow> found = foundRowOf(key)) {
      ClinicalEntry row = make();
      row.kind = found->kind;
      row.attrs = found->attrs;
      // A known tooth is more exact than the finding's site, so the site is used only when there
      // is none.
      if (!found->site.isEmpty() && row.subject.type != SubjectType::tooth) {
        row.subject.type = SubjectType::site;
        row.subject.site = found->site;
      }
      add(std::move(row));
    } else if (parts.first() == u"proc" && parts.size() >= 2) {
      // Puts the key together again from its parts, so an id that holds colons itself survives:
      // "proc:a:b" gives the link "proc:a:b".
      const QString link = QStringLiteral("proc:") + parts.mid(1).join(u':');
      // For a treatment step the chosen procedure has been carried out, so one done row is enough.
      // For other kinds the choice is a plan and yields two rows, the decision and its treatment
      // step, both linked to the procedure.
      if (request.kind == u"treatment_step") {
        ClinicalEntry row = make();
        row.kind = QStringLiteral("procedure");
        row.progress = QStringLiteral("done");
        row.links = {link};
        add(std::move(row));
      } else {
        ClinicalEntry decision = make();
        decision.kind = QStringLiteral("decision");
        decision.links = {link};
        add(std::move(decision));
        // Without the suffix the step would have the decision's id, and storing one would
        // overwrite the other.
        ClinicalEntry step = make(QStringLiteral("/step"));
        step.kind = QStringLiteral("treatment");
        step.links = {link};
        step.section = EntrySection::steps;
        add(std::move(step));
      }
    } else if (key == u"code:done" && request.kind == u"treatment_step") {
      ClinicalEntry row = make();
      row.kind = QStringLiteral("procedure");
      row.progress = QStringLiteral("done");
      add(std::move(row));
    } else if (key == u"code:later_result") {
      // A result still to come becomes a follow-up due in 14 days. Code keys not handled in this
      // chain of branches give no row.
      ClinicalEntry row = make();
      row.kind = QStringLiteral("result");
      row.section = EntrySection::followUps;
      row.inDays = 14;
      add(std::move(row));
    }
  }
  if (const AssistRound* last = session.last()) {
    for (const AssistPath& path : last->paths) {
      if (!holdsOpenLine(path) || path.claim.isEmpty()) continue;
      ClinicalEntry row;
      // Built from the path's id and not the run's, so a path that keeps its id over several
      // rounds keeps its row, while runId names the run it came from.
      row.id = runItemId(record.id, QStringLiteral("assist/path/") + path.id);
      row.patientId = record.patientId;
      row.recordId = record.id;
      row.source = EntrySource::dentalAi;
      row.problemId = assistProblemOf(path.problem, record, problemIds);
      row.runId = path.runId;
      row.section = EntrySection::entry;
      row.kind = QStringLiteral("diagnosis");
      row.text = path.claim;
      row.certainty = path.status == u"strengthened" ? QStringLiteral("provisional") : QStringLiteral("differential");
      // Counts on from the answer rows: after three of them the first path gets 703, so paths sort
      // behind answers.
      row.ord = 700 + int(rows.size());
      row.status = QStringLiteral("proposed");
      rows.append(std::move(row));
    }
  }
  return rows;
}

// Resolves a "new:" or "prob:" reference to a problem id; any other reference gives none.
std::optional<QString> assistProblemOf(const QString& ref, const VisitRecord& record, const QStringList& problemIds) {
  if (ref.startsWith(u"new:")) {
    const QString title = ref.mid(4);
    const QString normalized = normalizedTitle(title);
    // A title the record already has reuses that problem's id, so "new:Deep  caries" finds "deep
    // caries". Otherwise the id is derived from the title, the same one assistProblems gives the
    // new problem.
    for (const DraftProblem& p : record.problems)
      if (normalizedTitle(p.title) == normalized) return p.id;
    return assistProblemId(record.id, title);
  }
  if (ref.startsWith(u"prob:")) {
    QStringList candidates = problemIds;
    // The record's own draft problems can be meant as well, not just the ids passed in.
    for (const DraftProblem& p : record.problems) candidates.append(p.id);
    return resolveRef(ref, candidates);
  }
  return std::nullopt;
}

QList<DraftProblem> assistProblems(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes,
                                   const VisitRecord& record) {
  const AssistSession session = assistSession(runs, notes);
  QStringList keys;
  QHash<QString, QString> titleOf;
  const auto addRef = [&](const QString& ref) {
    if (!ref.startsWith(u"new:")) return;
    const QString title = ref.mid(4).trimmed();
    if (title.isEmpty()) return;
    const QString key = normalizedTitle(title);
    // The first spelling of a title is the one kept; keys holds the order, as a QHash has none.
    if (titleOf.contains(key)) return;
    keys.append(key);
    titleOf.insert(key, title);
  };
  if (const AssistRound* last = session.last())
    for (const AssistPath& path : last->paths)
      if (holdsOpenLine(path)) addRef(path.problem);
  for (const AssistRequest& request : session.chains()) {
    const std::optional<VisitNote> answer = session.answerOf(request.chainId);
    // Only an answer that picked something specific brings in its request's problem; unanswered,
    // free-text and code: answers do not.
    if (!answer || answer->answerKey.isEmpty() || answer->answerKey.startsWith(u"code:")) continue;
    addRef(request.problem);
  }
  QList<DraftProblem> problems;
  for (const QString& key : keys) {
    DraftProblem p;
    p.id = assistProblemId(record.id, titleOf.value(key));
    p.title = titleOf.value(key);
    problems.append(std::move(p));
  }
  return problems;
}

// Fresh problems are compared with the existing ones only, not with each other; assistProblems
// already gives one per title. Existing problems keep their place and content, and new ones go to
// the end.
std::optional<QList<DraftProblem>> withAssistProblems(const QList<DraftProblem>& existing,
                                                      const QList<DraftProblem>& fresh) {
  QSet<QString> ids;
  QSet<QString> titles;
  for (const DraftProblem& p : existing) {
    ids.insert(p.id);
    titles.insert(normalizedTitle(p.title));
  }
  QList<DraftProblem> merged = existing;
  bool added = false;
  for (const DraftProblem& p : fresh) {
    if (ids.contains(p.id) || titles.contains(normalizedTitle(p.title))) continue;
    merged.append(p);
    added = true;
  }
  return added ? std::optional(merged) : std::nullopt;
}

QList<ClinicalEntry> assistWrites(bool lastComplete, const QList<ClinicalEntry>& stored,
                                  const QList<ClinicalEntry>& proposed) {
  QHash<QString, const ClinicalEntry*> storedById;
  // The pointers refer into stored, which must stay unchanged while they are used.
  for (const ClinicalEntry& e : stored) storedById.insert(e.id, &e);
  QSet<QString> proposedIds;
  QList<ClinicalEntry> writes;
  for (const ClinicalEntry& row : proposed) {
    proposedIds.insert(row.id);
    if (const ClinicalEntry* current = storedById.value(row.id)) {
      // The dentist's change stands.
      if (current->edited || current->deleted || sameEntry(*current, row)) continue;
    }
    writes.append(row);
  }
  // A partial round withdraws nothing.
  if (!lastComplete) return writes;
  for (const ClinicalEntry& e : stored) {
    // Only the assistant's own rows can be withdrawn. Rows made from answers have the source
    // doctorSaid and stay, even when no longer proposed.
    if (e.source != EntrySource::dentalAi || e.deleted || e.edited || proposedIds.contains(e.id)) continue;
    // Withdrawing writes a copy marked as deleted; the row itself is not removed.
    ClinicalEntry withdrawn = e;
    withdrawn.deleted = true;
    writes.append(std::move(withdrawn));
  }
  return writes;
}

// The title is normalized first, so a change of case or spacing does not make a second problem.
QString assistProblemId(const QString& recordId, const QString& title) {
  return runItemId(recordId, QStringLiteral("assist/problem/") + normalizedTitle(title));
}

QString assistAnswerRowId(const QString& recordId, const QString& key) {
  return runItemId(recordId, QStringLiteral("assist/answer/") + key);
}

}  // namespace qiv
