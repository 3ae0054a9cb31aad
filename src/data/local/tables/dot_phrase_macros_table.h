#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The clinic's dot-phrase macros: a token typed in a note and the text it expands to.
#define QIV_DOT_PHRASE_MACROS_COLUMNS(C)          \
  C(QString, id, "id", col.key())                 \
  C(QString, token, "token", col)                 \
  C(QString, expansion, "expansion", col.def("")) \
  C(DateTime, createdAt, "created_at", col)       \
  C(QString, clinicId, "clinic_id", col)          \
  C(DateTime, updatedAt, "updated_at", col)       \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    DotPhraseMacrosTable, "dot_phrase_macros", DotPhraseMacroRow, DotPhraseMacrosCompanion,
    QIV_DOT_PHRASE_MACROS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static DotPhraseMacrosCompanion insert(QString id, QString token, DateTime createdAt, QString clinicId,
                                           DateTime updatedAt);)

}  // namespace qiv
