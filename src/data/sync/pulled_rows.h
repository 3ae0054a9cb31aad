#pragma once

#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

class Connection;
class SyncTableHandler;

// The key that names a pulled row's clinic: "id" for the clinic's own rows
// ("clinic_settings", "clinics"), "clinic_id" for every other table.
const char* clinicKeyOf(const QString& table);

// Why a pulled, realtime or restored row is not applied here; none when it
// may be. A row must name the signed-in clinic; a deletion notice
// ({"id": ..., "__deleted": true}) is taken by its id unless it names another
// clinic. Every other row needs a readable "updated_at", which is never
// filled in with this device's time. The reasons name no value of the row:
// "no clinic", "another clinic", "no readable updated_at".
std::optional<QString> pulledRowRefusal(const QString& table, const Json& row, const QString& clinicId);

// Applies one pulled row through its table's handler, unless the row's
// record still has a pending local change (the unsent edit wins until it has
// been sent). Answers whether the row was applied. Runs on the database
// thread; a failure of the handler propagates to the caller's transaction.
bool applyUnlessPending(Connection& c, SyncTableHandler& handler, const Json& row);

}  // namespace qiv
