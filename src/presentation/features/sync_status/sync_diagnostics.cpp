/*
 * Writes a sync snapshot, the outbox problems and optional request and transport details as plain
 * text. syncDiagnostics collects the lines in a fixed order and joins them at the end; where data
 * is absent, its line is left out or says so with a word or a dash. Instants pass through one
 * helper that converts to UTC, and failure text passes through errorCodeOf, which lets just a
 * code-like head out.
 */
#include "presentation/features/sync_status/sync_diagnostics.h"

#include "data/sync/sync_engine.h"

#include <QRegularExpression>
#include <QStringList>

namespace qiv {
namespace {

QString instant(const DateTime& at) { return at.toUtc().toIso8601String(); }

// The call to code() is resolved by the enum's own type, so an enum with such a function beside it
// works here.
template <typename E>
QString nameOf(E value) {
  return code(value);
}

// The code at the head of a failure's description ("23505 · duplicate key
// ..."), if it has one. The rest of a description may quote a row's values or
// name a server's address, which a pasted report must never carry.
std::optional<QString> errorCodeOf(const std::optional<QString>& description) {
  if (!description) return std::nullopt;
  const qsizetype cut = description->indexOf(QStringLiteral(" · "));
  // Covers both a missing separator (-1) and a description that starts with one (0), which has no
  // head to take.
  if (cut <= 0) return std::nullopt;
  const QString head = description->left(cut);
  // “23505 · duplicate key” gives cut = 5 and the head 23505, which passes. A head with a space,
  // dot or colon, as in a sentence or a dotted host name, fails and is dropped whole.
  static const QRegularExpression codeLike(QStringLiteral("^[A-Za-z0-9_]{1,16}$"));
  if (!codeLike.match(head).hasMatch()) return std::nullopt;
  return head;
}

}  // namespace

QString syncDiagnostics(const SyncSnapshot& s, const std::vector<OutboxProblem>& problems,
                        const std::optional<SyncRequestCount>& requests,
                        const std::optional<RealtimeTransport>& transport, const DateTime& now) {
  const QString dot = QStringLiteral(" · ");
  QStringList lines;
  lines << QStringLiteral("Qiv sync diagnostics · ") + instant(now);
  lines << QStringLiteral("phase: ") + nameOf(s.phase);
  QString live = QStringLiteral("live: ") + (s.live ? QStringLiteral("true") : QStringLiteral("false"));
  if (transport) live += QStringLiteral(" (") + nameOf(*transport) + QLatin1Char(')');
  lines << live;
  lines << QStringLiteral("route: ") + (s.onBackupRoute ? QStringLiteral("backup") : QStringLiteral("primary"));
  lines << QStringLiteral("pending: %1 · held: %2 · parked: %3 · files waiting: %4")
               .arg(s.pending)
               .arg(s.held)
               .arg(s.parked)
               .arg(s.filesWaiting);
  if (s.oldestPending) lines << QStringLiteral("oldest waiting: ") + instant(*s.oldestPending);
  lines << QStringLiteral("held cause: ") + nameOf(s.heldCause);
  QString last = QStringLiteral("last synced: ");
  if (s.lastSyncedAt) last += instant(*s.lastSyncedAt);
  else if (s.lastSyncedSaved) last += instant(*s.lastSyncedSaved) + QStringLiteral(" (before this session)");
  else last += QStringLiteral("—");
  lines << last;
  if (s.cycleStartedAt)
    lines << QStringLiteral("cycle: started %1 · tables %2/%3 · upload %4/%5")
                 .arg(instant(*s.cycleStartedAt))
                 .arg(s.tablesDone)
                 .arg(s.tablesTotal)
                 .arg(s.uploadDone)
                 .arg(s.uploadTotal);
  QString error = QStringLiteral("error: ") + nameOf(s.errorKind);
  if (auto failure = errorCodeOf(s.lastError)) error += dot + *failure;
  if (s.lastErrorAt) error += dot + instant(*s.lastErrorAt);
  lines << error;
  QString skew = QStringLiteral("clock skew: ");
  if (!s.clockSkew) {
    skew += QStringLiteral("unknown");
  } else {
    const qint64 us = s.clockSkew->count();
    // The sign comes from the microseconds, since the whole seconds can lose it: -400,000 µs reads
    // -0s and -1,500,000 µs reads -1s.
    skew += (us < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::llabs(us) / 1000000) +
            QLatin1Char('s');
  }
  lines << skew;
  if (requests)
    lines << QStringLiteral("requests: push %1 · pull %2 · since %3")
                 .arg(requests->writes)
                 .arg(requests->reads)
                 .arg(instant(requests->since));
  for (auto it = s.pullRefused.cbegin(); it != s.pullRefused.cend(); ++it)
    lines << QStringLiteral("pull refused: ") + it.key() + dot + it.value();
  // A creation time at the epoch itself prints as a dash rather than a 1970 date.
  for (const OutboxProblem& p : problems)
    lines << QStringLiteral("outbox: %1 %2 %3 · attempts %4 · %5")
                 .arg(p.state, p.remoteTable, p.rowId)
                 .arg(p.attempts)
                 .arg(p.createdAt.microsecondsSinceEpoch() == 0 ? QStringLiteral("—") : instant(p.createdAt));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace qiv
