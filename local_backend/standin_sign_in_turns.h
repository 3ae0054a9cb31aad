#pragma once

#include <QString>
#include <QtGlobal>
#include <map>

namespace qiv::local_backend {

// The turns at which an account's wait tries clients new to it. A client the
// wait holds is told a turn (the Retry-After it is sent), and that turn is
// kept for it: its password is tried then, whatever others sent meanwhile.
// Every caller of one address is told a turn, so that a program looping
// made-up install ids on the member's own computer can never take the turn
// of her new install; the turns of one address come one after another, at
// most a few within the account's wait, so that however many ids a guesser
// names, its address tries no more passwords than before. A guesser's many
// ids lengthen the wait told after them, never a wait told before. Times
// are the caller's seconds, so a test decides them.
class StandInSignInTurns {
 public:
  // Turns one address is given within the account's wait at most.
  static constexpr int kTurnsPerWait = 4;
  // A turn not taken this long after it came is given up.
  static constexpr qint64 kGivenUpSeconds = 60;
  // Turns kept at most in all: past it the given up go, and while it is
  // still full no new turn is kept (none told is dropped).
  static constexpr size_t kTurnsKept = 20000;

  // Seconds until the client's turn at the account (0: now): the turn told
  // before, or a new one, `accountWait` from now, and a part of the
  // account's whole wait (`wholeWait`, as long as its last wrong password
  // bought) after the turn told to its address before.
  qint64 waitFor(const QString& account, const QString& client, const QString& address, qint64 accountWait,
                 qint64 wholeWait, qint64 now);
  // The client tried its password: its turn is used.
  void taken(const QString& account, const QString& client);
  size_t size() const { return turns_.size(); }

 private:
  struct Turn {
    qint64 at = 0;
    QString address;
  };
  void bound(qint64 now);
  std::map<QString, Turn> turns_;   // account|client
  std::map<QString, qint64> last_;  // account|address: its latest turn
};

}  // namespace qiv::local_backend
