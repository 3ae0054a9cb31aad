#pragma once

#include "core/utils/date_time.h"
#include "domain/alerts/alert_rules.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <vector>

namespace qiv {

// One reader of alert facts that another part of the app provides, with the
// tables whose changes call for a new pass. Until its owner registers it the
// reader is not available: the engine reads no facts of its kind (never an
// empty list that looks real) and watches none of its tables.
template <typename Read>
struct AlertFactSeam {
  Read read;
  QStringList tables;
  bool available() const { return bool(read); }
};

// The readers of tables and rules the alert engine does not own: the aged
// ledger, stock items, lab cases, interviews and their turns, orphaned
// prescription drafts and follow-ups. One process-wide object in the service
// registry; each owner fills its seam when it is registered.
struct AlertFactSeams {
  template <typename T>
  using Reader = std::function<QCoro::Task<std::vector<T>>(DateTime now)>;

  // The per-patient overdue amounts (`days`: the clinic's overdue age).
  AlertFactSeam<std::function<QCoro::Task<std::vector<OverdueBalanceInput>>(DateTime now, int days)>> overdueBalances;
  AlertFactSeam<Reader<LowStockInput>> lowStock;
  AlertFactSeam<Reader<LabCaseDueInput>> labCasesDue;
  AlertFactSeam<Reader<InterviewUrgentInput>> urgentInterviews;
  AlertFactSeam<Reader<InterviewProblemInput>> interviewProblems;
  AlertFactSeam<Reader<OrphanedRxInput>> orphanedRx;
  AlertFactSeam<Reader<FollowUpAlertInput>> followUps;

  // Calls `visit(name, seam)` for every seam, in the engine's reading order.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    eachOf(*this, visit);
  }
  template <typename Visit>
  void forEach(Visit&& visit) {
    eachOf(*this, visit);
  }

  // The tables of the available seams.
  QStringList liveTables() const {
    QStringList out;
    forEach([&out](const char*, const auto& seam) {
      if (seam.available()) out += seam.tables;
    });
    return out;
  }

 private:
  template <typename Self, typename Visit>
  static void eachOf(Self& seams, Visit& visit) {
    visit("overdueBalances", seams.overdueBalances);
    visit("lowStock", seams.lowStock);
    visit("labCasesDue", seams.labCasesDue);
    visit("urgentInterviews", seams.urgentInterviews);
    visit("interviewProblems", seams.interviewProblems);
    visit("orphanedRx", seams.orphanedRx);
    visit("followUps", seams.followUps);
  }
};

}  // namespace qiv
