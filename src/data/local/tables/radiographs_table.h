#pragma once

#include "data/local/table.h"
#include "domain/entities/radiograph_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(
    RadiographsTable, "radiographs", RadiographRow, RadiographsCompanion, QIV_RADIOGRAPHS_COLUMNS,
    /* The change set of a new row: the required columns, in column order; the others stay absent. */
    static RadiographsCompanion insert(QString id, QString patientId, DateTime captureDate, QString clinicId,
                                       DateTime updatedAt);
    /* The values a save replaces in a prepared change set: a named value (absent included)
       replaces that column's, every other column stays as it is. */
    struct Replaced {
      std::optional<::qiv::Value<QString>> createdBy;
      std::optional<::qiv::Value<QString>> noteBy;
      std::optional<::qiv::Value<DateTime>> noteAt;
      std::optional<::qiv::Value<DateTime>> updatedAt;
    };
    RadiographsCompanion copyWith(const Replaced& replaced) const;)

}  // namespace qiv
