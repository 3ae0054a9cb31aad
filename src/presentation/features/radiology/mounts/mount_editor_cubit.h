#pragma once

#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"
#include "domain/imaging/mount_templates.h"
#include "presentation/features/radiology/mounts/mount_common.h"
#include "presentation/features/radiology/radiology_cubit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

class Permissions;
class RadiographMountRepository;
class RadiographRepository;
class ValueWatchBase;

// A film offered for a slot, and where it already sits in this mount.
struct PlaceCandidate {
  Radiograph film;
  std::optional<MountSlot> currentSlot;
  friend bool operator==(const PlaceCandidate&, const PlaceCandidate&) = default;
};

struct MountEditorState {
  std::optional<RadiographMount> mount;
  QList<Radiograph> radiographs;
  bool filmsLoaded = false;
  bool loading = true;
  bool gone = false;
  std::optional<FilmWriteRefused> writeBlocker;
  // Why the first read of the mount failed; none once it was read.
  std::exception_ptr loadError;
  // Why the patient's films could not be read while none had arrived yet
  // (a later failed read keeps the list that came before).
  std::exception_ptr filmsError;
  // Stamped anew whenever another mount object is published, so a failed
  // save rolls back only the mount it published itself.
  quint64 mountSerial = 0;

  // The mount's built-in template, else the free 2x2 layout.
  const MountTemplate& mountTemplate() const;
  // The patient's film ids, none until the first film list arrived.
  std::optional<QSet<QString>> liveIds() const;
  // The placements whose film still exists (all until the films arrived).
  QMap<int, QString> liveSlots() const;
  int filledCount() const { return int(liveSlots().size()); }
  // Only a mount of a built-in template can be full.
  bool isFull() const;
  std::optional<MountSlot> slotOf(const QString& filmId) const;
  // The listed film stored under the slot, live or not.
  std::optional<Radiograph> radiographInSlot(int index) const;
  // The films offered for a slot: the ones that fit and are not yet placed,
  // newest first, then those of another type, then those placed elsewhere.
  QList<PlaceCandidate> candidatesFor(int index) const;

  friend bool operator==(const MountEditorState&, const MountEditorState&) = default;
};

struct MountEditorDeps {
  RadiographMountRepository& mounts;
  RadiographRepository& films;
  // Whether the member may change the films (and so the mounts) of a patient.
  FilmWriteBlocker writeBlocker;
  // Announces changes of the member's rights; none: the gate is checked once.
  Permissions* rights = nullptr;
};

// The state holder of one mount editor: it reads the mount and follows it
// and the patient's films, keeps whether the member may change the mount,
// and makes the edits. Mounts are saved whole and shown at once; a failed
// save puts back the mount it replaced unless a later edit replaced it
// again. A placement tags an untyped or untoothed film with the slot's type
// and teeth, and the holder takes back what it wrote itself when the film
// leaves the slot while the editor is open.
class MountEditorCubit : public QObject {
  Q_OBJECT

 public:
  static inline const QString kTag = QStringLiteral("Mount");

  MountEditorCubit(QString mountId, MountEditorDeps deps, QObject* parent = nullptr);
  ~MountEditorCubit() override;

  const MountEditorState& state() const { return state_; }
  const QString& mountId() const { return mountId_; }
  bool closed() const { return closed_; }

  // Reads the mount, then follows it and its patient's films. Run again
  // after a failed first read of the mount or of the films.
  QCoro::Task<> load();
  // Every edit fails with MountGone on a gone mount and with the write
  // blocker while one stands.
  // A placement by hand may tag a film that has no type or teeth of its own
  // with the slot's (`tagFromSlot`); a film tagged for another slot takes the
  // new slot's teeth with it either way.
  QCoro::Task<> place(int slotIndex, Radiograph film, bool tagFromSlot = true);
  // What placing the film into the slot would write on it from the slot (the
  // type, the teeth), or none when it keeps its own.
  struct SlotTagging {
    std::optional<RadiographType> type;
    std::optional<QString> teeth;
  };
  std::optional<SlotTagging> taggingFromSlot(int slotIndex, const Radiograph& film) const;
  QCoro::Task<> clear(int slotIndex);
  // The number of slots filled.
  QCoro::Task<int> autoFill();
  QCoro::Task<> rename(QString name);
  QCoro::Task<> remove();
  QCoro::Task<> close();

 Q_SIGNALS:
  void stateChanged(const qiv::MountEditorState& state);

 private:
  struct SlotTags {
    std::optional<RadiographType> type;
    std::optional<QString> teeth;
  };
  struct FilmTags {
    RadiographType type = RadiographType::other;
    std::optional<QString> teeth;
  };

  void emitState(MountEditorState next);
  void publishMount(MountEditorState& next, RadiographMount mount);
  void assertEditable() const;
  QCoro::Task<std::optional<FilmWriteRefused>> blockerFor(QString patientId);
  void regate();
  QCoro::Task<> runRegate(quint64 generation, QString patientId);
  void watchMount();
  void watchFilms(const QString& patientId);
  QCoro::Task<> save(RadiographMount mount);
  Radiograph currentFilm(const Radiograph& film) const;
  QCoro::Task<std::optional<FilmTags>> untag(QString filmId);
  QCoro::Task<> retag(Radiograph film, MountSlot slot);
  static bool carriesSlotTags(const Radiograph& film, const MountSlot& slot);

  QString mountId_;
  MountEditorDeps deps_;
  MountEditorState state_;
  bool closed_ = false;
  bool listening_ = false;
  quint64 gateGeneration_ = 0;
  quint64 serials_ = 0;
  std::unique_ptr<ValueWatchBase> mountWatch_;
  std::unique_ptr<ValueWatchBase> filmWatch_;
  // What this holder wrote on films it placed, in the order it wrote them.
  std::vector<std::pair<QString, SlotTags>> placed_;
};

}  // namespace qiv
