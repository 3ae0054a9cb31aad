#include "presentation/features/forms/patient_forms_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/session/clinic_config.h"
#include "domain/forms/form_answer_format.h"
#include "domain/forms/form_filling.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/patient_forms.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/form_fill_page.h"
#include "presentation/features/forms/form_picker_page.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/floating_button.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kPatientFormsTag = QStringLiteral("PatientForms");
const QString kFormsCapability = QStringLiteral("patientRecordsWrite");

bool signedForm(const FormSubmission& s) { return s.status == u"completed"; }

QLabel* avatarLabel() {
  auto* badge = new QLabel;
  badge->setFixedSize(36, 36);
  badge->setAlignment(Qt::AlignCenter);
  return badge;
}

void paintAvatar(QLabel* badge, AppIconKind icon, const QColor& ink, const QColor& fill) {
  badge->setPixmap(appIconPixmap(icon, 20, ink, badge->devicePixelRatioF()));
  badge->setStyleSheet(QStringLiteral("border-radius: 18px; background: %1;").arg(fill.name()));
}

}  // namespace

PatientFormsPage::PatientFormsPage(QString patientId, PatientFormsDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      deps_(std::move(deps)),
      cubit_(new PatientFormsCubit(deps_.consents, deps_.intakes, patientId_, deps_.submissions, deps_.templates, this)) {
  setObjectName(QStringLiteral("patientFormsPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_);
  root->addWidget(header_);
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

  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(24, 12, 24, 88);  // room for the floating button
  auto* list = new QWidget;
  list->setMaximumWidth(1080);
  auto* sections = new QVBoxLayout(list);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(20);
  suggested_ = makeSection(sections);
  drafts_ = makeSection(sections);
  signed_ = makeSection(sections);
  auto* centred = new QHBoxLayout;
  centred->addWidget(list, 1);
  column->addLayout(centred);
  column->addStretch(1);
  scroller->setWidget(holder);
  area_->addWidget(scroller);
  root->addWidget(area_, 1);

  new_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(),
                          [this] { startDetached(newForm(), kPatientFormsTag, QStringLiteral("new form")); },
                          AppIconKind::add, this);
  new_->setObjectName(QStringLiteral("patientForms:new"));

  connect(cubit_, &PatientFormsCubit::stateChanged, this, [this] { render(); });
  if (deps_.permissions) connect(deps_.permissions, &Permissions::revisionChanged, this, [this] { render(); });
  cubit_->start();
  relabel();
}

PatientFormsPage::~PatientFormsPage() { cubit_->close(); }

bool PatientFormsPage::fa() const { return AppDate::isFa(this); }

bool PatientFormsPage::loading() const { return area_->currentIndex() == 0; }

bool PatientFormsPage::showsEmpty() const { return area_->currentWidget() == empty_; }

QStringList PatientFormsPage::shownRows() const { return area_->currentIndex() == 2 ? order_ : QStringList(); }

ListRow* PatientFormsPage::rowOf(const QString& key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? nullptr : it->row;
}

OrvaneButton* PatientFormsPage::deleteButtonOf(const QString& id) const {
  for (const QString& prefix : {QStringLiteral("draft:"), QStringLiteral("signed:")}) {
    const auto it = rows_.find(prefix + id);
    if (it != rows_.end() && it->remove && !it->remove->isHidden()) return it->remove;
  }
  return nullptr;
}

PatientFormsPage::Section PatientFormsPage::makeSection(QVBoxLayout* into) {
  Section s;
  s.box = new QWidget;
  s.rows = new QVBoxLayout(s.box);
  s.rows->setContentsMargins(0, 0, 0, 0);
  s.rows->setSpacing(8);
  s.title = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  s.subtitle = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  s.subtitle->setWordWrap(true);
  s.rows->addWidget(s.title);
  s.rows->addWidget(s.subtitle);
  into->addWidget(s.box);
  return s;
}

void PatientFormsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

bool PatientFormsPage::event(QEvent* event) {
  if (event->type() == StaffNamesScope::changeEventType()) {
    render();
    return true;
  }
  return QWidget::event(event);
}

void PatientFormsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(new_);
}

void PatientFormsPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  header_->setTitle(pickText(persian, u"Forms", u"فرم‌ها"));
  new_->setText(pickText(persian, u"New form", u"فرم جدید"));
  empty_->setTitle(pickText(persian, u"No forms filled yet.", u"هنوز فرمی پر نشده است."));
  empty_->setMessage(pickText(persian, u"Admission, agreements and consent forms you fill for this patient appear here.",
                              u"فرم‌های پذیرش، توافق و رضایت که برای این بیمار پر می‌کنید اینجا می‌آید."));
  empty_->setActionLabel(pickText(persian, u"New form", u"فرم جدید"));
  suggested_.title->setText(pickText(persian, u"Suggested for this patient", u"پیشنهاد برای این بیمار"));
  suggested_.subtitle->setText(pickText(persian, u"Recommended forms this patient hasn't signed yet.",
                                        u"فرم‌های پیشنهادی که این بیمار هنوز امضا نکرده است."));
  drafts_.title->setText(pickText(persian, u"Drafts", u"پیش‌نویس‌ها"));
  drafts_.subtitle->hide();
  signed_.title->setText(pickText(persian, u"Signed", u"امضاشده"));
  signed_.subtitle->hide();
  placeFloatingButton(new_);
  render();
}

PatientFormsPage::Row& PatientFormsPage::rowFor(const QString& key, bool suggested) {
  auto it = rows_.find(key);
  if (it != rows_.end()) return *it;
  Row row;
  row.row = new ListRow;
  row.row->setObjectName(key);
  row.row->setTappable(true);
  row.row->setLeading(row.badge = avatarLabel());
  connect(row.row, &ListRow::tapped, this, [this, key] { tap(key); });
  if (!suggested) {
    row.remove = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, AppIconKind::deleteOutline);
    row.remove->setLabelColor(OrvaneThemeX::mc(this).danger);
    const QString id = key.section(u':', 1);
    row.remove->setAction([this, id] {
      for (const FormSubmission& s : cubit_->state().submissions)
        if (s.id == id) startDetached(remove(s), kPatientFormsTag, QStringLiteral("delete a form"));
    });
    row.row->setTrailing(row.remove);
  }
  row.card = new AppCard(row.row, {4, 4, 4, 4});
  return *rows_.insert(key, row);
}

void PatientFormsPage::fillSuggested(Row& row, const FormTemplate& tpl, bool hasDraft) {
  const bool persian = fa();
  const OrvaneColors c = OrvaneThemeX::mc(this);
  row.card->setBackground(c.brandTint);
  paintAvatar(static_cast<QLabel*>(row.badge), AppIconKind::factCheck, c.onBrand, c.brand);
  row.row->setTitle(persian ? tpl.titleFa : tpl.titleEn);
  row.row->setSubtitle(persian ? tpl.descriptionFa : tpl.descriptionEn);
  // The end is made anew only when what it shows changes (the row owns it).
  const QString kind = QStringLiteral("%1-%2").arg(hasDraft ? u"draft" : u"arrow").arg(persian ? u"fa" : u"en");
  if (row.row->property("endKind").toString() == kind) return;
  row.row->setProperty("endKind", kind);
  QWidget* end = nullptr;
  if (hasDraft) {
    end = new StatusChip(pickText(persian, u"Continue draft", u"ادامهٔ پیش‌نویس"), c.brand);
  } else {
    auto* arrow = new QLabel;
    arrow->setPixmap(appIconPixmap(persian ? AppIconKind::chevronLeft : AppIconKind::chevronRight, 20, c.inkMuted));
    end = arrow;
  }
  end->setObjectName(QStringLiteral("patientForms:end"));
  row.row->setTrailing(end);
}

void PatientFormsPage::fillSubmission(Row& row, const FormSubmission& s) {
  const bool persian = fa();
  const bool isSigned = signedForm(s);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  paintAvatar(static_cast<QLabel*>(row.badge), isSigned ? AppIconKind::checkCircle : AppIconKind::factCheck,
              isSigned ? c.brandDeep : c.inkMuted, isSigned ? c.brandTint : c.surfaceSunken);
  row.row->setTitle(persian ? s.titleFa : s.titleEn);
  const DateTime when = isSigned && s.signedAt ? *s.signedAt : s.createdAt;
  QString subtitle = joinParts({isSigned ? pickText(persian, u"Signed", u"امضاشده") : pickText(persian, u"Draft", u"پیش‌نویس"),
                                AppDate::formatAt(this, when), StaffByContext::staffBy(this, s.createdBy)},
                               persian);
  const auto render = [persian](const FormFieldDef& f, const Json& answer) {
    return formatFormAnswer(
        f, answer, persian, [persian](const DateTime& d) { return AppDate::formatFor(d, persian); },
        [persian](double amount) { return ClinicConfig::instance().isolatedMoney(persian, amount); });
  };
  const QString summary = summarizeAnswers(s.fields, s.answers, persian, render);
  if (!summary.isEmpty()) subtitle += u'\n' + summary;
  row.row->setSubtitle(subtitle);
  row.remove->setToolTip(pickText(persian, u"Delete", u"حذف"));
  row.remove->setAccessibleName(pickText(persian, u"Delete", u"حذف"));
  // The records right; a signed form also the clinic settings right.
  row.remove->setVisible(RecordDelete::allowed(kFormsCapability, isSigned));
}

void PatientFormsPage::render() {
  const PatientFormsState& state = cubit_->state();
  new_->setVisible(!state.loading);
  new_->raise();
  if (state.loading) {
    area_->setCurrentIndex(0);
    return;
  }
  const QList<FormTemplate> outstanding = state.outstanding();
  if (state.submissions.isEmpty() && outstanding.isEmpty()) {
    area_->setCurrentIndex(1);
    new_->hide();  // the empty panel holds the action
    order_.clear();
    return;
  }
  area_->setCurrentIndex(2);
  QStringList keys;
  const auto place = [this, &keys](Section& section, const QString& key, int index) {
    keys << key;
    QWidget* card = rows_[key].card;
    const int at = 2 + index;  // after the title and subtitle
    if (section.rows->indexOf(card) != at) {
      section.rows->removeWidget(card);
      section.rows->insertWidget(at, card);
    }
  };
  for (int i = 0; i < outstanding.size(); ++i) {
    const FormTemplate& t = outstanding[i];
    const QString key = QStringLiteral("suggested:") + t.code;
    fillSuggested(rowFor(key, true), t, state.draftFor(t.code).has_value());
    place(suggested_, key, i);
  }
  const QList<FormSubmission> drafts = state.drafts();
  for (int i = 0; i < drafts.size(); ++i) {
    const QString key = QStringLiteral("draft:") + drafts[i].id;
    fillSubmission(rowFor(key, false), drafts[i]);
    place(drafts_, key, i);
  }
  const QList<FormSubmission> done = state.completed();
  for (int i = 0; i < done.size(); ++i) {
    const QString key = QStringLiteral("signed:") + done[i].id;
    fillSubmission(rowFor(key, false), done[i]);
    place(signed_, key, i);
  }
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (keys.contains(it.key())) {
      ++it;
      continue;
    }
    it->card->hide();
    it->card->deleteLater();
    it = rows_.erase(it);
  }
  suggested_.box->setVisible(!outstanding.isEmpty());
  drafts_.box->setVisible(!drafts.isEmpty());
  signed_.box->setVisible(!done.isEmpty());
  order_ = keys;
}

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
      if (router && deps_.view)
        startDetached(router->pushPage([view = deps_.view, s] { return view(s); }), kPatientFormsTag,
                      QStringLiteral("view a form"));
    } else {
      startDetached(resume(s), kPatientFormsTag, QStringLiteral("resume a draft"));
    }
    return;
  }
}

QCoro::Task<> PatientFormsPage::newForm() {
  QPointer<PatientFormsPage> self(this);
  Router* router = RouterView::of(this);
  if (!router || !deps_.picker || !deps_.picker->build) co_return;
  const PatientFormsState& state = cubit_->state();
  FormPickerInput input;
  input.templates = state.templates;
  input.outstanding = state.outstanding();
  for (const FormSubmission& d : state.drafts()) input.draftCodes.insert(d.templateCode);
  const QVariant picked = co_await router->pushPage([build = deps_.picker->build, input] { return build(input); });
  if (!self || !picked.canConvert<FormTemplate>()) co_return;
  const FormTemplate tpl = picked.value<FormTemplate>();
  const std::optional<FormSubmission> draft = cubit_->state().draftFor(tpl.code);
  if (!draft) {
    co_await start(tpl);
    co_return;
  }
  const bool persian = fa();
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("patientForms:draftQuestion"), QString(),
      pickText(persian, u"A draft of this form is already started for this patient.",
               u"پیش‌نویسی از این فرم برای این بیمار از قبل شروع شده است."),
      {{pickText(persian, u"Start a new copy", u"شروع نسخهٔ تازه"), QStringLiteral("patientForms:newCopy")},
       {pickText(persian, u"Continue draft", u"ادامهٔ پیش‌نویس"), QStringLiteral("patientForms:continue")}});
  if (!self || !answer) co_return;
  if (*answer == 1) co_await resume(*draft);
  else co_await start(tpl);
}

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
  if (!self) co_return;
  co_await fill(fresh, false);
}

QCoro::Task<> PatientFormsPage::resume(FormSubmission submission) {
  const DraftRefresh refresh = refreshDraft(submission, cubit_->state().templateFor(submission.templateCode));
  co_await fill(refresh.submission, refresh.fieldsChanged);
}

QCoro::Task<> PatientFormsPage::fill(FormSubmission submission, bool templateUpdated) {
  Router* router = RouterView::of(this);
  if (!router || !deps_.fill || !deps_.fill->build) co_return;
  FormFillRequest request;
  request.templateUpdated = templateUpdated;
  // The template as it is when the page asks, not as it was when it opened.
  request.currentTemplate = [cubit = QPointer<PatientFormsCubit>(cubit_), code = submission.templateCode] {
    return cubit ? cubit->state().templateFor(code) : std::nullopt;
  };
  request.submission = std::move(submission);
  // The lists follow through the watched reads; the result is not needed.
  co_await router->pushPage([build = deps_.fill->build, request] { return build(request); });
}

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

}  // namespace qiv
