#pragma once

#include "domain/entities/follow_up.h"
#include "domain/follow_ups/follow_up_write.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <vector>

namespace qiv {

// The stored follow-ups as the follow-up engine reads and writes them.
class FollowUpRepository {
 public:
  virtual ~FollowUpRepository() = default;
  // The open and waiting follow-ups of the automatic `kinds`, then every
  // other row whose id is one of `ids`, whatever its state: a stable id that
  // has a row never gets a second one.
  virtual QCoro::Task<QList<FollowUp>> getForEngine(QSet<QString> ids, QSet<QString> kinds) = 0;
  // Applies the engine's planned changes in chunks, each chunk's rows and
  // outbox entries in one transaction; a change never undoes what staff wrote
  // meanwhile beyond the columns it names.
  virtual QCoro::Task<> applyEngineWrites(std::vector<FollowUpWrite> writes) = 0;
};

}  // namespace qiv
