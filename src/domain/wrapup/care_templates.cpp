/*
 * Matches the day's work to the catalog's care groups, works out which template rows a record
 * should hold, and builds the care sheet from the kept rows. templateWrites compares the wanted
 * rows with the given ones by id and returns the difference for the caller to save; it stores
 * nothing itself. The ids are built from record, group and line, so repeating the run on the same
 * work finds the rows it made before. careSheetOf later finds the catalog text again through the
 * cite that templateWrites put on each care row.
 */
#include "domain/wrapup/care_templates.h"

#include "domain/entities/visit_record.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_texts.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace qiv {
namespace {

ClinicalEntry templateRow(const VisitRecord& record, const QString& id) {
  ClinicalEntry row;
  row.id = id;
  row.patientId = record.patientId;
  row.recordId = record.id;
  row.source = EntrySource::template_;
  row.status = QStringLiteral("confirmed");
  return row;
}

// Lower ranks come first on the sheet. Sources not named here, template rows among them, share
// rank 0.
int sourceRank(EntrySource source) {
  switch (source) {
    case EntrySource::doctorAnswer: return 1;
    case EntrySource::wrapupAi: return 2;
    default: return 0;
  }
}

}  // namespace

QList<WrapupCareGroup> todaysCareGroups(const WrapupCatalog& catalog, const WrapupFacts& facts,
                                        const QList<ClinicalEntry>& rows, const ProcedureCatalog& procedures) {
  QList<WrapupCareGroup> groups;
  QSet<QString> seen;
  for (const WorkPiece& piece : todaysWork(facts, rows)) {
    const auto procedure = procedures.byCode(piece.code);
    const WrapupCareGroup* group =
        catalog.groupFor(piece.code, procedure ? std::optional(procedure->category) : std::nullopt);
    // Two pieces of work can lead to the same group; it keeps the place of the first piece, and
    // its lines are not repeated.
    if (!group || seen.contains(group->id)) continue;
    seen.insert(group->id);
    groups.append(*group);
  }
  return groups;
}

bool isResultChase(const ClinicalEntry& row) {
  return row.source == EntrySource::template_ && row.section == EntrySection::followUps && row.kind == u"result";
}

QList<ClinicalEntry> templateWrites(const WrapupCatalog& catalog, const WrapupFacts& facts,
                                    const ProcedureCatalog& procedures, const VisitRecord& record,
                                    const QList<ClinicalEntry>& rows) {
  // Work is judged from confirmed, undeleted rows, while the comparison further down reads the
  // full list so that deleted template rows are still found by id.
  QList<ClinicalEntry> live;
  for (const ClinicalEntry& r : rows)
    if (!r.deleted && r.isConfirmed()) live.append(r);
  const QList<WrapupCareGroup> groups = todaysCareGroups(catalog, facts, live, procedures);
  const bool careUsable = catalog.careUsableInRelease();
  // A result follow-up from another source replaces the template's chase. An AI row counts only
  // once confirmed, so a mere suggestion does not remove the chase.
  const bool resultElsewhere = std::any_of(rows.begin(), rows.end(), [](const ClinicalEntry& r) {
    return !r.deleted && r.section == EntrySection::followUps && r.kind == u"result" && !isResultChase(r) &&
           (r.isConfirmed() || r.source != EntrySource::wrapupAi);
  });

  QList<ClinicalEntry> wanted;
  int n = 0;
  for (const WrapupCareGroup& group : groups) {
    if (group.result && !resultElsewhere && record.kind != VisitRecordKind::between) {
      ClinicalEntry chase =
          templateRow(record, wrapupId(record.id + QStringLiteral("/tpl/") + group.id + QStringLiteral("/result")));
      chase.section = EntrySection::followUps;
      chase.kind = QStringLiteral("result");
      chase.text = facts.fa ? QStringLiteral("پیگیری جواب نمونه (") + group.titleFa + u')'
                            : QStringLiteral("Chase the sample result (") + group.titleEn + u')';
      chase.inDays = 14;
      wanted.append(chase);
    }
    // Only care lines depend on this switch; the result chase above is wanted either way.
    if (!careUsable) continue;
    for (const WrapupCareLine& line : group.lines) {
      ClinicalEntry care =
          templateRow(record, wrapupId(record.id + QStringLiteral("/tpl/") + group.id + u'/' + line.id));
      care.section = EntrySection::care;
      care.kind = line.kind;
      // A line the catalog has only in the other language is still told.
      care.text = line.text(facts.patientFa).isEmpty() ? line.text(!facts.patientFa) : line.text(facts.patientFa);
      // The counter runs on across groups: groups of three and two lines get 0 to 2 and 3 to 4,
      // which keeps the groups in order when sorted by ord.
      care.ord = n++;
      care.cites = {QStringLiteral("tpl:") + group.id + u'/' + line.id};
      wanted.append(care);
    }
  }

  QHash<QString, const ClinicalEntry*> existing;
  for (const ClinicalEntry& r : rows) existing.insert(r.id, &r);
  QSet<QString> wantedIds;
  QList<ClinicalEntry> writes;
  for (const ClinicalEntry& w : wanted) {
    wantedIds.insert(w.id);
    const ClinicalEntry* e = existing.value(w.id);
    // A live row with this id is left as it is, even if the catalog wording has changed since. A
    // deleted row comes back only if it was not edited.
    if (!e || (e->deleted && !e->edited)) writes.append(w);
  }
  for (const ClinicalEntry& r : rows) {
    if (r.source != EntrySource::template_ || r.deleted || r.edited || wantedIds.contains(r.id)) continue;
    const bool chase = r.section == EntrySection::followUps && r.kind == u"result";
    // With care switched off no care line was put in the wanted list, so its absence there is no
    // reason to withdraw it.
    if (!careUsable && !chase) continue;
    ClinicalEntry withdrawn = r;
    withdrawn.deleted = true;
    writes.append(withdrawn);
  }
  return writes;
}

QList<CareSheetLine> careTemplateLines(const QList<WrapupCareGroup>& groups, bool fa) {
  QList<CareSheetLine> out;
  for (const WrapupCareGroup& group : groups)
    for (const WrapupCareLine& line : group.lines) out.append({line.kind, line.text(fa)});
  return out;
}

bool wrapupBlockOrder(const ClinicalEntry& a, const ClinicalEntry& b) {
  const int ra = sourceRank(a.source), rb = sourceRank(b.source);
  if (ra != rb) return ra < rb;
  return a.ord < b.ord;
}

QList<ClinicalEntry> careSheetLines(const QList<ClinicalEntry>& rows) {
  QList<ClinicalEntry> lines = sheetLines(rows);
  // The stable sort keeps the order from sheetLines for rows with equal source rank and ord.
  std::stable_sort(lines.begin(), lines.end(), wrapupBlockOrder);
  return lines;
}

CareSheet careSheetOf(const QList<ClinicalEntry>& rows, const WrapupCatalog& catalog, bool fa) {
  QHash<QString, const WrapupCareLine*> standard;
  for (const WrapupCareGroup& group : catalog.careGroups)
    for (const WrapupCareLine& line : group.lines)
      standard.insert(QStringLiteral("tpl:") + group.id + u'/' + line.id, &line);
  CareSheet sheet;
  for (const ClinicalEntry& row : careSheetLines(rows)) {
    CareSheetLine out{row.kind, row.text};
    if (row.source == EntrySource::template_ && !row.edited) {
      const WrapupCareLine* line = nullptr;
      // If several cites match the catalog, the last one decides the text.
      for (const QString& cite : row.cites)
        if (const WrapupCareLine* found = standard.value(cite)) line = found;
      // The filed text already in the output line stays when the catalog has none in this
      // language, and the row is then reported. A row whose cite is not in the catalog also keeps
      // its filed text, but is not reported.
      if (line && !line->text(fa).isEmpty()) out.text = line->text(fa);
      else if (line) sheet.withoutText.append(row.text);
    }
    sheet.lines.append(out);
  }
  return sheet;
}

}  // namespace qiv
