#pragma once

// What the clinic's record did not keep of this device's changes. When the
// server refuses a change and this device takes the server's row back (a
// record changed, signed or removed on another device first), the change is
// noted in the local-only `take_backs` in the same unit, and it stays told
// (the sync badge, a notice on every page, the sync sheet) until the member
// has opened it. Nothing the clinic's record does not hold goes untold.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/take_backs_table.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

class Connection;

namespace take_backs {

// What the member did, as her refused change (`payload`, as queued) says:
// "signed", "completed", "filed", "removed", "added" or "changed".
QString actOf(const QString& operation, const Json& payload);
// Why it did not stand, as the server's row (`serverRow`) of `remoteTable`
// now says: "removed_elsewhere", "signed_elsewhere", "completed_elsewhere",
// "submitted_elsewhere" (a claim sent on to its insurer) or "changed_elsewhere".
QString causeOf(const QString& remoteTable, const Json& serverRow);

// In the unit that takes the server's row back for `row` (the refused
// change): notes it, unseen. One note per refused change; none for an intake
// version's completion alone over a draft another desk filed into since,
// which loses nothing (the draft holds the answers and counts in the chart),
// nor for a row made whole here that the server holds alike (made on another
// device first under the same id: only moments, authors and what this one
// left empty differ); nor for an interview answer's filed mark where the
// server holds the same answer filed by another desk first; nor for this
// device's own bookkeeping.
// `kept`: what this device kept of her typing (SyncTableHandler::keepTyped).
// A note's words are noted with it, whatever was kept.
void noteTakenBack(Connection& c, const OutboxEntry& row, const Json& serverRow, const DateTime& now,
                   const std::optional<QString>& kept = std::nullopt);

// In the unit of a change this device made that could not reach a row it
// did not show (a visit booked on another device that an archive's question
// never listed): the row stands as the other device left it, and its member
// is told so, unseen, once per row and act. `act` is what she did
// ("archived", "non_patient"), `cause` what stands ("booked_elsewhere").
void noteLeftStanding(Connection& c, const QString& remoteTable, const QString& rowId, const QString& act,
                      const QString& cause, const std::optional<QString>& patientId, const DateTime& madeAt,
                      const DateTime& now);

// In the unit that prints a paper of `rowId` of `remoteTable`: whether a
// signing (or completion) this device made of it still waits for the
// clinic's record, its change still queued. If so the print is noted with
// that change, so that its take-back, should the record refuse it, says a
// paper was printed from it; the paper says so itself.
bool notePrintedBeforeKept(Connection& c, const QString& remoteTable, const QString& rowId, const DateTime& now);

// One value the member typed that the record did not keep: `column` of the
// record, or of the item `item` (by its name) of one of its lists (a
// script's drug), and what she typed there. An item she added has no column:
// `value` is the whole item.
struct TypedValue {
  QString item;
  QString column;
  Json value;
  friend bool operator==(const TypedValue&, const TypedValue&) = default;
};

// One change not kept, as the member reads it.
struct TakenBack {
  QString id;
  QString table;
  QString rowId;
  QString act;
  QString cause;
  // The patient the record is of, by name, where this device holds the patient.
  QString patient;
  DateTime madeAt;
  DateTime takenAt;
  bool seen = false;
  // When the record is for, where it is a visit: its start, as this device holds it.
  std::optional<DateTime> visitAt;
  // What this device kept of her typing ("draft", "set_aside"), and what her note said.
  QString kept;
  QString words;
  // Which of the patient's records it was, as this device holds it now: a
  // plan line's procedure (its code, and its description as the line holds
  // it) and tooth; a script's drugs.
  QString procedureCode;
  QString procedureDescription;
  std::optional<qint64> tooth;
  QStringList drugs;
  // What she typed with a change of named columns, as she typed it.
  std::vector<TypedValue> typed;
  // A paper was printed from it before the record refused it.
  bool printed = false;
  friend bool operator==(const TakenBack&, const TakenBack&) = default;
};
// The changes not yet seen, the newest first, then the last ones seen.
std::vector<TakenBack> recent(Connection& c);
int unseen(Connection& c);
// The member has read them.
void markSeen(Connection& c);

}  // namespace take_backs
}  // namespace qiv
