#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace qiv::local_backend {

// One stored row of a served table, or the tombstone of a deleted one.
struct StoredRow {
  qint64 seq = 0;
  QString id;
  QString clinic;
  QByteArray body;  // the row as JSON text; empty for a tombstone
  // Its `updated_at` as the store keeps it (none: unreadable), where a scan by it reads it.
  std::optional<qint64> updatedMicros;
  bool tombstone() const { return body.isEmpty(); }
};

// The backend's store: one SQLite file in WAL mode. Every row of every
// served table is one record keyed by its change sequence, unique by
// (table, id), indexed by (table, sequence) and (table, clinic, sequence),
// (table, clinic, updated_at, id), with its `updated_at` kept as
// microseconds, so a page of the change feed, or of a table read in
// (updated_at, id) order, is one index range scan, and a restart reads
// nothing but the small state.
// Each write commits before the request that made it is answered; the log
// is moved into the file off the caller's thread.
//
// The stand-in runs in the app's test programs, which already load the
// project's SQLite library (SQLCipher): it uses that one library, without a
// key, so its file is a plain SQLite database and no second copy of the
// sqlite3_* functions enters the process.
class StandInStore {
 public:
  StandInStore();
  ~StandInStore();
  StandInStore(const StandInStore&) = delete;
  StandInStore& operator=(const StandInStore&) = delete;

  // Opens (and creates) the file; false when it cannot be used.
  bool open(const QString& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // The highest change sequence handed out so far.
  qint64 lastSequence();

  // ---- small state (secrets, accounts, codes) as named values
  std::optional<QByteArray> value(const QString& key);
  void setValue(const QString& key, const QByteArray& value);
  void removeValue(const QString& key);
  // Every value whose key starts with `prefix` (the prefix cut off the key).
  void eachValue(const QString& prefix, const std::function<void(const QString& key, const QByteArray& value)>& visit);

  // ---- rows
  // Stores the row under a new sequence, replacing the id's row or tombstone.
  void put(const QString& table, const QString& id, qint64 seq, const QString& clinic,
           std::optional<qint64> updatedMicros, const QByteArray& body);
  // The tombstone keeps the moment of the removal, so an older copy of the row never brings it back.
  void putTombstone(const QString& table, const QString& id, qint64 seq, const QString& clinic,
                    std::optional<qint64> removedMicros);
  // The live row (never a tombstone).
  std::optional<StoredRow> row(const QString& table, const QString& id);
  // When the id's row was removed: none while it lives, was never stored or
  // was removed before tombstones kept the moment.
  std::optional<qint64> removedAt(const QString& table, const QString& id);

  struct Scan {
    QString table;
    std::optional<QString> clinic;  // only this clinic's records
    qint64 after = 0;               // sequences above this one
    bool tombstones = false;        // tombstones too
    // Live rows whose `updated_at` is below this are skipped (rows without one are kept).
    std::optional<qint64> updatedFromMicros;
  };
  // Visits the scan's records in sequence order until `visit` answers false.
  void scan(const Scan& scan, const std::function<bool(const StoredRow&)>& visit);
  // The same scan over a connection of its own to the store's file, on any
  // thread: what it reads is what was committed when it began, and no
  // write waits for it. False when the file cannot be read.
  static bool scanFile(const QString& path, const Scan& scan, const std::function<bool(const StoredRow&)>& visit);
  // The file the store was opened on.
  QString path() const { return path_; }
  // Visits the clinic's live rows of the table in (`updated_at`, id) order,
  // from `updatedFromMicros` on, then the rows without a readable
  // `updated_at` by id, until `visit` answers false.
  void scanByUpdated(const QString& table, const QString& clinic, std::optional<qint64> updatedFromMicros,
                     const std::function<bool(const StoredRow&)>& visit);

  // Records read so far (rows and tombstones visited, rows looked up): what a
  // test counts to tell a lookup from a scan.
  qint64 rowsRead() const { return rowsRead_; }
  // Pages the background checkpointer copied into the file so far.
  qint64 pagesCheckpointed() const;
  // The bytes of a clinic's live rows in `tables`: counted at its first ask
  // off the clinic's index (once a start), then kept by every write.
  qint64 clinicBytes(const QString& clinic, const QStringList& tables);
  // Transactions rolled back so far: what was read inside one may never have been stored.
  qint64 rollbacks() const { return rollbacks_; }

  // Writes made inside one transaction commit together.
  class Transaction {
   public:
    explicit Transaction(StandInStore& store);
    ~Transaction();  // rolls back unless committed
    void commit();

   private:
    StandInStore& store_;
    bool open_ = false;
  };

 private:
  sqlite3_stmt* statement(const char* sql);
  void exec(const char* sql);
  void warm();
  void check(int code, const char* what);

  sqlite3* db_ = nullptr;
  QString path_;
  struct Statements;
  std::unique_ptr<Statements> statements_;
  // Moves the write-ahead log into the file on a thread and connection of
  // its own: a checkpoint waits for the disk (an fdatasync that took seconds
  // while uploads were being written back), and no request waits with it.
  class Checkpointer;
  std::unique_ptr<Checkpointer> checkpointer_;
  int depth_ = 0;
  qint64 rowsRead_ = 0;
  qint64 rollbacks_ = 0;
  // What clinicBytes counted, kept by every write (forgotten at a rollback).
  QHash<QString, qint64> clinicBytes_;
  // Keeps the count of the clinic of the row a write replaces.
  void countReplaced(const QString& table, const QString& id, const QString& clinic, qint64 newBytes);
};

}  // namespace qiv::local_backend
