#include "data/analytics/aging_feed.h"

#include "data/analytics/analytics_sql.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/patients/patient_records.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <vector>

namespace qiv {

namespace {

Money deltaOf(const AgingRow& row) { return row.type == u"Charge" ? row.amount : -row.amount; }

QList<ArLedgerEntry> withoutPairs(const QList<AgingRow>& rows, const std::function<bool(const QString&)>& keepPatient) {
  const QSet<QString> pairs = AgingFeed::reversedPairIds(rows);
  QList<ArLedgerEntry> out;
  out.reserve(rows.size());
  for (const AgingRow& row : rows) {
    if (pairs.contains(row.id) || (keepPatient && !keepPatient(row.patientId))) continue;
    out.append({row.patientId, row.type, row.amount, row.date});
  }
  return out;
}

}  // namespace

namespace {

// Only reversals and the entries they name can pair, and they are few:
// their ids and row numbers come from the id index alone (a deleted
// reversal only names an entry that then pairs with nothing; a deleted
// entry never meets a pass over the live rows), so such a pass looks at no
// entry's id, only at its row number. Fetching their rows through the index
// instead read a table page at random for each. By row number.
std::vector<std::pair<qint64, QString>> namedRowIds(Connection& c) {
  std::vector<std::pair<qint64, QString>> namedIds;
  const auto collect = [&namedIds](const ResultRow& r) { namedIds.emplace_back(r.integer(0), r.text(1)); };
  const QString reversals = QStringLiteral("FROM ledger_entries WHERE id >= 'rev-' AND id < 'rev.'");
  c.query(QStringLiteral("SELECT rowid, id ") + reversals, {}, collect);
  c.query(QStringLiteral("SELECT rowid, id FROM ledger_entries WHERE id IN (SELECT substr(id, 5) %1)").arg(reversals),
          {}, collect);
  std::sort(namedIds.begin(), namedIds.end());
  namedIds.erase(std::unique(namedIds.begin(), namedIds.end()), namedIds.end());
  return namedIds;
}

// One pass over the live ledger rows, as the feed and the owed sums read it.
struct LedgerRead {
  struct Row {
    qsizetype patient;
    qsizetype type;
    Money amount;
    DateTime date;
    qsizetype named;  // place in `named`, or -1
  };
  analytics_sql::SharedTexts patients, types;
  std::vector<Row> rows;  // only when asked for
  // The live rows of kept patients among reversals and the entries they
  // name, with their ids, in stored order.
  QList<AgingRow> named;
  std::vector<qsizetype> namedPatients;  // the patient number of each
  std::vector<char> namedPaired;         // whether each cancels out with its pair
  std::vector<Money> balances;           // by patient number, over every live row, reversal pairs too
  // Owing live, non-demo patients by their ids' bytes, as the store compares
  // them; and where each patient number stands among them (-1: not owing).
  std::vector<qsizetype> owing;
  std::vector<qsizetype> place;
};

LedgerRead readLedger(Connection& c, bool withRows) {
  using namespace analytics_sql;
  LedgerRead read;
  QSet<QString> live;
  c.query(QStringLiteral("SELECT id FROM patients WHERE deleted = 0 AND %1").arg(notDemo(QStringLiteral("id"))), {},
          [&live](const ResultRow& r) { live.insert(r.text(0)); });
  const std::vector<std::pair<qint64, QString>> namedIds = namedRowIds(c);
  // One pass over the table in its own order: led through the patient index,
  // the same read fetched its rows in random order, each page decrypted
  // again.
  std::vector<char> kept;    // by patient number: a live, non-demo patient
  std::vector<char> charge;  // by type number: a "Charge"
  size_t nextNamed = 0;
  c.query(QStringLiteral("SELECT rowid, patient_id, type, amount, date FROM ledger_entries WHERE deleted = 0 "
                         "ORDER BY rowid"),
          {}, [&](const ResultRow& r) {
            const qsizetype patient = read.patients.numberOf(r.utf8(1));
            if (patient == qsizetype(kept.size())) {
              kept.push_back(live.contains(read.patients.text(patient)) ? 1 : 0);
              read.balances.emplace_back();
            }
            if (!kept[size_t(patient)]) return;
            const qsizetype type = read.types.numberOf(r.utf8(2));
            if (type == qsizetype(charge.size())) charge.push_back(read.types.text(type) == u"Charge" ? 1 : 0);
            const Money amount = Money::fromReal(r.real(3));
            read.balances[size_t(patient)] += charge[size_t(type)] ? amount : -amount;
            const qint64 rowId = r.integer(0);
            while (nextNamed < namedIds.size() && namedIds[nextNamed].first < rowId) ++nextNamed;
            const bool isNamed = nextNamed < namedIds.size() && namedIds[nextNamed].first == rowId;
            const DateTime date = withRows || isNamed ? instantAt(r, 4) : DateTime();
            if (isNamed) {
              read.named.append(
                  {namedIds[nextNamed].second, read.patients.text(patient), read.types.text(type), amount, date});
              read.namedPatients.push_back(patient);
            }
            if (withRows) read.rows.push_back({patient, type, amount, date, isNamed ? read.named.size() - 1 : -1});
          });
  for (qsizetype p = 0; p < qsizetype(read.balances.size()); ++p)
    if (kept[size_t(p)] && read.balances[size_t(p)] > Money()) read.owing.push_back(p);
  std::sort(read.owing.begin(), read.owing.end(),
            [&read](qsizetype a, qsizetype b) { return read.patients.bytes(a) < read.patients.bytes(b); });
  read.place.assign(read.balances.size(), -1);
  for (qsizetype i = 0; i < qsizetype(read.owing.size()); ++i) read.place[size_t(read.owing[size_t(i)])] = i;
  // Pairs are sought among the owing patients' rows only, as the feed holds them.
  QList<AgingRow> owingNamed;
  for (qsizetype i = 0; i < read.named.size(); ++i)
    if (read.place[size_t(read.namedPatients[size_t(i)])] >= 0) owingNamed.append(read.named[i]);
  const QSet<QString> pairs = AgingFeed::reversedPairIds(owingNamed);
  read.namedPaired.reserve(size_t(read.named.size()));
  for (qsizetype i = 0; i < read.named.size(); ++i)
    read.namedPaired.push_back(read.place[size_t(read.namedPatients[size_t(i)])] >= 0 &&
                               pairs.contains(read.named[i].id));
  return read;
}

// The feed's rows of each owing patient in reading order, so ties keep
// their places: patient i's rows are order[start[i]..start[i + 1]).
struct FeedOrder {
  std::vector<qsizetype> start;
  std::vector<qsizetype> order;
};

FeedOrder feedOrder(const LedgerRead& read) {
  // Counted first, then each row put at its patient's next free place.
  FeedOrder f;
  f.start.assign(read.owing.size() + 1, 0);
  const auto keeps = [&read](const LedgerRead::Row& row) {
    return read.place[size_t(row.patient)] >= 0 && !(row.named >= 0 && read.namedPaired[size_t(row.named)]);
  };
  for (const LedgerRead::Row& row : read.rows)
    if (keeps(row)) ++f.start[size_t(read.place[size_t(row.patient)]) + 1];
  for (size_t i = 1; i < f.start.size(); ++i) f.start[i] += f.start[i - 1];
  std::vector<qsizetype> next(f.start.begin(), f.start.end() - 1);
  f.order.resize(size_t(f.start.back()));
  for (qsizetype i = 0; i < qsizetype(read.rows.size()); ++i) {
    const LedgerRead::Row& row = read.rows[size_t(i)];
    if (keeps(row)) f.order[size_t(next[size_t(read.place[size_t(row.patient)])]++)] = i;
  }
  return f;
}

}  // namespace

namespace {

// Whether a row number is among a few sorted ones, asked of every row of a
// pass: a bit for each row number's low bits answers most rows at once, a
// search of the sorted numbers the rest.
class RowNumbers {
 public:
  explicit RowNumbers(const std::vector<std::pair<qint64, QString>>& sorted) {
    numbers_.reserve(sorted.size());
    for (const auto& entry : sorted) numbers_.push_back(entry.first);
    size_t bits = 64;
    while (bits < numbers_.size() * 64) bits *= 2;
    mask_ = bits - 1;
    bits_.assign(bits / 64, 0);
    for (qint64 n : numbers_) bits_[(quint64(n) & mask_) / 64] |= quint64(1) << (quint64(n) & 63);
  }
  // The place of `number` among them, or -1.
  qsizetype find(qint64 number) const {
    if (!(bits_[(quint64(number) & mask_) / 64] & quint64(1) << (quint64(number) & 63))) return -1;
    const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
    return at != numbers_.end() && *at == number ? qsizetype(at - numbers_.begin()) : -1;
  }

 private:
  std::vector<qint64> numbers_;
  std::vector<quint64> bits_;
  quint64 mask_ = 0;
};

// A debtor's sums as the aged read keeps them, by patient number.
struct DebtTally {
  std::array<Money, 4> debts;  // charges of at least 0, by ArBucket
  Money credit;                // what pays them: other entries, and negative charges' sizes
  bool inCents = true;         // every amount a whole number of cents
  bool owing = false;          // live, non-demo, with a balance above zero

  // `amount` of an entry; its negative takes the entry out again.
  void add(bool charge, Money amount, ArBucket bucket, bool takeOut = false) {
    const Money signedAmount = takeOut ? -amount : amount;
    if (charge && !amount.isNegative()) debts[size_t(bucket)] += signedAmount;
    else credit += charge ? -signedAmount : signedAmount;
  }
  Money balance() const { return debts[0] + debts[1] + debts[2] + debts[3] - credit; }
  // Whether the buckets can be paid down whole: with whole cents no residue
  // is dropped as half a cent or less, and a credit of at least 0 ages no
  // debit, so credit paying the oldest buckets first pays the oldest debts.
  bool paysDownByBucket() const { return inCents && !credit.isNegative(); }
};

}  // namespace

QList<AgedDebtor> AgingFeed::agedDebtorsWith(Connection& c, const DateTime& asOf) {
  using namespace analytics_sql;
  const std::vector<std::pair<qint64, QString>> namedIds = namedRowIds(c);
  const RowNumbers namedNumbers(namedIds);
  // The pass makes no entries: a row is its patient's number, whether it is
  // a charge, its amount and its date, side by side in one flat array. Each
  // patient's sums by age are made as the rows come, and entries only for
  // the rare debtor whose debts are worked out one by one.
  struct Row {
    qint32 patient;
    bool charge;
    bool paired = false;
    Money amount;
    qint64 seconds;
  };
  SharedTexts patients;
  std::vector<DebtTally> tallies;
  std::vector<Row> rows;
  QList<AgingRow> named;
  std::vector<size_t> namedRows;  // the row of each
  // By patient, from the live ledger's index of what aging reads: each
  // patient's rows come side by side, so a patient is looked up once, not
  // on every row, and the read is of that narrow index, not of the table.
  QByteArrayView patientBytes;  // the current patient's, as the patients keep them
  qsizetype patient = -1;
  c.query(QStringLiteral("SELECT rowid, patient_id, type, amount, date FROM ledger_entries WHERE deleted = 0 "
                         "ORDER BY patient_id"),
          {}, [&](const ResultRow& r) {
            const QByteArrayView patientId = r.utf8(1);
            if (patient < 0 || patientId != patientBytes) {
              patient = patients.numberOf(patientId);
              patientBytes = patients.bytes(patient);
              if (patient == qsizetype(tallies.size())) tallies.emplace_back();
            }
            const bool charge = r.utf8(2) == "Charge";
            const Money amount = Money::fromReal(r.real(3));
            const qint64 seconds = r.integer(4);
            DebtTally& tally = tallies[size_t(patient)];
            tally.inCents = tally.inCents && amount.units() % (Money::kUnitsPerWhole / 100) == 0;
            tally.add(charge, amount, arBucketOf(DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000), asOf));
            if (const qsizetype at = namedNumbers.find(r.integer(0)); at >= 0) {
              named.append({namedIds[size_t(at)].second, patients.text(patient), r.text(2), amount,
                            DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000)});
              namedRows.push_back(rows.size());
            }
            rows.push_back({qint32(patient), charge, false, amount, seconds});
          });
  // Names are made for the debtors alone, in the pass that finds who is
  // live: one read of the patients in their own order, not a lookup each.
  std::vector<QString> names(tallies.size());
  c.query(QStringLiteral("SELECT id, first_name, last_name FROM patients WHERE deleted = 0 AND %1")
              .arg(notDemo(QStringLiteral("id"))),
          {}, [&](const ResultRow& r) {
            const qsizetype patient = patients.find(r.utf8(0));
            if (patient < 0 || tallies[size_t(patient)].balance() <= Money()) return;
            tallies[size_t(patient)].owing = true;
            // Joined as bytes: one string made per debtor.
            QVarLengthArray<char, 128> name;
            name.append(r.utf8(1).data(), r.utf8(1).size());
            name.append(' ');
            name.append(r.utf8(2).data(), r.utf8(2).size());
            names[size_t(patient)] = QString::fromUtf8(name.constData(), name.size()).trimmed();
          });
  // Pairs are sought among the debtors' rows only, as the feed holds them,
  // and taken out of their sums.
  QList<AgingRow> owingNamed;
  std::vector<size_t> owingNamedRows;
  for (qsizetype i = 0; i < named.size(); ++i) {
    if (!tallies[size_t(rows[namedRows[size_t(i)]].patient)].owing) continue;
    owingNamed.append(named[i]);
    owingNamedRows.push_back(namedRows[size_t(i)]);
  }
  const QSet<QString> pairs = reversedPairIds(owingNamed);
  for (qsizetype i = 0; i < owingNamed.size(); ++i) {
    if (!pairs.contains(owingNamed[i].id)) continue;
    Row& row = rows[owingNamedRows[size_t(i)]];
    row.paired = true;
    tallies[size_t(row.patient)].add(row.charge, row.amount, arBucketOf(owingNamed[i].date, asOf), true);
  }
  // The others' debts are aged one by one (a book puts them in date order).
  QHash<qint32, ArPatientBook> books;
  for (const Row& row : rows) {
    const DebtTally& tally = tallies[size_t(row.patient)];
    if (tally.owing && !tally.paysDownByBucket() && !row.paired)
      books[row.patient].add(row.charge, row.amount, DateTime::fromMicrosecondsSinceEpoch(row.seconds * 1'000'000));
  }
  std::vector<qsizetype> owing;
  for (qsizetype p = 0; p < qsizetype(tallies.size()); ++p)
    if (tallies[size_t(p)].owing) owing.push_back(p);
  QList<AgedDebtor> out;
  out.reserve(qsizetype(owing.size()));
  for (qsizetype p : owing) {
    DebtTally& tally = tallies[size_t(p)];
    ArBuckets buckets;
    if (tally.paysDownByBucket()) {
      Money credit = tally.credit;
      for (size_t b = tally.debts.size(); b-- > 0;) {
        const Money paid = std::min(credit, tally.debts[b]);
        tally.debts[b] -= paid;
        credit -= paid;
      }
      buckets = {tally.debts[0], tally.debts[1], tally.debts[2], tally.debts[3]};
    } else {
      QList<ArResidue> residues;
      books[qint32(p)].closeInto(patients.text(p), asOf, residues);
      for (const ArResidue& residue : residues) buckets.add(arBucketOf(residue.days), residue.amount);
    }
    if (buckets.total() > kHalfCent) out.append({patients.text(p), names[size_t(p)], buckets});
  }
  return out;
}

QCoro::Task<QList<AgedDebtor>> AgingFeed::agedDebtors(Database& database, DateTime asOf) {
  co_return co_await database.run([asOf](Connection& c) { return agedDebtorsWith(c, asOf); });
}

QList<ArLedgerEntry> AgingFeed::agingFeedWith(Connection& c) {
  const LedgerRead read = readLedger(c, true);
  const FeedOrder f = feedOrder(read);
  QList<ArLedgerEntry> out;
  out.reserve(qsizetype(f.order.size()));
  for (qsizetype i : f.order) {
    const LedgerRead::Row& row = read.rows[size_t(i)];
    out.append({read.patients.text(row.patient), read.types.text(row.type), row.amount, row.date});
  }
  return out;
}

QList<ArResidue> AgingFeed::residuesWith(Connection& c, const DateTime& asOf) {
  const LedgerRead read = readLedger(c, true);
  const FeedOrder f = feedOrder(read);
  std::vector<char> charge;
  for (qsizetype t = 0; t < read.types.size(); ++t) charge.push_back(read.types.text(t) == u"Charge" ? 1 : 0);
  QList<ArResidue> out;
  ArPatientBook book;
  for (size_t p = 0; p < read.owing.size(); ++p) {
    for (qsizetype k = f.start[p]; k < f.start[p + 1]; ++k) {
      const LedgerRead::Row& row = read.rows[size_t(f.order[size_t(k)])];
      book.add(charge[size_t(row.type)], row.amount, row.date);
    }
    book.closeInto(read.patients.text(read.owing[p]), asOf, out);
  }
  return out;
}

QCoro::Task<QList<ArResidue>> AgingFeed::residues(Database& database, DateTime asOf) {
  co_return co_await database.run([asOf](Connection& c) { return residuesWith(c, asOf); });
}

QList<AgingOwed> AgingFeed::owedWith(Connection& c) {
  const LedgerRead read = readLedger(c, false);
  // The feed's entries of a patient add up to the balance less its pairs.
  std::vector<Money> sums;
  sums.reserve(read.owing.size());
  for (qsizetype p : read.owing) sums.push_back(read.balances[size_t(p)]);
  for (qsizetype i = 0; i < read.named.size(); ++i)
    if (read.namedPaired[size_t(i)])
      sums[size_t(read.place[size_t(read.namedPatients[size_t(i)])])] -= deltaOf(read.named[i]);
  QList<AgingOwed> out;
  out.reserve(qsizetype(read.owing.size()));
  for (size_t i = 0; i < read.owing.size(); ++i) out.append({read.patients.text(read.owing[i]), sums[i]});
  return out;
}

QCoro::Task<QList<AgingOwed>> AgingFeed::owed(Database& database) {
  co_return co_await database.run([](Connection& c) { return owedWith(c); });
}

QCoro::Task<QList<ArLedgerEntry>> AgingFeed::agingFeed(Database& database) {
  co_return co_await database.run([](Connection& c) { return agingFeedWith(c); });
}

QList<ArLedgerEntry> AgingFeed::agingEntries(const QList<AgingRow>& rows,
                                             const std::function<bool(const QString& patientId)>& keepPatient) {
  return withoutPairs(rows, [&keepPatient](const QString& patientId) {
    return !isDemoId(patientId) && (!keepPatient || keepPatient(patientId));
  });
}

QSet<QString> AgingFeed::reversedPairIds(const QList<AgingRow>& rows) {
  return qiv::reversedPairIds(rows, deltaOf, [](const AgingRow& row) { return row.id; });
}

QSet<QString> AgingFeed::reversedIds(const QStringList& ids) {
  QSet<QString> out;
  for (const QString& id : ids)
    if (id.startsWith(u"rev-")) out.insert(id.mid(4));
  return out;
}

}  // namespace qiv
