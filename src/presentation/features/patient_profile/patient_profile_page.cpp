/*
 * Shows one patient's record. PatientDetailBloc loads it, and render() turns each state into the
 * spinner, the not-found text or the dashboard. The first loaded state builds the dashboard from
 * two lasting panes, context_ with the header and cards and actions_ with the tiles; later ones
 * refresh the header and the band and rebuild the tiles. ProfileFiguresBloc feeds the same header
 * and band on its own schedule. arrange() moves the two panes between one scrolling column and a
 * split as the width changes. What deps_ holds and what the member may do decide which parts
 * appear.
 */
#include "presentation/features/patient_profile/patient_profile_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/navigation/surface_chrome.h"
#include "presentation/features/patients/patient_tags.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/action_tile.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/list_row.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/supporting_pane_layout.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/router/page_back.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {
namespace {

// Each tile its own picture of what it opens; the AI tools share the spark.
AppIconKind profileTileIcon(const ProfileTile& t) {
  // Comes before the lookup, so an AI tool gets the spark whatever its surface id is.
  if (t.aiTool) return AppIconKind::sparkle;
  static const QHash<QString, AppIconKind> icons{
      {QStringLiteral("patients.present"), AppIconKind::dashboard},
      {QStringLiteral("patients.perio"), AppIconKind::checklist},
      {QStringLiteral("patients.radiology"), AppIconKind::image},
      {QStringLiteral("patients.prescriptions"), AppIconKind::medication},
      {QStringLiteral("patients.notes"), AppIconKind::edit},
      {QStringLiteral("patients.timeline"), AppIconKind::schedule},
      {QStringLiteral("patients.records"), AppIconKind::medicalInformation},
      {QStringLiteral("patients.interviews"), AppIconKind::supportAgent},
      {QStringLiteral("patients.claims"), AppIconKind::receipt},
      {QStringLiteral("patients.insurance"), AppIconKind::healthSafety},
      {QStringLiteral("patients.paymentRequests"), AppIconKind::currency},
      {QStringLiteral("patients.reminders"), AppIconKind::notifications},
      {QStringLiteral("patients.forms"), AppIconKind::factCheck},
      {QStringLiteral("patients.intake"), AppIconKind::checklist},
      {QStringLiteral("patients.consents"), AppIconKind::badge},
      {QStringLiteral("patients.family"), AppIconKind::person},
      {QStringLiteral("patients.communications"), AppIconKind::mail},
      {QStringLiteral("patients.followUps"), AppIconKind::repeat},
      {QStringLiteral("patients.edit"), AppIconKind::markEmailRead},
  };
  // A surface without an entry still gets a general icon, so a new tile works before it has a
  // picture here.
  return icons.value(t.surfaceId, AppIconKind::openInNew);
}

const QString kPatientProfilePageTag = QStringLiteral("PatientProfile");
constexpr int kTwoPaneFrom = 840;
constexpr int kProfileMargin = 24;

// A pane of content that Qt sizes with or without room for its scroll bar.
// Brought back with its window's header, the profile's pane resized its
// content to the one width inside its own resize to the other, and on for
// ever (330 and 340 px) until the stack ran out: the resize the area makes
// itself is not taken as a new request; the area's later passes (layout
// requests, its own resizes) still size the content.
class PaneScrollArea : public QScrollArea {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget() || event->type() != QEvent::Resize) return QScrollArea::eventFilter(watched, event);
    // Returning false lets the resize reach the content itself; only the area's own answer to it
    // is left out.
    if (sizing_) return false;
    sizing_ = true;
    const bool taken = QScrollArea::eventFilter(watched, event);
    sizing_ = false;
    return taken;
  }

 private:
  bool sizing_ = false;
};

// The area takes ownership of its content, so a pane that must outlive the area has to be taken
// out first, as arrange() does. With no horizontal bar and a resizable widget, the content is
// fitted to the width.
QScrollArea* profileScrolling(QWidget* content) {
  auto* area = new PaneScrollArea;
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

// Lays its tiles out in rows of equal columns: as many `unit`-wide columns
// as fit, within 2 to 4, `gap` apart.
class TileGrid : public QWidget {
 public:
  TileGrid(QList<QWidget*> tiles, int unit, int gap) : tiles_(std::move(tiles)), unit_(unit), gap_(gap) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(gap_);
    for (QWidget* t : tiles_) t->setParent(this);
    // columns_ starts at 0, so this first call does place the tiles; two columns hold until a
    // resize tells the real width.
    place(2);
  }
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Whole units are counted and then held to the limits: with a unit of 240, a width of 750
    // gives 3 columns, 300 is raised to 2 and 1300 is cut to 4.
    place(std::clamp(width() / unit_, 2, 4));
  }

 private:
  void place(int columns) {
    // Most resizes keep the number of columns, and then the tiles stay where they are.
    if (columns == columns_) return;
    columns_ = columns;
    for (QWidget* t : tiles_) grid_->removeWidget(t);
    // Tiles fill row by row: in three columns the tile at index 4 lands in row 1, column 1.
    for (int i = 0; i < tiles_.size(); ++i) grid_->addWidget(tiles_[i], i / columns, i % columns);
    // All four possible columns are set each time, because a stretch left over from a wider layout
    // would keep an empty column open.
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
  }

  QList<QWidget*> tiles_;
  int unit_, gap_;
  int columns_ = 0;
  QGridLayout* grid_;
};

// A primary action: the tile's label on the brand tint, one button.
OrvaneButton* primaryAction(const QString& label, std::function<void()> tap) {
  auto* b = new OrvaneButton(OrvaneButton::Variant::tonal, label, std::move(tap));
  b->setMinimumHeight(56);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setAccessibleName(label);
  return b;
}

}  // namespace

PatientProfilePage::PatientProfilePage(QString patientId, PatientProfileDeps deps, bool embedded, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)), embedded_(embedded) {
  // A caller's own way of opening wins. The default must be in place before buildDashboard() hands
  // a copy of the links to the cards.
  if (!deps_.links.open)
    // Routes open over the profile, which is there again when they close.
    deps_.links.open = [this](const QString& location) {
      if (Router* router = RouterView::of(this))
        startDetached(router->push(location), kPatientProfilePageTag, QStringLiteral("open ") + location);
    };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QList<QWidget*> actions;
  // Without an exporter or the right to read the chart there is no button at all, which is why
  // later code checks export_ before using it.
  if (deps_.exportSummary && can(int(Capability::clinicalChartRead))) {
    export_ = new AsyncIconButton(
        AppIconKind::pdf,
        [this]() -> QCoro::Task<> {
          // The page may be destroyed while the export runs, so after the wait it is touched only
          // if this pointer still holds.
          QPointer<PatientProfilePage> self(this);
          if (!patient_) co_return;
          try {
            co_await deps_.exportSummary(*patient_, AppDate::isFa(this));
          } catch (...) {
            if (self) showAppError(this, std::current_exception());
          }
        },
        QString());
    // Stays hidden until render() has a loaded patient, like the edit button below.
    export_->hide();
    actions << export_;
  }
  edit_ = new IconButton(
      AppIconKind::edit,
      [this] {
        if (deps_.links.open) deps_.links.open(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/edit"));
      },
      QString());
  edit_->hide();
  actions << edit_;
  if (embedded_) {
    // Beside the list: the title on one line and the actions at its end,
    // over a line that parts the bar from the body.
    bar_ = new QWidget;
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(8);
    shellTitle_ = new DirectedText;
    shellTitle_->setMaxLines(1);
    shellTitle_->setElide(true);
    // The title's own width is ignored by the layout, so a long name is elided instead of widening
    // the bar or pushing the actions out.
    shellTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The title's own callback: it may outlive the page in the shell's bar.
    watchTheme(shellTitle_, [title = shellTitle_] {
      title->setFontAndColor(OrvaneThemeX::font(title, &OrvaneText::title), OrvaneThemeX::mc(title).ink);
    });
    row->addWidget(shellTitle_, 1, Qt::AlignVCenter);
    for (QWidget* a : actions) row->addWidget(a);
    column->addWidget(bar_);
    QWidget* line = dividerLine(Qt::Horizontal);
    line->setObjectName(QStringLiteral("shellDivider"));
    column->addWidget(line);
  } else {
    routeHeader_ = new DetailHeader(QStringLiteral("/patients"));
    for (QWidget* a : actions) routeHeader_->addAction(a);
    bar_ = routeHeader_;
    column->addWidget(bar_);
  }

  stack_ = new QStackedWidget;
  loading_ = new QWidget;
  auto* center = new QHBoxLayout(loading_);
  center->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  stack_->addWidget(loading_);
  notFound_ = new EmptyState;
  notFound_->setIcon(AppIconKind::errorOutline);
  stack_->addWidget(notFound_);
  column->addWidget(stack_, 1);

  // Sets isFa_ and the texts of widgets made above, so it follows them all.
  retranslate();
  bloc_ = new PatientDetailBloc(*deps_.patients, this);
  // Connected before load(), so that a state sent during the load is not missed.
  connect(bloc_, &PatientDetailBloc::stateChanged, this, &PatientProfilePage::render);
  bloc_->load(patientId_);
}

bool PatientProfilePage::can(int capability) const {
  // With no access object everything is allowed; with one, the right counts whatever its scope.
  return !deps_.access || deps_.access->permissions().can(Capability(capability), {.ignoreScope = true});
}

std::optional<QString> PatientProfilePage::openedBy() const {
  // Before a patient is loaded, and after one is not found, there is no creator to name.
  if (!deps_.staffBy || !patient_) return std::nullopt;
  return deps_.staffBy(const_cast<PatientProfilePage*>(this), patient_->createdBy);
}

void PatientProfilePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Built apart and then placed (beside the patient list), the page takes
  // the language of where it stands.
  if (event->type() == QEvent::LocaleChange && AppDate::isFa(this) != isFa_) {
    retranslate();
    // Renders the state already held, which puts the title and the tiles in the new language
    // without loading again.
    if (bloc_) render(bloc_->state());
  }
}

void PatientProfilePage::retranslate() {
  const bool fa = isFa_ = AppDate::isFa(this);
  if (export_) export_->setTip(pick(fa, "Export PDF", u"خروجی PDF"));
  edit_->setTip(pick(fa, "Edit Patient", u"ویرایش بیمار"));
  if (routeHeader_) routeHeader_->setBackLabel(pick(fa, "Back", u"بازگشت"));
  notFound_->setTitle(pick(fa, "Patient not found", u"بیمار پیدا نشد"));
  notFound_->setMessage(
      pick(fa, "It may have been deleted, or the link is out of date.", u"شاید حذف شده باشد یا نشانی آن معتبر نباشد."));
}

QAbstractButton* PatientProfilePage::backButton() const {
  // An embedded page has no route header and therefore no back button, so this is null.
  return routeHeader_ ? static_cast<QAbstractButton*>(routeHeader_->backButton()) : nullptr;
}

void PatientProfilePage::setTitle(const QString& title, bool isName) {
  titleText_ = title;
  // The window names the patient whose record is open ("Sara Ahmadi — Qiv"),
  // as every page of the record does; the page shows its title itself.
  setProperty(kShowsOwnTitle, true);
  // Only a real name marks the page; for words such as "Patient Profile" the mark gets an empty
  // string.
  markPagePatient(this, isName ? title : QString());
  setWindowTitle(isName ? isolatedText(title.trimmed()) : title);
  if (shellTitle_) {
    // A name keeps its own reading order; the page's own words follow the interface.
    shellTitle_->setLayoutDirectionOverride(!isName);
    shellTitle_->setText(title);
    // The embedded page must leave here, because the route header used below exists only in the
    // other form.
    return;
  }
  // A name keeps its own reading order but stands at the interface's start.
  const bool fa = AppDate::isFa(this);
  // AlignAbsolute stops Qt from swapping left and right by the label's own direction, which may
  // follow the name and not the interface.
  routeHeader_->titleLabel()->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                                           (fa ? Qt::AlignRight : Qt::AlignLeft));
  routeHeader_->setTitle(title);
}

bool PatientProfilePage::sideBySide() const {
  // split_ exists only in the wide arrangement, so the single column answers false here.
  auto* layout = split_ ? split_->findChild<SupportingPaneLayout*>() : nullptr;
  return layout && split_->isVisible() && layout->sideBySide();
}

QList<QWidget*> PatientProfilePage::actionTiles() const {
  QList<QWidget*> out;
  if (!actions_) return out;
  // The tiles sit inside grids, so they are searched for at any depth and known by the property
  // buildActions() gives them.
  for (QWidget* w : actions_->findChildren<QWidget*>())
    if (!w->property("profileTile").toString().isEmpty()) out << w;
  return out;
}

void PatientProfilePage::render(const PatientDetailState& state) {
  const bool fa = AppDate::isFa(this);
  const bool loaded = state.kind == PatientDetailState::Kind::loaded;
  setTitle(
      loaded ? state.patient->firstName + u' ' + state.patient->lastName : pick(fa, "Patient Profile", u"پرونده بیمار"),
      loaded);
  edit_->setVisible(loaded);
  if (export_) export_->setVisible(loaded);
  switch (state.kind) {
    case PatientDetailState::Kind::initial:
    // A reload only brings the spinner to the front; patient_ and the dashboard stay as they were.
    case PatientDetailState::Kind::loading: stack_->setCurrentWidget(loading_); return;
    case PatientDetailState::Kind::notFound:
      // With patient_ empty, the callbacks for new figures and changed rights do nothing, so they
      // cannot fill cards for a record that is gone.
      patient_.reset();
      stack_->setCurrentWidget(notFound_);
      return;
    case PatientDetailState::Kind::loaded: break;
  }
  // Set before the cards are filled, since openedBy() reads patient_.
  patient_ = state.patient;
  // The cards follow the record in place; the dashboard is built once.
  if (!dashboard_) buildDashboard(*patient_);
  header_->showPatient(*patient_, figures_->state(), openedBy());
  band_->showPatient(*patient_, figures_->state());
  // The tiles hold their own copy of the patient, so each new record needs new tiles.
  buildActions(*patient_);
  stack_->setCurrentWidget(dashboard_);
}

void PatientProfilePage::buildDashboard(const Patient& patient) {
  ProfileLinks links = deps_.links;
  // A caller's own rule is kept; otherwise the member's access decides which surfaces a card may
  // open.
  if (!links.mayOpen && deps_.access)
    links.mayOpen = [access = QPointer<Access>(deps_.access)](const QString& surface) {
      // The cards keep this function, so it watches the access object and answers no once that is
      // gone.
      return access && access->canSeeAnyScope(surface);
    };
  deps_.links = links;

  context_ = new QWidget(this);
  auto* ctx = new QVBoxLayout(context_);
  ctx->setContentsMargins(0, 0, 0, 0);
  ctx->setSpacing(12);
  header_ = new ProfileHeader(links, context_);
  ctx->addWidget(header_);
  if (can(int(Capability::clinicalChartRead))) {
    visitCard_ =
        new TodaysVisitCard(new TodaysVisitBloc(patient.id, deps_.sources, deps_.now), links, patient.id, context_);
    ctx->addWidget(visitCard_);
  }
  band_ = new SummaryBand(links, deps_.now, context_);
  ctx->addWidget(band_);
  // The figures arrive apart from the record: render() passes on whatever state they have so far,
  // and the connection below brings the later ones to the same two cards.
  figures_ = new ProfileFiguresBloc(patient.id, deps_.sources, deps_.now, this);
  connect(figures_, &ProfileFiguresBloc::stateChanged, this, [this](const ProfileFiguresState& s) {
    if (!patient_) return;
    header_->showPatient(*patient_, s, openedBy());
    band_->showPatient(*patient_, s);
  });
  if (deps_.alerts) {
    strip_ = new PatientSafetyStrip(*deps_.alerts, patient.id, true, deps_.safetyPictures, context_);
    ctx->addWidget(strip_);
  }
  // The factory may return null when it has no banner to show, and then nothing is added.
  if (deps_.followUpsBanner)
    if (QWidget* banner = deps_.followUpsBanner(patient.id, context_)) ctx->addWidget(banner);
  if (deps_.tags) ctx->addWidget(new PatientTagsSection(*deps_.tags, patient.id, context_));
  // The stretch keeps the cards at the top; as it is no widget, the loop below leaves it out of
  // regions_.
  ctx->addStretch();
  // The regions come in one after another, in the order they stand.
  for (int i = 0; i < ctx->count(); ++i)
    if (QWidget* region = ctx->itemAt(i)->widget()) regions_ << region;
  for (int i = 0; i < regions_.size(); ++i) fadeIn(regions_[i], i * kFadeStaggerMs, kFadeMs);

  actions_ = new QWidget(this);
  actionsColumn_ = new QVBoxLayout(actions_);
  actionsColumn_->setContentsMargins(0, 0, 0, 0);
  actionsColumn_->setSpacing(12);
  // The member's rights decide which tiles appear, so a change in them rebuilds the tiles of the
  // patient shown.
  if (deps_.access)
    connect(deps_.access, &Access::revisionChanged, this, [this] {
      if (patient_) buildActions(*patient_);
    });

  dashboard_ = new QWidget;
  auto* box = new QVBoxLayout(dashboard_);
  // A little room between the bar and the panes.
  box->setContentsMargins(0, 12, 0, 0);
  stack_->addWidget(dashboard_);
  // Needs dashboard_ to have its layout already, because the panes are placed into it.
  arrange();
}

void PatientProfilePage::buildActions(const Patient& patient) {
  const bool fa = AppDate::isFa(this);
  // Empties the column first, so that a repeated call replaces the tiles instead of adding a
  // second set.
  clearLayout(actionsColumn_);
  const auto tiles = [&](ProfileSection section) -> QList<ProfileTile> {
    // Unlike can(), a missing access object here means no tiles; the AI card and the medical
    // history can still appear.
    if (!deps_.access) return {};
    return SurfaceChrome::profileTilesFor(*deps_.access, section, fa, [this](Capability c) { return can(int(c)); });
  };
  // Captures by value: the tiles call this long after buildActions() has returned, when its
  // patient reference may no longer be valid.
  const auto run = [this, patient](const ProfileTile& tile) {
    if (tile.action == ProfileAction::aiSummary) {
      showAppNotice(this, pick(AppDate::isFa(this), "This AI feature is coming soon.",
                               u"این ابزار هوش مصنوعی به‌زودی می‌آید."));
      return;
    }
    if (tile.action == ProfileAction::book) {
      startDetached(QuickActions::book(this, BookingPrefill{.patientId = patient.id}), kPatientProfilePageTag,
                    QStringLiteral("book from the profile"));
      return;
    }
    // Without a payment handler the condition fails and the tile falls through to its route at the
    // end, whereas a message tile without a handler shows a notice.
    if (tile.action == ProfileAction::takePayment && deps_.links.takePayment) {
      deps_.links.takePayment(this, patient);
      return;
    }
    if (tile.action == ProfileAction::messageChoices) {
      if (deps_.links.messageChoices) deps_.links.messageChoices(this, patient);
      else
        showAppNotice(this,
                      pick(AppDate::isFa(this), "Messaging is not available on this device yet.",
                           u"پیام‌رسانی هنوز روی این دستگاه در دسترس نیست."));
      return;
    }
    if (deps_.links.open) deps_.links.open(tile.routeFor(patient.id));
  };
  const auto tagged = [](QWidget* w, const ProfileTile& t) {
    // actionTiles() finds the tiles by this property.
    w->setProperty("profileTile", t.surfaceId);
    return w;
  };

  QList<QWidget*> primary;
  for (const ProfileTile& t : tiles(ProfileSection::primary))
    primary << tagged(primaryAction(t.title, [run, t] { run(t); }), t);
  // The primary buttons count columns in units of 200 and the sections below in units of 240, so a
  // width of 650 gives three columns here and two there.
  if (!primary.isEmpty()) actionsColumn_->addWidget(new TileGrid(primary, 200, 12));
  const auto section = [&](ProfileSection s, const QString& heading) {
    QList<QWidget*> grid;
    for (const ProfileTile& t : tiles(s))
      grid << tagged(new ActionTile(profileTileIcon(t), t.title, [run, t] { run(t); }), t);
    // A section with no tiles for this member gets no heading either.
    if (grid.isEmpty()) return;
    actionsColumn_->addWidget(new SectionHeader({.title = heading, .compact = true}));
    actionsColumn_->addWidget(new TileGrid(grid, 240, 16));
  };
  section(ProfileSection::clinical, pick(fa, "Clinical", u"بالینی"));
  actionsColumn_->addWidget(
      new SectionHeader({.title = pick(fa, "AI assistant", u"دستیار هوش مصنوعی"), .compact = true}));
  auto* ai = new ThemedLabel(
      pick(fa, "AI tools are coming soon.", u"ابزارهای هوش مصنوعی به‌زودی می‌آیند."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  actionsColumn_->addWidget(new AppCard(ai, {12, 10, 12, 10}));
  section(ProfileSection::administrative, pick(fa, "Administrative", u"اداری"));
  // The notes are clinical, so they need the chart right as well as a text that is present and not
  // empty.
  if (can(int(Capability::clinicalChartRead)) && patient.medicalHistoryNotes &&
      !patient.medicalHistoryNotes->isEmpty()) {
    actionsColumn_->addWidget(
        new SectionHeader({.title = pick(fa, "Medical History", u"سابقهٔ پزشکی"), .compact = true}));
    auto* notes = new QLabel(*patient.medicalHistoryNotes);
    notes->setWordWrap(true);
    notes->setObjectName(QStringLiteral("medicalHistory"));
    actionsColumn_->addWidget(new AppCard(notes));
  }
  actionsColumn_->addStretch();
}

void PatientProfilePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resizes also come before the first loaded patient, when there are no panes to arrange.
  if (dashboard_) arrange();
}

void PatientProfilePage::arrange() {
  // Below 840 one scrolling column, the context above the actions; wider, the
  // actions beside a 340-wide context pane at the end side.
  const bool wide = width() >= kTwoPaneFrom;
  // The matching arrangement is kept while it is on screen. isVisible() is false while the page or
  // the dashboard is hidden, and a call then builds the arrangement anew.
  if (single_ && !wide && single_->isVisible()) return;
  if (split_ && wide && split_->isVisible()) return;
  auto* box = static_cast<QVBoxLayout*>(dashboard_->layout());
  // Frees the panes from the old container, which would otherwise delete them along with itself.
  // Losing the parent also hides them, hence the two show() calls at the end.
  context_->setParent(nullptr);
  actions_->setParent(nullptr);
  if (single_) {
    // Its column goes with it: the panes have left it already.
    single_->deleteLater();
    single_ = nullptr;
  }
  if (split_) {
    // Deleted later and not at once, since this can run inside a resize event; the pointer is
    // cleared now so that the checks above see only the new container.
    split_->deleteLater();
    split_ = nullptr;
  }
  if (!wide) {
    // One wrapper holds both panes, so they scroll together; in the split below each pane has a
    // scroll area of its own.
    auto* both = new QWidget;
    auto* col = new QVBoxLayout(both);
    // The narrow column halves the side margins to 12 and keeps 24 at the bottom.
    col->setContentsMargins(kProfileMargin / 2, 0, kProfileMargin / 2, kProfileMargin);
    col->setSpacing(16);
    col->addWidget(context_);
    col->addWidget(actions_);
    single_ = profileScrolling(both);
    box->addWidget(single_);
  } else {
    split_ = new QWidget;
    auto* margin = new QVBoxLayout(split_);
    margin->setContentsMargins(kProfileMargin, 0, kProfileMargin, kProfileMargin);
    margin->addWidget(new SupportingPaneLayout(profileScrolling(actions_), profileScrolling(context_), false, 16, 340));
    box->addWidget(split_);
  }
  context_->show();
  actions_->show();
}

}  // namespace qiv
