#pragma once

// What the stand-in's REST reads and its change feed share: who may reach a
// table's rows, the refusal of a row the caller may not write, and the
// statement timeout a long read meets.

#include "local_backend/standin_impl.h"

#include <QElapsedTimer>

namespace qiv::local_backend {

StandInRefusal rlsRefusal(const QString& table, bool anon);

// Which of a table's rows the caller may see at all, so that no other row is
// read: an anonymous caller, or an account in no clinic, none of a clinic's.
enum class Reach { none, ownProfile, ownDevice, clinic, everyone };

Reach reachOf(const StandInCaller& caller, const QString& table);

// A statement that runs past its time is ended, as the database's statement
// timeout ends it: checked every so many rows.
class StatementClock {
 public:
  explicit StatementClock(int budgetMs) : budgetMs_(budgetMs) { clock_.start(); }
  void tick() {
    if (++rows_ % 128 != 0 || budgetMs_ <= 0 || clock_.elapsed() <= budgetMs_) return;
    throw StandInRefusal{
        500, restError(QStringLiteral("57014"), QStringLiteral("canceling statement due to statement timeout"))};
  }

 private:
  QElapsedTimer clock_;
  int budgetMs_;
  qint64 rows_ = 0;
};

}  // namespace qiv::local_backend
