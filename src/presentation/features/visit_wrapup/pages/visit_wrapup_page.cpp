#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/status_codes.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "l10n/app_localizations.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/visit_bar.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/pages/visit_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_plan_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_review_page.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QStackedWidget>

namespace qiv {

namespace {

const QString kFrameTag = QStringLiteral("VisitWrapupPage");

using Goal = WrapupBarButton::Goal;

// The parameters have filled before enabled, while the struct is filled with enabled first. A
// button starts out not busy; only the main button is marked busy later.
WrapupBarButton button(QString name, Goal goal, int page = 0, bool filled = false, bool enabled = true) {
  return WrapupBarButton{std::move(name), goal, page, enabled, filled, false};
}

}  // namespace

// Decides the bar from its arguments alone and touches no widget. Pages are numbered 0 for the
// visit, 1 for the review and 2 for the plan. Without a record there are no buttons.
QList<WrapupBarButton> wrapupBottomBar(const VisitWrapupState& state, bool locked, bool maySign) {
  if (!state.record) return {};
  const bool isSigned = state.record->isSigned();
  const bool busy = state.running == WrapupStage::analyze || state.signing;
  // Moving on is blocked while an analysis or the signing runs, and also while the narrative is
  // too long to fit.
  const bool blocked = busy || !state.narrativeFits();
  // The review page is the next step only when there is an analysis to review; otherwise the way
  // leads from page 0 straight to the plan.
  const int review = state.latestAnalyze() ? 1 : 2;
  const int page = state.page;
  // A signed or locked visit can only be paged through, so nothing here is blocked and no button
  // analyses or signs. A signed one always goes on to page 1 and has no "later", while a locked
  // draft follows the same next page as an open one.
  if (isSigned || locked) {
    if (page == 0) {
      QList<WrapupBarButton> out;
      if (!isSigned) out << button(QStringLiteral("later"), Goal::leave);
      out << button(QStringLiteral("continue"), Goal::page, isSigned ? 1 : review, true);
      return out;
    }
    if (page == 1)
      return {button(QStringLiteral("back"), Goal::back, 0), button(QStringLiteral("continue"), Goal::page, 2, true)};
    return {button(QStringLiteral("back"), Goal::back, 1)};
  }
  if (page == 1)
    return {button(QStringLiteral("back"), Goal::back, 0, false, !blocked),
            button(QStringLiteral("continue"), Goal::page, 2, true, !blocked)};
  if (page == 2) return {button(QStringLiteral("back"), Goal::back, 1, false, !blocked)};
  QList<WrapupBarButton> out{button(QStringLiteral("later"), Goal::leave)};
  const bool empty = !state.narrative().isNotEmpty();
  // Offered next to "analyse" when there is text and the AI is on, as the way past the analysis to
  // the plan.
  if (!empty && state.aiOn) out << button(QStringLiteral("withoutAi"), Goal::page, 2, false, !blocked);
  const std::optional<QuickOutcome> quick = state.record->quick();
  bool entryKept = false;
  for (const ClinicalEntry& row : state.kept()) entryKept = entryKept || row.section == EntrySection::entry;
  WrapupBarButton main;
  // The order of the cases matters. With nothing entered at all, "continue" is shown but disabled.
  // A quick outcome of no clinical work, without text or ticks, can be signed from here. Anything
  // else without text goes on to the next page, and text leads to the analysis if the AI is on. So
  // a text typed beside the no-clinical-work outcome takes away the direct signing.
  if (!quick && empty && state.picks().isEmpty() && !entryKept)
    main = button(QStringLiteral("continue"), Goal::page, review, true, false);
  else if (quick == QuickOutcome::noClinicalWork && empty && !state.hasTicks())
    main = button(QStringLiteral("sign"), Goal::sign, 0, true, maySign);
  else if (empty) main = button(QStringLiteral("continue"), Goal::page, review, true);
  else if (state.aiOn) main = button(QStringLiteral("analyse"), Goal::analyse, 0, true);
  else main = button(QStringLiteral("continue"), Goal::page, review, true);
  // Only ever switches the button off, so a main button already disabled above, for want of
  // content or of the right to sign, stays disabled.
  if (blocked) main.enabled = false;
  main.busy = busy;
  out << main;
  return out;
}

// English has its own sentence for one item and a plural for more: 3 skipped gives "3 items could
// not be written". Persian uses one form for any number, written in Persian digits.
QString wrapupSignedNotice(qsizetype skipped, bool fa) {
  if (skipped == 0) return pick(fa, "Wrap-up signed", u"جمع‌بندی امضا شد");
  if (fa)
    return QStringLiteral("جمع‌بندی امضا شد — ") + faDigits(QString::number(skipped)) +
           QStringLiteral(" مورد نوشته نشد؛ آن را دستی انجام دهید");
  if (skipped == 1) return QStringLiteral("Wrap-up signed — 1 item could not be written; please do it by hand");
  return QStringLiteral("Wrap-up signed — %1 items could not be written; please do them by hand").arg(skipped);
}

VisitWrapupPage::VisitWrapupPage(VisitWrapupPageDeps deps, QString recordId, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), recordId_(std::move(recordId)), renderLater_(this, [this] {
        // The signature covers which buttons are wanted, not how they look, so it is cleared here
        // to have the bar built again after a theme or language change.
        buttonsSignature_.clear();
        render(cubit_->state());
      }) {
  setObjectName(QStringLiteral("visitWrapupPage"));
  // The page takes the cubit over from the smart pointer, because the destructor has to close it
  // and let it go later instead of deleting it at once.
  cubit_ = deps_.makeCubit().release();
  screen_ =
      WrapupScreenDeps{cubit_,         deps_.dictation, deps_.pickProcedures, deps_.userId, deps_.openBetweenVisits,
                       deps_.exporter, deps_.pickDrugs};

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(16, 10, 16, 6);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, this);
  // The app's frame heads the page with its title (the window title) instead.
  title_->setObjectName(QStringLiteral("pageHeading"));
  titles->addWidget(title_);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  status_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::brand, this);
  status_->setObjectName(QStringLiteral("visitWrapupPage:status"));
  status_->setElided(true);
  line->addWidget(status_);
  facts_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  facts_->setObjectName(QStringLiteral("visitWrapupPage:facts"));
  facts_->setElided(true);
  line->addWidget(facts_, 1);
  titles->addLayout(line);
  top->addLayout(titles, 1);
  root->addLayout(top);

  // The loading view is added first and is therefore what the stack shows at the start. Later
  // switches name the widget and not its index, so the error view can be added when it is needed.
  stack_ = new QStackedWidget(this);
  root->addWidget(stack_, 1);
  loading_ = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading_);
  loadingColumn->addStretch(1);
  loadingColumn->addWidget(new Spinner(28, 3), 0, Qt::AlignCenter);
  loadingColumn->addStretch(1);
  stack_->addWidget(loading_);
  missing_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  missing_->setObjectName(QStringLiteral("visitWrapupPage:missing"));
  missing_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(missing_);

  // The header above every page: notices and the visit bar.
  header_ = new QWidget(this);
  header_->hide();
  header_->setObjectName(QStringLiteral("visitWrapupPage:header"));
  headerColumn_ = new QVBoxLayout(header_);
  headerColumn_->setContentsMargins(0, 0, 0, 12);
  headerColumn_->setSpacing(8);
  bar_ = new VisitBar(cubit_, header_);
  headerColumn_->addWidget(bar_);
  writeLine_ = new QWidget(header_);
  auto* writeRow = new QHBoxLayout(writeLine_);
  writeRow->setContentsMargins(0, 0, 0, 0);
  writeText_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger, writeLine_);
  writeText_->setObjectName(QStringLiteral("visitWrapupPage:writeLine"));
  writeText_->setWordWrap(true);
  writeRow->addWidget(writeText_, 1);
  retry_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    startDetached(cubit_->refreshFacts(), kFrameTag, QStringLiteral("facts again"));
  });
  retry_->setObjectName(QStringLiteral("visitWrapupPage:retryFacts"));
  writeRow->addWidget(retry_);
  headerColumn_->addWidget(writeLine_);
  notice_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger, header_);
  notice_->setObjectName(QStringLiteral("visitWrapupPage:notice"));
  notice_->setWordWrap(true);
  headerColumn_->addWidget(notice_);

  visit_ = new VisitPage(screen_);
  stack_->addWidget(visit_);
  review_ = new WrapupReviewPage(screen_);
  stack_->addWidget(review_);
  // The right to sign is read when the plan page asks for it, since access may have changed after
  // that page was last drawn.
  plan_ = new WrapupPlanPage(screen_, [this] {
    if (maySign_) startDetached(sign(), kFrameTag, QStringLiteral("sign"));
  });
  stack_->addWidget(plan_);

  bottom_ = new QWidget(this);
  auto* bottomRow = new QHBoxLayout(bottom_);
  bottomRow->setContentsMargins(12, 12, 12, 12);
  bottomRow->setSpacing(8);
  bottomRow->addStretch(1);
  root->addWidget(bottom_);

  // Connected only after all widgets exist, because render touches nearly all of them. Loading
  // starts last for the same reason.
  connect(cubit_, &VisitWrapupCubit::stateChanged, this, &VisitWrapupPage::render);
  if (deps_.watchAccess)
    deps_.watchAccess(this, [this] { startDetached(checkWrite(), kFrameTag, QStringLiteral("access changed")); });
  watchTheme(this, [this] {
    renderLater_.request();
    startDetached(cubit_->followLanguage(OrvaneThemeX::of(this)->persian()), kFrameTag, QStringLiteral("language"));
  });
  startDetached(open(), kFrameTag, QStringLiteral("open"));
}

VisitWrapupPage::~VisitWrapupPage() {
  // The holder saves a pending line and stops its watches; it goes once its
  // waits have returned.
  cubit_->close();
  // The child widgets are destroyed after this body and still hold the cubit's pointer, so it must
  // outlive them; deleteLater leaves it alive until the event loop runs again.
  cubit_->deleteLater();
}

// Null when the bar does not show that button at present. The pointer is good only until the bar
// is next rebuilt, since renderBottom deletes the old buttons.
OrvaneButton* VisitWrapupPage::barButton(const QString& name) const {
  for (OrvaneButton* b : buttons_)
    if (b->objectName() == QStringLiteral("wrapupBar:") + name) return b;
  return nullptr;
}

QLabel* VisitWrapupPage::noticeLabel() const { return notice_; }
QLabel* VisitWrapupPage::statusLine() const { return status_; }

// Also run by the retry of the error view. The access check has to follow the load, since
// checkWrite returns at once without a record.
QCoro::Task<> VisitWrapupPage::open() {
  QPointer<VisitWrapupPage> self(this);
  opened_ = true;
  co_await cubit_->load(recordId_, AppDate::isFa(this));
  if (!self) co_return;
  co_await checkWrite();
}

QCoro::Task<> VisitWrapupPage::checkWrite() {
  if (!cubit_->state().record) co_return;
  QPointer<VisitWrapupPage> self(this);
  co_await cubit_->checkWrite();
  if (!self) co_return;
  // The right to sign needs both no write blocker and the cubit's consent. The render that follows
  // is needed because a change of maySign_ alone sends no stateChanged.
  maySign_ = !cubit_->state().writeBlocker && cubit_->maySign();
  render(cubit_->state());
}

// The names are collected before the wait, while the page they are looked up through is sure to
// exist. When signing does not succeed, the notice and the steps after it are left out.
QCoro::Task<> VisitWrapupPage::sign() {
  if (!cubit_->state().record) co_return;
  QPointer<VisitWrapupPage> self(this);
  const QString name = StaffByContext::staffDocumentNameOf(this, deps_.userId).value_or(QString());
  // The signed note names who wrote each line.
  QHash<QString, QString> authors;
  // Each author is looked up until a name is found and then stored once. An author without a known
  // name is simply not in the map.
  for (const VisitNote& note : cubit_->state().notes)
    if (note.createdBy && !authors.contains(*note.createdBy))
      if (const auto author = StaffByContext::staffDocumentNameOf(this, note.createdBy))
        authors.insert(*note.createdBy, *author);
  const bool done = co_await cubit_->sign(name, std::move(authors));
  if (!self || !done) co_return;
  showAppNotice(this, wrapupSignedNotice(cubit_->state().skipped.size(), AppDate::isFa(this)));
  const VisitWrapupState& state = cubit_->state();
  // The end-of-visit step needs the hook, a markedDoneFrom value and an appointment; without one
  // of them it is skipped and the page goes on to showNext.
  if (deps_.endOfVisit && state.markedDoneFrom && state.record && state.record->appointmentId) {
    // Over the window: the next wrap-up may take this page's place.
    co_await deps_.endOfVisit(
        window(),
        EndOfVisitRequest{
            *state.record->appointmentId, *state.markedDoneFrom, state.record->patientId, VisitStatus::completed, {}});
    if (!self) co_return;
  }
  if (deps_.showNext) co_await deps_.showNext(this, recordId_);
}

// Goes back when there is a page to go back to. A wrap-up opened directly has none, so it goes to
// the patient's page instead, and stays where it is when no record is loaded.
void VisitWrapupPage::leave() {
  Router* router = RouterView::of(this);
  if (!router) return;
  if (router->canPop()) router->pop();
  else if (cubit_->state().record) router->go(QStringLiteral("/patients/") + cubit_->state().record->patientId);
}

// Back and page do the same, as the button already carries its target page. Signing checks
// maySign_ again, because the right may have gone since the button was made.
void VisitWrapupPage::press(const WrapupBarButton& b) {
  switch (b.goal) {
    case Goal::leave: leave(); return;
    case Goal::back:
    case Goal::page: startDetached(cubit_->goToPage(b.page), kFrameTag, QStringLiteral("page")); return;
    case Goal::analyse: startDetached(cubit_->analyze(), kFrameTag, QStringLiteral("analyse")); return;
    case Goal::sign:
      if (maySign_) startDetached(sign(), kFrameTag, QStringLiteral("sign"));
      return;
  }
}

void VisitWrapupPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Goes through renderLater_ and not straight to render, so that the bar's signature is cleared
  // as well.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) renderLater_.request();
}

void VisitWrapupPage::render(const VisitWrapupState& state) {
  const bool fa = OrvaneThemeX::of(this)->persian();
  // Notes are typed and signed here: the page names whose record it is.
  title_->setText(titleNaming(pick(fa, "Visit wrap-up", u"جمع‌بندی ویزیت"),
                              state.facts ? state.facts->patientName : QString()));
  markPagePatient(this, state.facts ? state.facts->patientName : QString());
  setWindowTitle(title_->text());
  // Every branch in here returns, so the code below can use the record without checking it. Title,
  // status, facts and bar belong to an open record and are hidden or left without a name.
  if (state.loading || !state.record) {
    status_->hide();
    facts_->hide();
    bottom_->hide();
    if (state.loading) {
      stack_->setCurrentWidget(loading_);
      return;
    }
    // Only this error gets a view with a retry; a missing record with another error, or none, is
    // reported as not being on this device. The view is made on the first failure and used again
    // for later ones.
    if (state.error == u"failed") {
      if (!failed_) {
        failed_ = new ErrorView(pick(fa, "The wrap-up didn't open.", u"جمع‌بندی باز نشد."),
                                [this] { startDetached(open(), kFrameTag, QStringLiteral("retry")); });
        failed_->setObjectName(QStringLiteral("visitWrapupPage:failed"));
        stack_->addWidget(failed_);
      }
      stack_->setCurrentWidget(failed_);
      return;
    }
    missing_->setText(pick(fa, "This wrap-up is not on this device.",
                           u"این جمع‌بندی روی این دستگاه نیست."));
    stack_->setCurrentWidget(missing_);
    return;
  }
  signedShown_.see(state.record->id, visitSignedAs(*state.record));
  tellVisitSignatureNotKept(this, signedShown_.endPass(), fa);
  const bool isSigned = state.record->isSigned();
  // A signed record is locked even for someone who may write. canSign and canAmend both rest on
  // maySign_ and split on the signature, so they are never true together.
  const bool locked = isSigned || !state.mayWrite;
  const bool canSign = maySign_ && !isSigned;
  const bool canAmend = isSigned && maySign_;
  status_->show();
  facts_->show();
  bottom_->show();
  renderTitle(state, fa);
  renderHeader(state, locked, fa);
  // The header is moved only when the page changes, as handing it over makes the page lay itself
  // out again. It needs show() afterwards, because a widget is hidden when its parent changes.
  if (state.page != shownPage_) {
    // The header goes with the page shown.
    shownPage_ = state.page;
    if (state.page == 0) visit_->setHeader(header_);
    else if (state.page == 1) review_->setHeader(header_);
    else plan_->setHeader(header_);
    header_->show();
  }
  if (state.page == 0) {
    // The page gets its state before the stack turns to it, so it does not come into view with old
    // contents. The two pages not shown are left as they are and catch up when they are next
    // opened.
    visit_->setState(state, locked, canSign);
    stack_->setCurrentWidget(visit_);
  } else if (state.page == 1) {
    review_->setState(state, locked, canAmend);
    stack_->setCurrentWidget(review_);
  } else {
    plan_->setState(state, locked, canSign, canAmend);
    stack_->setCurrentWidget(plan_);
  }
  renderBottom(state, locked, fa);
}

// Needs a record, which render has checked by then. The facts line holds age, time, person and
// interview state, and the age is left out when it is not known.
void VisitWrapupPage::renderTitle(const VisitWrapupState& state, bool fa) {
  const VisitRecord& record = *state.record;
  QString status;
  if (!record.isSigned())
    status =
        pick(fa, "Draft — saved as you write", u"پیش‌نویس — همراه نوشتن ذخیره می‌شود");
  else {
    status = pick(fa, "Signed", u"امضاشده");
    if (record.late) status += listSeparator(fa) + pick(fa, "Late entry", u"ثبت دیرهنگام");
  }
  status_->setText(status);
  QList<std::optional<QString>> parts;
  if (state.facts && state.facts->age) {
    const QString n = QString::number(*state.facts->age);
    parts << pick(fa, "Age ", u"سن ") + (fa ? faDigits(n) : n);
  }
  // A draft names who created it, a signed record who signed it. The time of the record's
  // occurrence is used when the state has none of its own.
  parts << AppDate::formatAt(this, state.time().value_or(record.occurredAt));
  parts << StaffByContext::staffBy(this, record.isSigned() ? record.signedBy : record.createdBy);
  parts << reportStateLabel(
      state.facts && state.facts->interviewId ? state.facts->interviewState : QStringLiteral("none"), fa);
  facts_->setText(joinParts(parts, fa));
}

void VisitWrapupPage::renderHeader(const VisitWrapupState& state, bool locked, bool fa) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString readOnly =
      !state.record->isSigned() && state.writeBlocker ? wrapupWriteMessage(texts, state.writeBlocker) : QString();
  // The read-only notice concerns drafts only and is rebuilt when its text changes. It goes in at
  // index 0, above the visit bar.
  if (readOnly != readOnlyText_) {
    readOnlyText_ = readOnly;
    delete readOnly_;
    // Must be cleared, since no new notice may follow and the next change would otherwise delete
    // the same object twice.
    readOnly_ = nullptr;
    if (!readOnly.isEmpty()) {
      readOnly_ = new ReadOnlyNotice(readOnly, header_);
      readOnly_->setObjectName(QStringLiteral("visitWrapupPage:readOnly"));
      headerColumn_->insertWidget(0, readOnly_);
    }
  }
  bar_->setState(state, locked);
  // A failed save goes before facts that could not be read, as both share one line. Only the
  // second offers a retry, because that button reads the facts again and does not save.
  if (state.saveError) {
    writeText_->setText(wrapupWriteMessage(texts, state.saveError));
    retry_->hide();
  } else if (state.factsError) {
    writeText_->setText(pick(
        fa, "The visit's details couldn't be read again; this page shows the last ones read.",
        u"اطلاعات ویزیت دوباره خوانده نشد؛ آنچه می‌بینید آخرین خوانده‌شده است."));
    retry_->setText(pick(fa, "Retry", u"تلاش دوباره"));
    retry_->show();
  }
  writeLine_->setVisible(state.saveError || state.factsError);
  notice_->setText(state.notice ? stageNotice(*state.notice, fa) : QString());
  notice_->setVisible(state.notice.has_value());
}

void VisitWrapupPage::renderBottom(const VisitWrapupState& state, bool locked, bool fa) {
  const QList<WrapupBarButton> wanted = wrapupBottomBar(state, locked, maySign_);
  QString signature = QString::number(int(fa));
  // Goal and fill are not part of the signature because they follow from the name: "continue"
  // always leads to a page and is filled, "back" never is. A new button that breaks this has to
  // add them here.
  for (const WrapupBarButton& b : wanted)
    signature += b.name + QString::number(b.page) + QString::number(int(b.enabled)) + QString::number(int(b.busy));
  if (signature == buttonsSignature_) return;
  buttonsSignature_ = signature;
  qDeleteAll(buttons_);
  buttons_.clear();
  // The stretch from the constructor stays the first item of the row and the buttons are added
  // behind it, which keeps them together at the trailing end.
  auto* row = static_cast<QHBoxLayout*>(bottom_->layout());
  for (const WrapupBarButton& b : wanted) {
    QString label;
    if (b.name == u"later") label = pick(fa, "Later", u"بعداً");
    else if (b.name == u"back") label = pick(fa, "Back", u"برگشت");
    else if (b.name == u"withoutAi") label = pick(fa, "Continue without AI", u"ادامه بدون هوش مصنوعی");
    else if (b.name == u"sign") label = pick(fa, "Sign", u"امضا");
    else if (b.name == u"analyse") label = pick(fa, "Analyse and continue", u"تحلیل و ادامه");
    else label = pick(fa, "Continue", u"ادامه");
    // The button is captured by copy, because the wanted list ends with this call while the widget
    // stays. Only the filled kind can show that it is busy.
    OrvaneButton* widget = b.filled ? new PrimaryButton(
                                          label, [this, b] { press(b); }, std::nullopt, b.busy)
                                    : new OrvaneButton(OrvaneButton::Variant::text, label, [this, b] { press(b); });
    widget->setObjectName(QStringLiteral("wrapupBar:") + b.name);
    if (b.goal == Goal::back) widget->setProperty(kStepBack, true);
    // A busy button is disabled even where its enabled flag is set, so a second press cannot start
    // the work again.
    widget->setEnabled(b.enabled && !b.busy);
    row->addWidget(widget);
    buttons_ << widget;
  }
}

}  // namespace qiv
