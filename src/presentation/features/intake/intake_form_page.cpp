/*
 * Shows one patient's intake forms as a list, under a banner of the intakes the patient sent in,
 * with actions to start, open, view and delete forms and to send the patient a link. Two watches
 * feed it: the forms watch leads to render, which keeps one row per form id and refills it, and
 * the pending watch leads to renderBanner, which rebuilds its rows from nothing. Row actions hold
 * only a form id and look the form up again in the watch's current value, so they act on the
 * latest version. Slow work runs in detached coroutines, and sending and attaching check that the
 * page still exists before touching it after a wait.
 */
#include "presentation/features/intake/intake_form_page.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "data/sync/sync_clock.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/floating_button.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kIntakeTag = QStringLiteral("Intake");
const QString kIntakeCapability = QStringLiteral("patientRecordsWrite");

// Only the exact status "completed" counts; every other status is listed as a draft and opens in
// the editor.
bool completedIntake(const IntakeForm& f) { return f.status == u"completed"; }

// The list, at most `maxWidth` wide and centred, with room below for the page's button.
QScrollArea* intakeScroller(QWidget* content, int maxWidth) {
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(24, 12, 24, 88);
  auto* centred = new QHBoxLayout;
  content->setMaximumWidth(maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centred->addWidget(content, 1);
  column->addLayout(centred);
  // Takes the spare height, so a short list stays at the top of the page.
  column->addStretch(1);
  scroller->setWidget(holder);
  return scroller;
}

}  // namespace

// Builds the widgets mostly without text, then attaches the watches; relabel comes last because it
// fills in the texts and calls render, which reads forms_.
IntakeFormPage::IntakeFormPage(QString patientId, IntakePageDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_);
  // The title reports through a callback that writes to header_, so the header has to be created
  // before it.
  patientTitle_ =
      new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { header_->setTitle(t); });
  send_ = new IconButton(
      AppIconKind::send,
      [this] { startDetached(sendIntakeLink(), kIntakeTag, QStringLiteral("send the intake link")); }, QString());
  send_->setObjectName(QStringLiteral("intake-send-link"));
  header_->addAction(send_);
  // The page's floating button, over the list; the empty panel carries its own.
  new_ = new PrimaryButton(
      QString(), [this] { startNew(); }, AppIconKind::add);
  new_->setObjectName(QStringLiteral("intake-new"));
  root->addWidget(header_);
  // The intakes the patient sent, above the list; nothing at all while there are none.
  banner_ = new QWidget;
  banner_->setObjectName(QStringLiteral("intake-pending-banner"));
  auto* bannerLine = new QHBoxLayout;
  bannerLine->setContentsMargins(24, 8, 24, 0);
  auto* bannerCard = new QWidget;
  bannerCard->setMaximumWidth(1080);
  // Parented to the card, so renderBanner can reach the card through bannerRows_->parentWidget().
  bannerRows_ = new QVBoxLayout(bannerCard);
  bannerRows_->setContentsMargins(12, 10, 12, 10);
  bannerRows_->setSpacing(4);
  auto* bannerBox = new QVBoxLayout(banner_);
  bannerBox->setContentsMargins(0, 0, 0, 0);
  bannerLine->addWidget(bannerCard, 1);
  bannerBox->addLayout(bannerLine);
  banner_->hide();
  root->addWidget(banner_);
  // The order in which pages are added matters: 0 is the spinner, 1 the empty panel, 2 the list.
  // render and loading select and test them by index.
  area_ = new QStackedWidget;
  auto* loadingBox = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingBox);
  loadingLayout->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  area_->addWidget(loadingBox);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::notes);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  empty_->setSyncTable(QStringLiteral("intake_forms"));
  connect(empty_, &EmptyState::actionTriggered, this, [this] { startNew(); });
  area_->addWidget(empty_);
  list_ = new QWidget;
  auto* listLayout = new QVBoxLayout(list_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(8);
  area_->addWidget(intakeScroller(list_, 1080));
  root->addWidget(area_, 1);

  // The button is in no layout: it floats over the list, so it is parented by hand, raised above
  // the other children and positioned by placeFloatingButton.
  new_->setParent(this);
  new_->raise();
  // Started by a left press on a row and stopped by the release. If it runs out first, the press
  // is marked as long and the form's view opens; eventFilter then swallows the release.
  hold_ = new QTimer(this);
  hold_->setSingleShot(true);
  hold_->setInterval(kLongPressMs);
  connect(hold_, &QTimer::timeout, this, [this] {
    if (!held_) return;
    heldLong_ = true;
    // A row's object name is its form id. A form that left the list during the press is not found,
    // and nothing opens.
    if (const auto form = formOf(held_->objectName())) view(*form);
  });

  // A value the watch already holds is not missed: relabel, at the end of the constructor, renders
  // it.
  forms_ = deps_.intakes->watchFormsForPatient(patientId_);
  connect(forms_.get(), &ValueWatchBase::updated, this, &IntakeFormPage::render);
  if (deps_.pending) {
    pendingWatch_ = deps_.pending->watchPendingForPatient(patientId_);
    // A failing pending list keeps the last one it delivered.
    connect(pendingWatch_.get(), &ValueWatchBase::updated, this, [this] {
      pendingList_ = pendingWatch_->value();
      renderBanner();
    });
    // Taken at once for the same reason, so the first renderBanner can show a list that is already
    // there. Without a pending repository the list stays unset and the banner hidden.
    pendingList_ = pendingWatch_->value();
  }
  if (deps_.permissions)
    connect(deps_.permissions, &Permissions::revisionChanged, this, [this] {
      // A change of rights can alter the send button, the wording of the empty panel and the
      // delete button on each row, so all three are refreshed.
      send_->setVisible(linkOffered());
      relabelEmpty();
      render();
    });
  relabel();
}

IntakeFormPage::~IntakeFormPage() = default;

bool IntakeFormPage::fa() const { return AppDate::isFa(this); }

bool IntakeFormPage::loading() const { return area_->currentIndex() == 0; }

bool IntakeFormPage::showsEmpty() const { return area_->currentWidget() == empty_; }

ListRow* IntakeFormPage::rowOf(const QString& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->row;
}

// Null both for an unknown form and for one this member may not delete. isHidden reads the
// button's own flag, so the answer does not depend on the page being on screen.
OrvaneButton* IntakeFormPage::deleteButtonOf(const QString& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() || it->remove->isHidden() ? nullptr : it->remove;
}

// No layout moves the floating button, so each resize has to place it again.
void IntakeFormPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(new_, 24);
}

void IntakeFormPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

bool IntakeFormPage::event(QEvent* event) {
  // The rows name the staff member who created the form, so a change in those names refills every
  // row.
  if (event->type() == StaffNamesScope::changeEventType()) {
    render();
    return true;
  }
  return QWidget::event(event);
}

// Installed on every row to tell a long press from a tap. A press released before hold_ runs out
// is passed on as usual; one released after it has already opened the view and must not open the
// form as well.
bool IntakeFormPage::eventFilter(QObject* watched, QEvent* event) {
  auto* row = qobject_cast<ListRow*>(watched);
  if (!row) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    held_ = row;
    heldLong_ = false;
    hold_->start();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    hold_->stop();
    const bool wasLong = heldLong_ && held_ == row;
    held_ = nullptr;
    heldLong_ = false;
    // A press held long opened the view; its release is no tap.
    if (wasLong) return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Sets every text that depends on the language. It runs once from the constructor and again
// whenever the locale or layout direction changes, so it must be repeatable and must reach rows
// that already exist.
void IntakeFormPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  patientTitle_->setTitle(pickText(persian, u"Intake forms", u"فرم‌های پذیرش"));
  send_->setTip(pickText(persian, u"Send pre-visit intake", u"ارسال فرم پیش از مراجعه"));
  send_->setVisible(linkOffered());
  new_->setText(pickText(persian, u"New intake form", u"فرم پذیرش جدید"));
  // The new text can change the button's width, so it is placed again.
  placeFloatingButton(new_, 24);
  empty_->setTitle(pickText(persian, u"No intake forms yet.", u"هنوز فرم پذیرشی ثبت نشده."));
  relabelEmpty();
  // Without the intake editor in this build there is nothing to start.
  empty_->setActionLabel(deps_.openEditor ? pickText(persian, u"New intake form", u"فرم پذیرش جدید") : QString());
  // The View action is the only one render adds to a row, hence index 0; value(0) gives null
  // rather than failing when a row has none.
  for (auto it = rows_.begin(); it != rows_.end(); ++it)
    if (auto* view = it->row->actions().value(0)) view->setText(pickText(persian, u"View", u"مشاهده"));
  render();
  renderBanner();
}

// Returns a copy, because the watch may replace its list while the caller still uses the form.
// Nothing is returned before the first load or once the form is gone, and the row actions then do
// nothing.
std::optional<IntakeForm> IntakeFormPage::formOf(const QString& id) const {
  if (!forms_->value()) return std::nullopt;
  for (const IntakeForm& f : *forms_->value())
    if (f.id == id) return f;
  return std::nullopt;
}

// Runs for every row on every render, new or kept, so whatever can differ between two versions of
// a form, or between languages or rights, has to be set here and not where the row is created.
void IntakeFormPage::fill(Row& row, const IntakeForm& form) {
  const bool persian = fa();
  const bool completed = completedIntake(form);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  row.badge->setPixmap(appIconPixmap(completed ? AppIconKind::checkCircle : AppIconKind::checklist, 20,
                                     completed ? colors.brandDeep : colors.inkMuted));
  // Set only when it changes: a style sheet set again repolishes its label,
  // and every new version refilled each of the list's hundreds of rows.
  const QString badgeSheet = QStringLiteral("border-radius: 16px; background: %1;")
                                 .arg((completed ? colors.brandTint : colors.surfaceSunken).name());
  if (row.badge->styleSheet() != badgeSheet) row.badge->setStyleSheet(badgeSheet);
  // A signed form is dated by its signing, an unsigned one by its creation.
  row.row->setTitle(AppDate::formatAt(this, form.signedAt.value_or(form.createdAt)));
  QList<std::optional<QString>> parts{completed ? pickText(persian, u"Completed", u"انجام‌شده")
                                                : pickText(persian, u"Draft", u"پیش‌نویس")};
  // The signer is named only on completed forms, even if a draft already carries a name. The two
  // characters around the name are Unicode isolates: they keep a Latin name from reordering a
  // Persian line, and the reverse.
  if (completed && form.signerName && !form.signerName->trimmed().isEmpty())
    parts << (u'\u2068' + form.signerName->trimmed() + u'\u2069');
  parts << StaffByContext::staffBy(this, form.createdBy);
  row.row->setSubtitle(joinParts(parts, persian));
  row.remove->setToolTip(pickText(persian, u"Delete", u"حذف"));
  row.remove->setAccessibleName(pickText(persian, u"Delete", u"حذف"));
  // The records right; a completed form also the clinic settings right.
  row.remove->setVisible(RecordDelete::allowed(kIntakeCapability, completed));
}

void IntakeFormPage::tellSignaturesNotKept(const QList<IntakeForm>& forms) {
  // A completion this desk made over a form another device changed meanwhile
  // is not kept: the form is a draft again, as it now stands, with the answers
  // given with it over the other device's change. Nor is one made
  // over a form another device had completed first: it stands as completed there.
  for (const IntakeForm& f : forms) {
    // Left unset for a draft. For a completed form it lists the answers, the signer and the
    // signing time in seconds, so a change in any of them gives a different list. An unanswered
    // smoker or pregnancy question becomes an empty string, which stays distinct from the number
    // written for a no.
    std::optional<QStringList> signedAs;
    if (completedIntake(f))
      signedAs = QStringList{f.chiefComplaint,
                             f.conditions.join(u'\n'),
                             f.medications,
                             f.allergies,
                             f.isSmoker ? QString::number(*f.isSmoker) : QString(),
                             f.isPregnant ? QString::number(*f.isPregnant) : QString(),
                             f.notes,
                             f.signerName.value_or(QString()),
                             f.signedAt ? QString::number(f.signedAt->secondsSinceEpoch()) : QString()};
    // Every form is reported, drafts too, before endPass below closes the pass and gives the forms
    // to tell about.
    signedShown_.see(f.id, signedAs);
  }
  const bool persian = fa();
  tellNotKept(
      this, signedShown_.endPass(),
      pickText(
          persian,
          u"A signature was not kept: the intake had been completed on another device first. It is shown as it "
          u"was completed there.",
          u"امضا نگه داشته نشد: فرم پذیرش پیش‌تر در دستگاهی دیگر تکمیل شده بود. همان‌گونه که آنجا تکمیل شد "
          u"نمایش داده می‌شود."),
      pickText(
          persian,
          u"A signature was not kept: the intake changed on another device before it reached the clinic. "
          u"It is not signed: it is a draft again, with the answers given kept over that change. Check it with "
          u"the patient and complete and sign it again.",
          u"امضا نگه داشته نشد: فرم پذیرش پیش از رسیدن امضا به کلینیک در دستگاهی دیگر تغییر کرده بود. "
          u"امضا نشده است و دوباره پیش‌نویس است، با پاسخ‌های داده‌شده روی همان تغییر؛ آن را همراه بیمار "
          u"بررسی کنید و دوباره تکمیل و امضا کنید."));
}

// Brings the list in line with the watch while keeping the widgets of forms that are still there:
// rows of vanished forms go first, then each form's row is created if needed, moved to its place
// and refilled. It can be called at any time, also when the forms have not changed.
void IntakeFormPage::render() {
  // Hidden while loading, without an editor, and on an empty list, where the empty panel offers
  // the same action.
  new_->setVisible(bool(deps_.openEditor) && forms_->value() && !forms_->value()->isEmpty());
  new_->raise();
  // No value means not loaded yet, which is different from an empty list: the spinner shows, and
  // rows and order_ are left alone.
  if (!forms_->value()) {
    area_->setCurrentIndex(0);
    return;
  }
  const QList<IntakeForm>& forms = *forms_->value();
  area_->setCurrentIndex(forms.isEmpty() ? 1 : 2);
  tellSignaturesNotKept(forms);
  QList<QString> ids;
  for (const IntakeForm& f : forms) ids << f.id;
  for (const QString& gone : QList<QString>(order_))
    if (!ids.contains(gone)) {
      Row row = rows_.take(gone);
      // The row is about to be deleted, so a press still held on it is forgotten; the timer then
      // finds no row and does nothing.
      if (held_ == row.row) held_ = nullptr;
      // deleteLater only takes effect back in the event loop, so the card is hidden now and takes
      // up no room until then.
      row.card->hide();
      row.card->deleteLater();
    }
  auto* layout = static_cast<QVBoxLayout*>(list_->layout());
  for (int i = 0; i < forms.size(); ++i) {
    const IntakeForm& form = forms[i];
    if (!rows_.contains(form.id)) {
      Row row;
      row.row = new ListRow;
      row.row->setObjectName(form.id);
      row.row->setTappable(true);
      row.row->installEventFilter(this);
      row.badge = new QLabel;
      row.badge->setFixedSize(32, 32);
      row.badge->setAlignment(Qt::AlignCenter);
      row.row->setLeading(row.badge);
      // The handlers below capture this copy of the id, not the form, which is a reference into
      // the watch's list and can be outdated by the time of a click.
      const QString id = form.id;
      row.remove = new OrvaneButton(
          OrvaneButton::Variant::text, QString(),
          [this, id] {
            if (const auto f = formOf(id))
              startDetached(remove(*f), kIntakeTag, QStringLiteral("delete an intake form"));
          },
          AppIconKind::deleteOutline);
      row.remove->setLabelColor(OrvaneThemeX::mc(this).danger);
      row.row->setTrailing(row.remove);
      connect(row.row, &ListRow::tapped, this, [this, id] {
        if (const auto f = formOf(id)) open(*f);
      });
      // The long press's view, for the keyboard.
      auto* viewAction = new QAction(pickText(fa(), u"View", u"مشاهده"), row.row);
      connect(viewAction, &QAction::triggered, this, [this, id] {
        if (const auto f = formOf(id)) view(*f);
      });
      row.row->addAction(viewAction);
      row.row->setContextMenuPolicy(Qt::ActionsContextMenu);
      row.card = new AppCard(row.row, {4, 4, 4, 4});
      rows_.insert(form.id, row);
    }
    QWidget* card = rows_[form.id].card;
    // Also true for a new card, whose index is -1. A removed card can still sit in the layout:
    // with A hidden at 0 and B at 1, B should be at 0, so it is taken out and inserted there, and
    // A trails behind until it is deleted.
    if (layout->indexOf(card) != i) {
      layout->removeWidget(card);
      layout->insertWidget(i, card);
    }
    fill(rows_[form.id], form);
  }
  // The ids now on screen, which the next render compares with the new list to find the rows to
  // drop.
  order_ = ids;
}

// The empty page says only what this member can do here: send the link, or
// fill a form in with the patient, or wait for one filled elsewhere.
void IntakeFormPage::relabelEmpty() {
  const bool persian = fa();
  if (linkOffered())
    empty_->setMessage(pickText(persian, u"Send an intake form to collect medical history.",
                                u"برای دریافت سابقهٔ پزشکی، فرم پذیرش بفرستید."));
  else if (deps_.openEditor)
    empty_->setMessage(pickText(persian, u"Fill in an intake form with the patient to collect medical history.",
                                u"برای ثبت سابقهٔ پزشکی، فرم پذیرش را همراه بیمار پر کنید."));
  else
    empty_->setMessage(pickText(
        persian, u"The intake forms this patient fills in will appear here.",
        u"فرم‌های پذیرشی که این بیمار پر می‌کند اینجا دیده می‌شوند."));
}

// Needs a way to send as well as the channel's consent; if no contact check was supplied, the
// member counts as not allowed to contact patients.
bool IntakeFormPage::linkOffered() const {
  return deps_.sendLink && intakeLinkOffered(deps_.channel, deps_.mayContactPatients && deps_.mayContactPatients());
}

// Finds who should get the link, sends it and tells the member the outcome. linkRunning_ is set
// before the first wait, so a second tap does nothing; the button only turns busy once an address
// is known and the sending starts.
QCoro::Task<> IntakeFormPage::sendIntakeLink() {
  if (linkRunning_ || !deps_.sendLink) co_return;
  QPointer<IntakeFormPage> self(this);
  linkRunning_ = true;
  // Read once before any wait, so the link and the notices keep one language even if the page's
  // language changes meanwhile. The link follows the page's language.
  const bool persian = fa();
  const QString lang = persian ? QStringLiteral("fa") : QStringLiteral("en");
  // The way out for each outcome while the page lives: it clears both flags and the busy button,
  // then shows the notice. Leaving without it would block later sends.
  const auto done = [self](const QString& notice) {
    if (!self) return;
    self->linkRunning_ = false;
    self->sending_ = false;
    self->send_->setBusy(false);
    if (!notice.isEmpty()) showAppNotice(self, notice);
  };
  std::optional<Patient> patient;
  std::optional<CommsRecipient> recipient;
  try {
    if (deps_.patients) patient = co_await deps_.patients->getPatientById(patientId_);
    if (!self) co_return;
    if (patient && !PatientComms::isReachable(*patient)) {
      done(PatientComms::notReachableText(persian, *patient));
      co_return;
    }
    if (patient) recipient = co_await intakeLinkRecipient(*patient, deps_.families, deps_.patients, deps_.channel);
  } catch (const std::exception& e) {
    AppLogger::info(kIntakeTag, QStringLiteral("send-intake-link failed: ") + errorLogText(e));
    done(pickText(persian, u"Couldn't send the intake link", u"ارسال پیوند فرم پذیرش ممکن نشد"));
    co_return;
  }
  if (!self) co_return;
  // Reached when no address was found, and also when the patient record itself could not be found,
  // since the recipient is then never looked up.
  if (!recipient) {
    done(pickText(persian, u"No email on file for this patient", u"برای این بیمار ایمیلی ثبت نشده است"));
    co_return;
  }
  sending_ = true;
  send_->setBusy(true);
  const IntakeLinkSent sent = co_await deps_.sendLink(patientId_, recipient->address, lang);
  if (!self) co_return;
  switch (sent) {
    case IntakeLinkSent::refused:
      done(pickText(
          persian, u"You don't have permission to message patients. The owner can turn on Contact patients for you.",
          u"اجازهٔ پیام دادن به بیماران را ندارید. مالک می‌تواند «تماس با بیماران» را برایتان روشن کند."));
      break;
    case IntakeLinkSent::notSent:
      done(pickText(persian, u"Couldn't send the intake link", u"ارسال پیوند فرم پذیرش ممکن نشد"));
      break;
    case IntakeLinkSent::sent:
      // The link may go to the head of the family instead of the patient; the notice then names
      // that person, so the member knows who received it.
      if (recipient->head) {
        const QString name = isolatedText((recipient->head->firstName + u' ' + recipient->head->lastName).trimmed());
        done(persian ? QStringLiteral(u"به ") + name + QStringLiteral(u"، سرپرست خانواده، فرستاده شد")
                     : QStringLiteral("Sent to ") + name + QStringLiteral(", head of household"));
      } else {
        done(pickText(persian, u"Intake link emailed to the patient", u"پیوند فرم پذیرش برای بیمار ایمیل شد"));
      }
      break;
  }
}

// Rebuilds the banner from pendingList_ and attaching_, so either can change and a call here shows
// it.
void IntakeFormPage::renderBanner() {
  ++bannerRenders_;
  while (QLayoutItem* item = bannerRows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // The rebuild can start inside the click of one of these Attach buttons, because
      // attachPending calls it before its first wait. Deleting the row at once would destroy the
      // button while its click is still being handled.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // These pointers belong to the rows just discarded.
  attachButtons_.clear();
  // A list not delivered yet is treated like an empty one: no banner at all.
  const QList<PendingIntake> pending = pendingList_.value_or(QList<PendingIntake>());
  banner_->setVisible(!pending.isEmpty());
  if (pending.isEmpty()) return;
  const bool persian = fa();
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  // The selector names the card, so the tint and rounding do not spread to the rows inside it; the
  // object name set next is what makes it match.
  bannerRows_->parentWidget()->setStyleSheet(
      QStringLiteral("QWidget#intake-pending-card { background: %1; border-radius: 12px; }")
          .arg(colors.brandTint.name()));
  bannerRows_->parentWidget()->setObjectName(QStringLiteral("intake-pending-card"));
  bannerRows_->parentWidget()->setAttribute(Qt::WA_StyledBackground, true);
  auto* headBox = new QWidget;
  auto* head = new QHBoxLayout(headBox);
  head->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel;
  icon->setPixmap(appIconPixmap(AppIconKind::markEmailRead, 20, colors.brandDeep));
  head->addWidget(icon);
  head->addWidget(
      new ThemedLabel(pickText(persian, u"Submitted by patient", u"ارسال‌شده توسط بیمار"),
                      &OrvaneText::bodyStrong, &OrvaneColors::ink),
      1);
  bannerRows_->addWidget(headBox);
  for (const PendingIntake& p : pending) {
    auto* row = new ListRow(pickText(persian, u"Submitted ", u"ارسال‌شده در ") +
                            AppDate::formatFor(ClinicClock::dayOf(p.submittedAt), persian));
    row->setObjectName(QStringLiteral("intake-pending:") + p.id);
    if (!p.chiefComplaint.isEmpty()) {
      // One line, cut with an ellipsis.
      auto* complaint = new ThemedLabel(p.chiefComplaint.simplified(), &OrvaneText::small, &OrvaneColors::inkSoft);
      complaint->setElided(true);
      row->setSubtitleWidget(complaint);
    }
    auto* attach = new OrvaneButton(OrvaneButton::Variant::tonal, pickText(persian, u"Attach", u"پیوست"), [this, p] {
      startDetached(attachPending(p), kIntakeTag, QStringLiteral("attach a pending intake"));
    });
    attach->setObjectName(QStringLiteral("intake-attach"));
    // Read from attaching_, because a rebuild creates a new button and one whose intake is still
    // being attached has to stay busy.
    attach->setBusy(attaching_.contains(p.id));
    row->setTrailing(attach);
    attachButtons_.insert(p.id, attach);
    bannerRows_->addWidget(row);
  }
}

// Turns a submitted intake into a form of the patient, then marks it attached. The intake is taken
// by value, since the button whose handler holds the other copy is discarded by the first
// renderBanner.
QCoro::Task<> IntakeFormPage::attachPending(PendingIntake pending) {
  // A second tap while one runs does nothing.
  if (attaching_.contains(pending.id) || !deps_.pending) co_return;
  attaching_.insert(pending.id);
  renderBanner();
  QPointer<IntakeFormPage> self(this);
  // Copied out of the page so the remaining steps can finish even if the page is closed during a
  // wait.
  IntakeFormRepository* intakes = deps_.intakes;
  PendingIntakeRepository* pendingStore = deps_.pending;
  try {
    // Derived from the submission's id, so a repeated attempt looks for the same form instead of
    // making a second one.
    const QString formId = IntakeForm::idForPending(pending.id);
    // Asked afresh, since the banner may be behind what the store now holds.
    const QList<PendingIntake> open = co_await pendingStore->getPendingForPatient(pending.patientId);
    const bool stillOpen =
        std::any_of(open.begin(), open.end(), [&](const PendingIntake& p) { return p.id == pending.id; });
    // Attached on another device meanwhile, or taken away: nothing to write.
    if (stillOpen) {
      // A form made once (deleted since or not) is not made again.
      if (!co_await intakes->getFormById(formId))
        co_await intakes->saveForm(intakeFormFromPending(pending, formId, SyncClock::now().truncatedToSeconds()));
      // Marked only after the form is saved. If this step fails, the intake stays pending, and the
      // next attempt finds the form by its id and only has to mark it.
      co_await pendingStore->markAttached(pending.id);
    }
  } catch (...) {
    if (self) showAppError(self, std::current_exception());
  }
  if (!self) co_return;
  // Reached after a failure too, so the button comes back and the member can try again.
  attaching_.remove(pending.id);
  renderBanner();
}

void IntakeFormPage::notAvailable() {
  // Shared by all pages, so the log gets this line once per run, while the notice below appears on
  // every attempt.
  static bool logged = false;
  if (!logged) {
    logged = true;
    AppLogger::info(kIntakeTag, QStringLiteral("the intake editor and view are not in this build"));
  }
  showAppNotice(this, pickText(fa(), u"Opening intake forms is not available yet.",
                               u"باز کردن فرم‌های پذیرش هنوز در دسترس نیست."));
}

void IntakeFormPage::open(const IntakeForm& form) {
  // Signed intakes are not edited: a completed one opens read-only.
  if (completedIntake(form)) {
    view(form);
    return;
  }
  if (!deps_.openEditor) return notAvailable();
  deps_.openEditor(this, patientId_, form);
}

// Unlike open, this shows a draft read-only as well; a long press and the View action come
// straight here.
void IntakeFormPage::view(const IntakeForm& form) {
  if (!deps_.openView) return notAvailable();
  deps_.openView(this, form);
}

void IntakeFormPage::startNew() {
  if (!deps_.openEditor) return notAvailable();
  // No form is passed, which sets a new intake apart from the draft that open hands over.
  deps_.openEditor(this, patientId_, std::nullopt);
}

QCoro::Task<> IntakeFormPage::remove(IntakeForm form) {
  IntakeFormRepository* intakes = deps_.intakes;
  const QString id = form.id;
  // Both steps capture the repository and the id but not the page, so neither relies on the page
  // or its rows still being there. The last argument tells whether the form is completed, the same
  // distinction fill makes when it decides to show the button.
  co_await RecordDelete::run(
      this, [intakes, id]() -> QCoro::Task<> { co_await intakes->deleteForm(id); },
      [intakes, id]() -> QCoro::Task<> { co_await intakes->restoreForm(id); }, completedIntake(form));
}

}  // namespace qiv
