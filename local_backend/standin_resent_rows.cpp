#include "local_backend/standin_resent_rows.h"

#include "local_backend/standin_filters.h"
#include "local_backend/standin_row_terms.h"
#include "local_backend/standin_write_order.h"

#include <QSet>

namespace qiv::local_backend {
namespace {

// The making time the server holds, where it set back the one `write` sent
// (stampWrite keeps no row made after the server first stored it).
bool madeAtSetBack(const Json& stored, const Json& write) {
  const Json held = valueOf(stored, "created_at");
  const Json sent = valueOf(write, "created_at");
  if (!held.is_string() || !sent.is_string()) return false;
  const std::optional<qint64> heldAt = instantMicros(jsonText(held));
  const std::optional<qint64> sentAt = instantMicros(jsonText(sent));
  return heldAt && sentAt && *heldAt <= *sentAt;
}

}  // namespace

void takeResendAsStored(const std::optional<Json>& existing, const Json& write, Json& merged) {
  if (!existing || !existing->is_object() || columnWiseWrite(write)) return;
  QSet<QString> serverWritten = {QStringLiteral("updated_at"), QStringLiteral("changed_columns")};
  if (madeAtSetBack(*existing, write)) serverWritten.insert(QStringLiteral("created_at"));
  if (changesOnly(*existing, merged, serverWritten)) merged = *existing;
}

}  // namespace qiv::local_backend
