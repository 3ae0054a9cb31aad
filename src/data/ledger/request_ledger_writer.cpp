#include "data/ledger/request_ledger_writer.h"

#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/sync/sync_contract.h"
#include "domain/charting/plan_ports.h"

namespace qiv {

namespace {

const QString kLedger = QString::fromLatin1(LedgerRepository::kRemoteTable);

}  // namespace

QCoro::Task<> RequestLedgerWriter::receive(PaymentRequest received, LedgerEntry payment) {
  auto entry = ledger_.prepareAdd(payment);
  auto request = requests_.prepareSave(received);
  co_await sync_.enqueueUpserts(kLedger, {entry.upsert, request.upsert},
                                [entry = std::move(entry.write), request = std::move(request.write)](Connection& c) {
                                  entry(c);
                                  request(c);
                                });
}

QCoro::Task<> RequestLedgerWriter::takeBack(PaymentRequest reopened, std::optional<QString> voidEntryId,
                                            std::optional<LedgerEntry> reversal) {
  std::optional<OfflineLedgerRepository::Step> entry;
  if (voidEntryId) entry = co_await ledger_.prepareVoid(*voidEntryId);
  else if (reversal) entry = ledger_.prepareAdd(*reversal);
  auto request = requests_.prepareSave(reopened);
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
        if (ledgerWrite) ledgerWrite(c);
        request(c);
      });
}

}  // namespace qiv
