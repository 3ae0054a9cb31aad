/*
 * Builds the bar that shows and changes a visit's kind, outcome and quick wrap-up, with the
 * reasons or note that go with a chosen shortcut. The constructor lays out the widgets once,
 * mostly without text, and setState fills, shows and locks them from the holder's state. Presses
 * go the other way: they become detached cubit tasks, and the bar shows a new choice when the next
 * state arrives. The offered codes and stored shortcut kept by setState decide how later presses
 * are routed, so it has to run before the bar can be used.
 */
#include "presentation/features/visit_wrapup/elements/visit_bar.h"

#include "core/utils/code_enum.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/visit_outcome_picker.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace qiv {

namespace {

const QString kBarTag = QStringLiteral("VisitBar");

// A box with a thin outline: the kind selector's frame and the quick box.
class OutlinedBox : public QWidget {
 public:
  OutlinedBox(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

 protected:
  // The line colour is looked up on each paint, so a repaint after a theme change uses the new
  // colour.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(OrvaneThemeX::mc(this).line, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
    // inside the widget: a box 100 wide is outlined from 0.5 to 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  double radius_;
};

OrvaneButton* choiceChip(const QString& name, std::function<void()> action, QWidget* parent) {
  auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), std::move(action));
  chip->setParent(parent);
  chip->setObjectName(name);
  return chip;
}

// The variant doubles as the chip's state: the quick chips' action reads tonal back as "already
// chosen" to decide between picking and clearing. The description tells screen readers the same.
void setChosen(OrvaneButton* chip, bool chosen) {
  chip->setVariant(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  chip->setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
}

}  // namespace

// The cubit is held, not owned, and handlers test it for null before use.
VisitBar::VisitBar(VisitWrapupCubit* cubit, QWidget* parent) : QWidget(parent), cubit_(cubit) {
  setObjectName(QStringLiteral("visitBar"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QWidget;
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  auto* card = new AppCard(inner, QMargins(12, 8, 12, 8));
  card->setRadius(12);
  outer->addWidget(card);

  auto* mainHolder = new QWidget(inner);
  main_ = new QBoxLayout(QBoxLayout::TopToBottom, mainHolder);
  main_->setContentsMargins(0, 0, 0, 0);
  main_->setSpacing(8);
  rows->addWidget(mainHolder);

  first_ = new QWidget(mainHolder);
  auto* firstColumn = new QVBoxLayout(first_);
  firstColumn->setContentsMargins(0, 0, 0, 0);
  firstColumn->setSpacing(8);
  auto* kindRow = new QHBoxLayout;
  kindRow->setSpacing(10);
  kind_ = new QComboBox(first_);
  kind_->setObjectName(QStringLiteral("visitBar:kind"));
  kind_->setMinimumWidth(180);
  // The signal activated fires only for a user's choice, so the clear and setCurrentIndex calls in
  // setState never write a kind back to the holder.
  connect(kind_, &QComboBox::activated, this, [this](int index) {
    const QString id = kind_->itemData(index).toString();
    if (cubit_ && !id.isEmpty()) startDetached(cubit_->setVisitKind(id), kBarTag, QStringLiteral("kind"));
  });
  kindRow->addWidget(kind_);
  type_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, first_);
  type_->setObjectName(QStringLiteral("visitBar:type"));
  kindRow->addWidget(type_);
  kindRow->addStretch(1);
  firstColumn->addLayout(kindRow);
  auto* outcomeRow = new QHBoxLayout;
  outcomeRow->setSpacing(10);
  picker_ = new VisitOutcomePicker(first_);
  picker_->setObjectName(QStringLiteral("visitBar:outcome"));
  connect(picker_, &VisitOutcomePicker::changed, this, [this](std::optional<VisitOutcome> outcome) {
    startDetached(pickOutcome(outcome), kBarTag, QStringLiteral("outcome"));
  });
  outcomeRow->addWidget(picker_, 1);
  fromRows_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, first_);
  fromRows_->setObjectName(QStringLiteral("visitBar:fromRows"));
  outcomeRow->addWidget(fromRows_);
  byDefault_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, first_);
  byDefault_->setObjectName(QStringLiteral("visitBar:default"));
  outcomeRow->addWidget(byDefault_);
  firstColumn->addLayout(outcomeRow);
  main_->addWidget(first_, 1);

  quickBox_ = new OutlinedBox(12, mainHolder);
  quickBox_->setObjectName(QStringLiteral("visitBar:quick"));
  auto* quickInner = new QVBoxLayout(quickBox_);
  quickInner->setContentsMargins(10, 5, 10, 5);
  auto* quickRow = new QWidget(quickBox_);
  quickWrap_ = new QHBoxLayout(quickRow);
  quickWrap_->setContentsMargins(0, 0, 0, 0);
  quickWrap_->setSpacing(6);
  auto* lightning = new ThemedIcon(AppIconKind::sparkle, 16, &OrvaneColors::brand, quickRow);
  quickWrap_->addWidget(lightning);
  quickHead_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, quickRow);
  quickWrap_->addWidget(quickHead_);
  quickInner->addWidget(quickRow);
  main_->addWidget(quickBox_, 0, Qt::AlignLeading);

  reasons_ = new QWidget(inner);
  reasonsWrap_ = new WrapLayout(reasons_, 6, 6);
  reasonsLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, reasons_);
  reasonsWrap_->addWidget(reasonsLabel_);
  rows->addWidget(reasons_);
  detail_ = new QLineEdit(inner);
  detail_->setObjectName(QStringLiteral("visitBar:detail"));
  // Most of the bar's width, for its hint and a sentence or two of what was discussed.
  detail_->setMinimumWidth(320);
  // The cap works with the 4 to 1 stretch below: in a row 600 wide the field takes about 480, and
  // on wide bars it stops growing at 600.
  detail_->setMaximumWidth(600);
  // The holder has each keystroke, so whatever is pressed next (Tab,
  // Continue, Save and sign) finds the note there; Return writes it now.
  connect(detail_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (cubit_ && !locked_) cubit_->setQuickDetail(text);
  });
  connect(detail_, &QLineEdit::returnPressed, this, [this] {
    if (cubit_ && !locked_) startDetached(cubit_->flush(), kBarTag, QStringLiteral("detail"));
  });
  auto* detailRow = new QHBoxLayout();
  detailRow->setContentsMargins(0, 0, 0, 0);
  detailRow->addWidget(detail_, 4);
  detailRow->addStretch(1);
  rows->addLayout(detailRow);
  info_ = new QWidget(inner);
  auto* infoRow = new QHBoxLayout(info_);
  infoRow->setContentsMargins(0, 0, 0, 0);
  infoRow->setSpacing(6);
  infoRow->addWidget(new ThemedIcon(AppIconKind::info, 14, &OrvaneColors::inkMuted, info_), 0, Qt::AlignTop);
  builds_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, info_);
  builds_->setObjectName(QStringLiteral("visitBar:builds"));
  builds_->setWordWrap(true);
  infoRow->addWidget(builds_, 1);
  rows->addWidget(info_);
  // Sets direction and spacing before the first resize event; it reads main_, so it must follow
  // the layout's creation.
  place();
}

// Chips are found by their position in quick_, so both lists must be rebuilt together. A shortcut
// that has no chip gives null, such as notDone outside a between record.
OrvaneButton* VisitBar::quickChip(QuickOutcome quick) const {
  const qsizetype at = quick_.indexOf(quick);
  return at < 0 ? nullptr : quickChips_.value(at);
}

OrvaneButton* VisitBar::reasonChip(const QString& id) const {
  const qsizetype at = reasonIds_.indexOf(id);
  return at < 0 ? nullptr : reasonChips_.value(at);
}

void VisitBar::setState(const VisitWrapupState& state, bool locked) {
  // Without a record nothing is touched: the bar keeps its last contents and its last lock.
  if (!state.record) return;
  const bool fa = OrvaneThemeX::of(this)->persian();
  const VisitRecord& record = *state.record;
  locked_ = locked;
  between_ = record.kind == VisitRecordKind::between;
  const WrapupCatalog& catalog = state.catalog;

  // The kind selector.
  QList<QString> ids;
  QList<QString> titles;
  for (const WrapupProfile& profile : catalog.profiles) {
    // A between record is offered just the "between" profile, and other records everything except
    // it.
    if (between_ != (profile.id == u"between")) continue;
    ids << profile.id;
    titles << pick(fa, profile.titleEn, profile.titleFa);
  }
  // The first title is compared as well as the ids because a language switch changes the titles
  // but not the ids. Otherwise the list is left alone, so a state change doesn't empty it.
  if (ids != profileIds_ || kind_->count() != ids.size() || (!ids.isEmpty() && kind_->itemText(0) != titles.value(0))) {
    profileIds_ = ids;
    kind_->clear();
    for (int i = 0; i < ids.size(); ++i) kind_->addItem(titles[i], ids[i]);
  }
  kind_->setPlaceholderText(pick(fa, "This visit", u"این ویزیت"));
  // A kind that is not among the ids gives -1, which leaves nothing selected and lets the
  // placeholder show.
  kind_->setCurrentIndex(int(ids.indexOf(record.visitKind)));
  kind_->setEnabled(!locked);
  const bool kindSet = ids.contains(record.visitKind);
  const WrapupProfile* profile = kindSet ? catalog.profile(record.visitKind) : nullptr;
  const QString kindTitle = profile ? pick(fa, profile->titleEn, profile->titleFa) : QString();
  const QString typeName = state.facts ? state.facts->typeName : QString();
  type_->setText(pick(fa, "Appointment", u"نوبت") + QStringLiteral(": ") + typeName);
  // The appointment's type is hidden when it would only repeat the kind: with both called
  // "Checkup", the label disappears.
  type_->setVisible(!typeName.isEmpty() && typeName != kindTitle);

  // The outcome.
  const std::optional<VisitOutcome> outcome = state.outcome();
  const bool byDefault = state.outcomeByDefault();
  // Shortcuts are offered on page 0 only. From page 1 the list is empty, which also hides the
  // quick box, reasons, note and info line, and makes pickOutcome write plain outcomes.
  offered_ = state.page == 0 ? state.offeredQuick() : QList<QString>{};
  picker_->setVisible(!between_);
  picker_->setValue(outcome);
  // The choice also stays available when it is already the outcome, even if no longer offered, so
  // the picker can show the current value.
  picker_->setShowNoClinicalWork(offered_.contains(QStringLiteral("no_clinical_work")) ||
                                 outcome == VisitOutcome::noClinicalWork);
  picker_->setReadOnly(locked);
  fromRows_->setText(pick(fa, "from the rows", u"از ردیف‌ها"));
  // Shown when the state has an outcome that is neither set on the record nor a default, and only
  // from page 1.
  fromRows_->setVisible(!record.outcome && !byDefault && state.page >= 1 && outcome.has_value());
  byDefault_->setText(pick(fa, "default", u"پیش‌فرض"));
  byDefault_->setVisible(byDefault && !between_);

  // The quick box.
  QList<QuickOutcome> quick;
  for (const QString& code : offered_) {
    const std::optional<QuickOutcome> q = tryFromCode<QuickOutcome>(code);
    if (!q) continue;
    // Outside a between record these two are chosen in the outcome picker, which pickOutcome turns
    // into the shortcut. A between record hides the picker, so there they need chips. They stay in
    // offered_ either way, because pickOutcome looks them up there.
    if (!between_ && (*q == QuickOutcome::notDone || *q == QuickOutcome::noClinicalWork)) continue;
    quick << *q;
  }
  // Chips are remade only when the list itself changes; other state changes restyle the existing
  // ones below.
  if (quick != quick_) {
    quick_ = quick;
    qDeleteAll(quickChips_);
    quickChips_.clear();
    QWidget* row = quickHead_->parentWidget();
    for (QuickOutcome q : quick_) {
      OrvaneButton* chip = choiceChip(QStringLiteral("visitBar:quick:") + code(q), {}, row);
      // Set after creation because the action needs the chip's own pointer. The variant is read at
      // the press, so pressing a tonal chip sends false and clears the shortcut.
      chip->setAction([this, q, chip] {
        startDetached(shortcut(q, chip->variant() != OrvaneButton::Variant::tonal), kBarTag, QStringLiteral("quick"));
      });
      quickWrap_->addWidget(chip);
      quickChips_ << chip;
    }
  }
  stored_ = record.quick();
  quickHead_->setText(pick(fa, "Quick wrap-up", u"جمع‌بندی سریع"));
  quickHead_->setToolTip(
      pick(fa, "If the visit was simple, tap one — no AI", u"اگر ویزیت ساده بود، یکی را بزنید؛ بدون هوش مصنوعی"));
  for (int i = 0; i < quick_.size(); ++i) {
    // A code the catalog doesn't define is shown as the bare code.
    const WrapupQuickDef* def = catalog.quickOutcome(code(quick_[i]));
    quickChips_[i]->setText(def ? def->text(fa) : code(quick_[i]));
    setChosen(quickChips_[i], stored_ == quick_[i]);
    quickChips_[i]->setEnabled(!locked);
  }
  quickBox_->setVisible(!quick_.isEmpty());

  // What the chosen quick outcome brings.
  const bool quickShown = stored_ && offered_.contains(code(*stored_));
  const bool notDone = quickShown && *stored_ == QuickOutcome::notDone;
  QList<QString> reasonIds;
  QList<QString> reasonTitles;
  for (const WrapupReason& reason : catalog.notDoneReasons) {
    // These reasons get no chip. Ids and titles are appended together, since the loop below takes
    // each title by its chip's index.
    if (reason.narrativeOnly) continue;
    reasonIds << reason.id;
    reasonTitles << reason.text(fa);
  }
  if (reasonIds != reasonIds_) {
    reasonIds_ = reasonIds;
    qDeleteAll(reasonChips_);
    reasonChips_.clear();
    for (const QString& id : reasonIds_) {
      OrvaneButton* chip = choiceChip(
          QStringLiteral("visitBar:reason:") + id,
          [this, id] {
            if (cubit_ && !locked_)
              startDetached(cubit_->pickQuick(QuickOutcome::notDone, id), kBarTag, QStringLiteral("reason"));
          },
          reasons_);
      reasonsWrap_->addWidget(chip);
      reasonChips_ << chip;
    }
  }
  // The marked reason is read from the kept rows, not from the record, so more than one chip can
  // be marked if the rows carry different reasons.
  QSet<QString> chosenReasons;
  for (const ClinicalEntry& row : state.kept()) chosenReasons.insert(row.attrValue(u"reason"));
  for (int i = 0; i < reasonChips_.size(); ++i) {
    reasonChips_[i]->setText(reasonTitles[i]);
    setChosen(reasonChips_[i], chosenReasons.contains(reasonIds_[i]));
    reasonChips_[i]->setEnabled(!locked);
  }
  reasonsLabel_->setText(pick(fa, "Why not done?", u"چرا انجام نشد؟"));
  reasons_->setVisible(notDone);
  const WrapupQuickDef* consult = catalog.quickOutcome(QStringLiteral("consult_only"));
  detail_->setPlaceholderText(consult ? pick(fa, consult->detailEn, consult->detailFa) : QString());
  detail_->setEnabled(!locked);
  detail_->setVisible(quickShown && *stored_ == QuickOutcome::consultOnly);
  // The note as stored, when the page opens again or another desk changed it.
  if (const std::optional<QString> held = detailHeld_.follow(detail_->text(), consultationDetail(state.rows, record)))
    detail_->setText(*held);
  const WrapupQuickDef* def = quickShown ? catalog.quickOutcome(code(*stored_)) : nullptr;
  builds_->setText(def ? pick(fa, def->buildsEn, def->buildsFa) : QString());
  info_->setVisible(quickShown);
}

QCoro::Task<> VisitBar::shortcut(QuickOutcome quick, bool selected) {
  if (!cubit_ || locked_) co_return;
  QPointer<VisitWrapupCubit> cubit(cubit_);
  if (!selected) {
    co_await cubit->pickQuick(std::nullopt);
    co_return;
  }
  // The note in the field goes along with a consultation, so text already there is passed on with
  // the pick; other shortcuts send an empty detail.
  co_await cubit->pickQuick(quick, quick == QuickOutcome::consultOnly ? detail_->text() : QString());
}

// Routes a picked outcome. With notDone offered, picking it stores the shortcut and setOutcome is
// not called; on page 1 nothing is offered, so the same pick goes to setOutcome. Bar members are
// read only before the first suspension; afterwards just the coroutine's own locals and parameter
// are used.
QCoro::Task<> VisitBar::pickOutcome(std::optional<VisitOutcome> outcome) {
  if (!cubit_ || locked_) co_return;
  QPointer<VisitWrapupCubit> cubit(cubit_);
  std::optional<QuickOutcome> mapped;
  if (outcome == VisitOutcome::notDone) mapped = QuickOutcome::notDone;
  if (outcome == VisitOutcome::noClinicalWork) mapped = QuickOutcome::noClinicalWork;
  if (mapped && offered_.contains(code(*mapped))) {
    co_await cubit->pickQuick(mapped);
    co_return;
  }
  // A stored shortcut that itself stands for an outcome is cleared first, and awaited, so the new
  // outcome is the last write. Other shortcuts, such as a consultation, are left in place.
  if (stored_ == QuickOutcome::notDone || stored_ == QuickOutcome::noClinicalWork) {
    co_await cubit->pickQuick(std::nullopt);
    // The holder may be destroyed while the task is suspended; the QPointer then reads null and
    // the outcome is dropped.
    if (!cubit) co_return;
  }
  co_await cubit->setOutcome(outcome);
}

void VisitBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Puts the quick box beside the kind and outcome when there is room, else below. The 24 is the
// card's left and right margins of 12, so a bar 800 wide is judged by 776. The early return keeps
// repeated resizes from redoing the layout; a change to the card's margins must be matched here.
void VisitBar::place() {
  // The card's content: the bar's width less its inner margins.
  const bool beside = width() - 24 >= kSideBySide;
  if (beside == beside_ && main_->count() > 0 &&
      main_->direction() == (beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
    return;
  beside_ = beside;
  main_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  main_->setSpacing(beside ? 24 : 8);
}

}  // namespace qiv
