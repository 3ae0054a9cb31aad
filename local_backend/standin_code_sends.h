#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <deque>

namespace qiv::local_backend {

// The budget of codes sent (by SMS or e-mail) within a code's life, kept per
// number or e-mail address a code goes to and per caller who asks, so that
// what callers proving nothing spend is theirs and their targets': a program
// looping made-up install ids on a clinic's computer never spends the
// sign-up code of a new clinic on the same computer (her own number, her
// own install). A number is sent a few codes by the callers that prove
// nothing, whoever they are (once reached, an address holding less than an
// equal part of them still gets one, so that a stranger elsewhere never
// holds a member's reset); a caller asks for a clinic's own resets and
// sign-ups many times over; an install of the number's account that proves
// itself is bounded by its own asks alone. Times are the caller's seconds,
// so a test decides them.
// Whether an address may take one more of a bound over all addresses: while
// the bound is not reached, and once it is, while the address holds less
// than an equal part of it among those holding some (its own counted), so
// that what one address's callers spent never closes another's.
bool withinEqualPart(const QHash<QString, qsizetype>& byAddress, const QString& address, qsizetype bound);

class StandInCodeSends {
 public:
  static constexpr qint64 kLifeSeconds = 600;
  static constexpr qsizetype kPerCaller = 20;
  static constexpr qsizetype kPerNumber = 10;
  // A backstop, far past what a clinic's own sign-ups and resets ask: the
  // codes callers proving nothing may have sent from one address, so that a
  // program looping made-up install ids and numbers cannot have the clinic's
  // service send messages without end (each one costs the clinic).
  static constexpr qsizetype kUnprovenPerAddress = 1000;
  // Sends remembered at most; past it the oldest are forgotten.
  static constexpr size_t kSendsKept = 20000;

  // Who asks: the caller's name ("device:<id>", "id:<id>" or its address),
  // the address it calls from, and whether it proved itself as an install of
  // the account the code is for.
  struct Asker {
    QString name, address;
    bool proven = false;
  };
  // Whether one more code for `to` (a digest of the number or e-mail
  // address) may be sent to the asker now.
  bool admits(const Asker& asker, const QString& to, qint64 now);
  void note(const Asker& asker, const QString& to, qint64 now);

 private:
  struct Send {
    qint64 at = 0;
    QString name, address, to;
    bool proven = false;
  };
  void forgetBefore(qint64 since);
  void forgetFirst();
  std::deque<Send> sends_;  // oldest first
  QHash<QString, qsizetype> byAsker_;
  // By number: the sends of callers that prove nothing, by their address.
  QHash<QString, QHash<QString, qsizetype>> unprovenTo_;
  // By address: the sends of callers that prove nothing.
  QHash<QString, qsizetype> unprovenFrom_;
};

}  // namespace qiv::local_backend
