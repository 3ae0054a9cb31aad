/*
 * Turns the one-tap outcomes of a visit into clinical rows and works out the defaults shown when
 * the dentist has chosen nothing. offeredQuickOutcomes filters the profile's codes against the
 * day's facts, quickOutcomeRows writes the rows of the picked one, and consultationDetail reads
 * the consultation text back out of its row. defaultOutcome then judges the visit from the
 * progress on procedure rows, falling back on the quick code and the facts. Row ids are derived
 * from record, outcome and position, which is what lets a row be found or overwritten later.
 */
#include "domain/wrapup/quick_outcomes.h"

#include "domain/entities/status_codes.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QSet>

namespace qiv {
namespace {

const QString kAsPlanned = QStringLiteral("as_planned");
const QString kNoClinicalWork = QStringLiteral("no_clinical_work");

// The base of every quick row. The id is built from the record, the outcome's code and `n`, so the
// same pick lands on the same rows instead of adding new ones. Changing the "quick/" path would
// cut stored rows off from consultationDetail, which rebuilds the id here.
ClinicalEntry quickRow(const VisitRecord& record, QuickOutcome outcome, int n) {
  ClinicalEntry e;
  e.id = recordRowId(record.id, QStringLiteral("quick/") + code(outcome) + u'/' + QString::number(n));
  e.patientId = record.patientId;
  e.recordId = record.id;
  e.source = EntrySource::doctorSaid;
  e.section = EntrySection::entry;
  e.ord = n;
  return e;
}

// `n` is the line's position among the remaining planned work and serves as both id suffix and
// ord. The links tie the row to its plan line and procedure code; a line without a tooth is filed
// on the whole mouth.
ClinicalEntry planRow(const VisitRecord& record, QuickOutcome outcome, int n, const WrapupPlanLine& line,
                      const QString& progress) {
  ClinicalEntry e = quickRow(record, outcome, n);
  e.kind = QStringLiteral("procedure");
  e.text = line.name;
  e.progress = progress;
  if (line.tooth) e.subject = {.type = SubjectType::tooth, .teeth = {*line.tooth}};
  else e.subject = {.type = SubjectType::mouth};
  e.links = {QStringLiteral("plan:") + line.id, QStringLiteral("proc:") + line.code};
  return e;
}

ClinicalEntry mouthFinding(const VisitRecord& record, QuickOutcome outcome, const QString& text,
                           const QString& polarity) {
  ClinicalEntry e = quickRow(record, outcome, 0);
  e.kind = QStringLiteral("finding");
  e.text = text;
  e.polarity = polarity;
  e.subject = {.type = SubjectType::mouth};
  return e;
}

}  // namespace

bool hasClinicalEvent(const WrapupFacts& facts) {
  return !facts.doneToday.isEmpty() || !facts.rx.isEmpty() || !facts.films.isEmpty() || !facts.chart.isEmpty() ||
         !facts.consults.isEmpty() || !facts.labs.isEmpty();
}

QList<QString> offeredQuickOutcomes(const WrapupCatalog& catalog, const QString& profileId, const WrapupFacts& facts) {
  const WrapupProfile* profile = catalog.profile(profileId);
  // An unknown profile offers no codes of its own, so at most "no clinical work" is left.
  const QList<QString> codes = profile ? profile->quick : QList<QString>{};
  const QString state = VisitStatus::normalize(facts.visitState);
  // A cancelled or no-show state counts only when the facts name an appointment.
  const bool calledOff = facts.appointmentId && (state == VisitStatus::cancelled || state == VisitStatus::noShow);
  const bool clinical = hasClinicalEvent(facts);
  const bool nothingPlanned = remainingPlanned(facts).isEmpty() && facts.doneToday.isEmpty();
  QList<QString> out;
  for (const QString& c : codes) {
    if (c == kAsPlanned && (calledOff || nothingPlanned)) continue;
    if (c == kNoClinicalWork && clinical) continue;
    out.append(c);
  }
  // Example: a profile with as_planned and not_done, on a day with nothing planned and nothing
  // clinical, ends up offering not_done and no_clinical_work.
  if (!clinical && !out.contains(kNoClinicalWork)) out.append(kNoClinicalWork);
  return out;
}

QList<ClinicalEntry> quickOutcomeRows(const QString& detail, bool fa, const WrapupFacts& facts, QuickOutcome outcome,
                                      const VisitRecord& record) {
  QList<ClinicalEntry> rows;
  const QList<WrapupPlanLine> remaining = remainingPlanned(facts);
  switch (outcome) {
    // With nothing left of the plan this writes no row.
    case QuickOutcome::asPlanned:
      for (qsizetype n = 0; n < remaining.size(); ++n)
        rows.append(planRow(record, outcome, int(n), remaining[n], QStringLiteral("done")));
      break;
    case QuickOutcome::noNewFindings:
      rows.append(
          mouthFinding(record, outcome,
                       fa ? QStringLiteral("یافتهٔ تازه‌ای نبود") : QStringLiteral("No new findings"),
                       QStringLiteral("absent")));
      break;
    case QuickOutcome::normalHealing:
      rows.append(mouthFinding(record, outcome, fa ? QStringLiteral("بهبود طبیعی") : QStringLiteral("Normal healing"),
                               QStringLiteral("present")));
      break;
    case QuickOutcome::consultOnly: {
      ClinicalEntry e = quickRow(record, outcome, 0);
      e.kind = QStringLiteral("communication");
      e.text = fa ? QStringLiteral("مشاوره") : QStringLiteral("Consultation");
      // The ": " after the heading is what consultationDetail cuts off again, so the two must
      // change together. A blank detail leaves the bare heading.
      if (const QString d = detail.trimmed(); !d.isEmpty()) e.text += QStringLiteral(": ") + d;
      e.subject = {.type = SubjectType::patient};
      rows.append(e);
      break;
    }
    case QuickOutcome::notDone:
      // Without planned lines a single row on the patient still records that the work was not
      // done, so the reason below has a row to stand on.
      if (remaining.isEmpty()) {
        ClinicalEntry e = quickRow(record, outcome, 0);
        e.kind = QStringLiteral("procedure");
        e.text = fa ? QStringLiteral("کار امروز انجام نشد") : QStringLiteral("Today's work not done");
        e.progress = QStringLiteral("not_done");
        e.subject = {.type = SubjectType::patient};
        rows.append(e);
      } else {
        for (qsizetype n = 0; n < remaining.size(); ++n)
          rows.append(planRow(record, outcome, int(n), remaining[n], QStringLiteral("not_done")));
      }
      // The reason goes on each row, so it stays with a plan line when that row is read alone.
      for (ClinicalEntry& e : rows) e.attrs = {{QStringLiteral("reason"), detail}};
      break;
    // No row is written; defaultOutcome recognises this pick by its code.
    case QuickOutcome::noClinicalWork: break;
  }
  return rows;
}

QString consultationDetail(const QList<ClinicalEntry>& rows, const VisitRecord& record) {
  const QString id = quickRow(record, QuickOutcome::consultOnly, 0).id;
  for (const ClinicalEntry& row : rows) {
    if (row.id != id || row.deleted) continue;
    // Both languages are tried, because the row keeps the heading it was filed with whatever the
    // language is now.
    for (const QString& head : {QStringLiteral("Consultation"), QStringLiteral("مشاوره")}) {
      if (row.text == head) return {};
      // The 2 is the length of ": ". For "Consultation: implant" the cut is at 12 + 2 = 14, which
      // leaves "implant". A row reworded without the heading is returned whole.
      if (row.text.startsWith(head + QStringLiteral(": "))) return row.text.mid(head.size() + 2);
    }
    return row.text;
  }
  return {};
}

std::optional<VisitOutcome> defaultOutcome(const QList<ClinicalEntry>& rows, const QString& quickCode,
                                           const WrapupFacts* facts, const QString& profile) {
  // This pick wins over whatever the rows say.
  if (quickCode == kNoClinicalWork) return VisitOutcome::noClinicalWork;
  // Gathers the distinct progress values of the procedure rows. Neither `deleted` nor `status` is
  // read here, so the caller has to pass rows that count.
  QSet<QString> progress;
  for (const ClinicalEntry& row : rows)
    if (row.section == EntrySection::entry && row.kind == u"procedure" && !row.progress.isEmpty())
      progress.insert(row.progress);
  if (!progress.isEmpty()) {
    if (progress == QSet<QString>{QStringLiteral("not_done")}) return VisitOutcome::notDone;
    if (progress == QSet<QString>{QStringLiteral("done")}) return VisitOutcome::done;
    // A mixture such as done and not_done ends here, and so does a single value that is neither of
    // the two.
    return VisitOutcome::partial;
  }
  if (quickCode == u"not_done") return VisitOutcome::notDone;
  // Reached when no procedure row states its progress. Without facts this test cannot apply and
  // the outcome is done.
  if (facts && workExpected(*facts, profile) && !workShown(rows, facts)) return std::nullopt;
  return VisitOutcome::done;
}

bool workExpected(const WrapupFacts& facts, const QString& profile) {
  // The treatment and emergency profiles expect work even when nothing was planned.
  return !remainingPlanned(facts).isEmpty() || profile == u"treatment" || profile == u"emergency";
}

// The between test comes first, so a between record never takes a visit kind's profile. Neither
// "between" nor "other" is looked up in the catalog.
QString defaultProfile(const WrapupCatalog& catalog, const QString& kind, bool between) {
  if (between) return QStringLiteral("between");
  for (const WrapupProfile& p : catalog.profiles)
    if (p.id == kind) return kind;
  return QStringLiteral("other");
}

bool markDoneByDefault(const WrapupFacts& facts, const QList<ClinicalEntry>& rows) {
  return VisitStatus::hasArrived(facts.visitState) || workShown(rows, &facts);
}

std::optional<bool> storedTick(const WrapupAnswers& answers, const QString& slot) {
  const auto choice = answers.choiceFor(slot);
  // No choice and an unrecognised choice both give none, so the caller can tell an unanswered slot
  // from one switched off.
  if (!choice) return std::nullopt;
  if (choice->choice == u"on") return true;
  if (choice->choice == u"off") return false;
  return std::nullopt;
}

}  // namespace qiv
