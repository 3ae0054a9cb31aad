/*
 * Sorts a failed push by exception type and refusal code, and decides how rows the server refused
 * are held and sent again. The error tests are stateless and overlap, so one refusal can satisfy
 * several of them. HeldProof depends on call order: beginPush opens a new serial, and later prove
 * and landed calls are judged against it. HeldPushBackoff takes the tally of a finished push and
 * turns repeated clinic-wide refusals into a growing wait.
 */
#include "data/sync/push_rules.h"

#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"
#include "core/utils/sync_date.h"

#include <QRegularExpression>

namespace qiv {
namespace {

const RestApiException* refusal(const std::exception& error) { return dynamic_cast<const RestApiException*>(&error); }
bool isAuthError(const std::exception& error) { return dynamic_cast<const AuthApiException*>(&error) != nullptr; }

}  // namespace

bool ignoresDuplicates(const QString& remoteTable) {
  static const QSet<QString> tables = {"audit_log", "receipt_prints", "interview_turns", "support_tickets",
                                       "support_messages"};
  return tables.contains(remoteTable);
}

bool keepsExisting(const QString& remoteTable, const QString& operation) {
  // An insert keeps the server's row on every table; other operations do so only for the tables
  // listed above.
  return operation == u"insert" || ignoresDuplicates(remoteTable);
}

Json stampedForPush(const Json& payload, const DateTime& at) {
  Json copy = payload;
  stampForPush(copy, Json(SyncDate::toIso(at)));
  return copy;
}

void stampForPush(Json& payload, const Json& atText) {
  if (!payload.is_object()) return;
  auto it = payload.find("updated_at");
  if (it != payload.end()) *it = atText;
}

bool isRejection(const std::exception& error) {
  if (isAuthError(error)) return true;
  const auto* rest = refusal(error);
  if (!rest) return false;
  const QString& code = rest->code();
  if (code == u"401" || code == u"403" || code == u"P0001" || code == u"QV426") return true;
  // "42" takes in 42501 and "23" takes in 23514, while PT409 matches nothing here, so a stale
  // write is not a rejection.
  for (const char* prefix : {"PGRST2", "PGRST3", "42", "22", "23"}) {
    if (code.startsWith(QLatin1String(prefix))) return true;
  }
  return false;
}

bool isRowValidation(const std::exception& error) {
  const auto* rest = refusal(error);
  if (!rest) return false;
  const QString& code = rest->code();
  if (code.startsWith(QLatin1String("22")) || code.startsWith(QLatin1String("23"))) return true;
  // P0001 alone is a rejection but blames the row only with exactly this message, surrounding
  // spaces aside.
  return code == u"P0001" && rest->message().trimmed() == u"provider_in_use";
}

bool isScopeRefusal(const std::exception& error) {
  const auto* rest = refusal(error);
  return rest && rest->code() == u"42501";
}

bool isStaleWrite(const std::exception& error) {
  const auto* rest = refusal(error);
  return rest && rest->code() == u"PT409";
}

bool isLineUnderRemovedRecord(const std::exception& error) {
  const auto* rest = refusal(error);
  return rest && rest->code() == u"PT409" &&
         rest->message().startsWith(QLatin1String("stale_write: the record it belongs to was removed"));
}

bool isUnnamedWholeRow(const std::exception& error) {
  const auto* rest = refusal(error);
  return rest && rest->code() == u"23514" && rest->message().startsWith(QLatin1String("unnamed_whole_row"));
}

HeldCause heldCauseOf(const std::exception& error) {
  // Row validation is tested first, so a P0001 with provider_in_use gives valueRefused instead of
  // falling through to refused.
  if (isRowValidation(error)) return HeldCause::valueRefused;
  const auto* rest = refusal(error);
  if (isScopeRefusal(error) || (rest && rest->code() == u"403")) return HeldCause::rightWithdrawn;
  if (rest && rest->code() == u"QV426") return HeldCause::updateNeeded;
  return HeldCause::refused;
}

HeldCause heldTogether(HeldCause a, HeldCause b) {
  // none is neutral, so a fold over many rows can start from it; two different real causes become
  // refused.
  if (a == HeldCause::none) return b;
  if (b == HeldCause::none || a == b) return a;
  return HeldCause::refused;
}

bool refusesWholeRequest(const std::exception& error) {
  if (isAuthError(error)) return true;
  const auto* rest = refusal(error);
  if (!rest) return false;
  const QString& code = rest->code();
  // Narrower than isRejection: codes such as 42501 or 23514 are left out, since they can concern a
  // single row of a batch.
  return code == u"401" || code == u"403" || code.startsWith(QLatin1String("PGRST2")) ||
         code.startsWith(QLatin1String("PGRST3"));
}

std::optional<QString> refusalCodeOf(const std::optional<QString>& lastError) {
  static const QString head = QStringLiteral("RestApiException(message: ");
  if (!lastError || !lastError->startsWith(head)) return std::nullopt;
  static const QRegularExpression code(QStringLiteral(", code: ([A-Za-z0-9]+), details: "),
                                       QRegularExpression::DotMatchesEverythingOption);
  const auto match = code.match(*lastError);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

bool holdsWithItsTable(const std::optional<QString>& lastError, bool proven, bool tableLanded,
                       bool tableRefusedAsScope) {
  // A text without a readable code yields nullopt, which never equals 42501, so that row is not
  // held with its table.
  return tableRefusedAsScope && !tableLanded && proven && refusalCodeOf(lastError) == QStringLiteral("42501");
}

void HeldProof::landed(const QString& table) {
  landedThisPush_ = true;
  for (auto it = proofs_.begin(); it != proofs_.end();) {
    // Besides the landed table's own proofs, this drops those from an earlier push in which
    // nothing landed. A proof made in push 3 without any landing goes when push 4 lands a row of
    // any table; one made in push 4 stays and is marked.
    const bool drop = it->table == table || (it->serial != serial_ && !it->landedInItsPush);
    if (drop) {
      it = proofs_.erase(it);
    } else {
      if (it->serial == serial_) it->landedInItsPush = true;
      ++it;
    }
  }
}

bool HeldProof::isProven(qint64 outboxId, const DateTime& now) const {
  auto it = proofs_.constFind(outboxId);
  if (it == proofs_.constEnd()) return false;
  return now.difference(it->at) < window;
}

Micros heldPushBackoff(int count) {
  if (count <= 0) return Micros(0);
  // The cap keeps the shift small however high the count climbs. Count 4 gives 1 << 3 = 8 minutes;
  // count 5 gives 16, cut to 15.
  const int exponent = std::min(count - 1, 5);
  const auto minutes = std::min<qint64>(qint64(1) << exponent, 15);
  return std::chrono::minutes(minutes);
}

void HeldPushBackoff::afterPush(const PushTally& tally, const DateTime& now) {
  // A push that attempted nothing proves nothing, so the count and the wait stay as they are.
  if (tally.attempted() == 0) return;
  if (tally.heldClinic > 0 && tally.landed == 0 && tally.heldRow == 0 && tally.failed == 0) {
    ++count_;
    until_ = now.add(heldPushBackoff(count_));
  } else {
    reset();
  }
}

bool HeldPushBackoff::waiting(const DateTime& now) const {
  if (!until_) return false;
  // No wait is set beyond 15 minutes, so a longer remainder means the clock was moved back, and
  // pushes go on.
  return now.isBefore(*until_) && until_->difference(now) <= std::chrono::minutes(15);
}

}  // namespace qiv
