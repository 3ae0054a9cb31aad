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
#include "presentation/features/radiology/radiology_intake_dialogs.h"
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

const QString kPageTag = QStringLiteral("Radiology");
constexpr int kErrorNoticeMs = 6000;

const QList<RadiographType> kTypeOrder{RadiographType::periapical,     RadiographType::bitewing,
                                       RadiographType::panoramic,      RadiographType::cbct,
                                       RadiographType::intraoralPhoto, RadiographType::other};

QString localCount(bool persian, qsizetype n) {
  const QString text = QString::number(n);
  return persian ? faDigits(text) : text;
}

// A full-width strip of the page: a leading icon, one or two lines of text
// and a row of text buttons; the tone decides its colours.
class PageBanner : public QFrame {
 public:
  enum class Tone { warn, brand, sunken };
  PageBanner(Tone tone, AppIconKind icon, const QString& text, QWidget* parent = nullptr)
      : QFrame(parent), tone_(tone) {
    setObjectName(QStringLiteral("radiology-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(10);
    QColor OrvaneColors::*ink = tone == Tone::brand  ? &OrvaneColors::brandOnTint
                                : tone == Tone::warn ? &OrvaneColors::warnOnTint
                                                     : &OrvaneColors::inkSoft;
    row->addWidget(new ThemedIcon(icon, 18, ink), 0, Qt::AlignTop);
    column_ = new QVBoxLayout;
    column_->setSpacing(2);
    text_ = new ThemedLabel(text, &OrvaneText::body, ink);
    text_->setWordWrap(true);
    column_->addWidget(text_);
    row->addLayout(column_, 1);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(4);
    row->addLayout(buttons_);
  }
  void addLine(const QString& text) {
    auto* line = new ThemedLabel(text, &OrvaneText::small, &OrvaneColors::inkMuted);
    line->setWordWrap(true);
    column_->addWidget(line);
  }
  OrvaneButton* addButton(const QString& label, std::function<void()> action, bool enabled = true) {
    auto* button = new OrvaneButton(OrvaneButton::Variant::text, label, std::move(action));
    button->setEnabled(enabled);
    buttons_->addWidget(button);
    return button;
  }
  void addLeading(QWidget* widget) { buttons_->insertWidget(0, widget); }
  QString text() const { return text_->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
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
  static QSet<QString> logged;
  if (logged.contains(what)) return;
  logged.insert(what);
  AppLogger::info(kPageTag, what + QStringLiteral(" is not available yet: the radiology page offers none"));
}

}  // namespace

// ------------------------------------------------------------------ construction

RadiologyIntakeHooks servedIntake() {
  RadiologyIntakeHooks h;
  h.discoverFolders = [](RadiologyCubit& c) { return c.discoverFolders(); };
  h.pickAndWatchFolder = [](RadiologyCubit& c, RadiographType type) { return c.pickAndWatchFolder(type); };
  h.startWatching = [](RadiologyCubit& c, QString folder, RadiographType type) -> QCoro::Task<> {
    co_await c.startWatching(std::move(folder), type);
  };
  h.resumeWatch = [](RadiologyCubit& c, RadiographType type) { return c.resumeWatch(type); };
  h.stopWatching = [](RadiologyCubit& c) {
    startDetached(c.stopWatching(), kPageTag, QStringLiteral("stop watching"));
  };
  h.rememberedWatchFolder = [](RadiologyCubit& c) { return c.rememberedWatchFolder(); };
  h.resumeIfConfigured = [](RadiologyCubit& c) -> QCoro::Task<> {
    QPointer<RadiologyCubit> holder(&c);
    co_await c.resumeWatchIfConfigured();
    if (holder) co_await holder->resumeDicomIfConfigured();
  };
  h.startDicomListener = [](RadiologyCubit& c) { return c.startDicomListener(); };
  h.stopDicomListener = [](RadiologyCubit& c) {
    startDetached(c.stopDicomListener(), kPageTag, QStringLiteral("stop the DICOM receiver"));
  };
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
  h.dismissPendingArrival = [](RadiologyCubit& c, PendingArrival arrival) { c.dismissPendingArrival(arrival); };
  return h;
}

RadiologyPage::RadiologyPage(QString patientId, std::optional<QString> mountId, RadiologyPageDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), mountId_(std::move(mountId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("radiology-page"));
  cubit_ = deps_.makeCubit(patientId_);
  maySeeWrite_ = !deps_.permissions || deps_.permissions->can(Capability::imagingWrite, {true, std::nullopt});
  if (!maySeeWrite_) blocker_ = FilmWriteRefused(FilmWriteRefusal::noPermission);
  type_ = cubit_->watchType();
  build();
  connect(cubit_.get(), &RadiologyCubit::stateChanged, this, &RadiologyPage::onState);
  cubit_->load();
  startDetached(cubit_->probeDevice(), kPageTag, QStringLiteral("probe the capture device"));
  startDetached(cubit_->startUsbDetection(), kPageTag, QStringLiteral("USB detection"));
  if (mountId_ && !mountId_->isEmpty()) {
    if (deps_.intake.startCaptureSequence)
      startDetached(deps_.intake.startCaptureSequence(*cubit_, *mountId_), kPageTag,
                    QStringLiteral("capture sequence"));
    else logAbsentOnce(QStringLiteral("capture into mount"));
  }
  // Intake (the watched folder and the receiver included) resumes once the
  // film write check answered no refusal.
  if (!maySeeWrite_) cubit_->suspendIntake();
  if (deps_.permissions)
    connect(deps_.permissions, &Permissions::revisionChanged, this,
            [this] { startDetached(refreshBlocker(), kPageTag, QStringLiteral("film write check")); });
  startDetached(refreshBlocker(), kPageTag, QStringLiteral("film write check"));
  relabel();
}

RadiologyPage::~RadiologyPage() {
  // The holder writes what it holds to disk and hands waiting arrivals on;
  // it goes once that is done.
  if (cubit_) {
    RadiologyCubit* holder = cubit_.release();
    auto closing = [](RadiologyCubit* h) -> QCoro::Task<> {
      std::unique_ptr<RadiologyCubit> owned(h);
      co_await owned->close();
    };
    startDetached(closing(holder), kPageTag, QStringLiteral("close the page's state holder"));
  }
}

bool RadiologyPage::fa() const { return AppDate::isFa(this); }

bool RadiologyPage::compact() const { return windowSizeClassOf(this) == WindowSizeClass::compact; }

ToothNumberingSystem RadiologyPage::numbering() const {
  return deps_.numbering ? deps_.numbering() : ToothNumberingSystem::fdi;
}

void RadiologyPage::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* top = new QVBoxLayout;
  top->setContentsMargins(16, 8, 16, 0);
  const DetailPageBar bar = addDetailPageBar(this, top, QStringLiteral("/patients/") + patientId_);
  titleBox_ = new QWidget;
  auto* titleColumn = new QVBoxLayout(titleBox_);
  titleColumn->setContentsMargins(8, 0, 8, 0);
  titleColumn->setSpacing(0);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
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
  const auto addBarAction = [&](AppIconKind icon, std::function<void()> action) {
    auto* button = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(action));
    button->setIconKind(icon);
    bar.row->addWidget(button);
    barActions_ << button;
  };
  addBarAction(AppIconKind::zoomOutMap, [this] { openCompare(); });
  addBarAction(AppIconKind::dashboard, [this] { openMounts(); });
  addBarAction(AppIconKind::computer,
               [this] { startDetached(openSensorSetup(), kPageTag, QStringLiteral("sensor set-up")); });
  overflow_ = new QToolButton;
  overflow_->setObjectName(QStringLiteral("radiology-more"));
  overflow_->setAutoRaise(true);
  connect(overflow_, &QToolButton::clicked, this, [this] { showOverflowMenu(); });
  bar.row->addWidget(overflow_);
  root->addLayout(top);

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
  auto* typeRow = new QVBoxLayout;
  typeRow->setContentsMargins(16, 8, 16, 8);
  typeRow->setSpacing(4);
  typeCaption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  typeRow->addWidget(typeCaption_);
  QList<SegmentedChoice::Segment> segments;
  for (RadiographType t : kTypeOrder)
    segments << SegmentedChoice::Segment{int(t), QString(), std::nullopt, std::nullopt};
  typeChips_ = new SegmentedChoice(segments);
  typeChips_->setObjectName(QStringLiteral("radiology-type-chips"));
  connect(typeChips_, &SegmentedChoice::chosen, this,
          [this](const QVariant& v) { setTypeForNew(RadiographType(v.toInt())); });
  auto* chipScroller = new QScrollArea;
  chipScroller->setFrameShape(QFrame::NoFrame);
  chipScroller->setWidgetResizable(true);
  chipScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  chipScroller->setWidget(typeChips_);
  chipScroller->setFixedHeight(typeChips_->sizeHint().height() + 12);
  chipScroller->viewport()->setAutoFillBackground(false);
  typeRow->addWidget(chipScroller);
  column->addLayout(typeRow);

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
  connect(toothFilter_, &QLineEdit::textChanged, this, [this] { render(cubit_->state()); });
  filters->addWidget(toothFilter_);
  filters->addStretch(1);
  filterCount_ = new QLabel;
  filterCount_->setObjectName(QStringLiteral("radiology-filter-count"));
  filters->addWidget(filterCount_);
  column->addWidget(filterBar_);

  auto* main = mainStack_ = new QStackedLayout;
  gallery_ = new FilmGallery(deps_.renderer);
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
  // The hint names "Watch folder", offered once folder watching exists.
  hint->setVisible(bool(deps_.intake.discoverFolders));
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
  captureLayout_->setContentsMargins(12, 12, 12, 12 + systemBottomInset(this));
  captureLayout_->setSpacing(8);
  column->addWidget(captureBar_);

  stack->addWidget(body_);
  root->addLayout(stack, 1);
}

void RadiologyPage::relabel() {
  const bool persian = fa();
  title_->setText(pick(persian, u"Radiology", u"رادیولوژی"));
  back_->setText(pick(persian, u"Back", u"بازگشت"));
  const QStringList tips{
      pick(persian, u"Compare", u"مقایسه"), pick(persian, u"Mounts", u"مونتاژ فیلم‌ها"),
      pick(persian, u"Set up an imaging device", u"راه‌اندازی دستگاه تصویربرداری")};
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
  empty_->setMessage(
      pick(persian, u"Capture or import a radiograph to begin.", u"برای شروع، رادیوگرافی بگیرید یا وارد کنید."));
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
  followRouter();
}

void RadiologyPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = !compact();
  // The menu holds the bar's actions on a compact window, and the receiver
  // and diagnostics once the intake serves them; without any it is not shown.
  overflow_->setVisible(!wide || deps_.intake.startDicomListener || deps_.intake.collectDiagnostics);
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
  const int run = ++blockerRun_;
  const bool wasRefused = refused();
  std::optional<FilmWriteRefused> next;
  if (deps_.writeBlocker) {
    try {
      next = co_await deps_.writeBlocker(patientId_);
    } catch (const std::exception& e) {
      // A check that cannot be made counts as a refusal: nothing files into a
      // patient outside the member's scope.
      AppLogger::failure(kPageTag, QStringLiteral("film write check failed"), e);
      next = FilmWriteRefused(FilmWriteRefusal::unchecked);
    }
  }
  // Only the newest check decides.
  if (!self || run != blockerRun_) co_return;
  blocker_ = next;
  render(cubit_->state());
  if (refused() && !wasRefused) cubit_->suspendIntake();
  if (!refused() && !away_) co_await cubit_->resumeIntake();
}

void RadiologyPage::followRouter() {
  Router* router = RouterView::of(this);
  if (router == router_) return;
  if (router_) disconnect(router_, nullptr, this, nullptr);
  router_ = router;
  if (router_) connect(router_, &Router::locationChanged, this, [this] { onLocation(); });
}

void RadiologyPage::onLocation() {
  if (!router_) return;
  const QString location = router_->location();
  const bool away = !isPatientLocation(location, patientId_);
  if (away && isSensorSetupLocation(location) && deps_.intake.releaseDicomPort)
    startDetached(deps_.intake.releaseDicomPort(*cubit_), kPageTag, QStringLiteral("release the DICOM port"));
  if (away == away_) return;
  away_ = away;
  if (away) cubit_->suspendIntake();
  else if (!refused()) startDetached(cubit_->resumeIntake(), kPageTag, QStringLiteral("resume intake"));
}

QCoro::Task<bool> RadiologyPage::confirmLeaving() {
  QPointer<RadiologyPage> self(this);
  const RadiologyState& state = cubit_->state();
  const int unsaved = int(state.unsaved.size());
  const int waiting = refused() ? 0 : int(state.heldDicom.size() + state.pendingArrivals.size());
  if (leaveConfirmed_ || (unsaved == 0 && waiting == 0)) co_return true;
  const bool persian = fa();
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("radiology-leave"), QString(), radiologyLeaveMessage(persian, unsaved, waiting),
      {{pick(persian, u"Leave", u"خروج"), QStringLiteral("leave"), false},
       {pick(persian, u"Stay", u"ماندن"), QStringLiteral("stay"), false}});
  if (!self) co_return false;
  if (answer != 0) co_return false;
  leaveConfirmed_ = true;
  co_return true;
}

// ------------------------------------------------------------------ state

void RadiologyPage::onState(const RadiologyState& state) {
  if (state.error && state.error != lastError_) {
    const QString code = *state.error;
    const std::optional<QString> detail = state.errorDetail;
    // While the sensor set-up (or any other screen) covers the page, it holds the port itself.
    const bool covered = away_;
    cubit_->clearError();
    if (!(code == QStringLiteral("dicom_port_unavailable") && covered)) showError(code, detail);
  }
  lastError_ = cubit_->state().error;
  render(cubit_->state());
}

void RadiologyPage::showError(const QString& code, const std::optional<QString>& detail) {
  const QString text = radiologyErrorText(fa(), code, detail);
  NoticeRequest request;
  request.message = text;
  request.durationMs = kErrorNoticeMs;
  if (code != QStringLiteral("dicom_saved_undecodable")) request.background = OrvaneThemeX::mc(this).danger;
  showAppNotice(this, request);
}

void RadiologyPage::notice(const QString& text, bool error, int ms) {
  showAppNotice(this, text, std::nullopt, error ? std::optional<QColor>(OrvaneThemeX::mc(this).danger) : std::nullopt,
                ms);
}

QString RadiologyPage::patientName(bool isolate) const {
  const std::optional<Patient>& patient = cubit_->state().patient;
  if (!patient) return pick(fa(), u"Unknown patient", u"بیمار نامشخص");
  const QString name = (patient->firstName + u' ' + patient->lastName).trimmed();
  return isolate ? isolatedText(name) : name;
}

QString RadiologyPage::filmLabel(const Radiograph& film) const {
  const bool persian = fa();
  const QString teeth = radiographTeethText(film.toothNumbers, persian, numbering());
  return joinParts(
      {radiographTypeLabel(film.type, persian), teeth.isEmpty() ? std::nullopt : std::optional<QString>(teeth),
       AppDate::formatAt(this, film.captureDate)},
      persian);
}

QList<Radiograph> RadiologyPage::shownFilms() const {
  return filterFilms(cubit_->state().items, toothFilterValue(toothFilter_->text(), numbering()), filterType_);
}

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
  const bool filterOn = filterType_.has_value() || toothFilterValue(toothFilter_->text(), numbering()).has_value();
  filterBar_->setVisible(state.items.size() > 1 || filterOn);
  typeFilter_->setText(filterType_ ? radiographTypeLabel(*filterType_, persian)
                                   : pick(persian, u"All types", u"همهٔ نوع‌ها"));
  const QList<Radiograph> shown = shownFilms();
  filterCount_->setVisible(filterOn);
  filterCount_->setText(localCount(persian, shown.size()) + pick(persian, u" of ", u" از ") +
                        localCount(persian, state.items.size()));
  renderGallery(state);
  renderCaptureBar(state);
}

void RadiologyPage::renderGallery(const RadiologyState& state) {
  QStackedLayout* main = mainStack_;
  const QList<Radiograph> shown = shownFilms();
  const bool canDelete = deps_.permissions && deps_.permissions->can(Capability::imagingDelete, {true, std::nullopt});
  gallery_->setHasMenu(canDelete || !refused());
  gallery_->setFilms(shown);
  if (state.items.isEmpty()) {
    main->setCurrentIndex(1);
    empty_->setVisible(!state.busy);
    emptyBusy_->setVisible(state.busy);
  } else {
    main->setCurrentIndex(shown.isEmpty() ? 2 : 0);
  }
}

// ------------------------------------------------------------------ banners

void RadiologyPage::renderBanners(const RadiologyState& state) {
  const bool persian = fa();
  struct Button {
    QString label;
    std::function<void()> action;
    bool enabled = true;
  };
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
  const RadiologyIntakeHooks& hooks = deps_.intake;
  QPointer<RadiologyPage> self(this);

  if (!state.unsaved.isEmpty()) {
    const UnsavedCapture first = state.unsaved.first();
    const qsizetype n = state.unsaved.size();
    Spec s{PageBanner::Tone::warn,
           AppIconKind::warningAmber,
           persian  ? localCount(true, n) + QStringLiteral(" رادیوگرافی هنوز در پروندهٔ این بیمار ثبت نشده است.")
           : n == 1 ? QStringLiteral("1 X-ray isn't in this patient's record yet.")
                    : localCount(false, n) + QStringLiteral(" X-rays aren't in this patient's record yet."),
           radiologyErrorText(persian, first.reason),
           {}};
    s.buttons << Button{pick(persian, u"Retry", u"تلاش دوباره"), [this, first] {
                          startDetached(
                              [](QPointer<RadiologyPage> page, UnsavedCapture c) -> QCoro::Task<> {
                                if (page) co_await page->cubit_->retryUnsaved(c);
                              }(QPointer<RadiologyPage>(this), first),
                              kPageTag, QStringLiteral("retry an unsaved film"));
                        }};
    s.buttons << Button{pick(persian, u"Save a copy…", u"ذخیرهٔ یک نسخه…"),
                        [this, first] { startDetached(saveCopy(first), kPageTag, QStringLiteral("save a copy")); }};
    s.buttons << Button{pick(persian, u"Discard", u"کنار گذاشتن"),
                        [this, first] { startDetached(discardUnsaved(first), kPageTag, QStringLiteral("discard")); }};
    specs << s;
  }
  if (!state.heldDicom.isEmpty()) {
    const HeldDicom first = state.heldDicom.first();
    Spec s{PageBanner::Tone::warn,
           AppIconKind::warningAmber,
           persian ? QStringLiteral("این تصویر برای ") + heldWho(first) + QStringLiteral(" است. در پروندهٔ ") + name +
                         QStringLiteral(" ثبت شود؟")
                   : QStringLiteral("This image is for ") + heldWho(first) + QStringLiteral(". File it on ") + name +
                         QStringLiteral("?"),
           {},
           {}};
    if (hooks.fileHeldDicom && !refused())
      s.buttons << Button{pick(persian, u"File it here", u"ثبت در همین پرونده"), [this, first] {
                            startDetached(deps_.intake.fileHeldDicom(*cubit_, first), kPageTag,
                                          QStringLiteral("file a held DICOM object"));
                          }};
    if (hooks.dismissHeldDicom)
      s.buttons << Button{pick(persian, u"Not this patient", u"برای این بیمار نیست"),
                          [this, first] { skipHeld(first); }};
    specs << s;
  }
  if (!state.pendingArrivals.isEmpty()) {
    const qsizetype n = state.pendingArrivals.size();
    if (refused()) {
      Spec s{
          PageBanner::Tone::sunken,
          AppIconKind::computer,
          persian
              ? localCount(true, n) +
                    QStringLiteral(
                        " تصویر جدید از دستگاه تصویربرداری اینجا اضافه نمی‌شود و "
                        "همان‌جا که رسیده می‌ماند.")
              : (n == 1 ? QStringLiteral("1 new image from the imaging device can't be added here")
                        : localCount(false, n) +
                              QStringLiteral(" new images from the imaging device can't be added here")) +
                    QStringLiteral(". They stay where they arrived."),
          {},
          {}};
      if (hooks.dismissPendingArrivals)
        s.buttons << Button{pick(persian, u"Dismiss", u"بستن"),
                            [this] { deps_.intake.dismissPendingArrivals(*cubit_, false); }};
      specs << s;
    } else {
      // Each waiting image on its own, with what it says of itself: only one
      // that names this patient goes in with the others.
      QList<PendingArrival> named;
      for (const PendingArrival& a : state.pendingArrivals) {
        const auto facts = state.waitingFacts.constFind(a.sourcePath);
        if (facts != state.waitingFacts.constEnd() && facts->match == DicomPatientMatch::same) named << a;
      }
      Spec head{PageBanner::Tone::brand,
                AppIconKind::computer,
                persian ? localCount(true, n) + QStringLiteral(" تصویر از دستگاه تصویربرداری منتظر ثبت است.")
                : n == 1 ? QStringLiteral("1 image from the imaging device is waiting to be filed.")
                         : localCount(false, n) +
                               QStringLiteral(" images from the imaging device are waiting to be filed."),
                pick(persian,
                     u"File each one that is this patient's; one that names nobody or someone else is never filed "
                     u"with the others.",
                     u"هر تصویری را که مال این بیمار است ثبت کنید؛ تصویری که نام کسی را ندارد یا نام فرد دیگری را "
                     u"دارد هرگز همراه بقیه ثبت نمی‌شود."),
                {}};
      if (hooks.importPendingArrivals && !named.isEmpty() && named.size() < n)
        head.buttons << Button{persian ? QStringLiteral("ثبت ") + localCount(true, named.size()) +
                                             QStringLiteral(" تصویرِ ") + name
                                       : QStringLiteral("Import the ") + localCount(false, named.size()) +
                                             QStringLiteral(" for ") + name,
                               [this] {
                                 startDetached(deps_.intake.importPendingArrivals(*cubit_), kPageTag,
                                               QStringLiteral("import waiting arrivals"));
                               }};
      else if (hooks.importPendingArrivals && !named.isEmpty())
        head.buttons << Button{pick(persian, u"Import", u"افزودن"), [this] {
                                 startDetached(deps_.intake.importPendingArrivals(*cubit_), kPageTag,
                                               QStringLiteral("import waiting arrivals"));
                               }};
      if (hooks.dismissPendingArrivals)
        head.buttons << Button{pick(persian, u"None is this patient's", u"هیچ‌کدام مال این بیمار نیست"),
                               [this, n] { skipPending(int(n)); }};
      specs << head;
      for (const PendingArrival& arrival : state.pendingArrivals) {
        const auto found = state.waitingFacts.constFind(arrival.sourcePath);
        const std::optional<WaitingFacts> facts =
            found == state.waitingFacts.constEnd() ? std::nullopt : std::optional<WaitingFacts>(*found);
        Spec s{PageBanner::Tone::sunken, AppIconKind::computer, waitingTitle(arrival, facts), waitingFactsLine(facts),
               {}};
        if (facts) s.thumbnail = facts->thumbnail;
        if (hooks.importPendingArrival)
          s.buttons << Button{pick(persian, u"File here", u"ثبت در همین پرونده"), [this, arrival] {
                                startDetached(deps_.intake.importPendingArrival(*cubit_, arrival), kPageTag,
                                              QStringLiteral("file a waiting arrival"));
                              }};
        if (hooks.dismissPendingArrival)
          s.buttons << Button{pick(persian, u"Not this patient", u"برای این بیمار نیست"),
                              [this, arrival] { deps_.intake.dismissPendingArrival(*cubit_, arrival); }};
        specs << s;
      }
    }
  }
  if (state.sequence) {
    const CaptureSequence& sequence = *state.sequence;
    const MountSlot* next = sequence.next();
    QString text;
    if (next) {
      const QString own = persian ? next->labelFa : next->label;
      const QString slot =
          own.isEmpty() ? pick(persian, u"Slot ", u"جایگاه ") + localCount(persian, next->index + 1) : own;
      text = AppLocalizations::of(this).captureSequenceNext(isolatedText(captureSequenceTitle(sequence, persian)), slot,
                                                            sequence.filled(), sequence.total());
    } else {
      text = isolatedText(captureSequenceTitle(sequence, persian)) +
             pick(persian, u" is complete — every slot is filled.",
                  u" کامل شد — همهٔ جایگاه‌ها پر شده‌اند.");
    }
    Spec s{PageBanner::Tone::brand, AppIconKind::dashboard, text, {}, {}};
    if (next && hooks.skipSequenceSlot)
      s.buttons << Button{pick(persian, u"Skip slot", u"رد کردن جایگاه"),
                          [this] { deps_.intake.skipSequenceSlot(*cubit_); }};
    const QString mountId = sequence.mountId;
    const QString mountPage =
        QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology/mounts/") + mountId;
    if (!deps_.routeExists || deps_.routeExists(mountPage))
      s.buttons << Button{pick(persian, u"Open mount", u"بازکردن مونتاژ"), [this, mountPage] {
                            if (router_)
                              startDetached(
                                  [](QPointer<Router> r, QString to) -> QCoro::Task<> {
                                    if (r) co_await r->push(to);
                                  }(router_, mountPage),
                                  kPageTag, QStringLiteral("open the mount"));
                          }};
    if (hooks.stopCaptureSequence)
      s.buttons << Button{pick(persian, u"Done", u"انجام شد"), [this] { deps_.intake.stopCaptureSequence(*cubit_); }};
    specs << s;
  }
  if (state.captureStage) {
    QString stage;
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
    for (const QString& source : state.twainSources)
      s.buttons << Button{source, [this, source] { deps_.intake.chooseTwainSource(*cubit_, source); }};
    specs << s;
  }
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
            deps_.intake.dismissUsbHint(*cubit_);
            startDetached(openSensorSetup(), kPageTag, QStringLiteral("sensor set-up"));
          }};
    if (hooks.discoverFolders)
      s.buttons << Button{pick(persian, u"Watch folder", u"پایش پوشه"),
                          [this] {
                            deps_.intake.dismissUsbHint(*cubit_);
                            startDetached(runWatchFolderFlow(), kPageTag, QStringLiteral("watch folder"));
                          },
                          !blocker_.has_value()};
    s.buttons << Button{pick(persian, u"Dismiss", u"بستن"), [this] { deps_.intake.dismissUsbHint(*cubit_); }};
    specs << s;
  }
  if (state.watchingPath) {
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
    const QString port = state.dicomPort ? localCount(persian, *state.dicomPort) : QString();
    specs << Spec{PageBanner::Tone::brand,
                  AppIconKind::cloudSync,
                  state.patient ? pick(persian, u"Receiving DICOM images for ", u"دریافت تصویرهای دایکام برای ") +
                                      name + pick(persian, u" on port ", u" روی پورت ") + port
                                : pick(persian, u"Receiving", u"در حال دریافت"),
                  {},
                  {}};
  }
  if (state.autoAnalyzing > 0)
    specs << Spec{PageBanner::Tone::sunken,
                  AppIconKind::sparkle,
                  pick(persian, u"Analyzing new image…", u"در حال تحلیل تصویر جدید…"),
                  {},
                  {},
                  true};

  // The banners are made again only when what they say or act on changed.
  QString key = state.unsaved.isEmpty() ? QString() : state.unsaved.first().unsavedId;
  key += u'\x1d' + (state.heldDicom.isEmpty() ? QString() : state.heldDicom.first().id) + u'\x1d';
  for (const Spec& s : specs) {
    key += s.text + u'\x1f' + s.line + u'\x1f';
    for (const Button& b : s.buttons) key += b.label + (b.enabled ? u'1' : u'0');
    key += QString::number(s.thumbnail.cacheKey()) + u'\x1e';
  }
  if (property("bannersKey").toString() == key && bannerWidgets_.size() == specs.size()) return;
  setProperty("bannersKey", key);
  for (QWidget* banner : bannerWidgets_) {
    banners_->removeWidget(banner);
    banner->hide();
    banner->deleteLater();
  }
  bannerWidgets_.clear();
  for (const Spec& s : specs) {
    auto* banner = new PageBanner(s.tone, s.icon, s.text);
    if (!s.line.isEmpty()) banner->addLine(s.line);
    if (s.spinner) banner->addLeading(new Spinner(16));
    if (!s.thumbnail.isNull()) {
      auto* picture = new QLabel;
      picture->setObjectName(QStringLiteral("radiology-waiting-thumbnail"));
      picture->setPixmap(QPixmap::fromImage(s.thumbnail));
      banner->addLeading(picture);
    }
    for (const Button& b : s.buttons) banner->addButton(b.label, b.action, b.enabled);
    banners_->addWidget(banner);
    bannerWidgets_ << banner;
  }
}

QStringList RadiologyPage::bannerTexts() const {
  QStringList out;
  for (QWidget* banner : bannerWidgets_) out << static_cast<PageBanner*>(banner)->text();
  return out;
}

OrvaneButton* RadiologyPage::bannerButton(const QString& text) const {
  for (QWidget* banner : bannerWidgets_)
    for (OrvaneButton* button : banner->findChildren<OrvaneButton*>())
      if (button->text() == text) return button;
  return nullptr;
}

QString RadiologyPage::heldWho(const HeldDicom& held) const {
  const bool persian = fa();
  QList<std::optional<QString>> parts;
  if (held.patientId() && !held.patientId()->trimmed().isEmpty())
    parts << pick(persian, u"ID ", u"شناسهٔ ") + isolatedText(held.patientId()->trimmed());
  if (held.header.capturedAt) parts << AppDate::format(this, *held.header.capturedAt);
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
                             ? pick(persian, u"Sent by an imaging device", u"فرستاده‌شده از دستگاه تصویربرداری")
                             : pick(persian, u"From the watched folder", u"از پوشهٔ پایش‌شده");
  const DateTime when = facts && facts->capturedAt ? *facts->capturedAt : arrival.arrivedAt;
  return source + QStringLiteral(" · ") + AppDate::formatAtFor(when, persian) + QStringLiteral(" · ") +
         isolatedText(QFileInfo(arrival.sourcePath).fileName());
}

QString RadiologyPage::waitingFactsLine(const std::optional<WaitingFacts>& facts) const {
  const bool persian = fa();
  if (!facts) return pick(persian, u"Reading the file…", u"در حال خواندن فایل…");
  if (!facts->dicom) return pick(persian, u"The file names no patient: check the picture before filing it.",
                                 u"نام بیماری در فایل نیست: پیش از ثبت، تصویر را ببینید.");
  QList<std::optional<QString>> parts;
  if (facts->patientId && !facts->patientId->trimmed().isEmpty())
    parts << pick(persian, u"ID ", u"شناسهٔ ") + isolatedText(facts->patientId->trimmed());
  if (facts->birthDate) parts << pick(persian, u"born ", u"متولد ") + AppDate::format(this, *facts->birthDate);
  const QString who = facts->patientName && !facts->patientName->trimmed().isEmpty()
                          ? isolatedText(*facts->patientName)
                          : pick(persian, u"no name", u"بدون نام");
  const QString joined = joinParts(parts, persian);
  const QString named = pick(persian, u"The sender names ", u"فرستنده نام برده: ") + who +
                        (joined.isEmpty() ? QString() : QStringLiteral(" (") + joined + u')');
  switch (facts->match) {
    case DicomPatientMatch::same: return named + pick(persian, u" — this patient.", u" — همین بیمار.");
    case DicomPatientMatch::different:
      return named + pick(persian, u" — another patient.", u" — بیمار دیگری.");
    case DicomPatientMatch::unknown: break;
  }
  return named + pick(persian, u" — not known to be this patient.", u" — معلوم نیست همین بیمار باشد.");
}

void RadiologyPage::skipHeld(const HeldDicom& held) {
  deps_.intake.dismissHeldDicom(*cubit_, held);
  if (!held.sourcePath) return;
  const bool persian = fa();
  const QString path = isolatedPath(*held.sourcePath);
  const bool automatic = held.origin == CaptureOrigin::folder || held.origin == CaptureOrigin::dicomPush;
  notice(
      automatic
          ? pick(
                persian, u"Not filed. It will be offered when you open another patient's X-rays. The original is at ",
                u"ثبت نشد. وقتی رادیولوژی بیمار دیگری را باز کنید پیشنهاد می‌شود. فایل اصلی در ") +
                path + pick(persian, u".", u" است.")
          : pick(persian, u"Not filed. The original is still at ", u"ثبت نشد. فایل اصلی هنوز در ") + path +
                pick(persian, u".", u" است."));
}

void RadiologyPage::skipPending(int count) {
  deps_.intake.dismissPendingArrivals(*cubit_, true);
  const bool persian = fa();
  if (persian) {
    notice(
        localCount(true, count) +
        QStringLiteral(
            " تصویر اضافه نشد. وقتی رادیولوژی بیمار دیگری را باز کنید پیشنهاد می‌شود."));
    return;
  }
  notice((count == 1 ? QStringLiteral("1 image wasn't imported. It will be offered")
                     : localCount(false, count) + QStringLiteral(" images weren't imported. They will be offered")) +
         QStringLiteral(" when you open another patient's X-rays."));
}

// ------------------------------------------------------------------ capture bar

namespace {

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
  actions.removeIf([this](RadiographAction a) {
    const bool served = servedAction(deps_, a);
    if (!served) logAbsentOnce(radiographActionLabel(a, false));
    return !served;
  });
  QString key = refused() ? QString::number(int(blocker_->reason())) : QStringLiteral("-");
  for (RadiographAction a : actions) key += u',' + QString::number(int(a));
  key += persian ? u'f' : u'e';
  if (key == captureKey_) return;
  captureKey_ = key;
  while (QLayoutItem* item = captureLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  captureButtons_.clear();
  captureNotice_ = nullptr;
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
    captureButtons_.insert(int(a), button);
  }
  captureLayout_->addWidget(buttons);
}

OrvaneButton* RadiologyPage::captureButton(RadiographAction action) const {
  return captureButtons_.value(int(action), nullptr);
}

void RadiologyPage::runAction(RadiographAction action) {
  const RadiologyIntakeHooks& h = deps_.intake;
  switch (action) {
    case RadiographAction::importFiles:
      startDetached(importFiles(false), kPageTag, QStringLiteral("import files"));
      break;
    case RadiographAction::importDicom:
      startDetached(importFiles(true), kPageTag, QStringLiteral("import DICOM"));
      break;
    case RadiographAction::deviceCapture:
      startDetached(h.captureFromDevice(*cubit_, type_), kPageTag, QStringLiteral("device capture"));
      break;
    case RadiographAction::selectSource:
      startDetached([](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(h.selectSource(*cubit_)),
                    kPageTag, QStringLiteral("select a sensor"));
      break;
    case RadiographAction::watchFolder:
      startDetached(runWatchFolderFlow(), kPageTag, QStringLiteral("watch folder"));
      break;
    case RadiographAction::resumeWatch:
      startDetached([](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(h.resumeWatch(*cubit_, cubit_->watchType())),
                    kPageTag, QStringLiteral("resume watching"));
      break;
    case RadiographAction::stopWatching: h.stopWatching(*cubit_); break;
    case RadiographAction::captureIntoMount:
      startDetached(runCaptureSequenceFlow(), kPageTag, QStringLiteral("capture into mount"));
      break;
    case RadiographAction::camera:
    case RadiographAction::gallery: break;
  }
}

// ------------------------------------------------------------------ flows

void RadiologyPage::setTypeForNew(RadiographType type) {
  // Films brought in from this page get it. A watched folder keeps the type it
  // was started with: a sensor's folder goes on giving radiographs while the
  // chip is on a camera's photos.
  type_ = type;
  typeChips_->setValue(int(type));
}

void RadiologyPage::setTypeFilter(std::optional<RadiographType> type) {
  filterType_ = type;
  render(cubit_->state());
}

void RadiologyPage::clearFilters() {
  filterType_.reset();
  const QSignalBlocker quiet(toothFilter_);
  toothFilter_->clear();
  render(cubit_->state());
}

QCoro::Task<> RadiologyPage::importFiles(bool dicom) {
  // The state holder opens the dialog and takes each chosen file through the
  // intake; a DICOM file gets the type its header names.
  if (dicom) co_await cubit_->importDicom();
  else co_await cubit_->importFiles(type_);
}

QCoro::Task<> RadiologyPage::changeDate(Radiograph film) {
  QPointer<RadiologyPage> self(this);
  const bool persian = fa();
  const DateTime now = ClinicClock::now();
  const DateTime today = ClinicClock::today(now);
  const DateTime old = film.captureDate;
  const DateTime wall = ClinicClock::wall(old);
  const QDate todayDate(today.year(), today.month(), today.day());
  const QDate first(1900, 1, 1);
  QDate initial(wall.year(), wall.month(), wall.day());
  std::optional<QDate> chosen;
  if (persian) {
    chosen = co_await JalaliBookingDateDialog::pick(this, initial, todayDate, first, todayDate);
  } else {
    initial = std::clamp(initial, first, todayDate);
    QPointer<QDialog> dialog(new QDialog(this));
    dialog->setObjectName(QStringLiteral("radiology-date-dialog"));
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("radiology-date-calendar"));
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(todayDate);
    calendar->setSelectedDate(initial);
    layout->addWidget(calendar);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    layout->addWidget(box);
    applyDialogLook(dialog);
    dialog->open();
    const int result = co_await dialogEnd(dialog);
    if (dialog) {
      if (result == QDialog::Accepted) chosen = calendar->selectedDate();
      dialog->deleteLater();
    }
  }
  if (!self || !chosen) co_return;
  DateTime next = ClinicClock::instant(
      DateTime::local(chosen->year(), chosen->month(), chosen->day(), wall.hour(), wall.minute(), wall.second()));
  if (*chosen == todayDate && next > now) next = now;
  if (next == old) co_return;
  const bool done = co_await cubit_->setCaptureDate(film, next);
  if (!self || !done) co_return;
  const QString date = AppDate::formatAt(this, next);
  QPointer<RadiologyCubit> holder(cubit_.get());
  NoticeRequest request;
  request.message =
      persian ? QStringLiteral("تاریخ ") + date + QStringLiteral(" ثبت شد") : QStringLiteral("Dated ") + date;
  request.action = NoticeAction{pick(persian, u"Undo", u"واگرد"), [holder, film, old] {
                                  if (holder)
                                    startDetached(
                                        [](QPointer<RadiologyCubit> h, Radiograph f, DateTime d) -> QCoro::Task<> {
                                          if (h) co_await h->setCaptureDate(f, d);
                                        }(holder, film, old),
                                        kPageTag, QStringLiteral("undo a date change"));
                                }};
  BoundNotice::show(this, request, {this});
}

QCoro::Task<> RadiologyPage::moveFilm(Radiograph film) {
  QPointer<RadiologyPage> self(this);
  const bool persian = fa();
  const QString from = patientName(false);
  if (!deps_.patients || !deps_.films || !deps_.mounts) co_return;
  QList<Patient> patients;
  try {
    patients = co_await deps_.patients->getAllPatients();
  } catch (const std::exception& e) {
    if (self) showAppError(this, &e);
    co_return;
  }
  if (!self) co_return;
  patients.removeIf([&film](const Patient& p) { return p.id == film.patientId; });
  const std::optional<QString> picked =
      co_await BookingPatientSheet::pick(this, patients, std::nullopt, std::nullopt, std::nullopt);
  if (!self || !picked) co_return;
  QString to = pick(persian, u"Unknown patient", u"بیمار نامشخص");
  for (const Patient& p : patients)
    if (p.id == *picked) to = (p.firstName + u' ' + p.lastName).trimmed();
  std::optional<FilmWriteRefused> refusal;
  if (deps_.writeBlocker) {
    try {
      refusal = co_await deps_.writeBlocker(*picked);
    } catch (const std::exception&) {
      refusal = FilmWriteRefused(FilmWriteRefusal::unchecked);
    }
  }
  if (!self) co_return;
  if (refusal) {
    notice(
        persian
            ? QStringLiteral("نمی‌توانید برای ") + to +
                  QStringLiteral(
                      " رادیوگرافی اضافه کنید، پس تصویر به آنجا منتقل نمی‌شود.")
            : QStringLiteral("You can't add X-rays for ") + to +
                  QStringLiteral(", so the image can't be moved there."));
    co_return;
  }
  const QString label = filmLabel(film);
  const QString question = persian ? label + QStringLiteral(" از پروندهٔ ") + from + QStringLiteral(" به پروندهٔ ") + to +
                                         QStringLiteral(" منتقل شود؟ از مونتاژهای ") + from +
                                         QStringLiteral(" هم برداشته می‌شود.")
                                   : QStringLiteral("Move ") + label + QStringLiteral(" from ") + from +
                                         QStringLiteral(" to ") + to + QStringLiteral("? It is also taken out of ") +
                                         from + QStringLiteral("'s mounts.");
  const std::optional<int> answer =
      co_await askQuestion(this, QStringLiteral("radiology-move"), QString(), question,
                           {{pick(persian, u"Cancel", u"انصراف"), QStringLiteral("cancel"), false},
                            {pick(persian, u"Move", u"انتقال"), QStringLiteral("move"), false}});
  if (!self || answer != 1) co_return;
  RadiographRepository* films = deps_.films;
  RadiographMountRepository* mounts = deps_.mounts;
  std::optional<FilmMove> move;
  try {
    move = co_await moveFilmToPatient(film, *films, *mounts, *picked);
  } catch (const std::exception& e) {
    AppLogger::failure(kPageTag, QStringLiteral("film move failed"), e);
    if (self) showAppError(this, &e);
    co_return;
  }
  if (!self) co_return;
  const QString goneText = pick(persian, u"This X-ray has been deleted, so nothing was changed.",
                                u"این تصویر رادیوگرافی حذف شده است؛ چیزی تغییر نکرد.");
  if (!move) {
    notice(goneText);
    co_return;
  }
  NoticeRequest request;
  request.message =
      persian ? QStringLiteral("به پروندهٔ ") + to + QStringLiteral(" منتقل شد") : QStringLiteral("Moved to ") + to;
  const FilmMove done = *move;
  request.action = NoticeAction{pick(persian, u"Undo", u"واگرد"), [self, done, films, mounts, goneText] {
                                  startDetached(
                                      [](QPointer<RadiologyPage> page, FilmMove m, RadiographRepository* f,
                                         RadiographMountRepository* mo, QString gone) -> QCoro::Task<> {
                                        try {
                                          const bool back = co_await undoFilmMove(m, *f, *mo);
                                          if (!back && page) page->notice(gone);
                                        } catch (const std::exception& e) {
                                          AppLogger::failure(kPageTag, QStringLiteral("film move undo failed"), e);
                                          if (page) showAppError(page, &e);
                                        }
                                      }(self, done, films, mounts, goneText),
                                      kPageTag, QStringLiteral("undo a film move"));
                                }};
  BoundNotice::show(this, request, {this});
}

QCoro::Task<> RadiologyPage::deleteFilm(Radiograph film) {
  QPointer<RadiologyPage> self(this);
  const QString message = radiologyDeleteFilmMessage(fa(), filmLabel(film), filmOnlyOnThisDevice(film));
  QPointer<RadiologyCubit> holder(cubit_.get());
  co_await RecordDelete::run(
      this,
      [holder, film]() -> QCoro::Task<> {
        if (holder) co_await holder->deleteFilm(film);
      },
      [holder, film]() -> QCoro::Task<> {
        if (holder) co_await holder->restoreFilm(film);
      },
      /*locked=*/false, message);
}

QCoro::Task<> RadiologyPage::saveCopy(UnsavedCapture capture) {
  QPointer<RadiologyPage> self(this);
  const bool persian = fa();
  const QString failed = pick(persian, u"The copy couldn't be saved there. Choose another place.",
                              u"نسخه آنجا ذخیره نشد. جای دیگری انتخاب کنید.");
  std::optional<QString> path;
  try {
    if (deps_.dialogs)
      path = deps_.dialogs->saveFile(unsavedCopyName(capture.radiograph.captureDate, capture.extension));
  } catch (const std::exception& e) {
    AppLogger::info(kPageTag, QStringLiteral("save-a-copy picker failed: ") + QString::fromUtf8(e.what()));
    notice(failed);
    co_return;
  }
  if (!self || !path) co_return;
  QFile out(*path);
  const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       out.write(capture.bytes) == capture.bytes.size() && out.flush();
  const QString error = out.errorString();
  out.close();
  if (!written) {
    AppLogger::error(kPageTag, QStringLiteral("save-a-copy failed (") + *path + QStringLiteral("): ") + error);
    notice(failed, true);
    co_return;
  }
  AppLogger::info(kPageTag, QStringLiteral("unsaved film copied to ") + *path);
  notice(pick(persian, u"Saved a copy to ", u"یک نسخه در ") + isolatedPath(*path) + pick(persian, u"", u" ذخیره شد"));
}

QCoro::Task<> RadiologyPage::discardUnsaved(UnsavedCapture capture) {
  QPointer<RadiologyPage> self(this);
  const bool persian = fa();
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("radiology-discard"), QString(),
      pick(
          persian, u"Discard this X-ray? It won't be in the patient's record, and unless you saved a copy it is lost.",
          u"این رادیوگرافی کنار گذاشته شود؟ در پروندهٔ بیمار ثبت نمی‌شود و اگر نسخه‌ای ذخیره نکرده باشید از دست "
          u"می‌رود."),
      {{pick(persian, u"Cancel", u"انصراف"), QStringLiteral("cancel"), false},
       {pick(persian, u"Discard", u"کنار گذاشتن"), QStringLiteral("discard"), true}});
  if (!self || answer != 1) co_return;
  cubit_->discardUnsaved(capture);
}

QCoro::Task<> RadiologyPage::runWatchFolderFlow() {
  QPointer<RadiologyPage> self(this);
  const RadiologyIntakeHooks& hooks = deps_.intake;
  if (!hooks.discoverFolders) co_return;
  const RadiographType type = type_;
  const QList<FolderCandidate> candidates = co_await hooks.discoverFolders(*cubit_);
  if (!self) co_return;
  if (candidates.isEmpty()) {
    if (hooks.pickAndWatchFolder) co_await hooks.pickAndWatchFolder(*cubit_, type);
    co_return;
  }
  const std::optional<WatchChoice> choice = co_await FolderCandidateSheet::ask(this, candidates);
  if (!self || !choice) co_return;
  if (choice->browse) {
    if (hooks.pickAndWatchFolder) co_await hooks.pickAndWatchFolder(*cubit_, type);
  } else if (choice->path && hooks.startWatching) {
    co_await hooks.startWatching(*cubit_, *choice->path, type);
  }
}

QCoro::Task<> RadiologyPage::runCaptureSequenceFlow() {
  QPointer<RadiologyPage> self(this);
  if (!deps_.pickMount || !deps_.intake.startCaptureSequence) co_return;
  const std::optional<QString> mount = co_await deps_.pickMount(this, patientId_);
  if (!self || !mount) co_return;
  co_await deps_.intake.startCaptureSequence(*cubit_, *mount);
}

QCoro::Task<> RadiologyPage::openSensorSetup() {
  QPointer<RadiologyPage> self(this);
  if (deps_.intake.releaseDicomPort) co_await deps_.intake.releaseDicomPort(*cubit_);
  if (!self || !router_) co_return;
  co_await router_->push(QStringLiteral("/radiology-setup"));
  if (!self || refused()) co_return;
  if (deps_.intake.resumeIfConfigured) co_await deps_.intake.resumeIfConfigured(*cubit_);
}

void RadiologyPage::openMounts() {
  if (router_)
    startDetached(
        [](QPointer<Router> r, QString to) -> QCoro::Task<> {
          if (r) co_await r->push(to);
        }(router_, QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology/mounts")),
        kPageTag, QStringLiteral("open the mounts"));
}

void RadiologyPage::openCompare() {
  if (router_)
    startDetached(
        [](QPointer<Router> r, QString to) -> QCoro::Task<> {
          if (r) co_await r->push(to);
        }(router_, QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology/compare")),
        kPageTag, QStringLiteral("open the comparison"));
}

// ------------------------------------------------------------------ menus

void RadiologyPage::showFilmMenu(const Radiograph& film, const QPoint& globalPos) {
  const bool persian = fa();
  const bool canDelete = deps_.permissions && deps_.permissions->can(Capability::imagingDelete, {true, std::nullopt});
  const bool canEdit = !refused();
  if (!canDelete && !canEdit) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("radiology-film-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSection(filmLabel(film));
  if (filmOnlyOnThisDevice(film)) {
    auto* warn = menu->addAction(
        pick(persian, u"Only on this device — not uploaded yet", u"فقط روی همین دستگاه؛ هنوز بارگذاری نشده"));
    warn->setEnabled(false);
  }
  QPointer<RadiologyPage> self(this);
  const auto later = [self](std::function<QCoro::Task<>(RadiologyPage*)> flow, const char* what) {
    QTimer::singleShot(0, self, [self, flow, what] {
      if (self && self->isVisible()) startDetached(flow(self), kPageTag, QString::fromLatin1(what));
    });
  };
  if (canEdit) {
    menu->addAction(pick(persian, u"Change date…", u"تغییر تاریخ…"), [later, film] {
      later([film](RadiologyPage* p) { return p->changeDate(film); }, "change a film's date");
    });
    menu->addAction(pick(persian, u"Move to another patient…", u"انتقال به بیمار دیگر…"),
                    [later, film] { later([film](RadiologyPage* p) { return p->moveFilm(film); }, "move a film"); });
  }
  if (canDelete)
    menu->addAction(pick(persian, u"Delete", u"حذف"), [later, film] {
      later([film](RadiologyPage* p) { return p->deleteFilm(film); }, "delete a film");
    });
  menu->popup(globalPos);
}

void RadiologyPage::showOverflowMenu() {
  const bool persian = fa();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("radiology-more-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<RadiologyPage> self(this);
  const auto after = [self](std::function<void(RadiologyPage*)> action) {
    QTimer::singleShot(0, self, [self, action] {
      if (self && self->overflow_->isVisible()) action(self);
    });
  };
  if (compact()) {
    const auto has = [this](const QString& location) { return !deps_.routeExists || deps_.routeExists(location); };
    const QString base = QStringLiteral("/patients/") + patientId_;
    if (has(base + QStringLiteral("/radiology/compare")))
      menu->addAction(pick(persian, u"Compare", u"مقایسه"),
                      [after] { after([](RadiologyPage* p) { p->openCompare(); }); });
    if (has(base + QStringLiteral("/radiology/mounts")))
      menu->addAction(pick(persian, u"Mounts", u"مونتاژ فیلم‌ها"),
                      [after] { after([](RadiologyPage* p) { p->openMounts(); }); });
    if (has(QStringLiteral("/radiology-setup")))
      menu->addAction(
          pick(persian, u"Set up an imaging device", u"راه‌اندازی دستگاه تصویربرداری"),
          [after] {
            after([](RadiologyPage* p) {
              startDetached(p->openSensorSetup(), kPageTag, QStringLiteral("sensor set-up"));
            });
          });
  }
  if (deps_.intake.startDicomListener)
    menu->addAction(pick(persian, u"DICOM receiver", u"گیرندهٔ دایکام"),
                    [after] { after([](RadiologyPage* p) { p->showDicomReceiver(); }); });
  if (deps_.intake.collectDiagnostics)
    menu->addAction(pick(persian, u"Radiology diagnostics", u"عیب‌یابی رادیولوژی"), [after] {
      after([](RadiologyPage* p) { startDetached(p->showDiagnostics(), kPageTag, QStringLiteral("diagnostics")); });
    });
  if (menu->isEmpty()) {
    delete menu;
    return;
  }
  menu->popup(overflow_->mapToGlobal(QPoint(0, overflow_->height())));
}

QCoro::Task<> RadiologyPage::showDiagnostics() {
  QPointer<RadiologyPage> self(this);
  if (!deps_.intake.collectDiagnostics) co_return;
  QString report;
  try {
    report = co_await deps_.intake.collectDiagnostics(*cubit_);
  } catch (const std::exception& e) {
    AppLogger::failure(kPageTag, QStringLiteral("diagnostics failed"), e);
    co_return;
  }
  if (!self || !overflow_->isVisible()) co_return;
  auto* dialog = new RadiologyDiagnosticsDialog(report, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void RadiologyPage::showDicomReceiver() {
  if (!deps_.intake.startDicomListener) return;
  QPointer<RadiologyCubit> holder(cubit_.get());
  DicomReceiverDialog::Deps d;
  d.prefs = deps_.prefs;
  d.start = [holder, start = deps_.intake.startDicomListener]() -> QCoro::Task<bool> {
    if (!holder) co_return false;
    co_return co_await start(*holder);
  };
  d.stop = [holder, stop = deps_.intake.stopDicomListener] {
    if (holder && stop) stop(*holder);
  };
  d.addresses = deps_.lanAddresses;
  d.mayChange = maySeeWrite_;
  auto* dialog = new DicomReceiverDialog(std::move(d), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->follow(cubit_->state());
  connect(cubit_.get(), &RadiologyCubit::stateChanged, dialog, &DicomReceiverDialog::follow);
  dialog->open();
}

}  // namespace qiv
