/*
 * Holds the editing state of one mount and carries out the edits on it. load() reads the mount,
 * starts the film watch, waits for the write check, then publishes the mount and starts its watch.
 * Changes are made on a copy of the state and go through emitState, which signals them. An edit
 * shows its mount before the store has it and takes it back if the save fails. placed_ remembers
 * the tags this editor wrote for a slot, so that emptying or changing the slot undoes just those.
 * Coroutines check that the object still exists before using its members after a wait.
 */
#include "presentation/features/radiology/mounts/mount_editor_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/permissions.h"
#include "domain/imaging/mount_filling.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/imaging/tooth_list.h"

#include <QPointer>
#include <algorithm>

namespace qiv {

namespace {

// Needs a built-in template with this id, since the lookup is dereferenced directly. The static
// copy keeps the returned reference valid for every caller.
const MountTemplate& freeFallback() {
  static const MountTemplate fallback = *mountTemplateById(QStringLiteral("free4"));
  return fallback;
}

bool blankTeeth(const std::optional<QString>& teeth) { return !teeth || teeth->trimmed().isEmpty(); }

}  // namespace

// --- the state's derived values ---

const MountTemplate& MountEditorState::mountTemplate() const {
  if (mount)
    if (const MountTemplate* t = mountTemplateById(mount->templateId)) return *t;
  return freeFallback();
}

// No value means the films are not known yet, so stored slots count as filled; an empty set means
// the patient has no films, so every slot counts as empty.
std::optional<QSet<QString>> MountEditorState::liveIds() const {
  if (!filmsLoaded) return std::nullopt;
  QSet<QString> ids;
  for (const Radiograph& film : radiographs) ids.insert(film.id);
  return ids;
}

QMap<int, QString> MountEditorState::liveSlots() const {
  if (!mount) return {};
  return qiv::liveSlots(mount->slotMap, liveIds());
}

// Looks the template up directly instead of through mountTemplate(): the fallback layout would
// otherwise let a mount of an unknown template count as full.
bool MountEditorState::isFull() const {
  if (!mount) return false;
  const MountTemplate* t = mountTemplateById(mount->templateId);
  return t && filledCount() >= t->slotList.size();
}

// Slots are walked in rising index, so a film stored in two slots is reported in the lower one. A
// stored index that the template does not have gives no slot.
std::optional<MountSlot> MountEditorState::slotOf(const QString& filmId) const {
  const QMap<int, QString> live = liveSlots();
  for (auto it = live.cbegin(); it != live.cend(); ++it)
    if (it.value() == filmId) {
      const MountSlot* slot = mountTemplate().slotAt(it.key());
      return slot ? std::optional<MountSlot>(*slot) : std::nullopt;
    }
  return std::nullopt;
}

// Also returns nothing when the slot holds an id that the film list lacks, such as before the
// first list arrives.
std::optional<Radiograph> MountEditorState::radiographInSlot(int index) const {
  if (!mount) return std::nullopt;
  const auto stored = mount->slotMap.constFind(index);
  if (stored == mount->slotMap.cend()) return std::nullopt;
  for (const Radiograph& film : radiographs)
    if (film.id == *stored) return film;
  return std::nullopt;
}

// Offers the patient's films for a slot, best fit first, leaving out the film already in it.
QList<PlaceCandidate> MountEditorState::candidatesFor(int index) const {
  const MountSlot* target = mountTemplate().slotAt(index);
  const QString occupant = liveSlots().value(index);
  struct Ranked {
    int rank;
    PlaceCandidate candidate;
  };
  std::vector<Ranked> ranked;
  for (const Radiograph& film : radiographs) {
    if (!occupant.isEmpty() && film.id == occupant) continue;
    PlaceCandidate candidate{film, slotOf(film.id)};
    // Rank 0 is an unplaced film that suits the slot, 1 an unplaced film of another type, 2 a film
    // that sits in another slot. If A is placed, B is unplaced of another type and C is unplaced
    // of the slot's type, the order is C, B, A, whatever their dates. A slot of type other accepts
    // every type, so rank 1 does not occur there.
    int rank = 0;
    if (candidate.currentSlot) rank = 2;
    else if (target && target->type != RadiographType::other && film.type != target->type) rank = 1;
    ranked.push_back({rank, std::move(candidate)});
  }
  // Within a rank the newest capture comes first; the id settles equal dates, so the order does
  // not depend on how the list arrived.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.candidate.film.captureDate != b.candidate.film.captureDate)
      return b.candidate.film.captureDate < a.candidate.film.captureDate;
    return a.candidate.film.id < b.candidate.film.id;
  });
  QList<PlaceCandidate> out;
  for (Ranked& r : ranked) out.append(std::move(r.candidate));
  return out;
}

// --- the holder ---

MountEditorCubit::MountEditorCubit(QString mountId, MountEditorDeps deps, QObject* parent)
    : QObject(parent), mountId_(std::move(mountId)), deps_(std::move(deps)) {}

MountEditorCubit::~MountEditorCubit() = default;

// Does nothing once closed or when the new state equals the present one, so listeners hear only
// real changes.
void MountEditorCubit::emitState(MountEditorState next) {
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Each published mount takes a fresh serial. save() compares it later to learn whether its own
// mount is still the one shown.
void MountEditorCubit::publishMount(MountEditorState& next, RadiographMount mount) {
  next.mount = std::move(mount);
  next.mountSerial = ++serials_;
}

// Edits call this before they change or store anything. A gone mount is reported ahead of a write
// refusal, so that showMountEditFailure stays silent for it.
void MountEditorCubit::assertEditable() const {
  if (state_.gone) throw MountGone();
  if (state_.writeBlocker) throw *state_.writeBlocker;
}

// Also serves as the retry after a failed read of the mount or the films.
QCoro::Task<> MountEditorCubit::load() {
  QPointer self(this);
  if (closed_) co_return;
  // Old errors are cleared before reading, so the page goes back to loading instead of showing the
  // last failure.
  if (state_.loadError || state_.filmsError) {
    MountEditorState retry = state_;
    retry.loading = true;
    retry.loadError = nullptr;
    retry.filmsError = nullptr;
    emitState(std::move(retry));
  }
  std::optional<RadiographMount> mount;
  try {
    mount = co_await deps_.mounts.getMount(mountId_);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!self || closed_) co_return;
    AppLogger::failure(kTag, QStringLiteral("mount load failed"), error);
    MountEditorState failed = state_;
    failed.loading = false;
    failed.loadError = error;
    emitState(std::move(failed));
    co_return;
  }
  if (!self || closed_) co_return;
  // A mount the store does not have is an outcome, not an error: the state turns gone and no watch
  // is started.
  if (!mount) {
    MountEditorState missing = state_;
    missing.loading = false;
    missing.gone = true;
    emitState(std::move(missing));
    co_return;
  }
  // The films are read while the write check runs and the board is built:
  // the slots wait for them, not for the check.
  watchFilms(mount->patientId);
  // Numbers this check among the gate's checks. If load takes 4 and a change of rights starts
  // check 5 during the wait, the answer to 4 is dropped below.
  const quint64 generation = ++gateGeneration_;
  const std::optional<FilmWriteRefused> blocker = co_await blockerFor(mount->patientId);
  if (!self || closed_) co_return;
  // Copied only after the wait, so films that arrived in the meantime are kept.
  MountEditorState loaded = state_;
  publishMount(loaded, *mount);
  loaded.loading = false;
  // A check of the gate that started since answers for the newer rights.
  if (generation == gateGeneration_) loaded.writeBlocker = blocker;
  emitState(std::move(loaded));
  // The flag keeps a second load from connecting again, which would run the check twice for each
  // change of rights.
  if (deps_.rights && !listening_) {
    connect(deps_.rights, &Permissions::revisionChanged, this, &MountEditorCubit::regate);
    listening_ = true;
  }
  watchMount();
}

QCoro::Task<std::optional<FilmWriteRefused>> MountEditorCubit::blockerFor(QString patientId) {
  // Without a check to ask, nothing blocks writing.
  if (!deps_.writeBlocker) co_return std::nullopt;
  try {
    // Awaited inside the try, so a failure of the check is caught here rather than in the caller.
    co_return co_await deps_.writeBlocker(std::move(patientId));
  } catch (...) {
    // A check that could not be made leaves the mount view-only until the
    // next change of the member's rights asks again.
    AppLogger::info(kTag, QStringLiteral("write check failed: ") + errorLogText(std::current_exception()));
  }
  co_return FilmWriteRefused(FilmWriteRefusal::unchecked);
}

// Raising the generation first makes every check still under way outdated, so answers arriving out
// of order cannot bring back older rights.
void MountEditorCubit::regate() {
  if (closed_ || !state_.mount) return;
  startDetached(runRegate(++gateGeneration_, state_.mount->patientId), kTag, QStringLiteral("write check"));
}

QCoro::Task<> MountEditorCubit::runRegate(quint64 generation, QString patientId) {
  QPointer self(this);
  const std::optional<FilmWriteRefused> blocker = co_await blockerFor(std::move(patientId));
  if (!self || closed_ || generation != gateGeneration_) co_return;
  MountEditorState next = state_;
  next.writeBlocker = blocker;
  emitState(std::move(next));
}

// The watch is kept in mountWatch_, and the lambda holds only a plain pointer to it. A second load
// replaces the earlier watch.
void MountEditorCubit::watchMount() {
  auto mountWatch = deps_.mounts.watchMount(mountId_);
  auto* mounts = mountWatch.get();
  mountWatch_ = std::move(mountWatch);
  connect(mounts, &ValueWatchBase::updated, this, [this, mounts] {
    if (closed_ || !mounts->value()) return;
    const WatchedMount& watched = *mounts->value();
    if (!watched.error.isEmpty()) {
      // A failed read leaves the last known mount on screen.
      AppLogger::warning(kTag, QStringLiteral("mount watch failed: ") + watched.error);
      return;
    }
    // A mount that vanished marks the state gone but stays in it. One equal to the mount shown
    // takes no new serial, so it does not stop a failing save from rolling back.
    MountEditorState next = state_;
    if (!watched.mount) next.gone = true;
    else if (!state_.mount || *watched.mount != *state_.mount) publishMount(next, *watched.mount);
    emitState(std::move(next));
  });
}

void MountEditorCubit::watchFilms(const QString& patientId) {
  auto filmWatch = deps_.films.watchRadiographsForPatient(patientId);
  auto* films = filmWatch.get();
  filmWatch_ = std::move(filmWatch);
  // Until a first list arrives a failed read is the films' state: the page
  // must not show as empty the slots it cannot tell. Later, the list that
  // came before stays until a read brings a new one.
  const auto onFilmsFailed = [this](const std::exception_ptr& error) {
    AppLogger::warning(kTag, QStringLiteral("film list failed: ") + errorLogText(error));
    if (closed_ || state_.filmsLoaded) return;
    MountEditorState next = state_;
    next.filmsError = error;
    emitState(std::move(next));
  };
  // Takes onFilmsFailed by copy, because the local it came from ends with this function while the
  // connection lives on.
  const auto onFilms = [this, films, onFilmsFailed] {
    if (closed_ || !films->value()) return;
    const Watched<Radiograph>& list = *films->value();
    if (!list.error.isEmpty()) {
      onFilmsFailed(std::make_exception_ptr(AppException(list.error)));
      return;
    }
    MountEditorState next = state_;
    next.radiographs = QList<Radiograph>(list.rows.begin(), list.rows.end());
    next.filmsLoaded = true;
    next.filmsError = nullptr;
    emitState(std::move(next));
  };
  connect(films, &ValueWatchBase::updated, this, onFilms);
  connect(films, &ValueWatchBase::failed, this, onFilmsFailed);
  // Run once by hand for a value the watch may already hold, since a signal sent before the
  // connection would be missed.
  onFilms();
}

// Shows the mount at once, then stores it. A failure is thrown on to the caller, which skips the
// steps that follow, such as tagging.
QCoro::Task<> MountEditorCubit::save(RadiographMount mount) {
  QPointer self(this);
  // Read before the new mount is published: it is both the base the store compares the edit with
  // and the mount to go back to.
  const std::optional<RadiographMount> previous = state_.mount;
  MountEditorState next = state_;
  publishMount(next, mount);
  const quint64 serial = next.mountSerial;
  emitState(std::move(next));
  try {
    // What the member changed of the mount as the editor held it, over the
    // mount as stored: a rename or a film placed on another desk stays.
    if (previous) co_await deps_.mounts.saveMountEdit(std::move(mount), *previous);
    else co_await deps_.mounts.saveMount(std::move(mount));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Rolls back only while this save's mount is still the last one published. If this save took
    // serial 5 and the watch or another edit published 6 since, going back would wipe out the
    // newer mount, so it stays.
    if (self && !closed_ && state_.mountSerial == serial && previous) {
      MountEditorState back = state_;
      publishMount(back, *previous);
      emitState(std::move(back));
    }
    AppLogger::failure(kTag, QStringLiteral("save failed"), error);
    std::rethrow_exception(error);
  }
}

// The caller's copy may be older than the list, so the listed film wins; the copy serves only when
// the list lacks it.
Radiograph MountEditorCubit::currentFilm(const Radiograph& film) const {
  for (const Radiograph& listed : state_.radiographs)
    if (listed.id == film.id) return listed;
  return film;
}

// Tells which tags a placement would add, without writing anything, so its conditions must stay in
// step with place(). A film of type other with no teeth gets both the slot's type and teeth; one
// that already has both gets nothing. A slot without teeth gives no tags at all.
std::optional<MountEditorCubit::SlotTagging> MountEditorCubit::taggingFromSlot(int slotIndex,
                                                                               const Radiograph& film) const {
  const MountSlot* target = state_.mountTemplate().slotAt(slotIndex);
  if (!target || target->teeth.isEmpty()) return std::nullopt;
  const Radiograph current = currentFilm(film);
  // A film tagged for the slot it sits in moves with the slot's tags, as a placement does.
  if (const std::optional<MountSlot> previous = state_.slotOf(film.id);
      previous && previous->index != slotIndex && carriesSlotTags(current, *previous))
    return std::nullopt;
  SlotTagging tagging;
  if (current.type == RadiographType::other && target->type != RadiographType::other) tagging.type = target->type;
  if (blankTeeth(current.toothNumbers)) tagging.teeth = target->teethText();
  if (!tagging.type && !tagging.teeth) return std::nullopt;
  return tagging;
}

// Stores the placement first and adjusts tags only after that succeeded. Tag writes that fail are
// logged, not thrown, because the placement itself stands.
QCoro::Task<> MountEditorCubit::place(int slotIndex, Radiograph film, bool tagFromSlot) {
  QPointer self(this);
  assertEditable();
  if (!state_.mount) co_return;
  // The occupant and the film's former slot must be read before save(), which publishes the new
  // mount and so changes both answers.
  const QString occupant = state_.liveSlots().value(slotIndex);
  const std::optional<MountSlot> previousSlot = state_.slotOf(film.id);
  co_await save(state_.mount->withSlot(slotIndex, film.id));
  if (!self) co_return;
  // The film pushed out loses the tags this editor gave it for the slot.
  if (!occupant.isEmpty() && occupant != film.id) {
    co_await untag(occupant);
    if (!self) co_return;
  }
  const MountSlot* targetPtr = state_.mountTemplate().slotAt(slotIndex);
  // Held as a copy, since the state may change during the waits below.
  const std::optional<MountSlot> target = targetPtr ? std::optional<MountSlot>(*targetPtr) : std::nullopt;
  const Radiograph current = currentFilm(film);
  FilmTags tags{current.type, current.toothNumbers};
  if (previousSlot && previousSlot->index != slotIndex) {
    // A result means this editor had tagged the film, and tells the tags it now has. They are used
    // instead of the list's, which may not show the write yet.
    if (const std::optional<FilmTags> undone = co_await untag(film.id)) {
      if (!self) co_return;
      tags = *undone;
    } else {
      if (!self) co_return;
      // The film was not tagged by this editor, or could not be read, but its tags match its
      // former slot exactly. They are replaced by the new slot's, even when tagFromSlot is false.
      if (target && carriesSlotTags(current, *previousSlot)) {
        co_await retag(current, *target);
        co_return;
      }
    }
  }
  if (!target || target->teeth.isEmpty() || !tagFromSlot) co_return;
  // Only gaps are filled. A film with teeth but of type other gets just the slot's type, and its
  // teeth stay as they are.
  const bool writeType = tags.type == RadiographType::other && target->type != RadiographType::other;
  const bool writeTeeth = blankTeeth(tags.teeth);
  if (!writeType && !writeTeeth) co_return;
  const std::optional<QString> teeth = writeTeeth ? std::optional<QString>(target->teethText()) : std::nullopt;
  const std::optional<RadiographType> type = writeType ? std::optional<RadiographType>(target->type) : std::nullopt;
  try {
    co_await deps_.films.saveTags(film.id, teeth, type);
  } catch (...) {
    AppLogger::info(kTag, QStringLiteral("tagging from slot failed: ") + errorLogText(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  // Keeps one entry per film and records it only after the write succeeded. A tag that was not
  // written has no value in the entry, so untag leaves it alone.
  std::erase_if(placed_, [&](const auto& entry) { return entry.first == film.id; });
  placed_.emplace_back(film.id, SlotTags{type, teeth});
}

// Undoes the tags this editor wrote for a film and returns the film's resulting tags, or nothing
// when it has no record of the film or cannot read it.
QCoro::Task<std::optional<MountEditorCubit::FilmTags>> MountEditorCubit::untag(QString filmId) {
  QPointer self(this);
  const auto entry = std::find_if(placed_.begin(), placed_.end(), [&](const auto& e) { return e.first == filmId; });
  if (entry == placed_.end()) co_return std::nullopt;
  // Copied before the erase, which invalidates the iterator. Erasing before the first wait also
  // means that a second call for this film finds nothing to undo.
  const SlotTags written = entry->second;
  placed_.erase(entry);

  std::optional<Radiograph> film;
  for (const Radiograph& listed : state_.radiographs)
    if (listed.id == filmId) film = listed;
  // The list may lack the film, so the store is asked before giving up.
  if (!film) {
    try {
      film = co_await deps_.films.getRadiograph(filmId);
    } catch (...) {
      AppLogger::info(kTag,
                      QStringLiteral("reading a film to untag failed: ") + errorLogText(std::current_exception()));
    }
    if (!self) co_return std::nullopt;
  }
  if (!film) co_return std::nullopt;
  const FilmTags own{film->type, film->toothNumbers};
  // A tag is removed only if it still equals what was written. If the member has corrected the
  // teeth since, only the type goes back to other.
  const bool typeStill = written.type && film->type == *written.type;
  // Parsed lists are compared, so a different spelling of the same teeth still counts as
  // unchanged.
  const bool teethStill = written.teeth && parseToothList(film->toothNumbers) == parseToothList(written.teeth);
  if (!typeStill && !teethStill) co_return own;
  try {
    co_await deps_.films.saveTags(filmId, teethStill ? std::optional<QString>(QString()) : std::nullopt,
                                  typeStill ? std::optional<RadiographType>(RadiographType::other) : std::nullopt);
  } catch (...) {
    AppLogger::info(kTag,
                    QStringLiteral("untagging after a slot change failed: ") + errorLogText(std::current_exception()));
    // The write failed, so the film is reported with the tags it was read with.
    co_return own;
  }
  co_return FilmTags{typeStill ? RadiographType::other : film->type, teethStill ? std::nullopt : film->toothNumbers};
}

// Compared as sets, so order and repeats do not matter: 12, 11, 11 matches a slot of 11 and 12. A
// slot without teeth never matches.
bool MountEditorCubit::carriesSlotTags(const Radiograph& film, const MountSlot& slot) {
  if (slot.teeth.isEmpty() || film.type != slot.type) return false;
  const QList<int> teeth = parseToothList(film.toothNumbers);
  return QSet<int>(teeth.begin(), teeth.end()) == QSet<int>(slot.teeth.begin(), slot.teeth.end());
}

// Writes the new slot's teeth, and its type only when that is a real type the film does not have
// yet. Nothing is recorded in placed_, so a later untag does not remove these tags.
QCoro::Task<> MountEditorCubit::retag(Radiograph film, MountSlot slot) {
  if (slot.teeth.isEmpty()) co_return;
  const std::optional<RadiographType> type = slot.type == RadiographType::other || slot.type == film.type
                                                 ? std::nullopt
                                                 : std::optional<RadiographType>(slot.type);
  try {
    co_await deps_.films.saveTags(film.id, slot.teethText(), type);
  } catch (...) {
    AppLogger::info(kTag, QStringLiteral("retagging a moved film failed: ") + errorLogText(std::current_exception()));
  }
}

// Looks at the stored slots, not the live ones, so a slot whose film no longer exists can be
// emptied too.
QCoro::Task<> MountEditorCubit::clear(int slotIndex) {
  QPointer self(this);
  assertEditable();
  if (!state_.mount) co_return;
  const auto stored = state_.mount->slotMap.constFind(slotIndex);
  if (stored == state_.mount->slotMap.cend()) co_return;
  // Copied because save() replaces the mount that the iterator points into.
  const QString filmId = *stored;
  co_await save(state_.mount->withSlot(slotIndex, std::nullopt));
  if (!self) co_return;
  co_await untag(filmId);
}

// Returns how many slots were filled: 0 when there is no mount, no film list yet or nothing that
// fits. Unlike place(), it writes no tags.
QCoro::Task<int> MountEditorCubit::autoFill() {
  assertEditable();
  if (!state_.mount || !state_.filmsLoaded) co_return 0;
  const QList<QPair<int, QString>> fills =
      autoFillMount(state_.mountTemplate(), state_.mount->slotMap, state_.radiographs);
  if (fills.isEmpty()) co_return 0;
  RadiographMount filled = *state_.mount;
  // The fills are gathered into one mount and saved once, so a failure takes all of them back
  // together.
  for (const auto& [index, filmId] : fills) filled = filled.withSlot(index, filmId);
  co_await save(std::move(filled));
  co_return int(fills.size());
}

QCoro::Task<> MountEditorCubit::rename(QString name) {
  assertEditable();
  if (!state_.mount) co_return;
  RadiographMount renamed = *state_.mount;
  renamed.name = name.trimmed();
  co_await save(std::move(renamed));
}

// Deletes first: if that throws, the mount stays and so do the tags of its films.
QCoro::Task<> MountEditorCubit::remove() {
  QPointer self(this);
  assertEditable();
  co_await deps_.mounts.deleteMount(mountId_);
  if (!self) co_return;
  // The ids are copied out because untag() erases from placed_, which would break a loop running
  // over it.
  QStringList filmIds;
  for (const auto& entry : placed_) filmIds << entry.first;
  for (const QString& filmId : filmIds) {
    co_await untag(filmId);
    if (!self) co_return;
  }
  MountEditorState next = state_;
  next.gone = true;
  emitState(std::move(next));
}

// Calling it again does nothing. Dropping the watches ends their updates, and closed_ keeps work
// still waiting from emitting a state when it resumes.
QCoro::Task<> MountEditorCubit::close() {
  if (closed_) co_return;
  if (listening_ && deps_.rights) disconnect(deps_.rights, &Permissions::revisionChanged, this, nullptr);
  listening_ = false;
  mountWatch_.reset();
  filmWatch_.reset();
  closed_ = true;
}

}  // namespace qiv
