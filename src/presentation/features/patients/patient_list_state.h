#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/patient.h"
#include "domain/patients/patient_derived_states.h"
#include "domain/patients/patient_search.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class Database;
class PatientRepository;
class PatientTagRepository;

// The list's segments, in the order of the chips and the counts.
enum class PatientSegment { all, active, recallDue, inTreatment, inactive, archived, leads };
inline constexpr int kPatientSegmentCount = 7;

// The one status a patient's row shows, first that applies.
enum class PatientDisplayStatus { active, newPatient, recallDue, inTreatment, inactive, archived, nonPatient };

// A live online booking request not yet tied to a patient.
struct PatientLead {
  QString requestId;
  QString displayName;
  QString reason;
  QString contact;
  std::optional<DateTime> preferredDate;
  bool operator==(const PatientLead&) const = default;
};

struct PatientListSegments {
  // Whether the patient belongs to the segment (its status normalised first).
  static bool matches(PatientSegment segment, const Patient& patient, bool inTreatment, bool recallDue);
  static PatientDisplayStatus displayStatus(const Patient& patient, const PatientDerivedStates& derived);
};

// Where the list's derived data comes from. Each part may be absent: the
// list then shows no derived states or no leads.
struct PatientListSources {
  std::function<QCoro::Task<PatientDerivedStates>()> derivedStates;
  std::function<QCoro::Task<QList<PatientLead>>()> leads;
  // Writes to these tables of this store re-read the derived data (debounced).
  Database* database = nullptr;
  QSet<QString> watchedTables{QStringLiteral("appointments"), QStringLiteral("appointment_requests"),
                              QStringLiteral("reminders"), QStringLiteral("treatment_plans"),
                              QStringLiteral("patient_tags")};
};

// The patients a list shows: the roster it was drawn from, shared and never
// copied, and where each listed patient stands in it. A keystroke over a
// large roster then costs the positions of its matches, not their records.
class PatientListRows {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Patient;
    using difference_type = qsizetype;
    using pointer = const Patient*;
    using reference = const Patient&;
    const_iterator() = default;
    const_iterator(const PatientListRows* rows, qsizetype at) : rows_(rows), at_(at) {}
    const Patient& operator*() const { return (*rows_)[at_]; }
    const Patient* operator->() const { return &(*rows_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    const PatientListRows* rows_ = nullptr;
    qsizetype at_ = 0;
  };

  PatientListRows() = default;
  // Every patient of the roster, in its order. `ids` are the roster's, in its order.
  static PatientListRows all(QList<Patient> roster, QStringList ids);
  // The patients at these places of the roster, in this order.
  static PatientListRows at(QList<Patient> roster, QStringList ids, QList<qsizetype> places);

  qsizetype size() const { return everyone_ ? roster_.size() : places_.size(); }
  bool isEmpty() const { return size() == 0; }
  const Patient& operator[](qsizetype i) const { return roster_[everyone_ ? i : places_[i]]; }
  const Patient& first() const { return (*this)[0]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // The roster drawn from, and where the list's i-th patient stands in it.
  const QList<Patient>& roster() const { return roster_; }
  qsizetype placeOf(qsizetype i) const { return everyone_ ? i : places_[i]; }
  // The listed patients' ids, in the list's order: every patient's shared
  // with the roster, never copied one by one.
  QStringList ids() const;

 private:
  QList<Patient> roster_;
  QStringList rosterIds_;
  QList<qsizetype> places_;
  bool everyone_ = false;
};

struct PatientListState {
  enum class Kind { initial, loading, error, loaded };
  Kind kind = Kind::initial;
  std::exception_ptr error;

  PatientListRows patients;
  QList<PatientLead> leads;
  PatientSegment segment = PatientSegment::all;
  PatientDerivedStates derived;
  // Each roster patient's status as the list shows it, by roster place (of
  // patients.roster()): worked out once per roster and derived data, not per
  // row each time the list is shown.
  QList<PatientDisplayStatus> displayByPlace;
  std::array<int, kPatientSegmentCount> counts{};
  QHash<QString, QList<PatientTag>> tagsByPatient;
  QStringList tagLabels;
  std::optional<QString> tagFilter;
  int archivedMatches = 0;

  int count(PatientSegment s) const { return counts[int(s)]; }
};

// The patient list's state holder: a live copy of the roster, the derived
// states, leads and tags re-read on each roster change or (debounced) write
// to a related table, and the search, segment and tag filter applied in
// memory with no database work per keystroke.
class PatientListBloc : public QObject {
  Q_OBJECT
 public:
  using State = PatientListState;
  static constexpr int kDebounceMs = 300;

  PatientListBloc(QString initialQuery, PatientRepository& patients, PatientTagRepository& tags,
                  PatientListSources sources = {}, QObject* parent = nullptr);
  ~PatientListBloc() override;

  const State& state() const { return state_; }
  const QString& searchText() const { return search_; }
  // A re-read of the derived states waits for a related table's writes to go quiet.
  bool reloadPending() const { return debounce_.isActive(); }

  void loadPatients();
  void searchPatients(const QString& query);
  void showSearchResults(const QString& query);
  void setSegment(PatientSegment segment);
  void setTagFilter(const std::optional<QString>& label);
  void close();

 Q_SIGNALS:
  void stateChanged(const qiv::PatientListState& state);

 private:
  void rosterChanged(std::optional<std::shared_ptr<const PatientRoster>> roster);
  // What each roster patient's segments are tested on, worked out when the
  // roster or the derived states change, never on a keystroke.
  void markRoster();
  QCoro::Task<> reread(quint64 sequence);
  void emitLoaded();
  void emitState(State next);

  PatientRepository& patients_;
  PatientTagRepository& tags_;
  PatientListSources sources_;

  // The repository's roster, shared: read and keyed off the page's thread.
  std::shared_ptr<const PatientRoster> roster_ = std::make_shared<const PatientRoster>();
  bool rosterReceived_ = false;
  // By roster place: the status (a StatusMark) and the derived flags.
  struct RosterMark {
    quint8 status = 0;
    bool inTreatment = false;
    bool recallDue = false;
  };
  std::vector<RosterMark> marks_;
  QList<PatientDisplayStatus> displayByPlace_;
  // The marks are not yet of this roster and these derived states.
  bool marksStale_ = false;
  // The first roster's derived data, tags and leads are read beside the
  // roster itself (started with it, on the database thread right after it),
  // so the first list waits for the longer of the two, not for both in turn.
  enum class FirstRead { none, reading, read };
  FirstRead firstRead_ = FirstRead::none;
  PatientDerivedStates derived_;
  QList<PatientLead> leads_;
  QList<PatientTag> allTags_;
  // Of allTags_, made when they are read, not on every keystroke.
  QHash<QString, QList<PatientTag>> tagsByPatient_;
  QStringList tagLabels_;
  QString search_;
  PatientSegment segment_ = PatientSegment::all;
  std::optional<QString> tagFilter_;
  std::unique_ptr<ValueWatch<std::shared_ptr<const PatientRoster>>> rosterWatch_;
  QMetaObject::Connection signalConnection_;
  QTimer debounce_;
  // Every re-read carries the next number; one that finishes after a newer
  // one started is dropped.
  quint64 sequence_ = 0;
  bool closed_ = false;
  State state_;
};

}  // namespace qiv
