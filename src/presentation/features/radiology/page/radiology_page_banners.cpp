/*
 * Turns the radiology state into the page's banners and carries out the confirmations and skips
 * behind their buttons. Each render first gathers the banners as plain data in a fixed order,
 * compares a key of their contents with the last one, and replaces the widgets when it differs.
 * Button actions mostly end in an intake hook called with the page's own state holder, and an
 * empty hook takes away the button or banner that needs it. A film naming another person passes
 * through one shared question showing both identities before its hook runs. The flows that wait
 * for that answer hold a QPointer to the page and test it before touching a member again.
 */
#include "presentation/features/radiology/page/radiology_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/isolated_path.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/settings/radiology_prefs.h"
#include "domain/capture/sensor_capture_stage.h"
#include "domain/entities/radiograph_type.h"
#include "domain/imaging/mount_filling.h"
#include "domain/imaging/mount_templates.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/radiology/page/film_gallery.h"
#include "presentation/features/radiology/page/film_move.h"
#include "presentation/features/radiology/page/radiology_dialogs.h"
#include "presentation/features/radiology/page/radiology_page_parts.h"
#include "presentation/features/radiology/page/radiology_page_rules.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/settings/danger_actions.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/window_size_class.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

// A full-width strip of the page: a leading icon, one or two lines of text
// and a row of text buttons; the tone decides its colours.
class PageBanner : public QFrame {
 public:
  // The tone is read in two places, for the ink in the constructor and for the fill in paintEvent.
  // A value added here without a branch in both falls through to the sunken look.
  enum class Tone { warn, brand, sunken };
  PageBanner(Tone tone, AppIconKind icon, const QString& text, QWidget* parent = nullptr)
      : QFrame(parent), tone_(tone) {
    setObjectName(QStringLiteral("radiology-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(10);
    // A pointer to a palette member rather than a colour: the icon and the label are told which
    // ink to use, not its present value.
    QColor OrvaneColors::*ink = tone == Tone::brand  ? &OrvaneColors::brandOnTint
                                : tone == Tone::warn ? &OrvaneColors::warnOnTint
                                                     : &OrvaneColors::inkSoft;
    // Top alignment keeps the icon beside the first line when the text wraps.
    row->addWidget(new ThemedIcon(icon, 18, ink), 0, Qt::AlignTop);
    // Made without a parent, like the labels put in it: adding it to `row`, the banner's own
    // layout, hands them over to the banner, which deletes them with itself.
    column_ = new QVBoxLayout;
    column_->setSpacing(2);
    text_ = new ThemedLabel(text, &OrvaneText::body, ink);
    text_->setWordWrap(true);
    column_->addWidget(text_);
    // The stretch of 1 gives the text the width that the icon and the buttons leave free.
    row->addLayout(column_, 1);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(4);
    row->addLayout(buttons_);
  }
  // Puts a smaller, muted line below the main text. `text()` does not include it, so it is also
  // absent from bannerTexts().
  void addLine(const QString& text) {
    auto* line = new ThemedLabel(text, &OrvaneText::small, &OrvaneColors::inkMuted);
    line->setWordWrap(true);
    column_->addWidget(line);
  }
  // Buttons stand in the order of the calls. The returned button belongs to the banner and goes
  // when the banner is replaced, so it is not for keeping.
  OrvaneButton* addButton(const QString& label, std::function<void()> action, bool enabled = true,
                          bool danger = false) {
    // Just one arm of the conditional runs, so `action` is moved once even though both arms name
    // it.
    auto* button = danger ? dangerButton(label, std::move(action), AppIconKind::warningAmber, nullptr)
                          : new OrvaneButton(OrvaneButton::Variant::text, label, std::move(action));
    button->setEnabled(enabled);
    buttons_->addWidget(button);
    return button;
  }
  // Inserts at the front of the button row, so a spinner or thumbnail stands before the buttons
  // even when they were added first. A later call lands in front of an earlier one.
  void addLeading(QWidget* widget) { buttons_->insertWidget(0, widget); }
  QString text() const { return text_->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colours are looked up at each paint instead of being stored, so a repaint after a theme
    // change picks up the new ones.
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.fillRect(rect(), tone_ == Tone::brand ? c.brandTint : tone_ == Tone::warn ? c.warnTint : c.surfaceSunken);
  }

 private:
  Tone tone_;
  QVBoxLayout* column_;
  QHBoxLayout* buttons_;
  ThemedLabel* text_;
};

}  // namespace

// ------------------------------------------------------------------ banners

void RadiologyPage::renderBanners(const RadiologyState& state) {
  // The blocks below append in the order the user sees: films not yet filed, then a running
  // capture, then sensor choices, then the standing states of watching, receiving and analyzing.
  // Moving a block moves its banner.
  const bool persian = fa();
  struct Button {
    QString label;
    std::function<void()> action;
    bool enabled = true;
    bool danger = false;
  };
  // A banner as plain data. No widget exists until the key at the end has been compared, so a
  // state change that alters nothing here leaves a button the user is about to press where it is.
  struct Spec {
    PageBanner::Tone tone;
    AppIconKind icon;
    QString text;
    QString line;
    QList<Button> buttons;
    bool spinner = false;
    QImage thumbnail{};
  };
  QList<Spec> specs;
  const QString name = patientName();
  // Used for the checks during this call. The actions read `deps_.intake` again when pressed,
  // because this reference is a local name that ends with the render.
  const RadiologyIntakeHooks& hooks = deps_.intake;
  QPointer<RadiologyPage> self(this);

  if (!state.unsaved.isEmpty()) {
    // The text counts every unsaved film, but the reason and the three buttons concern the first.
    // With three unsaved it says 3, and Retry works on one; when that one leaves the state, the
    // next render offers the following one. The actions hold a copy, so they do not depend on the
    // state's list.
    const UnsavedCapture first = state.unsaved.first();
    const qsizetype n = state.unsaved.size();
    Spec s{PageBanner::Tone::warn,
           AppIconKind::warningAmber,
           persian ? radiologyLocalCount(true, n) + QStringLiteral(" رادیوگرافی هنوز در پروندهٔ این بیمار ثبت نشده است.")
           : n == 1 ? QStringLiteral("1 X-ray isn't in this patient's record yet.")
                    : radiologyLocalCount(false, n) + QStringLiteral(" X-rays aren't in this patient's record yet."),
           radiologyErrorText(persian, first.reason),
           {}};
    // The inner coroutine takes the page and the film as parameters, not captures. Parameters are
    // copied into the coroutine's frame, whereas captures live in the temporary lambda object and
    // would be gone after the first suspension.
    s.buttons << Button{pick(persian, u"Retry", u"تلاش دوباره"), [this, first] {
                          startDetached(
                              [](QPointer<RadiologyPage> page, UnsavedCapture c) -> QCoro::Task<> {
                                if (page) co_await page->cubit_->retryUnsaved(c);
                              }(QPointer<RadiologyPage>(this), first),
                              kRadiologyPageTag, QStringLiteral("retry an unsaved film"));
                        }};
    s.buttons << Button{pick(persian, u"Save a copy…", u"ذخیرهٔ یک نسخه…"), [this, first] {
                          startDetached(saveCopy(first), kRadiologyPageTag, QStringLiteral("save a copy"));
                        }};
    s.buttons << Button{pick(persian, u"Discard", u"کنار گذاشتن"), [this, first] {
                          startDetached(discardUnsaved(first), kRadiologyPageTag, QStringLiteral("discard"));
                        }};
    specs << s;
  }
  if (!state.heldDicom.isEmpty()) {
    // Held objects are also offered one at a time, and the buttons keep their own copy of the one
    // named in the text.
    const HeldDicom first = state.heldDicom.first();
    Spec s{PageBanner::Tone::warn,
           AppIconKind::warningAmber,
           persian ? QStringLiteral("این تصویر برای ") + heldWho(first) + QStringLiteral(" است. در پروندهٔ ") + name +
                         QStringLiteral(" ثبت شود؟")
                   : QStringLiteral("This image is for ") + heldWho(first) + QStringLiteral(". File it on ") + name +
                         QStringLiteral("?"),
           {},
           {}};
    // One naming another person goes in only over a question that names
    // both; one naming nobody in one step, as any film the user looked at.
    if (hooks.fileHeldDicom && !refused() && first.namesSomeone())
      s.buttons << Button{pick(persian, u"File here anyway…", u"با این حال در همین پرونده ثبت شود…"),
                          [this, first] {
                            // The filing hook is not called from here: confirmFilingHeld asks
                            // first and calls it after a yes. The two trailing flags make the
                            // button enabled and give it the danger look.
                            startDetached(confirmFilingHeld(first), kRadiologyPageTag,
                                          QStringLiteral("file a held DICOM object"));
                          },
                          true, true};
    else if (hooks.fileHeldDicom && !refused())
      s.buttons << Button{pick(persian, u"File it here", u"ثبت در همین پرونده"), [this, first] {
                            startDetached(deps_.intake.fileHeldDicom(*cubit_, first), kRadiologyPageTag,
                                          QStringLiteral("file a held DICOM object"));
                          }};
    // Not tied to refused(): a member who may not file here can still put the image aside.
    if (hooks.dismissHeldDicom)
      s.buttons << Button{pick(persian, u"Not this patient", u"برای این بیمار نیست"),
                          [this, first] { skipHeld(first); }};
    specs << s;
  }
  if (!state.pendingArrivals.isEmpty()) {
    const qsizetype n = state.pendingArrivals.size();
    // Nothing can be filed while writing is refused, so a single strip stands for the waiting
    // images in place of one banner each.
    if (refused()) {
      Spec s{
          PageBanner::Tone::sunken,
          AppIconKind::computer,
          persian
              ? radiologyLocalCount(true, n) +
                    QStringLiteral(
                        " تصویر جدید از دستگاه تصویربرداری اینجا اضافه نمی‌شود و "
                        "همان‌جا که رسیده می‌ماند.")
              : (n == 1 ? QStringLiteral("1 new image from the imaging device can't be added here")
                        : radiologyLocalCount(false, n) +
                              QStringLiteral(" new images from the imaging device can't be added here")) +
                    QStringLiteral(". They stay where they arrived."),
          {},
          {}};
      // Passes false for `notThisPatient`: closing this strip says nothing about whose images they
      // are, unlike skipPending(), which passes true.
      if (hooks.dismissPendingArrivals)
        s.buttons << Button{pick(persian, u"Dismiss", u"بستن"),
                            [this] { deps_.intake.dismissPendingArrivals(*cubit_, false); }};
      specs << s;
    } else {
      // Each waiting image on its own, with what it says of itself: only one
      // that names this patient goes in with the others.
      QList<PendingArrival> named;
      // Facts are keyed by source path and can lag behind the arrivals; an arrival without an
      // entry does not count as named. Of three arrivals, one matching, one of another patient and
      // one still unread, `named` holds one.
      for (const PendingArrival& a : state.pendingArrivals) {
        const auto facts = state.waitingFacts.constFind(a.sourcePath);
        if (facts != state.waitingFacts.constEnd() && facts->match == DicomPatientMatch::same) named << a;
      }
      Spec head{PageBanner::Tone::brand,
                AppIconKind::computer,
                persian ? radiologyLocalCount(true, n) + QStringLiteral(" تصویر از دستگاه تصویربرداری منتظر ثبت است.")
                : n == 1 ? QStringLiteral("1 image from the imaging device is waiting to be filed.")
                         : radiologyLocalCount(false, n) +
                               QStringLiteral(" images from the imaging device are waiting to be filed."),
                pick(persian,
                     u"File each one that is this patient's; one that names nobody or someone else is never filed "
                     u"with the others.",
                     u"هر تصویری را که مال این بیمار است ثبت کنید؛ تصویری که نام کسی را ندارد یا نام فرد دیگری را "
                     u"دارد هرگز همراه بقیه ثبت نمی‌شود."),
                {}};
      // The label depends on how many match. With four waiting and two matching it reads "Import
      // the 2 for" and the name; with four matching it is the plain "Import" below; with none
      // matching there is no joint button, and each image is decided by itself.
      if (hooks.importPendingArrivals && !named.isEmpty() && named.size() < n)
        head.buttons << Button{persian ? QStringLiteral("ثبت ") + radiologyLocalCount(true, named.size()) +
                                             QStringLiteral(" تصویرِ ") + name
                                       : QStringLiteral("Import the ") + radiologyLocalCount(false, named.size()) +
                                             QStringLiteral(" for ") + name,
                               [this] {
                                 // The hook is given the state holder alone. `named` shapes the
                                 // label and decides whether the button exists, but is not passed
                                 // on.
                                 startDetached(deps_.intake.importPendingArrivals(*cubit_), kRadiologyPageTag,
                                               QStringLiteral("import waiting arrivals"));
                               }};
      else if (hooks.importPendingArrivals && !named.isEmpty())
        head.buttons << Button{pick(persian, u"Import", u"افزودن"), [this] {
                                 startDetached(deps_.intake.importPendingArrivals(*cubit_), kRadiologyPageTag,
                                               QStringLiteral("import waiting arrivals"));
                               }};
      // `n` is captured by value because the notice needs the number that was waiting when the
      // banner was made, and by then the dismissal has already run.
      if (hooks.dismissPendingArrivals)
        head.buttons << Button{
            pick(persian, u"None is this patient's", u"هیچ‌کدام مال این بیمار نیست"),
            [this, n] { skipPending(int(n)); }};
      // The summary goes in before the loop so that it heads the banners of the single images.
      specs << head;
      for (const PendingArrival& arrival : state.pendingArrivals) {
        // The lookup result becomes an optional copy. An empty one means the file has not been
        // read yet, and the title and the line below both have a wording for that.
        const auto found = state.waitingFacts.constFind(arrival.sourcePath);
        const std::optional<WaitingFacts> facts =
            found == state.waitingFacts.constEnd() ? std::nullopt : std::optional<WaitingFacts>(*found);
        Spec s{
            PageBanner::Tone::sunken, AppIconKind::computer, waitingTitle(arrival, facts), waitingFactsLine(facts), {}};
        // Without facts the thumbnail stays null, and a null one adds no picture when the widgets
        // are made.
        if (facts) s.thumbnail = facts->thumbnail;
        // The outer test decides alone: when the film names someone else and the hook for that
        // case is empty, no filing button appears, and it does not fall through to the one-step
        // button.
        if (facts && facts->namesSomeoneElse()) {
          // Another person's film goes in only over a question that names both.
          if (hooks.fileNamingSomeoneElse)
            s.buttons << Button{pick(persian, u"File here anyway…", u"با این حال در همین پرونده ثبت شود…"),
                                [this, arrival, f = *facts] {
                                  // The facts are copied when the banner is made, so the question
                                  // repeats what the user read on it even if the state has moved
                                  // on.
                                  startDetached(confirmFilingNamedElsewhere(arrival, f), kRadiologyPageTag,
                                                QStringLiteral("file a film naming someone else"));
                                },
                                true, true};
        } else if (hooks.importPendingArrival) {
          s.buttons << Button{pick(persian, u"File here", u"ثبت در همین پرونده"), [this, arrival] {
                                startDetached(deps_.intake.importPendingArrival(*cubit_, arrival), kRadiologyPageTag,
                                              QStringLiteral("file a waiting arrival"));
                              }};
        }
        if (hooks.dismissPendingArrival)
          s.buttons << Button{pick(persian, u"Not this patient", u"برای این بیمار نیست"),
                              [this, arrival] { deps_.intake.dismissPendingArrival(*cubit_, arrival); }};
        specs << s;
      }
    }
  }
  if (state.sequence) {
    const CaptureSequence& sequence = *state.sequence;
    // Points into the state's sequence, so it is good for this render alone. The actions below
    // capture strings or `this`, never this pointer. Null means no slot is left to fill.
    const MountSlot* next = sequence.next();
    QString text;
    if (next) {
      // The slot's own label in the shown language wins. An empty one falls back to its position
      // counted from one, so index 0 reads "Slot 1".
      const QString own = persian ? next->labelFa : next->label;
      const QString slot =
          own.isEmpty() ? pick(persian, u"Slot ", u"جایگاه ") + radiologyLocalCount(persian, next->index + 1) : own;
      text = AppLocalizations::of(this).captureSequenceNext(isolatedText(captureSequenceTitle(sequence, persian)), slot,
                                                            sequence.filled(), sequence.total());
    } else {
      text = isolatedText(captureSequenceTitle(sequence, persian)) +
             pick(persian, u" is complete — every slot is filled.",
                  u" کامل شد — همهٔ جایگاه‌ها پر شده‌اند.");
    }
    Spec s{PageBanner::Tone::brand, AppIconKind::dashboard, text, {}, {}};
    // With the sequence complete there is nothing to skip, while "Done" below stays, since the
    // sequence remains open until it is stopped.
    if (next && hooks.skipSequenceSlot)
      s.buttons << Button{pick(persian, u"Skip slot", u"رد کردن جایگاه"),
                          [this] { deps_.intake.skipSequenceSlot(*cubit_); }};
    const QString mountId = sequence.mountId;
    const QString mountPage =
        QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology/mounts/") + mountId;
    // An absent `routeExists` counts as yes; the button is hidden only when the function is there
    // and answers false.
    if (!deps_.routeExists || deps_.routeExists(mountPage))
      s.buttons << Button{pick(persian, u"Open mount", u"بازکردن مونتاژ"), [this, mountPage] {
                            if (router_)
                              startDetached(
                                  [](QPointer<Router> r, QString to) -> QCoro::Task<> {
                                    // The router travels as a QPointer of its own, so opening the
                                    // mount does not depend on this page still existing.
                                    if (r) co_await r->push(to);
                                  }(router_, mountPage),
                                  kRadiologyPageTag, QStringLiteral("open the mount"));
                          }};
    if (hooks.stopCaptureSequence)
      s.buttons << Button{pick(persian, u"Done", u"انجام شد"), [this] { deps_.intake.stopCaptureSequence(*cubit_); }};
    specs << s;
  }
  if (state.captureStage) {
    QString stage;
    // There is no default branch, so a stage added to the enum needs a case here; without one the
    // banner would show an empty text.
    switch (*state.captureStage) {
      case SensorCaptureStage::opening:
        stage = pick(persian, u"Connecting to the sensor…", u"در حال اتصال به سنسور…");
        break;
      case SensorCaptureStage::waiting:
        stage = pick(persian, u"Sensor ready — take the X-ray now.", u"سنسور آماده است — اکنون رادیوگرافی بگیرید.");
        break;
      case SensorCaptureStage::transferring:
        stage = pick(persian, u"Receiving the image…", u"در حال دریافت تصویر…");
        break;
      case SensorCaptureStage::vendorWindow:
        stage = pick(
            persian, u"The sensor's own window is open — take the X-ray there. Cancel closes it.",
            u"پنجرهٔ خودِ سنسور باز است — رادیوگرافی را همان‌جا بگیرید. «لغو» آن را می‌بندد.");
        break;
    }
    // The last value turns the spinner on. The line naming the patient waits until the record is
    // loaded, and an empty line is not added to the banner.
    Spec s{PageBanner::Tone::sunken,
           AppIconKind::computer,
           stage,
           state.patient ? pick(persian, u"For ", u"برای ") + name : QString(),
           {},
           true};
    if (hooks.cancelDeviceCapture)
      s.buttons << Button{pick(persian, u"Cancel", u"انصراف"), [this] { deps_.intake.cancelDeviceCapture(*cubit_); }};
    specs << s;
  }
  if (state.needsTwainChoice() && hooks.chooseTwainSource) {
    Spec s{
        PageBanner::Tone::brand,
        AppIconKind::computer,
        pick(persian, u"Choose your sensor", u"سنسور خود را انتخاب کنید"),
        pick(
            persian,
            u"Several imaging devices are installed. Pick the one this workstation uses — it will be remembered.",
            u"چند دستگاه تصویربرداری نصب شده است. دستگاهی را که این ایستگاه کاری استفاده می‌کند انتخاب کنید؛ به "
            u"خاطر سپرده می‌شود."),
        {}};
    // One button for each device, labelled with the source name untranslated. That same string is
    // what the hook receives, so it must not be altered for display.
    for (const QString& source : state.twainSources)
      s.buttons << Button{source, [this, source] { deps_.intake.chooseTwainSource(*cubit_, source); }};
    specs << s;
  }
  // The hint gives way once a folder is watched or filing is refused. It also needs its dismiss
  // hook, because each of its buttons calls it.
  if (state.usbDeviceDetected && !state.watchingPath && !refused() && hooks.dismissUsbHint) {
    Spec s{
        PageBanner::Tone::brand,
        AppIconKind::devicesOther,
        pick(
            persian, u"A device was just connected. Point the app at your sensor's image folder?",
            u"یک دستگاه هم‌اکنون متصل شد. برنامه را به پوشهٔ تصاویر سنسور وصل کنیم؟"),
        {},
        {}};
    if (!deps_.routeExists || deps_.routeExists(QStringLiteral("/radiology-setup")))
      s.buttons << Button{
          pick(persian, u"Set up an imaging device", u"راه‌اندازی دستگاه تصویربرداری"),
          [this] {
            // Dismissed before the flow starts, so the hint does not stay on the page behind
            // whatever the flow opens. The watch button does the same.
            deps_.intake.dismissUsbHint(*cubit_);
            startDetached(openSensorSetup(), kRadiologyPageTag, QStringLiteral("sensor set-up"));
          }};
    if (hooks.discoverFolders)
      s.buttons << Button{pick(persian, u"Watch folder", u"پایش پوشه"),
                          [this] {
                            deps_.intake.dismissUsbHint(*cubit_);
                            startDetached(runWatchFolderFlow(), kRadiologyPageTag, QStringLiteral("watch folder"));
                          },
                          !blocker_.has_value()};
    s.buttons << Button{pick(persian, u"Dismiss", u"بستن"), [this] { deps_.intake.dismissUsbHint(*cubit_); }};
    specs << s;
  }
  if (state.watchingPath) {
    // The patient's name joins the text when the record is loaded. As the text is part of the key,
    // the banner is rebuilt at that moment.
    const QString path = *state.watchingPath;
    Spec s{PageBanner::Tone::brand,
           AppIconKind::computer,
           state.patient ? pick(persian, u"Auto-importing into ", u"افزودن خودکار به پروندهٔ ") + name +
                               pick(persian, u" from ", u" از ") + isolatedPath(path)
                         : pick(persian, u"Auto-importing from: ", u"افزودن خودکار از: ") + isolatedPath(path),
           {},
           {}};
    if (hooks.stopWatching)
      s.buttons << Button{pick(persian, u"Stop", u"توقف"), [this] { deps_.intake.stopWatching(*cubit_); }};
    specs << s;
  }
  if (state.dicomListening) {
    const QString port = state.dicomPort ? radiologyLocalCount(persian, *state.dicomPort) : QString();
    // A status with no button, like the analysis strip after it.
    specs << Spec{PageBanner::Tone::brand,
                  AppIconKind::cloudSync,
                  state.patient ? pick(persian, u"Receiving DICOM images for ", u"دریافت تصویرهای دایکام برای ") +
                                      name + pick(persian, u" on port ", u" روی پورت ") + port
                                : pick(persian, u"Receiving", u"در حال دریافت"),
                  {},
                  {}};
  }
  // The text is the same for one image or several, so a count going from 1 to 3 does not rebuild
  // the banners.
  if (state.autoAnalyzing > 0)
    specs << Spec{PageBanner::Tone::sunken,
                  AppIconKind::sparkle,
                  pick(persian, u"Analyzing new image…", u"در حال تحلیل تصویر جدید…"),
                  {},
                  {},
                  true};

  // The banners are made again only when what they say or act on changed.
  QString key = state.unsaved.isEmpty() ? QString() : state.unsaved.first().unsavedId;
  // The ids are in the key because two films can give the same text. If one unsaved film replaced
  // another with the same reason, the words would match, yet Retry would still hold the earlier
  // film. The control characters keep neighbouring parts apart, so different contents cannot run
  // together into one string.
  key += u'\x1d' + (state.heldDicom.isEmpty() ? QString() : state.heldDicom.first().id) + u'\x1d';
  // Tone, icon and spinner are left out because here they are settled by which banner it is. One
  // that changed while its text stayed the same would have to be added.
  for (const Spec& s : specs) {
    key += s.text + u'\x1f' + s.line + u'\x1f';
    // Actions cannot be compared, so a button is known by its label and flags. Whatever changes
    // what an action works on has to show up somewhere in the key.
    for (const Button& b : s.buttons) key += b.label + (b.enabled ? u'1' : u'0') + (b.danger ? u'!' : u' ');
    // cacheKey identifies the image data without comparing pixels. Copies of one QImage share it,
    // so copying the facts on each render causes no rebuild, while a newly decoded thumbnail does.
    // A null image gives 0.
    key += QString::number(s.thumbnail.cacheKey()) + u'\x1e';
  }
  // The key is kept as a dynamic property of the page. The size test makes sure the widgets on the
  // page still match the specs before they are left alone.
  if (property("bannersKey").toString() == key && bannerWidgets_.size() == specs.size()) return;
  setProperty("bannersKey", key);
  // This can run inside a click on one of these very buttons, when its action changes the state.
  // Deleting a banner outright would destroy the button and its action while they are still
  // executing, hence deleteLater.
  for (QWidget* banner : bannerWidgets_) {
    banners_->removeWidget(banner);
    // Hidden at once because the deletion waits for the event loop, and until then the old banner
    // would remain visible beside its replacement.
    banner->hide();
    banner->deleteLater();
  }
  bannerWidgets_.clear();
  for (const Spec& s : specs) {
    // Created without a parent; adding it to the layout further down gives it one.
    auto* banner = new PageBanner(s.tone, s.icon, s.text);
    if (!s.line.isEmpty()) banner->addLine(s.line);
    if (s.spinner) banner->addLeading(new Spinner(16));
    if (!s.thumbnail.isNull()) {
      auto* picture = new QLabel;
      picture->setObjectName(QStringLiteral("radiology-waiting-thumbnail"));
      picture->setPixmap(QPixmap::fromImage(s.thumbnail));
      banner->addLeading(picture);
    }
    for (const Button& b : s.buttons) banner->addButton(b.label, b.action, b.enabled, b.danger);
    banners_->addWidget(banner);
    // Kept in layout order, which is what makes bannerTexts() read from top to bottom.
    bannerWidgets_ << banner;
  }
}

QStringList RadiologyPage::bannerTexts() const {
  QStringList out;
  // The cast holds because renderBanners is what fills this list, and it puts in nothing but
  // PageBanner. The list is typed as QWidget since that class is local to these functions and the
  // header cannot name it.
  for (QWidget* banner : bannerWidgets_) out << static_cast<PageBanner*>(banner)->text();
  return out;
}

// Compares with the label as shown, so the text must be in the current language. The first match
// from the top wins: with several waiting images each offering "File here", this returns the
// button of the first.
OrvaneButton* RadiologyPage::bannerButton(const QString& text) const {
  for (QWidget* banner : bannerWidgets_)
    for (OrvaneButton* button : banner->findChildren<OrvaneButton*>())
      if (button->text() == text) return button;
  return nullptr;
}

// Gives the name followed by the known details in brackets. With neither id nor date the brackets
// are dropped, and a missing or blank name becomes a phrase that still fits the sentence "This
// image is for …".
QString RadiologyPage::heldWho(const HeldDicom& held) const {
  const bool persian = fa();
  QList<std::optional<QString>> parts;
  if (held.patientId() && !held.patientId()->trimmed().isEmpty())
    parts << filmPatientIdPart(persian, *held.patientId());
  // The film's own date, said as such: bare beside a name it reads as a birth date.
  if (held.header.capturedAt)
    parts << pick(persian, u"taken ", u"گرفته‌شده در ") + AppDate::format(this, *held.header.capturedAt);
  const QString joined = joinParts(parts, persian);
  const std::optional<QString> display = held.patientName();
  const QString who = display && !display->trimmed().isEmpty()
                          ? isolatedText(*display)
                          : pick(persian, u"a patient with no name on the file", u"بیماری که نامش در فایل نیست");
  return joined.isEmpty() ? who : who + QStringLiteral(" (") + joined + u')';
}

QString RadiologyPage::waitingTitle(const PendingArrival& arrival, const std::optional<WaitingFacts>& facts) const {
  const bool persian = fa();
  const QString source = arrival.origin == CaptureOrigin::dicomPush
                             ? pick(persian, u"Sent by an imaging device",
                                    u"فرستاده‌شده از دستگاه تصویربرداری")
                             : pick(persian, u"From the watched folder", u"از پوشهٔ پایش‌شده");
  // The time the file itself states wins over the arrival time. An image taken at 09:10 that
  // arrives at 11:45 is titled 09:10 once read, and 11:45 until then.
  const DateTime when = facts && facts->capturedAt ? *facts->capturedAt : arrival.arrivedAt;
  return source + QStringLiteral(" · ") + AppDate::formatAtFor(when, persian) + QStringLiteral(" · ") +
         isolatedText(QFileInfo(arrival.sourcePath).fileName());
}

// An id or name made of spaces counts as missing. A sender giving nothing yields "no name" without
// brackets; one giving just a birth date yields "no name (born …)".
QString RadiologyPage::senderWho(const WaitingFacts& facts) const {
  const bool persian = fa();
  QList<std::optional<QString>> parts;
  if (facts.patientId && !facts.patientId->trimmed().isEmpty()) parts << filmPatientIdPart(persian, *facts.patientId);
  if (facts.birthDate) parts << pick(persian, u"born ", u"متولد ") + AppDate::format(this, *facts.birthDate);
  const QString who = facts.patientName && !facts.patientName->trimmed().isEmpty()
                          ? isolatedText(*facts.patientName)
                          : pick(persian, u"no name", u"بدون نام");
  const QString joined = joinParts(parts, persian);
  return who + (joined.isEmpty() ? QString() : QStringLiteral(" (") + joined + u')');
}

// Built in the same shape as senderWho so that the two can be compared line by line in the
// question. Before the record is loaded there are no details, and patientName() stands alone.
QString RadiologyPage::openPatientWho() const {
  const bool persian = fa();
  const std::optional<Patient>& patient = cubit_->state().patient;
  QList<std::optional<QString>> parts;
  if (patient && patient->fileNumber && !patient->fileNumber->trimmed().isEmpty())
    parts << pick(persian, u"file ", u"پروندهٔ شمارهٔ ") + fileNumberForDisplay(*patient->fileNumber, persian);
  if (patient && patient->dateOfBirth)
    parts << pick(persian, u"born ", u"متولد ") + AppDate::format(this, *patient->dateOfBirth);
  const QString joined = joinParts(parts, persian);
  return patientName() + (joined.isEmpty() ? QString() : QStringLiteral(" (") + joined + u')');
}

// Both arguments are taken by value: the banner that started this may be replaced while the
// question is open, and a reference into it would not survive the wait.
QCoro::Task<> RadiologyPage::confirmFilingNamedElsewhere(PendingArrival arrival, WaitingFacts facts) {
  QPointer<RadiologyPage> self(this);
  const bool confirmed = co_await askFilingForOther(facts);
  // `self` has to be tested first. If the page was deleted during the question, reading `deps_`
  // would touch freed memory.
  if (!self || !confirmed || !deps_.intake.fileNamingSomeoneElse) co_return;
  co_await deps_.intake.fileNamingSomeoneElse(*cubit_, std::move(arrival));
}

QCoro::Task<> RadiologyPage::confirmFilingHeld(HeldDicom held) {
  QPointer<RadiologyPage> self(this);
  // Recasts the held object as waiting facts so that one question serves both kinds. The capture
  // date is not carried over because senderWho does not show it.
  WaitingFacts facts;
  facts.dicom = true;
  facts.patientName = held.patientName();
  facts.patientId = held.patientId();
  facts.birthDate = held.header.birthDate;
  // This path is reached from the button for an object that names someone, and it is put to the
  // user as another patient's.
  facts.match = DicomPatientMatch::different;
  const bool confirmed = co_await askFilingForOther(facts);
  if (!self || !confirmed || !deps_.intake.fileHeldDicom) co_return;
  co_await deps_.intake.fileHeldDicom(*cubit_, std::move(held));
}

// True only for the second button, index 1. Cancel is index 0, and an empty answer compares
// unequal to 1, so both leave the film unfiled.
QCoro::Task<bool> RadiologyPage::askFilingForOther(WaitingFacts facts) {
  QPointer<RadiologyPage> self(this);
  const bool persian = fa();
  const QString name = patientName();
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("radiology-file-named-elsewhere"),
      persian ? QStringLiteral("تصویر فرد دیگری در پروندهٔ ") + name + QStringLiteral(" ثبت شود؟")
              : QStringLiteral("File another person's X-ray into ") + name + QStringLiteral("'s record?"),
      persian ? QStringLiteral("فرستنده نام برده: ") + senderWho(facts) + QStringLiteral(".\nپروندهٔ باز: ") +
                    openPatientWho() + QStringLiteral(".")
              : QStringLiteral("The sender names ") + senderWho(facts) + QStringLiteral(".\nThe open record is ") +
                    openPatientWho() + QStringLiteral("."),
      {{pick(persian, u"Cancel", u"انصراف"), QStringLiteral("cancel"), false},
       {persian ? QStringLiteral("ثبت در پروندهٔ ") + name : QStringLiteral("File into ") + name,
        QStringLiteral("fileHere"), true}},
      QuestionNote{
          pick(
              persian,
              u"Once filed, it is part of this record on every device, and the step is noted in "
              u"the audit log.",
              u"پس از ثبت، در همهٔ دستگاه‌ها بخشی از این پرونده است و این کار در گزارش ممیزی ثبت "
              u"می‌شود."),
          true});
  // A yes that comes back after the page is gone counts as no. The callers still test their own
  // pointer, since a plain false would not tell them whether their members can be read.
  co_return self&& answer == 1;
}

QString RadiologyPage::waitingFactsLine(const std::optional<WaitingFacts>& facts) const {
  const bool persian = fa();
  // The checks go from least to most known: no facts yet, then a file that is not DICOM and so
  // carries no patient, then a DICOM file with its verdict on the match.
  if (!facts) return pick(persian, u"Reading the file…", u"در حال خواندن فایل…");
  if (!facts->dicom)
    return pick(persian, u"The file names no patient: check the picture before filing it.",
                u"نام بیماری در فایل نیست: پیش از ثبت، تصویر را ببینید.");
  const QString named = pick(persian, u"The sender names ", u"فرستنده نام برده: ") + senderWho(*facts);
  // `unknown` leaves the switch for the sentence after it, so the cautious wording is what remains
  // when neither verdict applies.
  switch (facts->match) {
    case DicomPatientMatch::same: return named + pick(persian, u" — this patient.", u" — همین بیمار.");
    case DicomPatientMatch::different: return named + pick(persian, u" — another patient.", u" — بیمار دیگری.");
    case DicomPatientMatch::unknown: break;
  }
  return named + pick(persian, u" — not known to be this patient.", u" — معلوم نیست همین بیمار باشد.");
}

void RadiologyPage::skipHeld(const HeldDicom& held) {
  // Called without testing the hook, because the button leading here exists only when it is set.
  // `held` refers to the copy inside that button's action. It stays readable after this call even
  // if the banners are rebuilt, because old ones are deleted later.
  deps_.intake.dismissHeldDicom(*cubit_, held);
  // With no source path there is no file to name, so the object is dismissed without a notice.
  if (!held.sourcePath) return;
  const bool persian = fa();
  // The file's name only: where the app keeps what it received is its own.
  const QString name = isolatedText(QFileInfo(*held.sourcePath).fileName());
  // Images from the watched folder or pushed over DICOM arrived by themselves and will be offered
  // again elsewhere. Other origins are treated as a file the user picked, which just stays in its
  // place.
  const bool automatic = held.origin == CaptureOrigin::folder || held.origin == CaptureOrigin::dicomPush;
  notice(
      automatic
          ? pick(persian, u"Not filed: ", u"ثبت نشد: ") + name +
                pick(
                    persian,
                    u". It will be offered when you open another patient's X-rays, and it can be discarded "
                    u"from \u201cImages waiting to be filed\u201d in this page's menu.",
                    u". وقتی رادیولوژی بیمار دیگری را باز کنید پیشنهاد می‌شود و می‌توانید آن را از «تصویرهای "
                    u"منتظر ثبت» در منوی همین صفحه کنار بگذارید.")
          : pick(persian, u"Not filed: ", u"ثبت نشد: ") + name +
                pick(persian, u". The file you picked stays where it is.",
                     u". فایلی که انتخاب کردید سر جایش می‌ماند."));
}

void RadiologyPage::skipPending(int count) {
  // Passes true, meaning that none of them is this patient's. The dismissal may empty the state's
  // list, which is why the notice uses the count handed in.
  deps_.intake.dismissPendingArrivals(*cubit_, true);
  const bool persian = fa();
  // The Persian sentence is the same for one or many. The English one needs a branch: 1 gives "1
  // image wasn't imported. It will be offered", 3 gives "3 images weren't imported. They will be
  // offered".
  if (persian) {
    notice(
        radiologyLocalCount(true, count) +
        QStringLiteral(
            " تصویر اضافه نشد. وقتی رادیولوژی بیمار دیگری را باز کنید پیشنهاد می‌شود."));
    return;
  }
  notice((count == 1
              ? QStringLiteral("1 image wasn't imported. It will be offered")
              : radiologyLocalCount(false, count) + QStringLiteral(" images weren't imported. They will be offered")) +
         QStringLiteral(" when you open another patient's X-rays."));
}

}  // namespace qiv
