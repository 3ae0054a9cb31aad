/*
 * Builds the wizard page and keeps it in step with its state holder. The holder's state changes
 * lead to render, which refreshes the current step's view and switches the stack when the step has
 * changed. The bar's button, the back keys and the mouse all go through back, which either asks
 * the holder for the previous step or leaves the page. Leaving through the router also passes
 * confirmLeaving, which shares the leaving flag with leave.
 */
#include "presentation/features/radiology/setup/sensor_setup_page.h"

#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/capture/hot_folder_watcher.h"
#include "domain/update/update_service.h"
#include "l10n/app_localizations.h"
#include "presentation/features/help/help_guide_button.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/radiology/setup/sensor_setup_devices.h"
#include "presentation/features/radiology/setup/sensor_setup_steps.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace qiv {

// The holder is made from the member deps_, since the parameter has already been moved from. This
// relies on deps_ being declared before cubit_ in the class, and on the holder function being set.
SensorSetupPage::SensorSetupPage(SensorSetupPageDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), cubit_(new SensorSetupCubit(deps_.holder(), this)) {
  setObjectName(QStringLiteral("SensorSetupPage"));
  setFocusPolicy(Qt::StrongFocus);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, root, QStringLiteral("/home"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("setup-page-back"));
  // The bar's Back is the page's back action, not a plain pop.
  back_->setAction([this] { back(); });
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  bar.row->insertWidget(1, title_);
  if (deps_.help) {
    helpButton_ = new HelpGuideButton(HelpGuideId::sensorSetup, *deps_.help, this);
    bar.row->addWidget(helpButton_);
  }

  SetupStepActions actions;
  actions.cubit = cubit_;
  actions.leave = [this] { leave(); };
  actions.pickFolder = deps_.pickFolder;
  UrlOpener* urls = deps_.urls;
  // The lambda captures the pointer itself, not the page. With no opener it returns false, so the
  // step can tell that nothing was opened.
  actions.openUrl = [urls](const QUrl& address) { return urls && urls->openUrl(address); };
  actions.driverPage = [pages = deps_.driverPages](const QString& brand) { return pages.pageFor(brand); };
  stack_ = new QStackedWidget;
  // The order of the views must match the numeric values of SensorSetupStep: views_, scrollers_
  // and the stack are filled together here and later indexed by int(step).
  for (SensorSetupStepView* view : makeSetupStepViews(actions)) {
    QScrollArea* scroller = nullptr;
    QWidget* column = centredScrollColumn(scroller, kColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    views_ << view;
    scrollers_ << scroller;
    stack_->addWidget(scroller);
  }
  root->addWidget(stack_, 1);

  addBackKeys(this, [this] { back(); });
  connect(cubit_, &SensorSetupCubit::stateChanged, this, [this] { render(); });
  connect(cubit_, &SensorSetupCubit::saveFailed, this,
          [this] { showAppNotice(this, AppLocalizations::of(this).errorGeneric()); });
  // Draws the starting state before the holder's init begins; the signals are connected by then,
  // so changes made during init reach the page.
  render();
  setFocus(Qt::OtherFocusReason);
  startDetached(cubit_->init(), SensorSetupCubit::kTag, QStringLiteral("look for the capture engine"));
}

SensorSetupPage::~SensorSetupPage() {
  // The holder ends its devices after the page has gone, then goes itself.
  cubit_->closeAndDelete();
}

// An index outside the list gives null here, whereas render indexes the lists directly and needs a
// view for the step.
QWidget* SensorSetupPage::shownView() const { return views_.value(int(state().step)); }

void SensorSetupPage::render() {
  const bool fa = AppLocalizations::of(this).isPersian();
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  showPageTitle(this, title_, pick(fa, u"Connect an imaging device", u"اتصال دستگاه تصویربرداری"));
  const SensorSetupState& s = state();
  const int index = int(s.step);
  views_[index]->render(s, fa);
  keepSetupReadingOrder(views_[index], fa);
  // An update within the same step leaves the scroll position alone and starts no fade. On the
  // first render shownStep_ is empty, which differs from any step, so the stack is set but nothing
  // fades.
  if (shownStep_ != s.step) {
    // Taken before setCurrentIndex, after which the stack's current widget would already be the
    // new step.
    QWidget* from = stack_->currentWidget();
    const bool first = !shownStep_.has_value();
    shownStep_ = s.step;
    scrollers_[index]->verticalScrollBar()->setValue(0);
    stack_->setCurrentIndex(index);
    if (!first) crossFade(from, scrollers_[index]);
  }
}

void SensorSetupPage::crossFade(QWidget* from, QWidget* to) {
  if (!motionEnabled() || !from || from == to) return;
  // The outgoing step fades out as a picture laid over the new one, and
  // takes the clicks meant for it while it fades.
  if (fading_) fading_->deleteLater();
  // The effect and the animation are children of this picture, so deleting it ends them too, also
  // when a quick second step change replaces a fade still running. fading_ is a QPointer and
  // becomes null once the picture is gone.
  auto* picture = new QLabel(stack_);
  picture->setPixmap(from->grab());
  picture->setGeometry(stack_->rect());
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  auto* effect = new QGraphicsOpacityEffect(picture);
  picture->setGraphicsEffect(effect);
  picture->show();
  picture->raise();
  fading_ = picture;
  auto* fade = new QPropertyAnimation(effect, "opacity", picture);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  fade->setDuration(kFadeMs);
  connect(fade, &QAbstractAnimation::finished, picture, &QObject::deleteLater);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  fadeIn(to, 0, kFadeMs);
}

void SensorSetupPage::back() {
  // A step without a previous one leaves the page; on any other step the holder moves back and its
  // state change redraws the page.
  if (previousSetupStep(state().step)) cubit_->goBack();
  else leave();
}

void SensorSetupPage::leave() {
  // Set before navigating, so that confirmLeaving lets the page go even from a middle step, where
  // it could otherwise step back and refuse.
  leaving_ = true;
  leaveRoutedPage(this, QStringLiteral("/home"));
}

QCoro::Task<bool> SensorSetupPage::confirmLeaving() {
  if (leaving_ || !previousSetupStep(state().step)) co_return true;
  // A go or a replace is under way while the router asks: that navigation
  // leaves the wizard. A pop (the shell's Back) asks with none under way:
  // on a middle step it goes back one step instead.
  Router* router = RouterView::of(this);
  if (router && router->isNavigating()) co_return true;
  // The step changes and the answer is false, so a pop on a middle step keeps the page open.
  // Finding no router is treated the same way as a pop.
  cubit_->goBack();
  co_return false;
}

void SensorSetupPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts are picked by language inside render, so it must run again for a new language or
  // direction; the step is unchanged, so nothing fades.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

void SensorSetupPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    back();
    // Accepted and returned early, so the press does not also travel on to the parent widgets.
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace qiv
