/*
 * Builds three screens of the sensor setup wizard: receiving from a network unit, watching an
 * export folder, and the final result. Each view creates its widgets once in its constructor with
 * empty labels, and render() then fills them from a SensorSetupState and a language flag, so
 * render() has to run before a view is shown. The views read the state and keep no copy beyond the
 * lists they last drew. Taps on the choices go to the cubit through startDetached(), and the
 * handlers read no result. The classes sit in an unnamed namespace and are reached through the
 * make functions at the end.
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

// Upper bound on the cards of the folder step. A longer list is cut to its first entries in the
// order the state gives, so nine candidates show as six and four show as four.
constexpr int kShownFolderCandidates = 6;

// ---- the network step

class SetupDicomStep final : public SensorSetupStepView {
 public:
  explicit SetupDicomStep(const SetupStepActions& a) : cubit_(a.cubit) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    // The button lambdas copy this pointer instead of capturing the view. It is a raw pointer, so
    // the cubit has to outlive the buttons.
    SensorSetupCubit* cubit = cubit_;

    // Created without a parent: adding it to the column below hands it to this view, which then
    // deletes it. The same holds for the other containers made here.
    busy_ = new QWidget;
    auto* busyColumn = new QVBoxLayout(busy_);
    busyColumn->setContentsMargins(0, 0, 0, 0);
    auto* busyContent = new QWidget;
    auto* busyRow = new QHBoxLayout(busyContent);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(10);
    busyRow->addWidget(setupIcon(AppIconKind::errorOutline, 20, &OrvaneColors::danger), 0, Qt::AlignTop);
    busyText_ = setupText(&OrvaneText::body, &OrvaneColors::ink);
    busyText_->setObjectName(QStringLiteral("setup-port-busy"));
    busyRow->addWidget(busyText_, 1);
    busyColumn->addWidget(wizardCard(busyContent));
    retry_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [cubit] { startDetached(cubit->retryDicomTest(), kStepsTag, QStringLiteral("retry the DICOM test")); },
        AppIconKind::refresh);
    retry_->setObjectName(QStringLiteral("setup-dicom-retry"));
    busyColumn->addWidget(retry_, 0, Qt::AlignLeading);
    column->addWidget(busy_);

    listening_ = new QWidget;
    auto* listeningColumn = new QVBoxLayout(listening_);
    listeningColumn->setContentsMargins(0, 0, 0, 0);
    listeningColumn->setSpacing(10);
    auto* rows = new QWidget;
    rowBox_ = new QVBoxLayout(rows);
    rowBox_->setContentsMargins(0, 0, 0, 0);
    rowBox_->setSpacing(8);
    AppCard* card = wizardCard(rows);
    card->setObjectName(QStringLiteral("setup-dicom-values"));
    listeningColumn->addWidget(card);
    status_ = statusLine();
    status_.row->setObjectName(QStringLiteral("setup-dicom-status"));
    listeningColumn->addWidget(status_.row);
    note_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    note_->setObjectName(QStringLiteral("setup-dicom-already-on"));
    listeningColumn->addWidget(note_);
    // render() never ties this button to dicomReceived, so the receiver can be confirmed before a
    // test image has arrived.
    keep_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [cubit] {
      startDetached(cubit->confirmDicom(), kStepsTag, QStringLiteral("keep receiving"));
    });
    keep_->setObjectName(QStringLiteral("setup-keep-receiving"));
    listeningColumn->addWidget(keep_, 0, Qt::AlignLeading);
    column->addWidget(listening_);
    back_ = addBackRow(column, cubit_);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(
        pick(fa, u"Connect your panoramic / CBCT", u"اتصال پانورامیک / سی‌بی‌سی‌تی"),
        pick(fa,
             u"Enter these values in the unit's DICOM send settings, then send any image to test the "
             u"connection.",
             u"این مقادیر را در تنظیمات ارسال DICOM دستگاه وارد کنید و برای آزمایش، یک تصویر بفرستید."));
    // A busy port takes precedence. With dicomPortBusy set the values stay hidden even when
    // dicomListening is true, and with both flags false neither block shows, which leaves the
    // heading and the Back row.
    busy_->setVisible(s.dicomPortBusy);
    busyText_->setText(pick(
        fa,
        u"Another program on this computer is already using the DICOM port. Close it, or change "
        u"Qiv's port from the Radiology page, then come back.",
        u"برنامهٔ دیگری روی این رایانه از پورت DICOM استفاده می‌کند. آن را ببندید یا پورت قیو "
        u"را از صفحهٔ رادیولوژی تغییر دهید و برگردید."));
    retry_->setText(pick(fa, u"Retry", u"تلاش دوباره"));
    listening_->setVisible(!s.dicomPortBusy && s.dicomListening);
    // The port stays in Latin digits: it is typed into the unit as shown.
    QList<std::pair<QString, QString>> values = {
        {pick(fa, u"AE title", u"نام AE"), s.dicomAeTitle},
        {pick(fa, u"Port", u"پورت"), s.dicomPort ? QString::number(*s.dicomPort) : QString()}};
    // One row for each address, all with the same label. Two addresses make four rows together
    // with the title and the port.
    for (const QString& address : s.localAddresses) values.append({pick(fa, u"This computer", u"این رایانه"), address});
    // Rebuilding only on a difference keeps the row widgets, and with them a text selection the
    // user is making, while other parts of the state change. The labels are part of the compared
    // pairs, so a switch of language also rebuilds the rows.
    if (values != shownValues_) {
      shownValues_ = values;
      clearBox(rowBox_);
      for (const auto& [label, value] : values) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        ThemedLabel* l = setupText(&OrvaneText::body, &OrvaneColors::inkMuted, false);
        l->setText(label);
        ThemedLabel* v = selectableText(&OrvaneText::bodyStrong, &OrvaneColors::ink);
        // selectableText() turns wrapping on, so it is turned off again to hold a value on one
        // line beside its label.
        v->setWordWrap(false);
        v->setText(isolatedText(value));
        // Replaces the leading alignment set by setupText(), so the value ends at the far edge in
        // both reading directions.
        v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        v->setObjectName(QStringLiteral("setup-dicom-value"));
        line->addWidget(l);
        line->addStretch(1);
        line->addWidget(v);
        rowBox_->addWidget(row);
      }
    }
    // The spinner runs until dicomReceived turns true, then the mark takes its place. show()
    // leaves the text alone, so the text is set separately.
    status_.show(!s.dicomReceived, AppIconKind::checkCircle, &OrvaneColors::brand);
    status_.text->setText(s.dicomReceived
                              ? pick(fa, u"Image received — the connection works!", u"تصویر رسید — اتصال برقرار است!")
                              : pick(fa, u"Waiting for the first image…", u"در انتظار نخستین تصویر…"));
    note_->setVisible(s.dicomAlreadyActive);
    note_->setText(pick(
        fa,
        u"This computer's receiver is already switched on — these are its settings. Send an image "
        u"from the unit to check the connection.",
        u"گیرندهٔ این رایانه از قبل روشن است — این‌ها تنظیمات آن است. برای بررسی اتصال، یک تصویر "
        u"از دستگاه بفرستید."));
    keep_->setText(pick(fa, u"Keep receiving on this computer", u"دریافت روی این رایانه ادامه یابد"));
    back_.back->setText(backLabel(fa));
  }

 private:
  SensorSetupCubit* cubit_;
  SetupHeading heading_{};
  QWidget* busy_ = nullptr;
  ThemedLabel* busyText_ = nullptr;
  OrvaneButton* retry_ = nullptr;
  QWidget* listening_ = nullptr;
  QVBoxLayout* rowBox_ = nullptr;
  QList<std::pair<QString, QString>> shownValues_;
  SetupStatusLine status_{};
  ThemedLabel* note_ = nullptr;
  OrvaneButton* keep_ = nullptr;
  SetupBackRow back_{};
};

// ---- the folder step

class SetupFolderStep final : public SensorSetupStepView {
 public:
  explicit SetupFolderStep(const SetupStepActions& a) : actions_(a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    SensorSetupCubit* cubit = a.cubit;

    picking_ = new QWidget;
    auto* pickColumn = new QVBoxLayout(picking_);
    pickColumn->setContentsMargins(0, 0, 0, 0);
    pickColumn->setSpacing(8);
    scanning_ = new Spinner(28);
    pickColumn->addWidget(scanning_, 0, Qt::AlignHCenter);
    none_ = setupText(&OrvaneText::body, &OrvaneColors::inkMuted);
    none_->setObjectName(QStringLiteral("setup-no-folders"));
    pickColumn->addWidget(none_);
    auto* candidates = new QWidget;
    candidateBox_ = new QVBoxLayout(candidates);
    candidateBox_->setContentsMargins(0, 0, 0, 0);
    candidateBox_->setSpacing(8);
    pickColumn->addWidget(candidates);
    auto* buttons = new QHBoxLayout;
    browse_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this] {
          // pickFolder is optional; without one the button does nothing.
          if (!actions_.pickFolder) return;
          const std::optional<QString> folder = actions_.pickFolder(this);
          // A missing value and an empty path both end here without a change, so only a non-empty
          // path goes on to chooseFolder().
          if (folder && !folder->isEmpty())
            startDetached(actions_.cubit->chooseFolder(*folder), kStepsTag, QStringLiteral("test a folder"));
        },
        AppIconKind::uploadFile);
    browse_->setObjectName(QStringLiteral("setup-browse"));
    rescan_ = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [cubit] { startDetached(cubit->scanFolders(), kStepsTag, QStringLiteral("search for folders")); },
        AppIconKind::refresh);
    rescan_->setObjectName(QStringLiteral("setup-folder-rescan"));
    buttons->addWidget(browse_);
    buttons->addWidget(rescan_);
    buttons->addStretch(1);
    pickColumn->addLayout(buttons);
    column->addWidget(picking_);

    watching_ = new QWidget;
    auto* watchColumn = new QVBoxLayout(watching_);
    watchColumn->setContentsMargins(0, 0, 0, 0);
    watchColumn->setSpacing(10);
    watch_ = statusLine();
    watch_.text->setObjectName(QStringLiteral("setup-folder-status"));
    AppCard* card = wizardCard(watch_.row);
    watchColumn->addWidget(card);
    // As on the network step, the button is not tied to the test: the folder can be confirmed
    // before folderFileSeen turns true.
    confirm_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [cubit] {
      startDetached(cubit->confirmFolder(), kStepsTag, QStringLiteral("watch the folder"));
    });
    confirm_->setObjectName(QStringLiteral("setup-watch-folder"));
    watchColumn->addWidget(confirm_, 0, Qt::AlignLeading);
    column->addWidget(watching_);
    back_ = addBackRow(column, cubit);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(
        pick(fa, u"Pick the export folder", u"پوشهٔ خروجی را انتخاب کنید"),
        pick(
            fa,
            u"Choose the folder where the device's software saves images. Qiv suggests likely folders "
            u"found on this computer.",
            u"پوشه‌ای را انتخاب کنید که نرم‌افزار دستگاه تصاویر را در آن ذخیره می‌کند. قیو پوشه‌های "
            u"محتمل این رایانه را پیشنهاد می‌دهد."));
    // chosenFolder alone decides which half shows: picking_ without a folder, watching_ with one.
    // The two conditions are exact opposites, so one half is shown at a time.
    picking_->setVisible(!s.chosenFolder);
    scanning_->setVisible(s.scanningFolders);
    none_->setVisible(!s.scanningFolders && s.folderCandidates.isEmpty());
    none_->setText(pick(fa, u"No likely folders found — use Browse to pick it yourself.",
                        u"پوشهٔ محتملی پیدا نشد — با «مرور» خودتان مشخص کنید."));
    // A running scan counts as an empty list, so the old cards disappear at once and cards are
    // built again when the scan ends. mid() stops at the end of a shorter list.
    const QList<FolderCandidate> shown =
        s.scanningFolders ? QList<FolderCandidate>{} : s.folderCandidates.mid(0, kShownFolderCandidates);
    // The lists are compared after the cut, so a change beyond the sixth candidate leaves the
    // cards in place. An unchanged list keeps its widgets, which matters when render() runs
    // between the press and the release of a tap on a card.
    if (shown != shownCandidates_) {
      shownCandidates_ = shown;
      clearBox(candidateBox_);
      for (const FolderCandidate& candidate : shown) {
        auto* content = new QWidget;
        auto* texts = new QVBoxLayout(content);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        // A path that matches no known device gives a null pointer, and the card then shows the
        // path alone.
        if (const DeviceProfile* profile = matchDeviceForPath(candidate.path)) {
          ThemedLabel* brand = setupText(&OrvaneText::bodyStrong, &OrvaneColors::brand);
          brand->setText(isolatedText(profile->brand));
          texts->addWidget(brand);
        }
        ThemedLabel* path = setupText(&OrvaneText::body, &OrvaneColors::ink);
        path->setText(isolatedPath(candidate.path));
        // Limits the path to about two lines, since setupText() lets it wrap freely. With a line
        // spacing of 18 the limit is 18 * 2 + 4 = 40 pixels.
        path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(path);
        SensorSetupCubit* cubit = actions_.cubit;
        // Copied for the handler: candidate is a reference that ends with the loop, while the card
        // can be tapped much later.
        const QString folder = candidate.path;
        AppCard* card = wizardCard(content, [cubit, folder] {
          startDetached(cubit->chooseFolder(folder), kStepsTag, QStringLiteral("test a folder"));
        });
        card->setObjectName(QStringLiteral("setup-folder-candidate"));
        candidateBox_->addWidget(card);
      }
    }
    browse_->setText(pick(fa, u"Browse", u"مرور"));
    rescan_->setText(pick(fa, u"Rescan", u"جست‌وجوی دوباره"));

    watching_->setVisible(s.chosenFolder.has_value());
    watch_.show(!s.folderFileSeen, AppIconKind::checkCircle, &OrvaneColors::brand);
    const QString folder = isolatedPath(s.chosenFolder.value_or(QString()));
    // A seen file wins over both language branches. Only the waiting text names the folder, so it
    // is joined from parts around the path instead of going through pick() with two fixed texts.
    watch_.text->setText(
        s.folderFileSeen ? pick(fa, u"File detected — import works!",
                                u"فایل شناسایی شد — واردکردن کار می‌کند!")
        : fa             ? QStringLiteral("در حال پایش ") + folder +
                   QStringLiteral(" — برای آزمایش، یک تصویر در آن ذخیره یا کپی کنید. تصویر آزمایشی به پروندهٔ "
                                  "هیچ بیماری اضافه نمی‌شود.")
             : QStringLiteral("Watching ") + folder +
                   QStringLiteral(" — save or copy any image into it to test. The test image is not added to any "
                                  "patient."));
    confirm_->setText(pick(fa, u"Watch this folder", u"پایش همین پوشه"));
    back_.back->setText(backLabel(fa));
  }

 private:
  // Kept as a copy because the browse handler and render() use it after the constructor has
  // returned, when the argument it came from may be gone.
  SetupStepActions actions_;
  SetupHeading heading_{};
  QWidget* picking_ = nullptr;
  Spinner* scanning_ = nullptr;
  ThemedLabel* none_ = nullptr;
  QVBoxLayout* candidateBox_ = nullptr;
  QList<FolderCandidate> shownCandidates_;
  OrvaneButton* browse_ = nullptr;
  OrvaneButton* rescan_ = nullptr;
  QWidget* watching_ = nullptr;
  SetupStatusLine watch_{};
  OrvaneButton* confirm_ = nullptr;
  SetupBackRow back_{};
};

// ---- the done step

class SetupDoneStep final : public SensorSetupStepView {
 public:
  explicit SetupDoneStep(const SetupStepActions& a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(12);
    icon_ = new QLabel;
    icon_->setFixedSize(56, 56);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    title_ = setupText(&OrvaneText::pageTitle, &OrvaneColors::ink);
    title_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("setup-done-title"));
    column->addWidget(title_);
    message_ = setupText(&OrvaneText::body, &OrvaneColors::inkMuted);
    message_->setAlignment(Qt::AlignCenter);
    message_->setObjectName(QStringLiteral("setup-done-message"));
    column->addWidget(message_);
    finish_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), a.leave);
    finish_->setObjectName(QStringLiteral("setup-finish"));
    column->addWidget(finish_, 0, Qt::AlignHCenter);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    // Only the USB route can end with nothing saved. A network unit or a folder counts as set up
    // whatever savedSource holds, so both get the check mark and the success title.
    const bool nothing = s.kind == SetupConnectionKind::usbSensor && !s.savedSource;
    // setIconLook() paints once with the theme of the moment and sets up no watcher, unlike
    // setupIcon(). The icon takes on new colours at the next render().
    setIconLook(icon_, nothing ? AppIconKind::info : AppIconKind::checkCircle, 56,
                nothing ? &OrvaneColors::inkMuted : &OrvaneColors::brand);
    title_->setText(nothing ? pick(fa, u"No sensor saved", u"سنسوری ذخیره نشد")
                            : pick(fa, u"All set!", u"همه‌چیز آماده است!"));
    QString message;
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later. Without its own case such a kind would show an empty message.
    switch (s.kind) {
      case SetupConnectionKind::usbSensor:
        if (s.savedSource) {
          // The source name opens the sentence in both languages, so the text is joined by hand.
          // The optional is read only inside this branch, where it is known to hold a value.
          const QString source = isolatedText(*s.savedSource);
          message = fa ? source + QStringLiteral(
                                      " از این پس سنسور این ایستگاه است. از صفحهٔ رادیولوژی هر بیمار با "
                                      "یک لمس عکس بگیرید.")
                       : source + QStringLiteral(
                                      " is now this workstation's sensor. Capture from any patient's "
                                      "Radiology page with one click.");
        } else {
          message = pick(fa,
                         u"No sensor driver showed up on this computer, so nothing was saved. Install the driver, "
                         u"then run this setup again.",
                         u"هیچ درایور سنسوری روی این رایانه پیدا نشد، پس چیزی ذخیره نشد. درایور را نصب کنید و "
                         u"دوباره این راه‌اندازی را انجام دهید.");
        }
        break;
      case SetupConnectionKind::networkUnit:
        message = pick(
            fa,
            u"The receiver stays on while anyone is signed in. Images the unit sends wait on this computer; "
            u"open the patient's Radiology page to see each one and file it there.",
            u"گیرنده تا وقتی کسی وارد برنامه شده است روشن می‌ماند. تصاویری که دستگاه می‌فرستد روی این "
            u"رایانه منتظر می‌مانند؛ صفحهٔ رادیولوژی بیمار را باز کنید تا هر تصویر را ببینید و همان‌جا ثبت کنید.");
        break;
      case SetupConnectionKind::folderDevice:
        message = pick(
            fa,
            u"Folder watching is on. Open a patient's Radiology page — new files in the folder import "
            u"automatically.",
            u"پایش پوشه روشن است. صفحهٔ رادیولوژی بیمار را باز کنید — فایل‌های تازهٔ پوشه خودکار وارد "
            u"می‌شوند.");
        break;
    }
    message_->setText(message);
    finish_->setText(pick(fa, u"Finish", u"پایان"));
  }

 private:
  QLabel* icon_ = nullptr;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* message_ = nullptr;
  OrvaneButton* finish_ = nullptr;
};

}  // namespace

// Returns the view without passing it a parent, as the two functions below do, so the caller has
// to take ownership. The class itself cannot be named outside this source file.
SensorSetupStepView* makeSetupDicomStep(const SetupStepActions& actions) { return new SetupDicomStep(actions); }

SensorSetupStepView* makeSetupFolderStep(const SetupStepActions& actions) { return new SetupFolderStep(actions); }

SensorSetupStepView* makeSetupDoneStep(const SetupStepActions& actions) { return new SetupDoneStep(actions); }

}  // namespace qiv::setup_steps
