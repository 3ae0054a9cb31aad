#pragma once

#include "data/session/member_roster.h"

#include <QObject>
#include <memory>

namespace qiv {

class Database;
template <typename T>
class WatchedQuery;

// The app's current staff roster: none until the first read, then read again
// whenever the member or provider table changes, whether by a local write or
// by sync; each new roster is announced with rosterChanged. A failed read
// keeps the last roster.
class StaffNames : public QObject {
  Q_OBJECT

 public:
  explicit StaffNames(Database& database, QObject* parent = nullptr);
  ~StaffNames() override;

  // Starts watching the tables; a second call does nothing.
  void start();
  // Stops watching; the last roster stays readable.
  void dispose();
  bool started() const { return query_ != nullptr; }

  // Shared, so a reader may keep the roster it was given while newer ones arrive.
  std::shared_ptr<const MemberRoster> roster() const { return roster_; }

 Q_SIGNALS:
  void rosterChanged();

 private:
  void adopt();

  Database& database_;
  WatchedQuery<MemberRoster>* query_ = nullptr;
  std::shared_ptr<const MemberRoster> roster_;
};

}  // namespace qiv
