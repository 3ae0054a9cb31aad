/*
 * Shows one tooth's findings with their menus, the pickers for charting a new one, and a notice
 * when the chart can't be changed. A new pick, a change in the state holder, a language change and
 * a refresh all end in render(), which rereads the state, rebuilds the rows only when their key
 * differs, and hands the picks back to the pickers. Writes run the other way: a button or menu
 * starts a detached coroutine that awaits the state holder, then reports the outcome if the editor
 * still exists. Each coroutine therefore watches the editor through a QPointer and checks it
 * before touching a member again.
 */
#include "presentation/features/chart/tooth_editor.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/tooth_paint_plan.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/chart/odontogram_cubit.h"
#include "presentation/features/chart/tooth_painter.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kToothEditorTag = QStringLiteral("Odontogram");
// The order of the entries in each row's status menu; a status missing here can't be chosen there.
const QStringList kEditorStatusOrder{ToothStatus::existing,  ToothStatus::planned,  ToothStatus::inProgress,
                                     ToothStatus::completed, ToothStatus::referred, ToothStatus::watch};

// A plain HLine frame is drawn in the widget's text colour, which is why the style sheet sets
// `color` and not a background or border.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(OrvaneThemeX::mc(parent).lineSoft.name()));
  return line;
}

// The circle is 10 wide inside a 12 pixel square, so its anti-aliased edge isn't cut off. The
// transparent fill must come first, because a new QPixmap starts with undefined contents.
QIcon dotIcon(const QColor& color) {
  QPixmap dot(12, 12);
  dot.fill(Qt::transparent);
  QPainter p(&dot);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(1, 1, 10, 10));
  return QIcon(dot);
}

}  // namespace

// The order of the tests matters: a patient out of scope gets the first sentence even when
// `givesHerselfTheRight` is also true, because taking the right to treat is the advice for a
// different obstacle.
QString chartReadOnlyReason(bool fa, bool outOfScope, bool givesHerselfTheRight) {
  if (outOfScope)
    return pick(fa, "View only: this patient isn't one of your providers' patients.",
                "فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.");
  if (givesHerselfTheRight)
    return pick(
        fa,
        "You can view this chart, but not change it. If you treat patients yourself, open Team and choose "
        "\u201CI treat patients\u201D on your own row.",
        "این چارت را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید. اگر خودتان بیمار درمان "
        "می‌کنید، در صفحهٔ تیم روی ردیف خودتان «من هم بیمار درمان می‌کنم» را بزنید.");
  return pick(
      fa, "You can view this chart, but not change it.",
      "این چارت را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید.");
}

// Holds the cubit and the rights by reference, so both must outlive the editor. The picks are set
// before any widget is made, since the header and the first render() read them.
ToothEditor::ToothEditor(OdontogramCubit& cubit, ChartWriteRights& rights, Options options, ChartReporter report,
                         QWidget* parent)
    : QWidget(parent), cubit_(cubit), rights_(rights), options_(std::move(options)), report_(std::move(report)) {
  setObjectName(QStringLiteral("toothEditor-%1").arg(options_.tooth));
  condition_ = options_.initialCondition;
  status_ = options_.initialStatus;
  const ToothConditionDef* def = DentalConstants::conditionByCode(condition_);
  // A whole-tooth condition starts on the whole tooth; any other condition, and a code that isn't
  // found, starts on "O".
  surface_ = def && def->wholeTooth ? DentalConstants::whole : QStringLiteral("O");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The factory runs before the title, pickers and add button exist: it can read condition(),
  // surface() and status(), but pickers() and addButton() have no value yet. It may return null,
  // and then neither the header nor its divider is added.
  if (options_.header)
    if (QWidget* header = options_.header(*this)) {
      header->setParent(this);
      column->addWidget(header);
      column->addWidget(divider(this));
    }
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  title_->setObjectName(QStringLiteral("toothEditorTitle"));
  title_->setWordWrap(true);
  column->addWidget(title_);
  // In a sheet the tooth stays named while its findings scroll.
  pinInSheet(title_, SheetPart::header);

  currentHeading_ = new ThemedLabel(QString(), &OrvaneText::blockLabel, &OrvaneColors::inkSoft, this);
  column->addWidget(currentHeading_);
  rowsBox_ = new QWidget(this);
  rowsLayout_ = new QVBoxLayout(rowsBox_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  column->addWidget(rowsBox_);
  rowsDivider_ = divider(this);
  column->addWidget(rowsDivider_);

  // The heading, pickers and button share one parent, so render() hides the whole section with a
  // single call when the chart is read-only.
  addSection_ = new QWidget(this);
  auto* add = new QVBoxLayout(addSection_);
  add->setContentsMargins(0, 0, 0, 0);
  add->setSpacing(10);
  addHeading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, addSection_);
  add->addWidget(addHeading_);
  pickers_ = new FindingPickers(options_.tooth, addSection_);
  add->addWidget(pickers_);
  // `this->` is needed in the callback, because the local layout `add` hides the method of the
  // same name.
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(this->add(), kToothEditorTag, QStringLiteral("add finding")); }, AppIconKind::add,
      addSection_);
  add_->setObjectName(QStringLiteral("toothAdd"));
  add_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  add->addWidget(add_);
  column->addWidget(addSection_);

  // Viewing a past day: a lock and "Read-only".
  pastNotice_ = new QWidget(this);
  pastNotice_->setObjectName(QStringLiteral("toothEditorPast"));
  auto* past = new QHBoxLayout(pastNotice_);
  past->setContentsMargins(0, 0, 0, 0);
  auto* lock = new QLabel(pastNotice_);
  lock->setPixmap(appIconPixmap(AppIconKind::lockOutline, 18, OrvaneThemeX::mc(this).inkSoft));
  past->addWidget(lock);
  pastText_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, pastNotice_);
  past->addWidget(pastText_, 1);
  column->addWidget(pastNotice_);
  // An empty layout that keeps the notice's place in the column; render() puts a ReadOnlyNotice in
  // it when there is a reason to show.
  noticeSlot_ = new QVBoxLayout;
  noticeSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(noticeSlot_);
  column->addStretch(1);

  connect(pickers_, &FindingPickers::conditionPicked, this, [this](const QString& code) {
    condition_ = code;
    // The surface is worked out from the new condition and the old surface before the signal goes
    // out, so a listener reads a matching pair. An unknown code leaves the surface as it was.
    if (const ToothConditionDef* d = DentalConstants::conditionByCode(code))
      surface_ = surfaceForCondition(*d, surface_);
    render();
    Q_EMIT picksChanged();
  });
  connect(pickers_, &FindingPickers::surfacePicked, this, [this](const QString& s) {
    surface_ = s;
    render();
    Q_EMIT picksChanged();
  });
  connect(pickers_, &FindingPickers::statusPicked, this, [this](const QString& s) {
    status_ = s;
    render();
    Q_EMIT picksChanged();
  });
  connect(&cubit_, &OdontogramCubit::stateChanged, this, [this] { render(); });
  // Must come last: render() uses the widgets made above, and it gives the labels, created with
  // empty text, their first words.
  render();
}

// True for either of two reasons: a past day is being viewed, or a write blocker applies to the
// present chart. render() tells them apart to choose the notice.
bool ToothEditor::readOnly() const {
  return cubit_.state().asOf.has_value() || chartWriteBlockerFor(rights_, cubit_.state()) != nullptr;
}

void ToothEditor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) {
    // An emptied key can't match a new one, which always starts with the language, so the rows are
    // rebuilt even if the language code stays the same, as between two English locales.
    shownKey_.clear();
    render();
  }
}

// Joins what the rows are built from, so that comparing two strings tells whether they are out of
// date. A finding without a creator adds a part such as "id|CARIES|O|EXISTING|", with nothing
// after the last bar. Anything new that a row shows from its record has to be added here, or a
// change to it won't redraw the row.
QString ToothEditor::rowsKey() const {
  QStringList key{AppDate::isFa(this) ? QStringLiteral("fa") : QStringLiteral("en"),
                  readOnly() ? QStringLiteral("ro") : QStringLiteral("rw"), QString::number(int(options_.numbering))};
  for (const ClinicalRecord& r : cubit_.state().asOfRecords())
    if (r.toothNumber == options_.tooth)
      key << r.id + u'|' + r.conditionCode + u'|' + r.surfaceId + u'|' + r.status + u'|' +
                 r.createdBy.value_or(QString());
  return key.join(u';');
}

void ToothEditor::render() {
  const bool fa = AppDate::isFa(this);
  const OdontogramState& s = cubit_.state();
  title_->setText(pick(fa, "Tooth ", "دندان ") + chartToothText(fa, options_.tooth, options_.numbering));
  const QString key = rowsKey();
  // Picking a condition or surface also comes through render(); the key keeps the existing rows,
  // and any menu open on them, alive through that.
  if (key != shownKey_) {
    shownKey_ = key;
    renderRows();
  }
  const bool ro = readOnly();
  addSection_->setVisible(!ro);
  pastNotice_->setVisible(s.asOf.has_value());
  pastText_->setText(pick(fa, "Read-only", "فقط‌خواندنی"));
  // A past day gets the lock line and not this notice. With a day set, `ro` is true but `blocked`
  // is false; with no day and a blocker, `blocked` is true and the reason is shown.
  const bool blocked = !s.asOf && ro;
  const QString reason = blocked ? chartReadOnlyReason(fa, s.outOfScope, rights_.givesHerselfTheRight()) : QString();
  // The notice is replaced only when its sentence changes, which covers a switch of language too.
  // On the first pass both texts are empty on a writable chart, so nothing is made.
  if (reason != noticeText_) {
    delete notice_;
    notice_ = nullptr;
    noticeText_ = reason;
    if (!reason.isEmpty()) {
      notice_ = new ReadOnlyNotice(reason, this);
      notice_->setObjectName(QStringLiteral("toothEditorReadOnly"));
      noticeSlot_->addWidget(notice_);
      notice_->show();
    }
  }
  addHeading_->setText(pick(fa, "Add finding", "افزودن یافته"));
  add_->setText(pick(fa, "Add finding", "افزودن یافته"));
  add_->setBusy(busy_);
  // The pickers only signal a choice; the editor's three fields hold it, and this call makes the
  // pickers show what the fields say.
  pickers_->setPicks(condition_, surface_, status_);
}

// Throws the old rows away and builds new ones in the order the state lists the records. Rows are
// deleted at once, along with their buttons and menus, so this must not run directly inside a
// signal from one of those menus.
void ToothEditor::renderRows() {
  const bool fa = AppDate::isFa(this);
  for (auto& [id, row] : rows_) delete row;
  rows_.clear();
  // Collected first, because the heading, the box and the divider are hidden together when the
  // tooth has no findings.
  std::vector<ClinicalRecord> mine;
  for (const ClinicalRecord& r : cubit_.state().asOfRecords())
    if (r.toothNumber == options_.tooth) mine.push_back(r);
  currentHeading_->setText(pick(fa, "Current findings", "یافته‌های فعلی"));
  currentHeading_->setVisible(!mine.empty());
  rowsBox_->setVisible(!mine.empty());
  rowsDivider_->setVisible(!mine.empty());
  const bool ro = readOnly();
  const QString sep = fa ? QStringLiteral("، ") : QStringLiteral(" · ");
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  for (const ClinicalRecord& r : mine) {
    auto* row = new ListRow(rowsBox_);
    row->setObjectName(QStringLiteral("finding-") + r.id);
    row->setInset({0, 6, 0, 6});
    QString title = conditionLabel(fa, r.conditionCode);
    // A whole-tooth finding shows the condition alone; the others add the surface after the
    // separator.
    if (r.surfaceId != DentalConstants::whole) title += sep + surfaceLabel(fa, r.toothNumber, r.surfaceId);
    row->setTitle(title);
    row->setLeading(findingSwatch(conditionColor(r.conditionCode, r.status), r.status));

    // The subtitle: a dot in the status colour, the status and who charted it.
    auto* sub = new QWidget;
    auto* subRow = new QHBoxLayout(sub);
    subRow->setContentsMargins(0, 0, 0, 0);
    subRow->setSpacing(6);
    auto* dot = new QLabel(sub);
    dot->setPixmap(dotIcon(ToothStatusVisuals::color(r.status)).pixmap(8, 8));
    subRow->addWidget(dot);
    QString line = ToothStatusVisuals::label(fa, r.status);
    if (const auto by = StaffByContext::staffBy(this, r.createdBy)) line += sep + *by;
    auto* text = new ThemedLabel(line, &OrvaneText::small, &OrvaneColors::inkSoft, sub);
    text->setObjectName(QStringLiteral("findingSubtitle"));
    text->setMinimumWidth(0);
    // With an ignored width hint and a minimum of 0, a long staff name can't force the row wider
    // than the pane.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subRow->addWidget(text, 1);
    row->setSubtitleWidget(sub);

    // Read-only rows get no menus at all. The read-only flag is part of rowsKey(), so gaining or
    // losing the right to write rebuilds the rows.
    if (!ro) {
      auto* trailing = new QWidget;
      auto* buttons = new QHBoxLayout(trailing);
      buttons->setContentsMargins(0, 0, 0, 0);
      buttons->setSpacing(0);
      auto* statusButton = new QToolButton(trailing);
      statusButton->setObjectName(QStringLiteral("statusMenu"));
      statusButton->setIcon(appIcon(AppIconKind::flag, colors.inkSoft));
      statusButton->setToolTip(pick(fa, "Change status", "تغییر وضعیت"));
      statusButton->setAccessibleName(statusButton->toolTip());
      statusButton->setIconSize({20, 20});
      statusButton->setAutoRaise(true);
      statusButton->setPopupMode(QToolButton::InstantPopup);
      auto* statusMenu = new QMenu(statusButton);
      statusMenu->setObjectName(QStringLiteral("statusMenu"));
      // Both sides are normalized before comparing, so a record whose stored status is spelled
      // differently from the menu's code still gets its tick.
      const QString current = ToothStatus::normalize(r.status);
      for (const QString& code : kEditorStatusOrder) {
        QAction* a =
            statusMenu->addAction(dotIcon(ToothStatusVisuals::color(code)), ToothStatusVisuals::label(fa, code));
        a->setData(code);
        a->setCheckable(true);
        a->setChecked(ToothStatus::normalize(code) == current);
        // Queued: the new state redraws the rows, menus and all.
        connect(
            a, &QAction::triggered, this,
            [this, r, code] {
              // The lambda holds its own copies of the record and the code, since `mine` and the
              // loop variable are gone by the time the queued call runs.
              startDetached(setStatus(r, code), kToothEditorTag, QStringLiteral("set finding status"));
            },
            Qt::QueuedConnection);
      }
      statusButton->setMenu(statusMenu);
      buttons->addWidget(statusButton);

      auto* moreButton = new QToolButton(trailing);
      moreButton->setObjectName(QStringLiteral("actionsMenu"));
      moreButton->setIcon(appIcon(AppIconKind::moreVert, colors.inkSoft));
      moreButton->setToolTip(pick(fa, "More", "بیشتر"));
      moreButton->setAccessibleName(moreButton->toolTip());
      moreButton->setIconSize({20, 20});
      moreButton->setAutoRaise(true);
      moreButton->setPopupMode(QToolButton::InstantPopup);
      auto* actions = new QMenu(moreButton);
      actions->setObjectName(QStringLiteral("actionsMenu"));
      QAction* edit = actions->addAction(pick(fa, "Edit finding", "ویرایش مورد"));
      edit->setData(QStringLiteral("edit"));
      connect(
          edit, &QAction::triggered, this,
          [this, r] {
            startDetached(showEditFindingSheet(this, cubit_, r, options_.numbering, report_), kToothEditorTag,
                          QStringLiteral("edit finding sheet"));
          },
          Qt::QueuedConnection);
      QAction* remove = actions->addAction(appIcon(AppIconKind::close, colors.danger), pick(fa, "Delete", "حذف"));
      remove->setData(QStringLiteral("delete"));
      connect(
          remove, &QAction::triggered, this,
          [this, r] { startDetached(confirmDelete(r), kToothEditorTag, QStringLiteral("delete finding")); },
          Qt::QueuedConnection);
      moreButton->setMenu(actions);
      buttons->addWidget(moreButton);
      row->setTrailing(trailing);
    }
    rowsLayout_->addWidget(row);
    // A widget created under a parent already on screen starts hidden, so each row is shown
    // explicitly.
    row->show();
    rows_.emplace_back(r.id, row);
  }
}

QMenu* ToothEditor::statusMenuOf(const QString& recordId) const {
  // The button and its menu share one object name; asking for the QMenu type is what picks the
  // menu. An unknown id and a read-only row both give null.
  for (const auto& [id, row] : rows_)
    if (id == recordId) return row->findChild<QMenu*>(QStringLiteral("statusMenu"));
  return nullptr;
}

QMenu* ToothEditor::actionsMenuOf(const QString& recordId) const {
  for (const auto& [id, row] : rows_)
    if (id == recordId) return row->findChild<QMenu*>(QStringLiteral("actionsMenu"));
  return nullptr;
}

// Returns nullopt at once if an add is already running, so a second click can't chart the finding
// twice. The flag is set and rendered before the first await, which leaves no gap between the
// check and the busy button.
QCoro::Task<std::optional<ChartWriteOutcome>> ToothEditor::add() {
  if (busy_) co_return std::nullopt;
  busy_ = true;
  render();
  QPointer<ToothEditor> self(this);
  const ToothConditionDef* def = DentalConstants::conditionByCode(condition_);
  // Settled again at the moment of writing: a whole-tooth condition is sent with the whole tooth
  // whatever surface_ holds.
  const QString surface = def && def->wholeTooth ? DentalConstants::whole : surface_;
  OdontogramCubit& cubit = cubit_;
  const ChartWriteOutcome outcome = co_await cubit.addCondition(condition_, status_, surface, options_.tooth);
  // The editor may have been destroyed while the write ran. The caller still gets the outcome, but
  // no member may be touched from here on.
  if (!self) co_return outcome;
  busy_ = false;
  render();
  // The picks stay as they were, ready for the next finding on this tooth.
  const bool done = report_(this, outcome);
  // Only a sheet closes itself, and only when the reporter returns true; otherwise it stays open
  // with the picks intact.
  if (done && !options_.embedded) Q_EMIT finished();
  co_return outcome;
}

// The record and status are taken by value so that they live in the coroutine's frame; a reference
// could dangle once the menu action that started it has returned.
QCoro::Task<ChartWriteOutcome> ToothEditor::setStatus(ClinicalRecord record, QString status) {
  QPointer<ToothEditor> self(this);
  OdontogramCubit& cubit = cubit_;
  const ChartWriteOutcome outcome = co_await cubit.setFindingStatus(std::move(record), std::move(status));
  if (self) report_(this, outcome);
  co_return outcome;
}

QCoro::Task<std::optional<ChartWriteOutcome>> ToothEditor::confirmDelete(ClinicalRecord record) {
  QPointer<ToothEditor> self(this);
  const bool fa = AppDate::isFa(this);
  const QString sep = fa ? QStringLiteral("، ") : QStringLiteral(" · ");
  // Two lines: the question, then the tooth and the condition, so the user can see which finding
  // is meant.
  const QString question = pick(fa, "Remove this finding?", "این مورد حذف شود؟") + u'\n' +
                           pick(fa, "Tooth ", "دندان ") + chartToothText(fa, record.toothNumber, options_.numbering) +
                           sep + conditionLabel(fa, record.conditionCode);
  const bool confirmed = co_await RecordDelete::confirm(this, question);
  // Covers a refusal and an editor destroyed while the question was open; in both cases nothing is
  // deleted. It has to stand before cubit_ is read, because that goes through `this`.
  if (!confirmed || !self) co_return std::nullopt;
  OdontogramCubit& cubit = cubit_;
  const ChartWriteOutcome outcome = co_await cubit.deleteRecord(record.id);
  if (self) report_(this, outcome);
  co_return outcome;
}

}  // namespace qiv
