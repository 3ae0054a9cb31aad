#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace qiv {

// The stamp a long job carries: the local data generation at its start.
// Passed explicitly to the writes and checks of the job; none outside a job.
struct GenerationStamp {
  std::optional<qint64> generation;
};

struct GenerationTicket {
  qint64 generation;
  qint64 previous;
};

// The process-wide generation of the local data owner. Every owner change
// raises it; a job stamped before the change is stale and its writes are refused.
class LocalDataGeneration : public QObject {
  Q_OBJECT

 public:
  static LocalDataGeneration& instance();

  GenerationTicket bump();
  void settle(const GenerationTicket& ticket);
  // Rolls a failed change back; later bumps still go above every issued stamp.
  void undo(const GenerationTicket& ticket);

  // Runs `job(stamp)` with the stamp of the latest generation issued.
  template <typename Job>
  auto run(Job job) {
    return job(GenerationStamp{latestIssued_});
  }
  GenerationStamp currentStamp() const { return {latestIssued_}; }

  bool jobIsStale(const GenerationStamp& stamp) const {
    return stamp.generation && *stamp.generation < currentGeneration_;
  }
  // Waits while an owner change runs, then answers whether the job is stale.
  QCoro::Task<bool> staleOnceSettled(GenerationStamp stamp);

  bool changing() const { return changing_; }
  qint64 currentGeneration() const { return currentGeneration_; }
  qint64 latestIssued() const { return latestIssued_; }

  void resetForTesting();

 Q_SIGNALS:
  void settled();

 private:
  qint64 latestIssued_ = 0;
  qint64 currentGeneration_ = 0;
  bool changing_ = false;
};

}  // namespace qiv
