#pragma once

#include "domain/entities/reminder.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace qiv {

class CommunicationLogRepository;

struct CommunicationLogState {
  std::optional<QList<CommunicationEntry>> entries;  // none until the first read ends
  std::optional<QString> error;                      // the failure of the last full read
  bool loading = false;
  bool more = false;  // older entries exist (clinic-wide only)
  bool loadingOlder = false;
  bool olderFailed = false;
  bool failedOnly = false;
  int generation = 0;

  // The entries the list shows: with the filter on, the failed ones.
  QList<CommunicationEntry> shown() const;

  friend bool operator==(const CommunicationLogState&, const CommunicationLogState&) = default;
};

// The communication log's reading: the whole clinic a hundred entries at a
// time (newest first, older pages on request), or all of one patient's
// entries. Each full read opens a new generation; a read overtaken by a later
// one, or ending after the page closed, is dropped.
class CommunicationLogCubit : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPage = 100;

  // No patient id: the whole clinic.
  CommunicationLogCubit(CommunicationLogRepository& repository, std::optional<QString> patientId,
                        QObject* parent = nullptr);

  const CommunicationLogState& state() const { return state_; }
  bool clinicWide() const { return !patientId_; }
  const std::optional<QString>& patientId() const { return patientId_; }

  // A full read of the larger of the shown count and a page; completes when it ended.
  QCoro::Task<> reload();
  // Clinic-wide: a new full read of one page; one patient: filters what is held.
  void setFailedOnly(bool on);
  // The page of entries before the last one shown (clinic-wide, no read running).
  QCoro::Task<> loadOlder();

 Q_SIGNALS:
  void stateChanged(const CommunicationLogState& state);

 private:
  struct Fetched {
    QList<CommunicationEntry> entries;
    bool more = false;
  };
  QCoro::Task<> start(int n);
  QCoro::Task<Fetched> fetch(int n, std::optional<CommunicationEntry> after, bool failedOnly);
  void emitState(CommunicationLogState next);

  CommunicationLogRepository& repository_;
  std::optional<QString> patientId_;
  CommunicationLogState state_;
};

}  // namespace qiv
