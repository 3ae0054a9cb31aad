#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qiv {

class Connection;
class RestClient;
class SyncCompletion;
struct CallOptions;

// Rows per page of the change feed and of the REST pull; at most this many
// requests per table (REST) or per pass (feed).
inline constexpr int kPullPageSize = 500;
inline constexpr int kPullMaxRequests = 400;
// Pages of one table's REST pull that may be on their way into the store at
// once while the next page is received: enough that the store's writes and
// the server's answers rarely wait for each other, few enough that the rows
// held stay small.
inline constexpr size_t kPagesWriting = 3;
// How far before a watermark the REST pull starts again, so that rows whose
// stamps arrived late are still seen.
inline constexpr Micros kPullOverlap = std::chrono::seconds(300);

// The watermark minus the overlap.
inline DateTime pullFrom(const DateTime& watermark) { return watermark.subtract(kPullOverlap); }

// A lab seat keeps its pull checkpoints under "lab:<table>".
QString pullCheckpointKey(const QString& table, bool lab);
// The tables a lab seat pulls.
bool pullTableInScope(const QString& table, bool lab);
const QStringList& labScopeTables();

// The key under which the ids of pulled rows that failed to apply wait for
// the next pass.
QString unappliedKey(const QString& checkpointKey);
// Adds rows to those the next pass fetches again by id (on the database
// thread, in the caller's transaction): rows whose local copy went back to
// an earlier state while the server's may have moved on.
void addUnapplied(Connection& c, const QString& checkpointKey, const QSet<QString>& ids);

// The change feed answered in a shape this client cannot read.
class FeedUnusable : public std::runtime_error {
 public:
  explicit FeedUnusable(const std::string& reason) : std::runtime_error(reason) {}
};

// A pulled row's "updated_at" or "id" in its text form; none when absent or null.
std::optional<QString> wireText(const Json& row, const char* key);

// Reads the rows of a list of ids of one table, a slice of ids a request. A
// page the server cut short at its bytes (206) holds some of its slice's
// rows: the rest of that slice is asked for next, until the server has
// answered for every id, so that no row waiting to be read is forgotten. The
// one reader of rows by their ids:
//
//   RowsById reader(table, ids);
//   while (std::optional<Json> rows = co_await reader.next(rest, options)) ...
class RowsById {
 public:
  static constexpr qsizetype kIdsPerRead = 100;

  RowsById(QString table, QStringList ids, QString columns = QStringLiteral("*"));
  // The rows of the next request (a JSON array), or none once every id was
  // answered for. Throws what the request throws.
  QCoro::Task<std::optional<Json>> next(RestClient& rest, CallOptions options);

 private:
  QString table_;
  QStringList ids_;
  QString columns_;
  qsizetype from_ = 0;
  // The ids of the slice the server has not answered for yet.
  QStringList asking_;
};

enum class FeedState { unknown, present, absent };

// A row applied inside the overlap window: its `updated_at` text as applied,
// and that time read.
struct AppliedStamp {
  QString text;
  DateTime at;
};
using AppliedStamps = QHash<QString, AppliedStamp>;  // row id -> its stamp

// What the pull keeps between passes, in memory.
struct SyncPullState {
  FeedState feed = FeedState::unknown;
  // checkpoint key -> the rows applied inside the overlap window before the
  // stream's watermark.
  QHash<QString, AppliedStamps> overlap;
  // table -> waiters of its first completed pull; kept across stops and starts.
  QHash<QString, std::shared_ptr<SyncCompletion>> waiters;
  // checkpoint key -> ids of pulled rows that failed to apply here; kept in
  // the store too, and fetched again by the next pass.
  QHash<QString, QSet<QString>> unapplied;
  bool unappliedLoaded = false;
  // signing_side_rows::takeBacks() when the waiting ids were last read.
  int takeBacksRead = 0;
};

}  // namespace qiv
