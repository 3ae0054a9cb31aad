#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The clinic's providers (clinicians); colour as 32-bit ARGB.
#define QIV_PROVIDERS_COLUMNS(C)                           \
  C(QString, id, "id", col.key())                          \
  C(QString, name, "name", col)                            \
  C(QString, title, "title", col.def(""))                  \
  C(std::optional<qint64>, colorValue, "color_value", col) \
  C(bool, active, "active", col.def(true))                 \
  C(QString, clinicId, "clinic_id", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    ProvidersTable, "providers", ProviderRow, ProvidersCompanion,
    QIV_PROVIDERS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ProvidersCompanion insert(QString id, QString name, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
