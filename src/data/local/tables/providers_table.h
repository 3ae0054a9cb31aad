#pragma once

#include "data/local/table.h"
#include "domain/entities/clinic_member_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    ProvidersTable, "providers", ProviderRow, ProvidersCompanion,
    QIV_PROVIDERS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ProvidersCompanion insert(QString id, QString name, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
