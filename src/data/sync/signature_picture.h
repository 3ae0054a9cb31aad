#pragma once

// A signature's picture belongs to the signing it was drawn for. Its link,
// recorded once the picture's upload ends, goes onto that signing only, and
// only once the signing has reached the server: a signing still queued may
// yet be refused (another desk signed or changed the record first) and taken
// back, and its picture must then reach the row neither here nor on the
// server. And a copy from the server that brings another signing (or none)
// in place of this desk's takes the desk's picture off the row with it.

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qiv {

class Connection;
class SyncContract;

// The row still has a change waiting to reach the server: the signing its
// picture belongs to may not stand.
struct SigningNotYetKept : std::runtime_error {
  SigningNotYetKept() : std::runtime_error("the signing has not reached the server yet") {}
};

// Inside the link's unit: throws SigningNotYetKept while a change of the row
// is queued, one the server refused and holds included.
void requireSigningSent(Connection& c, const QString& remoteTable, const QString& rowId);
// Runs the link's write (whose unit calls requireSigningSent) and, where the
// row's signing still waits to be sent, pushes the outbox once and runs it
// again, while `owner` (the writing repository) lives: false when the
// signing waits all the same (offline: the upload's next pass links the
// picture, once the signing stands).
QCoro::Task<bool> writeAfterItsSigning(SyncContract& sync, std::weak_ptr<const bool> owner,
                                       std::function<QCoro::Task<>()> write);

// Whether a copy of a row pulled (or taken back from the server) keeps the
// signing this desk's stored row holds: a signing is told by its moment, to
// the second a desk keeps (a row without one tells none apart). False takes
// the desk's picture off the row.
bool keepsTheSigning(bool storedSigned, const std::optional<DateTime>& storedAt, bool pulledSigned,
                     const std::optional<DateTime>& pulledAt);

}  // namespace qiv
