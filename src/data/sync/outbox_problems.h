#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// A queued change that did not reach the server, as the status sheet lists it.
struct OutboxProblem {
  QString remoteTable;
  QString rowId;
  QString state;  // "parked", "held" or "retrying"
  qint64 attempts = 0;
  DateTime createdAt;
  qint64 id = 0;
  bool canDiscard = false;
  bool removal = false;  // the change takes its record off
  friend bool operator==(const OutboxProblem&, const OutboxProblem&) = default;
};

// "parked", "held", "retrying", or none.
std::optional<QString> outboxProblemState(qint64 attempts, const std::optional<QString>& lastError);
bool canDiscardOutboxRow(qint64 attempts, const std::optional<QString>& lastError, const QString& table);
// Whether a stored payload takes its record off (marks it deleted).
bool payloadRemoves(const std::optional<QString>& payload);

}  // namespace qiv
