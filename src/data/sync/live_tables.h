#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>

namespace qiv {

class Database;

// Lets a page that loads its content once reload when one of a few local
// tables changes, whether by a local write, a pull or a realtime notice. A
// burst of changes (a pull applying hundreds of rows) gives one reload, once
// the changes have been quiet for `debounce`. The reload never reaches a page
// that is gone.
class LiveTables : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDebounce{150};

  // `page` is the page being kept current; it owns this watch.
  explicit LiveTables(QObject* page);
  ~LiveTables() override;

  // Starts watching and replaces an earlier watch. Without a database (none
  // registered yet) the page simply does not reload by itself.
  void watchTables(Database* db, std::function<QStringList(Database&)> tables, std::function<void()> onChange);
  // The same over a set of tables known without the database.
  void watchTables(Database* db, const QSet<QString>& tables, std::function<void()> onChange);
  // Ends the watch; the page calls it from its own disposal.
  void dispose();
  bool isWatching() const { return bool(subscription_); }
  // A reload waits for the changes to go quiet.
  bool pending() const { return timer_.isActive(); }

 private:
  QPointer<QObject> page_;
  QMetaObject::Connection subscription_;
  QTimer timer_;
  QSet<QString> tables_;
  std::function<void()> onChange_;
};

}  // namespace qiv
