/*
 * Draws one treatment plan as a header card, advisory cards, an insurance estimate and the lines
 * grouped by visit, and starts the actions a person chooses there. The holder's state is the
 * single source: a change in it runs render(), which refreshes the header and the cards and has
 * renderLines() rebuild the visits while reusing the line tiles by id. Taps, buttons and menu
 * entries start coroutines that write through the holder, and the result comes back as another
 * state change. Because pages can close during such a wait, the coroutines hold guarded pointers
 * and test them when they resume.
 */
#include "presentation/features/treatment_plan/plan_detail_body.h"

#include "core/errors/app_exception.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/plans/picked_procedure.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/material_picks.h"
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"
#include "presentation/features/treatment_plan/plan_detail_page.h"
#include "presentation/features/treatment_plan/plan_fee_dialog.h"
#include "presentation/features/treatment_plan/plan_insurance_estimate.h"
#include "presentation/features/treatment_plan/plan_labels.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/plan_materials_editor.h"
#include "presentation/features/treatment_plan/plan_progress_bar.h"
#include "presentation/features/treatment_plan/plan_retired_lines_card.h"
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Names the log source for the tasks started here; an exception that escapes one of them can be
// traced by this tag and the short label given beside it.
const QString kPlanDetailBodyTag = QStringLiteral("TreatmentPlan");

// The holder's state keeps its lines in a std::vector, while the plan rules and the cards take a
// QList; this copies from one to the other in the same order.
QList<TreatmentPlanItem> asList(const std::vector<TreatmentPlanItem>& v) {
  return QList<TreatmentPlanItem>(v.begin(), v.end());
}

// A figure under its caption, taking an equal share of its row.
class ValueColumn : public QWidget {
 public:
  // The key ends up in the object name, for example "plan-value:total", so that a column can be
  // found whatever language its caption is in.
  ValueColumn(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plan-value:") + key);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    label_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
    amount_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
    v->addWidget(label_);
    v->addWidget(amount_);
  }
  // The colour marks an amount that is there: with a colour given, 150 is drawn in it and 0 in
  // plain ink. A null colour means plain ink for any amount, as for the total.
  void set(const QString& label, Money amount, const QString& text, QColor OrvaneColors::*color) {
    label_->setText(label);
    amount_->setText(text);
    amount_->setColorRole(color && amount != Money() ? color : &OrvaneColors::ink);
  }
  QString texts() const { return label_->text() + u' ' + amount_->text(); }

 private:
  ThemedLabel* label_;
  ThemedLabel* amount_;
};

// Takes over columns that were created under another parent and gives them equal stretch, so three
// figures take a third of the width each, apart from the gaps.
QWidget* valueRow(QList<ValueColumn*> columns, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  for (ValueColumn* c : columns) {
    c->setParent(row);
    h->addWidget(c, 1);
  }
  return row;
}

// The leading mark of a line: done, declined, under way or planned.
class LineStatusMark : public QWidget {
 public:
  enum class Kind { completed, declined, inProgress, planned };
  explicit LineStatusMark(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }
  // The mark has no text of its own, so the label serves as its tooltip and as the name a screen
  // reader speaks.
  void set(Kind kind, const QString& label) {
    kind_ = kind;
    setAccessibleName(label);
    setToolTip(label);
    update();
  }
  Kind kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colours are looked up while painting and not stored, so a repaint is enough to follow a
    // theme change.
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 24 pixel square leaves a 20 pixel box for the icons. The planned circle is drawn 2
    // pixels further in on each side, 16 across.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    switch (kind_) {
      case Kind::completed: paintAppIcon(p, AppIconKind::checkCircle, box, c.upInk); break;
      case Kind::declined: paintAppIcon(p, AppIconKind::cancelCircle, box, c.danger); break;
      case Kind::inProgress: paintAppIcon(p, AppIconKind::schedule, box, c.warnDeep); break;
      case Kind::planned:
        p.setPen(QPen(c.inkMuted, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(2, 2, -2, -2));
        break;
    }
  }

 private:
  Kind kind_ = Kind::planned;
};

}  // namespace

// ---- one line of the plan

class PlanItemTile : public QWidget {
 public:
  // Builds the fixed parts once: mark, title, a wrapping row for details, fee and chevron. set()
  // fills them later and may be called many times on the same tile.
  explicit PlanItemTile(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // Lets the keyboard reach the tile, without which keyPressEvent() would not see Return or
    // Space.
    setFocusPolicy(Qt::TabFocus);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(12);
    mark_ = new LineStatusMark(this);
    h->addWidget(mark_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    sub_ = new QWidget(this);
    subRow_ = new WrapLayout(sub_, 8, 4);
    texts->addWidget(sub_);
    h->addLayout(texts, 1);
    fee_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
    fee_->setObjectName(QStringLiteral("plan-item:fee"));
    h->addWidget(fee_, 0, Qt::AlignVCenter);
    chevron_ = new QLabel(this);
    chevron_->setFixedSize(18, 18);
    h->addWidget(chevron_, 0, Qt::AlignVCenter);
  }

  // Replaced at each rendering of the lines; an empty function makes the tile ignore taps and
  // keys.
  std::function<void()> onTap;

  // `restyle`: the theme or language changed, so the same line is drawn anew.
  void set(const TreatmentPlanItem& item, const std::vector<TreatmentMaterial>& materials, bool fa, bool restyle) {
    // The number of materials is the one thing about them the tile shows, so it is also what is
    // compared below. A change of quantity alone does not redraw the tile.
    const int materialCount = int(materials.size());
    // Looked up at each call, as the name depends on more than the line: it can become known later
    // while the item stays equal, and the comparison below then lets the redraw through.
    const std::optional<QString> by =
        item.status == PlanCodes::completed ? StaffByContext::staffBy(this, item.completedBy) : std::nullopt;
    // Holder changes are frequent and mostly concern other lines, so an unchanged tile stops here.
    // Anything new that the tile comes to show must join this comparison, or it would stay stale
    // until a restyle.
    if (!restyle && shown_ && item == item_ && materialCount == materialCount_ && fa == fa_ && by == by_) return;
    shown_ = true;
    materialCount_ = materialCount;
    fa_ = fa;
    by_ = by;
    item_ = item;
    setObjectName(QStringLiteral("plan-item:") + item.id);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    // The decision is separate from the status: a line can be planned and accepted, or planned and
    // declined.
    const QString decision = resolveItemAcceptance(item);
    const bool completed = item.status == PlanCodes::completed;
    const bool declined = decision == PlanCodes::declined;
    // The order decides which mark wins: completed before declined, declined before in progress,
    // and planned for whatever is left.
    if (completed) mark_->set(LineStatusMark::Kind::completed, pick(fa, u"Completed", u"انجام‌شده"));
    else if (declined) mark_->set(LineStatusMark::Kind::declined, pick(fa, u"Declined", u"ردشده"));
    else if (item.status == PlanCodes::inProgress)
      mark_->set(LineStatusMark::Kind::inProgress, pick(fa, u"In progress", u"در حال انجام"));
    else mark_->set(LineStatusMark::Kind::planned, pick(fa, u"Planned", u"برنامه‌ریزی‌شده"));

    const QString name =
        ClinicConfig::instance().procedureCatalog.displayName(item.procedureCode, fa, item.description);
    // The plain name is kept apart, because the label may hold markup for a struck-out name and
    // texts() must not answer tags.
    titleText_ = name;
    if (declined) {
      title_->setTextFormat(Qt::RichText);
      // The name is escaped since the label reads it as rich text; a "<" in it would otherwise be
      // taken for a tag and swallow part of the name.
      title_->setText(QStringLiteral("<s>") + name.toHtmlEscaped() + QStringLiteral("</s>"));
      title_->setColorRole(&OrvaneColors::inkMuted);
    } else {
      // Set back explicitly because tiles are reused: a line that was declined and is so no longer
      // must lose the rich text format with its strike-through.
      title_->setTextFormat(Qt::PlainText);
      title_->setText(name);
      title_->setColorRole(&OrvaneColors::ink);
    }

    // The details are rebuilt from nothing, and their list of texts with them, so what texts()
    // reports matches what the row shows.
    clearLayout(subRow_);
    subTexts_.clear();
    // Adds a label and records its words. Going through this and addChip keeps the row and
    // subTexts_ in step; a widget added directly would be missing from texts().
    const auto addText = [this](const QString& text, QColor OrvaneColors::*color, const QString& key = {}) {
      auto* l = new ThemedLabel(text, &OrvaneText::small, color, sub_);
      if (!key.isEmpty()) l->setObjectName(key);
      subRow_->addWidget(l);
      subTexts_ << text;
    };
    const auto addChip = [this](const QString& text, QColor color, AppIconKind icon) {
      subRow_->addWidget(new StatusChip(text, color, icon, sub_));
      subTexts_ << text;
    };
    if (item.toothNumber)
      addText(pick(fa, u"Tooth ", u"دندان ") + ClinicConfig::instance().tooth(item.toothNumber, fa),
              &OrvaneColors::inkSoft);
    if (!materials.empty()) {
      // English needs two forms, "1 material" and "3 materials"; the Persian noun stays the same
      // after a number.
      const int n = int(materials.size());
      addText(fa ? countText(true, n) + QStringLiteral(" ماده مصرفی")
                 : (n == 1 ? QStringLiteral("1 material") : QString::number(n) + QStringLiteral(" materials")),
              &OrvaneColors::inkSoft);
    }
    if (isUnpricedLine(item)) addChip(pick(fa, u"No fee set", u"تعرفه ثبت نشده"), c.warnDeep, AppIconKind::tag);
    // An undecided line gets no decision chip, and a completed one none either, as its mark
    // already says more. Of what is left, accepted has its own chip and the other branch is
    // declined.
    if (!completed && decision != PlanCodes::undecided) {
      if (decision == PlanCodes::accepted)
        addChip(pick(fa, u"Accepted", u"پذیرفته‌شده"), c.brandDeep, AppIconKind::checkCircle);
      else addChip(pick(fa, u"Declined", u"ردشده"), c.danger, AppIconKind::cancelCircle);
    }
    if (by)
      addText(pick(fa, u"Marked done ", u"ثبت انجام ") + *by, &OrvaneColors::inkMuted, QStringLiteral("plan-item:by"));
    // Hidden when empty, so that the row takes no height or spacing under the title.
    sub_->setVisible(subRow_->count() > 0);
    fee_->setText(planMoney(fa, item.fee, 2));
    // The layout direction goes into the picture, so the chevron has to be made again when the
    // direction changes; changeEvent() asks for a restyle then.
    chevron_->setPixmap(appIconPixmap(AppIconKind::chevronRight, 18, c.inkMuted, layoutDirection()));
  }

  const TreatmentPlanItem& item() const { return item_; }
  // What the tile says in reading order: the name, the details and last the fee.
  QStringList texts() const {
    QStringList out{titleText_};
    out += subTexts_;
    out << fee_->text();
    return out;
  }

 protected:
  // Acts on release inside the tile, so a person can press, slide off and let go without opening
  // the line.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Return and Space act like a tap; other keys go on to the base class, which leaves them to
    // the parent widget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && onTap) return onTap();
    QWidget::keyPressEvent(event);
  }

 private:
  TreatmentPlanItem item_;
  // False until the first set(), which therefore draws even if the item equals a default one.
  bool shown_ = false;
  int materialCount_ = 0;
  bool fa_ = false;
  std::optional<QString> by_;
  LineStatusMark* mark_;
  ThemedLabel* title_;
  QString titleText_;
  QWidget* sub_;
  WrapLayout* subRow_;
  QStringList subTexts_;
  ThemedLabel* fee_;
  QLabel* chevron_;
};

// ---- the header card

class PlanHeaderCard : public AppCard {
 public:
  // Builds the parts of the card once and leaves them empty; set() gives the texts and decides
  // which rows are seen. The two callbacks are assigned after construction.
  explicit PlanHeaderCard(QWidget* parent) : AppCard(nullptr, {16, 16, 16, 16}, {}, std::nullopt, parent) {
    setObjectName(QStringLiteral("plan-header"));
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, body);
    title_->setObjectName(QStringLiteral("plan-header:title"));
    by_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, body);
    by_->setObjectName(QStringLiteral("plan-header:by"));
    titles->addWidget(title_);
    titles->addWidget(by_);
    top->addLayout(titles, 1);
    // A fixed place for the status chip, which is replaced by a new one when its label or colour
    // changes. The host keeps its position in the row meanwhile.
    chipHost_ = new QWidget(body);
    auto* chipRow = new QHBoxLayout(chipHost_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    top->addWidget(chipHost_, 0, Qt::AlignTop);
    menu_ = new IconButton(
        AppIconKind::moreVert,
        [this] {
          // The callback is read at the moment of the click, so it may be assigned after the
          // button was made; an empty one makes the click do nothing.
          if (openMenu) openMenu();
        },
        QString(), body);
    menu_->setObjectName(QStringLiteral("plan-menu"));
    top->addWidget(menu_, 0, Qt::AlignTop);
    v->addLayout(top);

    progressRow_ = new QWidget(body);
    auto* ph = new QHBoxLayout(progressRow_);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(10);
    bar_ = new PlanProgressBar(progressRow_);
    progressText_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, progressRow_);
    progressText_->setObjectName(QStringLiteral("plan-header:progress"));
    ph->addWidget(bar_, 1);
    ph->addWidget(progressText_);
    v->addWidget(progressRow_);

    // Two rows of three figures: how far the work has come, and what the patient decided. They are
    // made under the card's body and moved into their rows by valueRow().
    total_ = new ValueColumn(QStringLiteral("total"), body);
    completed_ = new ValueColumn(QStringLiteral("completed"), body);
    remaining_ = new ValueColumn(QStringLiteral("remaining"), body);
    values_ = valueRow({total_, completed_, remaining_}, body);
    v->addWidget(values_);
    accepted_ = new ValueColumn(QStringLiteral("accepted"), body);
    declined_ = new ValueColumn(QStringLiteral("declined"), body);
    undecided_ = new ValueColumn(QStringLiteral("undecided"), body);
    decisions_ = valueRow({accepted_, declined_, undecided_}, body);
    v->addWidget(decisions_);

    unpriced_ = new QWidget(body);
    auto* uh = new QHBoxLayout(unpriced_);
    uh->setContentsMargins(0, 0, 0, 0);
    uh->setSpacing(6);
    unpricedIcon_ = new QLabel(unpriced_);
    unpricedIcon_->setFixedSize(18, 18);
    unpricedText_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep, unpriced_);
    unpricedText_->setObjectName(QStringLiteral("plan-header:unpriced"));
    uh->addWidget(unpricedIcon_);
    uh->addWidget(unpricedText_, 1);
    v->addWidget(unpriced_);

    accept_ = new OrvaneButton(
        OrvaneButton::Variant::filled, QString(),
        [this] {
          if (onAccept) onAccept();
        },
        AppIconKind::check, body);
    accept_->setObjectName(QStringLiteral("plan-accept"));
    v->addWidget(accept_, 0, Qt::AlignLeading);
    setChild(body);
  }

  std::function<void()> openMenu;
  std::function<void()> onAccept;

  // Fills the card from figures worked out elsewhere. It is called on each rendering and may be
  // repeated with the same values: the labels are simply set again and the chip is kept while it
  // still fits.
  void set(const TreatmentPlan& plan, const PlanValueSummary& values, const ItemAcceptanceSummary& acceptance,
           int unpricedCount, bool canEdit, bool fa) {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    title_->setText(pick(fa, u"Plan — ", u"طرح درمان — ") + AppDate::formatAt(this, plan.planDate));
    // The creator's name is empty when it cannot be told, and the label is then hidden instead of
    // leaving a blank line.
    const auto by = StaffByContext::staffBy(this, plan.createdBy);
    by_->setText(by.value_or(QString()));
    by_->setVisible(by.has_value());
    const QString label = planStatusLabel(fa, plan.status);
    const QColor chipColor = planStatusChipColor(c, plan.status);
    // The colour is compared as well as the label, because a theme change alters the colour while
    // the status stays the same.
    if (!chip_ || chipLabel_ != label || chip_->inkColor() != chipColor) {
      // Later, not now: a theme change reaches every widget from one list,
      // this chip among them.
      if (chip_) {
        chip_->hide();
        chip_->deleteLater();
      }
      chip_ = new StatusChip(label, chipColor, std::nullopt, chipHost_);
      chip_->setObjectName(QStringLiteral("plan-header:status"));
      chipHost_->layout()->addWidget(chip_);
      chipLabel_ = label;
    }
    menu_->setTip(pick(fa, u"Plan actions", u"کارهای طرح"));

    const bool hasLines = values.lineCount > 0;
    // Declined lines are not work to be done, so they leave the count: of 5 lines with 1 declined
    // and 2 completed, the text tells 2 of 4. If all 3 of 3 are declined the count is 0 and the
    // progress row is hidden.
    const int counted = values.lineCount - values.declinedCount;
    progressRow_->setVisible(hasLines && counted > 0);
    const double progress = values.progress();
    bar_->setValue(progress);
    progressText_->setText(doneOfText(fa, values.completedCount, counted));
    values_->setVisible(hasLines);
    total_->set(pick(fa, u"Total", u"جمع"), values.total, planMoney(fa, values.total, 2), nullptr);
    completed_->set(pick(fa, u"Completed", u"انجام‌شده"), values.completed,
                    planMoney(fa, values.completed, 2), &OrvaneColors::upInk);
    // What is left is the open work and the work under way: 300 open and 200 in progress make 500.
    const Money remaining = values.open + values.inProgress;
    remaining_->set(pick(fa, u"Remaining", u"باقی‌مانده"), remaining, planMoney(fa, remaining, 2),
                    &OrvaneColors::warnDeep);
    // The row appears once some money is accepted or declined. With 900 undecided and nothing else
    // it stays hidden, as it would only repeat the total; a declined line with no fee does not
    // bring it up.
    decisions_->setVisible(hasLines && acceptance.accepted + acceptance.declined > Money());
    accepted_->set(pick(fa, u"Accepted", u"پذیرفته‌شده"), acceptance.accepted,
                   planMoney(fa, acceptance.accepted, 2), &OrvaneColors::upInk);
    declined_->set(pick(fa, u"Declined", u"ردشده"), acceptance.declined, planMoney(fa, acceptance.declined, 2),
                   &OrvaneColors::danger);
    undecided_->set(pick(fa, u"Undecided", u"در انتظار تصمیم"), acceptance.undecided,
                    planMoney(fa, acceptance.undecided, 2), nullptr);
    unpriced_->setVisible(hasLines && unpricedCount > 0);
    unpricedIcon_->setPixmap(appIconPixmap(AppIconKind::tag, 18, c.warnDeep));
    // Persian changes the verb between one and several and English changes the noun too, so the
    // sentence for one is written out in both languages.
    if (fa)
      unpricedText_->setText(unpricedCount == 1
                                 ? QStringLiteral("۱ درمان تعرفه ندارد")
                                 : countText(true, unpricedCount) + QStringLiteral(" درمان تعرفه ندارند"));
    else
      unpricedText_->setText(unpricedCount == 1
                                 ? QStringLiteral("1 procedure has no fee")
                                 : QString::number(unpricedCount) + QStringLiteral(" procedures have no fee"));
    accept_->setText(pick(fa, u"Accept plan", u"تأیید طرح"));
    // Accepting is offered for a proposed plan only, and to a member who may edit; in another
    // status the button is gone, not greyed.
    accept_->setVisible(canEdit && plan.status == PlanCodes::proposed);
  }

  // The flag kept here is the one record of a running export: menuEntries() greys its entry by it,
  // and exportFromHeader() refuses a second run by it.
  void setExporting(bool exporting, bool fa) {
    exporting_ = exporting;
    menu_->setBusy(exporting);
    if (exporting) menu_->setTip(pick(fa, u"Preparing the PDF…", u"در حال آماده‌سازی PDF…"));
    else menu_->setTip(pick(fa, u"Plan actions", u"کارهای طرح"));
  }
  bool exporting() const { return exporting_; }
  IconButton* menuButton() const { return menu_; }
  OrvaneButton* acceptButton() const { return accept_; }

  QStringList texts() const {
    // The hidden state is asked, not the visible one: a widget in a window that is not on screen
    // is not visible, yet its text counts as shown unless it was hidden on purpose.
    QStringList out{title_->text()};
    if (!by_->isHidden()) out << by_->text();
    out << chipLabel_;
    if (!progressRow_->isHidden()) out << progressText_->text();
    if (!values_->isHidden()) out << total_->texts() << completed_->texts() << remaining_->texts();
    if (!decisions_->isHidden()) out << accepted_->texts() << declined_->texts() << undecided_->texts();
    if (!unpriced_->isHidden()) out << unpricedText_->text();
    return out;
  }

 private:
  ThemedLabel* title_;
  ThemedLabel* by_;
  QWidget* chipHost_;
  // Null until the first set(), which creates the chip; later ones replace it.
  StatusChip* chip_ = nullptr;
  QString chipLabel_;
  IconButton* menu_;
  QWidget* progressRow_;
  PlanProgressBar* bar_;
  ThemedLabel* progressText_;
  QWidget* values_;
  ValueColumn* total_;
  ValueColumn* completed_;
  ValueColumn* remaining_;
  QWidget* decisions_;
  ValueColumn* accepted_;
  ValueColumn* declined_;
  ValueColumn* undecided_;
  QWidget* unpriced_;
  QLabel* unpricedIcon_;
  ThemedLabel* unpricedText_;
  OrvaneButton* accept_;
  bool exporting_ = false;
};

// ---- questions

QCoro::Task<bool> askPlanQuestion(QWidget* context, PlanQuestion q) {
  // Guarded because the dialog belongs to the asking window and is destroyed with it, possibly
  // while the question is still open.
  QPointer<QDialog> dialog = new QDialog(context->window());
  followPagePatient(dialog, context);
  dialog->setObjectName(QStringLiteral("planQuestion"));
  // Qt does not hand the locale and layout direction down to a separate window by itself, so both
  // are copied from the widget that asks.
  dialog->setLocale(context->locale());
  dialog->setLayoutDirection(context->layoutDirection());
  dialog->setWindowTitle(q.title);
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* title = new ThemedLabel(q.title, &OrvaneText::title, &OrvaneColors::ink, dialog);
  title->setObjectName(QStringLiteral("planQuestion:title"));
  column->addWidget(title);
  // An empty message leaves no gap: the text is not created at all, as when a plan without
  // undecided lines is accepted.
  if (!q.message.isEmpty()) {
    auto* text = new ThemedLabel(q.message, &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
    text->setObjectName(QStringLiteral("planQuestion:message"));
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    column->addWidget(text);
  }
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Without a "no" text the dialog has a single button and serves as a plain message, as
  // deletePlan() uses it for a plan with completed lines.
  if (q.no) {
    // The raw pointer is enough, since the button sits in the dialog and cannot be clicked after
    // the dialog is gone.
    auto* no = new OrvaneButton(OrvaneButton::Variant::text, *q.no, [d = dialog.data()] { d->done(0); });
    no->setObjectName(QStringLiteral("planQuestion:no"));
    actions->addWidget(no);
  }
  auto* yes = new OrvaneButton(OrvaneButton::Variant::filled, q.yes, [d = dialog.data()] { d->done(1); });
  yes->setObjectName(QStringLiteral("planQuestion:yes"));
  actions->addWidget(yes);
  column->addLayout(actions);
  // Shown without an event loop of its own; the coroutine waits instead, and the rest of the
  // application keeps running.
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  // The dialog may have gone with its window during the wait, so it is tested before it is
  // released.
  if (dialog) dialog->deleteLater();
  // The yes button ends the dialog with 1. The no button and the Escape key give 0, so closing the
  // question without an answer counts as no.
  co_return result == 1;
}

// ---- the body

PlanDetailBody::PlanDetailBody(const PlanScreenDeps& deps, TreatmentPlanBloc& bloc, QString patientId,
                               TreatmentPlan plan, std::function<void()> onDeleted, QWidget* parent)
    : QWidget(parent),
      deps_(deps),
      bloc_(&bloc),
      patientId_(std::move(patientId)),
      plan_(std::move(plan)),
      onDeleted_(std::move(onDeleted)) {
  // Creates the parts in their order on the page and connects them; which of them are seen, and
  // with what words, is decided by render().
  setObjectName(QStringLiteral("plan-body"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  header_ = new PlanHeaderCard(this);
  header_->openMenu = [this] {
    // On the heap and not run in a loop of its own: the plan's page can go
    // while the menu is open (the app locking, the session ending), and the
    // menu, the body's child, goes with it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("plan-menu:list"));
    // The menu is made anew at each opening and deletes itself on closing, so closed menus do not
    // gather under the body.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The entries are worked out when the menu opens, so they reflect the rights, the plan's
    // status and a running export at that moment.
    for (const MenuEntry& e : menuEntries()) {
      QAction* a = menu->addAction(e.text);
      // The action carries the entry's language-independent value, for example "pdf", and the
      // click is resolved by that value and not by the translated text.
      a->setData(e.value);
      a->setEnabled(e.enabled);
      // Acted on once the menu closed, and only while the body stands.
      connect(
          a, &QAction::triggered, this, [this, value = e.value] { chooseMenu(value); }, Qt::QueuedConnection);
    }
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 40px; padding: 4px 16px; }"));
    // The button's lower left corner, in screen coordinates, so the menu opens directly below it.
    menu->popup(header_->menuButton()->mapToGlobal(QPoint(0, header_->menuButton()->height())));
  };
  // The action waits for an answer, so it is started as a task of its own and the click returns at
  // once.
  header_->onAccept = [this] { startDetached(acceptPlan(), kPlanDetailBodyTag, QStringLiteral("accept the plan")); };
  column_->addWidget(header_);
  cardsSlot_ = new QWidget(this);
  auto* cards = new QVBoxLayout(cardsSlot_);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(12);
  // The two chart cards: advisory, each hidden while it has nothing to say.
  const PlanCardDeps cardDeps{deps_.records, deps_.plans, deps_.materials, deps_.picker, bloc_, deps_.db};
  unaddressed_ = new UnaddressedFindingsCard(cardDeps, cardsSlot_);
  retired_ = new RetiredLinesCard(cardDeps, cardsSlot_);
  cards->addWidget(unaddressed_);
  cards->addWidget(retired_);
  // Hidden until a rendering finds this plan's own lines in the state; before that the cards would
  // have nothing to compare.
  cardsSlot_->hide();
  column_->addWidget(cardsSlot_);
  // The patient comes from plan_, not from the constructor's argument, whose contents were moved
  // away in the initialiser list.
  estimate_ = new PlanInsuranceEstimate(
      {deps_.coverages, deps_.contracts, deps_.claims, deps_.patients, deps_.families, deps_.ledger, deps_.db},
      plan_.patientId, this);
  column_->addWidget(estimate_);
  empty_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted, this);
  empty_->setObjectName(QStringLiteral("plan-body:empty"));
  empty_->setAlignment(Qt::AlignCenter);
  column_->addWidget(empty_);
  auto* lines = new QWidget;
  // Holds the visit headers, tiles and dividers. renderLines() empties and refills this column,
  // while the card around it stays.
  linesColumn_ = new QVBoxLayout(lines);
  linesColumn_->setContentsMargins(0, 4, 0, 4);
  linesColumn_->setSpacing(0);
  auto* card = new AppCard(lines, {0, 0, 0, 0}, {}, std::nullopt, this);
  card->setObjectName(QStringLiteral("plan-lines"));
  linesCard_ = card;
  column_->addWidget(linesCard_);
  add_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(),
      [this] { startDetached(addProcedure(), kPlanDetailBodyTag, QStringLiteral("add")); }, AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("plan-add"));
  column_->addWidget(add_, 0, Qt::AlignLeading);
  // With the body as context the connection ends when the body does, so the holder does not call
  // into a destroyed widget.
  connect(&bloc, &TreatmentPlanBloc::stateChanged, this, [this] { render(); });
  // The state may already be loaded, in which case no change would come to draw it.
  render();
}

PlanDetailBody::~PlanDetailBody() = default;

// Asked anew each time and not stored, so a language change is seen by the next rendering or
// question.
bool PlanDetailBody::fa() const { return AppDate::isFa(this); }

// Missing rights count as no right to edit. Otherwise the member may edit when no reason against
// writing is found.
bool PlanDetailBody::canEdit() const { return deps_.rights && !planWriteBlocker(*deps_.rights); }

// Takes the plan's own data, such as its status or date, from the page. An equal plan stops here
// and spares a rebuild of the lines.
void PlanDetailBody::setPlan(const TreatmentPlan& plan) {
  if (plan == plan_) return;
  plan_ = plan;
  render();
}

// The state holds the lines of one expanded plan at a time. If that is another plan, or nothing is
// loaded, the answer is an empty list, so lines of a different plan cannot be shown or changed
// here.
QList<TreatmentPlanItem> PlanDetailBody::lines() const {
  if (!bloc_ || !bloc_->state().loaded() || bloc_->state().expandedPlanId != plan_.id) return {};
  return asList(bloc_->state().items);
}

// Looks a line up by id as it stands now. If it is no longer there the given copy is answered, so
// a caller has a line to work with in either case.
TreatmentPlanItem PlanDetailBody::currentLine(const TreatmentPlanItem& shown) const {
  for (const TreatmentPlanItem& l : lines())
    if (l.id == shown.id) return l;
  return shown;
}

// Bookings are kept in the state by plan id, so unlike lines() this does not depend on which plan
// is expanded. The result maps a visit number to its time.
QMap<int, DateTime> PlanDetailBody::scheduled() const {
  if (!bloc_ || !bloc_->state().loaded()) return {};
  return bloc_->state().scheduledVisits.value(plan_.id);
}

// Brings the parts up to date with the state. It may be called at any time and as often as needed;
// with restyle the tiles are redrawn even if their lines did not change, as colours or language
// may have.
void PlanDetailBody::render(bool restyle) {
  if (!bloc_ || !bloc_->state().loaded()) {
    // Without a loaded state the parts are hidden, not destroyed, so the next loaded state can
    // fill the same widgets.
    for (int i = 0; i < column_->count(); ++i)
      if (QWidget* w = column_->itemAt(i)->widget()) w->hide();
    return;
  }
  const TreatmentPlanState& s = bloc_->state();
  const bool fa = this->fa();
  const bool edit = canEdit();
  const QList<TreatmentPlanItem> shown = lines();
  // The sums come ready from the state under the plan's id, while the count of lines without a fee
  // is taken from the lines themselves.
  header_->set(plan_, s.planValues.value(plan_.id), s.acceptance.value(plan_.id), unpricedLineCount(shown), edit, fa);
  header_->show();
  // The cards compare the chart with this plan's own lines only.
  if (s.expandedPlanId == plan_.id) {
    unaddressed_->setPlan(patientId_, plan_, shown, scheduled(), edit);
    retired_->setPlan(patientId_, plan_, shown, edit);
    cardsSlot_->show();
  }
  // Hidden first, so a plan that has lost its last line does not keep an estimate; only a plan
  // with lines hands them over below.
  estimate_->setVisible(false);
  if (!shown.isEmpty()) estimate_->setLines(planEstimateLines(shown));
  empty_->setText(pick(fa, u"No procedures added yet.", u"هنوز خدمتی افزوده نشده."));
  // The text and the card take turns: one says there are no lines, the other frames them, so an
  // empty frame is not drawn.
  empty_->setVisible(shown.isEmpty());
  linesCard_->setVisible(!shown.isEmpty());
  renderLines(s, restyle);
  add_->setText(pick(fa, u"Add treatment", u"افزودن درمان"));
  add_->setVisible(edit);
}

// Lays the lines out by visit. Tiles are kept by line id and put back in the new order, while
// headers, booking rows and dividers are made anew each time.
void PlanDetailBody::renderLines(const TreatmentPlanState& s, bool restyle) {
  const bool fa = this->fa();
  const QList<TreatmentPlanItem> all = lines();
  const QList<VisitGroup> groups = groupItemsByVisit(all);
  // A plan with one visit needs no visit headings; its booking control then goes below the lines
  // instead of into a header.
  const bool multiVisit = groups.size() > 1;
  const QMap<int, DateTime> booked = scheduled();
  const OrvaneColors c = OrvaneThemeX::mc(this);

  while (QLayoutItem* item = linesColumn_->takeAt(0)) delete item;
  // Taking items out of the layout does not delete their widgets. They are released later and not
  // at once, because this rendering may have been set off from within one of them.
  for (const QPointer<QWidget>& w : transient_)
    if (w) w->deleteLater();
  // These lists point at the widgets just given up, so they are emptied before new ones are
  // entered; otherwise a visit that is gone would still answer an old control.
  transient_.clear();
  scheduleControls_.clear();
  scheduledChips_.clear();
  visitHeaders_.clear();
  shownOrder_.clear();
  QSet<QString> seen;
  QWidget* host = linesColumn_->parentWidget();

  // Makes the chip of a booked visit and registers it under the visit's number. Both layouts below
  // use it, so scheduledChip() finds it in either.
  const auto scheduledChip = [&](const DateTime& at, int visit) {
    auto* chip =
        new StatusChip(pick(fa, u"Scheduled · ", u"زمان‌بندی‌شده، ") + AppDate::formatAt(this, at),
                       c.upInk, AppIconKind::eventAvailable, host);
    chip->setObjectName(QStringLiteral("plan-visit-scheduled:") + QString::number(visit));
    scheduledChips_.insert(visit, chip);
    return chip;
  };
  // Without a booking callback no schedule control is offered, while visits already booked still
  // show their time.
  const bool booking = bool(deps_.bookVisit);

  for (int g = 0; g < groups.size(); ++g) {
    const VisitGroup& group = groups[g];
    // A visit whose lines are finished or otherwise not open needs no new appointment, so it gets
    // no schedule control.
    const bool anyOpen = std::any_of(group.items.begin(), group.items.end(), isOpenPlanLine);
    // Asked with contains() first, since value() would answer a default time for a missing visit
    // and that would pass for a booking.
    const std::optional<DateTime> at =
        booked.contains(group.visitNumber) ? std::optional<DateTime>(booked.value(group.visitNumber)) : std::nullopt;
    if (multiVisit) {
      auto* header = new QWidget(host);
      header->setObjectName(QStringLiteral("plan-visit:") + QString::number(group.visitNumber));
      auto* hv = new QVBoxLayout(header);
      hv->setContentsMargins(12, 10, 8, 2);
      hv->setSpacing(4);
      auto* row = new QHBoxLayout;
      row->setSpacing(4);
      const QString title = pick(fa, u"Visit ", u"ویزیت ") + countText(fa, group.visitNumber);
      row->addWidget(new ThemedLabel(title, &OrvaneText::bodyStrong, &OrvaneColors::brand, header));
      row->addStretch(1);
      QString headerText = title;
      const PlanValueSummary sums = summarizePlanValue(group.items);
      // A subtotal is worth showing for two or more lines that are not declined, since one line's
      // fee already stands beside it. With three lines of 600 in total and one of 100 declined, it
      // reads 500.
      if (sums.lineCount - sums.declinedCount > 1) {
        const QString subtotal = planMoney(fa, sums.total - sums.declined, 2);
        auto* l = new ThemedLabel(subtotal, &OrvaneText::body, &OrvaneColors::inkMuted, header);
        l->setWeightOverride(700);
        l->setObjectName(QStringLiteral("plan-visit:subtotal"));
        row->addWidget(l);
        headerText += u' ' + subtotal;
      }
      if (!at && anyOpen && booking) {
        // The click may come long after this loop, so the control keeps its own copy of the group;
        // a reference would point into a list that no longer exists.
        const VisitGroup copy = group;
        auto* schedule = new IconButton(
            AppIconKind::eventAvailable, [this, copy] { scheduleVisitGuarded(copy, true); },
            pick(fa, u"Schedule visit", u"زمان‌بندی ویزیت"), header);
        schedule->setIconPixelSize(18);
        schedule->setObjectName(QStringLiteral("plan-visit-schedule:") + QString::number(group.visitNumber));
        scheduleControls_.insert(group.visitNumber, schedule);
        row->addWidget(schedule);
      }
      hv->addLayout(row);
      if (at) hv->addWidget(scheduledChip(*at, group.visitNumber), 0, Qt::AlignLeading);
      // The heading's words are collected as they are shown, with the subtotal when there is one,
      // for visitHeaderTexts().
      visitHeaders_ << headerText;
      linesColumn_->addWidget(header);
      transient_ << header;
    }
    for (const TreatmentPlanItem& item : group.items) {
      // A tile lives as long as its line is shown, so it keeps the keyboard focus through a
      // rendering and can skip redrawing an unchanged line.
      PlanItemTile* tile = tiles_.value(item.id);
      if (!tile) {
        tile = new PlanItemTile(host);
        tiles_.insert(item.id, tile);
      }
      const QString id = item.id;
      // The tap keeps the id and looks the line up when it happens, so the sheet opens on the line
      // as it is then. If the line has gone meanwhile, nothing opens.
      tile->onTap = [this, id] {
        for (const TreatmentPlanItem& l : lines())
          if (l.id == id) return startDetached(openItemSheet(l), kPlanDetailBodyTag, QStringLiteral("open a line"));
      };
      tile->set(item, s.materials.value(item.id), fa, restyle);
      tile->show();
      // The column was emptied above, so adding kept and new tiles in turn puts them into the
      // current order.
      linesColumn_->addWidget(tile);
      seen.insert(item.id);
      shownOrder_ << item.id;
    }
    // The single visit shows its booked time, or a button if something is still open and booking
    // is possible. With neither, no row is made.
    if (!multiVisit && (at || (anyOpen && booking))) {
      auto* line = new QWidget(host);
      auto* h = new QHBoxLayout(line);
      h->setContentsMargins(12, 4, 12, 8);
      if (at) {
        h->addWidget(scheduledChip(*at, group.visitNumber));
      } else {
        const VisitGroup copy = group;
        auto* b = new OrvaneButton(
            OrvaneButton::Variant::text, pick(fa, u"Schedule visit", u"زمان‌بندی ویزیت"),
            [this, copy] { scheduleVisitGuarded(copy, false); }, AppIconKind::eventAvailable, line);
        b->setObjectName(QStringLiteral("plan-visit-schedule:") + QString::number(group.visitNumber));
        scheduleControls_.insert(group.visitNumber, b);
        h->addWidget(b);
      }
      h->addStretch(1);
      linesColumn_->addWidget(line);
      transient_ << line;
    }
    // A divider goes between two visits and not after the last: three visits get two.
    if (multiVisit && g + 1 < groups.size()) {
      QWidget* divider = dividerLine(Qt::Horizontal, host);
      linesColumn_->addWidget(divider);
      transient_ << divider;
    }
  }
  // Tiles whose lines were not met in this pass are given up. erase() answers the next position,
  // so the loop steps forward by itself only for a kept tile.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = tiles_.erase(it);
  }
}

bool PlanDetailBody::event(QEvent* event) {
  // Colours put into pixmaps and chips do not follow the theme by themselves, so the tiles are
  // forced to redraw. The event still goes on to the base class.
  if (event->type() == themeChangeEventType()) render(true);
  return QWidget::event(event);
}

void PlanDetailBody::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Words, digits, dates and the chevron depend on these three, while the lines stay equal, so an
  // ordinary rendering would skip the tiles.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render(true);
}

// ---- what tests and screen readers read

QStringList PlanDetailBody::headerTexts() const { return header_->texts(); }

// The one list of what the menu offers, used both to show it and to check a choice in
// chooseMenu(), so the two cannot disagree on the conditions.
QList<PlanDetailBody::MenuEntry> PlanDetailBody::menuEntries() const {
  const bool fa = this->fa();
  const bool edit = canEdit();
  QList<MenuEntry> out;
  // Without a canSee callback the entry is left out, as if the permission were missing.
  if (deps_.canSee && deps_.canSee(u"patients.present"))
    out.append({QStringLiteral("present"), pick(fa, u"Present the plan", u"ارائه طرح درمان"), true});
  // During an export the entry stays in its place but is disabled and says what is going on, so a
  // second export cannot be chosen.
  if (header_->exporting())
    out.append(
        {QStringLiteral("pdf"), pick(fa, u"Preparing the PDF…", u"در حال آماده‌سازی PDF…"), false});
  else out.append({QStringLiteral("pdf"), pick(fa, u"Export PDF", u"خروجی PDF"), true});
  // The way back is offered for an accepted plan only; a proposed one has the accept button in the
  // header instead.
  if (edit && plan_.status == PlanCodes::accepted)
    out.append({QStringLiteral("proposed"), pick(fa, u"Mark as proposed", u"برگرداندن به پیشنهادشده"), true});
  if (edit) out.append({QStringLiteral("delete"), pick(fa, u"Delete plan", u"حذف طرح"), true});
  return out;
}

// The entries are worked out again before acting, as rights, status or a running export may have
// changed while the menu was open. A value that is no longer offered, or is disabled, does
// nothing.
void PlanDetailBody::chooseMenu(const QString& value) {
  for (const MenuEntry& e : menuEntries()) {
    if (e.value != value || !e.enabled) continue;
    if (value == u"present") {
      // A body that is not inside a router view has nowhere to go, and the choice is then dropped.
      if (Router* router = RouterView::of(this))
        startDetached(router->push(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/present")),
                      kPlanDetailBodyTag, QStringLiteral("present the plan"));
    } else if (value == u"pdf") {
      startDetached(exportFromHeader(), kPlanDetailBodyTag, QStringLiteral("export the plan"));
    } else if (value == u"proposed") {
      startDetached(markProposed(), kPlanDetailBodyTag, QStringLiteral("mark proposed"));
    } else if (value == u"delete") {
      startDetached(deletePlan(), kPlanDetailBodyTag, QStringLiteral("delete the plan"));
    }
    return;
  }
}

IconButton* PlanDetailBody::menuButton() const { return header_->menuButton(); }
bool PlanDetailBody::exporting() const { return header_->exporting(); }
OrvaneButton* PlanDetailBody::acceptButton() const { return header_->acceptButton(); }
// Null when no tile is shown for the line; the lookups by visit number further down answer null in
// the same way.
QWidget* PlanDetailBody::tileFor(const QString& lineId) const { return tiles_.value(lineId); }
// An empty list stands for a line that has no tile, since a tile reports at least its name and fee
// entries.
QStringList PlanDetailBody::tileTexts(const QString& lineId) const {
  const PlanItemTile* tile = tiles_.value(lineId);
  return tile ? tile->texts() : QStringList();
}
QStringList PlanDetailBody::shownLineIds() const { return shownOrder_; }
QWidget* PlanDetailBody::scheduleControl(int visitNumber) const { return scheduleControls_.value(visitNumber); }
QWidget* PlanDetailBody::scheduledChip(int visitNumber) const { return scheduledChips_.value(visitNumber); }
QStringList PlanDetailBody::visitHeaderTexts() const { return visitHeaders_; }
// Answers the text only while it is not hidden, because the label keeps its words when the plan
// has lines.
QString PlanDetailBody::emptyText() const { return empty_->isHidden() ? QString() : empty_->text(); }

// Runs the export with the header marked busy around it, and turns a failure into a log entry and
// a notice.
QCoro::Task<> PlanDetailBody::exportFromHeader() {
  QPointer<PlanDetailBody> self(this);
  // The flag is tested and set with no wait between, so two quick choices cannot both start an
  // export.
  if (header_->exporting()) co_return;
  header_->setExporting(true, fa());
  try {
    co_await exportPlanPdf();
  } catch (const std::exception& e) {
    AppLogger::error(kPlanDetailBodyTag, QStringLiteral("plan PDF export failed"), &e);
    // The error is logged in either case, but the notice needs the body as its place and is left
    // out if that has gone.
    if (self)
      showAppNotice(self, pick(self->fa(), u"Export failed", u"خروجی گرفتن ناموفق بود"), std::nullopt,
                    OrvaneThemeX::mc(self).danger);
  }
  // Reached after success and after a caught failure alike; without it the menu would stay busy
  // and refuse later exports.
  if (self) header_->setExporting(false, fa());
}

}  // namespace qiv
