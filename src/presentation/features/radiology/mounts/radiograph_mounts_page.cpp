/*
 * Lists a patient's mounts and lets the member open or create one. Two watches, one on films and
 * one on mounts, and the write gate each update their own state and then call render(), which
 * brings every widget in line with that state. render() can run at any time and in any order of
 * arrivals, because it reuses the rows it has and shows progress until a mount list has come.
 * Creating a mount is a coroutine that outlives its caller, so it checks that the page still
 * exists after each wait.
 */
#include "presentation/features/radiology/mounts/radiograph_mounts_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/radiology/mounts/mount_common.h"
#include "presentation/features/radiology/mounts/mount_template_sheet.h"
#include "presentation/features/radiology/mounts/mount_write_gate.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/app_card.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/floating_button.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {
const QString kMountsPageTag = QStringLiteral("Mount");
}

RadiographMountsPage::RadiographMountsPage(QString patientId, MountScreenDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("radiographMountsPage"));
  // The gate starts its check inside its own constructor, before the connection below exists. An
  // answer that comes that early is picked up by the render() that ends this constructor.
  gate_ = new MountWriteGate(patientId_, deps_.immediateBlocker, deps_.writeBlocker, deps_.rights, this);
  connect(gate_, &MountWriteGate::blockerChanged, this, &RadiographMountsPage::render);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology"));
  patientTitle_ =
      new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { header_->setTitle(t); });
  root->addWidget(header_);
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  // The progress pane must be added first and the scroller second: render() picks the scroller by
  // index 1.
  stack_->addWidget(progress_);

  auto* scroller = new QScrollArea;
  scroller->setObjectName(QStringLiteral("mountList"));
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* centring = new QHBoxLayout(holder);
  centring->setContentsMargins(24, 12, 24, 96);
  auto* content = new QWidget;
  content->setMaximumWidth(680);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::imaging);
  empty_->setSyncTable(QString::fromLatin1(RadiographMountRepository::kRemoteTable));
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(create(), kMountsPageTag, QStringLiteral("create a mount")); });
  column->addWidget(empty_);
  list_ = new QWidget;
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(8);
  column->addWidget(list_);
  column->addStretch(1);
  centring->addStretch(0);
  centring->addWidget(content, 1);
  centring->addStretch(0);
  scroller->setWidget(holder);
  stack_->addWidget(scroller);
  root->addLayout(stack_, 1);

  // The button is a child of the page but in no layout, so it doesn't move by itself. render() and
  // resizeEvent() place it.
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(create(), kMountsPageTag, QStringLiteral("create a mount")); }, AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("mounts:new"));

  auto films = deps_.films.watchRadiographsForPatient(patientId_);
  // The typed pointer is kept for the lambda, since the member that owns the watch only knows it
  // as ValueWatchBase.
  auto* filmWatch = films.get();
  filmWatch_ = std::move(films);
  const auto onFilms = [this, filmWatch] {
    // Without a value, or with an error, the ids of the last good answer stay. liveIds_ has no
    // value until a first good answer, which is different from an empty set, meaning a patient
    // without films.
    if (!filmWatch->value() || !filmWatch->value()->error.isEmpty()) return;
    QSet<QString> ids;
    for (const Radiograph& f : filmWatch->value()->rows) ids.insert(f.id);
    liveIds_ = ids;
    render();
  };
  connect(filmWatch, &ValueWatchBase::updated, this, onFilms);
  auto mounts = deps_.mounts.watchMountsForPatient(patientId_);
  auto* mountWatch = mounts.get();
  mountWatch_ = std::move(mounts);
  const auto onMounts = [this, mountWatch] {
    if (!mountWatch->value()) return;
    // A failed read is logged and leaves mounts_ as it was, so rows already on screen don't
    // vanish.
    if (!mountWatch->value()->error.isEmpty()) {
      AppLogger::warning(kMountsPageTag, QStringLiteral("mount list failed: ") + mountWatch->value()->error);
      return;
    }
    mounts_ = QList<RadiographMount>(mountWatch->value()->rows.begin(), mountWatch->value()->rows.end());
    render();
  };
  connect(mountWatch, &ValueWatchBase::updated, this, onMounts);
  // Both handlers are run once by hand, because a watch may already hold a value from before its
  // signal was connected. The render() after them covers the case where neither had one.
  onFilms();
  onMounts();
  render();
}

// Defaulted here and not in the header, where ValueWatchBase is only declared: unique_ptr needs
// the complete type to delete it.
RadiographMountsPage::~RadiographMountsPage() = default;

bool RadiographMountsPage::showsProgress() const { return stack_->currentWidget() == progress_; }

// isHidden() reads the widget's own hide flag, so the answer also holds while the page itself
// isn't on screen yet, when isVisible() would be false.
bool RadiographMountsPage::showsEmpty() const { return !showsProgress() && !empty_->isHidden(); }

// The order is taken from the layout, since the cards_ hash has none, and each widget is looked up
// in cards_ to find its id. The view-only line matches no card and so drops out.
QStringList RadiographMountsPage::shownMounts() const {
  QStringList out;
  for (int i = 0; i < rows_->count(); ++i) {
    QWidget* w = rows_->itemAt(i)->widget();
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it)
      if (it.value() == w && !w->isHidden()) out << it.key();
  }
  return out;
}

ListRow* RadiographMountsPage::rowOf(const QString& mountId) const { return tiles_.value(mountId); }

// The text dates from the last render(), while the gate is asked now, so nothing is returned as
// soon as the blocker is gone.
QString RadiographMountsPage::viewOnlyText() const { return gate_->blocker() ? viewOnlyText_ : QString(); }

// Texts that depend on the language or the blocker are set anew on each run. The steps before the
// first return also apply while the list is still loading.
void RadiographMountsPage::render() {
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  patientTitle_->setTitle(pickText(fa, u"Mounts", u"مونتاژ فیلم‌ها"));
  const bool writable = gate_->writable();
  viewOnlyText_ = gate_->blocker() ? mountViewOnlyText(texts, *gate_->blocker()) : QString();
  add_->setText(pickText(fa, u"New mount", u"مونتاژ جدید"));
  if (!mounts_) {
    stack_->setCurrentWidget(progress_);
    add_->setVisible(false);
    return;
  }
  stack_->setCurrentIndex(1);
  const bool none = mounts_->isEmpty();
  empty_->setVisible(none);
  list_->setVisible(!none);
  // With no mounts the empty state carries the create action itself, so the floating button shows
  // only above a list that has rows.
  add_->setVisible(writable && !none);
  placeFloatingButton(add_);
  if (none) {
    empty_->setTitle(pickText(fa, u"No mounts yet", u"هنوز مونتاژی نیست"));
    empty_->setMessage(
        writable
            ? pickText(
                  fa,
                  u"Arrange a full-mouth series or a bitewing set the way you read it, then "
                  u"print it as one page.",
                  u"سری کامل یا بایت‌وینگ‌ها را همان‌طور که می‌خوانید بچینید و یک‌صفحه‌ای "
                  u"چاپ کنید.")
            : viewOnlyText_);
    // A member who may only look gets an empty label here, and the view-only text as the message
    // above.
    empty_->setActionLabel(writable ? pickText(fa, u"New mount", u"مونتاژ جدید") : QString());
    return;
  }

  // The view-only line, then one row per mount in the order they came.
  if (viewOnly_ && (!gate_->blocker() || viewOnly_->property("text").toString() != viewOnlyText_)) {
    // Reached when the member may write again or the words have changed, as after a language
    // switch. In the second case the block below makes a new notice.
    viewOnly_->deleteLater();
    rows_->removeWidget(viewOnly_);
    viewOnly_ = nullptr;
  }
  if (gate_->blocker() && !viewOnly_) {
    viewOnly_ = new ReadOnlyNotice(viewOnlyText_);
    viewOnly_->setObjectName(QStringLiteral("mounts:viewOnly"));
    // Stored as a property so that the next render() can compare it with the current words.
    viewOnly_->setProperty("text", viewOnlyText_);
    rows_->insertWidget(0, viewOnly_);
  }
  QSet<QString> seen;
  // `at` is the layout position of the next card. The view-only line, when there is one, holds
  // position 0.
  int at = viewOnly_ ? 1 : 0;
  for (const RadiographMount& mount : *mounts_) {
    seen.insert(mount.id);
    ListRow* tile = tiles_.value(mount.id);
    if (!tile) {
      tile = new ListRow;
      tile->setObjectName(QStringLiteral("mount-row-") + mount.id);
      tile->setTappable(true);
      // Copied, because `mount` refers into mounts_, which a later update replaces while the
      // connection lives on.
      const QString id = mount.id;
      connect(tile, &ListRow::tapped, this, [this, id] { open(id); });
      auto* card = new AppCard(tile, {4, 4, 4, 4});
      tiles_.insert(mount.id, tile);
      cards_.insert(mount.id, card);
    }
    // Icons are made again on each render, since their pixmaps are fixed to the colours, pixel
    // ratio and layout direction of the moment.
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIconKind::dashboard, 22, colors.brand, devicePixelRatioF()));
    tile->setLeading(icon);
    auto* chevron = new QLabel;
    chevron->setPixmap(appIconPixmap(AppIconKind::chevronRight, 20, colors.inkMuted, layoutDirection()));
    tile->setTrailing(chevron);
    tile->setTitle(mountTitle(mount, fa));
    const MountCaptureRow counts = mountCaptureRow(mount, liveIds_);
    tile->setSubtitle(
        joinParts({mountPlacedText(counts.filled, counts.total, fa), AppDate::formatAt(this, mount.createdAt)}, fa));
    AppCard* card = cards_.value(mount.id);
    // Only cards out of place are moved. With A and B shown and no notice, a new C at the front
    // goes in at 0. A is then already at 1 and B at 2, so neither is touched.
    if (rows_->indexOf(card) != at) {
      rows_->removeWidget(card);
      rows_->insertWidget(at, card);
    }
    card->show();
    ++at;
  }
  // Cards whose mount is no longer in the list go now. The key and the card are used before
  // erase(), which ends the entry and gives the next iterator.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    tiles_.remove(it.key());
    it.value()->deleteLater();
    rows_->removeWidget(it.value());
    it = cards_.erase(it);
  }
}

// A page that isn't inside a router view has no router, and the tap then does nothing.
void RadiographMountsPage::open(const QString& mountId) {
  Router* router = RouterView::of(this);
  if (!router) return;
  startDetached(
      router->push(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/radiology/mounts/") + mountId),
      kMountsPageTag, QStringLiteral("open a mount"));
}

QCoro::Task<> RadiographMountsPage::create() {
  QPointer self(this);
  const std::optional<MountTemplate> chosen = co_await showMountTemplateSheet(this);
  // The page can be destroyed while the sheet is open, and a dismissed sheet gives no layout.
  // Either one ends the work before anything is created.
  if (!self || !chosen) co_return;
  RadiographMount mount;
  try {
    mount = co_await createMount(deps_.mounts, patientId_, *chosen);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    AppLogger::failure(kMountsPageTag, QStringLiteral("create failed"), error);
    // The failure is logged in any case, but shown only while there is a page to show it on.
    if (self) showAppError(this, error);
    co_return;
  }
  // If the page closed during the save, the mount has been created but isn't opened.
  if (!self) co_return;
  open(mount.id);
}

void RadiographMountsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A change of direction matters as well as one of language, because the chevron's pixmap is
  // drawn for a direction.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

void RadiographMountsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

}  // namespace qiv
