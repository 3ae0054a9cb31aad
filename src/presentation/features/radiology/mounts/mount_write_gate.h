#pragma once

#include "domain/imaging/film_labels.h"
#include "presentation/features/radiology/radiology_cubit.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace qiv {

class Permissions;

// Whether the member may change a patient's mounts, for a screen: the right
// alone at once (so the first frame shows the role's answer), then the
// patient check, again on every change of the member's rights. Only the
// newest check stores its answer; a check that fails leaves the screen
// view-only ("unchecked").
class MountWriteGate : public QObject {
  Q_OBJECT
 public:
  MountWriteGate(QString patientId, std::function<std::optional<FilmWriteRefused>()> immediate,
                 FilmWriteBlocker forPatient, Permissions* rights, QObject* parent = nullptr);

  const std::optional<FilmWriteRefused>& blocker() const { return blocker_; }
  bool writable() const { return !blocker_; }
  // The patient check has answered at least once.
  bool settled() const { return settled_; }

 Q_SIGNALS:
  void blockerChanged();
  void checkEnded();

 private:
  void regate();
  QCoro::Task<> run(quint64 generation);

  QString patientId_;
  FilmWriteBlocker forPatient_;
  std::optional<FilmWriteRefused> blocker_;
  quint64 generation_ = 0;
  bool settled_ = false;
};

}  // namespace qiv
