/*
 * Commits a payment request's move together with the ledger entries that belong to it. Both
 * operations first collect prepared steps from the two repositories, then queue all rows at once
 * with one local write that runs the steps' own writes. A throw from any of them stops the whole
 * unit, so request and ledger do not drift apart.
 */
#include "data/ledger/request_ledger_writer.h"

#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/sync/sync_contract.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/payment_request_rules.h"

namespace qiv {

namespace {

// The batch is queued under the ledger's name, while each queued row also carries its own table,
// as the request row does.
const QString kLedger = QString::fromLatin1(LedgerRepository::kRemoteTable);

}  // namespace

QCoro::Task<> RequestLedgerWriter::receive(Receipt receipt) {
  std::vector<QueuedUpsert> rows;
  std::vector<LocalWrite> writes;
  QStringList newIds;
  // The reversal is optional and comes before the payment; rows and writes keep that order.
  for (const auto& entry : {receipt.strayReversal, std::optional(receipt.payment)}) {
    if (!entry) continue;
    auto step = ledger_.prepareAdd(*entry);
    rows.push_back(std::move(step.upsert));
    writes.push_back(std::move(step.write));
    newIds.append(entry->id);
  }
  auto request = requests_.prepareMove(receipt.received, receipt.fromStatus);
  rows.push_back(request.upsert);
  co_await sync_.enqueueUpserts(kLedger, std::move(rows),
                                [writes = std::move(writes), request = std::move(request.write),
                                 id = receipt.received.id, from = receipt.fromStatus, newIds](Connection& c) {
                                  // Read again in the unit: a request received or cancelled on another
                                  // device, or a payment of it pulled, since the caller read it is not paid twice.
                                  const auto stored =
                                      c.selectOne<PaymentRequestsTable>(QStringLiteral("WHERE id = ?"), {id});
                                  if (!stored || stored->deleted || stored->status != from)
                                    throw PaymentRequestChanged(id);
                                  // The status alone is not enough: a payment can be pulled before
                                  // the request row that goes with it. An entry id already in the
                                  // ledger shows that.
                                  for (const QString& entryId : newIds)
                                    if (c.selectOne<LedgerEntriesTable>(QStringLiteral("WHERE id = ?"), {entryId}))
                                      throw PaymentRequestChanged(id);
                                  // Runs only after both checks above have passed, with the ledger
                                  // entries ahead of the request that refers to the payment.
                                  for (const LocalWrite& w : writes) w(c);
                                  request(c);
                                });
}

QCoro::Task<> RequestLedgerWriter::takeBack(PaymentRequest reopened, std::optional<QString> voidEntryId,
                                            std::optional<LedgerEntry> reversal) {
  std::optional<OfflineLedgerRepository::Step> entry;
  // Voiding wins when both a void id and a reversal are given. For an entry that is missing or
  // already voided prepareVoid yields none, and only the request is moved.
  if (voidEntryId) entry = co_await ledger_.prepareVoid(*voidEntryId);
  else if (reversal) entry = ledger_.prepareAdd(*reversal);
  auto request = requests_.prepareMove(reopened, kRequestPaid);
  std::vector<QueuedUpsert> rows;
  LocalWrite ledgerWrite;
  if (entry) {
    rows.push_back(entry->upsert);
    ledgerWrite = std::move(entry->write);
  }
  rows.push_back(request.upsert);
  co_await sync_.enqueueUpserts(
      kLedger, std::move(rows),
      [ledgerWrite = std::move(ledgerWrite), request = std::move(request.write)](Connection& c) {
        // Empty when there was no ledger step, and calling an empty function would throw.
        if (ledgerWrite) ledgerWrite(c);
        request(c);
      });
}

}  // namespace qiv
