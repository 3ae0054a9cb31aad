#pragma once

#include "data/local/table.h"
#include "domain/entities/form_template_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    DotPhraseMacrosTable, "dot_phrase_macros", DotPhraseMacroRow, DotPhraseMacrosCompanion,
    QIV_DOT_PHRASE_MACROS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static DotPhraseMacrosCompanion insert(QString id, QString token, DateTime createdAt, QString clinicId,
                                           DateTime updatedAt);)

}  // namespace qiv
