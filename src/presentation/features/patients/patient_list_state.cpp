/*
 * Keeps the patient list's data and turns it into one state to draw: roster, derived states, leads
 * and tags come in, and the search, segment and tag filter are applied over them. loadPatients
 * must run first; it starts watching the roster and the first read of the rest. Later roster
 * changes, and bursts of table writes once they go quiet, pass through rosterChanged to reread,
 * which stores the results and ends in emitLoaded. Searches and filters skip reread and call
 * emitLoaded directly. The rows sent out are positions in the shared roster, so the marks, the
 * display statuses and the positions must all belong to the same roster.
 */
#include "presentation/features/patients/patient_list_state.h"

#include "core/utils/detached_task.h"
#include "core/utils/search_text.h"
#include "core/utils/slices_on_cores.h"
#include "data/local/database.h"
#include "domain/patients/patient_repository.h"

namespace qiv {

namespace {
const QString kPatientListStateTag = QStringLiteral("PatientList");
// Patients marked per slice, side by side over the cores.
constexpr qsizetype kMarkSlice = 4096;
}  // namespace

namespace {

// A normalised status, as the segments test it.
enum class StatusMark : quint8 { active, inactive, archived, nonPatient };

// Expects a normalised status. Any text it does not know comes out as active, so callers normalise
// first or, like markRoster, check again when the answer is active.
StatusMark markOf(const QString& status) {
  if (status == PatientStatus::archived) return StatusMark::archived;
  if (status == PatientStatus::inactive) return StatusMark::inactive;
  if (status == PatientStatus::nonPatient) return StatusMark::nonPatient;
  return StatusMark::active;
}

// Segments overlap: an inactive patient whose recall is due belongs to all, recallDue and inactive
// at once. Archived patients appear in their own segment only, and a nonPatient can still be found
// under all, recallDue and inTreatment. No patient belongs to leads, whose rows are not patients.
bool segmentMatches(PatientSegment segment, StatusMark status, bool inTreatment, bool recallDue) {
  const bool archived = status == StatusMark::archived;
  switch (segment) {
    case PatientSegment::all: return !archived;
    case PatientSegment::active: return status == StatusMark::active;
    case PatientSegment::recallDue: return !archived && recallDue;
    case PatientSegment::inTreatment: return !archived && inTreatment;
    case PatientSegment::inactive: return status == StatusMark::inactive;
    case PatientSegment::archived: return archived;
    case PatientSegment::leads: return false;
  }
  return false;
}

}  // namespace

PatientListRows PatientListRows::all(QList<Patient> roster, QStringList ids) {
  Q_ASSERT(ids.size() == roster.size());
  PatientListRows rows;
  rows.roster_ = std::move(roster);
  rows.rosterIds_ = std::move(ids);
  rows.everyone_ = true;
  return rows;
}

// Every place must be a valid index into the roster, since the rows look patients up by it. With
// places {4, 1} the first listed patient is the roster's fifth and the second is its second.
PatientListRows PatientListRows::at(QList<Patient> roster, QStringList ids, QList<qsizetype> places) {
  Q_ASSERT(ids.size() == roster.size());
  PatientListRows rows;
  rows.roster_ = std::move(roster);
  rows.rosterIds_ = std::move(ids);
  rows.places_ = std::move(places);
  return rows;
}

QStringList PatientListRows::ids() const {
  if (everyone_) return rosterIds_;
  QStringList out;
  out.reserve(places_.size());
  for (const qsizetype place : places_) out.append(rosterIds_[place]);
  return out;
}

bool PatientListSegments::matches(PatientSegment segment, const Patient& patient, bool inTreatment, bool recallDue) {
  return segmentMatches(segment, markOf(PatientStatus::normalize(patient.status)), inTreatment, recallDue);
}

// The stored status wins over the derived ones: an inactive patient with a recall due shows
// inactive, although the recallDue segment lists them too. markRoster repeats this order from its
// marks, so a change here has to be made there as well.
PatientDisplayStatus PatientListSegments::displayStatus(const Patient& patient, const PatientDerivedStates& derived) {
  const QString status = PatientStatus::normalize(patient.status);
  if (status == PatientStatus::archived) return PatientDisplayStatus::archived;
  if (status == PatientStatus::nonPatient) return PatientDisplayStatus::nonPatient;
  if (status == PatientStatus::inactive) return PatientDisplayStatus::inactive;
  if (derived.isRecallDue(patient.id)) return PatientDisplayStatus::recallDue;
  if (derived.isInTreatment(patient.id)) return PatientDisplayStatus::inTreatment;
  if (derived.isNew(patient.id)) return PatientDisplayStatus::newPatient;
  return PatientDisplayStatus::active;
}

PatientListBloc::PatientListBloc(QString initialQuery, PatientRepository& patients, PatientTagRepository& tags,
                                 PatientListSources sources, QObject* parent)
    : QObject(parent), patients_(patients), tags_(tags), sources_(std::move(sources)), search_(initialQuery.trimmed()) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, [this] {
    // Passing no roster means only the derived data is read again; the roster held stays.
    if (!closed_) rosterChanged(std::nullopt);
  });
}

PatientListBloc::~PatientListBloc() { close(); }

void PatientListBloc::loadPatients() {
  if (closed_) return;
  // A watch that already exists keeps delivering the roster, so a second call only reads the
  // derived data again and shows no loading state.
  if (rosterWatch_) {
    rosterChanged(std::nullopt);
    return;
  }
  State loading;
  loading.kind = State::Kind::loading;
  loading.segment = segment_;
  emitState(std::move(loading));
  rosterReceived_ = false;
  if (sources_.database) {
    disconnect(signalConnection_);
    signalConnection_ = connect(sources_.database, &Database::tablesChanged, this, [this](const QSet<QString>& t) {
      // Each write restarts the timer: with writes at 0 and 200 ms, a single re-read starts at 500
      // ms.
      if (!closed_ && t.intersects(sources_.watchedTables)) debounce_.start();
    });
  }
  rosterWatch_ = patients_.watchListedRoster();
  auto* watch = rosterWatch_.get();
  connect(watch, &ValueWatchBase::updated, this, [this, watch] {
    if (watch->value()) rosterChanged(*watch->value());
  });
  // Has to be set before the read starts and before a roster can be taken below, because
  // rosterChanged uses it to tell that the first read is already under way.
  firstRead_ = FirstRead::reading;
  startDetached(reread(++sequence_), kPatientListStateTag, QStringLiteral("read the derived data"));
  // The watch may already hold a roster when it is handed over, so that value is taken here
  // instead of waiting for an update.
  if (watch->value()) rosterChanged(*watch->value());
}

void PatientListBloc::rosterChanged(std::optional<std::shared_ptr<const PatientRoster>> roster) {
  if (!roster && !rosterReceived_) return;
  if (roster) {
    // A null roster counts as received but leaves the previous one in place, so roster_ never
    // becomes null and can be dereferenced freely.
    if (*roster) roster_ = std::move(*roster);
    rosterReceived_ = true;
    // Marked once shown: the first roster's derived states may be on their way.
    marksStale_ = true;
    if (firstRead_ != FirstRead::none) {
      // The read started beside this roster is its own: the list shows once both are in.
      if (std::exchange(firstRead_, FirstRead::none) == FirstRead::read) emitLoaded();
      return;
    }
  }
  // A later roster is shown when this read ends. A search made in the meantime already shows the
  // new roster, marked with the derived states held until then.
  startDetached(reread(++sequence_), kPatientListStateTag, QStringLiteral("re-read the derived data"));
}

QCoro::Task<> PatientListBloc::reread(quint64 sequence) {
  // The holder can be destroyed while the coroutine is suspended, so this pointer is tested after
  // a wait before any member is touched.
  QPointer<PatientListBloc> self(this);
  try {
    // Started side by side, awaited one after the other.
    std::optional<QCoro::Task<PatientDerivedStates>> derivedTask;
    if (sources_.derivedStates) derivedTask.emplace(sources_.derivedStates());
    std::optional<QCoro::Task<QList<PatientLead>>> leadsTask;
    if (sources_.leads) leadsTask.emplace(sources_.leads());
    QCoro::Task<QList<PatientTag>> tagsTask = tags_.getAllTags();

    std::optional<PatientDerivedStates> derived;
    if (derivedTask) {
      try {
        derived = co_await std::move(*derivedTask);
      } catch (...) {
        // The previous states stay.
      }
    }
    if (!self) co_return;
    std::optional<QList<PatientLead>> leads;
    if (leadsTask) {
      try {
        leads = co_await std::move(*leadsTask);
      } catch (...) {
        // The previous leads stay.
      }
    }
    if (!self) co_return;
    QList<PatientTag> tags;
    try {
      tags = co_await std::move(tagsTask);
    } catch (...) {
      // No tags shown, and a filter set is cleared below.
    }
    // Up to here the results sit in locals. From here to the emit nothing suspends, so the members
    // change together and never mix two reads. If read 2 finishes when sequence_ is already 3, its
    // results are dropped here.
    if (!self || closed_ || sequence != sequence_) co_return;
    // Still reading means the roster has not come yet; marking the read as done lets rosterChanged
    // show the list as soon as it does.
    if (firstRead_ == FirstRead::reading) firstRead_ = FirstRead::read;
    if (derived) {
      derived_ = std::move(*derived);
      marksStale_ = true;
    }
    if (leads) leads_ = std::move(*leads);
    allTags_ = std::move(tags);
    tagsByPatient_.clear();
    for (const auto& [patientId, held] : PatientTags::byPatient(allTags_)) tagsByPatient_.insert(patientId, held);
    tagLabels_ = PatientTags::distinctLabels(allTags_);
    // The filter takes over the spelling of the label now in the list that sameTag holds equal to
    // it. If no such label is left the filter is cleared, so the list is not narrowed by a tag
    // that no chip offers.
    if (tagFilter_) {
      std::optional<QString> follow;
      for (const QString& label : tagLabels_) {
        if (PatientTags::sameTag(label, *tagFilter_)) {
          follow = label;
          break;
        }
      }
      tagFilter_ = follow;
    }
    if (rosterReceived_) emitLoaded();
  } catch (...) {
    if (!self || closed_ || sequence != sequence_) co_return;
    // A roster still on its way reads again when it comes.
    if (!rosterReceived_) firstRead_ = FirstRead::none;
    // The error state carries no rows, but the roster and derived data held stay as they are, so
    // once a roster was received the next search or filter shows a list again.
    State error;
    error.kind = State::Kind::error;
    error.error = std::current_exception();
    error.segment = segment_;
    emitState(std::move(error));
  }
}

void PatientListBloc::markRoster() {
  marksStale_ = false;
  const QList<Patient>& all = roster_->patients();
  marks_.assign(size_t(all.size()), {});
  // A new list is made instead of overwriting the old one, which the last emitted state still
  // shares. Both containers get their full size first, so the slices only write to their own
  // indexes and nothing grows under them.
  displayByPlace_ = QList<PatientDisplayStatus>(all.size(), PatientDisplayStatus::active);
  // Each place is its own, and the derived states are only read: tens of
  // thousands of patients are marked side by side.
  RosterMark* marks = marks_.data();
  PatientDisplayStatus* displays = displayByPlace_.data();
  const PatientDerivedStates& derived = derived_;
  forEachSliceOnCores(all.size(), kMarkSlice, [&all, marks, displays, &derived](qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
      const Patient& p = all[i];
      // The repository stores statuses normalised; one that is not is
      // normalised here rather than trusted.
      StatusMark status = markOf(p.status);
      // Only an active mark whose text is not exactly the active status is in doubt, so the other
      // patients cost no normalising.
      if (status == StatusMark::active && p.status != PatientStatus::active)
        status = markOf(PatientStatus::normalize(p.status));
      const RosterMark mark{quint8(status), derived.isInTreatment(p.id), derived.isRecallDue(p.id)};
      marks[i] = mark;
      // As displayStatus tells it, from what was just worked out.
      PatientDisplayStatus shown = PatientDisplayStatus::active;
      if (status == StatusMark::archived) shown = PatientDisplayStatus::archived;
      else if (status == StatusMark::nonPatient) shown = PatientDisplayStatus::nonPatient;
      else if (status == StatusMark::inactive) shown = PatientDisplayStatus::inactive;
      else if (mark.recallDue) shown = PatientDisplayStatus::recallDue;
      else if (mark.inTreatment) shown = PatientDisplayStatus::inTreatment;
      else if (derived.isNew(p.id)) shown = PatientDisplayStatus::newPatient;
      displays[i] = shown;
    }
  });
}

void PatientListBloc::searchPatients(const QString& query) {
  search_ = query.trimmed();
  if (rosterReceived_) emitLoaded();
}

// Segment and tag filter are reset together with the search before the single emit, so no state
// goes out with the new query under the old filters.
void PatientListBloc::showSearchResults(const QString& query) {
  search_ = query.trimmed();
  segment_ = PatientSegment::all;
  tagFilter_.reset();
  if (rosterReceived_) emitLoaded();
}

void PatientListBloc::setSegment(PatientSegment segment) {
  segment_ = segment;
  if (rosterReceived_) emitLoaded();
}

void PatientListBloc::setTagFilter(const std::optional<QString>& label) {
  tagFilter_ = label;
  if (rosterReceived_) emitLoaded();
}

void PatientListBloc::close() {
  if (closed_) return;
  closed_ = true;
  debounce_.stop();
  disconnect(signalConnection_);
  rosterWatch_.reset();
}

void PatientListBloc::emitLoaded() {
  // Must come before marks_ and displayByPlace_ are read: after a roster change their places may
  // no longer fit roster_.
  if (marksStale_) markRoster();
  State next;
  next.kind = State::Kind::loaded;
  next.segment = segment_;
  next.derived = derived_;
  next.displayByPlace = displayByPlace_;
  next.tagFilter = tagFilter_;

  std::optional<QSet<QString>> tagIds;
  // No set means no filter, while an empty set means nobody carries the label and leaves every
  // patient out.
  if (tagFilter_) tagIds = PatientTags::patientIdsWithLabel(allTags_, *tagFilter_);
  // Only places in the roster are gathered; the state shares the roster.
  const QList<Patient>& all = roster_->patients();
  const bool everyone = search_.isEmpty();
  const std::vector<qsizetype> matches = everyone ? std::vector<qsizetype>() : roster_->searchRows(search_);
  const qsizetype matched = everyone ? all.size() : qsizetype(matches.size());

  const QString folded = normalizeSearchText(search_);
  QList<PatientLead> leadsShown;
  // Leads are narrowed by the search alone, on name or reason; the tag filter does not touch them.
  for (const PatientLead& lead : leads_) {
    if (folded.isEmpty() || normalizeSearchText(lead.displayName).contains(folded) ||
        normalizeSearchText(lead.reason).contains(folded))
      leadsShown.append(lead);
  }

  QList<qsizetype> kept;
  const bool listing = segment_ != PatientSegment::leads;
  if (listing) kept.reserve(matched);
  for (qsizetype k = 0; k < matched; ++k) {
    const qsizetype place = everyone ? k : matches[size_t(k)];
    if (tagIds && !tagIds->contains(all[place].id)) continue;
    const RosterMark mark = marks_[size_t(place)];
    const auto status = StatusMark(mark.status);
    // Counts are taken after the search and tag filter but before the chosen segment, so each chip
    // tells what choosing it would list. One inactive patient with a recall due adds 1 to all,
    // recallDue and inactive. The loop relies on leads being the last segment.
    for (int s = 0; s < int(PatientSegment::leads); ++s)
      if (segmentMatches(PatientSegment(s), status, mark.inTreatment, mark.recallDue)) ++next.counts[s];
    if (listing && segmentMatches(segment_, status, mark.inTreatment, mark.recallDue)) kept.append(place);
  }
  next.counts[int(PatientSegment::leads)] = int(leadsShown.size());

  if (!listing) {
    // Rows and leads exclude each other: in the leads segment the patient rows stay empty, though
    // the patient counts are still filled.
    next.leads = std::move(leadsShown);
  } else if (kept.size() == all.size()) {
    next.patients = PatientListRows::all(all, roster_->ids());
  } else {
    next.patients = PatientListRows::at(all, roster_->ids(), std::move(kept));
  }
  // The all segment hides archived patients, so a search there also reports how many archived ones
  // it matched; in other segments or without a search this is 0.
  next.archivedMatches =
      segment_ == PatientSegment::all && !search_.isEmpty() ? next.count(PatientSegment::archived) : 0;

  next.tagsByPatient = tagsByPatient_;
  next.tagLabels = tagLabels_;
  emitState(std::move(next));
}

void PatientListBloc::emitState(State next) {
  // Stored before the signal, so a receiver that calls state() already gets the new one.
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

}  // namespace qiv
