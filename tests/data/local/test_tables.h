#pragma once

// Two small tables that exist only to prove the table layer and the store.

#include "data/local/database.h"
#include "data/local/table.h"
#include "support/ui_test_helpers.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

namespace qiv::test {

#define QIV_TEST_ITEMS_COLUMNS(C)                                \
  C(QString, id, "id", col.key())                                \
  C(QString, clinicId, "clinic_id", col)                         \
  C(std::optional<QString>, title, "title", col)                 \
  C(std::optional<QString>, note, "note", col)                   \
  C(qint64, count, "count", col.def(0))                          \
  C(std::optional<double>, price, "price", col)                  \
  C(QString, status, "status", col.def("active"))                \
  C(bool, flagged, "flagged", col.def(false))                    \
  C(DateTime, updatedAt, "updated_at", col)                      \
  C(std::optional<DateTime>, dueOn, "due_on", col.calendarDay()) \
  C(std::optional<QByteArray>, payload, "payload", col)          \
  C(std::optional<QString>, entryText, "entry_text", col.jsonKey("text"))
QIV_DECLARE_TABLE(ItemsTable, "items", ItemRow, ItemsCompanion, QIV_TEST_ITEMS_COLUMNS)

#define QIV_TEST_COUNTERS_COLUMNS(C)          \
  C(qint64, id, "id", col.autoIncrementKey()) \
  C(QString, name, "name", col)               \
  C(qint64, value, "value", col.def(0))
QIV_DECLARE_TABLE(CountersTable, "counters", Counter, CountersCompanion, QIV_TEST_COUNTERS_COLUMNS)

// A synced table whose backend names one column otherwise and lacks another.
#define QIV_TEST_VISITS_COLUMNS(C)                                       \
  C(QString, id, "id", col.key())                                        \
  C(QString, clinicId, "clinic_id", col)                                 \
  C(QString, catalogJson, "catalog_json", col.def("{}").wire("catalog")) \
  C(std::optional<QString>, draftPath, "draft_path", col.localOnly())    \
  C(qint64, seats, "seats", col.def(1))                                  \
  C(std::optional<DateTime>, seenAt, "seen_at", col)                     \
  C(DateTime, updatedAt, "updated_at", col)                              \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(VisitsTable, "visits", VisitRow, VisitsCompanion, QIV_TEST_VISITS_COLUMNS)

// Version 3 of a small store: counters arrived at 2, items.note at 3.
const Schema& testSchema();

// An unencrypted-opener-free way to build a store over a file with a fixed key.
Database::Opener fixedKeyOpener(const QString& path, const QByteArray& key);

}  // namespace qiv::test
