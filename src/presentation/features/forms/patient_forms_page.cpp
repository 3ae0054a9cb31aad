/*
 * Shows one patient's forms and carries out what the member does with them. A cubit delivery, a
 * rights change, a language change or new staff names all end in render(), which picks the
 * spinner, the empty panel or the list and fills the list's model through the tiler. Presses come
 * back as keys such as "draft:42"; they are looked up again in the cubit's current state before a
 * coroutine opens another page or deletes. Those coroutines leave the list alone: it changes when
 * the cubit reports new state. A coroutine that goes on using the page after waiting must first
 * check that the page still exists.
 */
#include "presentation/features/forms/patient_forms_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "domain/forms/form_filling.h"
#include "domain/forms/form_submission_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/form_fill_page.h"
#include "presentation/features/forms/form_picker_page.h"
#include "presentation/features/forms/patient_forms_rows.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/floating_button.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kPatientFormsTag = QStringLiteral("PatientForms");
const QString kFormsCapability = QStringLiteral("patientRecordsWrite");

// Any status other than "completed" counts as a draft here. The tiler makes the same test when it
// chooses a tile's kind, so the two must change together, or a card under Signed would open as a
// draft.
bool signedForm(const FormSubmission& s) { return s.status == u"completed"; }

}  // namespace

// The cubit is built from the members, not from the parameters, which are moved from by then. This
// relies on patientId_ and deps_ being declared before cubit_ in the class.
PatientFormsPage::PatientFormsPage(QString patientId, PatientFormsDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      deps_(std::move(deps)),
      cubit_(
          new PatientFormsCubit(deps_.consents, deps_.intakes, patientId_, deps_.submissions, deps_.templates, this)) {
  setObjectName(QStringLiteral("patientFormsPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_);
  // The callback writes through header_, so the header has to exist before the title is made.
  patientTitle_ =
      new PatientTitle(this, deps_.prefill.patients, patientId_, [this](const QString& t) { header_->setTitle(t); });
  root->addWidget(header_);
  // Order matters: the spinner becomes index 0, the empty panel 1 and the list pane 2. render()
  // and loading() use these numbers.
  area_ = new QStackedWidget;
  auto* loadingBox = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingBox);
  loadingLayout->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  area_->addWidget(loadingBox);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::consent);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  empty_->setSyncTable(QString::fromLatin1(FormSubmissionRepository::kRemoteTable));
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(newForm(), kPatientFormsTag, QStringLiteral("new form")); });
  area_->addWidget(empty_);

  tiler_ = std::make_unique<PatientFormsTiler>();
  // The key tells the model which entry a tile is. The second function gives its plain text:
  // subtitle "Draft" and summary "Asthma" become "Draft, Asthma", and an empty summary adds no
  // comma.
  tiles_ = new RecordListModel<PatientFormsTile>([](const PatientFormsTile& t) { return t.key; },
                                                 [](const PatientFormsTile& t) {
                                                   QString line = t.subtitle;
                                                   if (!t.summary.isEmpty()) line += QStringLiteral(", ") + t.summary;
                                                   return RecordRow{t.title, false, line};
                                                 },
                                                 this);
  list_ = new CardListView;
  list_->setObjectName(QStringLiteral("patientForms:list"));
  list_->setModel(tiles_);
  delegate_ = new PatientFormsDelegate(tiles_, list_);
  list_->setCardDelegate(delegate_);
  list_->setMaximumWidth(1080);
  connect(list_, &CardListView::cardOpened, this, [this](const QString& key) { tap(key); });
  // section(':', 1) keeps everything after the first colon, so "signed:42" gives "42" and an id
  // with colons of its own stays whole. The button's name is ignored because delete is the only
  // button the delegate offers.
  connect(list_, &CardListView::buttonPressed, this,
          [this](const QString& key, const QString&) { removeById(key.section(u':', 1)); });
  // shownRows() recognises this pane as the list's parent, so the list must stay its direct child.
  auto* listPane = new QWidget;
  auto* centred = new QHBoxLayout(listPane);
  centred->setContentsMargins(24, 12, 24, 0);
  centred->addWidget(list_, 1);
  area_->addWidget(listPane);
  root->addWidget(area_, 1);

  // The button belongs to no layout. It floats over the page, so relabel() and resizeEvent() have
  // to place it.
  new_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(newForm(), kPatientFormsTag, QStringLiteral("new form")); }, AppIconKind::add, this);
  new_->setObjectName(QStringLiteral("patientForms:new"));

  connect(cubit_, &PatientFormsCubit::stateChanged, this, [this] { render(); });
  if (deps_.permissions) connect(deps_.permissions, &Permissions::revisionChanged, this, [this] { render(); });
  cubit_->start();
  // Fills in the texts and ends with a render(), so the page is drawn from the present state even
  // if start() has reported nothing yet.
  relabel();
}

// The cubit is a child object and is deleted only by the base destructor, after this class's own
// members are gone. Closing it first keeps a late delivery from rendering with a destroyed tiler.
PatientFormsPage::~PatientFormsPage() { cubit_->close(); }

bool PatientFormsPage::fa() const { return AppDate::isFa(this); }

bool PatientFormsPage::loading() const { return area_->currentIndex() == 0; }

bool PatientFormsPage::showsEmpty() const { return area_->currentWidget() == empty_; }

// Empty while the spinner or the empty panel is up, even if the model still holds tiles. Headings
// and the end tile are left out by isCard().
QStringList PatientFormsPage::shownRows() const {
  QStringList out;
  if (area_->currentWidget() != list_->parentWidget()) return out;
  for (const PatientFormsTile& t : tiles_->records())
    if (t.isCard()) out << t.key;
  return out;
}

const PatientFormsTile* PatientFormsPage::tileFor(const QString& key) const { return tiles_->record(key); }

// Has a side effect: the list scrolls first, since the rectangle is in viewport coordinates and
// has to be taken after the move.
QRect PatientFormsPage::rowRect(const QString& key) const {
  const QModelIndex index = tiles_->indexOf(key);
  const PatientFormsTile* tile = tiles_->record(key);
  if (!index.isValid() || !tile || !tile->isCard()) return {};
  list_->scrollTo(index);
  return list_->cardRect(key);
}

// The caller knows the id but not whether the form is signed, so both prefixes are tried. A form
// that may not be deleted gives an empty rectangle, without scrolling.
QRect PatientFormsPage::deleteRect(const QString& id) const {
  for (const QString& prefix : {QStringLiteral("draft:"), QStringLiteral("signed:")}) {
    const PatientFormsTile* tile = tiles_->record(prefix + id);
    if (!tile) continue;
    if (!tile->deletable) return {};
    list_->scrollTo(tiles_->indexOf(prefix + id));
    return list_->buttonRect(prefix + id, QStringLiteral("delete"));
  }
  return {};
}

// The cell is passed along because its width decides where the lines are cut.
QStringList PatientFormsPage::shownTexts(const QString& key) const {
  const QModelIndex index = tiles_->indexOf(key);
  return index.isValid() ? delegate_->shownTexts(index, list_->visualRect(index), list_) : QStringList();
}

void PatientFormsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

bool PatientFormsPage::event(QEvent* event) {
  // Staff names are part of the filled tiles' subtitles, yet a change of name alters neither the
  // submissions nor the locale, which is what the tiler checks. Without forget() the render would
  // show the old names again.
  if (event->type() == StaffNamesScope::changeEventType()) {
    tiler_->forget();
    render();
    return true;
  }
  return QWidget::event(event);
}

void PatientFormsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(new_);
}

// Sets every text that depends on the language, then places the button again because its width
// follows its label. The closing render() brings the tiles into the same language.
void PatientFormsPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  patientTitle_->setTitle(pickText(persian, u"Forms", u"فرم‌ها"));
  new_->setText(pickText(persian, u"New form", u"فرم جدید"));
  empty_->setTitle(pickText(persian, u"No forms filled yet.", u"هنوز فرمی پر نشده است."));
  empty_->setMessage(pickText(
      persian, u"Admission, agreements and consent forms you fill for this patient appear here.",
      u"فرم‌های پذیرش، توافق و رضایت که برای این بیمار پر می‌کنید اینجا می‌آید."));
  empty_->setActionLabel(pickText(persian, u"New form", u"فرم جدید"));
  placeFloatingButton(new_);
  render();
}

// Makes one pass over the whole list. Each form is reported to signedShown_, a draft with no value
// and a signed one with a fingerprint of its contents; what endPass() returns goes to
// tellNotKept() with one message for a form signed elsewhere and one for a form that is a draft
// again.
void PatientFormsPage::tellSignaturesNotKept(const QList<FormSubmission>& submissions) {
  // A signature this desk gave over a form another device changed meanwhile
  // is not kept: the form is a draft again, as it now stands, with what its
  // member typed over the other device's change. Nor is one given
  // over a form another device had signed first: it stands as signed there.
  for (const FormSubmission& s : submissions) {
    // The fingerprint has four entries at all times, with empty strings for a missing signer or
    // time: answers {"a":1}, notes "x", no signer and second 500 give {"a":1}, "x", "", "500". The
    // json conversion sorts the keys, so equal answers give equal text.
    std::optional<QStringList> signedAs;
    if (signedForm(s))
      // The answers compared as values: their order is no part of what was signed.
      signedAs = QStringList{QString::fromStdString(nlohmann::json(s.answers).dump()), s.notes,
                             s.signerName.value_or(QString()),
                             s.signedAt ? QString::number(s.signedAt->secondsSinceEpoch()) : QString()};
    signedShown_.see(s.id, signedAs);
  }
  const bool persian = fa();
  tellNotKept(
      this, signedShown_.endPass(),
      pickText(
          persian,
          u"A signature was not kept: the form had been signed on another device first. It "
          u"is shown as it was signed there.",
          u"امضا نگه داشته نشد: فرم پیش‌تر در دستگاهی دیگر امضا شده بود. همان‌گونه که آنجا "
          u"امضا شد نمایش داده می‌شود."),
      pickText(
          persian,
          u"A signature was not kept: the form changed on another device before it reached the clinic. It is "
          u"not signed: it is a draft again, with what you typed kept over that change. Check it with the patient "
          u"and sign again.",
          u"امضا نگه داشته نشد: فرم پیش از رسیدن امضا به کلینیک در دستگاهی دیگر تغییر کرده بود. امضا نشده "
          u"است و دوباره پیش‌نویس است، با آنچه وارد کردید روی همان تغییر؛ آن را همراه بیمار بررسی کنید و "
          u"دوباره امضا کنید."));
}

// Can be called at any time and as often as needed: everything shown is derived again from the
// cubit's state and the present rights.
void PatientFormsPage::render() {
  const PatientFormsState& state = cubit_->state();
  new_->setVisible(!state.loading);
  // Keeps the floating button above the stacked panes, which are its siblings and fill the same
  // area.
  new_->raise();
  if (state.loading) {
    area_->setCurrentIndex(0);
    return;
  }
  // Comes after the loading check, so the list of a state still loading is not taken for a pass,
  // and before the empty check, so a list that has become empty is.
  tellSignaturesNotKept(state.submissions);
  // Suggestions count as content: with no filled form but one recommended template the list is
  // shown, not the empty panel.
  if (state.submissions.isEmpty() && state.outstanding().isEmpty()) {
    area_->setCurrentIndex(1);
    new_->hide();  // the empty panel holds the action
    // Drops the old tiles, so tileFor() can't return a form that is no longer listed.
    tiles_->setRecords({});
    return;
  }
  area_->setCurrentIndex(2);
  // The records right; a signed form also the clinic settings right.
  tiles_->setRecords(
      tiler_->tiles(state, this, [](bool isSigned) { return RecordDelete::allowed(kFormsCapability, isSigned); }));
}

void PatientFormsPage::removeById(const QString& id) {
  // A form that has gone since the press matches nothing, and nothing happens. remove() takes its
  // own copy, so it doesn't depend on this list while it waits.
  for (const FormSubmission& s : cubit_->state().submissions)
    if (s.id == id) startDetached(remove(s), kPatientFormsTag, QStringLiteral("delete a form"));
}

// "suggested:abc" splits into kind "suggested" and rest "abc", a template code; for other kinds
// the rest is a form's id. There the kind is not consulted: the form's current status decides, so
// a card drawn as a draft but signed meanwhile opens read-only.
void PatientFormsPage::tap(const QString& key) {
  const PatientFormsState& state = cubit_->state();
  const QString kind = key.section(u':', 0, 0);
  const QString rest = key.section(u':', 1);
  if (kind == u"suggested") {
    if (const auto t = state.templateFor(rest))
      startDetached(startSuggested(*t), kPatientFormsTag, QStringLiteral("start a suggested form"));
    return;
  }
  for (const FormSubmission& s : state.submissions) {
    if (s.id != rest) continue;
    if (signedForm(s)) {
      Router* router = RouterView::of(this);
      // The lambda holds copies of the builder and the form, so it needs neither this page nor the
      // cubit's list when the router runs it.
      if (router && deps_.view)
        startDetached(router->pushPage([view = deps_.view, s] { return view(s); }), kPatientFormsTag,
                      QStringLiteral("view a form"));
    } else {
      startDetached(resume(s), kPatientFormsTag, QStringLiteral("resume a draft"));
    }
    return;
  }
}

// Offers the templates in the picker, then starts the chosen one. If a draft of it exists, the
// member is asked whether to continue it.
QCoro::Task<> PatientFormsPage::newForm() {
  QPointer<PatientFormsPage> self(this);
  Router* router = RouterView::of(this);
  if (!router || !deps_.picker || !deps_.picker->build) co_return;
  // This reference is used only up to the wait below; afterwards the state is fetched anew.
  const PatientFormsState& state = cubit_->state();
  FormPickerInput input;
  input.templates = state.templates;
  input.outstanding = state.outstanding();
  for (const FormSubmission& d : state.drafts()) input.draftCodes.insert(d.templateCode);
  const QVariant picked = co_await router->pushPage([build = deps_.picker->build, input] { return build(input); });
  // Two ways to end here: the page was destroyed while the picker was open, or the picker closed
  // without giving a template.
  if (!self || !picked.canConvert<FormTemplate>()) co_return;
  const FormTemplate tpl = picked.value<FormTemplate>();
  // Looked up after the picker closes, since drafts may have come or gone while it was open.
  const std::optional<FormSubmission> draft = cubit_->state().draftFor(tpl.code);
  if (!draft) {
    co_await start(tpl);
    co_return;
  }
  const bool persian = fa();
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("patientForms:draftQuestion"), QString(),
      pickText(
          persian, u"A draft of this form is already started for this patient.",
          u"پیش‌نویسی از این فرم برای این بیمار از قبل شروع شده است."),
      {{pickText(persian, u"Start a new copy", u"شروع نسخهٔ تازه"), QStringLiteral("patientForms:newCopy")},
       {pickText(persian, u"Continue draft", u"ادامهٔ پیش‌نویس"),
        QStringLiteral("patientForms:continue")}});
  // The answer is the option's position: 0 starts a new copy, 1 continues the draft. No answer
  // does neither.
  if (!self || !answer) co_return;
  if (*answer == 1) co_await resume(*draft);
  else co_await start(tpl);
}

// Unlike newForm(), this resumes an existing draft without asking; the card's chip already says
// "Continue draft".
QCoro::Task<> PatientFormsPage::startSuggested(FormTemplate tpl) {
  if (const std::optional<FormSubmission> draft = cubit_->state().draftFor(tpl.code)) {
    co_await resume(*draft);
    co_return;
  }
  co_await start(std::move(tpl));
}

QCoro::Task<> PatientFormsPage::start(FormTemplate tpl) {
  QPointer<PatientFormsPage> self(this);
  const FormSubmission fresh = co_await newFormFor(deps_.prefill, patientId_, std::move(tpl));
  // Filling in the known values may take a while, and fill() uses the page to find the router.
  if (!self) co_return;
  co_await fill(fresh, false, std::nullopt);
}

// Brings the draft onto the template as it stands now, or passes no template if the clinic's
// active ones no longer include it. The untouched draft goes along as `stored`, beside the
// refreshed copy.
QCoro::Task<> PatientFormsPage::resume(FormSubmission submission) {
  const DraftRefresh refresh = refreshDraft(submission, cubit_->state().templateFor(submission.templateCode));
  co_await fill(refresh.submission, refresh.fieldsChanged, submission);
}

QCoro::Task<> PatientFormsPage::fill(FormSubmission submission, bool templateUpdated,
                                     std::optional<FormSubmission> stored) {
  Router* router = RouterView::of(this);
  if (!router || !deps_.fill || !deps_.fill->build) co_return;
  FormFillRequest request;
  request.templateUpdated = templateUpdated;
  request.stored = std::move(stored);
  // The template as it is when the page asks, not as it was when it opened.
  request.currentTemplate = [cubit = QPointer<PatientFormsCubit>(cubit_), code = submission.templateCode] {
    // The pointer is guarded because the cubit is deleted with this page; without it the answer is
    // no template.
    return cubit ? cubit->state().templateFor(code) : std::nullopt;
  };
  // Must stay below the lambda above, which copies templateCode out of the submission before it is
  // moved away.
  request.submission = std::move(submission);
  // The lists follow through the watched reads; the result is not needed.
  co_await router->pushPage([build = deps_.fill->build, request] { return build(request); });
}

// Hands over two steps, the delete and its undo. They hold the id and a guarded cubit pointer
// instead of the page, and do nothing once the cubit is gone. Whether the form is signed is passed
// too, as it bears on the right to delete.
QCoro::Task<> PatientFormsPage::remove(FormSubmission submission) {
  QPointer<PatientFormsCubit> guard(cubit_);
  const QString id = submission.id;
  co_await RecordDelete::run(
      this,
      [guard, id]() -> QCoro::Task<> {
        if (guard) co_await guard->remove(id);
      },
      [guard, id]() -> QCoro::Task<> {
        if (guard) co_await guard->restore(id);
      },
      signedForm(submission));
}

// Defined here because the conversion to the base class needs the full type of CardListView, which
// the header only declares.
RecordListView* PatientFormsPage::list() const { return list_; }

}  // namespace qiv
