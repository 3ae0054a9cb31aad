#pragma once

// What the write rules read of a row, shared by the rules of what a client
// may write (standin_rules.cpp), what the server writes itself
// (standin_server_columns.cpp), the tables it serves (standin_tables.cpp) and
// the order of writes (standin_write_order.cpp).

#include "local_backend/standin_impl.h"

#include <QSet>
#include <QString>
#include <optional>

namespace qiv::local_backend {

// Written by the backend's own functions only.
extern const QSet<QString> kServerWritten;
// What a client may remove outright, one row at a time by its id.
extern const QSet<QString> kHardRemovable;
// The tables the app syncs with its clinic.
extern const QSet<QString> kSyncedTables;
// Synced tables whose writes carry no device stamp.
extern const QSet<QString> kUnstamped;

// A finished interview's end, kept from its first end.
extern const char* const kInterviewEndColumns[2];
// An item's review, with its filing, and a reviewer's correction of an answer.
extern const QSet<QString> kItemReviewColumns;
extern const QSet<QString> kItemCorrectionColumns;

StandInRefusal refusedBy(const QString& table, bool anon);
StandInRefusal signedRecordRefusal(const QString& table);
StandInRefusal contentRefusal(const QString& code, const QString& message);
// A write of a row's content that a check constraint refuses, whoever writes it.
StandInRefusal constraintRefusal(const QString& table, const char* constraint);

// Equal as the database would compare them: instants as instants, numbers as numbers.
bool sameValue(const Json& a, const Json& b);
Json valueOf(const Json& row, const char* key);
// Two instants within the same whole second.
bool sameSecond(const Json& a, const Json& b);
// Whether `merged` differs from `existing` only in the `allowed` columns.
bool changesOnly(const Json& existing, const Json& merged, const QSet<QString>& allowed);

bool isDeleted(const Json& row);
bool isCompletedForm(const Json& row);
bool hasNote(const Json& row);
bool isPaidRequest(const Json& row);
bool isCompleted(const Json& row);
bool isSignedConsent(const Json& row);
bool isSignedRx(const Json& row);
bool isSignedRecord(const Json& row);
bool isEngineItem(const Json& row);
// Whether a write sets the review of an item.
bool setsItemReview(const std::optional<Json>& existing, const Json& merged);

}  // namespace qiv::local_backend
