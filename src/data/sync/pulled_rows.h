#pragma once

#include "core/utils/json.h"

#include <QString>
#include <exception>
#include <optional>
#include <vector>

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

// A row of a page that its handler could not apply.
struct PulledRowFailure {
  size_t index = 0;  // into the page's rows
  std::exception_ptr error;
};

// Applies the rows of a pulled page named by `indices` (in that order)
// through their table's handler, on the database thread inside the caller's
// transaction: one question finds the records that still have a pending
// local change (their rows are skipped, as applyUnlessPending does), then the
// handler's page form writes the rest at once, or, for a handler without
// one or a single row, applyRow writes them one by one. A row that throws is
// rolled back alone and not tried again in this page (the rows before it may
// be written twice, the second time over the rolled-back state); when the
// page form throws, the page is rolled back and goes row by row. Answers the
// rows that threw. `ids` holds each row's id as wireText reads it.
std::vector<PulledRowFailure> applyPulledRows(Connection& c, SyncTableHandler& handler, const std::vector<Json>& rows,
                                              const std::vector<std::optional<QString>>& ids,
                                              const std::vector<size_t>& indices);

}  // namespace qiv
