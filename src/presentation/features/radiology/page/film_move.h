#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace qiv {

struct Radiograph;
class RadiographMountRepository;
class RadiographRepository;

// What moving a film to another patient changed, kept for its undo: the
// former patient and, per mount of that patient, the slots the film was taken out of.
struct FilmMove {
  QString filmId;
  QString fromPatientId;
  QMap<QString, QList<int>> clearedSlots;
  friend bool operator==(const FilmMove&, const FilmMove&) = default;
};

// Moves the film (read afresh) to the target patient and takes it out of the
// former patient's mounts; none when the store refused the move. A mount that
// cannot be cleared is logged and the move stands.
QCoro::Task<std::optional<FilmMove>> moveFilmToPatient(Radiograph film, RadiographRepository& films,
                                                       RadiographMountRepository& mounts, QString targetPatientId);

// Moves the film back and refills the recorded slots still empty; false when the film is gone.
QCoro::Task<bool> undoFilmMove(FilmMove move, RadiographRepository& films, RadiographMountRepository& mounts);

}  // namespace qiv
