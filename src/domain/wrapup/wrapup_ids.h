#pragma once

#include <QString>

namespace qiv {

// Ids of the rows the visit wrap-up writes, computed from what each row stands
// for: two devices wrapping up the same visit, or one step run twice, write the
// same ids, so a repeat is an upsert of the same row. The key's parts are
// joined with "/" and never escaped; an id only has to be recomputed.

// The name-based (version 5) UUID of "wrapup/" + key under the wrap-up
// namespace, lower case, 8-4-4-4-12.
QString wrapupId(const QString& key);

QString visitRecordIdFor(const QString& appointmentId);
// The between-visits record that holds a follow-up's result: one per opening
// of the follow-up (a reopened one has a new epoch), so two presses of
// "Record the result" write one record, and its signing finds the follow-up.
QString resultRecordIdFor(const QString& followUpId, int epoch);
QString soapNoteIdFor(const QString& recordId);
QString narrativeNoteId(const QString& recordId, const QString& userId);
QString digestNoteId(const QString& recordId, const QString& userId);
// A row made under a record or a stage run.
QString runItemId(const QString& a, const QString& b);
inline QString recordRowId(const QString& a, const QString& b) { return runItemId(a, b); }
QString runProblemId(const QString& runId, const QString& reference);
// What signing a record writes into the other features for one of its rows
// (`key`, the row's id): the plan line, the chart's finding on a tooth, the
// prescription draft, the lab case; and the record's one consent. The
// visit's events know the record's own writes by these.
QString signedLineId(const QString& recordId, const QString& key);
QString signedFindingId(const QString& recordId, const QString& rowId, int tooth);
QString signedRxId(const QString& recordId, const QString& rowId);
QString signedLabCaseId(const QString& recordId, const QString& rowId);
QString signedConsentId(const QString& recordId);
QString deferRowId(const QString& runId, const QString& questionId);
QString answerRowId(const QString& runId, const QString& questionId);

// The prefix and the text's 32-bit FNV-1a hash as eight hex digits, by which
// the stage packets cite facts; resolved back only by hashing candidates.
QString shortRef(const QString& prefix, const QString& text);

}  // namespace qiv
