// What the write rules read of a row: its values as the database compares
// them, the states that freeze it, and the refusals they answer with.

#include "local_backend/standin_row_terms.h"

#include "domain/ledger/payment_request_rules.h"
#include "domain/prescriptions/rx_status.h"
#include "local_backend/standin_filters.h"

#include <optional>

namespace qiv::local_backend {

StandInRefusal refusedBy(const QString& table, bool anon) {
  return StandInRefusal{
      anon ? 401 : 403,
      restError(QStringLiteral("42501"),
                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table))};
}

// Equal as the database would compare them: instants as instants, numbers as numbers.
bool sameValue(const Json& a, const Json& b) {
  if (a == b) return true;
  if (a.is_null() || b.is_null()) return false;
  return compareJson(a, b) == 0;
}

Json valueOf(const Json& row, const char* key) { return row.value(key, Json()); }

// Two instants within the same whole second.
bool sameSecond(const Json& a, const Json& b) {
  const auto second = [](const Json& v) -> std::optional<qint64> {
    const auto micros = v.is_string() ? instantMicros(jsonText(v)) : std::nullopt;
    if (!micros) return std::nullopt;
    return *micros >= 0 ? *micros / 1000000 : (*micros - 999999) / 1000000;
  };
  const auto x = second(a);
  return x && x == second(b);
}

// Whether `merged` differs from `existing` only in the `allowed` columns.
bool changesOnly(const Json& existing, const Json& merged, const QSet<QString>& allowed) {
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    if (allowed.contains(QString::fromStdString(it.key()))) continue;
    if (!sameValue(existing.value(it.key(), Json()), it.value())) return false;
  }
  return true;
}

// A completed intake or filled form: the forms whose answers are final.
bool isCompletedForm(const Json& row) { return jsonText(valueOf(row, "status")) == u"completed"; }

// A film's note is a text that is not blank.
bool hasNote(const Json& row) {
  const Json note = valueOf(row, "note");
  return note.is_string() && !jsonText(note).trimmed().isEmpty();
}

// As the app reads a request: paid only under its exact code.
bool isPaidRequest(const Json& row) { return jsonText(valueOf(row, "status")) == kRequestPaid; }

bool isCompleted(const Json& row) { return jsonText(valueOf(row, "status")) == u"Completed"; }

bool isSignedConsent(const Json& row) { return jsonText(valueOf(row, "status")) == u"signed"; }

// As the app reads a script: a row without a status predates drafts and is signed.
bool isSignedRx(const Json& row) {
  const Json status = valueOf(row, "status");
  return RxStatus::normalizeLegacy(status.is_string() ? std::optional(jsonText(status)) : std::nullopt) ==
         RxStatus::signedStatus;
}

bool isDeleted(const Json& row) { return valueOf(row, "deleted") == Json(true); }

bool isSignedRecord(const Json& row) { return jsonText(valueOf(row, "status")) == u"signed"; }

StandInRefusal signedRecordRefusal(const QString& table) {
  return StandInRefusal{
      400, restError(QStringLiteral("23514"), QStringLiteral("new row for relation \"%1\" violates check constraint "
                                                             "\"signed_visit_record_unchanged\"")
                                                  .arg(table))};
}

StandInRefusal contentRefusal(const QString& code, const QString& message) {
  return StandInRefusal{400, restError(code, message)};
}

const char* const kInterviewEndColumns[] = {"ended_at", "end_reason"};

// An item's review, with its filing: the columns of whoever may review an
// interview. A correction of an answer also rewrites its words and value.
const QSet<QString> kItemReviewColumns = {QStringLiteral("status"),        QStringLiteral("reject_reason"),
                                          QStringLiteral("review_mode"),   QStringLiteral("reviewed_by"),
                                          QStringLiteral("reviewed_at"),   QStringLiteral("original_json"),
                                          QStringLiteral("superseded_by"), QStringLiteral("filed_to")};
const QSet<QString> kItemCorrectionColumns = {QStringLiteral("text"), QStringLiteral("value_json"),
                                              QStringLiteral("polarity"), QStringLiteral("deleted"),
                                              QStringLiteral("updated_at")};

// Whether a write sets the review of an item: a new row reviewed already, or
// a stored one whose review columns change. A new row's absent column keeps
// its default, a stored row's the stored value.
bool setsItemReview(const std::optional<Json>& existing, const Json& merged) {
  for (const QString& column : kItemReviewColumns) {
    const std::string key = column.toStdString();
    const Json before =
        existing ? valueOf(*existing, key.c_str()) : (column == u"status" ? Json("unreviewed") : Json());
    const Json after = merged.contains(key) ? merged.at(key) : before;
    if (!sameValue(before, after) && !(before.is_null() && after.is_null())) return true;
  }
  return false;
}

bool isEngineItem(const Json& row) { return !jsonText(valueOf(row, "run_id")).isEmpty(); }

// A write of a row's content that a check constraint refuses, whoever writes it.
StandInRefusal constraintRefusal(const QString& table, const char* constraint) {
  return contentRefusal(QStringLiteral("23514"),
                        QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"")
                            .arg(table, QLatin1String(constraint)));
}

}  // namespace qiv::local_backend
