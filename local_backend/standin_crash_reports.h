#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace qiv::local_backend {

class BackendStandIn;
struct StandInRequest;
struct StandInResponse;

// One envelope the app's crash client posted: its key from the auth header,
// its project, its header line and its items (header and payload each).
struct CrashEnvelope {
  QString publicKey;
  QString projectId;
  Json header;
  QList<QPair<Json, Json>> items;
  // The payloads of the items of one type ("event", "session").
  QList<Json> payloads(const QString& type) const;
};

// POST /api/<project>/envelope/ of the error-tracking service: envelopes
// of the project (crashReportDsn) signed with its "sentry_key" are kept, the
// latest hundred in memory, so that a test reads back exactly what left the
// device; anything else is refused.
StandInResponse serveCrashEnvelope(const BackendStandIn& standIn, const StandInRequest& request);
// What the head of an envelope is refused with before its body is read (0:
// an envelope of the project signed with its key, the only body read).
int crashEnvelopeHeadStatus(const BackendStandIn& standIn, const StandInRequest& head);
QList<CrashEnvelope> crashEnvelopes(const BackendStandIn& standIn);
void clearCrashEnvelopes(const BackendStandIn& standIn);

}  // namespace qiv::local_backend
