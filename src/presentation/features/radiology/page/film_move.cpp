/*
 * Moves a film to another patient and can take that back. The film changes hands first, then the
 * slots that held it in the former patient's mounts are emptied, and what was cleared is noted per
 * mount. The undo returns the film and works through that note.
 */
#include "presentation/features/radiology/page/film_move.h"

#include "core/utils/app_logger.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"

namespace qiv {

QCoro::Task<std::optional<FilmMove>> moveFilmToPatient(Radiograph film, RadiographRepository& films,
                                                       RadiographMountRepository& mounts, QString targetPatientId) {
  const std::optional<Radiograph> fresh = co_await films.getRadiograph(film.id);
  // The stored record names the former patient when there is one, as the caller's copy may be out
  // of date; the mounts are looked up by that patient.
  const Radiograph current = fresh ? *fresh : film;
  FilmMove move{current.id, current.patientId, {}};
  if (!(co_await films.movePatient(current.id, targetPatientId))) co_return std::nullopt;
  try {
    for (const RadiographMount& mount : co_await mounts.getMountsForPatient(move.fromPatientId)) {
      QList<int> held;
      for (auto it = mount.slotMap.cbegin(); it != mount.slotMap.cend(); ++it)
        if (it.value() == current.id) held << it.key();
      if (held.isEmpty()) continue;
      RadiographMount cleared = mount;
      for (int slot : held) cleared = cleared.withSlot(slot, std::nullopt);
      co_await mounts.saveMountEdit(cleared, mount);
      // Noted only once the save has gone through, so a failure partway leaves a note of just the
      // mounts saved as cleared. A film in slots 3 and 8 gives [3, 8].
      move.clearedSlots.insert(mount.id, held);
    }
  } catch (const std::exception& e) {
    AppLogger::failure(QStringLiteral("Radiology"), QStringLiteral("moved film left in an old mount"), e);
  }
  co_return move;
}

QCoro::Task<bool> undoFilmMove(FilmMove move, RadiographRepository& films, RadiographMountRepository& mounts) {
  if (!(co_await films.getRadiograph(move.filmId))) co_return false;
  if (!(co_await films.movePatient(move.filmId, move.fromPatientId))) co_return false;
  for (auto it = move.clearedSlots.cbegin(); it != move.clearedSlots.cend(); ++it) {
    std::optional<RadiographMount> mount = co_await mounts.getMount(it.key());
    if (!mount) continue;
    const RadiographMount read = *mount;
    // Stays false when every noted slot has been filled since; the mount is then not saved.
    bool changed = false;
    for (int slot : it.value())
      if (!mount->slotMap.contains(slot)) {
        *mount = mount->withSlot(slot, move.filmId);
        changed = true;
      }
    if (changed) co_await mounts.saveMountEdit(*mount, read);
  }
  co_return true;
}

}  // namespace qiv
