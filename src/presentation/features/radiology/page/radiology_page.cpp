/*
 * Shows one patient's radiographs with filters and a bar of capture actions, and steers image
 * intake while the page is open. A cubit holds the state: its stateChanged signal reaches
 * onState(), which turns errors into notices and then calls render() to bring the widgets into
 * line. User actions go the other way, through runAction() and the intake hooks, back to the
 * cubit. The constructor builds the widgets without text, connects the cubit, loads, and lastly
 * calls relabel(), which writes the texts and renders for the first time. Two things hold intake
 * back, a refused film write check and a location outside the patient's pages; refreshBlocker()
 * and onLocation() each look at the other's flag before they resume it.
 */
#include "presentation/features/radiology/page/radiology_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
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
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/radiology/page/film_gallery.h"
#include "presentation/features/radiology/page/film_move.h"
#include "presentation/features/radiology/page/radiology_dialogs.h"
#include "presentation/features/radiology/page/radiology_page_parts.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "presentation/shared/records/patient_title.h"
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

// Used for error notices and for the notice that a new film was not analyzed; both carry longer
// texts than a short confirmation.
constexpr int kErrorNoticeMs = 6000;

// This order is shared: build() makes the type chips from it, relabel() names segment i after
// entry i, and the filter menu lists its types in the same sequence. A type left out here could be
// neither chosen for new images nor picked as a filter.
const QList<RadiographType> kTypeOrder{RadiographType::periapical,     RadiographType::bitewing,
                                       RadiographType::panoramic,      RadiographType::cbct,
                                       RadiographType::intraoralPhoto, RadiographType::other};

// The switch has no default, so a compiler that checks enum switches can point out an action added
// without an icon. The return after it serves only a value outside the enum.
AppIconKind actionIcon(RadiographAction action) {
  switch (action) {
    case RadiographAction::camera: return AppIconKind::image;
    case RadiographAction::gallery: return AppIconKind::image;
    case RadiographAction::importFiles: return AppIconKind::uploadFile;
    case RadiographAction::importDicom: return AppIconKind::medicalInformation;
    case RadiographAction::deviceCapture: return AppIconKind::computer;
    case RadiographAction::selectSource: return AppIconKind::devicesOther;
    case RadiographAction::watchFolder: return AppIconKind::add;
    case RadiographAction::resumeWatch: return AppIconKind::repeat;
    case RadiographAction::stopWatching: return AppIconKind::pause;
    case RadiographAction::captureIntoMount: return AppIconKind::dashboard;
  }
  return AppIconKind::add;
}

// Logs once per run of the program that a neighbour of the page is not here yet.
void logAbsentOnce(const QString& what) {
  // Lives as long as the program and is shared by all radiology pages, so opening a second patient
  // does not repeat a line. It has no lock; call this from one thread only.
  static QSet<QString> logged;
  if (logged.contains(what)) return;
  logged.insert(what);
  AppLogger::info(kRadiologyPageTag, what + QStringLiteral(" is not available yet: the radiology page offers none"));
}

}  // namespace

// Digits follow the page's language: 12 stays "12" in English and goes through faDigits() in
// Persian.
QString radiologyLocalCount(bool persian, qsizetype n) {
  const QString text = QString::number(n);
  return persian ? faDigits(text) : text;
}

// ------------------------------------------------------------------ construction

RadiologyIntakeHooks servedIntake() {
  // Each hook takes the cubit as an argument and captures nothing, so one set can serve any page.
  // An empty hook means that the page does not offer the action: servedAction() and resizeEvent()
  // test the hooks before they show a button, and runAction() counts on that.
  RadiologyIntakeHooks h;
  h.discoverFolders = [](RadiologyCubit& c) { return c.discoverFolders(); };
  h.pickAndWatchFolder = [](RadiologyCubit& c, RadiographType type) { return c.pickAndWatchFolder(type); };
  // Wrapped in a coroutine of its own because the hook returns a plain Task<>: it waits for the
  // cubit and passes no result on. The folder is taken by value, so it lives in the coroutine's
  // frame until the call has used it.
  h.startWatching = [](RadiologyCubit& c, QString folder, RadiographType type) -> QCoro::Task<> {
    co_await c.startWatching(std::move(folder), type);
  };
  h.resumeWatch = [](RadiologyCubit& c, RadiographType type) { return c.resumeWatch(type); };
  // This hook returns void, so the caller does not wait: the stop runs on as a detached task, and
  // folder watching may still be winding down when the hook returns. The same holds for
  // stopDicomListener below.
  h.stopWatching = [](RadiologyCubit& c) {
    startDetached(c.stopWatching(), kRadiologyPageTag, QStringLiteral("stop watching"));
  };
  h.rememberedWatchFolder = [](RadiologyCubit& c) { return c.rememberedWatchFolder(); };
  h.resumeIfConfigured = [](RadiologyCubit& c) -> QCoro::Task<> {
    // The cubit can be destroyed while the first await is suspended, for example when the page
    // closes. The reference c would then dangle, so the second step goes through the QPointer and
    // is skipped once the cubit is gone.
    QPointer<RadiologyCubit> holder(&c);
    co_await c.resumeWatchIfConfigured();
    if (holder) co_await holder->resumeDicomIfConfigured();
  };
  h.startDicomListener = [](RadiologyCubit& c) { return c.startDicomListener(); };
  h.stopDicomListener = [](RadiologyCubit& c) {
    startDetached(c.stopDicomListener(), kRadiologyPageTag, QStringLiteral("stop the DICOM receiver"));
  };
  // Unlike stopDicomListener this one hands its task back, so that the caller chooses whether to
  // wait; onLocation() runs it detached.
  h.releaseDicomPort = [](RadiologyCubit& c) { return c.releaseDicomPort(); };
  h.fileHeldDicom = [](RadiologyCubit& c, HeldDicom held) -> QCoro::Task<> {
    co_await c.fileHeldDicom(std::move(held));
  };
  h.dismissHeldDicom = [](RadiologyCubit& c, HeldDicom held) { c.dismissHeldDicom(held); };
  h.captureFromDevice = [](RadiologyCubit& c, RadiographType type) { return c.captureFromDevice(type); };
  h.selectSource = [](RadiologyCubit& c) { return c.selectSource(); };
  h.chooseTwainSource = [](RadiologyCubit& c, QString name) { c.chooseTwainSource(name); };
  h.cancelDeviceCapture = [](RadiologyCubit& c) { c.cancelDeviceCapture(); };
  h.dismissUsbHint = [](RadiologyCubit& c) { c.dismissUsbHint(); };
  h.startCaptureSequence = [](RadiologyCubit& c, QString mountId) { return c.startCaptureSequence(mountId); };
  h.skipSequenceSlot = [](RadiologyCubit& c) { c.skipSequenceSlot(); };
  h.stopCaptureSequence = [](RadiologyCubit& c) { c.stopCaptureSequence(); };
  h.collectDiagnostics = [](RadiologyCubit& c) { return c.collectDiagnostics(); };
  h.importPendingArrivals = [](RadiologyCubit& c) { return c.importPendingArrivals(); };
  h.dismissPendingArrivals = [](RadiologyCubit& c, bool notThisPatient) { c.dismissPendingArrivals(notThisPatient); };
  h.importPendingArrival = [](RadiologyCubit& c, PendingArrival arrival) -> QCoro::Task<> {
    co_await c.importPendingArrival(std::move(arrival));
  };
  h.fileNamingSomeoneElse = [](RadiologyCubit& c, PendingArrival arrival) -> QCoro::Task<> {
    co_await c.fileNamingSomeoneElse(std::move(arrival));
  };
  h.dismissPendingArrival = [](RadiologyCubit& c, PendingArrival arrival) { c.dismissPendingArrival(arrival); };
  h.waitingFilms = [](RadiologyCubit& c) { return c.waitingFilms(); };
  h.discardWaiting = [](RadiologyCubit& c, QString path, bool removeFile) {
    return c.discardWaiting(path, removeFile);
  };
  return h;
}

// The order of the steps matters. The cubit comes first because the rest reads it, the widgets
// must exist before a state can be rendered, and the signal is connected before load() so that no
// state change from loading is missed. The texts come last, through relabel().
RadiologyPage::RadiologyPage(QString patientId, std::optional<QString> mountId, RadiologyPageDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), mountId_(std::move(mountId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("radiology-page"));
  cubit_ = deps_.makeCubit(patientId_);
  // Without a Permissions object the member counts as allowed here; the film write check started
  // below can still refuse.
  maySeeWrite_ = !deps_.permissions || deps_.permissions->can(Capability::imagingWrite, {true, std::nullopt});
  // Set before the first render, so that a member without the capability sees the view-only notice
  // at once instead of capture buttons that vanish when the check answers.
  if (!maySeeWrite_) blocker_ = FilmWriteRefused(FilmWriteRefusal::noPermission);
  type_ = cubit_->watchType();
  build();
  connect(cubit_.get(), &RadiologyCubit::stateChanged, this, &RadiologyPage::onState);
  cubit_->load();
  startDetached(cubit_->probeDevice(), kRadiologyPageTag, QStringLiteral("probe the capture device"));
  startDetached(cubit_->startUsbDetection(), kRadiologyPageTag, QStringLiteral("USB detection"));
  // A page opened with a mount id goes straight into the capture sequence for that mount, without
  // a click. An empty id counts as none.
  if (mountId_ && !mountId_->isEmpty()) {
    if (deps_.intake.startCaptureSequence)
      startDetached(deps_.intake.startCaptureSequence(*cubit_, *mountId_), kRadiologyPageTag,
                    QStringLiteral("capture sequence"));
    else logAbsentOnce(QStringLiteral("capture into mount"));
  }
  // Intake (the watched folder and the receiver included) resumes once the
  // film write check answered no refusal.
  if (!maySeeWrite_) cubit_->suspendIntake();
  // A change of permissions runs the whole check again instead of reading the capability alone,
  // because a refusal can also depend on the patient. The page is the connection's context, so the
  // connection ends with it.
  if (deps_.permissions)
    connect(deps_.permissions, &Permissions::revisionChanged, this,
            [this] { startDetached(refreshBlocker(), kRadiologyPageTag, QStringLiteral("film write check")); });
  // The first check. Its answer lets intake start: refreshBlocker() calls resumeIntake() when
  // nothing is refused and the page is not away.
  startDetached(refreshBlocker(), kRadiologyPageTag, QStringLiteral("film write check"));
  relabel();
}

RadiologyPage::~RadiologyPage() {
  // The holder writes what it holds to disk and hands waiting arrivals on;
  // it goes once that is done.
  if (cubit_) {
    RadiologyCubit* holder = cubit_.release();
    // The lambda captures nothing and gets the holder as a parameter, which is kept in the
    // coroutine's frame. The coroutine can therefore outlive both this destructor and the lambda
    // object. The unique_ptr inside deletes the holder when close() finishes, and also if it
    // throws.
    auto closing = [](RadiologyCubit* h) -> QCoro::Task<> {
      std::unique_ptr<RadiologyCubit> owned(h);
      co_await owned->close();
    };
    startDetached(closing(holder), kRadiologyPageTag, QStringLiteral("close the page's state holder"));
  }
}

bool RadiologyPage::fa() const { return AppDate::isFa(this); }

bool RadiologyPage::compact() const { return windowSizeClassOf(this) == WindowSizeClass::compact; }

ToothNumberingSystem RadiologyPage::numbering() const {
  return deps_.numbering ? deps_.numbering() : ToothNumberingSystem::fdi;
}

// Creates the widgets once, most of them with empty texts; relabel() fills those in and can run
// again on a language change without rebuilding anything. What depends on the state is left to
// render().
void RadiologyPage::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* top = new QVBoxLayout;
  top->setContentsMargins(16, 8, 16, 0);
  // The route of the patient's own page is handed to the bar as the place above this one.
  const DetailPageBar bar = addDetailPageBar(this, top, QStringLiteral("/patients/") + patientId_);
  titleBox_ = new QWidget;
  auto* titleColumn = new QVBoxLayout(titleBox_);
  titleColumn->setContentsMargins(8, 0, 8, 0);
  titleColumn->setSpacing(0);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  // The page names its patient under its title; the window names both.
  patientTitle_ = new PatientTitle(this, deps_.patients, patientId_, [](const QString&) {});
  title_->setElided(true);
  title_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  subtitle_->setElided(true);
  subtitle_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  subtitle_->hide();
  titleColumn->addWidget(title_);
  titleColumn->addWidget(subtitle_);
  back_ = bar.back;
  back_->setIconKind(AppIconKind::chevronLeft);
  bar.row->insertWidget(1, titleBox_, 1);
  // Collects the buttons in barActions_ in the order in which they are added. Other methods reach
  // them by index: 0 is compare, 1 is mounts and 2 is the sensor set-up. Keep the tips in
  // relabel() and the route checks in resizeEvent() in step when adding or moving one.
  const auto addBarAction = [&](AppIconKind icon, std::function<void()> action) {
    auto* button = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(action));
    button->setIconKind(icon);
    bar.row->addWidget(button);
    barActions_ << button;
  };
  addBarAction(AppIconKind::zoomOutMap, [this] { openCompare(); });
  addBarAction(AppIconKind::dashboard, [this] { openMounts(); });
  addBarAction(AppIconKind::computer,
               [this] { startDetached(openSensorSetup(), kRadiologyPageTag, QStringLiteral("sensor set-up")); });
  overflow_ = new QToolButton;
  overflow_->setObjectName(QStringLiteral("radiology-more"));
  overflow_->setAutoRaise(true);
  connect(overflow_, &QToolButton::clicked, this, [this] { showOverflowMenu(); });
  bar.row->addWidget(overflow_);
  root->addLayout(top);

  // Index 0 is the spinner and index 1 the page body; render() switches between them by these
  // numbers, so the order of the addWidget() calls counts.
  auto* stack = pageStack_ = new QStackedLayout;
  auto* loadingBox = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingBox);
  loading_ = new Spinner(28);
  loadingLayout->addWidget(loading_, 0, Qt::AlignCenter);
  stack->addWidget(loadingBox);

  body_ = new QWidget;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  typeBox_ = new QWidget;
  typeBox_->setObjectName(QStringLiteral("radiology-type-row"));
  auto* typeRow = new QVBoxLayout(typeBox_);
  typeRow->setContentsMargins(16, 8, 16, 8);
  typeRow->setSpacing(4);
  typeCaption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  typeRow->addWidget(typeCaption_);
  // Each segment carries the enum's number as its value, and the chosen handler casts it back. The
  // labels stay empty until relabel() runs.
  QList<SegmentedChoice::Segment> segments;
  for (RadiographType t : kTypeOrder)
    segments << SegmentedChoice::Segment{int(t), QString(), std::nullopt, std::nullopt};
  typeChips_ = new SegmentedChoice(segments);
  typeChips_->setObjectName(QStringLiteral("radiology-type-chips"));
  connect(typeChips_, &SegmentedChoice::chosen, this,
          [this](const QVariant& v) { setTypeForNew(RadiographType(v.toInt())); });
  // The chips sit in a scroll area of their own that moves only sideways, so a narrow window does
  // not squeeze or cut off the last types.
  auto* chipScroller = new QScrollArea;
  chipScroller->setFrameShape(QFrame::NoFrame);
  chipScroller->setWidgetResizable(true);
  chipScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  chipScroller->setWidget(typeChips_);
  chipScroller->setFixedHeight(typeChips_->sizeHint().height() + 12);
  chipScroller->viewport()->setAutoFillBackground(false);
  typeRow->addWidget(chipScroller);
  column->addWidget(typeBox_);

  banners_ = new QVBoxLayout;
  banners_->setSpacing(1);
  column->addLayout(banners_);

  filterBar_ = new QWidget;
  filterBar_->setObjectName(QStringLiteral("radiology-filter-bar"));
  auto* filters = new QHBoxLayout(filterBar_);
  filters->setContentsMargins(16, 8, 16, 0);
  filters->setSpacing(8);
  typeFilter_ = new QToolButton;
  typeFilter_->setObjectName(QStringLiteral("radiology-type-filter"));
  typeFilter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  typeFilter_->setPopupMode(QToolButton::InstantPopup);
  typeFilter_->setMenu(new QMenu(typeFilter_));
  // The menu is refilled each time it opens, because the films may have changed since. It offers
  // only types that occur among the patient's films: with periapical and CBCT films alone it holds
  // "All types" and those two, in the order of kTypeOrder.
  connect(typeFilter_->menu(), &QMenu::aboutToShow, this, [this] {
    QMenu* menu = typeFilter_->menu();
    menu->clear();
    const bool persian = fa();
    QSet<RadiographType> present;
    for (const Radiograph& film : cubit_->state().items) present.insert(film.type);
    auto* all = menu->addAction(pick(persian, u"All types", u"همهٔ نوع‌ها"), this,
                                [this] { setTypeFilter(std::nullopt); });
    all->setCheckable(true);
    all->setChecked(!filterType_);
    for (RadiographType t : kTypeOrder) {
      // The type being filtered by stays listed even when its last film is gone; otherwise the
      // menu would show no checked entry while the filter still hides films.
      if (!present.contains(t) && filterType_ != t) continue;
      auto* action = menu->addAction(radiographTypeLabel(t, persian), this, [this, t] { setTypeFilter(t); });
      action->setCheckable(true);
      action->setChecked(filterType_ == t);
    }
  });
  filters->addWidget(typeFilter_);
  toothFilter_ = new QLineEdit;
  toothFilter_->setObjectName(QStringLiteral("radiology-tooth-filter"));
  toothFilter_->setFixedWidth(104);
  toothFilter_->addAction(appIcon(AppIconKind::tag, OrvaneThemeX::mc(this).inkMuted), QLineEdit::LeadingPosition);
  // Each keystroke filters again from the cubit's current state; no load is needed, since the
  // filter works on the films already held.
  connect(toothFilter_, &QLineEdit::textChanged, this, [this] { render(cubit_->state()); });
  filters->addWidget(toothFilter_);
  filters->addStretch(1);
  filterCount_ = new QLabel;
  filterCount_->setObjectName(QStringLiteral("radiology-filter-count"));
  filters->addWidget(filterCount_);
  column->addWidget(filterBar_);

  // renderGallery() picks by index here too: 0 is the gallery, 1 the box for a patient without
  // films, and 2 the box for a filter that matches nothing. Add the three in this order.
  auto* main = mainStack_ = new QStackedLayout;
  gallery_ = new FilmGallery(deps_.renderer);
  // Gets the function rather than its present answer, so the tiles can ask again for the numbering
  // system. It may be empty; the page's own numbering() falls back to FDI in that case.
  gallery_->tiles()->setNumbering(deps_.numbering);
  connect(gallery_, &FilmGallery::filmOpened, this, [this](const Radiograph& film) {
    if (deps_.openViewer) deps_.openViewer(this, film);
    else logAbsentOnce(QStringLiteral("the film viewer"));
  });
  connect(gallery_, &FilmGallery::menuRequested, this, &RadiologyPage::showFilmMenu);
  main->addWidget(gallery_);
  auto* emptyBox = new QWidget;
  auto* emptyLayout = new QVBoxLayout(emptyBox);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::imaging);
  auto* hint = new QWidget;
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(0, 0, 0, 0);
  hintRow->addWidget(new ThemedIcon(AppIconKind::computer, 18, &OrvaneColors::inkMuted), 0, Qt::AlignTop);
  auto* hintText = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  hintText->setObjectName(QStringLiteral("radiology-sensor-hint"));
  hintText->setWordWrap(true);
  hintText->setMaximumWidth(420);
  hintRow->addWidget(hintText, 1);
  empty_->setFooter(hint);
  sensorHint_ = hint;
  // Stays hidden until renderCaptureBar() finds that "Watch folder" is on offer, since the hint
  // tells the reader to tap that button.
  hint->hide();
  emptyBusy_ = new Spinner(28);
  emptyLayout->addWidget(empty_, 1);
  emptyLayout->addWidget(emptyBusy_, 0, Qt::AlignCenter);
  main->addWidget(emptyBox);
  filterEmpty_ = new QWidget;
  filterEmpty_->setObjectName(QStringLiteral("radiology-filter-empty"));
  auto* filterEmptyLayout = new QVBoxLayout(filterEmpty_);
  filterEmptyLayout->addStretch(1);
  auto* filterEmptyText = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  filterEmptyText->setObjectName(QStringLiteral("radiology-filter-empty-text"));
  filterEmptyLayout->addWidget(filterEmptyText, 0, Qt::AlignCenter);
  auto* showAll = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { clearFilters(); });
  showAll->setObjectName(QStringLiteral("radiology-show-all"));
  filterEmptyLayout->addWidget(showAll, 0, Qt::AlignCenter);
  filterEmptyLayout->addStretch(1);
  main->addWidget(filterEmpty_);
  column->addLayout(main, 1);

  captureBar_ = new QWidget;
  captureBar_->setObjectName(QStringLiteral("radiology-capture-bar"));
  captureLayout_ = new QVBoxLayout(captureBar_);
  // The bottom margin grows by the system's inset, so the buttons do not end up under a system bar
  // at the window's lower edge.
  captureLayout_->setContentsMargins(12, 12, 12, 12 + systemBottomInset(this));
  captureLayout_->setSpacing(8);
  column->addWidget(captureBar_);

  stack->addWidget(body_);
  root->addLayout(stack, 1);
}

// Writes the texts that depend on the language, then renders for those that depend on the state as
// well. It runs at the end of the constructor and after a change of locale or layout direction,
// and can be repeated at will.
void RadiologyPage::relabel() {
  const bool persian = fa();
  title_->setText(pick(persian, u"Radiology", u"رادیولوژی"));
  patientTitle_->setTitle(title_->text());
  back_->setText(pick(persian, u"Back", u"بازگشت"));
  const QStringList tips{
      pick(persian, u"Compare", u"مقایسه"), pick(persian, u"Mounts", u"مونتاژ فیلم‌ها"),
      pick(persian, u"Set up an imaging device", u"راه‌اندازی دستگاه تصویربرداری")};
  // The loop runs over the buttons but reads tips by the same index, so tips needs at least as
  // many entries as barActions_, in the same order.
  for (int i = 0; i < barActions_.size(); ++i) {
    barActions_[i]->setToolTip(tips[i]);
    barActions_[i]->setAccessibleName(tips[i]);
  }
  overflow_->setToolTip(pick(persian, u"More", u"بیشتر"));
  overflow_->setIcon(appIcon(AppIconKind::moreVert, OrvaneThemeX::mc(this).inkSoft));
  typeCaption_->setText(pick(persian, u"Type for new images", u"نوع تصویرهای جدید"));
  for (int i = 0; i < kTypeOrder.size(); ++i)
    if (OrvaneButton* chip = typeChips_->segment(i)) chip->setText(radiographTypeLabel(kTypeOrder[i], persian));
  typeChips_->setValue(int(type_));
  typeFilter_->setToolTip(pick(persian, u"Show only one type or tooth", u"فقط یک نوع یا یک دندان"));
  toothFilter_->setPlaceholderText(pick(persian, u"Tooth", u"دندان"));
  empty_->setTitle(pick(persian, u"No images yet.", u"هنوز تصویری ثبت نشده."));
  // This label and the next two are not kept as members. They are found by object name, so a name
  // changed in build() must be changed here too, or the text silently stays empty.
  if (auto* hint = findChild<ThemedLabel*>(QStringLiteral("radiology-sensor-hint")))
    hint->setText(pick(
        persian,
        u"Using an intraoral sensor? Tap \"Watch folder\" and point it at the folder your sensor "
        u"software saves to — new images import automatically into this patient.",
        u"از سنسور داخل‌دهانی استفاده می‌کنید؟ روی «پایش پوشه» بزنید و آن را به پوشه‌ای که نرم‌افزار "
        u"سنسور تصاویر را در آن ذخیره می‌کند وصل کنید تا تصاویر جدید به‌طور خودکار به پروندهٔ همین "
        u"بیمار افزوده شوند."));
  if (auto* text = findChild<ThemedLabel*>(QStringLiteral("radiology-filter-empty-text")))
    text->setText(pick(persian, u"No images match this filter.", u"هیچ تصویری با این فیلتر نیست."));
  if (auto* showAll = findChild<OrvaneButton*>(QStringLiteral("radiology-show-all")))
    showAll->setText(pick(persian, u"Show all", u"نمایش همه"));
  // Forces renderCaptureBar() to rebuild. Its key holds the language but not the layout direction,
  // so after a change of direction alone the old key would still match and the bar would be left
  // as it was.
  captureKey_.clear();
  render(cubit_->state());
}

void RadiologyPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) {
    relabel();
  }
}

void RadiologyPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The router is looked up from the widget's place in the window, which may not be settled when
  // the constructor runs. Doing it on each show also catches a page that has moved to another
  // view.
  followRouter();
}

void RadiologyPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = !compact();
  // The menu holds the bar's actions on a compact window, and the receiver
  // and diagnostics once the intake serves them; without any it is not shown.
  overflow_->setVisible(!wide || deps_.intake.startDicomListener || deps_.intake.collectDiagnostics ||
                        cubit_->aiReadingAvailable());
  // Sets the plain rule for all three buttons first; the route checks below then narrow it for
  // each button when deps_.routeExists is given.
  for (OrvaneButton* button : barActions_) button->setVisible(wide);
  // The compare and mount pages come with their own screens; until their
  // routes have pages, their buttons stay hidden.
  if (deps_.routeExists) {
    barActions_[0]->setVisible(
        wide && deps_.routeExists(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology/compare")));
    barActions_[1]->setVisible(
        wide && deps_.routeExists(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology/mounts")));
    barActions_[2]->setVisible(wide && deps_.routeExists(QStringLiteral("/radiology-setup")));
  }
}

// ------------------------------------------------------------------ access and location

QCoro::Task<> RadiologyPage::refreshBlocker() {
  QPointer<RadiologyPage> self(this);
  // Numbers the check. If a second one starts while the first is still waiting, blockerRun_
  // becomes 2, and the first, holding run 1, gives up after its await. A slow old answer thus
  // cannot overwrite a newer one.
  const int run = ++blockerRun_;
  // Read before the await, to tell a new refusal from a continuing one further down.
  const bool wasRefused = refused();
  std::optional<FilmWriteRefused> next;
  if (deps_.writeBlocker) {
    try {
      next = co_await deps_.writeBlocker(patientId_);
    } catch (const std::exception& e) {
      // A check that cannot be made counts as a refusal: nothing files into a
      // patient outside the member's scope.
      AppLogger::failure(kRadiologyPageTag, QStringLiteral("film write check failed"), e);
      next = FilmWriteRefused(FilmWriteRefusal::unchecked);
    }
  }
  // Only the newest check decides.
  if (!self || run != blockerRun_) co_return;
  // The new answer is stored before rendering, because the capture bar, the type row and the film
  // menu all read refused().
  blocker_ = next;
  render(cubit_->state());
  // Intake is suspended only on the step from allowed to refused. Resuming is asked for after
  // every check that refuses nothing, also when nothing was refused before, but not while another
  // screen covers the page; onLocation() does it on the return.
  if (refused() && !wasRefused) cubit_->suspendIntake();
  if (!refused() && !away_) co_await cubit_->resumeIntake();
}

void RadiologyPage::followRouter() {
  Router* router = RouterView::of(this);
  // The same router is left alone, so repeated show events do not connect a second time and run
  // onLocation() twice for one move.
  if (router == router_) return;
  if (router_) disconnect(router_, nullptr, this, nullptr);
  router_ = router;
  if (router_) connect(router_, &Router::locationChanged, this, [this] { onLocation(); });
}

void RadiologyPage::onLocation() {
  if (!router_) return;
  const QString location = router_->location();
  // Any location that does not belong to this patient counts as away, whether the sensor set-up or
  // another patient's page.
  const bool away = !isPatientLocation(location, patientId_);
  // Stands before the early return on purpose: going from some other screen to the sensor set-up
  // leaves away unchanged at true, yet the port must still be released for the set-up to use it.
  if (away && isSensorSetupLocation(location) && deps_.intake.releaseDicomPort)
    startDetached(deps_.intake.releaseDicomPort(*cubit_), kRadiologyPageTag, QStringLiteral("release the DICOM port"));
  // Only a real crossing goes on. Moving between two pages of the same patient neither suspends
  // nor resumes intake.
  if (away == away_) return;
  away_ = away;
  if (away) cubit_->suspendIntake();
  else if (!refused()) startDetached(cubit_->resumeIntake(), kRadiologyPageTag, QStringLiteral("resume intake"));
}

// Answers true when the page may be left. With nothing unsaved or waiting it does so without
// asking; otherwise it asks and answers true only for "Leave".
QCoro::Task<bool> RadiologyPage::confirmLeaving() {
  QPointer<RadiologyPage> self(this);
  const RadiologyState& state = cubit_->state();
  const int unsaved = int(state.unsaved.size());
  // Held DICOM images and pending arrivals are added up: one held and three pending make four
  // waiting. For a refused member they do not count, so only unsaved films can bring up the
  // question.
  const int waiting = refused() ? 0 : int(state.heldDicom.size() + state.pendingArrivals.size());
  if (leaveConfirmed_ || (unsaved == 0 && waiting == 0)) co_return true;
  const bool persian = fa();
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("radiology-leave"), QString(), radiologyLeaveMessage(persian, unsaved, waiting),
      {{pick(persian, u"Leave", u"خروج"), QStringLiteral("leave"), false},
       {pick(persian, u"Stay", u"ماندن"), QStringLiteral("stay"), false}});
  // The page may have been destroyed while the question was open. No member may be touched before
  // this test, leaveConfirmed_ included.
  if (!self) co_return false;
  // The answer is the index of the button, and 0 is "Leave". An empty optional also differs from
  // 0, so a question that ends without an answer keeps the user on the page.
  if (answer != 0) co_return false;
  // Remembered so that a second call during the same departure does not ask again.
  leaveConfirmed_ = true;
  co_return true;
}

// ------------------------------------------------------------------ state

void RadiologyPage::onState(const RadiologyState& state) {
  // An error is shown once: a state that still carries the code seen last time is passed over. The
  // code and detail are copied before clearError(), because that call changes the state they are
  // read from.
  if (state.error && state.error != lastError_) {
    const QString code = *state.error;
    const std::optional<QString> detail = state.errorDetail;
    // While the sensor set-up (or any other screen) covers the page, it holds the port itself.
    const bool covered = away_;
    cubit_->clearError();
    // The error is cleared in either case; only the notice about the port is dropped while another
    // screen covers the page.
    if (!(code == QStringLiteral("dicom_port_unavailable") && covered)) showError(code, detail);
  }
  // Read from the cubit again, after the clearing. With the error gone lastError_ becomes empty,
  // so the same code raised later is shown anew.
  lastError_ = cubit_->state().error;
  if (state.autoAnalyzeError) {
    const AiFailure failure = *state.autoAnalyzeError;
    cubit_->clearAutoAnalyzeError();
    showAutoAnalyzeFailure(failure);
  }
  // Renders the cubit's present state rather than the one passed in, since the clearing above may
  // have moved it on.
  render(cubit_->state());
}

void RadiologyPage::showError(const QString& code, const std::optional<QString>& detail) {
  const QString text = radiologyErrorText(fa(), code, detail);
  NoticeRequest request;
  request.message = text;
  request.durationMs = kErrorNoticeMs;
  // This one code keeps the notice's normal colour; the others get the danger colour.
  if (code != QStringLiteral("dicom_saved_undecodable")) request.background = OrvaneThemeX::mc(this).danger;
  showAppNotice(this, request);
}

void RadiologyPage::showAutoAnalyzeFailure(const AiFailure& failure) {
  const bool persian = fa();
  // Only what the clinic can do: no screen of this build reads a film on request.
  QString text;
  switch (failure.kind) {
    case AiErrorKind::offline:
      text = pick(persian,
                  u"A new X-ray wasn't analyzed: there's no internet connection. New X-rays are analyzed again once "
                  u"you're back online.",
                  u"یک رادیوگرافی تازه تحلیل نشد، چون اتصال اینترنت برقرار نیست. وقتی دوباره آنلاین شوید، "
                  u"رادیوگرافی‌های تازه دوباره تحلیل می‌شوند.");
      break;
    case AiErrorKind::serverOff:
      // Ties the "30 minutes" written out in both languages to the constant. Changing the pause
      // stops the build here until the two texts are changed with it.
      static_assert(RadiologyIntakeHub::kAutoReadingPause == std::chrono::minutes(30), "the notice states the pause");
      text = pick(
          persian,
          u"A new X-ray wasn't analyzed: AI is not set up on this clinic's server. New X-rays aren't sent for "
          u"analysis for the next 30 minutes. The clinic's administrator can set AI up on the server, or you "
          u"can turn off \u201cAuto-analyze new images\u201d in this page's menu.",
          u"یک رادیوگرافی تازه تحلیل نشد، چون هوش مصنوعی روی سرور این مطب راه‌اندازی نشده است. تا ۳۰ دقیقهٔ "
          u"آینده رادیوگرافی‌های تازه برای تحلیل فرستاده نمی‌شوند. مدیر مطب می‌تواند هوش مصنوعی را روی سرور "
          u"راه‌اندازی کند، یا می‌توانید «تحلیل خودکار تصاویر جدید» را در منوی همین صفحه خاموش کنید.");
      break;
    default:
      // For the other kinds the general sentence comes first and the shared AI message for that
      // kind is added after a space.
      text = pick(persian, u"A new X-ray wasn't analyzed.", u"یک رادیوگرافی تازه تحلیل نشد.") + u' ' +
             aiErrorMessageForKind(persian, failure.kind);
  }
  notice(text, false, kErrorNoticeMs);
}

void RadiologyPage::notice(const QString& text, bool error, int ms) {
  showAppNotice(this, text, std::nullopt, error ? std::optional<QColor>(OrvaneThemeX::mc(this).danger) : std::nullopt,
                ms);
}

// With isolate set, the name is wrapped for use inside a sentence whose writing direction may
// differ from its own. Trimming removes the space left over when the first or last name is empty.
QString RadiologyPage::patientName(bool isolate) const {
  const std::optional<Patient>& patient = cubit_->state().patient;
  if (!patient) return pick(fa(), u"Unknown patient", u"بیمار نامشخص");
  const QString name = (patient->firstName + u' ' + patient->lastName).trimmed();
  return isolate ? isolatedText(name) : name;
}

QString RadiologyPage::filmLabel(const Radiograph& film) const {
  const bool persian = fa();
  const QString teeth = radiographTeethText(film.toothNumbers, persian, numbering());
  // Type, teeth and date, in this order. A film without teeth passes an empty optional instead of
  // an empty string, which marks the part as absent rather than blank.
  return joinParts(
      {radiographTypeLabel(film.type, persian), teeth.isEmpty() ? std::nullopt : std::optional<QString>(teeth),
       AppDate::formatAt(this, film.captureDate)},
      persian);
}

// The one place where the filters meet the films. The tooth text is read in the clinic's numbering
// system, so the same digits can mean another tooth when that setting differs.
QList<Radiograph> RadiologyPage::shownFilms() const {
  return filterFilms(cubit_->state().items, toothFilterValue(toothFilter_->text(), numbering()), filterType_);
}

// Brings the widgets into line with the state and the page's own filters, type and refusal. It
// runs on state changes, on typing in the tooth filter, after a write check and from relabel(), so
// it has to stay cheap and give the same result when repeated.
void RadiologyPage::render(const RadiologyState& state) {
  const bool persian = fa();
  pageStack_->setCurrentIndex(state.loading ? 0 : 1);
  if (state.patient) {
    subtitle_->setText((state.patient->firstName + u' ' + state.patient->lastName).trimmed());
    subtitle_->show();
  } else {
    subtitle_->hide();
  }
  typeChips_->setValue(int(type_));
  renderBanners(state);
  // Typed text counts as a filter only when toothFilterValue() makes a tooth of it; until then the
  // type filter alone decides.
  const bool filterOn = filterType_.has_value() || toothFilterValue(toothFilter_->text(), numbering()).has_value();
  // One film or none needs no filter bar. It stays while a filter is on, though: if deletions
  // leave a single film that the filter hides, the user still needs the bar to see why and to
  // clear it.
  filterBar_->setVisible(state.items.size() > 1 || filterOn);
  typeFilter_->setText(filterType_ ? radiographTypeLabel(*filterType_, persian)
                                   : pick(persian, u"All types", u"همهٔ نوع‌ها"));
  const QList<Radiograph> shown = shownFilms();
  filterCount_->setVisible(filterOn);
  // Shown films against all films, so 3 matches among 12 read "3 of 12".
  filterCount_->setText(radiologyLocalCount(persian, shown.size()) + pick(persian, u" of ", u" از ") +
                        radiologyLocalCount(persian, state.items.size()));
  renderGallery(state);
  renderCaptureBar(state);
}

void RadiologyPage::renderGallery(const RadiologyState& state) {
  QStackedLayout* main = mainStack_;
  const QList<Radiograph> shown = shownFilms();
  // Without a Permissions object deletion is not offered.
  const bool canDelete = deps_.permissions && deps_.permissions->can(Capability::imagingDelete, {true, std::nullopt});
  // A film has a menu if the member may do at least one thing with it: delete it, or change it
  // because writing is not refused.
  gallery_->setHasMenu(canDelete || !refused());
  gallery_->setFilms(shown);
  // Tests all the films, not the filtered ones. No films at all leads to the invitation to
  // capture, or to a spinner while the cubit is busy; films that the filter hides lead to the
  // "Show all" box instead.
  if (state.items.isEmpty()) {
    main->setCurrentIndex(1);
    empty_->setVisible(!state.busy);
    emptyBusy_->setVisible(state.busy);
  } else {
    main->setCurrentIndex(shown.isEmpty() ? 2 : 0);
  }
}

// ------------------------------------------------------------------ capture bar

namespace {

// Tells whether a click would lead anywhere. The two imports are the page's own work and need no
// hook. Capturing into a mount needs both a way to pick the mount and the sequence hook. Camera
// and gallery have no handler in runAction(), so they are turned down here.
bool servedAction(const RadiologyPageDeps& deps, RadiographAction action) {
  const RadiologyIntakeHooks& h = deps.intake;
  switch (action) {
    case RadiographAction::importFiles:
    case RadiographAction::importDicom: return true;
    case RadiographAction::deviceCapture: return bool(h.captureFromDevice);
    case RadiographAction::selectSource: return bool(h.selectSource);
    case RadiographAction::watchFolder: return bool(h.discoverFolders);
    case RadiographAction::resumeWatch: return bool(h.resumeWatch);
    case RadiographAction::stopWatching: return bool(h.stopWatching);
    case RadiographAction::captureIntoMount: return bool(deps.pickMount) && bool(h.startCaptureSequence);
    case RadiographAction::camera:
    case RadiographAction::gallery: return false;
  }
  return false;
}

}  // namespace

void RadiologyPage::renderCaptureBar(const RadiologyState& state) {
  const bool persian = fa();
  const std::optional<QString> remembered =
      deps_.intake.rememberedWatchFolder ? deps_.intake.rememberedWatchFolder(*cubit_) : std::nullopt;
  QList<RadiographAction> actions =
      captureBarActions(remembered.has_value(), state.watchingPath.has_value(), refused());
  // captureBarActions() chooses by state and refusal; this step then removes what the page has no
  // hook for. Both must agree before a button appears.
  actions.removeIf([this](RadiographAction a) {
    const bool served = servedAction(deps_, a);
    // Takes the English label whatever the page's language, so that switching languages does not
    // log the same absence twice.
    if (!served) logAbsentOnce(radiographActionLabel(a, false));
    return !served;
  });
  // The page offers nothing a member may not do: a member who cannot add X-rays
  // here is told so by the bar, and is neither asked to capture or import nor
  // to choose a type for new images, nor pointed at "Watch folder".
  typeBox_->setVisible(!refused());
  // Follows the filtered list, so the hint also goes when the hook is missing or the member is
  // refused.
  sensorHint_->setVisible(actions.contains(RadiographAction::watchFolder));
  empty_->setMessage(
      refused()
          ? pick(
                persian, u"X-rays added for this patient will show here.",
                u"رادیوگرافی‌هایی که برای این بیمار افزوده شوند اینجا نمایش داده می‌شوند.")
          : pick(persian, u"Capture or import a radiograph to begin.", u"برای شروع، رادیوگرافی بگیرید یا وارد کنید."));
  // Sums up what the bar shows: the refusal's reason or "-", the actions' numbers, and the
  // language. Actions numbered 2 and 3 in English without a refusal give "-,2,3e". Anything new
  // that changes the bar's look must go into this key, or the bar will not be rebuilt for it.
  QString key = refused() ? QString::number(int(blocker_->reason())) : QStringLiteral("-");
  for (RadiographAction a : actions) key += u',' + QString::number(int(a));
  key += persian ? u'f' : u'e';
  // Rendering happens on every state change. Without this return the buttons would be replaced
  // each time, even under the pointer in the middle of a click.
  if (key == captureKey_) return;
  captureKey_ = key;
  // takeAt() hands over the layout item, so it is deleted here; the widget is not part of it. The
  // widget goes by deleteLater(), because this can run from within a click on one of these very
  // buttons, and it is hidden first so that it does not linger over the new bar.
  while (QLayoutItem* item = captureLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Drops the pointers to the buttons on their way out, so captureButton() cannot return one of
  // them.
  captureButtons_.clear();
  captureNotice_ = nullptr;
  // The notice does not end the method: actions still allowed under a refusal are placed below it.
  if (refused()) {
    const QString text =
        blocker_->reason() == FilmWriteRefusal::outOfScope
            ? pick(
                  persian,
                  u"View only: this patient isn't one of your doctors' patients, so you can't add "
                  u"X-rays here.",
                  u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست و نمی‌توانید اینجا "
                  u"رادیوگرافی اضافه کنید.")
        : blocker_->reason() == FilmWriteRefusal::unchecked
            ? filmWriteUncheckedText(persian)
            : pick(persian, u"View only: your role can't add X-rays.",
                   u"فقط مشاهده: نقش شما اجازهٔ افزودن رادیوگرافی را ندارد.");
    captureNotice_ = new ReadOnlyNotice(text);
    captureNotice_->setObjectName(QStringLiteral("radiology-view-only"));
    captureLayout_->addWidget(captureNotice_);
  }
  if (actions.isEmpty()) return;
  auto* buttons = new QWidget;
  auto* wrap = new WrapLayout(buttons, 8, 8);
  for (RadiographAction a : actions) {
    auto* button =
        new OrvaneButton(OrvaneButton::Variant::tonal, radiographActionLabel(a, persian), [this, a] { runAction(a); });
    button->setIconKind(actionIcon(a));
    button->setIconPixelSize(18);
    wrap->addWidget(button);
    // Filed under the action's number, which is how captureButton() finds it again.
    captureButtons_.insert(int(a), button);
  }
  captureLayout_->addWidget(buttons);
}

// Null when the bar does not offer the action at present. The pointer holds only until the next
// rebuild of the bar.
OrvaneButton* RadiologyPage::captureButton(RadiographAction action) const {
  return captureButtons_.value(int(action), nullptr);
}

// Calls the hooks without testing them, and an empty std::function throws when called. An action
// must therefore have passed servedAction() first, as those with a button have.
void RadiologyPage::runAction(RadiographAction action) {
  const RadiologyIntakeHooks& h = deps_.intake;
  switch (action) {
    case RadiographAction::importFiles:
      startDetached(importFiles(false), kRadiologyPageTag, QStringLiteral("import files"));
      break;
    case RadiographAction::importDicom:
      startDetached(importFiles(true), kRadiologyPageTag, QStringLiteral("import DICOM"));
      break;
    case RadiographAction::deviceCapture:
      // Uses the type chosen in the chips now, while resuming a watch below uses the type the
      // cubit keeps for watching.
      startDetached(h.captureFromDevice(*cubit_, type_), kRadiologyPageTag, QStringLiteral("device capture"));
      break;
    case RadiographAction::selectSource:
      // startDetached() is given a Task<> here, so a small coroutine waits for the Task<bool> and
      // drops its answer. The task is a by-value parameter and so stays alive in the coroutine's
      // frame; a captured one would go with the temporary lambda.
      startDetached([](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(h.selectSource(*cubit_)),
                    kRadiologyPageTag, QStringLiteral("select a sensor"));
      break;
    case RadiographAction::watchFolder:
      startDetached(runWatchFolderFlow(), kRadiologyPageTag, QStringLiteral("watch folder"));
      break;
    case RadiographAction::resumeWatch:
      startDetached([](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(
                                                h.resumeWatch(*cubit_, cubit_->watchType())),
                    kRadiologyPageTag, QStringLiteral("resume watching"));
      break;
    case RadiographAction::stopWatching: h.stopWatching(*cubit_); break;
    case RadiographAction::captureIntoMount:
      startDetached(runCaptureSequenceFlow(), kRadiologyPageTag, QStringLiteral("capture into mount"));
      break;
    case RadiographAction::camera:
    case RadiographAction::gallery: break;
  }
}

}  // namespace qiv
