/*
 * Turns a database's change signal into one delayed callback: a signal naming a watched table
 * restarts a single-shot timer, whose timeout runs the callback. Starting a watch ends the earlier
 * one first.
 */
#include "data/sync/live_tables.h"

#include "core/utils/app_logger.h"
#include "data/local/database.h"

namespace qiv {

LiveTables::LiveTables(QObject* page) : QObject(page), page_(page) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDebounce);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (page_ && onChange_) onChange_();
  });
}

LiveTables::~LiveTables() { dispose(); }

void LiveTables::watchTables(Database* db, const QSet<QString>& tables, std::function<void()> onChange) {
  const QStringList names(tables.begin(), tables.end());
  watchTables(
      db, [names](Database&) { return names; }, std::move(onChange));
}

void LiveTables::watchTables(Database* db, std::function<QStringList(Database&)> tables,
                             std::function<void()> onChange) {
  // Comes before the null check, so a call without a database still ends the earlier watch.
  dispose();
  if (!db || !tables) return;
  try {
    const QStringList watched = tables(*db);
    tables_ = QSet<QString>(watched.begin(), watched.end());
  } catch (const std::exception& e) {
    AppLogger::info(QStringLiteral("LiveTables"), QStringLiteral("tables not watched: ") + QString::fromUtf8(e.what()));
    return;
  }
  onChange_ = std::move(onChange);
  subscription_ = connect(db, &Database::tablesChanged, this, [this](const QSet<QString>& changed) {
    if (!changed.intersects(tables_)) return;
    // Changes at 0, 100 and 200 ms give one callback, at about 350 ms.
    timer_.start();  // restarts a pending one
  });
}

void LiveTables::dispose() {
  // Stopping the timer as well as disconnecting drops a reload that was already pending.
  timer_.stop();
  QObject::disconnect(subscription_);
  subscription_ = {};
  onChange_ = nullptr;
}

}  // namespace qiv
