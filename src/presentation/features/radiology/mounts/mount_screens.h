#pragma once

#include "domain/entities/radiograph.h"
#include "presentation/features/radiology/radiology_cubit.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class PatientRepository;
class Permissions;
class RadiographMountRepository;
class RadiographRenderer;
class RadiographRepository;

// What the mount screens read and write, from the composition root.
struct MountScreenDeps {
  RadiographMountRepository& mounts;
  RadiographRepository& films;
  // The member's right alone, at once: what a screen shows before the patient is checked.
  std::function<std::optional<FilmWriteRefused>()> immediateBlocker;
  // The right and the member's doctor scope for the patient.
  FilmWriteBlocker writeBlocker;
  // Announces changes of the member's rights.
  Permissions* rights = nullptr;
  RadiographRenderer* renderer = nullptr;
  PatientRepository* patients = nullptr;
  std::function<QString()> clinicName;
  // A film as the user sees it, as PNG for the printed mount (none when it
  // cannot be drawn); without one there is no print.
  std::function<QCoro::Task<std::optional<QByteArray>>(Radiograph film, bool fa)> bake;
  // Opens a film in the viewer over `from`; without one a slot's film does not open.
  std::function<void(QWidget* from, Radiograph film)> openFilm;
};

// The mount screens as other screens reach them: the radiology page's
// capture flow asks which mount to capture into (its id, or none when the
// user closed the picker).
struct MountPickerSheets {
  std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString patientId)> pick;
};

}  // namespace qiv
