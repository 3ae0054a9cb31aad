/*
 * Derives row ids by hashing readable keys, so the same inputs give the same id on every run with
 * no lookup. The builders differ in the key they assemble: some call wrapupId directly, others go
 * through runItemId, which puts a slash between its two parts. The literal words inside the keys
 * keep different kinds of row under one record apart, so rewording one changes its ids and a rerun
 * no longer meets the rows written before.
 */
#include "domain/wrapup/wrapup_ids.h"

#include "core/utils/fnv1a.h"

#include <QUuid>

namespace qiv {

QString wrapupId(const QString& key) {
  // Part of every UUID made here: another value would change all of them at once.
  static const QUuid kNamespace(QStringLiteral("9c3e5b1a-6f2d-4a87-b0c4-2e7d1f5a8b36"));
  return QUuid::createUuidV5(kNamespace, (QStringLiteral("wrapup/") + key).toUtf8()).toString(QUuid::WithoutBraces);
}

QString visitRecordIdFor(const QString& appointmentId) { return wrapupId(QStringLiteral("record/") + appointmentId); }

// The epoch is part of the key, so follow-up "F" gives "wrapup/result/F/1" for epoch 1 and a
// different id for epoch 2.
QString resultRecordIdFor(const QString& followUpId, int epoch) {
  return wrapupId(QStringLiteral("result/") + followUpId + u'/' + QString::number(epoch));
}

QString soapNoteIdFor(const QString& recordId) { return wrapupId(recordId + QStringLiteral("/soap")); }

QString narrativeNoteId(const QString& recordId, const QString& userId) {
  return wrapupId(recordId + QStringLiteral("/note/narrative/") + userId);
}

QString digestNoteId(const QString& recordId, const QString& userId) {
  return wrapupId(recordId + QStringLiteral("/note/digest/") + userId);
}

QString runItemId(const QString& a, const QString& b) { return wrapupId(a + u'/' + b); }

QString runProblemId(const QString& runId, const QString& reference) {
  return wrapupId(runId + QStringLiteral("/problem/") + reference);
}

QString signedLineId(const QString& recordId, const QString& key) {
  return runItemId(recordId, QStringLiteral("line/") + key);
}

// Record "R", row "A" and tooth 11 hash "wrapup/R/chart/A/11", so one row naming two teeth gets
// two ids.
QString signedFindingId(const QString& recordId, const QString& rowId, int tooth) {
  return runItemId(recordId, QStringLiteral("chart/") + rowId + u'/' + QString::number(tooth));
}

QString signedRxId(const QString& recordId, const QString& rowId) {
  return runItemId(recordId, QStringLiteral("rx/") + rowId);
}

QString signedLabCaseId(const QString& recordId, const QString& rowId) {
  return runItemId(recordId, QStringLiteral("lab/") + rowId);
}

QString signedConsentId(const QString& recordId) { return runItemId(recordId, QStringLiteral("consent")); }

QString deferRowId(const QString& runId, const QString& questionId) {
  return wrapupId(runId + QStringLiteral("/defer/") + questionId);
}

QString answerRowId(const QString& runId, const QString& questionId) {
  return wrapupId(runId + QStringLiteral("/answer/") + questionId);
}

QString shortRef(const QString& prefix, const QString& text) { return prefix + fnv1a32Hex(text); }

}  // namespace qiv
