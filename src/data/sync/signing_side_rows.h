#pragma once

// A visit's signature is the clinic's once the server has it: two devices
// that sign one visit while apart both pass their own lock, and the server
// keeps the signature that reached it first. What the other signing wrote
// into other features (charges, plan lines, findings, drafts, follow-ups)
// must then not stand. So the rows a signing writes after its lock are noted
// with what they held before it; their changes wait in the outbox behind the
// signature, and go once it has landed. A signature refused because another
// device's came first takes them back here, before any of them left.

#include <QSet>
#include <QString>

namespace qiv {

class Connection;

namespace signing_side_rows {

// Whether a change of `remoteTable` made while a signing runs is one of its
// side writes: the visit's own tables and the audit trail are not.
bool isSideTable(const QString& remoteTable);
// Notes the row under the record's signing, with the row as it is now,
// unless the signing noted it already (its first state is the one kept).
void note(Connection& c, const QString& recordId, const QString& remoteTable, const QString& rowId);
// The outbox ids that wait behind a signature still queued: changes of noted
// rows queued after it. Notes of records whose signature is no longer
// queued (it landed, or was given up) are let go first.
QSet<qint64> held(Connection& c);
// Takes back what the record's signing here wrote into other features: each
// noted row goes back to what it held before (or away, when the signing
// made it) and its changes queued after the signature leave the outbox.
// Run before the refused signature is given up; answers the rows taken back.
// The rows go back into the pull's list of rows to fetch again by id, so
// that a copy the server holds (another device's) comes back.
int takeBack(Connection& c, const QString& recordId);
// How many take-backs ran in this process (the pull then reads its list again).
int takeBacks();

}  // namespace signing_side_rows
}  // namespace qiv
