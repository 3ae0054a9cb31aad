#pragma once

#include <QHash>
#include <QString>

namespace qiv::local_backend {

// The work each account's bodies cost the event loop every clinic shares, in
// values parsed and stored (bytes alone tell little: a hundred thousand
// small values cost more than a 300 KB string), charged when a body comes
// and paid off with time. An account past its share waits only while its
// costly writes wait together with others': another clinic's writes, or
// another account's past its own share. Between those each takes its own
// turns and never the others', while reads (they are charged nothing),
// anonymous callers and colleagues whose writes stay within their share slow
// nobody down: a lone clinic's push waits for nobody. Times are the caller's
// clock in milliseconds, so a test decides them.
class StandInWorkShares {
 public:
  // The values an account's bodies may cost a second while its share binds,
  // and how many more it may spend at once: a clinic's largest push (200 rows
  // of 92 values) five times a second, while one account writing its largest
  // bodies as fast as it can takes a small part of the loop (each of them
  // costs a few milliseconds a thousand).
  static constexpr double kValuesPerSecond = 100000;
  static constexpr double kValuesAtOnce = 250000;
  // Writes wait together for this long after another clinic's write was
  // charged, or another account's writes went past its share.
  static constexpr qint64 kWaitsTogetherMs = 250;
  // How often a body behind one of its account's still being counted looks again.
  static constexpr qint64 kCountingLookMs = 5;

  // How long the account's next body waits (ms; 0: it is let in now): past
  // its share, or behind one of its bodies still being counted, while its
  // writes wait together with others' (othersWaiting). `clinic` is the
  // account's (empty: none; the account is then a clinic of its own).
  qint64 admitWaitMs(const QString& account, const QString& clinic, qint64 nowMs);
  // How long the bodies of the account waiting already would have it wait.
  qint64 backlogMs(const QString& account) const;
  // A body's values, charged once it is counted.
  void charge(const QString& account, const QString& clinic, double values, qint64 nowMs);
  // A body waits for its turn (positive values) or no longer does (negative).
  void queue(const QString& account, double values, qint64 nowMs);
  // A body of the account is being counted on a worker (+1), or was (-1).
  void counting(const QString& account, int change);
  bool counting(const QString& account) const;
  // Whether another clinic's write was charged within kWaitsTogetherMs, or
  // an account other than `account` is past its share now, was within
  // kWaitsTogetherMs, or has bodies waiting for their turn.
  bool othersWaiting(const QString& account, const QString& clinic, qint64 nowMs) const;

 private:
  struct Share {
    double owed = 0;  // values not yet paid off, at `atMs`
    qint64 atMs = 0;
    double queued = 0;          // the values of its bodies waiting for their turn
    int counting = 0;           // its bodies being counted on a worker
    qint64 pastShareAtMs = -1;  // when its writes last went past its share
    qint64 wroteAtMs = -1;      // when a write of it was last charged
    QString clinic;             // the account's, or the account itself without one
  };
  static void payOff(Share& share, qint64 nowMs);
  static bool idle(const Share& share, qint64 nowMs);
  QHash<QString, Share> shares_;
};

}  // namespace qiv::local_backend
