/*
 * Offers two cards around one demo patient: the first adds or refreshes her after a confirmation,
 * the second removes her after a typed confirmation. They share a DemoSeedService and do not know
 * each other; the removal card listens to the service's changed() signal and asks again whether
 * she is present, showing or hiding itself by the answer. The work runs in detached coroutines
 * that test a QPointer to their card after each wait that may outlast it. Both cards mark their
 * button busy while the service works and clear it on success and on failure.
 */
#include "presentation/features/settings/demo_patient_cards.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/demo/demo_seed_service.h"
#include "data/session/clinic_config.h"
#include "presentation/features/settings/danger_actions.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kDemoTag = QStringLiteral("DemoSeed");

}  // namespace

DemoPatientCard::DemoPatientCard(DemoSeedService& demo, bool fa, QWidget* parent)
    : SettingsCard(AppIconKind::person, pick(fa, u"Demo patient", u"بیمار نمونه"), std::nullopt, parent),
      demo_(demo),
      fa_(fa) {
  setObjectName(QStringLiteral("settings:demoPatient"));
  const QString name = demo_.demoName();
  auto* text = new ThemedLabel(
      fa ? QStringLiteral("یک بیمار نمونهٔ کامل به نام ") + name +
               QStringLiteral(
                   "، با حساسیت‌ها، داروها، چارت دندان، طرح درمان و یک رادیوگرافی واقعی اضافه کنید تا "
                   "قابلیت‌های هوش مصنوعی (تحلیل رادیوگرافی، پاتولوژی، اتیولوژی و دستیار نگارش SOAP) را "
                   "کامل امتحان کنید. هیچ پیامی برایش فرستاده نمی‌شود و در آمار مطب شمرده نمی‌شود. اجرای "
                   "دوباره فقط اطلاعات او را به‌روز می‌کند و «حذف بیمار نمونه» او را دوباره پاک می‌کند.")
         : QStringLiteral("Add a fully-charted demo patient — ") + name +
               QStringLiteral(" — with allergies, medications, an odontogram, a treatment plan and a real radiograph, "
                              "so you can try the AI features (radiograph analysis, pathology, etiology, SOAP scribe) "
                              "end-to-end. She is never sent a message and is left out of the clinic's numbers. "
                              "Re-running just refreshes her data, and “Remove demo patient” takes her out again."),
      &OrvaneText::body, &OrvaneColors::inkSoft, this);
  text->setWordWrap(true);
  body()->addWidget(text);
  body()->addSpacing(12);
  // The name comes from the service, so this button, the text above and the confirmation all call
  // her the same.
  add_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, pick(fa, u"Add ", u"افزودن ") + name,
      [this] { startDetached(add(), kDemoTag, QStringLiteral("seed")); }, AppIconKind::person, this);
  add_->setObjectName(QStringLiteral("demo:add"));
  auto* row = new QHBoxLayout;
  row->addWidget(add_);
  row->addStretch(1);
  body()->addLayout(row);
}

// Builds the confirmation from the visit the service plans, before anything is stored. The day,
// time and chair are taken from one plannedVisit() result, so they belong together.
QString DemoPatientCard::question() const {
  const DemoVisit visit = demo_.plannedVisit();
  // The hour and minute are taken from the clinic clock's wall time and not straight from
  // visit.start, so the text gives the time as the clinic reads it.
  const DateTime wall = ClinicClock::wall(visit.start);
  // Both parts are padded to two digits: hour 9 and minute 5 give "09:05".
  QString time = QStringLiteral("%1:%2").arg(wall.hour(), 2, 10, QChar(u'0')).arg(wall.minute(), 2, 10, QChar(u'0'));
  const QString chair = ClinicConfig::instance().chairLabel(visit.chair, fa_);
  const QString date = AppDate::formatAtFor(visit.start, fa_, true);
  const QString name = demo_.demoName();
  if (fa_) {
    // Digits are converted after padding, since the zeros put in by arg() are Latin ones.
    time = faDigits(time);
    return name + QStringLiteral(" با یک نوبت در ") + date + QStringLiteral(" ساعت ") + time + QStringLiteral(" روی ") +
           chair +
           QStringLiteral(
               "، چند هزینه و پرداخت نمونه، مطالبهٔ بیمه و یادآور به فهرست بیماران شما اضافه می‌شود. با "
               "برچسب «نمونه» در برنامهٔ نوبت‌ها و پروندهٔ خودش دیده می‌شود، هیچ پیامی برایش فرستاده "
               "نمی‌شود و در آمار صفحهٔ خانه و گزارش‌ها شمرده نمی‌شود (گزارش‌های بیمه هنوز مطالبه‌هایش را "
               "نشان می‌دهند). با «حذف بیمار نمونه» پاکش کنید.");
  }
  return name + QStringLiteral(" joins your patient list with a visit booked for ") + date + QStringLiteral(" at ") +
         time + QStringLiteral(" in ") + chair +
         QStringLiteral(
             ", sample charges and payments, insurance claims and reminders. She shows on the schedule and "
             "in her own pages with a Demo badge, is never sent a message, and is left out of the home "
             "numbers and reports (the insurance reports still show her claims). Take her out with “Remove "
             "demo patient”.");
}

// Asks first, then seeds the patient and offers to open her page. busy_ covers the seeding, not
// the question, so a refusal has nothing to undo.
QCoro::Task<> DemoPatientCard::add() {
  QPointer<DemoPatientCard> self(this);
  if (busy_) co_return;
  const QString name = demo_.demoName();
  auto* box = new QMessageBox(window());
  box->setObjectName(QStringLiteral("demo:confirm"));
  followScreen(box, this);
  box->setWindowTitle(pick(fa_, u"Add the demo patient?", u"بیمار نمونه اضافه شود؟"));
  // macOS does not display the title of a message box, so the question stands in the text as well.
  box->setText(box->windowTitle());
  box->setInformativeText(question());
  QPushButton* yes = box->addButton(pick(fa_, u"Add ", u"افزودن ") + name, QMessageBox::AcceptRole);
  box->addButton(pick(fa_, u"Cancel", u"انصراف"), QMessageBox::RejectRole);
  const bool confirmed = co_await runMessageBox(box, yes);
  // When the card went away during the question, nothing is seeded even if the answer was yes.
  if (!self || !confirmed) co_return;
  busy_ = true;
  add_->setBusy(true);
  try {
    const QString id = co_await demo_.seedDemoPatient();
    // The seeding is finished at this point; a card that is gone just skips the notice and the
    // signal.
    if (!self) co_return;
    // The notice's action may be pressed after this card is destroyed, so it captures a guarded
    // pointer to the window and a copy of the id, and not the card. With the window gone, or no
    // router in it, pressing Open does nothing.
    QPointer<QWidget> host = window();
    NoticeAction open{pick(fa_, u"Open", u"باز کردن"), [host, id] {
                        if (Router* router = host ? RouterView::of(host) : nullptr)
                          router->go(QStringLiteral("/patients/") + id);
                      }};
    showAppNotice(this,
                  fa_ ? name + QStringLiteral(" به فهرست بیماران اضافه شد.")
                      : name + QStringLiteral(" was added to your patients."),
                  open, std::nullopt, 4000);
    Q_EMIT seeded(id);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  // Reached after success and after a failure alike, so the button does not stay busy when the
  // seeding throws.
  if (!self) co_return;
  busy_ = false;
  add_->setBusy(false);
}

// Starts hidden and shows itself once check() finds the patient, so the danger zone does not flash
// a row that may not apply.
RemoveDemoPatientCard::RemoveDemoPatientCard(DemoSeedService& demo, bool fa, QWidget* parent)
    : QWidget(parent), demo_(demo), fa_(fa) {
  setObjectName(QStringLiteral("settings:removeDemoPatient"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  row_ = new DangerRow(
      pick(fa, u"Remove demo patient", u"حذف بیمار نمونه"),
      pick(
          fa,
          u"Removes the demo patient, her family and the sample insurer, with everything recorded for them. Messages "
          u"already sent stay on record; nothing else in the clinic is touched.",
          u"بیمار نمونه، خانواده‌اش و بیمهٔ نمونه را با همهٔ سوابقشان حذف می‌کند. پیام‌هایی که پیش‌تر فرستاده "
          u"شده‌اند در سابقه می‌مانند و به چیز دیگری در مطب دست زده نمی‌شود."),
      pick(fa, u"Remove demo patient", u"حذف بیمار نمونه"),
      [this] { startDetached(remove(), kDemoTag, QStringLiteral("remove")); }, this);
  row_->button()->setObjectName(QStringLiteral("demo:remove"));
  v->addWidget(row_);
  row_->hide();
  hide();
  // The demo card beside it may have just added her.
  connect(&demo_, &DemoSeedService::changed, this,
          [this] { startDetached(check(), kDemoTag, QStringLiteral("presence")); });
  startDetached(check(), kDemoTag, QStringLiteral("presence"));
}

// Asks the service whether the patient exists and fits the card's visibility to the answer. A read
// that throws a std::exception is logged and counts as absent, which hides the card. checked_ is
// set and checkedPresence() emitted after such a failure too, so checked() means that a check has
// ended, not that it succeeded.
QCoro::Task<> RemoveDemoPatientCard::check() {
  QPointer<RemoveDemoPatientCard> self(this);
  bool present = false;
  try {
    present = co_await demo_.demoPatientPresent();
  } catch (const std::exception& e) {
    AppLogger::info(kDemoTag, QStringLiteral("demo presence unread: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  present_ = present;
  checked_ = true;
  // Hidden whole, so that the danger zone keeps no room for it.
  row_->setVisible(present);
  setVisible(present);
  Q_EMIT checkedPresence();
}

// Asks for the typed confirmation, removes the demo data, then looks whether any of it is left to
// choose the message. It ends with check(), which hides the card when she is gone and keeps it for
// another run when she is not.
QCoro::Task<> RemoveDemoPatientCard::remove() {
  QPointer<RemoveDemoPatientCard> self(this);
  const std::optional<bool> confirmed = co_await TypedConfirmDialog::ask(
      this, pick(fa_, u"Remove demo patient", u"حذف بیمار نمونه"),
      pick(
          fa_,
          u"Remove the demo patient, her family and the sample insurer, with their visits, charges, payment requests, "
          u"claims, reminders, lab cases, forms, chart, films and pathology and etiology analyses? Any message already "
          u"sent stays on record. Nothing else in the clinic is touched.",
          u"بیمار نمونه، خانواده‌اش و بیمهٔ نمونه، با نوبت‌ها، هزینه‌ها، درخواست‌های پرداخت، مطالبه‌های بیمه، "
          u"یادآورها، کارهای لابراتوار، فرم‌ها، چارت، تصاویر و تحلیل‌های پاتولوژی و علت‌شناسی‌شان حذف شوند؟ "
          u"پیام‌هایی که پیش‌تر برایش فرستاده شده‌اند در سابقه می‌مانند. به چیز دیگری در مطب دست زده نمی‌شود."),
      pick(fa_, u"Remove demo patient", u"حذف بیمار نمونه"));
  // An empty result and a false one both mean that nothing was confirmed.
  if (!self || !confirmed || !*confirmed) co_return;
  row_->setBusy(true);
  try {
    co_await demo_.removeDemoPatient();
    // removeDemoPatient() returning normally does not prove that everything went, so presence is
    // read again: false gives the plain message, true the one about missing permissions. If this
    // read throws, the error is shown in place of either.
    const bool still = co_await demo_.demoPatientPresent();
    if (!self) co_return;
    if (!self) co_return;
    showAppNotice(
        this,
        !still
            ? pick(fa_, u"Demo patient removed.", u"بیمار نمونه حذف شد.")
            : pick(
                  fa_,
                  u"Most of the demo was removed. A few records need a permission you don't have "
                  u"(the chart, a signed prescription or a film) — someone who has it can press "
                  u"“Remove demo patient” again.",
                  u"بیشتر داده‌های نمونه حذف شد. حذف چند سابقه (چارت، نسخهٔ امضاشده یا تصویر) به "
                  u"دسترسی‌ای نیاز دارد که ندارید؛ کسی که این دسترسی را دارد می‌تواند دوباره "
                  u"«حذف بیمار نمونه» را بزند."));
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  if (!self) co_return;
  row_->setBusy(false);
  // Runs after a failed removal too, so the card shows the state as it is now and not as it was
  // before the attempt.
  co_await check();
}

}  // namespace qiv
