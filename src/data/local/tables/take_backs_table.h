#pragma once

#include "data/local/table.h"

#include <optional>

namespace qiv {

// Changes a member made on this device that the clinic's record did not keep:
// the server refused them (the record changed, was signed or was removed on
// another device first; a right was withdrawn; a value it will not take), or
// this device took them back with them. Kept on this device only, until the
// member has read them: `seen` once she opened them. `act` is what she did
// ("signed", "completed", "filed", "added", "removed", "changed"), `cause`
// why it did not stand ("changed_elsewhere", "signed_elsewhere",
// "removed_elsewhere", "right_withdrawn", "value_refused"); `made_at` when she
// made the change, `taken_at` when this device took it back. `kept` is what
// this device kept of what she typed: "draft" (her answers, as a draft over
// the record as it stands, to be checked and signed again), "set_aside" (her
// note, set aside on its record to be filed again as an addendum); none when
// nothing was typed or nothing could stand. `words`: what her note said (a
// visit note's); of any other record, a JSON object: "typed", the values she
// typed that were not kept ([{"item", "column", "value"}]), and "printed":
// true when a paper was printed from the change before it was refused.
// Id: the outbox entry's id, the table and the row id, one per line. A paper
// printed from a change still queued is noted as a row of its own, never
// told ("printed\n<outbox entry id>", act "printed", seen, `words` the
// entry's id), which the change's take-back takes.
#define QIV_TAKE_BACKS_COLUMNS(C)                         \
  C(QString, id, "id", col.key())                         \
  C(QString, remoteTable, "remote_table", col)            \
  C(QString, rowId, "row_id", col)                        \
  C(QString, act, "act", col)                             \
  C(QString, cause, "cause", col)                         \
  C(std::optional<QString>, patientId, "patient_id", col) \
  C(DateTime, madeAt, "made_at", col)                     \
  C(DateTime, takenAt, "taken_at", col)                   \
  C(bool, seen, "seen", col.def(false))                   \
  C(std::optional<QString>, kept, "kept", col)            \
  C(std::optional<QString>, words, "words", col)
QIV_DECLARE_TABLE(TakeBacksTable, "take_backs", TakeBackRow, TakeBacksCompanion, QIV_TAKE_BACKS_COLUMNS)

}  // namespace qiv
