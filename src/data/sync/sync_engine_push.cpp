// The push: selecting and planning the queued rows, sending batches, the
// row-by-row fallback, held rows and progress (one row's push and its
// refusals: sync_engine_push_one.cpp).
//
// Logs name a refusal by its code and message only: the details of a
// database refusal can hold a whole row, and they stay in the encrypted
// store's `last_error`.

#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_push_parts.h"

#include "backend/backend_client.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/large_cache_hold.h"
#include "data/sync/audit_note.h"
#include "data/sync/both_changed.h"
#include "data/sync/changed_columns.h"
#include "data/sync/fixed_rows.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/signing_side_rows.h"
#include "data/sync/sync_clock.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>

namespace qiv {

namespace push_parts {

const std::exception& asException(const std::exception_ptr& error, std::optional<AppException>& holder) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Only the reference is used, while the exception object lives in `error`.
    return e;
  } catch (...) {
    holder.emplace(QStringLiteral("unknown error"));
    return *holder;
  }
}

// The sync clock's time, but always later than this engine's stamp before it:
// a new correction of the skew never stamps a row's next push before its last,
// which the server would refuse as older than the row it holds.
DateTime nextPushStamp(std::optional<DateTime>& last) {
  DateTime stamp = SyncClock::now();
  if (last && !stamp.isAfter(*last)) stamp = last->add(Micros(1));
  last = stamp;
  return stamp;
}

}  // namespace push_parts

namespace {

bool peoples(const OutboxEntry& row) { return !isBookkeepingTable(row.remoteTable); }

int peoplesAmong(const std::vector<OutboxEntry>& rows) {
  int n = 0;
  for (const auto& row : rows) n += peoples(row) ? 1 : 0;
  return n;
}

std::vector<qint64> idsOf(const std::vector<OutboxEntry>& rows) {
  std::vector<qint64> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

QString restCode(const std::exception& e) {
  auto* rest = dynamic_cast<const RestApiException*>(&e);
  return rest ? rest->code() : QString();
}

// A confirmation commits without waiting for the disk: lost to a power cut,
// it costs one more sending of its rows, which the server takes as the same
// write (its rows are keyed by id, audit entries kept as first written).
// `readAt`: see OutboxStore::acknowledge.
void confirmUnsynced(Connection& c, const std::vector<OutboxEntry>& rows, quint64 readAt) {
  c.unsyncedTransaction([&rows, readAt](Connection& t) { OutboxStore(t).acknowledge(rows, readAt); });
}

// Landed batches are confirmed on the database thread while later ones go
// out, so no request waits for a confirmation; a few batches are confirmed
// together, in one commit, started once the next request is on its way (a
// database job started before would take the processor the send needs). A
// landed row stays queued until its confirmation commits, and a stop in
// between sends it again (see confirmUnsynced); so does a confirmation that
// fails, which is logged and, once every landed row had its try, is the
// push's failure.
class LandedBatches {
 public:
  // Rows that landed, confirmed together (five full batches).
  static constexpr size_t kTogether = 5 * kPushBatchLimit;

  // `readAt`: the count of rewritten payloads before the push read its first row.
  LandedBatches(Database& db, quint64 readAt) : db_(db), readAt_(readAt) {}

  void landed(std::vector<OutboxEntry> rows) {
    std::vector<OutboxEntry>& waiting = state_->waiting;
    if (waiting.empty()) waiting = std::move(rows);
    else waiting.insert(waiting.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  void confirmDue() {
    if (state_->waiting.size() >= kTogether) confirmWaiting();
  }
  // Every landed row confirmed; throws the first confirmation's failure.
  QCoro::Task<> confirmed() {
    confirmWaiting();
    if (confirming_) {
      QCoro::Task<> task = std::move(*confirming_);
      confirming_.reset();
      co_await std::move(task);
    }
    if (state_->failure) std::rethrow_exception(std::exchange(state_->failure, nullptr));
  }

 private:
  struct State {
    std::vector<OutboxEntry> waiting;
    std::exception_ptr failure;  // the first confirmation that failed
  };

  // Rows that land while a confirmation runs wait for it to end and go together in the next.
  void confirmWaiting() {
    if (state_->waiting.empty() || (confirming_ && !confirming_->isReady())) return;
    confirming_ = confirmAll(db_, state_, readAt_);
  }
  // Owns what it needs, so it ends its work if the push is left meanwhile.
  // Never throws: a task it replaces when done is not awaited.
  static QCoro::Task<> confirmAll(Database& db, std::shared_ptr<State> state, quint64 readAt) {
    while (!state->waiting.empty()) {
      std::vector<OutboxEntry> rows = std::exchange(state->waiting, {});
      const qsizetype count = qsizetype(rows.size());
      try {
        co_await db.run([rows = std::move(rows), readAt](Connection& c) { confirmUnsynced(c, rows, readAt); });
      } catch (const std::exception& e) {
        AppLogger::warning(SyncEngine::kTag,
                           QStringLiteral("%1 landed rows not confirmed (%2): they stay queued and go again")
                               .arg(count)
                               .arg(errorLogText(e)));
        if (!state->failure) state->failure = std::current_exception();
      }
    }
  }

  Database& db_;
  const quint64 readAt_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::optional<QCoro::Task<>> confirming_;
};

// The rows a push has read and not yet sent, in lane order: the push's row
// `i` is `rows[i - first]`. A batch takes its rows out, so the push holds
// about a page of rows at a time, not the whole outbox.
struct PushWindow {
  std::deque<OutboxEntry> rows;
  int first = 0;

  int end() const { return first + int(rows.size()); }
  const OutboxEntry& at(int i) const { return rows[size_t(i - first)]; }
  // The rows of a planned batch. The planner reads each row once, in order,
  // so a row passed over on the way to one of the batch's is done with: one
  // it left waiting for its author, which stays queued for a later push.
  std::vector<OutboxEntry> take(const std::vector<PushItem>& items) {
    std::vector<OutboxEntry> taken;
    taken.reserve(items.size());
    for (const PushItem& item : items) {
      while (rows.front().id != item.id) {
        Q_ASSERT(rows.size() > 1);
        drop();
      }
      taken.push_back(std::move(rows.front()));
      drop();
    }
    return taken;
  }

 private:
  void drop() {
    rows.pop_front();
    ++first;
  }
};

// The push time as the rows carry it: read when a batch is planned, at most
// one request before it goes (pulls read back minutes before their mark, so
// that is no gap), and on the event loop, which alone reads the sync clock.
std::string pushStamp(std::optional<DateTime>& last) {
  return Json(SyncDate::toIso(push_parts::nextPushStamp(last))).dump();
}

}  // namespace

// A planned batch with its request body made: the payloads as stored, each
// stamped with the push time. An upsert batch with a payload that is no
// object has no body.
struct SyncEngine::ReadyBatch {
  PushBatch batch;
  std::optional<RestRows> rows;

  // The planner's next batch, made ready; `stamp` is the push time (see pushStamp).
  static std::optional<ReadyBatch> next(PushPlanner& planner, const std::string& stamp) {
    std::optional<PushBatch> batch = planner.next();
    if (!batch) return std::nullopt;
    ReadyBatch ready{std::move(*batch), std::nullopt};
    const std::vector<PushItem>& items = ready.batch.items;
    if (items.front().operation == u"delete") return ready;
    qsizetype size = 2;
    for (const PushItem& item : items) {
      if (!item.payload) return ready;
      size += item.payload->textSize() + qsizetype(stamp.size()) + 1;
    }
    RestRows rows;
    rows.text.reserve(size);
    rows.text += '[';
    for (const PushItem& item : items) {
      if (rows.text.size() > 1) rows.text += ',';
      item.payload->appendStamped(rows.text, stamp);
    }
    rows.text += ']';
    // The rows of a batch write one column set, listed as the first row has it.
    QStringList columns;
    for (const std::string& key : items.front().payload->keys())
      columns.append(u'"' + QString::fromStdString(key) + u'"');
    rows.columns = columns.join(u',');
    ready.rows = std::move(rows);
    return ready;
  }
};

struct SyncEngine::PushRun {
  int epoch = 0;
  bool cyclePush = false;
  PushTally tally;
  QSet<QString> landedTables;
  std::vector<ScopeRefusal> scopeRefusals;
  QSet<QString> refusedAsScope;
  QHash<QString, int> heldWithTable;
  int heldCount = 0;
  HeldCause heldCause = HeldCause::none;
  int progressTotal = 0;
  int progressDone = 0;
  // `n` persons' changes held, for `cause`.
  void hold(int n, HeldCause cause) {
    if (n <= 0) return;
    heldCount += n;
    heldCause = heldTogether(heldCause, cause);
  }
};

QCoro::Task<> SyncEngine::push(std::optional<int> epoch) { co_await pushRun(false, epoch.value_or(epoch_)); }

QSet<QString> SyncEngine::serverLacks() const {
  QSet<QString> tables;
  const auto& refused = snapshot().pullRefused;
  for (auto it = refused.begin(); it != refused.end(); ++it) {
    if (isMissingTableCode(it.value())) tables.insert(it.key());
  }
  return tables;
}

void SyncEngine::learnServerLacks(const QString& table, const QString& code) {
  if (isMissingTableCode(snapshot().pullRefused.value(table))) return;
  pushWanted_ = true;
  SyncSnapshot next = snapshot();
  next.pullRefused.insert(table, code);
  publish(std::move(next));
  reportedPullRefusals_.insert(table);
  AppLogger::info(kTag, QStringLiteral("the server has no %1 (%2): its changes wait on this device").arg(table, code));
}

QCoro::Task<> SyncEngine::pushRun(bool cyclePush, int epoch) {
  QPointer<SyncEngine> self(this);
  if (cyclePush && heldBackoff_.waiting(heldNow())) co_return;
  const int freshAtStart = freshWrites_;
  heldProof_.beginPush();

  // The outbox is read a page at a time as batches are planned, so the first
  // request leaves once the first page is in. What the first page needs of
  // the whole push is asked beforehand, of the index of persons' rows: the
  // visit rows the sign barrier reads and, for the progress, the counts.
  struct Start {
    quint64 rewrites = 0;
    OutboxStore::PushCursor cursor;
    std::vector<OutboxEntry> visits;
    QSet<qint64> behindSignatures;
    QHash<QString, int> pending;
    std::vector<OutboxEntry> firstPage;
  };
  // The outbox's pages are read for planning, and again to delete what
  // landed in each lane, since a change and its audit entry share pages.
  const LargeCacheHold cache(db_, kTag);
  Start start = co_await db_.run([cyclePush](Connection& c) {
    OutboxStore store(c);
    Start s;
    s.rewrites = OutboxStore::payloadRewrites();
    s.cursor = store.beginPush();
    s.visits = store.visitRows(s.cursor.horizon);
    s.behindSignatures = signing_side_rows::held(c);
    if (cyclePush) s.pending = store.pendingByTable(s.cursor.horizon);
    s.firstPage = store.pushPage(s.cursor);
    return s;
  });
  if (stale(self, epoch)) co_return;
  const auto user = userId();
  const QSet<QString> lacks = serverLacks();
  std::vector<BarrierRow> barrier;
  for (const auto& row : start.visits) {
    if (!lacks.contains(row.remoteTable))
      barrier.push_back(BarrierRow{row.id, row.remoteTable, row.operation, row.payload});
  }
  // A signing's writes into other features wait behind its signature too.
  const QSet<qint64> barrierHeld = signBarrierHolds(barrier) | start.behindSignatures;

  PushRun run;
  run.epoch = epoch;
  run.cyclePush = cyclePush;
  if (cyclePush) {
    // Audit entries that wait for their author are bookkeeping, never counted here.
    for (auto it = start.pending.cbegin(); it != start.pending.cend(); ++it)
      if (!lacks.contains(it.key())) run.progressTotal += it.value();
    for (const auto& row : start.visits)
      if (row.attempts > kParkedAt && barrierHeld.contains(row.id)) --run.progressTotal;
    run.progressTotal -= int(start.behindSignatures.size());
  }
  if (run.progressTotal > 0) {
    SyncSnapshot next = snapshot();
    next.uploadDone = 0;
    next.uploadTotal = run.progressTotal;
    publish(std::move(next));
  }

  // The rows this push may send, in lane order, as their pages come in;
  // shared with the worker that plans batches (below), which may outlive this
  // frame. Rows are only added or taken while no worker plans.
  const auto sendable = std::make_shared<PushWindow>();
  const auto planner = std::make_shared<PushPlanner>(
      0,
      [sendable, user](int i) -> std::optional<PushItem> {
        static const std::optional<PushPayload> noPayload;
        const OutboxEntry& row = sendable->at(i);
        // Each payload is read here once, and its text is what its batch sends.
        std::optional<PushPayload> payload = row.operation == u"upsert" ? upsertPayloadOf(row.payload) : std::nullopt;
        // A null payload goes out as "{}" but names no author.
        if (awaitsItsAuthor(row.remoteTable, row.operation, row.payload ? payload : noPayload, user))
          return std::nullopt;
        return PushItem{row.id, row.remoteTable, row.operation, row.rowId, std::move(payload)};
      },
      false);
  OutboxStore::PushCursor cursor = start.cursor;
  const auto addPage = [&](std::vector<OutboxEntry> page) {
    for (auto& row : page) {
      if (lacks.contains(row.remoteTable) || barrierHeld.contains(row.id)) continue;
      sendable->rows.push_back(std::move(row));
    }
    planner->know(sendable->end(), cursor.done());
  };
  addPage(std::move(start.firstPage));
  // The next page is read on the database thread while batches go out, once
  // fewer than a page of rows are left to plan; it is added between batches.
  // It is asked for once a request is on its way, as the confirmations are.
  struct Read {
    OutboxStore::PushCursor cursor;
    std::vector<OutboxEntry> rows;
  };
  std::optional<QCoro::Task<Read>> reading;
  const auto adopt = [&](Read read) {
    cursor = read.cursor;
    addPage(std::move(read.rows));
  };
  const auto readAhead = [&] {
    if (reading || cursor.done() || sendable->end() - planner->position() >= OutboxStore::kPushPage) return;
    reading = db_.run([cursor](Connection& c) {
      Read read{cursor, {}};
      read.rows = OutboxStore(c).pushPage(read.cursor);
      return read;
    });
  };
  readAhead();

  const auto reportDone = [this, &run](const std::vector<OutboxEntry>& done) {
    if (run.progressTotal <= 0 || run.epoch != epoch_) return;
    run.progressDone += peoplesAmong(done);
    SyncSnapshot next = snapshot();
    next.uploadDone = run.progressDone;
    next.uploadTotal = run.progressTotal;
    publish(std::move(next));
  };

  LandedBatches landedBatches(db_, start.rewrites);
  // The batch after the one on its way is planned and its body made while
  // that one is in flight.
  std::optional<ReadyBatch> upcoming;
  // Whether the engine went, or started over, while this run waited: then
  // nothing of it is touched again (the app may have quit with a batch out).
  const auto gone = [&self, epoch] { return stale(self, epoch); };
  for (;;) {
    if (gone()) {
      co_await landedBatches.confirmed();
      co_return;
    }
    // A read already done hands its rows over without a wait.
    if (reading && reading->isReady()) adopt(co_await *std::exchange(reading, std::nullopt));
    std::optional<ReadyBatch> batch =
        upcoming ? std::exchange(upcoming, std::nullopt) : ReadyBatch::next(*planner, pushStamp(lastPushStamp_));
    while (!batch && planner->wantsMore()) {
      // The batch being planned goes on past the rows read: it waits for the next page.
      readAhead();
      adopt(co_await *std::exchange(reading, std::nullopt));
      if (gone()) {
        co_await landedBatches.confirmed();
        co_return;
      }
      batch = ReadyBatch::next(*planner, pushStamp(lastPushStamp_));
    }
    if (!batch) break;
    std::vector<OutboxEntry> batchRows = sendable->take(batch->batch.items);
    const QString table = batchRows.front().remoteTable;
    const QString operation = batchRows.front().operation;
    if (batchRows.size() == 1) {
      readAhead();
      co_await pushAlone(run, batchRows.front());
      continue;
    }
    if (serverLacks().contains(table)) {
      reportDone(batchRows);
      continue;
    }
    std::exception_ptr failure;
    // Once this batch's request is on its way, a worker plans the next batch
    // and makes its body: not before, since the connection takes the body
    // from this thread, and both would slow it. Only one of them uses the
    // planner at a time, and batches still go out one after another.
    const auto planned = std::make_shared<std::optional<ReadyBatch>>();
    QFuture<void> planning;
    bool onItsWay = false;
    const auto whileOnItsWay = [&, self] {
      if (!self || std::exchange(onItsWay, true)) return;
      planning = QtConcurrent::run(
          [planner, planned, stamp = pushStamp(lastPushStamp_)] { *planned = ReadyBatch::next(*planner, stamp); });
      landedBatches.confirmDue();
      readAhead();
    };
    try {
      co_await sendBatch(std::move(*batch), whileOnItsWay);
    } catch (...) {
      failure = std::current_exception();
    }
    whileOnItsWay();  // a request that failed before it was on its way
    if (planning.isValid()) {
      co_await planning;
      upcoming = std::move(*planned);
    }
    if (stale(self, epoch)) {
      co_await landedBatches.confirmed();
      co_return;
    }
    if (!failure) {
      run.tally.landed += int(batchRows.size());
      run.landedTables.insert(table);
      landed(table);
      reportDone(batchRows);
      landedBatches.landed(std::move(batchRows));
      continue;
    }

    std::optional<AppException> holder;
    const std::exception& error = push_parts::asException(failure, holder);
    std::vector<OutboxEntry> toRetry;
    if (isTransientSyncError(error) && restCode(error) != u"57014") {
      co_await landedBatches.confirmed();
      co_await recordTransient(idsOf(batchRows), describeSyncError(error));
      std::rethrow_exception(failure);
    } else if (isMissingTable(error)) {
      learnServerLacks(table, syncErrorCode(error));
      reportDone(batchRows);
      continue;
    } else if (refusesWholeRequest(error)) {
      co_await holdTogether(batchRows, error, false);
      if (!self) co_return;
      run.tally.heldClinic += int(batchRows.size());
      run.hold(peoplesAmong(batchRows), heldCauseOf(error));
      reportDone(batchRows);
    } else if (isRejection(error) && !isRowValidation(error)) {
      const bool scope = isScopeRefusal(error);
      if (scope) run.refusedAsScope.insert(table);
      std::vector<OutboxEntry> proven;
      const DateTime now = heldNow();
      for (const auto& row : batchRows) (heldProof_.isProven(row.id, now) ? proven : toRetry).push_back(row);
      if (!proven.empty()) {
        co_await holdTogether(proven, error, scope);
        if (!self) co_return;
        run.tally.heldClinic += int(proven.size());
        run.hold(peoplesAmong(proven), heldCauseOf(error));
        reportDone(proven);
      }
    } else {
      toRetry = batchRows;
    }
    if (toRetry.empty()) continue;
    AppLogger::info(kTag, QStringLiteral("bulk %1 of %2 %3 rows refused (%4) — retrying %5 row by row")
                              .arg(operation)
                              .arg(batchRows.size())
                              .arg(table, describeSyncError(error))
                              .arg(toRetry.size()));
    for (const auto& row : toRetry) {
      if (stale(self, epoch)) co_return;
      co_await pushAlone(run, row);
    }
  }
  co_await landedBatches.confirmed();
  if (stale(self, epoch)) co_return;

  for (auto it = run.heldWithTable.begin(); it != run.heldWithTable.end(); ++it) {
    AppLogger::info(kTag, QStringLiteral("%1 %2 row(s) held unsent: the table refused this push (42501) and each was "
                                         "refused on its own before")
                              .arg(it.value())
                              .arg(it.key()));
  }
  co_await countDownScopeRefusals(run.scopeRefusals, run.landedTables);
  if (stale(self, epoch)) co_return;

  if (!barrierHeld.isEmpty() && (run.landedTables.contains(QStringLiteral("clinical_entries")) ||
                                 run.landedTables.contains(QStringLiteral("visit_notes")) ||
                                 // What waited behind a signature (a visit's, or a completing unit's
                                 // own row, of any table) goes once it has landed.
                                 (!start.behindSignatures.isEmpty() && !run.landedTables.isEmpty())))
    pushWanted_ = true;
  const HeldCause cause = run.heldCount > 0 ? run.heldCause : HeldCause::none;
  if (snapshot().held != run.heldCount || snapshot().heldCause != cause) {
    SyncSnapshot next = snapshot();
    next.held = run.heldCount;
    next.heldCause = cause;
    publish(std::move(next));
  }
  if (cyclePush && freshWrites_ == freshAtStart) {
    const DateTime now = heldNow();
    heldBackoff_.afterPush(run.tally, now);
    if (heldBackoff_.waiting(now)) {
      const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(heldPushBackoff(heldBackoff_.count()));
      AppLogger::info(kTag, QStringLiteral("every row sent was refused for a clinic-level reason — next push in %1 min")
                                .arg(minutes.count()));
    }
  }
}

QCoro::Task<> SyncEngine::pushAlone(PushRun& run, OutboxEntry row) {
  const auto reportDone = [this, &run, &row] {
    if (run.progressTotal <= 0 || run.epoch != epoch_ || !peoples(row)) return;
    ++run.progressDone;
    SyncSnapshot next = snapshot();
    next.uploadDone = run.progressDone;
    next.uploadTotal = run.progressTotal;
    publish(std::move(next));
  };
  if (serverLacks().contains(row.remoteTable)) {
    reportDone();
    co_return;
  }
  if (holdsWithItsTable(row.lastError, heldProof_.isProven(row.id, heldNow()),
                        run.landedTables.contains(row.remoteTable), run.refusedAsScope.contains(row.remoteTable))) {
    ++run.tally.heldClinic;
    // Held with its table, which refused this account ("42501").
    run.hold(peoples(row) ? 1 : 0, HeldCause::rightWithdrawn);
    ++run.heldWithTable[row.remoteTable];
    reportDone();
    co_return;
  }
  QPointer<SyncEngine> self(this);
  const size_t refusalsBefore = run.scopeRefusals.size();
  HeldCause heldFor = HeldCause::refused;
  const PushOutcome outcome = co_await pushOne(row, run.scopeRefusals, heldFor);
  if (!self) co_return;
  switch (outcome) {
    case PushOutcome::landed:
      ++run.tally.landed;
      run.landedTables.insert(row.remoteTable);
      break;
    case PushOutcome::heldClinic: ++run.tally.heldClinic; break;
    case PushOutcome::heldRow: ++run.tally.heldRow; break;
    case PushOutcome::failed: ++run.tally.failed; break;
    case PushOutcome::waits: break;
  }
  if (outcome != PushOutcome::landed && outcome != PushOutcome::waits)
    run.hold(peoples(row) ? 1 : 0, outcome == PushOutcome::failed ? HeldCause::refused : heldFor);
  if (run.scopeRefusals.size() > refusalsBefore) run.refusedAsScope.insert(row.remoteTable);
  reportDone();
}

QCoro::Task<> SyncEngine::sendBatch(ReadyBatch batch, std::function<void()> onItsWay) {
  const QString table = batch.batch.items.front().remoteTable;
  const QString operation = batch.batch.items.front().operation;
  CallOptions call = bounded(false);
  call.sent = std::move(onItsWay);
  if (operation == u"delete") {
    QStringList ids;
    for (const auto& item : batch.batch.items) ids.append(item.rowId);
    co_await backend_.rest().remove(RestQuery(table).in(QStringLiteral("id"), ids), std::move(call));
    co_return;
  }
  if (!batch.rows) throw push_parts::PayloadNotAnObject();
  UpsertOptions options;
  options.ignoreDuplicates = keepsExisting(table, operation);
  options.call = std::move(call);
  co_await backend_.rest().upsert(table, std::move(*batch.rows), std::move(options));
}

QCoro::Task<> SyncEngine::recordTransient(std::vector<qint64> ids, QString description) {
  if (ids.empty()) co_return;
  co_await db_.run([ids, description](Connection& c) { OutboxStore(c).noteError(ids, description); });
}

QCoro::Task<> SyncEngine::holdTogether(std::vector<OutboxEntry> rows, const std::exception& error, bool keepCountdown) {
  QPointer<SyncEngine> self(this);
  const QString stored = errorText(error);
  const QString shown = describeSyncError(error);
  const std::vector<qint64> ids = idsOf(rows);
  QSet<qint64> keep;
  for (const auto& row : rows)
    if (keepCountdown && row.attempts < 0) keep.insert(row.id);
  co_await db_.transaction([ids, keep, stored](Connection& c) { OutboxStore(c).hold(ids, keep, stored); });
  if (!self) co_return;
  AppLogger::warning(kTag, QStringLiteral("push refused by server (bulk %1 of %2 %3 rows): held together, not replayed "
                                          "row by row: %4")
                               .arg(rows.front().operation)
                               .arg(rows.size())
                               .arg(rows.front().remoteTable, shown));
}

QCoro::Task<> SyncEngine::countDownScopeRefusals(const std::vector<ScopeRefusal>& refusals,
                                                 const QSet<QString>& landedTables) {
  std::vector<std::pair<qint64, qint64>> updates;
  for (const ScopeRefusal& r : refusals) {
    if (!landedTables.contains(r.table)) continue;
    const qint64 next = r.attempts < 0 ? r.attempts - 1 : -1;
    updates.push_back({r.id, next});
    heldProof_.remove(r.id);
    if (next <= kParkedAt) {
      AppLogger::error(kTag,
                       QStringLiteral("Parking outbox row %1 (%2): refused (42501) while other %2 rows landed, 25 "
                                      "times — this row's refusal, not the clinic's; preserved, no longer retried")
                           .arg(r.id)
                           .arg(r.table));
    }
  }
  if (updates.empty()) co_return;
  co_await db_.transaction([updates](Connection& c) {
    OutboxStore store(c);
    for (const auto& [id, next] : updates) store.recordRefusal(id, next, std::nullopt);
  });
}

}  // namespace qiv
