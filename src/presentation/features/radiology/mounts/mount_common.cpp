/*
 * Turns refused edits and mounts into what the mount screens show, and saves new mounts. A refusal
 * can arrive as the screen gate's FilmWriteRefused or the store's AccessRefused; both are reduced
 * to one FilmWriteRefusal reason, so both read the same to the member. Rows for the capture picker
 * count only live slots, and their order depends on full(), which in turn depends on the mount's
 * template being known.
 */
#include "presentation/features/radiology/mounts/mount_common.h"

#include "core/utils/clock.h"
#include "core/utils/digits.h"
#include "core/utils/new_uuid.h"
#include "domain/access/access_refused.h"
#include "domain/imaging/mount_filling.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "l10n/app_localizations.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"

#include <QUuid>
#include <algorithm>

namespace qiv {

namespace {

QString refusedText(FilmWriteRefusal reason, bool fa) {
  switch (reason) {
    case FilmWriteRefusal::outOfScope:
      return fa ? QStringLiteral(
                      "فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست، پس مونتاژهای او را "
                      "نمی‌توانید تغییر دهید.")
                : QStringLiteral(
                      "View only: this patient isn't one of your doctors' patients, so their mounts can't be changed.");
    case FilmWriteRefusal::noPermission:
      return fa ? QStringLiteral("فقط مشاهده: نقش شما اجازهٔ چیدن مونتاژ رادیوگرافی را ندارد.")
                : QStringLiteral("View only: your role can't arrange X-ray mounts.");
    case FilmWriteRefusal::unchecked: break;
  }
  return filmWriteUncheckedText(fa);
}

// The store's own check refuses with the reasons of the member's rights.
FilmWriteRefusal refusalOf(const AccessRefused& refused) {
  switch (refused.reason()) {
    case AccessRefusal::notHeld: return FilmWriteRefusal::noPermission;
    case AccessRefusal::outsideScope: return FilmWriteRefusal::outOfScope;
    case AccessRefusal::scopeUndecided: break;
  }
  // An undecided scope is told as a check that could not be made, not as a refusal for this
  // patient.
  return FilmWriteRefusal::unchecked;
}

}  // namespace

QString mountViewOnlyText(const AppLocalizations& texts, const FilmWriteRefused& blocker) {
  return refusedText(blocker.reason(), texts.isPersian());
}

// Rethrows the stored exception only to sort it by type. A null pointer or an error of another
// type drops out of the try and gets the app's general message.
QString mountViewOnlyText(const AppLocalizations& texts, const std::exception_ptr& blocker) {
  try {
    if (blocker) std::rethrow_exception(blocker);
  } catch (const FilmWriteRefused& refused) {
    return mountViewOnlyText(texts, refused);
  } catch (const AccessRefused& refused) {
    return refusedText(refusalOf(refused), texts.isPersian());
  } catch (...) {
  }
  return appErrorMessage(texts, blocker);
}

void showMountEditFailure(QWidget* context, const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const MountGone&) {
    return;
  } catch (const FilmWriteRefused&) {
    showAppNotice(context, mountViewOnlyText(AppLocalizations::of(context), error));
    return;
  } catch (const AccessRefused&) {
    showAppNotice(context, mountViewOnlyText(AppLocalizations::of(context), error));
    return;
  } catch (...) {
  }
  // The general error is shown only when showChangedElsewhere returns false, so one failure does
  // not raise two messages.
  if (!showChangedElsewhere(context, error)) showAppError(context, error);
}

QString mountPlacedText(int filled, int total, bool fa) {
  if (fa)
    return faDigits(QString::number(filled)) + QStringLiteral(" از ") + faDigits(QString::number(total)) +
           QStringLiteral(" جایگذاری شده");
  return QString::number(filled) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" placed");
}

QString mountFallbackTitle(bool fa) { return fa ? QStringLiteral("مونتاژ") : QStringLiteral("Mount"); }

// An empty name counts as no name: after a rename to blanks, which the editor trims to nothing,
// the template's name shows again.
QString mountTitle(const RadiographMount& mount, bool fa) {
  if (mount.name && !mount.name->isEmpty()) return *mount.name;
  if (const MountTemplate* t = mount.mountTemplate()) return t->name(fa);
  return mountFallbackTitle(fa);
}

// The template test is needed because a mount of an unknown template has total equal to filled,
// and the count alone would call it full.
bool MountCaptureRow::full() const { return mount.mountTemplate() && filled >= total; }

MountCaptureRow mountCaptureRow(const RadiographMount& mount, const std::optional<QSet<QString>>& liveIds) {
  // The total depends on the filled count, so it is set afterwards. With 3 live films and an
  // unknown template the row reads 3 of 3, yet full() stays false.
  MountCaptureRow row{mount, int(liveSlots(mount.slotMap, liveIds).size()), 0};
  const MountTemplate* t = mount.mountTemplate();
  row.total = t ? int(t->slotList.size()) : row.filled;
  return row;
}

QList<MountCaptureRow> orderMountsForCapture(const QList<RadiographMount>& mounts,
                                             const std::optional<QSet<QString>>& liveIds) {
  QList<MountCaptureRow> rows;
  for (const RadiographMount& mount : mounts) rows.append(mountCaptureRow(mount, liveIds));
  // For example, a full mount made today comes after one with room made last year; creation time
  // decides only between two mounts on the same side of full().
  std::stable_sort(rows.begin(), rows.end(), [](const MountCaptureRow& a, const MountCaptureRow& b) {
    if (a.full() != b.full()) return !a.full();
    if (a.mount.createdAt != b.mount.createdAt) return b.mount.createdAt < a.mount.createdAt;
    return a.mount.id < b.mount.id;
  });
  return rows;
}

// The id and the template are taken by value, so they live in the coroutine while it waits; the
// repository is a reference and must outlive the task. A failed save throws to the awaiting
// caller, and no mount is returned.
QCoro::Task<RadiographMount> createMount(RadiographMountRepository& repository, QString patientId,
                                         MountTemplate mountTemplate) {
  RadiographMount mount;
  mount.id = newUuid();
  mount.patientId = std::move(patientId);
  mount.templateId = mountTemplate.id;
  mount.createdAt = Clock::now();
  // Copied rather than read from the clock again, so a new mount has exactly equal times.
  mount.updatedAt = mount.createdAt;
  co_await repository.saveMount(mount);
  co_return mount;
}

}  // namespace qiv
