/*
 * Builds three blocks of the interview report as Qt widgets: the queue of answers to confirm, the
 * facts grouped by category, and a note linking two interviews of one appointment. Each section
 * takes an InterviewReportState through setState, throws away the widgets it laid out before and
 * lays out new ones, hiding itself when it has nothing to say. The queue and the facts keep the
 * last state, so that switching the AI readings, or crossing a width limit in the facts, can lay
 * them out again without new data. Taps don't change rows here: they start a ReviewRowFlows
 * coroutine, detached, with a guarded pointer to the section as its anchor.
 */
#include "presentation/features/interview_report/review_sections.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/base_form_inputs.h"
#include "domain/interview/interview_codes.h"
#include "domain/interview/interview_records.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/item_line.h"
#include "presentation/features/interview_report/review_rows.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The tag handed to startDetached with each flow started here, next to a short description of the
// action.
const QString kReviewTag = QStringLiteral("Interview");

// The layout installs itself on `w`, so `w` must not have one yet. Margins start at zero; callers
// that need padding set it on the returned layout.
QVBoxLayout* reviewColumn(QWidget* w, int spacing) {
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  return col;
}

// The colour is given as a pointer to a member of OrvaneColors, so callers name a role of the
// palette, not a fixed colour.
ThemedLabel* smallLine(const QString& text, QColor OrvaneColors::*color, bool fa) {
  auto* label = new ThemedLabel(text, &OrvaneText::small, color);
  label->setWordWrap(true);
  // Qt mirrors left and right in a right-to-left layout. AlignAbsolute turns that off, so the side
  // chosen here by language is the side used; without it AlignRight would flip to the left edge.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
  return label;
}

// A card on the surface colour whose border turns the alarm colour, wider, for a red flag.
class GroupCard : public QWidget {
 public:
  // The flag is also set as a property, so it can be read from outside without knowing this class.
  explicit GroupCard(bool alarm) : alarm_(alarm) { setProperty("alarm", alarm); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    const qreal width = alarm_ ? 1.5 : 1;
    p.setPen(QPen(alarm_ ? c.danger : c.lineSoft, width));
    p.setBrush(c.surface);
    // A pen is drawn centred on its path, so the rectangle is pulled in by half the pen width:
    // 0.75 px on each side for the 1.5 px alarm border, 0.5 px for the plain one. Without this the
    // outer half of the border would be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
  }

 private:
  bool alarm_;
};

// A row that opens the action sheet when tapped outside its buttons.
class TappableRow : public QWidget {
 public:
  explicit TappableRow(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

 protected:
  // A plain QWidget ignores a press and Qt then offers it to the parent, which would get the
  // release too. Accepting the press makes this row the one that receives the release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap counts on release, with the left button and still inside the row, so dragging off
    // the row before letting go cancels it. An empty callback makes the row inert.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The queue row's text and its buttons side by side from 480 px, the
// buttons under the text (at the end) below that.
class QueueRowBox : public TappableRow {
 public:
  // `cluster` may be null, for a row without buttons. The width isn't known yet, so the row starts
  // side by side and the first resize corrects it. Adding both widgets to the grid makes them
  // children of this box.
  QueueRowBox(std::function<void()> onTap, QWidget* text, QWidget* cluster) : TappableRow(std::move(onTap)) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(14, 10, 14, 10);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(6);
    text_ = text;
    cluster_ = cluster;
    place(true);
  }
  bool sideBySide() const { return side_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    TappableRow::resizeEvent(event);
    // 480 px is still side by side; 479 px puts the buttons under the text.
    place(width() >= 480);
  }

 private:
  void place(bool side) {
    // Does nothing while the arrangement stays the same, so ordinary resizing doesn't touch the
    // grid. The count check lets the constructor's call through: side_ already starts as true, but
    // the grid is still empty.
    if (side == side_ && grid_->count() > 0) return;
    side_ = side;
    // Both widgets are taken out before being added again, so that neither stays listed in its old
    // cell as well as the new one.
    grid_->removeWidget(text_);
    if (cluster_) grid_->removeWidget(cluster_);
    grid_->addWidget(text_, 0, 0);
    grid_->setColumnStretch(0, 1);
    // Without buttons the text has the grid to itself and both arrangements look the same.
    if (!cluster_) return;
    if (side) grid_->addWidget(cluster_, 0, 1, Qt::AlignTop);
    else grid_->addWidget(cluster_, 1, 0, Qt::AlignTrailing);
    setProperty("sideBySide", side);
  }

  QGridLayout* grid_;
  QWidget* text_;
  QWidget* cluster_;
  bool side_ = true;
};

// Null entries in `trailing` are skipped, so callers can pass an optional button without checking
// it. The title takes all the spare width, which pushes the others to the end of the row.
QWidget* headerRow(QWidget* title, std::initializer_list<QWidget*> trailing) {
  auto* row = new QWidget;
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);
  lay->addWidget(title, 1);
  for (QWidget* w : trailing)
    if (w) lay->addWidget(w, 0, Qt::AlignVCenter);
  return row;
}

}  // namespace

// ---- needs your confirmation

QueueSection::QueueSection(ReportContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("report:queue"));
  body_ = reviewColumn(this, 10);
  // Stays hidden until setState brings rows to show.
  hide();
}

void QueueSection::setState(const InterviewReportState& state) {
  // Kept for the readings switch, which calls setState again with this same copy.
  last_ = state;
  clearLayout(body_);
  const std::vector<InterviewItem> queue = state.queueShown();
  if (queue.empty()) {
    hide();
    return;
  }
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool anyReading = std::any_of(queue.begin(), queue.end(), hasAiReading);
  // The queue can still hold rows that have been reviewed, so only unreviewed ones are counted.
  // With five rows of which two are unreviewed the badge says 2 in alarm; once none is left it
  // turns into a check mark and the alarm goes off.
  const auto open = std::count_if(queue.begin(), queue.end(),
                                  [](const InterviewItem& item) { return item.status == ItemStatus::unreviewed; });
  auto* title = new ReportSectionTitle(pick(fa, u"Needs your confirmation", u"نیاز به تأیید شما"),
                                       open == 0 ? QStringLiteral("✓") : t.number(open), open > 0);
  title->setObjectName(QStringLiteral("report:queue:title"));
  title->setProperty("badge", open == 0 ? QStringLiteral("✓") : t.number(open));
  title->setProperty("alarm", open > 0);
  QWidget* toggle = nullptr;
  if (anyReading)
    toggle = new AiReadingsToggle(
        readings_,
        [this] {
          // The choice lives in the section and not in the switch, because the switch is itself
          // replaced when the section is laid out again.
          readings_ = !readings_;
          if (last_) setState(*last_);
        },
        fa);
  // Either trailing widget may be null: the switch when no row has a reading, the button when
  // fewer than two rows are unreviewed or the member may not review.
  body_->addWidget(
      headerRow(title, {toggle, confirmAllButton(context_, queue, state, 2, false, QStringLiteral("queue"), fa)}));
  const std::vector<QueueGroup> groups = InterviewReview::queueByReason(queue, state.today());
  // Each group is told whether it has siblings. With a single group the button in the section
  // header already covers the same rows, so the group gets none of its own.
  for (std::size_t i = 0; i < groups.size(); ++i) body_->addWidget(group(state, groups[i], groups.size() > 1, int(i)));
  show();
}

QWidget* QueueSection::group(const InterviewReportState& state, const QueueGroup& queued, bool several, int index) {
  const bool fa = AppDate::isFa(this);
  const std::vector<InterviewItem>& items = queued.items;
  const std::optional<QueueReason> reason = queued.reason;
  // One red-flagged row is enough to turn the whole card's border and label to the alarm colours.
  const bool red = std::any_of(items.begin(), items.end(), [](const InterviewItem& item) { return item.redFlag; });
  auto* card = new GroupCard(red);
  card->setObjectName(QStringLiteral("report:queueGroup:") + QString::number(index));
  if (reason) card->setProperty("reason", code(*reason));
  QVBoxLayout* col = reviewColumn(card, 0);
  col->setContentsMargins(0, 4, 0, 4);
  // With several groups, one without a reason still gets a head: its label is empty, but the row
  // is needed to carry the group's confirm button.
  if (reason || several) {
    auto* label = new ThemedLabel(reason ? queueReasonLabel(AppLocalizations::of(this), *reason) : QString(),
                                  &OrvaneText::small, red ? &OrvaneColors::dangerDeep : &OrvaneColors::brand);
    label->setObjectName(QStringLiteral("report:queueGroup:label"));
    label->setWeightOverride(QFont::DemiBold);
    // The index goes into the button's name, which keeps the buttons of different groups apart.
    QWidget* confirm = several ? confirmAllButton(context_, items, state, 2, false,
                                                  QStringLiteral("group:") + QString::number(index), fa)
                               : nullptr;
    QWidget* head = headerRow(label, {confirm});
    head->layout()->setContentsMargins(14, 8, 8, 2);
    col->addWidget(head);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) col->addWidget(dividerLine(Qt::Horizontal));
    col->addWidget(row(state, items[i]));
  }
  return card;
}

QWidget* QueueSection::row(const InterviewReportState& state, const InterviewItem& item) {
  const bool fa = AppDate::isFa(this);
  const std::optional<QueueReason> reason = InterviewReview::queueReasonOf(item, state.today());
  std::optional<DateTime> earlier;
  // Only an answer from another interview than the one on screen gets a date line. When startedOf
  // knows no start time the value stays empty and the line is left out.
  if (!state.interview || item.interviewId != state.interview->id) earlier = state.startedOf(item.interviewId);
  auto* text = new QWidget;
  QVBoxLayout* col = reviewColumn(text, 3);
  // The item's own queueReason text is shown only for the suggested reason, and only when
  // something is left after trimming.
  if (reason == QueueReason::suggested && item.queueReason && !item.queueReason->trimmed().isEmpty()) {
    auto* note = smallLine(item.queueReason->trimmed(), &OrvaneColors::brand, fa);
    note->setObjectName(QStringLiteral("report:queueRow:note"));
    col->addWidget(note);
  }
  if (earlier) {
    auto* from = smallLine(pick(fa, u"From the interview of ", u"از مصاحبهٔ ") + AppDate::formatAt(this, *earlier),
                           &OrvaneColors::inkMuted, fa);
    from->setObjectName(QStringLiteral("report:queueRow:earlier"));
    col->addWidget(from);
  }
  col->addWidget(new ItemLine(item, {.reason = reason, .noveltyShown = true, .readingsShown = readings_}, fa));
  // The anchor is the section and not the row, since rows are thrown away at each setState while
  // the section remains. The QPointer turns null if the section is destroyed before a flow
  // resumes.
  QPointer<QWidget> at(this);
  const ReportContext context = context_;
  QWidget* cluster = nullptr;
  // Without the right to review, or without a cubit to carry out the change, the row has no
  // buttons. Tapping it still opens the action sheet.
  if (state.canReview && context_.cubit) {
    cluster = new QWidget;
    auto* lay = new QHBoxLayout(cluster);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    // An unreviewed row gets a plain confirm button; any other status shows the status mark in its
    // place, so a confirmed row can be sent back from here.
    if (item.status == ItemStatus::unreviewed) {
      auto* confirm = new IconButton(
          AppIconKind::check,
          [at, context, item] {
            InterviewReportCubit* cubit = context.cubit;
            startDetached(
                ReviewRowFlows::act(
                    at, context, item, [cubit, item]() -> QCoro::Task<> { return cubit->confirm(item); }, true),
                kReviewTag, QStringLiteral("confirm a row"));
          },
          pick(fa, u"Confirm", u"تأیید"));
      confirm->setObjectName(QStringLiteral("report:confirm:") + item.id);
      confirm->setIconColorRole(&OrvaneColors::brand);
      lay->addWidget(confirm);
    } else {
      lay->addWidget(statusMark(this, context_, item, state, fa));
    }
    auto* pencil = new IconButton(
        AppIconKind::edit,
        [at, context, item] {
          startDetached(ReviewRowFlows::correct(at, context, item), kReviewTag, QStringLiteral("correct a row"));
        },
        pick(fa, u"Correct", u"اصلاح"));
    pencil->setObjectName(QStringLiteral("report:correct:") + item.id);
    pencil->setIconPixelSize(20);
    lay->addWidget(pencil);
  }
  auto* box = new QueueRowBox(
      [at, context, item, state] {
        startDetached(ReviewRowFlows::more(at, context, item, state), kReviewTag, QStringLiteral("row sheet"));
      },
      text, cluster);
  box->setObjectName(QStringLiteral("report:queueRow:") + item.id);
  return box;
}

// ---- the facts

FactsSection::FactsSection(ReportContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("report:facts"));
  body_ = reviewColumn(this, 10);
  hide();
}

void FactsSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = width() >= 600;
  // Rebuilds only when the width crosses 600 px, not at each resize step. Before the first
  // setState only wide_ is recorded, as rebuild returns at once without a state.
  if (wide == wide_) return;
  wide_ = wide;
  rebuild();
}

void FactsSection::setState(const InterviewReportState& state) {
  last_ = state;
  rebuild();
}

void FactsSection::rebuild() {
  if (!last_) return;
  // Refers to the stored copy, so last_ must not be reassigned or reset while the rebuild is
  // running.
  const InterviewReportState& state = *last_;
  clearLayout(body_);
  // Unlike the queue, the facts need an interview on screen; without one the section is hidden.
  if (!state.interview) {
    hide();
    return;
  }
  const bool fa = AppDate::isFa(this);
  const std::vector<InterviewItem> facts = state.facts();
  const bool anyReading = std::any_of(facts.begin(), facts.end(), hasAiReading);
  QWidget* toggle = nullptr;
  if (anyReading)
    toggle = new AiReadingsToggle(
        readings_,
        [this] {
          readings_ = !readings_;
          rebuild();
        },
        fa);
  auto* title = new ReportSectionTitle(pick(fa, u"Facts", u"واقعیت‌ها"));
  body_->addWidget(headerRow(title, {toggle}));
  // Can appear together with facts or with the empty message below, since it depends only on the
  // gaps and not on how many facts there are.
  if (state.gaps().missing.contains(ReportPart::facts)) {
    auto* note = new NotBuiltNote(pick(
        fa,
        u"The facts of the assistant's pages were not built; its answers are in the full questions and "
        u"answers.",
        u"واقعیت‌های صفحه‌های دستیار ساخته نشد؛ جواب‌هایش در «پرسش و پاسخ کامل» هست."));
    note->setObjectName(QStringLiteral("report:facts:notBuilt"));
    body_->addWidget(note);
  }
  // The empty message ends the build early, so the legend, which would have nothing to explain, is
  // not added.
  if (facts.empty()) {
    auto* none =
        new ThemedLabel(pick(fa, u"No answers yet.", u"هنوز جوابی نیست."), &OrvaneText::body, &OrvaneColors::inkMuted);
    none->setObjectName(QStringLiteral("report:facts:none"));
    none->setAlignment(Qt::AlignCenter);
    body_->addWidget(none);
    show();
    return;
  }
  const std::vector<FactGroup> groups = state.factGroups();
  if (!groups.empty()) {
    auto* card = new GroupCard(false);
    card->setObjectName(QStringLiteral("report:facts:card"));
    QVBoxLayout* col = reviewColumn(card, 0);
    col->setContentsMargins(0, 4, 0, 4);
    std::vector<UnrecordedVisit> visits;
    // The snapshot is optional JSON of no guaranteed shape, so its presence, its being an object
    // and its "gap" entry are checked in turn before decoding. A failure at any step costs only
    // the visit labels; the facts are still listed.
    if (state.interview->contextSnapshot && state.interview->contextSnapshot->is_object())
      if (const auto gap = state.interview->contextSnapshot->find("gap");
          gap != state.interview->contextSnapshot->end())
        try {
          visits = UnrecordedVisit::decodeList(*gap);
        } catch (const std::exception&) {
          visits.clear();  // a snapshot of another shape lists no visits
        }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const FactGroup& group = groups[g];
      if (g > 0) col->addWidget(dividerLine(Qt::Horizontal));
      const QString label = categoryLabel(group.category, fa);
      auto* box = new QWidget;
      box->setObjectName(QStringLiteral("report:group:") + group.category);
      auto* grid = new QGridLayout(box);
      grid->setContentsMargins(14, 10, 8, 10);
      grid->setHorizontalSpacing(12);
      grid->setVerticalSpacing(6);
      auto* head = new QWidget;
      QVBoxLayout* headCol = reviewColumn(head, 2);
      auto* name = new ThemedLabel(label, &OrvaneText::blockLabel, &OrvaneColors::inkSoft);
      name->setObjectName(QStringLiteral("report:group:label"));
      name->setWeightOverride(QFont::DemiBold);
      name->setWordWrap(true);
      headCol->addWidget(name);
      // The visits belong under this one category. Those with a blank label are skipped, and if
      // none is left the line is not added.
      if (group.category == u"since_last") {
        QStringList labels;
        for (const UnrecordedVisit& visit : visits)
          if (!visit.label.isEmpty()) labels << visit.label;
        if (!labels.isEmpty()) {
          auto* line = smallLine(labels.join(listSeparator(fa)), &OrvaneColors::inkMuted, fa);
          line->setObjectName(QStringLiteral("report:group:visits"));
          headCol->addWidget(line);
        }
      }
      QWidget* confirm = confirmAllButton(context_, group.facts, state, 2, true, group.category, fa);
      auto* rows = new QWidget;
      QVBoxLayout* rowCol = reviewColumn(rows, 0);
      for (std::size_t i = 0; i < group.facts.size(); ++i) {
        if (i > 0) rowCol->addWidget(dividerLine(Qt::Horizontal));
        rowCol->addWidget(row(state, group.facts[i], label));
      }
      if (wide_) {
        // The label gives up 40 of its 140 px when there is a confirm button beside it, leaving it
        // 100 px.
        head->setFixedWidth(confirm ? 140 - 40 : 140);
        auto* start = new QWidget;
        // Each group has a grid of its own, so nothing lines the groups up with one another. The
        // fixed width does: with the 14 px margin and 12 px spacing, the rows start 166 px from
        // the card's leading edge in each group, with or without a button.
        start->setFixedWidth(140);
        auto* startRow = new QHBoxLayout(start);
        startRow->setContentsMargins(0, 0, 0, 0);
        startRow->setSpacing(0);
        startRow->addWidget(head, 1, Qt::AlignTop);
        if (confirm) startRow->addWidget(confirm, 0, Qt::AlignTop);
        grid->addWidget(start, 0, 0, Qt::AlignTop);
        grid->addWidget(rows, 0, 1);
        grid->setColumnStretch(1, 1);
      } else {
        // On a narrow section the label and its button form a line above the rows, and the rows
        // get the full width.
        grid->addWidget(headerRow(head, {confirm}), 0, 0);
        grid->addWidget(rows, 1, 0);
        grid->setColumnStretch(0, 1);
      }
      box->setProperty("wide", wide_);
      col->addWidget(box);
    }
    body_->addWidget(card);
  }
  // Added even when factGroups came back empty, as long as there are facts.
  body_->addWidget(new FactsLegend(fa));
  show();
}

QWidget* FactsSection::row(const InterviewReportState& state, const InterviewItem& item, const QString& group) {
  const bool fa = AppDate::isFa(this);
  // Compact follows the same queueReasonOf call that gives a queue row its reason, while the dots'
  // waiting state comes from placeForReview. The two are asked separately and need not agree.
  const bool compact = InterviewReview::queueReasonOf(item, state.today()).has_value();
  const bool waiting = InterviewReview::placeForReview(item, state.today()).reason.has_value();
  QPointer<QWidget> at(this);
  const ReportContext context = context_;
  // The row's copies of item and state go into the lambda, because the flow runs on after this
  // function has returned.
  auto* box = new TappableRow([at, context, item, state] {
    startDetached(ReviewRowFlows::more(at, context, item, state), kReviewTag, QStringLiteral("row sheet"));
  });
  box->setObjectName(QStringLiteral("report:fact:") + item.id);
  box->setProperty("compact", compact);
  auto* lay = new QHBoxLayout(box);
  lay->setContentsMargins(0, 4, 0, 4);
  lay->setSpacing(8);
  lay->addWidget(statusMark(this, context_, item, state, fa), 0, Qt::AlignTop);
  auto* dots = new WeightDots(item.weight, waiting, fa);
  dots->setObjectName(QStringLiteral("report:dots"));
  lay->addWidget(dots, 0, Qt::AlignTop);
  lay->addWidget(
      new ItemLine(item, {.groupLabel = group, .compact = compact, .noveltyShown = false, .readingsShown = readings_},
                   fa),
      1);
  return box;
}

// ---- the replaced note

ReplacedNote::ReplacedNote(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("report:replaced"));
  body_ = reviewColumn(this, 0);
  body_->setContentsMargins(12, 8, 8, 8);
  hide();
}

void ReplacedNote::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // The tint follows replaced_: the warning colour when this interview gave up its place, the
  // brand colour when it took another's.
  p.setBrush(withAlphaF(replaced_ ? c.warn : c.brand, 0.08));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ReplacedNote::setState(const InterviewReportState& state) {
  clearLayout(body_);
  other_.clear();
  // Hiding first means that each early return below leaves the note empty and out of sight.
  hide();
  if (!state.interview || !state.interview->appointmentId) return;
  const Interview& me = *state.interview;
  std::vector<Interview> others;
  // Candidates are the patient's other interviews for the same appointment, leaving out those
  // flagged as tombstones.
  for (const Interview& i : state.patientInterviews)
    if (i.id != me.id && i.appointmentId == me.appointmentId && !i.flags.contains(QStringLiteral("tombstone")))
      others.push_back(i);
  // Newest first, so the loop below can stop at its first match.
  std::sort(others.begin(), others.end(),
            [](const Interview& a, const Interview& b) { return a.startedAt > b.startedAt; });
  replaced_ = me.flags.contains(QStringLiteral("replaced"));
  const Interview* other = nullptr;
  for (const Interview& i : others) {
    const bool flagged = i.flags.contains(QStringLiteral("replaced"));
    // A replaced interview looks for a later one that isn't replaced; otherwise the search is for
    // an earlier one that is. Say 9:00 and 10:00 are flagged replaced and 11:00 is not: the notes
    // on 9:00 and 10:00 both lead to 11:00, and the note on 11:00 leads to 10:00, the newest it
    // replaced.
    if (replaced_ ? (!flagged && i.startedAt > me.startedAt) : (flagged && i.startedAt < me.startedAt)) {
      other = &i;
      break;
    }
  }
  // Being flagged as replaced is not enough: without a counterpart to open, no note is shown.
  if (!other) return;
  const bool fa = AppDate::isFa(this);
  other_ = other->id;
  QColor OrvaneColors::*accent = replaced_ ? &OrvaneColors::warn : &OrvaneColors::brand;
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(new ThemedIcon(AppIconKind::swapHoriz, 18, accent));
  const QString text =
      replaced_ ? pick(fa, u"A newer interview took this one’s place.",
                       u"این مصاحبه جای خود را به مصاحبهٔ تازه‌تر داده است.")
                : pick(fa, u"Took the place of the interview of ", u"جای مصاحبهٔ ") +
                      AppDate::formatAt(this, other->startedAt) + pick(fa, u".", u" را گرفته است.");
  auto* label = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::ink);
  label->setObjectName(QStringLiteral("report:replaced:text"));
  label->setWordWrap(true);
  row->addWidget(label, 1);
  // Built now and captured by value, because `other` points into a local vector that is gone by
  // the time the button is pressed.
  const QString path = QStringLiteral("/interviews/") + other->id;
  auto* open = new OrvaneButton(
      OrvaneButton::Variant::text,
      replaced_ ? pick(fa, u"The new report", u"گزارش تازه") : pick(fa, u"See the earlier one", u"دیدن قبلی"),
      [this, path] {
        // The router is looked up when the button is pressed, and the press does nothing if there
        // is none.
        if (Router* router = RouterView::of(this))
          startDetached(router->push(path), kReviewTag, QStringLiteral("open the other report"));
      });
  open->setObjectName(QStringLiteral("report:replaced:open"));
  row->addWidget(open);
  body_->addLayout(row);
  show();
  // Asks for a repaint, since replaced_ may have changed and with it the background tint.
  update();
}

}  // namespace qiv
