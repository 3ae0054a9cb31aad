/*
 * Builds the two wizard pages a USB sensor passes through: one that waits for its driver and one
 * that takes a trial X-ray. Both constructors lay out their widgets once, with empty button and
 * label texts; render() then fills in wording, icons and visibility from the SensorSetupState it
 * is given, in English or Persian. Clicks go the other way, as calls on the SensorSetupCubit, and
 * the pages change no state themselves. Cubit methods that return a task are handed to
 * startDetached, because a click handler cannot await them. The classes are local to this file, so
 * other code gets its pages through the two factories at the end.
 */
#include "presentation/features/radiology/setup/sensor_setup_step_parts.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/isolated_path.h"
#include "core/utils/text_helpers.h"
#include "core/utils/worker_run.h"
#include "domain/capture/radiograph_device_registry.h"
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"
#include "uikit/components/app_card.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qiv::setup_steps {

namespace {

// ---- the driver step

class SetupDriverStep final : public SensorSetupStepView {
 public:
  // The page shows no wording of its own until render() has run once. The actions are copied into
  // actions_ because the driver page button needs them long after the caller's argument may be
  // gone.
  explicit SetupDriverStep(const SetupStepActions& a) : actions_(a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    // The count of three is shared with numbers_, steps_ and both text tables in render(); a
    // fourth step means changing them together.
    for (int i = 0; i < 3; ++i) {
      auto* row = new QHBoxLayout;
      row->setSpacing(12);
      auto* number = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::onBrand);
      number->setAlignment(Qt::AlignCenter);
      number->setFixedSize(26, 26);
      // The colours are looked up inside the lambda, so a later run picks up the theme of that
      // moment. The radius of 13 is half the fixed size of 26, which makes the badge a circle.
      watchTheme(number, [number] {
        number->setStyleSheet(QStringLiteral("background:%1; color:%2; border-radius:13px;")
                                  .arg(OrvaneThemeX::mc(number).brand.name(), OrvaneThemeX::mc(number).onBrand.name()));
      });
      numbers_[i] = number;
      steps_[i] = setupText(&OrvaneText::body, &OrvaneColors::ink);
      row->addWidget(number, 0, Qt::AlignTop);
      row->addWidget(steps_[i], 1);
      column->addLayout(row);
    }
    auto* tip = new QWidget;
    auto* tipColumn = new QVBoxLayout(tip);
    tipColumn->setContentsMargins(0, 0, 0, 0);
    tipTitle_ = setupText(&OrvaneText::bodyStrong, &OrvaneColors::brand);
    tipNote_ = setupText(&OrvaneText::small, &OrvaneColors::ink);
    tipColumn->addWidget(tipTitle_);
    tipColumn->addWidget(tipNote_);
    tipCard_ = wizardCard(tip);
    tipCard_->setObjectName(QStringLiteral("setup-tip"));
    column->addWidget(tipCard_);
    driverPage_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this] {
          // The page is worked out again at the click from the cubit's current state, not
          // remembered from the last render(). With no page, or no openUrl given, the click does
          // nothing.
          if (const std::optional<QUrl> page = pageOf(actions_.cubit->state()); page && actions_.openUrl)
            actions_.openUrl(*page);
        },
        AppIconKind::globe);
    driverPage_->setObjectName(QStringLiteral("setup-driver-page"));
    // The alignment keeps the button at its own width instead of stretching it over the column,
    // and leading means the right edge in a right-to-left layout.
    column->addWidget(driverPage_, 0, Qt::AlignLeading);
    // The address with its maker beside it: it is this installation's choice,
    // so staff can see where the button leads before they run what it offers.
    driverAddress_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    driverAddress_->setObjectName(QStringLiteral("setup-driver-address"));
    column->addWidget(driverAddress_);
    askDealer_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    askDealer_->setObjectName(QStringLiteral("setup-driver-ask-dealer"));
    column->addWidget(askDealer_);
    column->addWidget(dividerLine(Qt::Horizontal));
    engine_ = statusLine();
    engine_.row->setObjectName(QStringLiteral("setup-check-engine"));
    column->addWidget(engine_.row);
    usb_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    usb_->setObjectName(QStringLiteral("setup-usb-line"));
    column->addWidget(usb_);
    driver_ = statusLine();
    driver_.row->setObjectName(QStringLiteral("setup-check-driver"));
    column->addWidget(driver_.row);
    detail_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    detail_->setObjectName(QStringLiteral("setup-source-detail"));
    // The indent is the same on both sides, so it holds in either reading direction.
    detail_->setContentsMargins(30, 0, 30, 0);
    column->addWidget(detail_);
    // The handlers below capture this plain pointer by value. Capturing the parameter by reference
    // would leave them with a dangling reference once the constructor returns.
    SensorSetupCubit* cubit = a.cubit;
    continue_ = new OrvaneButton(
        OrvaneButton::Variant::filled, QString(), [cubit] { cubit->continueToTest(); }, AppIconKind::check);
    continue_->setObjectName(QStringLiteral("setup-continue"));
    column->addWidget(continue_, 0, Qt::AlignLeading);
    // Does the same as continue_; the two differ in wording and weight, and render() shows one or
    // the other depending on whether a driver was detected.
    anyway_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [cubit] { cubit->continueToTest(); });
    anyway_->setObjectName(QStringLiteral("setup-continue-anyway"));
    column->addWidget(anyway_, 0, Qt::AlignLeading);
    rescan_ = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [cubit] { startDetached(cubit->rescan(), kStepsTag, QStringLiteral("rescan the drivers")); },
        AppIconKind::refresh);
    rescan_->setObjectName(QStringLiteral("setup-rescan"));
    // rescan_ is not added to the column here but handed over to sit with the back row.
    back_ = addBackRow(column, cubit, rescan_);
    column->addStretch(1);
  }

  // Can run any number of times: widgets are reused and nothing is added to the layout. Texts of
  // hidden widgets may be left over from an earlier state, so visibility has to be set together
  // with the text.
  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(
        pick(fa, u"Install the driver", u"نصب درایور"),
        pick(
            fa,
            u"Qiv watches while you install — your sensor is ticked off below the moment it appears. "
            u"Then press Continue.",
            u"حین نصب، قیو مراقب است — به‌محض پیدا شدن سنسور، در فهرست پایین تیک می‌خورد. سپس «ادامه» "
            u"را بزنید."));
    // Both tables are indexed by row, so they must keep the same order and length. The parentheses
    // show that the adjacent literals form one entry, not two with a comma forgotten.
    static const char16_t* const en[] = {
        u"Plug the sensor's USB cable into this computer.",
        (u"Insert the USB stick that came with the sensor and run its installer, accepting the defaults. It also "
         u"installs this exact sensor's calibration."),
        u"Keep this window open — Qiv detects the sensor automatically."};
    static const char16_t* const far[] = {
        u"کابل USB سنسور را به این رایانه وصل کنید.",
        (u"حافظهٔ USB همراه سنسور را وارد کنید و نصب‌کننده‌اش را با تنظیمات پیش‌فرض اجرا کنید. کالیبراسیون همین "
         u"سنسور هم با آن نصب می‌شود."),
        u"این پنجره را باز نگه دارید — قیو سنسور را خودکار شناسایی می‌کند."};
    for (int i = 0; i < 3; ++i) {
      // Rows count from 0 and badges from 1, so row 2 shows 3, or its Persian digit when fa is
      // set.
      const QString n = QString::number(i + 1);
      numbers_[i]->setText(fa ? faDigits(n) : n);
      steps_[i]->setText(pick(fa, en[i], far[i]));
    }
    // Isolated once here because the name is set into both English and Persian sentences below,
    // where a Latin name could otherwise disturb the order of right-to-left text. Without a
    // profile it is empty, and the lines that use it are hidden.
    const QString brand = s.profile ? isolatedText(s.profile->brand) : QString();
    // The note is chosen per language, so a profile with a note in just one language shows the tip
    // card in that language alone.
    const QString note = s.profile ? (fa ? s.profile->installNoteFa : s.profile->installNote) : QString();
    tipCard_->setVisible(s.profile && !note.isEmpty());
    tipTitle_->setText(fa ? QStringLiteral("نکتهٔ ") + brand : QStringLiteral("Tip for ") + brand);
    tipNote_->setText(note);
    const std::optional<QUrl> page = pageOf(s);
    // Three cases follow from profile and page. With both, the button and the address show; with a
    // profile but no page, the line about asking the dealer shows; without a profile, none of them
    // does, since pageOf() then returns nothing.
    driverPage_->setVisible(page.has_value());
    driverPage_->setText(fa ? QStringLiteral("بازکردن صفحهٔ درایور ") + brand
                            : QStringLiteral("Open the ") + brand + QStringLiteral(" driver page"));
    driverAddress_->setVisible(page.has_value());
    // toDisplayString() is meant for reading and leaves out a password in the address. The button
    // opens the QUrl itself, not this text.
    if (page) driverAddress_->setText(brand + QStringLiteral(": ") + isolatedText(page->toDisplayString()));
    askDealer_->setVisible(s.profile && !page);
    askDealer_->setText(fa ? QStringLiteral("اگر درایور ") + brand +
                                 QStringLiteral(" روی حافظهٔ USB همراه سنسور نیست، آن را از فروشندهٔ دستگاه بخواهید.")
                           : QStringLiteral("If the ") + brand +
                                 QStringLiteral(" driver is not on the sensor's USB stick, ask your dealer for it."));

    // The first argument is false because the engine's state is already known. The driver row
    // below passes true for as long as it is still waiting.
    engine_.show(false, s.engineReady ? AppIconKind::checkCircle : AppIconKind::errorOutline,
                 s.engineReady ? &OrvaneColors::brand : &OrvaneColors::danger);
    engine_.text->setText(s.engineReady ? pick(fa, u"Qiv capture engine", u"موتور عکس‌برداری قیو")
                                        : engineMissingText(fa, actions_.cubit->mayManageDevices()));
    // A recognised sensor takes precedence over the vaguer news that something was plugged in.
    // With neither, the text stays as it was and the line is hidden just below.
    if (s.usbMatch)
      usb_->setText(pick(fa, u"Sensor found on USB: ", u"سنسور روی USB پیدا شد: ") + isolatedText(s.usbMatch->label()));
    else if (s.usbSeen) usb_->setText(pick(fa, u"A USB device was plugged in", u"دستگاه USB وصل شد"));
    usb_->setVisible(s.usbMatch || s.usbSeen);

    // The check mark and colour matter once a detection exists; until then the row is shown as
    // waiting.
    driver_.show(!s.detection, AppIconKind::checkCircle, &OrvaneColors::brand);
    if (s.detection) {
      QString lead;
      // There is no default branch, so a compiler can warn here when a new confidence value is
      // added. Such a value would leave the lead empty and show the source name alone.
      switch (s.detection->confidence) {
        case DriverDetectionConfidence::brandMatch:
          lead = pick(fa, u"Found your sensor: ", u"سنسور شما پیدا شد: ");
          break;
        case DriverDetectionConfidence::newSource:
          lead = pick(fa, u"Found a new imaging device: ", u"دستگاه تصویربرداری جدیدی پیدا شد: ");
          break;
        case DriverDetectionConfidence::preExisting:
          lead = pick(fa, u"Already installed: ", u"از قبل نصب است: ");
          break;
      }
      driver_.text->setText(lead + isolatedText(s.detection->source));
    } else {
      // Keeps a failed read of the driver list apart from a list that was read but holds no match
      // yet, so staff do not take an unreadable list for a missing driver.
      driver_.text->setText(
          s.driversUnreadable
              ? pick(
                    fa, u"Couldn't read the drivers on this computer — trying again…",
                    u"فهرست درایورهای این رایانه خوانده نشد؛ دوباره تلاش می‌شود…")
              : pick(fa, u"Waiting for the driver to appear…", u"در انتظار پیدا شدن درایور…"));
    }
    const std::optional<TwainSourceDetail> detail = s.detectedDetail();
    // A label equal to the plain name would add nothing, so the line appears when the two differ,
    // and not when there is no detail.
    const bool showDetail = detail && detail->label() != detail->name;
    detail_->setVisible(showDetail);
    if (showDetail) detail_->setText(isolatedText(detail->label()));
    // Exactly one of the two ways forward is visible: this one with a detection, anyway_ without.
    continue_->setVisible(s.detection.has_value());
    continue_->setText(pick(fa, u"Continue", u"ادامه"));
    anyway_->setVisible(!s.detection);
    anyway_->setText(pick(fa, u"My driver is installed — continue anyway", u"درایور من نصب است — به هر حال ادامه بده"));
    rescan_->setText(pick(fa, u"Rescan", u"جست‌وجوی دوباره"));
    back_.back->setText(backLabel(fa));
  }

 private:
  // Returns nothing in three cases: no brand chosen, no driverPage function supplied, or that
  // function knowing no page. The lookup gets the raw brand, not the isolated display text, which
  // might not match.
  std::optional<QUrl> pageOf(const SensorSetupState& s) const {
    if (!s.profile || !actions_.driverPage) return std::nullopt;
    return actions_.driverPage(s.profile->brand);
  }

  SetupStepActions actions_;
  SetupHeading heading_{};
  ThemedLabel* numbers_[3] = {};
  ThemedLabel* steps_[3] = {};
  AppCard* tipCard_ = nullptr;
  ThemedLabel* tipTitle_ = nullptr;
  ThemedLabel* tipNote_ = nullptr;
  OrvaneButton* driverPage_ = nullptr;
  ThemedLabel* driverAddress_ = nullptr;
  ThemedLabel* askDealer_ = nullptr;
  SetupStatusLine engine_{};
  ThemedLabel* usb_ = nullptr;
  SetupStatusLine driver_{};
  ThemedLabel* detail_ = nullptr;
  OrvaneButton* continue_ = nullptr;
  OrvaneButton* anyway_ = nullptr;
  OrvaneButton* rescan_ = nullptr;
  SetupBackRow back_{};
};

// ---- the test step

QString stageText(const std::optional<SensorCaptureStage>& stage, bool fa) {
  // Without a stage the test may have started but not yet reported progress, so the wording also
  // covers a sensor that opens its own window. render() calls this while idle too, when the row is
  // hidden.
  if (!stage)
    return pick(
        fa,
        u"Taking the test X-ray… If the sensor's own window opens, take the X-ray there — it may be behind "
        u"Qiv.",
        u"در حال گرفتن رادیوگرافی آزمایشی… اگر پنجرهٔ خودِ سنسور باز شد، رادیوگرافی را همان‌جا بگیرید — "
        u"شاید پشت قیو باشد.");
  // Without a default branch a compiler can point out a missing stage; a value outside the list
  // falls through to an empty text.
  switch (*stage) {
    case SensorCaptureStage::opening: return pick(fa, u"Connecting to the sensor…", u"در حال اتصال به سنسور…");
    case SensorCaptureStage::waiting:
      return pick(fa, u"Sensor ready — take the X-ray now.", u"سنسور آماده است — اکنون رادیوگرافی بگیرید.");
    case SensorCaptureStage::transferring: return pick(fa, u"Receiving the image…", u"در حال دریافت تصویر…");
    case SensorCaptureStage::vendorWindow:
      return pick(
          fa, u"The sensor's own window is open — take the X-ray there. Cancel closes it.",
          u"پنجرهٔ خودِ سنسور باز است — رادیوگرافی را همان‌جا بگیرید. «لغو» آن را می‌بندد.");
  }
  return {};
}

// Turns a failure reason into advice for staff. No value means there is nothing to advise, and
// render() then hides the whole advice card.
std::optional<QString> guidanceText(SetupFailureGuidance guidance, bool fa) {
  using G = SetupFailureGuidance;
  switch (guidance) {
    case G::sourceGone:
      return pick(fa,
                  u"The sensor disappeared. Check the USB cable, and close the vendor's own program if it is open — "
                  u"only one program can hold the sensor at a time.",
                  u"سنسور ناپدید شد. کابل USB را بررسی کنید و اگر برنامهٔ خود سازنده باز است ببندید — هر لحظه فقط "
                  u"یک برنامه می‌تواند سنسور را در اختیار داشته باشد.");
    case G::exposureTimeout:
      return pick(
          fa,
          u"No X-ray arrived before the timer ran out. Position the tube, fire while \"Sensor ready\" "
          u"shows, and try again.",
          u"پیش از پایان زمان، اشعه‌ای دریافت نشد. تیوب را تنظیم کنید، هنگام نمایش «سنسور آماده است» شلیک "
          u"کنید و دوباره امتحان کنید.");
    // The answer depends on the platform. Outside Windows the first return is taken and the text
    // after it is not reached; passing false there gives the wording for someone who may not
    // manage devices, whatever the member's rights. On Windows just the second return is compiled.
    case G::engineMissing:
#ifndef Q_OS_WIN
      // No engine is made for this computer: no program to close would help.
      return engineMissingText(fa, false) + pick(fa, u".", u".");
#endif
      return pick(
          fa,
          u"Qiv's capture engine didn't respond. Close the sensor's own program if it is open (only one "
          u"program can use the sensor at a time), then try again.",
          u"موتور عکس‌برداری قیو پاسخ نداد. اگر برنامهٔ خود سنسور باز است آن را ببندید (هر لحظه فقط یک "
          u"برنامه می‌تواند از سنسور استفاده کند) و دوباره تلاش کنید.");
    case G::engineCrashed:
      return pick(fa,
                  u"The sensor's driver crashed Qiv's capture engine while handing over the image. Try once more — "
                  u"Qiv will ask the driver for the image in its other format.",
                  u"درایور سنسور هنگام تحویل تصویر، موتور ثبت قیو را از کار انداخت. یک بار دیگر امتحان کنید — قیو "
                  u"این بار تصویر را با قالب دیگر درایور می‌گیرد.");
    case G::unknown:
      return pick(
          fa, u"The capture didn't complete. Unplug and replug the sensor, then try again.",
          u"عکس‌برداری کامل نشد. سنسور را جدا و دوباره وصل کنید و باز امتحان کنید.");
    // Staff cancelled the test themselves, so the page goes back to its start button without
    // advice.
    case G::cancelled: return std::nullopt;
  }
  return std::nullopt;
}

// Divides the page into three blocks, result_, running_ and idle_, of which render() shows exactly
// one. A test image wins over a running test, and the idle block appears when there is neither.
class SetupTestStep final : public SensorSetupStepView {
 public:
  explicit SetupTestStep(const SetupStepActions& a) : cubit_(a.cubit) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    choiceLine_ = setupText(&OrvaneText::body, &OrvaneColors::ink);
    column->addWidget(choiceLine_);
    // Starts out empty; render() fills it with one card per source when there is a choice to make.
    choices_ = new QWidget;
    choiceBox_ = new QVBoxLayout(choices_);
    choiceBox_->setContentsMargins(0, 0, 0, 0);
    choiceBox_->setSpacing(8);
    column->addWidget(choices_);

    // Naming cubit_ in a lambda would capture the page itself; the local copy ties the handlers to
    // the cubit alone.
    SensorSetupCubit* cubit = cubit_;
    result_ = new QWidget;
    auto* resultColumn = new QVBoxLayout(result_);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(10);
    film_ = new SetupTestFilm;
    resultColumn->addWidget(film_);
    works_ = statusLine();
    resultColumn->addWidget(works_.row);
    auto* resultButtons = new QHBoxLayout;
    use_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [cubit] {
      // The same call as the skip button's: confirming works on the chosen source, whether or not
      // a test image was taken.
      startDetached(cubit->confirmSensor(), kStepsTag, QStringLiteral("keep the sensor"));
    });
    use_->setObjectName(QStringLiteral("setup-use-sensor"));
    another_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [cubit] {
      startDetached(cubit->runTestCapture(), kStepsTag, QStringLiteral("take another test X-ray"));
    });
    another_->setObjectName(QStringLiteral("setup-take-another"));
    resultButtons->addWidget(use_);
    resultButtons->addWidget(another_);
    resultButtons->addStretch(1);
    resultColumn->addLayout(resultButtons);
    column->addWidget(result_);

    running_ = new QWidget;
    auto* runningColumn = new QVBoxLayout(running_);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    stage_ = statusLine();
    stage_.row->setObjectName(QStringLiteral("setup-test-stage"));
    runningColumn->addWidget(stage_.row);
    // Cancelling is a plain call with no task to await, so unlike its neighbours it needs no
    // startDetached.
    cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [cubit] { cubit->cancelTestCapture(); });
    cancel_->setObjectName(QStringLiteral("setup-cancel-test"));
    runningColumn->addWidget(cancel_, 0, Qt::AlignLeading);
    column->addWidget(running_);

    idle_ = new QWidget;
    auto* idleColumn = new QVBoxLayout(idle_);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    idleColumn->setSpacing(10);
    auto* advice = new QWidget;
    auto* adviceRow = new QHBoxLayout(advice);
    adviceRow->setContentsMargins(0, 0, 0, 0);
    adviceRow->setSpacing(10);
    adviceRow->addWidget(setupIcon(AppIconKind::errorOutline, 20, &OrvaneColors::danger), 0, Qt::AlignTop);
    auto* adviceTexts = new QVBoxLayout;
    advice_ = setupText(&OrvaneText::body, &OrvaneColors::ink);
    advice_->setObjectName(QStringLiteral("setup-test-advice"));
    adviceDiagnostics_ = selectableText(&OrvaneText::small, &OrvaneColors::inkMuted);
    adviceDiagnostics_->setObjectName(QStringLiteral("setup-advice-diagnostics"));
    adviceTexts->addWidget(advice_);
    adviceTexts->addWidget(adviceDiagnostics_);
    adviceRow->addLayout(adviceTexts, 1);
    adviceCard_ = wizardCard(advice);
    idleColumn->addWidget(adviceCard_);
    start_ = new OrvaneButton(
        OrvaneButton::Variant::filled, QString(),
        [cubit] { startDetached(cubit->runTestCapture(), kStepsTag, QStringLiteral("take the test X-ray")); },
        AppIconKind::download);
    start_->setObjectName(QStringLiteral("setup-start-test"));
    skip_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [cubit] {
      startDetached(cubit->confirmSensor(), kStepsTag, QStringLiteral("skip the test"));
    });
    skip_->setObjectName(QStringLiteral("setup-skip-test"));
    idleColumn->addWidget(start_, 0, Qt::AlignLeading);
    idleColumn->addWidget(skip_, 0, Qt::AlignLeading);
    column->addWidget(idle_);
    back_ = addBackRow(column, cubit_);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(pick(fa, u"Take a test X-ray", u"یک رادیوگرافی آزمایشی بگیرید"),
                 pick(fa, u"Fire one exposure to prove the whole pipeline. The test image is not saved to any patient.",
                      u"برای اطمینان از کل مسیر، یک نوبت اشعه بدهید. تصویر آزمایشی در پروندهٔ هیچ بیماری ذخیره "
                      u"نمی‌شود."));
    // Either sign counts as busy. With testRunning set but no stage yet, the running block already
    // shows, while its Cancel button waits for the first stage.
    const bool busy = s.testRunning || s.testStage.has_value();
    const QStringList choices = cubit_->sourceChoices();
    // Once a test image exists the question of which driver to use is withdrawn, along with its
    // cards.
    const bool offer = !choices.isEmpty() && !s.testBytes;
    choiceLine_->setVisible(offer);
    choices_->setVisible(offer);
    choiceLine_->setText(
        pick(fa, u"Several imaging drivers are installed. Which one is your sensor?",
             u"چند درایور تصویربرداری نصب است. کدام‌یک سنسور شماست؟"));
    const std::optional<QString> source = cubit_->testSource();
    if (offer) {
      // Holds everything the cards' look depends on, so they are rebuilt when one of these changes
      // and otherwise stay in place. Sources A and B with B chosen, idle, in English, give
      // "A\nB\nB0e"; starting a test turns the 0 into 1. Anything new that alters a card must be
      // added here, or the cards go stale.
      const QString key =
          choices.join(u'\n') + u'\n' + source.value_or(QString()) + (busy ? u'1' : u'0') + (fa ? u'f' : u'e');
      if (key != choiceKey_) {
        choiceKey_ = key;
        // The old cards have to go first, or the new ones would be appended below them.
        clearBox(choiceBox_);
        for (const QString& name : choices) {
          auto* content = new QWidget;
          auto* row = new QHBoxLayout(content);
          row->setContentsMargins(0, 0, 0, 0);
          row->setSpacing(10);
          // source is optional and an empty one equals no name, so with nothing chosen no card is
          // ticked.
          const bool chosen = source == name;
          row->addWidget(setupIcon(chosen ? AppIconKind::checkCircle : AppIconKind::circleOutline, 20,
                                   chosen ? &OrvaneColors::brand : &OrvaneColors::inkMuted));
          ThemedLabel* label = setupText(&OrvaneText::body, &OrvaneColors::ink);
          label->setText(isolatedText(name));
          row->addWidget(label, 1);
          SensorSetupCubit* cubit = cubit_;
          // The name is captured by copy, since the loop's reference points into a list that ends
          // with this render().
          AppCard* card = wizardCard(content, [cubit, name] { cubit->chooseSource(name); });
          card->setObjectName(QStringLiteral("setup-source:") + name);
          // Dimming is applied while a card is built, which is why busy is part of the key: cards
          // are remade when a test starts or ends.
          if (busy) setDimmed(card, true);
          choiceBox_->addWidget(card);
        }
      }
    }
    // Visibility follows the image bytes, not the preview. The preview is made on a worker and can
    // arrive later, so the block may show before the film has its picture.
    result_->setVisible(s.testBytes.has_value());
    film_->setRaster(s.testPreview);
    works_.show(false, AppIconKind::checkCircle, &OrvaneColors::brand);
    works_.text->setText(pick(fa, u"Your sensor works!", u"سنسور شما کار می‌کند!"));
    use_->setText(pick(fa, u"Use this sensor", u"استفاده از این سنسور"));
    another_->setText(pick(fa, u"Take another", u"یکی دیگر بگیر"));

    running_->setVisible(!s.testBytes && busy);
    stage_.show(true, AppIconKind::info, &OrvaneColors::inkMuted);
    stage_.text->setText(stageText(s.testStage, fa));
    cancel_->setVisible(s.testStage.has_value());
    cancel_->setText(pick(fa, u"Cancel", u"انصراف"));

    idle_->setVisible(!s.testBytes && !busy);
    // Both no guidance and guidance without advice, such as a cancelled test, end up empty here
    // and hide the card.
    const std::optional<QString> advice = s.testGuidance ? guidanceText(*s.testGuidance, fa) : std::nullopt;
    adviceCard_->setVisible(advice.has_value());
    if (advice) advice_->setText(*advice);
    const bool engine = s.testGuidance == SetupFailureGuidance::engineMissing;
    adviceDiagnostics_->setVisible(engine && showsEngineDiagnostics(*cubit_));
    // isVisibleTo(this) also looks at the widgets between the label and the page, so the
    // diagnostics are not fetched while the card or the idle block is hidden. It therefore has to
    // come after the setVisible() calls above.
    if (adviceDiagnostics_->isVisibleTo(this)) adviceDiagnostics_->setText(isolatedText(cubit_->engineDiagnostics()));
    // Start and skip share this condition, although skipping takes no image.
    const bool can = cubit_->canRunTest();
    start_->setText(pick(fa, u"Start test capture", u"شروع عکس آزمایشی"));
    start_->setEnabled(can);
    skip_->setText(pick(fa, u"Skip the test for now", u"فعلاً از آزمایش بگذر"));
    skip_->setEnabled(can);
    back_.back->setText(backLabel(fa));
  }

 private:
  // Not owned, and used without a null check in render() and the click handlers, so the cubit must
  // outlive the page.
  SensorSetupCubit* cubit_;
  SetupHeading heading_{};
  ThemedLabel* choiceLine_ = nullptr;
  QWidget* choices_ = nullptr;
  QVBoxLayout* choiceBox_ = nullptr;
  // The key the present cards were built from. It starts empty, while a computed key contains at
  // least a line break, so the first offer builds the cards. It is kept while the choice is
  // hidden, so an unchanged offer comes back without a rebuild.
  QString choiceKey_;
  QWidget* result_ = nullptr;
  SetupTestFilm* film_ = nullptr;
  SetupStatusLine works_{};
  OrvaneButton* use_ = nullptr;
  OrvaneButton* another_ = nullptr;
  QWidget* running_ = nullptr;
  SetupStatusLine stage_{};
  OrvaneButton* cancel_ = nullptr;
  QWidget* idle_ = nullptr;
  AppCard* adviceCard_ = nullptr;
  ThemedLabel* advice_ = nullptr;
  ThemedLabel* adviceDiagnostics_ = nullptr;
  OrvaneButton* start_ = nullptr;
  OrvaneButton* skip_ = nullptr;
  SetupBackRow back_{};
};

}  // namespace

// The page is created without a parent, so the caller must take ownership, for instance by placing
// it in a layout. The cubit in the actions must be set, as the page uses it unchecked.
SensorSetupStepView* makeSetupDriverStep(const SetupStepActions& actions) { return new SetupDriverStep(actions); }

// Ownership passes to the caller here too. This page keeps the cubit pointer alone and ignores the
// other actions.
SensorSetupStepView* makeSetupTestStep(const SetupStepActions& actions) { return new SetupTestStep(actions); }

}  // namespace qiv::setup_steps
