/*
 * Signs a member out after warning about work that exists only on this device. The full path
 * counts unsent changes and files, shows a dialog if there are any, lets open pages object, and
 * then logs out and goes to the login page. Each step may wait while the page disappears, so the
 * page is held in a QPointer and tested again after the waits. The last step can also be called
 * alone, and then nothing is asked.
 */
#include "presentation/features/auth/sign_out.h"

#include "data/clinic_setup/pending_invite.h"
#include "data/lifecycle/device_only_files.h"
#include "data/local/database.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/auth/auth_texts.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace qiv {

// The two counts have separate try blocks, so a failure in one does not lose the other. A failed
// count is 0 and so raises no warning by itself.
QCoro::Task<UnsyncedCounts> unsyncedOnThisDevice(AuthPageServices s) {
  UnsyncedCounts counts;
  try {
    // Both the accessor and the engine it returns may be missing; either case leaves the count at
    // 0.
    if (SyncEngine* sync = s.sync ? s.sync() : nullptr) counts.changes = co_await sync->unsyncedChangeCount();
  } catch (const std::exception&) {
    counts.changes = 0;
  }
  try {
    if (Database* db = s.database ? s.database() : nullptr) {
      const auto records = DeviceOnlyFiles::existing(co_await DeviceOnlyFiles::deviceOnlyFiles(*db));
      // Several records can name the same file, so paths are counted and not records: records for
      // a, a and b give 2.
      QSet<QString> paths;
      for (const auto& r : records) paths.insert(r.path);
      counts.files = int(paths.size());
    }
  } catch (const std::exception&) {
    counts.files = 0;
  }
  co_return counts;
}

// Each count adds its own paragraph and 0 adds none. With 1 change and 3 files the result is the
// singular text for changes, a blank line and the plural text for files.
QString unsyncedWarningText(bool fa, UnsyncedCounts c) {
  QStringList parts;
  // Used by the plural texts alone; the singular ones have their number written in.
  const QString n = uiDigits(fa, QString::number(c.changes));
  const QString f = uiDigits(fa, QString::number(c.files));
  if (c.changes == 1)
    parts << pickText(
        fa,
        QStringLiteral(
            "1 change on this device has not been uploaded yet. It will upload the next time this device is online and "
            "signed in to this same clinic. If someone from another clinic signs in here first, it will be lost."),
        QStringLiteral(
            "۱ تغییر روی این دستگاه هنوز ارسال نشده است. دفعهٔ بعد که این دستگاه آنلاین باشد و با همین مطب "
            "وارد شده باشید، ارسال می‌شود. اگر پیش از آن کسی از مطب دیگری روی این دستگاه وارد شود، "
            "از "
            "بین "
            "می‌رود."));
  else if (c.changes > 1)
    parts
        << (fa ? QStringLiteral(
                     "%1 تغییر روی این دستگاه هنوز ارسال نشده است. دفعهٔ بعد که این دستگاه آنلاین باشد و "
                     "با همین مطب وارد شده باشید، ارسال می‌شوند. اگر پیش از آن کسی از مطب دیگری "
                     "روی "
                     "این "
                     "دستگاه وارد شود، از بین می‌روند.")
                     .arg(n)
               : QStringLiteral("%1 changes on this device have not been uploaded yet. They will upload the next "
                                "time this device is online and signed in to this same clinic. If someone from "
                                "another clinic signs in here first, they will be lost.")
                     .arg(n));
  if (c.files == 1)
    parts << pickText(
        fa,
        QStringLiteral("1 file (an image, document or signature) never reached the cloud and exists only on this "
                       "device. If someone from another clinic signs in here, it is moved to a separate folder on this "
                       "device and no longer shown in the app."),
        QStringLiteral(
            "۱ فایل (تصویر، سند یا امضا) هیچ‌وقت به فضای ابری نرسیده و فقط روی این دستگاه است. اگر "
            "کسی "
            "از "
            "مطب دیگری روی این دستگاه وارد شود، به پوشه‌ای جداگانه روی همین دستگاه منتقل می‌شود "
            "و "
            "دیگر "
            "در برنامه دیده نمی‌شود."));
  else if (c.files > 1)
    parts
        << (fa ? QStringLiteral(
                     "%1 فایل (تصویر، سند یا امضا) هیچ‌وقت به فضای ابری نرسیده‌اند و فقط روی "
                     "این "
                     "دستگاه‌اند. "
                     "اگر کسی از مطب دیگری روی این دستگاه وارد شود، به پوشه‌ای جداگانه روی همین "
                     "دستگاه "
                     "منتقل "
                     "می‌شوند و دیگر در برنامه دیده نمی‌شوند.")
                     .arg(f)
               : QStringLiteral("%1 files (images, documents or signatures) never reached the cloud and exist only "
                                "on this device. If someone from another clinic signs in here, they are moved to a "
                                "separate folder on this device and no longer shown in the app.")
                     .arg(f));
  return parts.join(QStringLiteral("\n\n"));
}

// Gives false if the page vanishes during the count, since there is no longer anything to show the
// warning on.
QCoro::Task<bool> confirmLogOut(QWidget* page, AuthPageServices s) {
  QPointer<QWidget> alive(page);
  const UnsyncedCounts counts = co_await unsyncedOnThisDevice(s);
  if (!alive) co_return false;
  if (counts.changes == 0 && counts.files == 0) co_return true;
  const bool fa = authIsFa(page);
  // The dialog is a child of the page and can be destroyed with it, hence the check before
  // deleteLater().
  QPointer<QDialog> dialog = new QDialog(page);
  dialog->setObjectName(QStringLiteral("signOut:unsent"));
  dialog->setModal(true);
  dialog->setMinimumWidth(440);
  applyDialogLook(dialog);
  auto* v = new QVBoxLayout(dialog);
  v->setContentsMargins(24, 20, 24, 20);
  v->setSpacing(12);
  v->addWidget(new ThemedLabel(pickText(fa, QStringLiteral("Changes not uploaded yet"),
                                        QStringLiteral("تغییرات هنوز ارسال نشده‌اند")),
                               &OrvaneText::title, &OrvaneColors::ink, dialog));
  auto* text = new ThemedLabel(unsyncedWarningText(fa, counts), &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  text->setWordWrap(true);
  v->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // The button callbacks hold this plain pointer. The buttons are children of the dialog, so their
  // callbacks do not outlive it.
  QDialog* d = dialog.data();
  row->addWidget(new OrvaneButton(
      OrvaneButton::Variant::text, pickText(fa, QStringLiteral("Cancel"), QStringLiteral("انصراف")),
      [d] { d->reject(); }, std::nullopt, dialog));
  auto* anyway = new PrimaryButton(
      pickText(fa, QStringLiteral("Log out anyway"), QStringLiteral("با این حال خارج شوید")), [d] { d->accept(); },
      std::nullopt, false, dialog);
  anyway->setObjectName(QStringLiteral("signOut:anyway"));
  row->addWidget(anyway);
  v->addLayout(row);
  dialog->open();
  const int result = co_await dialogEnd(d);
  if (dialog) dialog->deleteLater();
  // Any ending other than "Log out anyway", such as Cancel or Escape, keeps the member signed in.
  co_return result == QDialog::Accepted;
}

// The order matters: the logout is given time to answer, then the stored invite is cleared, and
// the login page comes last, so nobody can sign in there with the old invite still in place.
QCoro::Task<> logOutNow(QWidget* page, AuthPageServices s) {
  QPointer<QWidget> alive(page);
  if (s.bloc) {
    // Tracked separately from the page, because either can go while the other remains.
    QPointer<AuthBloc> bloc(s.bloc);
    bloc->logout();
    // The holder may go before its logout answers (the app closing).
    if (bloc && bloc->busy()) co_await signalOrGone(bloc.data(), &AuthBloc::stateChanged);
  }
  // The next person at this device must not join the clinic of this one's invite.
  if (s.prefs) co_await PendingInvite::clear(*s.prefs);
  // A vanished page skips just the navigation; the logout and the clearing above have been done by
  // then.
  if (alive) authGo(alive, QStringLiteral("/login"));
}

// Nothing is signed out until both the warning and the open pages have agreed, so a refusal at
// either point leaves the session as it was.
QCoro::Task<> logOutFromUi(QWidget* page, AuthPageServices s) {
  QPointer<QWidget> alive(page);
  const bool go = co_await confirmLogOut(page, s);
  if (!go || !alive) co_return;
  // Signing out closes every page: one that holds typed work asks first, as
  // leaving it any other way does.
  if (Router* router = RouterView::of(alive)) {
    // Asking the pages can take as long as the user likes. Afterwards the answer, the router and
    // the page must all still hold, or the sign-out is dropped. Where no router is found, this
    // step is skipped.
    QPointer<Router> routed(router);
    const bool released = co_await router->releaseEveryPage();
    if (!released || !routed || !alive) co_return;
  }
  co_await logOutNow(alive, s);
}

}  // namespace qiv
