/*
 * Lists the finished visits whose wrap-up still waits for a signature and opens the one clicked.
 * The injected backlog read feeds load(), which stores the result in due_, and render() picks the
 * spinner, the empty panel or the list from that one field. Reads start on construction, when a
 * watched table changes and after open() ends, so they can overlap, and a counter lets only the
 * latest one reach the screen. Both coroutines hold a guarded pointer, because the page may be
 * deleted while they wait.
 */
#include "presentation/features/visit_wrapup/pages/wrapups_due_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/local/database.h"
#include "data/sync/live_tables.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/lists/record_row_delegate.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kDueTag = QStringLiteral("VisitWrapup");
constexpr int kDueListWidth = 680;

// One row per appointment: this key is what the list hands back on activation, and the model finds
// the record by it. Appointment "a7" gives "wrapupDue:a7".
QString dueKey(const WrapupDue& due) { return QStringLiteral("wrapupDue:") + due.appointmentId; }

// The shared rows with a thin line between them.
class DueRowDelegate : public RecordRowDelegate {
 public:
  using RecordRowDelegate::RecordRowDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    RecordRowDelegate::paint(painter, option, index);
    // No line under the last row: with three rows, row 2 stops here and only rows 0 and 1 get one.
    if (index.row() + 1 >= index.model()->rowCount()) return;
    // The view paints its rows with one shared painter, so the pen must not leak into the next
    // row.
    painter->save();
    painter->setPen(QPen(OrvaneThemeX::mc(option.widget).lineSoft, 1));
    // QRect::bottom() is top + height - 1, so the line lies on the row's own last pixel line and
    // the next row doesn't paint over it.
    const int y = option.rect.bottom();
    painter->drawLine(option.rect.left() + kInset, y, option.rect.right() - kInset, y);
    painter->restore();
  }
};

}  // namespace

WrapupsDuePage::WrapupsDuePage(WrapupsDuePageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("wrapupsDuePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, column, QStringLiteral("/home"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("wrapupsDue:back"));
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  // In the list's column: centred, at most as wide.
  title_->setMaximumWidth(kDueListWidth);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(16, 8, 16, 12);
  titleRow->addStretch(1);
  // The weight of 100 against 1 gives the title nearly all the width until its maximum stops it;
  // the two stretches then share the rest. With 968 px inside the margins, 680 go to the title and
  // about 144 to each side.
  titleRow->addWidget(title_, 100);
  titleRow->addStretch(1);
  column->addLayout(titleRow);

  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  empty_ = new EmptyState;
  empty_->setIcon(AppIconKind::checkCircle);
  // While the visit records' first download is pending the panel says so.
  empty_->setSyncTable(QStringLiteral("visit_records"));
  stack_->addWidget(empty_);
  // The date's language is asked for whenever a row is built, not stored with the record, so a
  // language change needs the rows built again.
  rows_ = new RecordListModel<WrapupDue>(
      dueKey,
      [this](const WrapupDue& due) {
        return RecordRow{due.patientName, true, AppDate::formatAtFor(due.startTime, fa()), QString(),
                         AppIconKind::schedule};
      },
      this);
  list_ = new RecordListView;
  list_->setObjectName(QStringLiteral("wrapupsDue:list"));
  list_->setModel(rows_);
  list_->setItemDelegate(new DueRowDelegate(list_));
  list_->setOpensOnClick(true);
  list_->setMaximumWidth(kDueListWidth);
  connect(list_, &RecordListView::recordActivated, this, [this](const QString& key) {
    // The key may no longer have a record, hence the null check. open() takes its argument by
    // value, so the coroutine keeps its own copy when a later read replaces the model's records.
    if (const WrapupDue* due = rows_->record(key))
      startDetached(open(*due), kDueTag, QStringLiteral("open a due wrap-up"));
  });
  auto* listArea = new QWidget;
  auto* centring = new QHBoxLayout(listArea);
  centring->setContentsMargins(16, 0, 16, 0);
  centring->addStretch(1);
  centring->addWidget(list_, 100);
  centring->addStretch(1);
  stack_->addWidget(listArea);
  column->addLayout(stack_, 1);

  live_ = new LiveTables(this);
  // With no database the page still works, but rereads only after open().
  if (deps_.db)
    live_->watchTables(
        deps_.db,
        [](Database&) {
          return QStringList{QStringLiteral("appointments"), QStringLiteral("visit_records"),
                             QStringLiteral("patients"), QStringLiteral("providers"), QStringLiteral("clinic_members")};
        },
        [this] { startDetached(load(), kDueTag, QStringLiteral("read the changed wrap-ups due")); });
  // Sets the texts, which were created empty, and shows the spinner, as due_ holds nothing yet.
  render();
  startDetached(load(), kDueTag, QStringLiteral("read the wrap-ups due"));
}

// The watcher is a child object, deleted only in the base destructor, after this class's members
// are gone. Its callback uses those members, so it is stopped here first.
WrapupsDuePage::~WrapupsDuePage() { live_->dispose(); }

bool WrapupsDuePage::fa() const { return AppDate::isFa(this); }

bool WrapupsDuePage::showsProgress() const { return stack_->currentWidget() == progress_; }
bool WrapupsDuePage::showsEmpty() const { return stack_->currentWidget() == empty_; }

QStringList WrapupsDuePage::shownKeys() const { return rows_->ids(); }

void WrapupsDuePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    // The dates are written in the new language.
    rows_->refreshRows();
    render();
  }
}

QCoro::Task<> WrapupsDuePage::load() {
  QPointer<WrapupsDuePage> self(this);
  // Each read takes a number. If read 2 starts while read 1 waits, read 1 returns to find
  // loadsStarted_ at 2 and drops its result, whichever finishes first.
  const int mine = ++loadsStarted_;
  QList<WrapupDue> due;
  // The page never shows an error for this read: nothing read lists nothing.
  try {
    if (deps_.backlog) due = co_await deps_.backlog();
  } catch (...) {
    AppLogger::failure(kDueTag, QStringLiteral("wrap-ups due unread"), std::current_exception());
    due.clear();
  }
  // Must come before any member is touched; the failure branch above uses none.
  if (!self) co_return;
  ++loadsEnded_;
  // A read overtaken by a later one shows nothing older than that one.
  if (mine != loadsStarted_) co_return;
  // The previous list stays on screen until this point, so a reread never brings the spinner back.
  due_ = std::move(due);
  render();
}

QCoro::Task<> WrapupsDuePage::open(WrapupDue due) {
  QPointer<WrapupsDuePage> self(this);
  try {
    // A due entry names only its appointment, while the wrap-up needs the full one, so it is
    // looked up among the patient's appointments. If it isn't found, nothing opens and the list is
    // just read again.
    std::optional<Appointment> visit;
    if (deps_.appointmentsOf)
      for (const Appointment& a : co_await deps_.appointmentsOf(due.patientId))
        if (a.id == due.appointmentId) visit = a;
    // The page is checked first, since deps_ belongs to it and the lookup may have outlived it.
    if (self && visit && deps_.openWrapup) co_await deps_.openWrapup(self, *visit);
  } catch (...) {
    AppLogger::failure(kDueTag, QStringLiteral("due wrap-up not opened"), std::current_exception());
    if (self) showAppError(self, std::current_exception());
  }
  // A visit signed (or deleted) meanwhile leaves the list.
  if (self) co_await load();
}

void WrapupsDuePage::render() {
  const bool isFa = fa();
  back_->setText(pick(isFa, u"Back", u"بازگشت"));
  title_->setText(pick(isFa, "Wrap-ups to sign", u"جمع‌بندی‌های امضانشده"));
  // No value means not read yet; an empty list means read with nothing due. Mixing them up would
  // tell the dentist that all is signed before the first read ends.
  if (!due_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  rows_->setRecords(*due_);
  if (due_->isEmpty()) {
    empty_->setTitle(pick(isFa, "Every visit of yours from the last 30 days is signed.",
                          u"همهٔ ویزیت‌های ۳۰ روز گذشتهٔ شما امضا شده است."));
    empty_->setMessage(pick(
        isFa, "A visit you finish waits here until its record is signed, so none is left undocumented.",
        u"ویزیتی که تمام می‌کنید تا امضای پرونده‌اش اینجا می‌ماند تا هیچ ویزیتی بی‌سند نماند."));
    stack_->setCurrentWidget(empty_);
    return;
  }
  // The stack holds the centring widget around the list, not the list itself, so the parent is
  // what must be made current.
  stack_->setCurrentWidget(list_->parentWidget());
}

}  // namespace qiv
