/*
 * Shows one patient's prescriptions as cards and runs what can be done with them: write, edit,
 * sign, print and delete. The bloc holds the list; its state changes, like changes of permission,
 * scope, printing or language, lead to render(), which picks the pane to show and rebuilds the
 * card tiles from the state. A press on a card comes back as an id and a button name, is matched
 * to its tile, and starts a detached coroutine that writes through the bloc, prints or opens the
 * editor. Those coroutines can outlive the page, so they test a guarded pointer after a wait
 * before they touch its members. The patient's name, the scope and the safety picture are read
 * separately, and each updates its own part of the page when it arrives.
 */
#include "presentation/features/prescription/prescription_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/prescriptions/rx_status.h"
#include "l10n/app_localizations.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/prescription/prescription_card.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_photo_widgets.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/examples/example_card.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/capped_scroll_area.h"
#include "uikit/layout/floating_button.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace qiv {

namespace {

const QString kPrescriptionPageTag = QStringLiteral("prescription");

// The stored status is normalized before it is compared, so the page never tests the raw text.
bool isSignedRx(const Prescription& p) { return RxStatus::normalize(p.status) == RxStatus::signedStatus; }

}  // namespace

// English splits singular and plural: 1 gives "1 yr", while 0 gives "0 yrs" and 7 gives "7 yrs".
// Persian uses one word for all numbers and only has its digits localized.
QString rxAgeText(int years, bool fa) {
  const MoneyContext money(fa);
  if (fa) return money.localDigits(QString::number(years) + QStringLiteral(" سال"));
  return years == 1 ? QStringLiteral("1 yr") : QLocale().toString(years) + QStringLiteral(" yrs");
}

// Builds the panes first, then connects the signals, then starts the reads, so an answer finds its
// widgets in place. The prescriptions dependency must be set, since the bloc is built on it
// without a test; alerts and permissions may be null, and their parts are then left out.
PrescriptionPage::PrescriptionPage(QString patientId, PrescriptionPageDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("prescriptionPage"));
  bloc_ = new PrescriptionBloc(*deps_.prescriptions, deps_.rules, {}, this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_);
  // The header names the patient, the page's name under it; the window names both.
  patientTitle_ = new PatientTitle(this, deps_.patients, patientId_, [](const QString&) {});
  root->addWidget(header_);
  caption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  caption_->setObjectName(QStringLiteral("rx-page-caption"));
  caption_->setContentsMargins(24, 0, 24, 4);
  root->addWidget(caption_);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 8, 16, 0);
  column->setSpacing(8);
  if (deps_.alerts) {
    auto* strip = new PatientSafetyStrip(*deps_.alerts, patientId_, false, deps_.safetyPictures);
    strip->setAllowCompact(true);
    // As tall as the strip, but never more than 35 % of the window.
    auto* stripScroll = new CappedScrollArea(0.35);
    stripScroll->setObjectName(QStringLiteral("rx-safety-strip"));
    stripScroll->setContent(strip);
    column->addWidget(stripScroll);
  }
  notice_ = new ReadOnlyNotice(pick(fa(), u"View only: this patient isn't one of your providers' patients.",
                                    u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست."));
  notice_->setObjectName(QStringLiteral("rx-view-only"));
  notice_->hide();
  column->addWidget(notice_);

  // The order in which panes are added matters: 0 is the spinner, 1 the error, 2 the empty pane
  // and 3 the list. render() shows the last two by number, so a pane inserted before them would
  // shift what it shows.
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  error_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::danger);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(error_);

  emptyPane_ = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyPane_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::prescriptions);
  empty_->setSyncTable(QStringLiteral("prescriptions"));
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(openEditor(std::nullopt), kPrescriptionPageTag, QStringLiteral("open the editor")); });
  emptyColumn->addWidget(empty_);
  auto* example = new ExampleCard(ClinicalExamples::prescription(AppLocalizations::of(this)));
  example->setMaximumWidth(680);
  example->setMinimumWidth(360);
  emptyColumn->addWidget(example, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  // The stack's page is this scroll area and not emptyPane_ inside it, which is why render()
  // reaches it by index.
  auto* emptyScroll = new QScrollArea;
  emptyScroll->setWidgetResizable(true);
  emptyScroll->setFrameShape(QFrame::NoFrame);
  emptyScroll->setWidget(emptyPane_);
  stack_->addWidget(emptyScroll);

  // The first function gives the key by which tiles are found again, the prescription's id. The
  // second gives the row's date and its words joined into one text.
  tiles_ = new RecordListModel<RxTile>([](const RxTile& t) { return t.prescription.id; },
                                       [](const RxTile& t) {
                                         const RxCardTexts& texts = t.texts();
                                         QList<std::optional<QString>> parts{texts.doctor, texts.status, texts.meta};
                                         for (const RxCardTexts::Line& line : texts.lines)
                                           parts << line.name << line.detail;
                                         parts << texts.notes;
                                         return RecordRow{texts.date, false, MoneyContext(t.fa).joinParts(parts)};
                                       },
                                       this);
  listPane_ = new QWidget;
  auto* listColumn = new QVBoxLayout(listPane_);
  // 16 px to the sides and above the first card, and room under the list for the floating button.
  listColumn->setContentsMargins(16, 16 - RxCardDelegate::kHalfGap, 16, 88);
  cards_ = new CardListView;
  cards_->setObjectName(QStringLiteral("rx-list"));
  cards_->setModel(tiles_);
  delegate_ = new RxCardDelegate(tiles_, cards_);
  cards_->setCardDelegate(delegate_);
  // Cards are as tall as their content: a long list is measured a screenful at a time, from the event loop, and
  // the first screenful paints before the rest is measured.
  cards_->setLayoutMode(QListView::Batched);
  cards_->setBatchSize(24);
  cards_->setMaximumWidth(648);
  // The signal carries only an id, so the tile is looked up at the moment of the click. One that
  // has left the list gives null and the click does nothing.
  connect(cards_, &CardListView::cardOpened, this, [this](const QString& id) {
    const RxTile* tile = tiles_->record(id);
    if (tile && tile->opensEditor())
      startDetached(openEditor(tile->prescription), kPrescriptionPageTag, QStringLiteral("open the editor"));
  });
  // The name is matched against the actions the tile offers now. A button that the tile no longer
  // offers therefore starts nothing.
  connect(cards_, &CardListView::buttonPressed, this, [this](const QString& id, const QString& button) {
    const RxTile* tile = tiles_->record(id);
    if (!tile) return;
    // The loop must end with the first match: printing renders the page within the call, which
    // replaces the tiles, so `tile` may not be read afterwards.
    for (RxCardAction action : tile->actions())
      if (rxCardActionName(action) == button) return runAction(tile->prescription, action);
  });
  auto* centring = new QHBoxLayout;
  centring->addStretch(0);
  centring->addWidget(cards_, 1);
  centring->addStretch(0);
  listColumn->addLayout(centring, 1);
  stack_->addWidget(listPane_);

  // One animation turns the spinner of all printing cards. renderCards starts and stops it by
  // whether printing_ is empty.
  turn_ = spinnerTurn(this);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& degrees) {
    delegate_->setTurn(degrees.toDouble());
    // Only the cards being printed are repainted on each step. A script can leave the list while
    // it prints, and its index is then invalid.
    for (const QString& id : std::as_const(printing_)) {
      const QModelIndex index = tiles_->indexOf(id);
      if (index.isValid()) cards_->viewport()->update(cards_->visualRect(index));
    }
  });
  column->addLayout(stack_, 1);
  root->addWidget(body, 1);

  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(openEditor(std::nullopt), kPrescriptionPageTag, QStringLiteral("open the editor")); },
      AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("rx-new"));

  // Connected before load() is called below, so that no change of state goes unseen.
  connect(bloc_, &PrescriptionBloc::stateChanged, this, [this] { render(); });
  if (deps_.permissions)
    connect(deps_.permissions, &Permissions::revisionChanged, this, [this] {
      // The scope answer takes time, but the rights to write and sign are read straight from the
      // rules, so the page also renders at once with those.
      startDetached(checkScope(), kPrescriptionPageTag, QStringLiteral("check the dentist scope"));
      render();
    });
  bloc_->load(patientId_);
  startDetached(loadPatient(), kPrescriptionPageTag, QStringLiteral("read the patient"));
  startDetached(checkScope(), kPrescriptionPageTag, QStringLiteral("check the dentist scope"));
  startDetached(readSafety(), kPrescriptionPageTag, QStringLiteral("read the safety picture"));
  // Gives the page its words and its pane for the state as it is now, before the reads have all
  // answered.
  render();
}

// The bloc is a child object and is destroyed only later, by the base class. It is closed here
// while the page's members still exist.
PrescriptionPage::~PrescriptionPage() { bloc_->close(); }

bool PrescriptionPage::fa() const { return AppDate::isFa(this); }

QString PrescriptionPage::patientName() const {
  if (!patient_) return {};
  return (patient_->firstName + u' ' + patient_->lastName).trimmed();
}

QString PrescriptionPage::titleLine() const { return patientName(); }

// isHidden() tells whether the caption was hidden by renderTitle. isVisible() would also be false
// while the page itself isn't on the screen.
QString PrescriptionPage::captionLine() const { return caption_->isHidden() ? QString() : caption_->text(); }

QString PrescriptionPage::errorText() const { return stack_->currentWidget() == error_ ? error_->text() : QString(); }

bool PrescriptionPage::showsProgress() const { return stack_->currentWidget() == progress_; }

QStringList PrescriptionPage::shownIds() const { return tiles_->ids(); }

const RxTile* PrescriptionPage::tileFor(const QString& id) const { return tiles_->record(id); }

QRect PrescriptionPage::cardRect(const QString& id) const { return cards_->cardRect(id); }

QRect PrescriptionPage::actionRect(const QString& id, const QString& action) const {
  return cards_->buttonRect(id, action);
}

// Gives null both for an id that isn't in the list and for a card without photos or acknowledged
// warnings.
QWidget* PrescriptionPage::extrasOf(const QString& id) const {
  const QModelIndex index = tiles_->indexOf(id);
  return index.isValid() ? cards_->indexWidget(index) : nullptr;
}

// The reference may point into a tile that the next render replaces. The coroutines started here
// take the prescription by value, so each works on its own copy.
void PrescriptionPage::runAction(const Prescription& p, RxCardAction action) {
  switch (action) {
    case RxCardAction::print: startDetached(exportPdf(p), kPrescriptionPageTag, QStringLiteral("print")); break;
    case RxCardAction::edit:
      startDetached(openEditor(p), kPrescriptionPageTag, QStringLiteral("open the editor"));
      break;
    case RxCardAction::remove:
      startDetached(deleteDraft(p), kPrescriptionPageTag, QStringLiteral("delete a draft"));
      break;
    case RxCardAction::sign: startDetached(signDraft(p), kPrescriptionPageTag, QStringLiteral("sign a draft")); break;
  }
}

void PrescriptionPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    // The notice's words are its own: a new one in the new language.
    if (auto* column =
            qobject_cast<QBoxLayout*>(notice_->parentWidget() ? notice_->parentWidget()->layout() : nullptr)) {
      // The place is taken before the insertion, so the new notice stands where the old one stood.
      // It starts out shown, and the render() at the end sets whether it stays so.
      const int at = column->indexOf(notice_);
      auto* fresh = new ReadOnlyNotice(pick(fa(), u"View only: this patient isn't one of your providers' patients.",
                                            u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست."));
      fresh->setObjectName(QStringLiteral("rx-view-only"));
      column->insertWidget(at, fresh);
      notice_->deleteLater();
      notice_ = fresh;
    }
    // The cards speak the new language; their photos and notes are made again in it.
    tiles_->setRecords({});
    render();
  }
}

// The floating button stands in no layout, so it has to be placed again by hand whenever the size
// changes.
void PrescriptionPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

// A failed read is only logged: the page goes on without the name, and the header keeps its
// general title.
QCoro::Task<> PrescriptionPage::loadPatient() {
  if (!deps_.patients) co_return;
  QPointer<PrescriptionPage> self(this);
  PatientRepository* patients = deps_.patients;
  const QString id = patientId_;
  try {
    auto patient = co_await patients->getPatientById(id);
    if (!self) co_return;
    patient_ = std::move(patient);
    renderTitle();
  } catch (const std::exception& e) {
    AppLogger::failure(kPrescriptionPageTag, QStringLiteral("patient lookup failed"), e);
  }
}

// Checks can overlap, as one starts with the page and another with each change of permission. Each
// takes a number, and only the newest may change the page: if check 1 answers after check 2 has
// begun, 1 differs from the counter's 2 and its answer is dropped.
QCoro::Task<> PrescriptionPage::checkScope() {
  QPointer<PrescriptionPage> self(this);
  const int mine = ++scopeChecks_;
  // A copy in the coroutine's frame, so the rules don't go away with the page during the wait.
  const RxRules rules = deps_.rules;
  bool refused = false;
  try {
    refused = (co_await rules.scopeRefusalFor(patientId_)).has_value();
  } catch (const std::exception& e) {
    // An unanswered scope question leaves the page as view-only as it was;
    // every write asks again for itself.
    AppLogger::warning(kPrescriptionPageTag, QStringLiteral("scope check failed: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self || mine != scopeChecks_ || refused == viewOnly_) co_return;
  viewOnly_ = refused;
  render();
}

// The flag is set before the wait, so a second call while the first is still reading returns at
// once. The title is drawn again only when the answer differs from what it shows.
QCoro::Task<> PrescriptionPage::readSafety() {
  if (safetyRead_) co_return;
  safetyRead_ = true;
  QPointer<PrescriptionPage> self(this);
  const RxRules rules = deps_.rules;
  try {
    const RxPatientSafety picture = co_await rules.loadSafety(patientId_, fa());
    if (!self || picture.pregnant == pregnant_) co_return;
    pregnant_ = picture.pregnant;
    renderTitle();
  } catch (const std::exception&) {
    // The picture's reader logs each source itself; the header keeps its flag.
  }
}

// Called by render() and by the reads of the patient and the safety picture, in whatever order
// they answer, so it builds everything anew from the members. Without a name the title is the
// page's own name and the caption is hidden, even if the pregnancy is already known. With one, the
// caption's parts can be "Prescriptions", "34 yrs" and "Pregnant".
void PrescriptionPage::renderTitle() {
  const bool isFa = fa();
  const QString name = patientName();
  header_->setTitle(name.isEmpty() ? pick(isFa, u"Prescriptions", u"نسخه‌ها") : name);
  patientTitle_->setTitle(pick(isFa, u"Prescriptions", u"نسخه‌ها"));
  header_->titleLabel()->setObjectName(QStringLiteral("rx-page-title"));
  if (name.isEmpty()) {
    caption_->hide();
    return;
  }
  QList<std::optional<QString>> parts{pick(isFa, u"Prescriptions", u"نسخه‌ها")};
  if (patient_ && patient_->dateOfBirth)
    parts << rxAgeText(rxAgeInYears(*patient_->dateOfBirth, DateTime::now()), isFa);
  if (pregnant_) parts << pick(isFa, u"Pregnant", u"باردار");
  caption_->setText(MoneyContext(isFa).joinParts(parts));
  caption_->show();
}

// Can be called at any time and as often as needed: it derives everything from the bloc's state,
// the rules and the scope answer.
void PrescriptionPage::render() {
  const bool isFa = fa();
  const bool canWrite = deps_.rules.canWrite();
  // The notice is for someone who could write but for the scope. With no right to write at all,
  // viewOnly_ makes no difference: the notice stays hidden and canWriteHere is false anyway.
  const bool scopeBlocked = viewOnly_ && canWrite;
  const bool canWriteHere = canWrite && !scopeBlocked;
  const bool canSign = deps_.rules.canSign();
  renderTitle();
  notice_->setVisible(scopeBlocked);
  add_->setText(pick(isFa, u"New prescription", u"نسخهٔ جدید"));
  const PrescriptionState& s = bloc_->state();
  // The floating button belongs to a filled list only, since the empty pane offers the same action
  // with a button of its own.
  const bool listShown = s.phase == PrescriptionState::Phase::loaded && !s.prescriptions.isEmpty();
  add_->setVisible(canWriteHere && listShown);
  // Placed once the stack shows its page: a stacked layout raises the page it
  // shows over its siblings, the floating button among them.
  const auto placeAdd = qScopeGuard([this] { placeFloatingButton(add_); });
  // The early returns below are why the placing above hangs on a guard: it runs on each way out,
  // after the pane has been switched.
  switch (s.phase) {
    case PrescriptionState::Phase::initial:
    case PrescriptionState::Phase::loading: stack_->setCurrentWidget(progress_); return;
    case PrescriptionState::Phase::error:
      error_->setText(appErrorMessage(AppLocalizations::of(this), s.error));
      stack_->setCurrentWidget(error_);
      return;
    case PrescriptionState::Phase::loaded: break;
  }
  if (s.prescriptions.isEmpty()) {
    empty_->setTitle(pick(isFa, u"No prescriptions yet.", u"هنوز نسخه‌ای ثبت نشده."));
    empty_->setMessage(pick(isFa, u"Write a prescription for this patient.", u"برای این بیمار نسخه بنویسید."));
    // Without the right to write here the label is empty, so the pane names no action.
    empty_->setActionLabel(canWriteHere ? pick(isFa, u"New prescription", u"نسخهٔ جدید") : QString());
    stack_->setCurrentIndex(2);
    // The tiles are cleared as well, so that shownIds() and tileFor() don't go on answering for
    // prescriptions that are gone.
    renderCards({}, canWriteHere, canSign);
    return;
  }
  stack_->setCurrentIndex(3);
  renderCards(s.prescriptions, canWriteHere, canSign);
  // A signature this desk made over a draft another device changed meanwhile
  // is not kept: the script is a draft again, as it now stands. Nor is one
  // made over a draft another device had signed first: it stands as signed there.
  for (const Prescription& p : s.prescriptions) {
    // A signature is known by its lines, its doctor and the second it was made. The same lines
    // signed by the same doctor at second 1000 and at second 1060 thus count as two signatures. A
    // draft has none and is passed as empty.
    std::optional<QStringList> signedAs;
    if (RxStatus::normalize(p.status) == RxStatus::signedStatus)
      signedAs = QStringList{p.medicationsJson, p.doctorName,
                             p.signedAt ? QString::number(p.signedAt->secondsSinceEpoch()) : QString()};
    signedShown_.see(p.id, signedAs);
  }
  // The pass is ended only after the whole list has been seen, so the notices rest on all of it.
  tellNotKept(
      this, signedShown_.endPass(),
      pick(
          isFa,
          u"A signature was not kept: the prescription had been signed on another device first. It is shown "
          u"as it was signed there.",
          u"امضا نگه داشته نشد: نسخه پیش‌تر در دستگاهی دیگر امضا شده بود. همان‌گونه که آنجا امضا شد نمایش "
          u"داده می‌شود."),
      pick(
          isFa,
          u"A signature was not kept: the prescription changed on another device before it reached "
          u"the clinic. It is a draft again, as it now stands: review it and sign again.",
          u"امضا نگه داشته نشد: نسخه پیش از رسیدن امضا به کلینیک در دستگاهی دیگر تغییر کرده بود. "
          u"اکنون با همان تغییر دوباره پیش‌نویس است؛ آن را بازبینی کنید و دوباره امضا کنید."));
}

// Works in two steps whose order matters: first all tiles go into the model, then the extras are
// attached, as those need the index of a row that already exists.
void PrescriptionPage::renderCards(const QList<Prescription>& list, bool mayWrite, bool maySign) {
  const bool isFa = fa();
  // The animation runs only while something prints. Starting it when it is already running changes
  // nothing, so each render may do so.
  if (printing_.isEmpty()) turn_->stop();
  else turn_->start();
  QList<RxTile> tiles;
  tiles.reserve(list.size());
  // Who wrote each is looked up once per author; each card works out its texts when first laid out.
  QHash<QString, std::optional<QString>> authors;
  const auto memo = std::make_shared<RxLineMemo>();
  for (const Prescription& p : list) {
    // A signed script is by its signer, who may not have written the draft;
    // one signed before its signer was recorded is by its author.
    const std::optional<QString>& author = isSignedRx(p) && p.signedBy ? p.signedBy : p.createdBy;
    std::optional<QString> by;
    // Ten scripts by one author cost one lookup: the first inserts the answer and the other nine
    // find it. An answer of no name is kept too, as the map's values are optional.
    if (author) {
      auto known = authors.constFind(*author);
      if (known == authors.constEnd()) known = authors.insert(*author, StaffByContext::staffBy(this, author));
      by = *known;
    } else {
      by = StaffByContext::staffBy(this, author);
    }
    // Most have neither photos nor acknowledged warnings: their texts are not parsed to tell.
    const QStringView images = QStringView(p.imagesJson).trimmed();
    // Cheap tests on the text come first and parsing decides. Images of " [] " trim to "[]" and
    // are ruled out unparsed. The letters "ack" may also stand in a drug's name, so finding them
    // only leads to the real reading.
    const bool extras =
        (!images.isEmpty() && images != u"[]" && !p.images().isEmpty()) ||
        (isSignedRx(p) && p.medicationsJson.contains(u"ack") && !readRxAcknowledgements(p.medicationsJson).isEmpty());
    tiles.append(RxTile(p, by, mayWrite, maySign, isFa, printing_.contains(p.id), extras, memo));
  }
  tiles_->setRecords(std::move(tiles));
  // The photos and acknowledged warnings stand in widgets of their own, made once per card.
  bool made = false;
  for (const RxTile& t : tiles_->records()) {
    if (!t.extras) continue;
    const QModelIndex index = tiles_->indexOf(t.prescription.id);
    // What the widget shows: kept while the photos, the lines and the language stay.
    const QString shows = t.prescription.imagesJson + u'\n' + t.prescription.medicationsJson + (isFa ? u'f' : u'e');
    // Both tests are needed. A row that was removed loses its widget while its entry in
    // extrasShown_ stays, so matching text alone doesn't prove that the widget is there. A change
    // to the notes alone keeps the widget.
    if (cards_->indexWidget(index) && extrasShown_.value(t.prescription.id) == shows) continue;
    if (QWidget* extras = makeExtras(t.prescription)) {
      // The view takes ownership of the widget and deletes the one that stood at this index
      // before.
      cards_->setIndexWidget(index, extras);
      extras->ensurePolished();
      extrasShown_.insert(t.prescription.id, shows);
      made = true;
    }
  }
  // A new widget takes its height once its theme and fonts are applied: the cards are measured again then.
  if (made) {
    // The measuring is queued, so it runs from the event loop after this render is finished. One
    // flag for the whole pass makes it a single new layout, however many widgets were made.
    QPointer<CardListView> view(cards_);
    QMetaObject::invokeMethod(
        cards_,
        [view] {
          if (view) view->doItemsLayout();
        },
        Qt::QueuedConnection);
  }
}

// Returns a widget without a parent, which the caller must hand on, or null when there is nothing
// to show. Acknowledged warnings are shown for signed scripts only, so a draft gets a widget just
// for its photos.
QWidget* PrescriptionPage::makeExtras(const Prescription& p) {
  const bool isFa = fa();
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("rx-extras:") + p.id);
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (const QList<RxImage> images = p.images(); !images.isEmpty()) column->addWidget(new RxAttachmentStrip(images, 64));
  if (isSignedRx(p))
    if (RxAlertBox* note = makeRxAcknowledgementNote(readRxAcknowledgements(p.medicationsJson), isFa))
      column->addWidget(note);
  // Nothing was added, so the host is deleted here; an empty one would still take a place in the
  // card.
  if (column->count() == 0) {
    delete host;
    return nullptr;
  }
  return host;
}

// An empty `initial` opens the editor for a new prescription, and a given one for editing it.
// Without a router around the page nothing happens.
QCoro::Task<> PrescriptionPage::openEditor(std::optional<Prescription> initial) {
  Router* router = RouterView::of(this);
  if (!router) co_return;
  QPointer<PrescriptionBloc> bloc(bloc_);
  // Fixed when the editor is opened: true for an edit and false for a new script, and passed on
  // with each save from that editor.
  const bool mustExist = initial.has_value();
  // The editor holds this function and may call it after the list page is gone. It therefore keeps
  // a guarded pointer to the bloc and not the page, and refuses the save as busy once the bloc no
  // longer exists.
  RxSave save = [bloc, mustExist](Prescription p, std::optional<Prescription> opened) -> QCoro::Task<RxWriteResult> {
    if (!bloc) co_return RxWriteResult::refusedAs(RxWriteOutcome::busy);
    co_return co_await bloc->create(std::move(p), mustExist, std::move(opened));
  };
  // Everything the new page needs is captured by value, so building it doesn't depend on this
  // page's members.
  co_await router->pushPage([patient = patientId_, initial, name = patientName(), save, deps = deps_.editor]() {
    return new PrescriptionEditorPage(patient, initial, name, save, deps);
  });
}

// Goes through fixed steps: read the safety picture, evaluate the lines, find the signer, ask in
// the dialog, stamp the warnings and write. Leaving at any step before the write leaves the draft
// as it was.
QCoro::Task<> PrescriptionPage::signDraft(Prescription draft) {
  // A second press on the same draft is ignored while the first is still under way, so it can't
  // open a second dialog. Other drafts aren't held up.
  if (signing_.contains(draft.id)) co_return;
  signing_.insert(draft.id);
  QPointer<PrescriptionPage> self(this);
  const QString id = draft.id;
  // Its destructor frees the draft's id on every way out of the coroutine, exceptions included.
  // Without that, one abandoned attempt would block signing this draft for as long as the page
  // lives. The page may be gone by then, so it is tested first.
  struct Release {
    QPointer<PrescriptionPage> page;
    QString id;
    ~Release() {
      if (page) page->signing_.remove(id);
    }
  } release{self, id};
  const bool isFa = fa();
  const QList<Medication> lines = rxMedicationsOf(draft.medicationsJson);
  if (lines.isEmpty()) {
    showAppNotice(this,
                  pick(isFa, u"Add at least one medication.", u"دست‌کم یک دارو اضافه کنید."));
    co_return;
  }
  const RxRules rules = deps_.rules;
  // The picture is read anew for each signature; the one behind the header was read when the page
  // opened and may be out of date.
  const RxPatientSafety picture = co_await rules.loadSafety(draft.patientId, isFa);
  if (!self) co_return;
  const RxSafetyReport report = evaluateRxSafety(picture, lines);
  const std::optional<QString> signer = co_await rules.signerProviderName();
  if (!self) co_return;
  const QString prescriber = rxPrescriberFor(rules.clinicDoctor(), draft.doctorName, signer);
  // The dialog is also told when the signer has no provider name of their own, by the flag that is
  // true for an empty `signer`.
  RxSignInput input{lines, patientName(), report, picture.recordsRead, prescriber, !signer.has_value(), {}};
  // A warning the draft's maker acknowledged already (the visit's wrap-up) is shown, not asked again.
  input.report = rxReportLeftToAcknowledge(report, draft.medicationsJson);
  input.acknowledged = readRxAcknowledgements(draft.medicationsJson);
  const std::optional<RxSignDecision> decision = co_await showRxSignDialog(this, input);
  // A dialog closed without a decision signs nothing.
  if (!self || !decision) co_return;
  std::optional<QString> stamped;
  // This works on the full report and not on the shortened one given to the dialog. With two
  // warnings, one of them acknowledged in the draft, the dialog asks about one and the stamp is
  // made from both. When nothing needs acknowledging, `stamped` stays empty.
  if (rxReportNeedsAcknowledgement(report, picture.recordsRead))
    stamped = stampRxReport(draft.medicationsJson, report, rules.userId ? rules.userId() : QString(), decision->reason,
                            picture.recordsRead);
  // The draft is passed as it was when signing began, with the stamped lines beside it and not
  // written into it.
  const RxWriteResult result = co_await bloc_->sign(draft, decision->prescriber, stamped);
  if (!self) co_return;
  reportRxWrite(this, result, pick(isFa, u"Prescription signed.", u"نسخه امضا شد."));
}

// The draft is a copy taken at the press, so the question and the removal concern the same script
// even if the list is rendered again in between.
QCoro::Task<> PrescriptionPage::deleteDraft(Prescription draft) {
  QPointer<PrescriptionPage> self(this);
  const bool isFa = fa();
  const bool yes = co_await askRxDelete(this);
  if (!self || !yes) co_return;
  const RxWriteResult result = co_await bloc_->remove(draft);
  if (!self) co_return;
  reportRxWrite(this, result, pick(isFa, u"Draft deleted.", u"پیش‌نویس حذف شد."));
}

// One script is printed once at a time, and different ones may print side by side. With A and B
// printing, the end of A leaves B in printing_, so the final render keeps the animation going.
QCoro::Task<> PrescriptionPage::exportPdf(Prescription prescription) {
  if (printing_.contains(prescription.id) || !deps_.print) co_return;
  printing_.insert(prescription.id);
  QPointer<PrescriptionPage> self(this);
  const QString id = prescription.id;
  // Rendered before the wait, so that the card shows it is printing from the start.
  render();
  const bool isFa = fa();
  // The function is copied into the frame, since the page that owns it may be destroyed while it
  // runs.
  const auto print = deps_.print;
  try {
    co_await print(prescription, isFa);
  } catch (const std::exception& e) {
    // A failure doesn't return from here: the lines below must still take the id out of printing_,
    // or the card would turn for good and refuse to print again.
    AppLogger::failure(kPrescriptionPageTag, QStringLiteral("PDF export failed"), e);
    if (self) showAppNotice(this, pick(isFa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  }
  if (!self) co_return;
  printing_.remove(id);
  render();
}

RecordListView* PrescriptionPage::list() const { return cards_; }

}  // namespace qiv
