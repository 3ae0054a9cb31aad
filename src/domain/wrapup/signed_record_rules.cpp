/*
 * Works out the values a signed record keeps for later and builds the rows that amend it. The
 * functions hold no state: they read the record, its facts and its rows, and return a result for
 * the caller to store. Among the rows, those that are confirmed and not deleted count.
 */
#include "domain/wrapup/signed_record_rules.h"

#include "core/utils/new_uuid.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

constexpr int kMaxRecall = 120;

bool isLiveConfirmed(const ClinicalEntry& r) { return !r.deleted && r.isConfirmed(); }

bool isRecallFollowUp(const ClinicalEntry& r) {
  return isLiveConfirmed(r) && r.section == EntrySection::followUps && r.kind == u"recall";
}

}  // namespace

// An exam or recall visit, or an empty open plan, is enough by itself; otherwise a confirmed
// recall follow-up is needed.
bool recallIsMeaningful(const WrapupFacts& facts, const VisitRecord& record, const QList<ClinicalEntry>& rows) {
  if (record.visitKind == u"exam" || record.visitKind == u"recall") return true;
  if (facts.openPlan.isEmpty()) return true;
  return std::any_of(rows.begin(), rows.end(), isRecallFollowUp);
}

std::optional<int> recallMonthsToStore(const WrapupFacts& facts, const VisitRecord& record,
                                       const QList<ClinicalEntry>& rows) {
  // Out-of-range months are pulled in, not refused: 0 becomes 1 and 200 becomes 120.
  if (record.recallMonths) return std::clamp(*record.recallMonths, 1, kMaxRecall);
  // The first follow-up with days wins: 45 days is 1.5 months and rounds to 2, while 10 days
  // rounds to 0 and is raised to 1. One without days is passed over here but still makes the
  // clinic's setting apply below.
  for (const ClinicalEntry& r : rows) {
    if (isRecallFollowUp(r) && r.inDays > 0)
      return std::clamp(int(std::lround(double(r.inDays) / 30.0)), 1, kMaxRecall);
  }
  // Tested after the two sources above, so a record of this kind keeps explicit months and loses
  // just the clinic's default.
  if (record.kind == VisitRecordKind::between) return std::nullopt;
  if (facts.recallMonths > 0 && recallIsMeaningful(facts, record, rows))
    return std::min(facts.recallMonths, kMaxRecall);
  return std::nullopt;
}

NextInterviewMode effectiveNextInterviewMode(NextInterviewMode mode, const QList<ClinicalEntry>& rows) {
  if (mode != NextInterviewMode::auto_) return mode;
  const bool asked = std::any_of(rows.begin(), rows.end(), [](const ClinicalEntry& r) {
    return isLiveConfirmed(r) && r.section == EntrySection::asks && !r.addendumOf;
  });
  return asked ? NextInterviewMode::required : mode;
}

// A signing before the base gives a negative difference and is not late.
bool isLate(const DateTime& base, const DateTime& signedAt) {
  return signedAt.difference(base) > std::chrono::seconds(86400);
}

std::optional<QString> followUpHandlerRole(const QString& kind) {
  if (kind == u"result") return QStringLiteral("dentist");
  return std::nullopt;
}

QString analysisBasis(const QString& narrative, const WrapupFacts& facts) {
  // Trimming keeps outer blanks in the narrative from changing the basis; a missing interview id
  // counts as empty text.
  return shortRef(QString(),
                  narrative.trimmed() + u'|' + facts.interviewId.value_or(QString()) + u'|' + facts.interviewState);
}

ClinicalEntry addendumRow(AddendumKind kind, int ord, const QString& progress, const VisitRecord& record,
                          const QString& text, const std::optional<ClinicalEntry>& of,
                          const std::optional<QString>& problemId, const QString& rowKind) {
  // Without a base, a correction or voiding is built like a late addition and hangs on the record
  // itself. The pointer looks into `of`, which outlives this call.
  const ClinicalEntry* base = kind == AddendumKind::late || !of ? nullptr : &*of;
  ClinicalEntry row;
  row.id = newUuid();
  row.patientId = record.patientId;
  row.recordId = record.id;
  row.source = EntrySource::doctorManual;
  row.problemId = base ? base->problemId : problemId;
  row.section = base ? base->section : EntrySection::entry;
  row.kind = base ? base->kind : rowKind;
  if (base) {
    row.attr = base->attr;
    row.polarity = base->polarity;
    row.subject = base->subject;
    row.certainty = base->certainty;
  } else {
    row.subject = {.type = SubjectType::patient};
  }
  row.text = text.trimmed();
  // A progress given by the caller wins; a correction otherwise inherits its base's, and a voiding
  // or late addition is left empty.
  row.progress = !progress.isEmpty()                          ? progress
                 : (kind == AddendumKind::correction && base) ? base->progress
                                                              : QString();
  row.ord = ord;
  row.status = QStringLiteral("confirmed");
  row.addendumOf = base ? base->id : record.id;
  row.addendumKind = kind;
  return row;
}

}  // namespace qiv
