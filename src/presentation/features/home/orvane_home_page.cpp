/*
 * Builds the home as a stack of four pages (loading, error, clinic dashboard, lab bench) and
 * decides which one shows. The persona picks between lab bench and dashboard. For the dashboard a
 * cubit is made, its stateChanged signal drives the stack, and a switch to the lab bench closes
 * it. The default actions are filled in before the two homes are built, because both are built
 * from them. The router is looked up late, on show or on navigation, and its location changes are
 * passed on to the cubit.
 */
#include "presentation/features/home/orvane_home_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "data/access/access.h"
#include "data/session/clinic_session.h"
#include "presentation/features/home/lab_bench_home.h"
#include "presentation/features/home/orvane_home_cubit.h"
#include "presentation/features/navigation/shell_frame.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/icons/app_icon.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QLabel>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Drops the query and the fragment, so "/home?tab=1" still compares equal to "/home".
QString pathOf(const QString& location) { return QUrl(location).path(); }

}  // namespace

OrvaneHomePage::OrvaneHomePage(OrvaneHomePageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("OrvaneHomePage"));
  const bool fa = AppDate::isFa(this);
  retitle();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  loading_ = new QWidget(stack_);
  loading_->setObjectName(QStringLiteral("home:loading"));
  {
    auto* l = new QVBoxLayout(loading_);
    l->addStretch(1);
    l->addWidget(new Spinner(28, 3, std::nullopt, loading_), 0, Qt::AlignCenter);
    l->addStretch(1);
  }
  stack_->addWidget(loading_);

  error_ = new QWidget(stack_);
  error_->setObjectName(QStringLiteral("home:error"));
  {
    auto* l = new QVBoxLayout(error_);
    l->addStretch(1);
    auto* icon = new QLabel(error_);
    icon->setPixmap(appIconPixmap(AppIconKind::cloudSync, 40, OrvaneThemeX::mc(this).inkMuted));
    l->addWidget(icon, 0, Qt::AlignCenter);
    l->addSpacing(14);
    auto* retry = new OrvaneButton(
        OrvaneButton::Variant::outlined, fa ? QStringLiteral("تلاش دوباره") : QStringLiteral("Retry"),
        [this] {
          // The button outlives single cubits and may be clicked when there is none, hence the
          // check. The name is asked again at each click.
          if (cubit_) cubit_->load(services_.userName ? services_.userName() : QString());
        },
        std::nullopt, error_);
    retry->setObjectName(QStringLiteral("home:retry"));
    l->addWidget(retry, 0, Qt::AlignCenter);
    l->addStretch(1);
  }
  stack_->addWidget(error_);

  // A reference, so the defaults below land in services_.actions itself; the lab bench is given
  // the same navigate further down.
  OrvaneHomeActions& given = services_.actions;
  if (!given.navigate) given.navigate = [this](const QString& route) { navigate(route); };
  if (!given.book) given.book = [this] { book(); };
  if (!given.openPalette) given.openPalette = [this] { openPalette(); };
  // A copy, so that the page's retry goes to the dashboard view alone and services_.actions stays
  // without it.
  OrvaneHomeActions actions = services_.actions;
  actions.retry = [this] {
    if (cubit_) cubit_->reload();
  };
  view_ = new OrvaneHomeView(std::move(actions), stack_);
  stack_->addWidget(view_);
  if (services_.makeChecklist) view_->setChecklist(services_.makeChecklist());

  lab_ = new LabBenchHome({services_.actions.navigate, services_.actions.allowsLocation, services_.userName,
                           services_.watchLabCases, services_.watchPatients},
                          stack_);
  stack_->addWidget(lab_);

  if (services_.session) connect(services_.session, &ClinicSession::revisionChanged, this, [this] { chooseHome(); });
  if (services_.access)
    connect(services_.access, &Access::revisionChanged, this, [this] {
      // Sections and taps follow a change of rights at once; the figures with the reload.
      if (cubit_) {
        // Redraws the view from the state already held, without touching the stack, so a loading
        // or error page stays in front.
        view_->setState(cubit_->state());
        cubit_->scheduleReload();
      }
      lab_->refresh();
    });
  // Comes last: it switches between the stack's pages and may start a load whose state reaches
  // showState, which needs view_ to exist.
  chooseHome();
}

// Runs before any member is destroyed, so the cubit is closed while the page and its views still
// exist.
OrvaneHomePage::~OrvaneHomePage() {
  if (cubit_) cubit_->close();
}

bool OrvaneHomePage::showsLabBench() const { return stack_->currentWidget() == lab_; }
bool OrvaneHomePage::showsLoading() const { return stack_->currentWidget() == loading_; }
bool OrvaneHomePage::showsError() const { return stack_->currentWidget() == error_; }

// Only the step between lab and non-lab rebuilds anything. A change from one non-lab persona to
// another returns early and keeps the running cubit and its state. Without a persona service the
// page acts as the front desk's.
void OrvaneHomePage::chooseHome() {
  const HomePersona persona = services_.persona ? services_.persona() : HomePersona::frontDesk;
  const bool lab = persona == HomePersona::lab;
  if (shown_ && (*shown_ == HomePersona::lab) == lab) return;
  shown_ = persona;
  if (cubit_) {
    cubit_->close();
    cubit_.reset();
  }
  if (lab) {
    lab_->refresh();
    stack_->setCurrentWidget(lab_);
    return;
  }
  // Without makeCubit the page stays on this spinner.
  stack_->setCurrentWidget(loading_);
  if (!services_.makeCubit) return;
  cubit_ = services_.makeCubit();
  // Connected before load, so a state sent during the load call is not missed.
  connect(cubit_.get(), &OrvaneHomeCubit::stateChanged, this, &OrvaneHomePage::showState);
  cubit_->load(services_.userName ? services_.userName() : QString());
}

// An error wins over loading: a state with both set shows the error page. The dashboard view gets
// a state here only when neither is set, and its width is set first.
void OrvaneHomePage::showState(const OrvaneHomeState& state) {
  if (state.loading && !state.error) {
    stack_->setCurrentWidget(loading_);
    return;
  }
  if (state.error) {
    stack_->setCurrentWidget(error_);
    return;
  }
  fitForm();
  view_->setState(state);
  stack_->setCurrentWidget(view_);
}

// A failed lookup is not remembered, so the next call tries again; a found router is connected
// once and then reused.
Router* OrvaneHomePage::router() {
  if (!router_) {
    router_ = services_.router ? services_.router : RouterView::of(this);
    if (router_) connect(router_, &Router::locationChanged, this, [this] { followRoute(); });
  }
  return router_;
}

void OrvaneHomePage::followRoute() {
  if (!cubit_ || !router_) return;
  cubit_->setRouteCurrent(pathOf(router_->location()) == u"/home");
}

void OrvaneHomePage::navigate(const QString& route) {
  // A push, so that going back returns to the home.
  if (Router* r = router())
    startDetached(r->push(route), QStringLiteral("OrvaneHome"), QStringLiteral("open ") + route);
}

void OrvaneHomePage::book() {
  BookGate::guard(this, [this] { navigate(QStringLiteral("/schedule/new")); });
}

// Climbs from the parent to the nearest ShellFrame; outside such a frame the call does nothing.
void OrvaneHomePage::openPalette() {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<ShellFrame*>(w)) {
      frame->openPalette();
      return;
    }
}

void OrvaneHomePage::fitForm() {
  const QWidget* top = window();
  view_->setLayoutWidth(top ? top->width() : width());
}

void OrvaneHomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitForm();
}

void OrvaneHomePage::retitle() {
  setWindowTitle(AppDate::isFa(this) ? QStringLiteral("خانه") : QStringLiteral("Home"));
}

void OrvaneHomePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retitle();
}

void OrvaneHomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Called for its side effect: once shown, the page has its place among its parents, where a
  // router view can be found, and the location subscription starts.
  router();
  fitForm();
}

}  // namespace qiv
