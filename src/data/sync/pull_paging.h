#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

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
class SyncCompletion;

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
