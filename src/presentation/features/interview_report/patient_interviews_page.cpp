/*
 * Shows one patient's interviews as a list that keeps itself current, and exports them all to a
 * file. The constructor builds the fixed widgets once and subscribes to the patient, the
 * interviews and later their items; each update, and each language change, ends in render(), which
 * rebuilds the tiles from whatever the watches hold at that moment. A tap on a tile goes to the
 * router, and the start button and the empty state's action share startInterview(). exportAs() is
 * a coroutine that checks the right, asks, loads, builds the bytes, picks a target, records and
 * then saves, in that order. Since the page may be closed during any wait, it tests a QPointer to
 * itself after resuming.
 */
#include "presentation/features/interview_report/patient_interviews_page.h"

#include "core/errors/backend_errors.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_badges.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview/interview_visit_badges.h"
#include "presentation/features/interview_report/interview_history_card.h"
#include "presentation/shared/records/interview_labels.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/files/file_handover.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/within_limit.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kInterviewsTag = QStringLiteral("Interview");

// An interview's badge, in its colour of the theme shown.
class TileBadge : public StatusChip {
 public:
  // The kind and language are kept beside the finished label because the colour has to be looked
  // up again when the theme changes. The label is fixed for the badge's lifetime: a language
  // change makes render() build new tiles with new badges.
  TileBadge(InterviewBadgeKind kind, bool fa, const OrvaneColors& colors)
      : StatusChip(interviewBadgeLook(kind, fa, colors).label, interviewBadgeLook(kind, fa, colors).colour),
        kind_(kind),
        fa_(fa) {
    setObjectName(QStringLiteral("interviews:badge"));
  }

 protected:
  // The colour was copied into the chip at construction, so without this a badge already on screen
  // would keep the old theme's colour until the next render().
  void changeEvent(QEvent* event) override {
    StatusChip::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
      setColor(interviewBadgeLook(kind_, fa_, OrvaneThemeX::mc(this)).colour);
  }

 private:
  InterviewBadgeKind kind_;
  bool fa_;
};

}  // namespace

// ---- the page

PatientInterviewsPage::PatientInterviewsPage(QString patientId, PatientInterviewsDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("patientInterviewsPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 0);
  outer->setSpacing(0);
  const DetailPageBar top = addDetailPageBar(this, outer, QStringLiteral("/patients/") + patientId_);
  // Built with no tip, as are the start button and the empty state with no text: render() fills
  // them in, so a language change has one place to refresh.
  export_ = new IconButton(
      AppIconKind::download, [this] { openExportMenu(); }, QString());
  export_->setObjectName(QStringLiteral("interviews:export"));
  top.row->addWidget(export_);
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 680);
  outer->addWidget(scroller, 1);
  auto* col = new QVBoxLayout(column);
  // Room under the list for the floating button.
  col->setContentsMargins(0, 0, 0, 88);
  col->setSpacing(10);
  loading_ = new Spinner(28);
  loading_->setObjectName(QStringLiteral("interviews:loading"));
  col->addWidget(loading_, 0, Qt::AlignHCenter);
  empty_ = new EmptyState;
  empty_->setObjectName(QStringLiteral("interviews:empty"));
  empty_->setIcon(AppIconKind::checklist);
  empty_->setActionIcon(AppIconKind::smartphone);
  // Before this device's first download of the interviews it says they are on their way.
  empty_->setSyncTable(QStringLiteral("interviews"));
  // Leads to the same method as the floating button. The action gets its label in render(), and
  // only when the member may run interviews.
  connect(empty_, &EmptyState::actionTriggered, this, &PatientInterviewsPage::startInterview);
  col->addWidget(empty_);
  history_ = new InterviewHistoryCard;
  col->addWidget(history_);
  tiles_ = new QVBoxLayout;
  tiles_->setSpacing(10);
  col->addLayout(tiles_);
  col->addStretch(1);

  // A direct child of the page and in no layout, so it stays put while the list scrolls beneath
  // it. The price is that it must be placed by hand, in render() and in resizeEvent().
  start_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(), [this] { startInterview(); }, AppIconKind::smartphone, this);
  start_->setObjectName(QStringLiteral("interviews:start"));

  if (deps_.patients) {
    patientWatch_ = deps_.patients->watchPatientById(patientId_);
    connect(patientWatch_.get(), &ValueWatchBase::updated, this, [this] {
      // Two optionals are nested here: the outer one says whether the watch has a value, which
      // holds once it reports an update, and the inner one whether the patient exists. A patient
      // that is not found gives an empty name, and the title is composed from that.
      const std::optional<Patient>& patient = *patientWatch_->value();
      patientName_ = patient ? patient->fullName().trimmed() : QString();
      render();
    });
  }
  if (deps_.interviews) {
    interviewsWatch_ = deps_.interviews->watchForPatient(patientId_);
    connect(interviewsWatch_.get(), &ValueWatchBase::updated, this, [this] {
      // The items are watched from the first list that holds an interview, so a patient without
      // interviews costs no second query. The test on itemsWatch_ keeps later updates from
      // subscribing again; once started, the watch stays even if the list becomes empty.
      if (!itemsWatch_ && interviewsWatch_->value() && !interviewsWatch_->value()->empty()) {
        itemsWatch_ = deps_.interviews->watchItemsForPatient(patientId_);
        connect(itemsWatch_.get(), &ValueWatchBase::updated, this, &PatientInterviewsPage::render);
      }
      render();
    });
  }
  // Draws the first state without waiting for an update; while the interviews have no value yet,
  // that is the spinner.
  render();
}

// Defined here and not in the header, where Patient is only declared: destroying the watches needs
// the complete type.
PatientInterviewsPage::~PatientInterviewsPage() = default;

void PatientInterviewsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Not while the page is still being built.
  if (start_ && event->type() == QEvent::LocaleChange) render();
}

void PatientInterviewsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resize events can arrive before the constructor has made the button, hence the null test. No
  // layout moves the button, so each new size needs a new placement.
  if (start_) placeFloatingButton(start_);
}

QWidget* PatientInterviewsPage::tileOf(const QString& interviewId) const {
  return findChild<QWidget*>(QStringLiteral("interviews:tile:") + interviewId);
}

// Safe to call at any time after construction and as often as needed: it takes nothing from the
// previous call, sets the texts and visibilities anew and replaces the tiles. Scrolling is
// untouched, since the scroll area itself is not rebuilt.
void PatientInterviewsPage::render() {
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // Whose interviews they are, as every page of one patient says.
  const QString title = pick(fa, u"Pre-visit interviews", u"مصاحبه‌های پیش از ویزیت");
  markPagePatient(this, patientName_);
  setWindowTitle(titleNaming(title, patientName_));
  export_->setTip(pick(fa, u"Export the interviews", u"خروجی مصاحبه‌ها"));
  // All three must hold: a place to start from, a check that was supplied, and its consent. The
  // middle test matters because calling an empty std::function throws. The right is asked again on
  // each render, so a change shows at the next update.
  const bool mayRun = deps_.startSheets && deps_.mayRunInterviews && deps_.mayRunInterviews();
  start_->setText(pick(fa, u"Start an interview", u"شروع مصاحبه"));
  start_->setVisible(mayRun);
  placeFloatingButton(start_);
  // Must come before the early return below, or the old tiles would remain under the empty state
  // when the last interview disappears.
  clearLayout(tiles_);
  // No value means still loading, an empty vector means loaded with nothing to list. The two are
  // kept apart so that the spinner, the empty state and the list exclude each other.
  const std::optional<std::vector<Interview>> interviews =
      interviewsWatch_ ? interviewsWatch_->value() : std::optional<std::vector<Interview>>();
  loading_->setVisible(!interviews);
  empty_->setVisible(interviews && interviews->empty());
  empty_->setTitle(pick(fa, u"No pre-visit interviews yet", u"هنوز مصاحبهٔ پیش از ویزیتی نیست"));
  empty_->setMessage(pick(
      fa, u"Start one from the visit's card on the board, or here for a walk-in.",
      u"از کارت نوبت روی برد شروع کنید، یا برای بیمار بی‌نوبت از همین‌جا."));
  empty_->setActionLabel(mayRun ? pick(fa, u"Start an interview", u"شروع مصاحبه") : QString());
  if (!interviews || interviews->empty()) {
    history_->hide();
    return;
  }
  // The items arrive on their own watch and may lag behind the interviews. Until then the history
  // is computed from an empty list, and the items' first update renders again with them.
  const std::vector<InterviewItem> items =
      itemsWatch_ && itemsWatch_->value() ? *itemsWatch_->value() : std::vector<InterviewItem>();
  const InterviewHistory history = interviewHistory(*interviews, items);
  history_->setHistory(history, fa);
  history_->setVisible(!history.isEmpty());
  const OrvaneColors& colors = OrvaneThemeX::mc(this);
  for (const Interview& interview : *interviews) {
    auto* tile = new ListRow(interviewKindLabel(t, interview.kind));
    tile->setObjectName(QStringLiteral("interviews:tile:") + interview.id);
    tile->setSubtitle(AppDate::formatAt(this, interview.startedAt) + listSeparator(fa) +
                      baseModeLabel(t, interview.baseMode));
    tile->setLeading(new ThemedIcon(AppIconKind::supportAgent, 20, &OrvaneColors::brand));
    // Where the interview stands; an erased one is told apart by its badge.
    if (const std::optional<InterviewBadgeKind> kind = interviewBadgeKind(interview, false))
      tile->setTrailing(new TileBadge(*kind, fa, colors));
    tile->setTappable(true);
    // The id is captured by value because `interview` refers into the watch's list, which a later
    // update may replace while the tile is still waiting for a tap.
    connect(tile, &ListRow::tapped, this, [this, id = interview.id] { open(id); });
    tiles_->addWidget(tile);
  }
}

// Does nothing when the page stands outside a router view. The push is a coroutine and a slot
// cannot await it, so it is started detached, with the tag and the phrase to identify it.
void PatientInterviewsPage::open(const QString& interviewId) {
  if (Router* router = RouterView::of(this))
    startDetached(router->push(QStringLiteral("/interviews/") + interviewId), kInterviewsTag,
                  QStringLiteral("open a report"));
}

void PatientInterviewsPage::startInterview() {
  // Tested again here, since the empty state's signal is connected whether or not the sheets were
  // supplied.
  if (!deps_.startSheets) return;
  // A walk-in: no appointment.
  startDetached(deps_.startSheets->show(this, patientId_, std::nullopt), kInterviewsTag,
                QStringLiteral("start an interview"));
}

void PatientInterviewsPage::openExportMenu() {
  const bool fa = AppDate::isFa(this);
  // On the heap because popup() returns at once, while the menu is still open; WA_DeleteOnClose
  // then frees it, so repeated openings don't pile up under the page.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("interviews:exportMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The outer lambda may capture by reference because it is called only within this method. The
  // inner one runs when an entry is picked, after these locals are gone, so it copies the choice.
  const auto entry = [&](const QString& label, const char* name, AppIconKind icon, InterviewExportChoice choice) {
    QAction* action = menu->addAction(appIcon(icon, OrvaneThemeX::mc(this).inkSoft), label);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, choice] {
      startDetached(exportAs(choice), kInterviewsTag, QStringLiteral("export the interviews"));
    });
  };
  entry(pick(fa, u"As a PDF", u"به‌صورت PDF"), "interviews:export:pdf", AppIconKind::pdf,
        InterviewExportChoice::pdf);
  entry(pick(fa, u"As a data file (JSON)", u"به‌صورت فایل داده (JSON)"), "interviews:export:json",
        AppIconKind::viewList, InterviewExportChoice::json);
  // The button's own height as y puts the menu's top left corner at the button's lower left: for a
  // button 40 high, at (0, 40) in its coordinates, mapped to the screen.
  menu->popup(export_->mapToGlobal(QPoint(0, export_->height())));
}

QCoro::Task<> PatientInterviewsPage::exportAs(InterviewExportChoice choice) {
  QPointer<PatientInterviewsPage> self(this);
  // Read once before the first wait, so the question, the file and any error notice stay in one
  // language even if the app's language changes midway.
  const bool fa = AppDate::isFa(this);
  const bool pdf = choice == InterviewExportChoice::pdf;
  if (!deps_.interviews || !deps_.patients || !deps_.handover || !deps_.audit) co_return;
  // A check that was not supplied counts as a refusal. It is repeated here because exportAs() is
  // public and can be called without the menu.
  if (!deps_.mayExport || !deps_.mayExport()) {
    showAppNotice(
        this,
        pick(
            fa, u"Only a member who may read this patient's chart can export the interviews.",
            u"فقط کسی که حق دیدن پروندهٔ این بیمار را دارد می‌تواند از مصاحبه‌ها خروجی بگیرد."));
    co_return;
  }
  // The file leaves the encrypted store: the member says so first.
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("exportInterviewsQuestion"),
      pdf ? pick(fa, u"Export the interviews as a PDF?", u"از مصاحبه‌ها PDF گرفته شود؟")
          : pick(fa, u"Export the interviews as a data file?",
                 u"از مصاحبه‌ها فایل داده گرفته شود؟"),
      pick(
          fa,
          u"The file holds everything this patient said in their interviews and is saved unencrypted where you "
          u"choose: anyone who can open that folder can read it. Keep it only as long as you need it.",
          u"این فایل همهٔ گفته‌های بیمار در مصاحبه‌ها را دارد و بی‌رمز همان‌جا که انتخاب می‌کنید ذخیره می‌شود: هر "
          u"کس به آن پوشه دسترسی داشته باشد می‌تواند بازش کند. فقط تا وقتی لازم دارید نگهش دارید."),
      {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("exportInterviews:cancel")},
       {pick(fa, u"Export", u"خروجی"), QStringLiteral("exportInterviews:yes")}});
  // The answer is the index of the button: 0 cancels, 1 exports. A dismissed question gives an
  // empty optional, which also differs from 1, so just the explicit yes goes on.
  if (!self || answer != 1) co_return;
  try {
    const InterviewExportData data = co_await InterviewExportData::load(*deps_.interviews, *deps_.patients, patientId_);
    if (!self) co_return;
    // The file is named by the clinic's wall clock; "exportedAt" is the instant.
    const QDateTime now = deps_.now ? deps_.now() : ClinicClock::wallNow();
    // With a supplied clock both times come from the same reading, so the file's name and its
    // content agree. Otherwise the instant is read from the system in UTC and not derived from the
    // clinic's wall time.
    const DateTime exportedAt =
        deps_.now ? DateTime::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch(), true) : DateTime::now().toUtc();
    QByteArray bytes;
    if (pdf) {
      // The builder holds copies of the data and the language and nothing of the page, so it
      // doesn't depend on the page staying open. The limit is 20000 ms, 20 seconds, unless the
      // deps set another.
      const std::optional<QByteArray> built = co_await withinLimit<QByteArray>(
          [data, fa]() -> QCoro::Task<QByteArray> {
            const std::shared_ptr<PdfDocument> document = co_await InterviewExport::pdf(data, fa);
            co_return document->toBytes();
          },
          deps_.pdfLimit);
      // No value means the limit passed. Throwing sends a slow build down the same path as a
      // failed load: logged, then one notice to the member.
      if (!built) throw TimeoutException(QStringLiteral("PDF build"));
      bytes = *built;
    } else {
      bytes = InterviewExport::jsonBytes(data, exportedAt, fa);
    }
    if (!self) co_return;
    // Asked after the bytes are ready, so a build that fails never troubles the member with a file
    // dialog. The page is tested again afterwards, together with the choice.
    const std::optional<QString> target = deps_.handover->chooseTarget(
        InterviewExport::fileName(now, pdf ? QStringLiteral("pdf") : QStringLiteral("json")));
    // A save the member cancelled exports nothing and records nothing.
    if (!self || !target) co_return;
    // Recorded before the file is written: a failed write leaves the note.
    co_await deps_.audit(patientId_);
    if (!self) co_return;
    deps_.handover->saveTo(bytes, *target);
  } catch (const std::exception& e) {
    // Logged even when the page is gone; the notice needs a living page to stand on and is skipped
    // then.
    AppLogger::failure(kInterviewsTag, QStringLiteral("export failed"), e);
    if (self)
      showAppNotice(this,
                    pick(fa, u"The export could not be made. Try again.", u"خروجی ساخته نشد. دوباره امتحان کنید."));
  }
}

}  // namespace qiv
