/*
 * Turns the JSON output of wrap-up runs into the rows and draft problems to be written, without
 * storing anything itself. materializeAnalyze handles the analysis; materializePlan builds on its
 * result, so `rows` must already hold the analysis's rows and `record` its problems. Row ids are
 * derived from run and item id, which lets the same run be applied again without duplicates.
 * isPinned guards what the dentist has settled, and retireRows marks rows of superseded runs
 * deleted. withWrites lays the resulting writes over a row list, and sameEntry tells whether a
 * write changes anything.
 */
#include "domain/wrapup/run_rows.h"

#include "core/utils/json_as_text.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace qiv {

namespace {

// Warnings that cast doubt on the item itself. An item named by one is written as a proposal, even
// if the output says the dentist said it.
bool isQualityWarning(const QString& code) {
  return code == u"quote_not_found" || code == u"number_not_in_quote" || code == u"negation_mismatch" ||
         code == u"polarity_missing";
}

QSet<QString> flaggedItems(const VisitWrapupRun& run) {
  QSet<QString> out;
  for (const RunWarning& w : run.warnings)
    if (isQualityWarning(w.code)) out.insert(w.item);
  return out;
}

// A missing key and a null both read as empty text, so callers test for emptiness alone.
QString itemText(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? QString() : jsonAsText(*it);
}

// The objects of a list the output must hold; missing means none, anything
// but a list fails the whole run.
QList<Json> listOf(const Json& output, const char* key) {
  QList<Json> out;
  if (!output.is_object()) return out;
  const auto it = output.find(key);
  if (it == output.end() || it->is_null()) return out;
  if (!it->is_array()) throw JsonShapeError{};
  // Elements that are not objects are passed over; they do not fail the run.
  for (const Json& entry : *it)
    if (entry.is_object()) out.append(entry);
  return out;
}

ClinicalSubject patientSubject() {
  ClinicalSubject s;
  s.type = SubjectType::patient;
  return s;
}

ClinicalSubject subjectOf(const Json& item) {
  const auto it = item.find("subject");
  if (it == item.end() || !it->is_object()) return patientSubject();
  // A malformed subject falls back to the patient, so one bad item does not fail the run the way a
  // malformed list does.
  try {
    return ClinicalSubject::fromJson(*it);
  } catch (const JsonShapeError&) {
    return patientSubject();
  }
}

// Deleted rows are found too, so callers that care must test for that. The pointer leads into
// `rows` and holds only as long as that list is not changed.
const ClinicalEntry* rowWithId(const QList<ClinicalEntry>& rows, const QString& id) {
  for (const ClinicalEntry& row : rows)
    if (row.id == id) return &row;
  return nullptr;
}

const VisitWrapupRun* runWithId(const QList<VisitWrapupRun>& runs, const QString& id) {
  for (const VisitWrapupRun& run : runs)
    if (run.id == id) return &run;
  return nullptr;
}

// Source, status and ord are left for the caller to set.
ClinicalEntry runRow(const VisitRecord& record, const QString& id, const QString& runId, EntrySection section) {
  ClinicalEntry row;
  row.id = id;
  row.patientId = record.patientId;
  row.recordId = record.id;
  row.runId = runId;
  row.section = section;
  return row;
}

// Earlier runs' rows of the stage that this run no longer makes.
void retireRows(const QList<ClinicalEntry>& rows, const QSet<QString>& kept, const VisitWrapupRun& run,
                const QList<VisitWrapupRun>& runs, WrapupStage stage, QList<ClinicalEntry>& out) {
  for (const ClinicalEntry& row : rows) {
    // isPinned is true for a row without a run, so the run id is present when it is read at the
    // end. Rows of the current run are not retired here.
    if (row.deleted || kept.contains(row.id) || isPinned(row) || !row.runId || *row.runId == run.id) continue;
    const VisitWrapupRun* made = runWithId(runs, *row.runId);
    // A row whose run is not in the list is left alone, since its stage cannot be told.
    if (!made || made->stage != stage) continue;
    ClinicalEntry retired = row;
    // Retiring writes a copy marked deleted; the row itself is not dropped from the list.
    retired.deleted = true;
    out.append(std::move(retired));
  }
}

// The ids of the analysis's "later" items, such as "l1" or "l12".
const QRegularExpression& laterRefPattern() {
  static const QRegularExpression re(QStringLiteral(R"(^l[0-9]+$)"));
  return re;
}

}  // namespace

// Whether a run must leave the row as it is: it was edited, belongs to no run, comes from a
// settled source, or is a proposal that has been confirmed. A doctorSaid row is not pinned even
// when confirmed, because the runs write such rows as confirmed themselves, and a newer run has to
// be able to replace them.
bool isPinned(const ClinicalEntry& row) {
  if (row.edited || !row.runId) return true;
  switch (row.source) {
    case EntrySource::doctorAnswer:
    case EntrySource::doctorManual:
    case EntrySource::template_:
    case EntrySource::record: return true;
    case EntrySource::wrapupAi: return row.isConfirmed();
    default: return false;
  }
}

QList<QString> outputLinks(const Json& value, const PacketRefResolver& resolve) {
  QList<QString> links;
  if (!value.is_array()) return links;
  for (const Json& element : value) {
    if (!element.is_string()) continue;
    const QString ref = QString::fromStdString(element.get<std::string>());
    // Procedure and template refs pass as they stand. Any other ref goes through the resolver and
    // is dropped when there is none or it finds nothing, so an invented ref does not become a
    // link.
    if (ref.startsWith(u"proc:") || ref.startsWith(u"tpl:")) {
      links.append(ref);
      continue;
    }
    const std::optional<QString> full = resolve ? resolve(ref) : std::nullopt;
    if (full && !links.contains(*full)) links.append(*full);
  }
  return links;
}

Materialized materializeAnalyze(const QList<ClinicalEntry>& rows, const QStringList& problemIds,
                                const VisitRecord& record, const PacketRefResolver& resolve, const VisitWrapupRun& run,
                                const QList<VisitWrapupRun>& runs) {
  // A late result of an older run must not overwrite a newer one, so it writes nothing.
  if (const auto newest = latestUsable(runs, WrapupStage::analyze); newest && newest->seq > run.seq) return {};
  const QSet<QString> flagged = flaggedItems(run);
  const Json& out = run.output;

  // Problems the dentist edited go in first, so the check on equal ids below keeps her version
  // over the run's.
  QList<DraftProblem> problems;
  for (const DraftProblem& p : record.problems)
    if (p.edited) problems.append(p);
  // A problem may match a known one or a draft problem that is itself new, meaning one without a
  // match of its own.
  QStringList matchable = problemIds;
  for (const DraftProblem& p : record.problems)
    if (p.match.isEmpty()) matchable.append(p.id);
  QHash<QString, QString> problemOfRef;
  for (const Json& item : listOf(out, "problems")) {
    const QString ref = itemText(item, "ref");
    const QString match = itemText(item, "match");
    const std::optional<QString> resolved = match.isEmpty() ? std::nullopt : resolveRef(match, matchable);
    const QString id = resolved.value_or(runProblemId(run.id, ref));
    // Recorded before the duplicate check, so that entries still find their problem when it is
    // skipped because an edited or earlier one holds the id.
    problemOfRef.insert(ref, id);
    if (std::any_of(problems.begin(), problems.end(), [&](const DraftProblem& p) { return p.id == id; })) continue;
    DraftProblem problem;
    problem.id = id;
    // A match with a new draft problem keeps its id but stays a new problem.
    problem.match = resolved && problemIds.contains(*resolved) ? *resolved : QString();
    problem.title = itemText(item, "title");
    problem.status = tryFromCode<ProblemStatus>(itemText(item, "status")).value_or(ProblemStatus::active);
    problem.subject = subjectOf(item);
    problems.append(std::move(problem));
  }

  Materialized result;
  QSet<QString> produced;
  int count = 0;
  for (const Json& item : listOf(out, "entries")) {
    const QString itemId = itemText(item, "id");
    ClinicalEntry row = runRow(record, runItemId(run.id, itemId), run.id, EntrySection::entry);
    // A flagged entry becomes an AI proposal awaiting confirmation; the others count at once as
    // the dentist's words.
    const bool proposal = flagged.contains(itemId);
    row.source = proposal ? EntrySource::wrapupAi : EntrySource::doctorSaid;
    if (const auto p = problemOfRef.constFind(itemText(item, "problem")); p != problemOfRef.constEnd())
      row.problemId = *p;
    row.kind = itemText(item, "kind");
    row.attr = itemText(item, "attr");
    row.polarity = itemText(item, "polarity");
    row.subject = subjectOf(item);
    row.text = itemText(item, "text");
    row.quote = itemText(item, "quote");
    row.certainty = itemText(item, "certainty");
    row.progress = itemText(item, "progress");
    if (const auto a = item.find("attrs"); a != item.end() && a->is_array()) row.attrs = EntryAttr::decodeList(*a);
    if (const auto about = item.find("about");
        about != item.end() && about->is_string() && !about->get<std::string>().empty())
      row.about = runItemId(run.id, QString::fromStdString(about->get<std::string>()));
    row.links = outputLinks(item.value("links", Json()), resolve);
    // Counted before the pinned check, so a skipped row still uses up its number. If the second of
    // three entries is pinned, the other two are written with 0 and 2.
    row.ord = count++;
    row.status = proposal ? QStringLiteral("proposed") : QStringLiteral("confirmed");
    produced.insert(row.id);
    if (const ClinicalEntry* current = rowWithId(rows, row.id); current && isPinned(*current)) continue;
    result.rows.append(std::move(row));
  }

  count = 0;
  for (const Json& item : listOf(out, "later")) {
    // The "later/" prefix keeps these ids apart from the entries' and is repeated in
    // materializePlan, which looks the rows up by it.
    const QString id = runItemId(run.id, QStringLiteral("later/") + itemText(item, "id"));
    produced.insert(id);
    const int ord = count++;
    // An existing row is left alone even if it is not pinned, because the plan may have rewritten
    // it in place and applying the analysis again would undo that.
    if (rowWithId(rows, id)) continue;
    const EntrySection section = tryFromCode<EntrySection>(itemText(item, "block")).value_or(EntrySection::entry);
    ClinicalEntry row = runRow(record, id, run.id, section);
    row.source = EntrySource::doctorSaid;
    row.kind = section == EntrySection::steps       ? QStringLiteral("treatment")
               : section == EntrySection::followUps ? QStringLiteral("other")
               : section == EntrySection::care      ? QStringLiteral("instruction")
                                                    : QString();
    // The dentist's own words serve as the text until the plan supplies its wording.
    row.text = itemText(item, "quote");
    row.quote = row.text;
    row.ord = ord;
    // Asks and care start as proposals, which keptRows leaves out; the other sections are
    // confirmed from the start.
    row.status = section == EntrySection::asks || section == EntrySection::care ? QStringLiteral("proposed")
                                                                                : QStringLiteral("confirmed");
    result.rows.append(std::move(row));
  }

  retireRows(rows, produced, run, runs, WrapupStage::analyze, result.rows);
  // A pinned row may belong to a draft problem this run did not make again. That problem is
  // brought back from the record, or the row would point at nothing in the new list.
  for (const ClinicalEntry& row : rows) {
    if (row.deleted || !isPinned(row) || !row.problemId) continue;
    if (std::any_of(problems.begin(), problems.end(), [&](const DraftProblem& p) { return p.id == *row.problemId; }))
      continue;
    for (const DraftProblem& p : record.problems)
      if (p.id == *row.problemId) {
        problems.append(p);
        break;
      }
  }
  result.problems = std::move(problems);
  return result;
}

Materialized materializePlan(const QList<ClinicalEntry>& rows, const VisitRecord& record,
                             const PacketRefResolver& resolve, const VisitWrapupRun& run,
                             const QList<VisitWrapupRun>& runs) {
  if (const auto newest = latestUsable(runs, WrapupStage::plan); newest && newest->seq > run.seq) return {};
  const std::optional<VisitWrapupRun> analysis = latestUsable(runs, WrapupStage::analyze);
  // The "l" refs have meaning only within the analysis the plan was made from. A plan based on any
  // other run would attach its items to the wrong rows, so it writes nothing.
  if (!analysis || itemText(run.output, "based_on") != analysis->id) return {};
  const QSet<QString> flagged = flaggedItems(run);

  QList<std::pair<QString, QString>> laterItems;  // id, block, in the analysis's order
  QHash<QString, QString> blockOf;
  for (const Json& item : listOf(analysis->output, "later")) {
    laterItems.append({itemText(item, "id"), itemText(item, "block")});
    blockOf.insert(itemText(item, "id"), itemText(item, "block"));
  }
  QStringList draftIds;
  for (const DraftProblem& p : record.problems) draftIds.append(p.id);
  const auto laterRowId = [&](const QString& ref) { return runItemId(analysis->id, QStringLiteral("later/") + ref); };

  Materialized result;
  // `kept` holds the ids of rows this plan accounts for, `placed` the analysis refs its items have
  // taken up. The clean-up of asks further down needs both.
  QSet<QString> kept;
  QSet<QString> placed;
  for (const EntrySection section :
       {EntrySection::steps, EntrySection::asks, EntrySection::care, EntrySection::followUps}) {
    const QString sectionCode = code(section);
    // Rows taken over from the analysis keep the ord it counted from 0, so items new in the plan
    // sort after them as long as those stay below 100.
    int ord = 100;
    for (const Json& item : listOf(run.output, sectionCode.toStdString().c_str())) {
      QStringList cites;
      QStringList laterCited;
      if (const auto c = item.find("cites"); c != item.end() && !c->is_null()) {
        if (!c->is_array()) throw JsonShapeError{};
        for (const Json& cite : *c) {
          cites.append(jsonAsText(cite));
          // A ref counts as taken up only in the section the analysis filed it under. An "l2"
          // filed under steps but cited by a care item stays among the cites and does not take
          // over the row.
          if (laterRefPattern().match(cites.last()).hasMatch() && blockOf.value(cites.last()) == sectionCode)
            laterCited.append(cites.last());
        }
      }
      const QString problem = itemText(item, "problem");
      const std::optional<QString> problemId = problem.isEmpty() ? std::nullopt : resolveRef(problem, draftIds);
      ClinicalSubject subject;
      subject.teeth = ClinicalSubject::decodeTeeth(item.value("teeth", Json()));
      subject.type = subject.teeth.isEmpty() ? SubjectType::patient : SubjectType::tooth;
      const QList<QString> links = outputLinks(item.value("links", Json()), resolve);
      int inDays = 0;
      if (const auto d = item.find("in_days"); d != item.end() && !d->is_null()) {
        // No care is planned more than a century away; a number past it is no sound answer.
        constexpr qint64 kCentury = 36525;
        const std::optional<qint64> days = jsonNumberAsInt(*d);
        // A value that is no whole number in this range fails the run as a malformed list does.
        // Negative days are accepted down to the same limit.
        if (!days || *days < -kCentury || *days > kCentury) throw JsonShapeError{};
        inDays = int(*days);
      }
      const QString itemId = itemText(item, "id");
      const QString origin = itemText(item, "origin");

      // The plan has worded something the dentist said and the analysis already holds as a row.
      // That row is rewritten under its own id, so the statement does not appear twice. With
      // several refs all count as placed, and the first one's row carries the item.
      if (origin == u"said" && !laterCited.isEmpty() && !flagged.contains(itemId)) {
        for (const QString& ref : laterCited) placed.insert(ref);
        const ClinicalEntry* later = rowWithId(rows, laterRowId(laterCited.first()));
        // If the dentist has edited or deleted the row, her version stands and the plan's item is
        // dropped; it is not written as a new row either.
        if (!later || later->deleted || later->edited || later->section != section) continue;
        kept.insert(later->id);
        // Starting from a copy keeps the id, quote, ord, source and the analysis's run id. The row
        // is therefore retired along with that analysis, not by the next plan.
        ClinicalEntry row = *later;
        if (!itemText(item, "kind").isEmpty()) row.kind = itemText(item, "kind");
        // Text is replaced whenever the key is present, whereas an empty kind or an unresolved
        // problem leaves the analysis's value in place.
        if (item.contains("text")) row.text = itemText(item, "text");
        if (problemId) row.problemId = problemId;
        row.subject = subject;
        row.links = links;
        row.inDays = inDays;
        row.cites = cites;
        // An ask or care row that the analysis wrote as proposed becomes confirmed here.
        row.status = QStringLiteral("confirmed");
        result.rows.append(std::move(row));
        continue;
      }

      // The section is part of the id, so the same item id in steps and in care gives two rows.
      const QString id = runItemId(run.id, sectionCode + u'/' + itemId);
      kept.insert(id);
      if (const ClinicalEntry* current = rowWithId(rows, id); current && isPinned(*current)) continue;
      // Flagged items the dentist said also come here, since they were refused the take-over
      // above, and are written as proposals.
      const bool proposal = origin == u"suggested" || flagged.contains(itemId);
      ClinicalEntry row = runRow(record, id, run.id, section);
      row.source = proposal              ? EntrySource::wrapupAi
                   : origin == u"answer" ? EntrySource::doctorAnswer
                                         : EntrySource::doctorSaid;
      row.problemId = problemId;
      row.kind = itemText(item, "kind");
      row.text = itemText(item, "text");
      row.quote = itemText(item, "quote");
      row.why = itemText(item, "why");
      row.subject = subject;
      row.links = links;
      row.cites = cites;
      row.inDays = inDays;
      row.ord = ord++;
      row.status = proposal ? QStringLiteral("proposed") : QStringLiteral("confirmed");
      result.rows.append(std::move(row));
    }
  }

  // Asks the analysis noted may be missing from the plan because they repeat a question already
  // open. Their rows are retired here, but only where the warnings support that reading. `named`
  // collects the refs the warning spells out: a detail containing "l2, l5" gives those two.
  bool duplicateWarned = false;
  bool blocking = false;
  QSet<QString> named;
  for (const RunWarning& w : run.warnings) {
    if (w.code == u"duplicate_open_ask") {
      duplicateWarned = true;
      for (const QString& token : w.detail.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts))
        if (laterRefPattern().match(token).hasMatch()) named.insert(token);
    }
    // These warnings offer another reason for a missing ask, so without named refs its absence
    // proves nothing.
    if (w.code == u"patient_forbidden" || w.code == u"duplicate" || (w.code == u"over_limit" && w.item == u"asks"))
      blocking = true;
  }
  // The plan's own list of what it left out is required. Without it, an ask that is merely missing
  // could not be told from one left out as a duplicate.
  const auto unplaced = run.output.is_object() ? run.output.find("unplaced") : run.output.end();
  if (duplicateWarned && run.output.is_object() && unplaced != run.output.end() && unplaced->is_array()) {
    QSet<QString> unplacedRefs;
    for (const Json& ref : *unplaced) unplacedRefs.insert(jsonAsText(ref));
    for (const auto& [ref, block] : laterItems) {
      if (block != u"asks" || placed.contains(ref) || unplacedRefs.contains(ref)) continue;
      // With named refs only those are retired: if "l2" is named and "l4" is missing too, "l4"
      // stays. With none named, all missing asks go unless a blocking warning was seen.
      if (named.isEmpty() ? blocking : !named.contains(ref)) continue;
      const ClinicalEntry* later = rowWithId(rows, laterRowId(ref));
      if (!later || later->deleted || later->edited || kept.contains(later->id)) continue;
      ClinicalEntry retired = *later;
      retired.deleted = true;
      result.rows.append(std::move(retired));
      kept.insert(later->id);
    }
  }

  retireRows(rows, kept, run, runs, WrapupStage::plan, result.rows);
  return result;
}

// Whether writing `row` would leave the stored one as it is. Id, patient, record and addendum
// fields are not compared, so the caller has to pair the two rows by id. A new field that runs
// write must be added here, or a change in it alone would go unnoticed.
bool sameEntry(const std::optional<ClinicalEntry>& stored, const ClinicalEntry& row) {
  if (!stored) return false;
  const ClinicalEntry& s = *stored;
  return s.deleted == row.deleted && s.status == row.status && s.source == row.source && s.section == row.section &&
         s.kind == row.kind && s.text == row.text && s.quote == row.quote && s.attr == row.attr &&
         s.polarity == row.polarity && s.certainty == row.certainty && s.progress == row.progress &&
         s.subject == row.subject && s.problemId == row.problemId && s.runId == row.runId && s.about == row.about &&
         s.why == row.why && s.inDays == row.inDays && s.ord == row.ord && s.edited == row.edited &&
         s.links == row.links && s.cites == row.cites && s.attrs == row.attrs;
}

// A stored row is replaced at its own place and new rows follow at the end in the order of the
// writes. Retired rows stay in the result, marked deleted.
QList<ClinicalEntry> withWrites(const QList<ClinicalEntry>& rows, const QList<ClinicalEntry>& writes) {
  QHash<QString, qsizetype> writeAt;
  // When two writes share the id of a stored row, the later one takes its place.
  for (qsizetype i = 0; i < writes.size(); ++i) writeAt.insert(writes[i].id, i);
  QList<ClinicalEntry> out;
  QSet<QString> used;
  for (const ClinicalEntry& row : rows) {
    if (const auto it = writeAt.constFind(row.id); it != writeAt.constEnd()) {
      out.append(writes[*it]);
      used.insert(row.id);
    } else {
      out.append(row);
    }
  }
  for (const ClinicalEntry& write : writes)
    if (!used.contains(write.id)) out.append(write);
  return out;
}

}  // namespace qiv
