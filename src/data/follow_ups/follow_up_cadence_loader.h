#pragma once

#include "domain/follow_ups/follow_up_cadence.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qiv {

class FollowUpCadenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the follow-up cadence once per run, off the event loop, from the
// app's resources unless a test names a file. Every call shares that one
// read and its outcome, a failure included: a broken file stays broken for
// the run, and until a read succeeds nobody gets steps. Whoever still waits
// when the loader goes (a session's start as the app ends) is never resumed:
// its frames are freed.
class FollowUpCadenceLoader : public QObject {
 public:
  static constexpr const char* kResource = ":/assets/follow_up_catalog/rules.json";
  explicit FollowUpCadenceLoader(QString path = QString::fromLatin1(kResource));

  // Throws FollowUpCadenceError when the file cannot be read or a typed
  // value of it has the wrong type.
  QCoro::Task<FollowUpCadence> ensureLoaded();
  // The cadence once a read succeeded; none before and after a failure.
  const std::optional<FollowUpCadence>& current() const { return current_; }
  int readsStarted() const { return reads_; }

  struct Read;

 private:
  QString path_;
  std::optional<QFuture<std::shared_ptr<const Read>>> read_;
  std::optional<FollowUpCadence> current_;
  int reads_ = 0;
};

}  // namespace qiv
