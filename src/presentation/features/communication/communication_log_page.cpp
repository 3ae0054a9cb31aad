/*
 * Draws the communication log and ties it to its cubit. Clicks and table changes call the cubit,
 * whose stateChanged signal brings each new state to render(), the one place that picks the
 * visible pane. The rows are painted by a delegate straight from the model's records, so an entry
 * has no widget of its own. Reads run detached from the calls that start them, and a table change
 * that arrives while older entries load is remembered and read afterwards. openEntry() suspends
 * several times, so it checks that the page still exists before it touches a member again.
 */
#include "presentation/features/communication/communication_log_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/local/database.h"
#include "data/sync/live_tables.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/messaging/patient_comms.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/communication/communication_texts.h"
#include "presentation/features/timeline/timeline_glyph.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/older_rows_footer.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kCommunicationLogPageTag = QStringLiteral("CommunicationLog");

constexpr int kLogMaxContentWidth = 1080;
// Used twice: sizeHint() gives each row this height and render() caps the list at the row count
// times it, so the two must stay the same number.
constexpr int kLogRowHeight = 84;

// A code not listed here, an empty one included, gets the notification glyph, in step with
// communicationChannelLabel(), which gives such a code the label "Notification".
TimelineGlyph glyphOf(const QString& code) {
  if (code == u"email") return TimelineGlyph::email;
  if (code == u"telegram") return TimelineGlyph::telegram;
  if (code == u"sms") return TimelineGlyph::sms;
  return TimelineGlyph::notification;
}

// One entry as a card: the channel in a circle, the subject, the when / who /
// outcome line and the outcome's mark, mirrored in a right-to-left interface.
class EntryDelegate : public QStyledItemDelegate {
 public:
  // The model is borrowed, and rows are looked up in it by number, so it must be the same model
  // the list shows.
  EntryDelegate(RecordListModel<CommunicationEntry>* model, bool clinicWide, QObject* parent)
      : QStyledItemDelegate(parent), model_(model), clinicWide_(clinicWide) {}

  // The height never depends on the entry; 600 serves only while the option carries no width.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width() > 0 ? option.rect.width() : 600, kLogRowHeight};
  }

  // All boxes are worked out as if the interface ran left to right and pass through `visual` just
  // before drawing, so the arithmetic below needs no right-to-left case.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const CommunicationEntry* e = model_->recordAt(index.row());
    if (!e) return;
    auto* view = const_cast<QWidget*>(option.widget);
    const OrvaneColors c = OrvaneThemeX::mc(view);
    const bool fa = AppDate::isFa(view);
    const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
    QRect bounds = option.rect;
    // A wide list keeps its cards centred. At 1400 pixels the left edge moves in by (1400 - 1080)
    // / 2 = 160. setX() keeps the right edge where it is, which leaves 1240, so setWidth() has to
    // follow it.
    if (bounds.width() > kLogMaxContentWidth) {
      bounds.setX(bounds.x() + (bounds.width() - kLogMaxContentWidth) / 2);
      bounds.setWidth(kLogMaxContentWidth);
    }
    // Mirrors a box inside the card's bounds: with bounds from 0 to 600, the circle at 32, 34
    // wide, lands at 600 - 32 - 34 = 534 in a right-to-left interface.
    const auto visual = [&](const QRect& logical) { return QStyle::visualRect(dir, bounds, logical); };
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(dir);

    // The half pixel on each side puts the one-pixel outline on pixel centres, so that
    // antialiasing does not spread it over two rows.
    const QRectF card = QRectF(bounds.adjusted(16, 4, -16, -4)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(c.line, 1));
    p->setBrush(option.state & QStyle::State_MouseOver ? c.hover : c.surface);
    p->drawRoundedRect(card, 14, 14);

    // Leading: the channel in a 34-pixel circle, in the error colour when it failed.
    const QRect circle(bounds.x() + 32, bounds.y() + (bounds.height() - 34) / 2, 34, 34);
    const QRectF disc = visual(circle);
    const QColor ink = e->failed() ? c.danger : c.brandDeep;
    p->setPen(Qt::NoPen);
    p->setBrush(e->failed() ? withAlphaF(c.danger, 0.12) : c.surfaceSunken);
    p->drawEllipse(disc);
    // An inset of 9 on each side of the 34-pixel disc leaves the glyph 16 by 16.
    paintTimelineGlyph(*p, glyphOf(e->channel), disc.adjusted(9, 9, -9, -9), ink);

    // Trailing: the outcome's mark.
    const QRect markBox(bounds.x() + bounds.width() - 32 - 22, bounds.y() + (bounds.height() - 22) / 2, 22, 22);
    paintAppIcon(*p, e->failed() ? AppIconKind::errorOutline : AppIconKind::check, visual(markBox),
                 e->failed() ? c.danger : c.brand);

    // The text starts 14 pixels after the circle (at 80) and stops 14 before the mark. A card area
    // of 600 leaves it 600 - 80 - 68 = 452.
    const int textStart = 32 + 34 + 14;
    const int textWidth = bounds.width() - textStart - 32 - 22 - 14;
    const QFont titleFont = OrvaneThemeX::font(view, &OrvaneText::bodyStrong);
    const QFontMetrics tm(titleFont);
    const QFont subFont = OrvaneThemeX::font(view, &OrvaneText::small);
    const QFontMetrics sm(subFont);
    QString title = withoutBidiControls(e->subject);
    // An entry without a subject is titled by its channel, so no card has a blank first line.
    if (title.isEmpty()) title = communicationChannelLabel(fa, e->channel);
    const int lineH = tm.lineSpacing();
    const int titleLines = tm.horizontalAdvance(title) > textWidth ? 2 : 1;
    // Height of the title, a gap of 2 and the small line, centred in the row but never closer than
    // 8 to its top. With line heights of 20 and 16, a two-line title makes 40 + 2 + 16 = 58 and
    // starts at (84 - 58) / 2 = 13.
    const int block = lineH * titleLines + 2 + sm.lineSpacing();
    const QRect titleBox(bounds.x() + textStart, bounds.y() + std::max(8, (bounds.height() - block) / 2), textWidth,
                         lineH * titleLines);
    p->setFont(titleFont);
    p->setPen(c.ink);
    if (titleLines == 1) {
      p->drawText(visual(titleBox), leading | Qt::AlignVCenter, title);
    } else {
      // Two lines at most: the second is cut with an ellipsis.
      QString first = title;
      // Takes one word at a time off the end until the line fits: "Your visit is tomorrow" becomes
      // "Your visit is", then "Your visit". A first word too wide by itself has no space to cut at
      // and is elided instead.
      while (!first.isEmpty() && tm.horizontalAdvance(first) > textWidth) {
        const int space = int(first.lastIndexOf(u' '));
        first = space > 0 ? first.left(space) : elidedAtItsEnd(tm, first, textWidth);
      }
      // The second line starts where the first was cut; trimming removes the space left at the
      // cut.
      const QString rest = elidedAtItsEnd(tm, title.mid(first.size()).trimmed(), textWidth);
      const QRect one(titleBox.x(), titleBox.y(), textWidth, lineH);
      p->drawText(visual(one), leading | Qt::AlignVCenter, first);
      p->drawText(visual(one.translated(0, lineH)), leading | Qt::AlignVCenter, rest);
    }

    QList<std::optional<QString>> parts;
    parts.append(communicationSentAt(fa, e->sentAt));
    // On one patient's page the name would be the same in each row, so only the clinic-wide log
    // shows it.
    if (clinicWide_) parts.append(isolatedText(e->patientName.value_or(QString())));
    parts.append(e->failed() ? pick(fa, u"Failed", u"ناموفق") : pick(fa, u"Sent", u"ارسال شد"));
    parts.append(StaffByContext::staffBy(view, e->createdBy));
    p->setFont(subFont);
    p->setPen(e->failed() ? c.danger : c.inkMuted);
    // QRect::bottom() is the last row inside the box, so adding 3 leaves the gap of 2 that `block`
    // counted.
    const QRect subBox(titleBox.x(), titleBox.bottom() + 3, textWidth, sm.lineSpacing());
    // Too long a line loses its end, so the staff name gives way first and the time of sending
    // last.
    p->drawText(visual(subBox), leading | Qt::AlignVCenter,
                elidedAtItsEnd(sm, MoneyContext(fa).joinParts(parts), textWidth));
    p->restore();
  }

 private:
  RecordListModel<CommunicationEntry>* model_;
  bool clinicWide_;
};

}  // namespace

// The cubit is built from *deps_.log, so the log must not be null, and deps_ must stay declared
// before cubit_ in the class. The patient id moves into the cubit and is read back from there
// afterwards.
CommunicationLogPage::CommunicationLogPage(CommunicationLogDeps deps, std::optional<QString> patientId, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      cubit_(std::make_unique<CommunicationLogCubit>(*deps_.log, std::move(patientId))) {
  if (!deps_.openEntry) deps_.openEntry = showCommunicationEntrySheet;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // App bar: back, title, refresh.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 12, 16, 4);
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    Router* router = RouterView::of(this);
    if (!router) return;
    // With no page to return to, as when the log is the first route opened, Back leads to the
    // patient's page for a patient's log and to the home page for the clinic's.
    if (router->canPop()) router->pop();
    else if (const auto& id = cubit_->patientId()) router->go(QStringLiteral("/patients/") + *id);
    else router->go(QStringLiteral("/home"));
  });
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  // The callback writes into title_, which therefore has to be created first. An empty id stands
  // for the whole clinic.
  patientTitle_ = new PatientTitle(this, deps_.patients, cubit_->patientId().value_or(QString()),
                                   [this](const QString& t) { title_->setText(t); });
  refresh_ = new IconButton(
      AppIconKind::refresh,
      [this] { startDetached(cubit_->reload(), kCommunicationLogPageTag, QStringLiteral("refresh")); }, QString());
  refresh_->setObjectName(QStringLiteral("commsLog:refresh"));
  bar->addWidget(back_);
  bar->addWidget(title_, 1);
  bar->addWidget(refresh_);
  root->addLayout(bar);

  // A thin bar while a full read runs over entries already shown.
  progress_ = new QProgressBar;
  // An equal minimum and maximum of 0 makes QProgressBar show a running bar without a percentage.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(3);
  progress_->setVisible(false);
  root->addWidget(progress_);

  area_ = new QStackedWidget;
  loading_ = spinnerPane();
  errorHost_ = new QWidget;
  // Only the layout is made here; render() puts an ErrorView in it when a read has failed.
  new QVBoxLayout(errorHost_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::communication);

  listHost_ = new QWidget;
  auto* listLayout = new QVBoxLayout(listHost_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  auto* chipRow = new QHBoxLayout;
  chipRow->setContentsMargins(32, 6, 32, 8);
  failedOnly_ = new AuditFilterChip(QString());
  failedOnly_->setObjectName(QStringLiteral("commsLog:failedOnly"));
  // The click asks for the opposite of the state's filter, not of the chip's own check mark;
  // render() then sets the mark from the state, which stays the one source.
  connect(failedOnly_, &QAbstractButton::clicked, this, [this] { cubit_->setFailedOnly(!cubit_->state().failedOnly); });
  chipRow->addWidget(failedOnly_);
  chipRow->addStretch(1);
  listLayout->addLayout(chipRow);
  // The id names a record in recordActivated. The row description is left empty because
  // EntryDelegate paints from the record itself.
  model_ = new RecordListModel<CommunicationEntry>([](const CommunicationEntry& e) { return e.id; },
                                                   [](const CommunicationEntry&) { return RecordRow{}; }, this);
  list_ = new RecordListView;
  list_->setModel(model_);
  // setItemDelegate() does not take ownership; the delegate is freed through its parent, the list.
  list_->setItemDelegate(new EntryDelegate(model_, cubit_->clinicWide(), list_));
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  list_->setOpensOnClick(true);
  connect(list_, &RecordListView::recordActivated, this, [this](const QString& id) {
    for (const CommunicationEntry& e : model_->records())
      if (e.id == id) {
        // The entry is handed over by value, since a read that ends while the sheet is open may
        // replace the model's records.
        startDetached(openEntry(e), kCommunicationLogPageTag, QStringLiteral("open entry"));
        return;
      }
  });
  listLayout->addWidget(list_, 1);
  noFailed_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  noFailed_->setAlignment(Qt::AlignCenter);
  noFailed_->setObjectName(QStringLiteral("commsLog:noFailed"));
  listLayout->addWidget(noFailed_);

  footer_ = new OlderRowsFooter(
      [this] { startDetached(cubit_->loadOlder(), kCommunicationLogPageTag, QStringLiteral("older")); },
      AppIconKind::schedule);
  footer_->olderButton()->setObjectName(QStringLiteral("commsLog:older"));
  listLayout->addWidget(footer_);
  listLayout->addStretch(0);

  area_->addWidget(loading_);
  area_->addWidget(errorHost_);
  area_->addWidget(empty_);
  area_->addWidget(listHost_);
  root->addWidget(area_, 1);

  // Connected before the slot that follows up a change: Qt calls slots in the order they were
  // connected, so a state is rendered before the reload it sets off can emit newer ones.
  connect(cubit_.get(), &CommunicationLogCubit::stateChanged, this, &CommunicationLogPage::render);
  // A full read under a read of older entries would drop the page being added.
  const auto follow = [this] {
    // While older entries load, the change is only noted, and several changes then lead to one
    // read. The flag is cleared before reload() starts because the states of that read come back
    // to the slot below, where a flag still set would start another read.
    changedMeanwhile_ = cubit_->state().loadingOlder;
    if (!changedMeanwhile_)
      startDetached(cubit_->reload(), kCommunicationLogPageTag, QStringLiteral("read the changed log"));
  };
  connect(cubit_.get(), &CommunicationLogCubit::stateChanged, this, [this, follow](const CommunicationLogState& s) {
    if (changedMeanwhile_ && !s.loadingOlder) follow();
  });
  live_ = new LiveTables(this);
  if (deps_.db)
    live_->watchTables(
        deps_.db,
        [](Database&) {
          // A row also names its patient, so a change to the patients counts as a change of the
          // log.
          return QStringList{QStringLiteral("communication_log"), QStringLiteral("patients")};
        },
        follow);
  // Needs all the widgets above, as it ends in render(). With nothing read yet, that shows the
  // spinner.
  relabel();
  startDetached(cubit_->reload(), kCommunicationLogPageTag, QStringLiteral("first read"));
}

// The change callback uses cubit_, which is destroyed before live_: child objects go last, in the
// base destructor. The watch therefore has to end here.
CommunicationLogPage::~CommunicationLogPage() { live_->dispose(); }

QLabel* CommunicationLogPage::footerNote() const { return footer_->noneNote(); }
OrvaneButton* CommunicationLogPage::olderButton() const { return footer_->olderButton(); }
OrvaneButton* CommunicationLogPage::olderRetry() const { return footer_->retryButton(); }

bool CommunicationLogPage::fa() const { return AppDate::isFa(this); }

// Refers to the model's own list. render() leaves the model alone when it shows the spinner, the
// error or the empty pane, so earlier records can still be in it then.
const QList<CommunicationEntry>& CommunicationLogPage::shownEntries() const { return model_->records(); }

void CommunicationLogPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) {
    relabel();
    // The delegate picks language and direction while painting, so rows whose records did not
    // change still need a repaint.
    list_->viewport()->update();
  }
}

// Sets the texts that depend on the language alone; those that also depend on the state are left
// to render().
void CommunicationLogPage::relabel() {
  const bool persian = fa();
  back_->setText(pick(persian, u"Back", u"بازگشت"));
  patientTitle_->setTitle(pick(persian, u"Communication log", u"گزارش ارتباطات"));
  refresh_->setToolTip(pick(persian, u"Refresh", u"تازه‌سازی"));
  failedOnly_->setText(pick(persian, u"Failed only", u"فقط ناموفق‌ها"));
  noFailed_->setText(pick(persian, u"No failed messages.", u"پیام ناموفقی نیست."));
  footer_->setTexts(
      pick(persian, u"Show older messages", u"نمایش پیام‌های قدیمی‌تر"),
      pick(persian, u"No older messages.", u"پیام قدیمی‌تری نیست."),
      pick(persian, u"Couldn't load older messages.", u"پیام‌های قدیمی‌تر بارگیری نشد."),
      pick(persian, u"Retry", u"تلاش دوباره"));
  empty_->setTitle(pick(persian, u"No messages logged yet.", u"هنوز پیامی ثبت نشده."));
  // The active channel is read here, so the subtitle follows a change of channel at the next
  // relabel.
  empty_->setMessage(communicationEmptySubtitle(persian, PatientComms::active(), cubit_->clinicWide()));
  render(cubit_->state());
}

// The checks run in order of weight: an error hides entries already held, then comes the spinner
// for nothing read yet, then the empty pane, and last the list.
void CommunicationLogPage::render(const CommunicationLogState& state) {
  const bool persian = fa();
  failedOnly_->setChecked(state.failedOnly);
  failedOnly_->updateGeometry();
  progress_->setVisible(state.loading && state.entries && !state.error);
  if (state.error) {
    // An ErrorView gets its texts when built, so each state with an error makes a new one in the
    // current language. A pointer taken from errorView() does not outlast the next such state.
    delete error_;
    error_ = new ErrorView(
        pick(persian, u"Couldn't load the messages.", u"پیام‌ها بارگیری نشد."),
        [this] { startDetached(cubit_->reload(), kCommunicationLogPageTag, QStringLiteral("retry")); },
        pick(persian, u"Retry", u"تلاش دوباره"));
    errorHost_->layout()->addWidget(error_);
    area_->setCurrentWidget(errorHost_);
    return;
  }
  if (!state.entries) {
    area_->setCurrentWidget(loading_);
    return;
  }
  // With the filter on, an empty result stays on the list pane, because the chip that turns the
  // filter off is there.
  if (state.entries->isEmpty() && !state.failedOnly) {
    area_->setCurrentWidget(empty_);
    return;
  }
  const QList<CommunicationEntry> shown = state.shown();
  // No taller than its rows, so the footer follows the last one: three entries allow 3 * 84 = 252
  // pixels plus the frame above and below.
  list_->setMaximumHeight(2 * list_->frameWidth() + int(shown.size()) * kLogRowHeight);
  list_->setVisible(!shown.isEmpty());
  model_->setRecords(shown);
  noFailed_->setVisible(shown.isEmpty());
  const bool busy = state.loading || state.loadingOlder;
  footer_->setVisible(cubit_->clinicWide());
  footer_->showState(state.more, state.loadingOlder, state.olderFailed, !shown.isEmpty());
  // Off during a full read too, since loadOlder() is meant to start only when no read is running.
  footer_->olderButton()->setEnabled(!busy);
  area_->setCurrentWidget(listHost_);
}

QCoro::Task<> CommunicationLogPage::openEntry(CommunicationEntry entry) {
  // A second tap is ignored while the patient check or the sheet of the first is still open.
  if (opening_) co_return;
  opening_ = true;
  QPointer<CommunicationLogPage> self(this);
  const bool clinicWide = cubit_->clinicWide();
  bool canOpenPatient = false;
  if (clinicWide && deps_.patients && !entry.patientId.isEmpty()) {
    try {
      // Checked before the sheet opens, so it offers the patient's page only for a patient who was
      // found. A check that fails is logged and counts as not found; the entry itself can still be
      // read.
      canOpenPatient = (co_await deps_.patients->getPatientById(entry.patientId)).has_value();
    } catch (const std::exception& e) {
      AppLogger::warning(kCommunicationLogPageTag,
                         QStringLiteral("patient check failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
  }
  const auto answer = co_await deps_.openEntry(this, canOpenPatient, entry, clinicWide);
  if (!self) co_return;
  // Cleared once the sheet has answered and before the patient's page is pushed, so the guard
  // covers the sheet and not the visit to that page.
  opening_ = false;
  if (answer != CommunicationEntryAction::openPatient) co_return;
  Router* router = RouterView::of(this);
  if (!router) co_return;
  co_await router->push(QStringLiteral("/patients/") + entry.patientId);
  if (!self) co_return;
  // Work on the patient's page may have changed what the rows show, so the log is read again after
  // the push completes.
  co_await cubit_->reload();
}

}  // namespace qiv
