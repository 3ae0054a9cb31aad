#pragma once

#include "core/utils/date_time.h"
#include "core/utils/slices_on_cores.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/patient.h"
#include "domain/patients/file_numbers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// What a patient is found by: the folded names (first, last, preferred), the
// forms of the phone number, the digits of the national id and the keys of
// the file number. Worked out once per patient, so a keystroke is one pass of
// substring tests.
struct PatientSearchKeys {
  QString names[3];
  QStringList phones;
  QString nationalIdDigits;
  std::optional<FileNumberSearchKeys> fileKeys;

  static PatientSearchKeys of(const Patient& patient);
};

// A typed query read once: as a phone number when it is phone-shaped with at
// least 3 digits, else as words (each folded, with its digits).
struct PatientQuery {
  struct Word {
    QString folded;
    QString digits;
    FileNumberQuery fileNumber;  // of `folded`
  };
  struct Phone {
    QString digits;
    QString key;
  };
  bool matchAll = true;
  QString text;  // Latin digits, trimmed
  std::optional<Phone> phone;
  FileNumberQuery fileNumber;  // of `text`
  std::vector<Word> words;

  static PatientQuery parse(const QString& raw);
  bool matches(const PatientSearchKeys& keys) const;
};

// How well a patient matches a query typed into a picker, the query read
// once: 0 when the file number is the query's (by file-number key), 1 when a
// name equals the folded query (first and last name joined either way, first,
// last or preferred name), 2 when one starts with it, 3 otherwise.
class PickRank {
 public:
  static constexpr int kTiers = 4;
  explicit PickRank(const QString& query);
  int tierOf(const Patient& patient) const;
  // The same from the patient's keys, whose names are already folded.
  int tierOf(const Patient& patient, const PatientSearchKeys& keys) const;

 private:
  std::optional<QString> fileKey_;
  bool fileKeyIsDigits_ = false;
  QString folded_;
};

// The patient search of every patient picker and list: a query is a phone
// number, a file number or name words; punctuation alone matches everyone.
class PatientSearch {
 public:
  // The patients that match, in the given order.
  static QList<Patient> filter(const QList<Patient>& patients, const QString& query);
  static bool matches(const Patient& patient, const QString& query);
  // The same patients reordered for a picker, by PickRank's tier; each tier
  // keeps the given order, and none is removed. With a `limit` that is not
  // negative, only the first `limit` of that order.
  static QList<Patient> rankForPick(const QList<Patient>& patients, const QString& query, qsizetype limit = -1);
  // The parsed query; the last one is kept, so that the per-patient calls
  // of one keystroke share one parse.
  static const PatientQuery& parsed(const QString& raw);
};

// Live patients with their search keys, in list order: built once after a
// change of the register, then every keystroke works on memory alone and
// stops as soon as the page it was asked for is full.
// The first page of a picker over all the matches of a query: by pick tier,
// patients on the list (active or inactive) before the rest within a tier,
// each group in the order read; with the number of matches that are not
// archived (the "all" segment), which is what a "Show all" offers.
struct PatientPick {
  QList<Patient> rows;
  qsizetype notArchived = 0;

  // From matches already found.
  static PatientPick of(const QList<Patient>& matches, const QString& query, qsizetype limit);
};

// A page of the matches of a query read from a place of the roster on: the
// places of the matches in roster order, and the place the next page is read
// from (the roster's size once none remain).
struct PatientRosterPage {
  std::vector<qsizetype> rows;
  qsizetype next = 0;
};

class PatientRoster {
 public:
  PatientRoster() = default;
  explicit PatientRoster(QList<Patient> patients);

  const QList<Patient>& patients() const { return patients_; }
  // Each patient's id, in roster order: made with the keys, off the page's
  // thread, so that a list of every patient takes them without a pass over
  // tens of thousands of records.
  const QStringList& ids() const { return ids_; }
  qsizetype size() const { return patients_.size(); }
  // The matching patients in roster order; only the first `limit` when it is
  // not negative.
  QList<Patient> search(const QString& query, qsizetype limit = -1) const;
  // Where every match stands in patients(), in roster order: for a caller
  // that keeps only some of them, so that no other patient is copied.
  std::vector<qsizetype> searchRows(const QString& query) const;
  // The first `limit` matches at or after place `from`: a list shown a page
  // at a time reads no further than it shows, and goes on where it stopped.
  PatientRosterPage searchPage(const QString& query, qsizetype from, qsizetype limit) const;
  // The picker's first `limit` rows and the count of every match, over the
  // keys alone: only the rows shown are copied.
  PatientPick pick(const QString& query, qsizetype limit) const;

 private:
  // Calls visit(i) for each patient of [from, to) that the query matches, in
  // roster order, until visit returns false.
  template <typename Visit>
  void eachMatchIn(const PatientQuery& query, qsizetype from, qsizetype to, Visit visit) const;

  QList<Patient> patients_;
  QStringList ids_;
  std::vector<PatientSearchKeys> keys_;
  // Every patient's folded names and file-number forms end to end, each text
  // closed by a gap unit: one pass over it finds the few patients a name word
  // can match, and only those are tested whole.
  QString texts_;
  std::vector<qsizetype> textsStart_;  // where patient i's texts start; one more for the end
};

// The alphabetical order of patient lists: last name, then first name (by
// their collation keys), then id.
struct PatientOrder {
  static QList<Patient> sorted(QList<Patient> patients);
  // Where each of `items` (patients, or anything with their last name, first
  // name and id) stands in that order: the list's i-th is items[order[i]].
  // A large register is then put in order as it is built, never moved twice.
  template <typename Items>
  static std::vector<qsizetype> order(const Items& items) {
    std::vector<Keyed> keyed(size_t(items.size()));
    // The collation keys are most of the cost: a large register's are made
    // side by side, each item read only.
    forEachSliceOnCores(qsizetype(items.size()), kSlice, [&items, &keyed](qsizetype from, qsizetype to) {
      for (qsizetype i = from; i < to; ++i) {
        const auto& item = items[i];
        keyed[size_t(i)] = {collationKey(item.lastName), collationKey(item.firstName), &item.id, i};
      }
    });
    return order(std::move(keyed));
  }

 private:
  static constexpr qsizetype kSlice = 2048;
  struct Keyed {
    QString last;
    QString first;
    const QString* id = nullptr;
    qsizetype index = 0;
  };
  static std::vector<qsizetype> order(std::vector<Keyed> keyed);
};

struct PatientSegments {
  // New: no completed visit, and an upcoming visit or a file at most 14 days old.
  static bool isNewPatient(const DateTime& createdAt, bool hasCompletedVisit, bool hasUpcomingVisit,
                           const DateTime& now);
};

}  // namespace qiv
