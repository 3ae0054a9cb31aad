#pragma once

#include "data/local/table.h"
#include "domain/entities/prescription_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    RxTemplatesTable, "rx_templates", RxTemplateRow, RxTemplatesCompanion,
    QIV_RX_TEMPLATES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static RxTemplatesCompanion insert(QString id, QString name, DateTime createdAt, QString clinicId,
                                       DateTime updatedAt);)

}  // namespace qiv
