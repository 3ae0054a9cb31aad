#pragma once

// What the mount screens share: the sentences for refused edits, the count
// of placed films, the order in which a capture offers the patient's mounts,
// and making a new mount from a layout.

#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"
#include "domain/imaging/mount_templates.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class AppLocalizations;
class RadiographMountRepository;

// An edit of a mount that is no longer there (deleted here or elsewhere).
class MountGone : public AppException {
 public:
  MountGone() : AppException(QStringLiteral("the mount is gone")) {}
};

// The view-only sentence for a refused mount write, in the texts' language;
// any other error in the app's words for it.
QString mountViewOnlyText(const AppLocalizations& texts, const std::exception_ptr& blocker);
QString mountViewOnlyText(const AppLocalizations& texts, const FilmWriteRefused& blocker);
// A failed edit: nothing for a gone mount (its editor leaves by itself), the
// view-only notice for a refused write (the screen's gate or the store's own
// check), the general error notice otherwise.
void showMountEditFailure(QWidget* context, const std::exception_ptr& error);

// "3 of 18 placed", with Persian digits in Persian.
QString mountPlacedText(int filled, int total, bool fa);
// The mount's name when it has one, else its template's, else "Mount".
QString mountTitle(const RadiographMount& mount, bool fa);
QString mountFallbackTitle(bool fa);

// One mount as the capture picker offers it.
struct MountCaptureRow {
  RadiographMount mount;
  int filled = 0;
  int total = 0;
  // Only a mount of a built-in template can be full.
  bool full() const;
  friend bool operator==(const MountCaptureRow&, const MountCaptureRow&) = default;
};

// Filled and total of a mount: the slots whose film exists (every stored
// one while the films are not known), and its template's slots (the filled
// count for a template this build does not have).
MountCaptureRow mountCaptureRow(const RadiographMount& mount, const std::optional<QSet<QString>>& liveIds);
// The mounts with room first, each group newest first (ties by id).
QList<MountCaptureRow> orderMountsForCapture(const QList<RadiographMount>& mounts,
                                             const std::optional<QSet<QString>>& liveIds);

// A new, empty, unnamed mount of the patient from the layout, saved.
QCoro::Task<RadiographMount> createMount(RadiographMountRepository& repository, QString patientId,
                                         MountTemplate mountTemplate);

}  // namespace qiv
