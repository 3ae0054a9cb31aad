#pragma once

// The kind of each synced column, as the app's schema gives it (the column
// lists of domain/entities/*_columns.h, which the app's store declares its
// tables from): the server keeps every column a client writes in that kind,
// so that every desk reads what the server's rules judged.

#include "core/utils/json.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace qiv::local_backend {

// What a column holds on the wire: a JSON string, an integral number, a
// finite number, true or false, an instant as text, a calendar day as text,
// or a JSON document (an array or an object). A JSON document the app keeps
// in a text column is text, unless the column says it travels as the
// document (`col.wireDocument()`).
enum class WireKind { text, integer, number, flag, instant, day, document };

struct WireColumn {
  QString name;  // its name on the wire
  WireKind kind;
  bool nullable;
  // Kept on the device alone: never on the wire, so never judged here.
  bool localOnly;
  // Who wrote the row (`col.author()`): the server sets it from the writer's
  // session, and what a write carries in it is never stored.
  bool author;
};

// The columns of a synced table by the app's schema; none for a table the
// app keeps no schema of (the account's rows) or a table nobody syncs.
const std::vector<WireColumn>* wireColumnsOf(const QString& table);
// The synced tables the app's schema gives columns for, sorted.
QStringList tablesWithWireColumns();

// Refuses (400, in the REST interface's error shape, naming the column) a
// write whose values are not of their columns' kinds: `write` is what the
// client sent, before anything of the stored row is merged into it. A key no
// column of the table bears (a transport key, a test's own table) is not
// judged, nor are the columns the server writes itself whatever a write
// carries: the stamp and who wrote the row.
void checkWrittenKinds(const QString& table, const Json& write);

}  // namespace qiv::local_backend
