#include "data/insurance/offline_claim_repository.h"

#include "data/access/permissions.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/state_bases.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/entities/signed_content.h"
#include "domain/insurance/claim_errors.h"
#include "domain/insurance/filed_content.h"
#include "domain/insurance/insurance_codes.h"

namespace qiv {
namespace {

const QString kClaimsTable = QString::fromLatin1(ClaimRepository::kRemoteTable);
const QString kOfflineClaimRepositoryTag = QStringLiteral("Claims");
constexpr Capability kClaimRight = Capability::patientRecordsWrite;

QList<InsuranceClaim> claimsWhere(Connection& c, const QString& where, const SqlParams& params = {}) {
  QList<InsuranceClaim> out;
  for (const auto& row : c.selectRows<InsuranceClaimsTable>(
           QStringLiteral("WHERE ") + where + QStringLiteral(" ORDER BY claim_date DESC"), params))
    out.append(OfflineClaimRepository::toEntity(row));
  return out;
}

std::optional<InsuranceClaimRow> storedClaim(Connection& c, const QString& id) {
  return c.selectOne<InsuranceClaimsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// The right for the claim's patient and, for a stored claim, for the patient it is stored under.
void requireClaimRight(Connection& c, const WriteCheck& check, const QString& patientId,
                       const std::optional<InsuranceClaimRow>& stored) {
  check.requireWithinDoctorScope(c, kClaimRight, patientId);
  if (stored && stored->patientId != patientId) check.requireWithinDoctorScope(c, kClaimRight, stored->patientId);
}

// The stored claim with the content and status the screen showed.
InsuranceClaimRow shownOver(const InsuranceClaimRow& stored, const InsuranceClaim& shown) {
  InsuranceClaimRow row = stored;
  row.patientId = shown.patientId;
  row.claimDate = shown.claimDate;
  row.status = shown.status;
  row.totalAmount = shown.totalAmount;
  row.proceduresList = shown.proceduresList;
  row.payerName = shown.payerName;
  row.memberId = shown.memberId;
  row.dateOfService = shown.dateOfService;
  row.payerId = shown.payerId;
  row.insurerShare = shown.insurerShare;
  row.patientShare = shown.patientShare;
  row.referralNumber = shown.referralNumber;
  row.referralCeiling = shown.referralCeiling;
  return row;
}

bool sameFiledContent(const InsuranceClaimRow& a, const InsuranceClaimRow& b) {
  return sameFiledContent(OfflineClaimRepository::toEntity(a), OfflineClaimRepository::toEntity(b));
}

}  // namespace

struct OfflineClaimRepository::LedgerSteps {
  std::vector<QueuedUpsert> upserts;
  std::vector<LocalWrite> writes;
};

OfflineClaimRepository::OfflineClaimRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                               Permissions& permissions, OfflineLedgerRepository* ledger)
    : db_(db), sync_(sync), session_(session), permissions_(permissions), ledger_(ledger) {
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kClaimsTable, &OfflineClaimRepository::applyRemote));
}

InsuranceClaim OfflineClaimRepository::toEntity(const InsuranceClaimRow& row) {
  return InsuranceClaim{.id = row.id,
                        .patientId = row.patientId,
                        .claimDate = row.claimDate,
                        .status = row.status,
                        .totalAmount = row.totalAmount,
                        .proceduresList = row.proceduresList,
                        .payerName = row.payerName,
                        .memberId = row.memberId,
                        .dateOfService = row.dateOfService,
                        .payerId = row.payerId,
                        .insurerShare = row.insurerShare,
                        .patientShare = row.patientShare,
                        .referralNumber = row.referralNumber,
                        .referralCeiling = row.referralCeiling,
                        .leftDraft = row.leftDraft || !ClaimStatus::isEditable(row.status)};
}

QCoro::Task<QList<InsuranceClaim>> OfflineClaimRepository::getClaimsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    return claimsWhere(c, QStringLiteral("patient_id = ? AND deleted = 0"), {patientId});
  });
}

std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> OfflineClaimRepository::watchClaimsForPatient(QString patientId) {
  return std::make_unique<WatchedQuery<QList<InsuranceClaim>>>(
      db_, QSet<QString>{kClaimsTable}, [patientId](Connection& c) {
        return claimsWhere(c, QStringLiteral("patient_id = ? AND deleted = 0"), {patientId});
      });
}

QCoro::Task<QList<InsuranceClaim>> OfflineClaimRepository::getClaimsWithPayer() {
  co_return co_await db_.run(
      [](Connection& c) { return claimsWhere(c, QStringLiteral("payer_id IS NOT NULL AND deleted = 0")); });
}

QCoro::Task<QList<InsuranceClaim>> OfflineClaimRepository::getClaimsForPayer(QString payerId) {
  co_return co_await db_.run(
      [payerId](Connection& c) { return claimsWhere(c, QStringLiteral("payer_id = ? AND deleted = 0"), {payerId}); });
}

QCoro::Task<> OfflineClaimRepository::saveClaim(InsuranceClaim claim) { co_await save(std::move(claim), nullptr); }

QCoro::Task<> OfflineClaimRepository::saveClaimEdit(InsuranceClaim edited, InsuranceClaim opened) {
  co_await save(std::move(edited), &opened);
}

QCoro::Task<> OfflineClaimRepository::save(InsuranceClaim claim, const InsuranceClaim* opened) {
  sync_.assertCanWrite(kClaimsTable);
  const WriteCheck check = permissions_.writeCheck();
  const QString clinicId = session_.clinicId;
  const auto rowOf = [&clinicId](const InsuranceClaim& from, const DateTime& stamp) {
    return InsuranceClaimRow{
        .id = from.id,
        .patientId = from.patientId,
        .claimDate = from.claimDate.truncatedToSeconds(),
        .status = from.status,
        .totalAmount = from.totalAmount,
        .proceduresList = from.proceduresList,
        .payerName = from.payerName,
        .memberId = from.memberId,
        .dateOfService = from.dateOfService ? std::optional(from.dateOfService->truncatedToSeconds()) : std::nullopt,
        .payerId = from.payerId,
        .insurerShare = from.insurerShare,
        .patientShare = from.patientShare,
        .referralNumber = from.referralNumber,
        .referralCeiling = from.referralCeiling,
        .clinicId = clinicId,
        .updatedAt = stamp,
        .deleted = false};
  };
  co_await overFreshRow<InsuranceClaimsTable>(
      db_, claim.id, [&](const FreshRow<InsuranceClaimsTable>& fresh) -> QCoro::Task<> {
        const DateTime stamp = SyncClock::now().truncatedToSeconds();
        const auto& stored = fresh.row;
        InsuranceClaimRow row = rowOf(claim, stamp);
        // A stored claim's status moves only by a status move: a save never sends one.
        if (stored) row.status = stored->status;
        // A draft another desk removed since its editor opened stays removed.
        if (opened && stored && stored->deleted && ClaimStatus::isEditable(stored->status)) refuseAsRemovedElsewhere();
        // A filed claim taken off comes back as it was filed: its dates,
        // amounts and lines are what the payer was sent.
        if (stored && stored->deleted && !ClaimStatus::isEditable(stored->status)) {
          row = *stored;
          row.deleted = false;
          row.updatedAt = stamp;
        }
        Json written = row.toWire();
        // An editor's copy takes only what its member changed over the live claim
        // as stored now: another device's change of the rest stays.
        if (opened && fresh.live()) {
          InsuranceClaimRow before = rowOf(*opened, stamp);
          before.status = row.status;
          written = fresh.edit(written, before.toWire(), stored->toWire());
        }
        Json payload = written;
        if (stored) payload.erase("status");
        payload = withChangedColumns(std::move(payload), stored ? std::optional(stored->toWire()) : std::nullopt);
        const QString patientId = jsonString(written, "patient_id");
        co_await sync_.enqueueUpsert(kClaimsTable, fresh.id, std::move(payload),
                                     [check, patientId, written, fresh](Connection& c) {
                                       const auto now = storedClaim(c, fresh.id);
                                       requireClaimRight(c, check, patientId, now);
                                       // A live claim past its draft (submitted, or paid with its payment on the
                                       // ledger) is no longer edited; a deleted one comes back as it was.
                                       if (now && !now->deleted && !ClaimStatus::isEditable(now->status))
                                         throw ClaimChangedException(ClaimStatus::normalize(now->status));
                                       fresh.requireUnmoved(now);
                                       // Every column present, so a cleared field is written as cleared.
                                       InsuranceClaimsCompanion change = InsuranceClaimsCompanion::fromWire(written);
                                       if (now) change.status = now->status;
                                       c.insertOrUpdate(change);
                                     });
      });
}

QCoro::Task<OfflineClaimRepository::LedgerSteps> OfflineClaimRepository::ledgerSteps(ClaimLedgerChange change) {
  LedgerSteps steps;
  if (change.isEmpty()) co_return steps;
  if (!ledger_) throw AppException(QStringLiteral("claim ledger change without a ledger"));
  if (change.voidEntryId) {
    if (auto step = co_await ledger_->prepareVoid(*change.voidEntryId)) {
      steps.upserts.push_back(std::move(step->upsert));
      steps.writes.push_back(std::move(step->write));
    }
  }
  for (const auto& entry : {change.reversal, change.post}) {
    if (!entry) continue;
    auto step = ledger_->prepareAdd(*entry);
    steps.upserts.push_back(std::move(step.upsert));
    steps.writes.push_back(std::move(step.write));
  }
  co_return steps;
}

QCoro::Task<bool> OfflineClaimRepository::updateClaimStatus(QString id, QString status, ClaimLedgerChange ledger) {
  co_return co_await move(std::move(id), std::move(status), std::move(ledger), std::nullopt);
}

QCoro::Task<bool> OfflineClaimRepository::moveShownClaim(InsuranceClaim shown, QString status,
                                                         ClaimLedgerChange ledger) {
  QString id = shown.id;
  co_return co_await move(std::move(id), std::move(status), std::move(ledger), std::move(shown));
}

QCoro::Task<bool> OfflineClaimRepository::move(QString id, QString status, ClaimLedgerChange ledger,
                                               std::optional<InsuranceClaim> shown) {
  sync_.assertCanWrite(kClaimsTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  const auto stored = co_await db_.run([id](Connection& c) { return storedClaim(c, id); });
  if (!stored || stored->deleted) co_return false;
  // The move is made over the claim as its screen showed it: its bases are
  // that claim's, never the store's at the moment of the move.
  const InsuranceClaimRow over = shown ? shownOver(*stored, *shown) : *stored;
  InsuranceClaimRow row = over;
  row.status = status;
  row.updatedAt = stamp;
  const QString from = stored->status;
  // A claim that leaves its draft is filed as the member saw it: refused
  // here where this desk holds it changed since (a pull after the screen read
  // it), and by the server where another device changed it before that.
  const bool files = ClaimStatus::isEditable(from) && !ClaimStatus::isEditable(status);
  if (files && !sameFiledContent(over, *stored)) throw ClaimContentChanged(id);
  LedgerSteps steps = co_await ledgerSteps(std::move(ledger));
  Json move = withChangedColumns(row.toWire(), over.toWire());
  // The filing names the claim's content with its bases, so that the server
  // refuses it where another desk changed any since.
  if (files) move = withSignedContent(std::move(move), *signedTableOf(kClaimsTable));
  // Refused, the filing goes back whole: its postings, and the claim's mark
  // of having left its draft, which a reopened claim keeps.
  std::vector<QueuedUpsert> rows{{.json = std::move(move), .rowId = id, .completes = files}};
  for (auto& u : steps.upserts) rows.push_back(std::move(u));
  co_await sync_.enqueueUpserts(
      kClaimsTable, std::move(rows), [check, row, over, from, files, writes = std::move(steps.writes)](Connection& c) {
        check.requireWithinDoctorScope(c, kClaimRight, row.patientId);
        // A pull between the read above and this unit is refused the same way.
        if (files)
          if (const auto now = storedClaim(c, row.id); now && !now->deleted && !sameFiledContent(over, *now))
            throw ClaimContentChanged(row.id);
        InsuranceClaimsCompanion change;
        change.status = row.status;
        change.updatedAt = row.updatedAt;
        if (!ClaimStatus::isEditable(from) || !ClaimStatus::isEditable(row.status)) change.leftDraft = true;
        // Only the live claim of the patient whose right was checked, still in the status
        // the move is from: a pull that deleted, moved or settled it meanwhile (a Paid with
        // its payment on the ledger) wins, and nothing of the move is written.
        if (c.updateWhere(change, QStringLiteral("id = ? AND deleted = 0 AND patient_id = ? AND status = ?"),
                          {row.id, row.patientId, from}) == 0)
          throw ClaimChangedException(std::nullopt);
        for (const LocalWrite& w : writes) w(c);
      });
  co_return true;
}

QCoro::Task<> OfflineClaimRepository::deleteClaim(QString id, ClaimLedgerChange ledger) {
  sync_.assertCanWrite(kClaimsTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  const auto stored = co_await db_.run([id](Connection& c) { return storedClaim(c, id); });
  if (!stored) co_return;
  InsuranceClaimRow row = *stored;
  row.deleted = true;
  row.updatedAt = stamp;
  LedgerSteps steps = co_await ledgerSteps(std::move(ledger));
  // Made over the claim as this desk holds it, a draft or filed: a removal
  // over one filed elsewhere since is refused, and with it what it posted.
  std::vector<QueuedUpsert> rows{
      {.json = withStateBases(withChangedColumns(row.toWire(), stored->toWire()), stored->toWire()),
       .rowId = id,
       .completes = !steps.upserts.empty()}};
  for (auto& u : steps.upserts) rows.push_back(std::move(u));
  co_await sync_.enqueueUpserts(kClaimsTable, std::move(rows),
                                [check, row, writes = std::move(steps.writes)](Connection& c) {
                                  const auto now = storedClaim(c, row.id);
                                  if (!now) throw ClaimChangedException(std::nullopt);
                                  requireClaimRight(c, check, row.patientId, now);
                                  // A claim that went past its draft is part of the clinic's books, reopened
                                  // or not: taking it away is a settings-level delete.
                                  if (!ClaimStatus::isEditable(now->status) || now->leftDraft)
                                    check.require(c, Capability::clinicSettingsWrite);
                                  InsuranceClaimsCompanion change;
                                  change.deleted = true;
                                  change.updatedAt = row.updatedAt;
                                  c.updateWhere(change, QStringLiteral("id = ?"), {row.id});
                                  for (const LocalWrite& w : writes) w(c);
                                });
}

QCoro::Task<bool> OfflineClaimRepository::restoreClaim(QString id) {
  sync_.assertCanWrite(kClaimsTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime at = SyncClock::now().truncatedToSeconds();
  co_return co_await overFreshRow<InsuranceClaimsTable>(
      db_, id, [&](const FreshRow<InsuranceClaimsTable>& fresh) -> QCoro::Task<bool> {
        const auto back = fresh.restored(at);
        if (!back) co_return false;
        co_await sync_.enqueueUpsert(kClaimsTable, id, back->upload, [check, fresh, after = back->row](Connection& c) {
          const auto now = storedClaim(c, fresh.id);
          fresh.requireUnmoved(now);
          requireClaimRight(c, check, after.patientId, now);
          c.insertOrUpdate(after);
        });
        co_return true;
      });
}

void OfflineClaimRepository::applyRemote(Connection& c, const Json& row) {
  const PulledRowRules rules{kOfflineClaimRepositoryTag, QStringLiteral("claim"), {"claim_date"}};
  const auto pulled = startPulledRow<InsuranceClaimsTable>(c, row, rules);
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const auto total = pulledAmount(row, "total_amount", stored ? stored->totalAmount : 0.0, rules, pulled->id);
  if (!total) return;
  const auto insurerShare =
      pulledOptionalAmount(row, "insurer_share", stored ? stored->insurerShare : std::nullopt, rules, pulled->id);
  if (!insurerShare) return;
  const auto patientShare =
      pulledOptionalAmount(row, "patient_share", stored ? stored->patientShare : std::nullopt, rules, pulled->id);
  if (!patientShare) return;
  const auto referralCeiling =
      pulledOptionalAmount(row, "referral_ceiling", stored ? stored->referralCeiling : std::nullopt, rules, pulled->id);
  if (!referralCeiling) return;
  InsuranceClaimsCompanion change = InsuranceClaimsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), pulledDay(row, "claim_date", stored, &InsuranceClaimRow::claimDate),
      jsonString(row, "procedures_list"),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  // Stored as sent; readers normalize it.
  const QString status = jsonOptString(row, "status").value_or(stored ? stored->status : QStringLiteral("Draft"));
  change.status = status;
  if (!ClaimStatus::isEditable(status)) change.leftDraft = true;
  change.totalAmount = *total;
  change.payerName = jsonOptString(row, "payer_name");
  change.memberId = jsonOptString(row, "member_id");
  change.dateOfService = jsonOptDay(row, "date_of_service");
  change.payerId = jsonOptString(row, "payer_id");
  change.insurerShare = *insurerShare;
  change.patientShare = *patientShare;
  change.referralNumber = jsonOptString(row, "referral_number");
  change.referralCeiling = *referralCeiling;
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
