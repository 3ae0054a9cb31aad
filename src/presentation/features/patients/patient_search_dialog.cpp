/*
 * Lets the user find one patient by typing and hands the choice back through a coroutine. A change
 * of the text goes to search, which gives it a number and starts searchNow; that awaits the source
 * and shows the result only while its number is still the latest. choose keeps a copy of the
 * activated record and closes the dialog, after which pick reads that copy. The list and the
 * spinner are pages of one stack, and setLoading relies on the list being added first.
 */
#include "presentation/features/patients/patient_search_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/patient_repository.h"
#include "domain/patients/phone_display.h"
#include "presentation/features/patients/patient_row_delegate.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/spinner.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {}  // namespace

// The repository is captured by reference, so it must outlive the dialog and the searches started
// from it.
PatientSearchDialog::PatientSearchDialog(PatientRepository& patients, std::optional<QString> excludeId, QWidget* parent)
    : PatientSearchDialog([&patients](QString query, qsizetype limit) { return patients.searchPatients(query, limit); },
                          std::move(excludeId), parent) {}

PatientSearchDialog::PatientSearchDialog(Search source, std::optional<QString> excludeId, QWidget* parent)
    : QDialog(parent),
      search_(std::move(source)),
      excludeId_(std::move(excludeId)),
      model_([](const Patient& p) { return p.id; },
             [this](const Patient& p) {
               // A blank phone gives an empty subtitle, and trimming the joined name removes the
               // space left when one half is missing.
               const QString phone = p.phoneNumber.value_or(QString()).trimmed();
               // In the screen's digits, as every list of patients shows a phone.
               return RecordRow{.title = (p.firstName + u' ' + p.lastName).trimmed(),
                                .titleIsName = true,
                                .subtitle = phone.isEmpty()
                                                ? QString()
                                                : ClinicConfig::instance().isolatedPhone(phone, AppDate::isFa(this))};
             },
             this) {
  // Qt does not pass a locale or layout direction on to a child that is a window, so both are
  // copied here, before the parts that depend on them are built.
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  setObjectName(QStringLiteral("patientSearchDialog"));
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(8);

  text_ = new TextEditingController(QString(), this);
  AppTextFieldOptions options;
  options.prefixIcon = appIcon(AppIconKind::search, OrvaneThemeX::mc(this).inkMuted);
  options.onChanged = [this](const QString& text) { search(text); };
  field_ = new AppTextField(text_, options);
  column->addWidget(field_);

  auto* body = new QWidget;
  // A fixed size keeps the dialog still while list and spinner change places. The 8 is the
  // column's spacing: field, gap and body make 420 together, so a field 48 high leaves 364.
  body->setFixedSize(360, 420 - field_->sizeHint().height() - 8);
  stack_ = new QStackedLayout(body);
  list_ = new RecordListView;
  list_->setModel(&model_);
  // No chevron and no chips here. The list is made the delegate's parent because setItemDelegate
  // does not take ownership.
  list_->setItemDelegate(new PatientRowDelegate(20, false, {}, list_));
  connect(list_, &RecordListView::recordActivated, this, &PatientSearchDialog::choose);
  stack_->addWidget(list_);
  auto* spinnerBox = new QWidget;
  auto* spinnerLayout = new QVBoxLayout(spinnerBox);
  spinnerLayout->addWidget(new Spinner(32, 3), 0, Qt::AlignCenter);
  stack_->addWidget(spinnerBox);
  column->addWidget(body, 1);

  auto* buttons = new QDialogButtonBox;
  cancel_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  retranslate();
  field_->editor()->setFocus();
}

void PatientSearchDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (cancel_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void PatientSearchDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  // The qualifier is needed because the class's own pick hides the free function.
  setWindowTitle(qiv::pick(fa, "Please select a patient.", QStringLiteral("لطفاً یک بیمار انتخاب کنید.")));
  field_->setHint(qiv::pick(fa, "Search by name, phone or file number…",
                            QStringLiteral("جست‌وجو با نام، تلفن یا شماره پرونده…")));
  cancel_->setText(qiv::pick(fa, "Cancel", QStringLiteral("انصراف")));
}

QCoro::Task<std::optional<Patient>> PatientSearchDialog::pick(QWidget* parent, PatientRepository& patients,
                                                              std::optional<QString> excludeId) {
  // The parent may destroy the dialog during the wait; the guarded pointer then turns null and the
  // answer is none.
  QPointer<PatientSearchDialog> dialog = new PatientSearchDialog(patients, std::move(excludeId), parent);
  dialog->open();
  co_await dialogEnd(dialog);
  if (!dialog) co_return std::nullopt;
  // Copied out before the dialog is let go; it is still empty when the user cancelled.
  std::optional<Patient> chosen = dialog->chosen_;
  dialog->deleteLater();
  co_return chosen;
}

void PatientSearchDialog::setLoading(bool loading) {
  loading_ = loading;
  stack_->setCurrentIndex(loading ? 1 : 0);
}

void PatientSearchDialog::search(const QString& text) {
  // The number goes up for an empty text as well, which is what makes a search still running out
  // of date.
  const quint64 sequence = ++sequence_;
  const QString query = text.trimmed();
  if (query.isEmpty()) {
    // A search still running is dropped by its number, so its spinner goes too.
    model_.setRecords({});
    setLoading(false);
    return;
  }
  setLoading(true);
  startDetached(searchNow(query, sequence), QStringLiteral("PatientSearch"), QStringLiteral("search patients"));
}

// Both arguments are taken by value because the coroutine outlives the call: a reference to the
// caller's local query would dangle after the first suspension.
QCoro::Task<> PatientSearchDialog::searchNow(QString query, quint64 sequence) {
  QPointer<PatientSearchDialog> self(this);
  QList<Patient> found;
  bool failed = false;
  try {
    // One more than shown, so that leaving out the edited patient still fills the list.
    found = co_await search_(query, kMaxResults + (excludeId_ ? 1 : 0));
  } catch (...) {
    failed = true;  // the previous results stay, with no message
  }
  // `self` has to be tested first, as the dialog may be gone after the wait. If "al" was search 4
  // and "ali" is search 5, a late answer to 4 stops here and leaves the spinner to 5.
  if (!self || self->sequence_ != sequence || !self->isVisible()) co_return;
  if (!failed) {
    QList<Patient> shown;
    for (Patient& p : found) {
      // The excluded patient is skipped before the limit is checked, so it takes no place in the
      // list. If it was not among the results, the one extra record is dropped by the next line.
      if (excludeId_ && p.id == *excludeId_) continue;
      if (shown.size() == kMaxResults) break;
      shown.append(std::move(p));
    }
    model_.setRecords(std::move(shown));
  }
  // Reached after a failure too, so the spinner goes and the earlier results come back into view.
  setLoading(false);
  Q_EMIT resultsShown();
}

void PatientSearchDialog::choose(const QString& id) {
  const Patient* p = model_.record(id);
  // An id the model no longer holds is ignored and the dialog stays open.
  if (!p) return;
  // Stored before accept(), since pick reads it as soon as the dialog has ended.
  chosen_ = *p;
  accept();
}

}  // namespace qiv
