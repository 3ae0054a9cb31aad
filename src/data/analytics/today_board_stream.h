#pragma once

#include "data/analytics/operations_rows.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>

namespace qiv {

// One subscriber's live today board. Nothing is read until start(); then each
// refresh() reads the board again. At most one read runs: any number of
// refreshes during a read give exactly one more read after it. A read that
// ends after cancel() (or the stream's deletion) is dropped.
class TodayBoardStream : public QObject {
  Q_OBJECT

 public:
  using Read = std::function<QCoro::Task<TodayBoard>()>;

  explicit TodayBoardStream(Read read, QObject* parent = nullptr);
  ~TodayBoardStream() override;

  // The listener attaches: the first read starts.
  void start();
  // A table the board reads has changed.
  void refresh();
  // The listener leaves: the triggers are dropped and no board is emitted again.
  void cancel();

  // Triggers that call refresh(); they end with cancel().
  void holdConnection(QMetaObject::Connection connection);

  bool started() const { return started_; }
  bool cancelled() const { return cancelled_; }
  bool reading() const { return running_; }

 Q_SIGNALS:
  void boardRead(const qiv::TodayBoard& board);
  // The read failed; the next refresh reads again.
  void readFailed(std::exception_ptr error);

 private:
  QCoro::Task<> loop();

  Read read_;
  QList<QMetaObject::Connection> connections_;
  bool started_ = false;
  bool cancelled_ = false;
  bool running_ = false;
  bool again_ = false;
};

}  // namespace qiv
