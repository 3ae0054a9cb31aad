/*
 * Reads the recent consults of one kind and shows them as cards that lead to their result pages.
 * The two factories hide the repositories behind a common reader, so the cubit and the page work
 * on ConsultHistoryEntry alone. Data flows one way: load reads cases and names, emitState stores
 * and signals a changed state, and render rebuilds the page from it. Table changes and the retry
 * button start another load, and a generation counter decides which of several overlapping loads
 * may publish.
 */
#include "presentation/features/consults/consult_history_page.h"

#include "presentation/features/consults/consult_report_views.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/local/database.h"
#include "data/sync/live_tables.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/consults/consult_report_parsing.h"
#include "domain/patients/patient_repository.h"
#include "uikit/components/app_card.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

QString tagOf(ConsultKind kind) {
  return kind == ConsultKind::pathology ? QStringLiteral("PathologyHistory") : QStringLiteral("EtiologyHistory");
}

QString tableOf(ConsultKind kind) {
  return QString::fromLatin1(kind == ConsultKind::pathology ? PathologyRepository::kRemoteTable
                                                            : EtiologyRepository::kRemoteTable);
}

// The thin bar in the brand colour at the card's start.
class AccentBar : public QWidget {
 public:
  AccentBar() { setFixedSize(4, 48); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).brand);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
  }
};

// At most two lines: longer text ends with an ellipsis.
QString twoLines(const QString& text) {
  // Counts UTF-16 units, not laid-out lines: 160 units pass unchanged, while 161 become the first
  // 160, trimmed, plus the ellipsis.
  constexpr qsizetype kMax = 160;
  return text.size() <= kMax ? text : text.left(kMax).trimmed() + QChar(u'…');
}

}  // namespace

QString consultBaseRoute(ConsultKind kind) {
  return kind == ConsultKind::pathology ? QStringLiteral("/pathology") : QStringLiteral("/etiology");
}

QString consultWhen(const QObject* screen, const DateTime& instant) {
  const bool fa = AppDate::isFa(screen);
  const QString time = ClinicClock::timeOf(instant).toString(QStringLiteral("HH:mm"));
  return joinParts({AppDate::formatAt(screen, instant), fa ? faDigits(time) : time}, fa);
}

// ---- the state holder

ConsultHistoryCubit::ConsultHistoryCubit(ConsultKind kind, Reader recent, PatientRepository& patients, QObject* parent)
    : QObject(parent), kind_(kind), recent_(std::move(recent)), patients_(patients) {}

std::unique_ptr<ConsultHistoryCubit> ConsultHistoryCubit::pathology(PathologyRepository& cases,
                                                                    PatientRepository& patients) {
  // The reader keeps a reference, so the repository must outlive the cubit. The capture lives
  // inside the cubit's recent_ and is used only before the co_await suspends, so a read that ends
  // after the cubit is gone does not touch it.
  return std::make_unique<ConsultHistoryCubit>(
      ConsultKind::pathology,
      [&cases]() -> QCoro::Task<QList<ConsultHistoryEntry>> {
        QList<ConsultHistoryEntry> out;
        for (const PathologyCase& c : co_await cases.getRecentCases())
          out.append({c.id, c.patientId, pathologyHeadline(c), c.createdAt});
        co_return out;
      },
      patients);
}

std::unique_ptr<ConsultHistoryCubit> ConsultHistoryCubit::etiology(EtiologyRepository& cases,
                                                                   PatientRepository& patients) {
  // Same shape as the pathology reader, and the same lifetime rule holds for the repository; only
  // the case type and the headline function differ.
  return std::make_unique<ConsultHistoryCubit>(
      ConsultKind::etiology,
      [&cases]() -> QCoro::Task<QList<ConsultHistoryEntry>> {
        QList<ConsultHistoryEntry> out;
        for (const EtiologyCase& c : co_await cases.getRecentCases())
          out.append({c.id, c.patientId, etiologyHeadline(c), c.createdAt});
        co_return out;
      },
      patients);
}

void ConsultHistoryCubit::emitState(ConsultHistoryState state) {
  // An equal state sends no signal, so a quiet reload that finds nothing new leaves the cards in
  // place instead of rebuilding them.
  if (state == state_) return;
  state_ = std::move(state);
  Q_EMIT stateChanged(state_);
}

// Builds the next state in a local value and publishes it in one step at the end, so listeners do
// not see cases without the names that were found. Failures end up in the log and the error phase;
// those derived from std::exception do not reach the caller.
QCoro::Task<> ConsultHistoryCubit::load(bool quiet) {
  // The cubit can be destroyed while a read is suspended. Each co_await, and each catch that may
  // follow one, must therefore check this pointer before touching a member.
  QPointer<ConsultHistoryCubit> self(this);
  // If load 1 is still reading when load 2 starts, the counter stands at 2, and load 1 drops its
  // result at the end even if it finishes last.
  const quint64 generation = ++generation_;
  // A quiet load still shows the loading phase when no list is on screen, for example after an
  // error. The cases and names already held are carried along in the copy.
  if (!quiet || state_.phase != ConsultHistoryState::Phase::loaded) {
    ConsultHistoryState loading = state_;
    loading.phase = ConsultHistoryState::Phase::loading;
    emitState(std::move(loading));
  }
  ConsultHistoryState next;
  next.phase = ConsultHistoryState::Phase::loaded;
  try {
    next.cases = co_await recent_();
    if (!self) co_return;
    QSet<QString> seen;
    for (const ConsultHistoryEntry& c : next.cases) {
      // Several cases may belong to one patient, so each id is looked up once. It is marked before
      // the read, so a failed or empty lookup is not repeated for the next case.
      if (seen.contains(c.patientId)) continue;
      seen.insert(c.patientId);
      try {
        const std::optional<Patient> patient = co_await patients_.getPatientById(c.patientId);
        if (!self) co_return;
        // An unknown patient or a blank name gets no entry in the map, and render then falls back
        // to the word "Patient".
        if (!patient) continue;
        const QString name = patient->fullName().trimmed();
        if (!name.isEmpty()) next.names.insert(c.patientId, name);
      } catch (const std::exception& e) {
        // The inner catch costs only this one name; without it a single unreadable patient would
        // turn the whole list into an error.
        if (!self) co_return;
        AppLogger::info(tagOf(kind_), QStringLiteral("a patient's name not read: ") + errorText(e));
      }
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    AppLogger::failure(tagOf(kind_), QStringLiteral("load failed"), e);
    // Drops whatever was read so far. A quiet load that fails also replaces the shown list with
    // the error panel.
    next = ConsultHistoryState{ConsultHistoryState::Phase::error, {}, {}};
  }
  // A later load has the last word.
  if (generation != generation_) co_return;
  emitState(std::move(next));
}

// ---- the page

ConsultHistoryPage::ConsultHistoryPage(std::unique_ptr<ConsultHistoryCubit> cubit, Database* db, QWidget* parent)
    : QWidget(parent), cubit_(std::move(cubit)) {
  // Kept as a local copy because the table callback below captures it by value.
  const ConsultKind kind = cubit_->kind();
  setObjectName(kind == ConsultKind::pathology ? QStringLiteral("pathologyHistoryPage")
                                               : QStringLiteral("etiologyHistoryPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 0);
  outer->setSpacing(0);
  addDetailPageBar(this, outer, QStringLiteral("/ai"));
  // Holds the spinner, the empty state, the card list and, once render has run, the error panel;
  // render picks the one shown.
  stack_ = new QStackedLayout;
  outer->addLayout(stack_, 1);

  loading_ = new QWidget;
  auto* spin = new QVBoxLayout(loading_);
  spin->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  stack_->addWidget(loading_);

  empty_ = new EmptyState;
  empty_->setObjectName(QStringLiteral("consultHistory:empty"));
  empty_->setIllustration(AppIllustrationKind::aiAnalysis);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  empty_->setSyncTable(tableOf(kind));
  connect(empty_, &EmptyState::actionTriggered, this, [this] { open(consultBaseRoute(cubit_->kind())); });
  stack_->addWidget(empty_);

  const CardGridScroll grid = cardGridScroll();
  grid.scroll->viewport()->setAutoFillBackground(false);
  list_ = grid.scroll;
  grid_ = grid.grid;
  stack_->addWidget(list_);

  connect(cubit_.get(), &ConsultHistoryCubit::stateChanged, this, [this] { render(); });
  if (db) {
    // Names are part of the cards, so the patients table is watched along with the consult table.
    // Reloads are quiet to keep the list visible while reading.
    live_ = new LiveTables(this);
    live_->watchTables(
        db,
        [kind](Database&) {
          return QStringList{tableOf(kind), QStringLiteral("patients")};
        },
        [this] { startDetached(cubit_->load(true), tagOf(cubit_->kind()), QStringLiteral("reload")); });
  }
  // Must come before the first load. The state starts in the loading phase, so that load's own
  // loading state equals it and sends no signal; this call is what creates the error panel and
  // shows the spinner.
  render();
  startDetached(cubit_->load(), tagOf(kind), QStringLiteral("load"));
}

ConsultHistoryPage::~ConsultHistoryPage() {
  // Members are destroyed before QObject deletes its children, so live_ would outlast cubit_,
  // which its callback uses. Disposing it here comes before both.
  if (live_) live_->dispose();
}

QWidget* ConsultHistoryPage::cardOf(const QString& caseId) const {
  return findChild<QWidget*>(QStringLiteral("consultHistory:card:") + caseId);
}

void ConsultHistoryPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) render();
}

// Runs on every state change and language change and sets all wording again, so it must stay
// repeatable.
void ConsultHistoryPage::render() {
  const bool fa = AppDate::isFa(this);
  const bool pathology = cubit_->kind() == ConsultKind::pathology;
  setWindowTitle(pathology ? pick(fa, u"Pathology history", u"تاریخچهٔ پاتولوژی")
                           : pick(fa, u"Etiology history", u"تاریخچهٔ عوامل بیماری"));
  // The panel words itself once: a new language makes it anew.
  const QString failed = pick(fa, u"Couldn't load the consults. Try again.",
                              u"مشاوره‌ها بارگیری نشد. دوباره تلاش کنید.");
  // The new panel joins the stack and, if the old one was showing, becomes current before the old
  // one is removed, so a visible error stays visible through a language change.
  if (!error_ || errorText_ != failed) {
    auto* next = new ErrorView(
        failed, [this] { startDetached(cubit_->load(), tagOf(cubit_->kind()), QStringLiteral("retry")); });
    next->setObjectName(QStringLiteral("consultHistory:error"));
    stack_->addWidget(next);
    if (error_) {
      if (stack_->currentWidget() == error_) stack_->setCurrentWidget(next);
      stack_->removeWidget(error_);
      error_->deleteLater();
    }
    error_ = next;
    errorText_ = failed;
  }
  empty_->setTitle(pathology ? pick(fa, u"No pathology cases yet.", u"هنوز موردی ثبت نشده.")
                             : pick(fa, u"No etiology cases yet.", u"هنوز موردی ثبت نشده."));
  empty_->setMessage(
      pathology ? pick(fa, u"Start a new case to analyze images.", u"برای تحلیل تصاویر، یک مورد جدید شروع کنید.")
                : pick(fa, u"Start a new case to analyze a presenting complaint.",
                       u"برای بررسی شکایت بیمار، یک مورد جدید شروع کنید."));
  empty_->setActionLabel(pick(fa, u"New case", u"مورد جدید"));

  const ConsultHistoryState& s = cubit_->state();
  // The loading and error phases return early, before the grid is touched, so cards are rebuilt
  // only for a loaded list with entries.
  switch (s.phase) {
    case ConsultHistoryState::Phase::loading: stack_->setCurrentWidget(loading_); return;
    case ConsultHistoryState::Phase::error: stack_->setCurrentWidget(error_); return;
    case ConsultHistoryState::Phase::loaded: break;
  }
  if (s.cases.isEmpty()) {
    stack_->setCurrentWidget(empty_);
    return;
  }
  // Clears the former cards first; otherwise a reload would add the list a second time.
  clearLayout(grid_);
  const QString base = consultBaseRoute(cubit_->kind()) + QStringLiteral("/result/");
  for (const ConsultHistoryEntry& c : s.cases) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new AccentBar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = consultText(s.names.value(c.patientId, pick(fa, u"Patient", u"بیمار")), &OrvaneText::bodyStrong,
                             &OrvaneColors::ink, fa);
    name->setObjectName(QStringLiteral("consultHistory:name"));
    auto* headline = consultText(
        twoLines(c.headline.isEmpty() ? pick(fa, u"No result.", u"نتیجه‌ای نیست.") : c.headline),
        &OrvaneText::body, &OrvaneColors::inkSoft, fa);
    headline->setObjectName(QStringLiteral("consultHistory:headline"));
    auto* when = consultText(consultWhen(this, c.createdAt), &OrvaneText::small, &OrvaneColors::inkMuted, fa);
    texts->addWidget(name);
    texts->addWidget(headline);
    texts->addWidget(when);
    row->addLayout(texts, 1);
    row->addWidget(new ThemedIcon(AppIconKind::chevronRight, 20, &OrvaneColors::inkMuted), 0, Qt::AlignVCenter);
    // The route is built now and stored by value, since the loop variable and base are gone when
    // the card is clicked. Case "a1" of pathology opens "/pathology/result/a1".
    auto* card = new AppCard(body, {16, 16, 16, 16}, [this, to = base + c.id] { open(to); });
    card->setObjectName(QStringLiteral("consultHistory:card:") + c.id);
    grid_->addWidget(card);
  }
  stack_->setCurrentWidget(list_);
}

void ConsultHistoryPage::open(const QString& route) {
  // Without a router around the page a click does nothing.
  if (Router* router = RouterView::of(this))
    startDetached(router->push(route), tagOf(cubit_->kind()), QStringLiteral("open a consult"));
}

}  // namespace qiv
