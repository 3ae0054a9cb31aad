/*
 * Lets the booking form choose a patient: a field shows the current choice, and a searchable sheet
 * opened from it answers the new one. Pressing the field's button starts a detached coroutine that
 * awaits the sheet, stores the id and emits changed. The sheet reads matching patients page by
 * page from an OfferedPatients, starting over with each search text, and its list model serves
 * those rows straight from the sheet's own members. The field keeps the OfferedPatients between
 * openings and drops it when the patient list or the kept patient changes. A kept patient is one
 * that may be shown although it is archived, deleted or has no record here.
 */
#include "presentation/features/calendar/booking_patient_picker.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/bookable_patients.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_row_delegate.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {
QString fullName(const Patient& p) { return p.firstName + u' ' + p.lastName; }
bool listed(const QList<Patient>& patients, const QString& id) {
  for (const Patient& p : patients)
    if (p.id == id) return true;
  return false;
}
}  // namespace

// Deletion is tested first and outranks the status: a deleted patient who was also archived reads
// "Deleted". The status is normalized before it is compared, and nullopt means there is nothing to
// note.
std::optional<QString> notBookableReason(bool fa, const Patient& patient, bool deleted) {
  if (deleted) return qiv::pick(fa, u"Deleted", u"حذف‌شده");
  const QString status = PatientStatus::normalize(patient.status);
  if (status == PatientStatus::archived) return qiv::pick(fa, u"Archived", u"بایگانی‌شده");
  if (status == PatientStatus::nonPatient) return qiv::pick(fa, u"Non-patient", u"غیربیمار");
  return std::nullopt;
}

QString patientNotSyncedText(bool fa) {
  return qiv::pick(fa, u"Patient not synced to this device yet", u"اطلاعات این بیمار هنوز به این دستگاه نرسیده است");
}

// Rows in the app's list look: a name runs in its own writing direction
// whatever the interface's, its phone and any reason on the line under it.
class BookingPatientSheet::Model : public QAbstractListModel {
 public:
  explicit Model(BookingPatientSheet* sheet) : QAbstractListModel(sheet), sheet_(sheet) {}
  // The list is flat, so a valid parent, which would be a row, has no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(sheet_->rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= sheet_->rows_.size()) return {};
    const Row& r = sheet_->rows_[index.row()];
    switch (role) {
      case Qt::DisplayRole: return r.title;
      // Screen readers get the title and subtitles as one comma-separated phrase, while the
      // painted subtitle line joins its parts with a dot.
      case Qt::AccessibleTextRole:
        return r.subtitles.isEmpty() ? r.title
                                     : r.title + QStringLiteral(", ") + r.subtitles.join(QStringLiteral(", "));
      case Qt::UserRole: return r.id;
      case RecordListModelBase::TitleIsNameRole: return r.titleIsName;
      case RecordListModelBase::SubtitleRole: return r.subtitles.join(QStringLiteral(" · "));
      case RecordListModelBase::IconRole: return int(r.selected ? AppIconKind::check : AppIconKind::person);
      default: return {};
    }
  }
  // Tells only that some offered patients have not been looked at yet, not that one of them
  // matches the search. fetchMore may therefore find nothing to add.
  bool canFetchMore(const QModelIndex& parent) const override {
    return !parent.isValid() && sheet_->next_ < sheet_->offered_->size();
  }
  void fetchMore(const QModelIndex& parent) override {
    if (!canFetchMore(parent)) return;
    // The page is read before the insert is announced, because beginInsertRows needs the exact row
    // range. With 51 rows held and 50 more read, it announces rows 51 to 100. nextPage has moved
    // next_ on even when the page is empty.
    QList<Row> more = sheet_->nextPage();
    if (more.isEmpty()) return;
    const int first = int(sheet_->rows_.size());
    beginInsertRows({}, first, first + int(more.size()) - 1);
    sheet_->rows_.append(std::move(more));
    endInsertRows();
  }
  // Tells the view to drop what it knows and ask again; refresh calls it once rows_ holds the new
  // rows.
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  BookingPatientSheet* sheet_;
};

BookingPatientSheet::BookingPatientSheet(QList<Patient> patients, std::optional<Patient> keep,
                                         std::optional<QString> keepId, std::optional<QString> selectedId,
                                         QWidget* parent, std::shared_ptr<const OfferedPatients> offered)
    : QDialog(parent),
      patients_(std::move(patients)),
      keepId_(std::move(keepId)),
      selectedId_(std::move(selectedId)),
      offered_(std::move(offered)) {
  setObjectName(QStringLiteral("booking-patient-sheet"));
  // A dialog is a window, and Qt does not hand a parent's locale or layout direction on to child
  // windows.
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  // The kept patient is resolved once per opening.
  if (keepId_) keep_ = BookablePatients::resolve(*keepId_, patients_, keep);
  // An id is kept but no record was found for it: refresh then shows a placeholder row in its
  // place.
  unsyncedKeep_ = keepId_ && !keep_;
  // Remembers whether the kept patient is in the list itself or was only handed in separately.
  // nextPage labels the second case as deleted.
  keepListed_ = keep_ && listed(patients_, keep_->id);
  // Built here only when the caller brought none; the field passes its own so that reopening does
  // not build it again.
  if (!offered_) offered_ = std::make_shared<const OfferedPatients>(patients_, keep_);
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("title"));
  heading_->setFont(OrvaneThemeX::font(this, &OrvaneText::title));
  column->addWidget(heading_);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("patient-search"));
  search_->addAction(appIcon(AppIconKind::search, OrvaneThemeX::of(this)->scheme().onSurfaceVariant),
                     QLineEdit::LeadingPosition);
  column->addWidget(search_);
  auto* stack = stack_ = new QStackedLayout();
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("patient-rows"));
  // Rows differ in height, since a patient with neither phone nor reason has no second line.
  list_->setUniformItemSizes(false);
  list_->setItemDelegate(new RecordRowDelegate(list_));
  model_ = new Model(this);
  list_->setModel(model_);
  empty_ = new QLabel(this);
  empty_->setObjectName(QStringLiteral("patient-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  stack->addWidget(list_);
  stack->addWidget(empty_);
  column->addLayout(stack, 1);
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
  connect(list_, &QListView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Takes 80 percent of the available height, capped at 720 below: 1000 pixels give 800 and so
  // 720, while 700 give 560. Without a screen the height is 600.
  const int height = screen ? int(screen->availableGeometry().height() * 0.8) : 600;
  resize(std::min(680, screen ? screen->availableGeometry().width() : 680), std::min(height, 720));
  setMaximumWidth(680);
  // Also fills the list for the first time through refresh, so it has to come after the widgets,
  // the model and the stack are made.
  retranslate();
  search_->setFocus();
}

// empty_ is the last widget the constructor makes, so testing it also covers the heading, the
// search box and the model that retranslate uses.
void BookingPatientSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The sheet takes its parent's language before its parts are made.
  if (empty_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void BookingPatientSheet::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(qiv::pick(fa, u"Select patient", u"انتخاب بیمار"));
  heading_->setText(windowTitle());
  search_->setPlaceholderText(qiv::pick(fa, u"Search patients", u"جست‌وجوی بیماران"));
  // The rows' reasons and the empty text are in the shown language too.
  refresh();
}

BookingPatientSheet::~BookingPatientSheet() = default;

// Starts the list over for the current search text and language. Rows loaded by scrolling are
// dropped, and reading begins again at the first offered patient.
void BookingPatientSheet::refresh() {
  const bool fa = AppDate::isFa(this);
  // Kept in a member so that pages fetched later on scrolling use the same text as the first page.
  query_ = search_->text();
  // A search of spaces alone counts as no search, so the placeholder row stays and the empty text
  // speaks of having no patients.
  const bool searching = !query_.trimmed().isEmpty();
  rows_.clear();
  next_ = 0;
  // The placeholder goes first and only while not searching, as it has no name to match. Its title
  // is a sentence, hence the false for titleIsName.
  if (unsyncedKeep_ && !searching)
    rows_.append({*keepId_, patientNotSyncedText(fa), {}, selectedId_ == keepId_, false});
  rows_.append(nextPage());
  model_->reset();
  empty_->setText(
      searching
          ? qiv::pick(fa, u"No patients match your search.",
                      u"بیماری با جست‌وجوی شما پیدا نشد.")
          : qiv::pick(
                fa, u"No patients to book yet. Add one under Patients first.",
                u"هنوز بیماری برای نوبت‌دهی ثبت نشده. ابتدا در بخش بیماران یک بیمار اضافه کنید."));
  // Decided after the placeholder and the first page are in, so the placeholder alone is enough to
  // show the list.
  stack_->setCurrentWidget(rows_.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
}

// Reads the next page and moves next_ on, but leaves rows_ alone: refresh and fetchMore append the
// result themselves, each with its own notice to the view.
QList<BookingPatientSheet::Row> BookingPatientSheet::nextPage() {
  const bool fa = AppDate::isFa(this);
  const PatientRosterPage page = offered_->page(query_, next_, kPageRows);
  next_ = page.next;
  QList<Row> rows;
  rows.reserve(qsizetype(page.rows.size()));
  for (const qsizetype place : page.rows) {
    // The page holds places within offered_, not patients, so they must be looked up in the same
    // object that gave the page.
    const Patient& p = offered_->at(place);
    Row row{p.id, fullName(p), {}, selectedId_ == p.id};
    // Only the kept patient is checked for a reason. If it is missing from the list it reads as
    // deleted, otherwise its status decides.
    if (keepId_ && p.id == *keepId_)
      if (auto reason = notBookableReason(fa, p, !keepListed_)) row.subtitles << *reason;
    if (p.phoneNumber && !p.phoneNumber->trimmed().isEmpty())
      row.subtitles << ClinicConfig::instance().isolatedPhone(*p.phoneNumber, fa);
    rows.append(std::move(row));
  }
  return rows;
}

// The range check covers an invalid index, whose row is -1. chosen_ is set before accept(), since
// accepting ends the wait in pick().
void BookingPatientSheet::choose(int row) {
  if (row < 0 || row >= rows_.size()) return;
  chosen_ = rows_[row].id;
  accept();
}

QCoro::Task<std::optional<QString>> BookingPatientSheet::pick(QWidget* context, QList<Patient> patients,
                                                              std::optional<Patient> keep,
                                                              std::optional<QString> keepId,
                                                              std::optional<QString> selectedId,
                                                              std::shared_ptr<const OfferedPatients> offered) {
  QPointer<BookingPatientSheet> sheet =
      new BookingPatientSheet(std::move(patients), std::move(keep), std::move(keepId), std::move(selectedId),
                              context->window(), std::move(offered));
  sheet->open();
  // The dialog's result is not needed: chosen_ is set only when a row is picked, so a dismissed
  // sheet answers none.
  co_await dialogEnd(sheet);
  if (!sheet) co_return std::nullopt;
  // Read before it goes: the choice lives on the sheet.
  const std::optional<QString> chosen = sheet->chosen();
  sheet->deleteLater();
  co_return chosen;
}

BookingPatientField::BookingPatientField(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("booking-patient-field"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  label_ = new QLabel(this);
  column->addWidget(label_);
  auto* button = new QPushButton(this);
  button->setObjectName(QStringLiteral("patient-button"));
  button->setMinimumHeight(40);
  auto* inner = new QHBoxLayout(button);
  inner->setContentsMargins(10, 0, 10, 0);
  text_ = new QLabel(button);
  text_->setObjectName(QStringLiteral("patient-text"));
  // The labels lie on top of the button; without this they would take the mouse presses meant for
  // it.
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  inner->addWidget(text_, 1);
  auto* arrow = new QLabel(button);
  arrow->setPixmap(appIconPixmap(AppIconKind::chevronDown, 16, palette().color(QPalette::WindowText)));
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  inner->addWidget(arrow);
  button_ = button;
  column->addWidget(button);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("patient-error"));
  error_->hide();
  column->addWidget(error_);
  connect(button, &QPushButton::clicked, this, &BookingPatientField::open);
  refresh();
}

// Comparing addresses is enough because patients_ holds a share of the data: whoever edits the
// other copy detaches to new memory first, so an equal address and size mean equal contents.
void BookingPatientField::setPatients(QList<Patient> patients) {
  // The form hands the same shared list again with each of its states: a
  // list that shares its data with the one held is the same list.
  if (patients.constData() != patients_.constData() || patients.size() != patients_.size()) offered_.reset();
  // Must follow the comparison above, which needs the list held until now.
  patients_ = std::move(patients);
  refresh();
}

// Unlike the list, the kept patient is compared by value, so handing in an equal record again
// keeps offered_.
void BookingPatientField::setKept(std::optional<QString> keptId, std::optional<Patient> kept) {
  if (keptId != keptId_ || kept != kept_) offered_.reset();
  keptId_ = std::move(keptId);
  kept_ = std::move(kept);
  refresh();
}

// Emits nothing and leaves the error alone, so the form can set the value without hearing its own
// change back.
void BookingPatientField::setValue(std::optional<QString> id) {
  value_ = std::move(id);
  refresh();
}

void BookingPatientField::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
  QPalette pal = error_->palette();
  pal.setColor(QPalette::WindowText, OrvaneThemeX::of(this)->scheme().error);
  error_->setPalette(pal);
}

// Gives nothing for a missing or empty id, and the not-synced text for an id without a record.
// Otherwise it is the name plus any reason, as in "Sara Karimi (Archived)". A patient found only
// through kept_ is not in patients_ and so reads as deleted.
QString BookingPatientField::shownText() const {
  const bool fa = AppDate::isFa(this);
  if (!value_ || value_->isEmpty()) return {};
  const auto patient = BookablePatients::resolve(*value_, patients_, kept_);
  if (!patient) return patientNotSyncedText(fa);
  QString text = fullName(*patient);
  if (auto reason = notBookableReason(fa, *patient, !listed(patients_, patient->id)))
    text += QStringLiteral(" (") + *reason + u')';
  return text;
}

void BookingPatientField::refresh() {
  const bool fa = AppDate::isFa(this);
  label_->setText(qiv::pick(fa, u"Select patient *", u"انتخاب بیمار *"));
  text_->setText(shownText());
}

void BookingPatientField::open() { startDetached(openNow(), QStringLiteral("BookingPatientField"), "open"); }

QCoro::Task<> BookingPatientField::openNow() {
  QPointer<BookingPatientField> self(this);
  // Built on the first opening and reused until setPatients or setKept drops it. The open sheet
  // holds its own share, so dropping it here meanwhile does not pull the rows from under the
  // sheet.
  if (!offered_) {
    const std::optional<Patient> keep =
        keptId_ ? BookablePatients::resolve(*keptId_, patients_, kept_) : std::optional<Patient>();
    offered_ = std::make_shared<const OfferedPatients>(patients_, keep);
  }
  const std::optional<QString> id =
      co_await BookingPatientSheet::pick(this, patients_, kept_, keptId_, value_, offered_);
  // `self` is tested first because value_ belongs to the field, which may have been destroyed
  // during the wait. Picking the patient already chosen changes nothing and emits nothing.
  if (!self || !id || id == value_) co_return;
  setValue(*id);
  setError(std::nullopt);
  // Emitted last, so a slot that reads the field finds the new value in place and the old error
  // gone.
  Q_EMIT changed(*id);
}

}  // namespace qiv
