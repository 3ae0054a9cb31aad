/*
 * Holds the current answer to whether a patient's mounts may be changed: one answer taken during
 * construction, then a coroutine check that starts over on each rights revision, with a generation
 * number tying a result to its check.
 */
#include "presentation/features/radiology/mounts/mount_write_gate.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/permissions.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kGateTag = QStringLiteral("Mount");
}

MountWriteGate::MountWriteGate(QString patientId, std::function<std::optional<FilmWriteRefused>()> immediate,
                               FilmWriteBlocker forPatient, Permissions* rights, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), forPatient_(std::move(forPatient)) {
  if (immediate) blocker_ = immediate();
  if (rights) connect(rights, &Permissions::revisionChanged, this, &MountWriteGate::regate);
  regate();
}

void MountWriteGate::regate() { startDetached(run(++generation_), kGateTag, QStringLiteral("write check")); }

QCoro::Task<> MountWriteGate::run(quint64 generation) {
  QPointer self(this);
  std::optional<FilmWriteRefused> answer;
  if (forPatient_) {
    try {
      answer = co_await forPatient_(patientId_);
    } catch (const std::exception& e) {
      AppLogger::info(kGateTag, QStringLiteral("write check failed: ") + errorLogText(e));
      answer = FilmWriteRefused(FilmWriteRefusal::unchecked);
    }
  }
  // `self` is tested first, since generation_ can't be read once the gate is destroyed during the
  // await.
  if (!self || generation != generation_) co_return;
  settled_ = true;
  const bool changed = !(answer == blocker_);
  blocker_ = answer;
  // Both signals follow the stored fields, so a slot that reads blocker() or settled() gets the
  // new answer.
  if (changed) Q_EMIT blockerChanged();
  Q_EMIT checkEnded();
}

}  // namespace qiv
