/*
 * Lets the user find a patient and moves on to a location made from the patient's id. Typing
 * stores the text and restarts a timer, whose timeout starts load(); Enter goes through submit(),
 * which awaits the same load(). Results reach the screen through showList(), which sets the model
 * and the visible layer of the stack. Loads may overlap, so each takes a number from generation_
 * and a result is shown just when its number is still the newest.
 */
#include "presentation/features/ai/ai_patient_picker_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/patient_status/patient_status_menu.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kPickerTag = QStringLiteral("AiPatientPicker");
constexpr int kOpeningListSize = 30;

// Trimming the joined name drops the space left by an empty part: an empty first name with "Sara"
// gives " Sara", then "Sara". The second line stays empty without a phone number, and a status
// label is set just for archived patients and non-patients.
RecordRow pickerRow(const Patient& p, bool persian) {
  RecordRow row;
  row.title = (p.firstName + u' ' + p.lastName).trimmed();
  row.titleIsName = true;
  if (p.phoneNumber && !p.phoneNumber->trimmed().isEmpty()) {
    const QString phone = ClinicConfig::instance().isolatedPhone(*p.phoneNumber);
    row.subtitle = persian ? faDigits(phone) : phone;
  }
  if (p.status == u"archived" || p.status == PatientStatus::nonPatient)
    row.trailing = patientStatusLabel(persian, p.status);
  row.icon = AppIconKind::person;
  return row;
}

}  // namespace

// Two passes keep the given order inside each group: archived A, active B, inactive C becomes B,
// C, A. The two conditions exclude each other, so no entry is taken twice. The second pass merely
// fills places left by the first; with 30 or more active and inactive patients it adds nothing.
QList<Patient> aiPickerOpeningList(const QList<Patient>& patients) {
  QList<Patient> out;
  for (const Patient& p : patients)
    if (out.size() < kOpeningListSize && (p.status == u"active" || p.status == u"inactive")) out << p;
  for (const Patient& p : patients)
    if (out.size() < kOpeningListSize && p.status != u"active" && p.status != u"inactive") out << p;
  return out;
}

AiPatientPickerPage::AiPatientPickerPage(QString title, QString titleFa,
                                         std::function<QString(const QString&)> routeFor, Deps deps, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      titleFa_(std::move(titleFa)),
      routeFor_(std::move(routeFor)),
      deps_(std::move(deps)) {
  setObjectName(QStringLiteral("ai-patient-picker"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 8, 16, 16);
  const DetailPageBar bar = addDetailPageBar(this, root, QStringLiteral("/home"));
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  heading_->setElided(true);
  heading_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  back_ = bar.back;
  back_->setIconKind(AppIconKind::chevronLeft);
  bar.row->insertWidget(1, heading_, 1);
  auto* centre = new QHBoxLayout;
  auto* column = new QWidget;
  column->setMaximumWidth(680);
  auto* content = new QVBoxLayout(column);
  content->setContentsMargins(0, 8, 0, 0);
  content->setSpacing(12);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("ai-picker-search"));
  search_->setClearButtonEnabled(true);
  search_->addAction(appIcon(AppIconKind::search, OrvaneThemeX::mc(this).inkMuted), QLineEdit::LeadingPosition);
  content->addWidget(search_);
  // The order of the addWidget() calls on this stack is a contract: 0 is the spinner, 1 the empty
  // state, 2 the list. load() and showList() select the layers by these numbers.
  stack_ = new QStackedLayout;
  auto* spinnerBox = new QWidget;
  auto* spinnerLayout = new QVBoxLayout(spinnerBox);
  spinner_ = new Spinner(28);
  spinnerLayout->addWidget(spinner_, 0, Qt::AlignHCenter | Qt::AlignTop);
  spinnerLayout->addStretch(1);
  stack_->addWidget(spinnerBox);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::noResults);
  stack_->addWidget(empty_);
  // The row builder asks for the language each time it runs instead of capturing it, so refreshing
  // the rows in relabel() is enough after a language change.
  model_ = new RecordListModel<Patient>([](const Patient& p) { return p.id; },
                                        [this](const Patient& p) { return pickerRow(p, AppDate::isFa(this)); }, this);
  list_ = new RecordListView;
  list_->setObjectName(QStringLiteral("ai-picker-list"));
  list_->setSpacing(6);
  list_->setModel(model_);
  list_->setOpensOnClick(true);
  connect(list_, &RecordListView::recordActivated, this, &AiPatientPickerPage::choose);
  stack_->addWidget(list_);
  content->addLayout(stack_, 1);
  centre->addStretch(0);
  centre->addWidget(column, 1);
  centre->addStretch(0);
  root->addLayout(centre, 1);

  // Each keystroke restarts the countdown. Two letters typed 100 ms apart lead to one search, 250
  // ms after the second.
  timer_.setSingleShot(true);
  timer_.setInterval(kTypingPauseMs);
  connect(&timer_, &QTimer::timeout, this,
          [this] { startDetached(load(pendingQuery_), kPickerTag, QStringLiteral("patient search")); });
  // textEdited is sent for the user's edits and not for setText(), so filling the field from code
  // starts no search.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    pendingQuery_ = text;
    timer_.start();
  });
  connect(search_, &QLineEdit::returnPressed, this,
          [this] { startDetached(submit(search_->text()), kPickerTag, QStringLiteral("patient search")); });
  // Comes after all widgets and the model are made, because relabel() uses them unchecked. The
  // first load, with an empty query, then fetches the opening list.
  relabel();
  startDetached(load(QString()), kPickerTag, QStringLiteral("patient list"));
}

AiPatientPickerPage::~AiPatientPickerPage() { timer_.stop(); }

void AiPatientPickerPage::relabel() {
  const bool persian = AppDate::isFa(this);
  showPageTitle(this, heading_, persian ? titleFa_ : title_);
  back_->setText(pick(persian, u"Back", u"بازگشت"));
  search_->setPlaceholderText(
      pick(persian, u"Search patients by name", u"جست‌وجوی بیمار بر اساس نام"));
  empty_->setTitle(pick(persian, u"No matching patients", u"بیمار منطبقی یافت نشد"));
  empty_->setMessage(pick(persian, u"Try a different name or spelling.", u"نام یا املای دیگری را امتحان کنید."));
  model_->refreshRows();
}

void AiPatientPickerPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

// Runs whenever the page is shown, so the field has the focus again when the user comes back to
// the picker.
void AiPatientPickerPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  search_->setFocus();
}

// A blank query gives the opening list, other text a repository search; without a repository, or
// when the call throws a std::exception, the result is an empty list and the empty state appears.
// The query is taken by value because the coroutine outlives the caller's string.
QCoro::Task<> AiPatientPickerPage::load(QString query) {
  QPointer<AiPatientPickerPage> self(this);
  // Suppose the opening load has number 1 and a search number 2. If 1 finishes last, it finds
  // generation_ at 2 and leaves the search's result alone.
  const int mine = ++generation_;
  loading_ = true;
  stack_->setCurrentIndex(0);
  QList<Patient> found;
  try {
    if (deps_.patients) {
      const QString trimmed = query.trimmed();
      found = trimmed.isEmpty() ? aiPickerOpeningList(co_await deps_.patients->getAllPatients())
                                : co_await deps_.patients->searchPatients(trimmed);
    }
  } catch (const std::exception&) {
    found.clear();
  }
  // Gone, or a newer search started meanwhile: only the newest one shows.
  if (!self || mine != generation_) co_return;
  showList(found);
}

// Updates shown_ and loading_ together, which submit() relies on when it reads both after its
// load.
void AiPatientPickerPage::showList(const QList<Patient>& patients) {
  shown_ = patients;
  loading_ = false;
  model_->setRecords(patients);
  stack_->setCurrentIndex(patients.isEmpty() ? 1 : 2);
}

QCoro::Task<> AiPatientPickerPage::submit(QString query) {
  QPointer<AiPatientPickerPage> self(this);
  // Cancels the search waiting for the typing pause; otherwise it would run again after this one.
  timer_.stop();
  co_await load(query);
  // loading_ is still true here when a newer search overtook this one. shown_ then belongs to an
  // earlier query, and opening its single entry could pick the wrong patient.
  if (!self || loading_) co_return;
  // Holds for a blank query too: if the opening list has one patient, Enter opens that patient.
  if (shown_.size() == 1) choose(shown_.first().id);
}

// Reached from a click in the list and from submit(). A given open callback takes precedence over
// the router; without routeFor_ there is no location and nothing happens.
void AiPatientPickerPage::choose(const QString& patientId) {
  if (!routeFor_) return;
  const QString location = routeFor_(patientId);
  if (deps_.open) {
    deps_.open(location);
    return;
  }
  // Pushed, so Back returns to the picker.
  if (Router* router = RouterView::of(this))
    startDetached(
        [](QPointer<Router> r, QString to) -> QCoro::Task<> {
          if (r) co_await r->push(to);
        }(router, location),
        kPickerTag, QStringLiteral("open the chosen patient"));
}

}  // namespace qiv
