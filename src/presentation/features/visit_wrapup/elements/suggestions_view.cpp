/*
 * Shows the suggestion tree as groups of chips and text fields, and a brief of what is known about
 * the visit. SuggestionsView copies tree, picks and covered groups from the state in setState(),
 * and build() remakes all groups whenever a signature of those inputs changes. A chip or field
 * only reports to the cubit; its new look comes with the next setState(). Text fields are the
 * exception to the remaking: they are carried from one build to the next, so half-typed text
 * survives. BriefSection works alike on a smaller scale, comparing its lines with the last ones
 * before it renders.
 */
#include "presentation/features/visit_wrapup/elements/suggestions_view.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "uikit/components/app_card.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>

namespace qiv {

namespace {

const QString kSuggestTag = QStringLiteral("Suggestions");

// Persian digits are used in the Persian UI; the numbers are shown as the tree holds them.
QString teethText(const QList<int>& teeth, bool fa) {
  QStringList parts;
  for (int tooth : teeth) parts << (fa ? faDigits(QString::number(tooth)) : QString::number(tooth));
  return parts.join(QStringLiteral("، "));
}

// The view's own filled and outlined chips: tonal once chosen.
void markChosen(OrvaneButton* chip, bool chosen) {
  chip->setVariant(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  chip->setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
}

// A block indented from its start edge with a line in the brand colour.
class DetailsBlock : public QWidget {
 public:
  explicit DetailsBlock(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 2 : 0;
    p.fillRect(QRect(x, 0, 2, height()), OrvaneThemeX::mc(this).brand);
  }
};

// A clickable row that leaves the folding itself to its callback. The callback is called without a
// check, so it must not be empty.
class FoldHead : public QWidget {
 public:
  FoldHead(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// A topic not listed here gets the check mark.
AppIconKind topicIcon(const QString& topic) {
  if (topic == u"complaint") return AppIconKind::person;
  if (topic == u"safety") return AppIconKind::healthSafety;
  if (topic == u"history") return AppIconKind::schedule;
  if (topic == u"findings") return AppIconKind::search;
  if (topic == u"thinking") return AppIconKind::sparkle;
  return AppIconKind::checkCircle;
}

}  // namespace

// The five fixed groups are shown even when the tree has nothing in them, because each still
// offers "None" and "Something else". The patient's group has neither, so it appears only when it
// has nodes of its own.
QList<SuggestGroup> shownGroups(const SuggestTree& tree) {
  QList<SuggestGroup> groups{SuggestGroup::exam, SuggestGroup::diagnosis, SuggestGroup::work,
                             SuggestGroup::prescription, SuggestGroup::next};
  if (!tree.childrenOf(QString(), SuggestGroup::patient).isEmpty()) groups << SuggestGroup::patient;
  return groups;
}

QString suggestGroupLabel(SuggestGroup group, bool fa) {
  switch (group) {
    case SuggestGroup::exam: return pick(fa, "Examination and tests", u"معاینه و آزمون");
    case SuggestGroup::diagnosis: return pick(fa, "Diagnosis", u"تشخیص");
    case SuggestGroup::work: return pick(fa, "Work done", u"کار انجام‌شده");
    case SuggestGroup::prescription: return pick(fa, "Prescription", u"تجویز");
    case SuggestGroup::next: return pick(fa, "Next step", u"قدم بعد");
    case SuggestGroup::patient: return pick(fa, "The patient said — your word?", u"بیمار گفت — نظر شما؟");
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new group lacks a label.
  return {};
}

// A local node carries a short code as its label, which is translated here; a code not listed
// becomes "What was seen". Other nodes bring a label that is shown as it is.
QString suggestNodeLabel(const SuggestNode& node, bool fa) {
  if (!node.local) return node.label;
  if (node.label == u"ok") return pick(fa, "Seen, fine", u"دیدم، طبیعی بود");
  if (node.label == u"problem") return pick(fa, "Seen, a problem", u"دیدم، مشکل دارد");
  if (node.label == u"skip") return pick(fa, "Not examined", u"معاینه نشد");
  return pick(fa, "What was seen", u"چه دیدید");
}

QString briefSourceLabel(BriefSource source, bool fa) {
  switch (source) {
    case BriefSource::patient: return pick(fa, "patient", u"بیمار");
    case BriefSource::written: return pick(fa, "notes", u"یادداشت‌ها");
    case BriefSource::assistant: return pick(fa, "assistant", u"دستیار");
    case BriefSource::earlier: return pick(fa, "earlier visit", u"ویزیت قبل");
    case BriefSource::record: return pick(fa, "record", u"پرونده");
  }
  return {};
}

// ---- SuggestField

SuggestField::SuggestField(const QString& label, const QString& initial, bool required, bool fa, QWidget* parent)
    : QWidget(parent), initial_(initial) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(2);
  auto* caption = new ThemedLabel(required ? label + QStringLiteral(" *") : label, &OrvaneText::small,
                                  &OrvaneColors::inkSoft, this);
  caption->setWordWrap(true);
  column->addWidget(caption);
  edit_ = new QLineEdit(initial, this);
  edit_->setMaxLength(kChars);
  edit_->setMaximumWidth(380);
  column->addWidget(edit_, 0, Qt::AlignLeading);
  if (required) {
    auto* note = new ThemedLabel(pick(fa, "A later visit needs it", u"جلسهٔ بعد به آن نیاز دارد"), &OrvaneText::micro,
                                 &OrvaneColors::inkMuted, this);
    column->addWidget(note);
  }
  // textEdited fires for the member's typing only, not for a text set from code, so filling the
  // field never counts as typing.
  connect(edit_, &QLineEdit::textEdited, this, &SuggestField::typed);
  connect(edit_, &QLineEdit::editingFinished, this, &SuggestField::finish);
}

void SuggestField::setEnabledField(bool enabled) { edit_->setEnabled(enabled); }

// Enter and leaving the field both end an edit, so this can run twice for one change. From "12",
// typing "14" and pressing Enter reports "14" and stores it as initial_; leaving the field
// afterwards finds no difference. Spaces at the ends alone are not a change, though the text is
// reported untrimmed when there is one.
void SuggestField::finish() {
  if (edit_->text().trimmed() == initial_.trimmed()) return;
  initial_ = edit_->text();
  Q_EMIT done(edit_->text());
}

// ---- SuggestionsView

SuggestionsView::SuggestionsView(VisitWrapupCubit* cubit, QWidget* parent) : QWidget(parent), cubit_(cubit) {
  setObjectName(QStringLiteral("wrapupSuggestions"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  // column_ is the card's inner column: the head goes in here, and build() adds groups_ below it.
  auto* inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  auto* card = new AppCard(inner, QMargins(16, 12, 16, 12));
  card->setRadius(12);
  outer->addWidget(card);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, inner);
  head->addWidget(title_, 0, Qt::AlignTop);
  lead_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, inner);
  lead_->setWordWrap(true);
  // Room for two lines and a little more: at a line spacing of 16 the limit is 36 pixels. It is
  // measured once, with the font the label has now.
  lead_->setMaximumHeight(lead_->fontMetrics().lineSpacing() * 2 + 4);
  head->addWidget(lead_, 1);
  rebuild_ = new IconButton(
      AppIconKind::refresh,
      [this] {
        if (cubit_) startDetached(cubit_->refreshSuggestions(), kSuggestTag, QStringLiteral("rebuild"));
      },
      QString(), inner);
  rebuild_->setObjectName(QStringLiteral("wrapupSuggestions:rebuild"));
  head->addWidget(rebuild_, 0, Qt::AlignTop);
  column_->addLayout(head);
}

// A linear search over the picks. A node can be picked with an empty value, so this is not the
// same as pickedValue() being non-empty.
bool SuggestionsView::picked(const QString& id) const {
  return std::any_of(picks_.begin(), picks_.end(), [&](const auto& p) { return p.first == id; });
}

// Empty both for a node that is not picked and for one picked without a text.
QString SuggestionsView::pickedValue(const QString& id) const {
  for (const auto& p : picks_)
    if (p.first == id) return p.second;
  return {};
}

// The keys hold the id and the stored value, split by the unit separator, so the part before it is
// compared. The visibility test is relative to this view and also works while the view itself is
// not on screen.
SuggestField* SuggestionsView::field(const QString& id) const {
  for (auto it = fields_.begin(); it != fields_.end(); ++it)
    if (it.key().section(u'\x1f', 0, 0) == id && it.value()->isVisibleTo(this)) return it.value();
  return nullptr;
}

// The opened group is remembered, so the field stays through later builds even while nothing is
// stored in it. Clearing the signature makes build() run in any case.
void SuggestionsView::openOther(SuggestGroup group) {
  opened_.insert(group);
  signature_.clear();
  build();
}

// Everything build() reads is copied first, so build() must stay the last step. Without a tree
// there are no live picks and no groups are drawn.
void SuggestionsView::setState(const VisitWrapupState& state, bool locked) {
  fa_ = OrvaneThemeX::of(this)->persian();
  tree_ = state.tree();
  picks_ = state.picks();
  live_ = tree_ ? livePicks(*tree_, picks_) : NodePicks{};
  covered_ = state.coveredGroups();
  locked_ = locked;
  title_->setText(pick(fa_, "Suggestions", u"پیشنهادها"));
  lead_->setText(pick(
      fa_, "Tick what is right — a tick opens its details. Nothing is ticked for you.",
      u"هر چه درست است را بزنید؛ هر تیک جزئیاتش را باز می‌کند. چیزی از پیش زده نشده است."));
  rebuild_->setToolTip(pick(fa_, "Build again", u"از نو بساز"));
  // Building again is offered only while nothing is ticked, so that it cannot replace a tree the
  // member has already answered. It is disabled, but still shown, while any stage runs.
  rebuild_->setVisible(!locked && picks_.isEmpty() && state.aiOn);
  rebuild_->setEnabled(!state.running);
  build();
}

void SuggestionsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Decides whether the headings stand beside their content or above it. Only crossing the limit
  // rebuilds; other width changes are left to the layouts.
  const bool beside = width() - 32 >= kHeadingBeside;
  if (beside != beside_) {
    beside_ = beside;
    signature_.clear();
    build();
  }
}

// Remakes all groups, in an order that matters: the fields are moved out, the old groups deleted,
// the new ones built taking fields back, and the unclaimed fields dropped. An unchanged signature
// ends it before any of that.
void SuggestionsView::build() {
  // Unlocked, in English, with headings beside, run r7 and node n1 ticked without a value, this
  // reads "001r7|n1=;". Covered and opened groups follow, the opened ones marked with a plus so
  // the two cannot be mistaken for each other.
  QString signature = QString::number(int(locked_)) + QString::number(int(fa_)) + QString::number(int(beside_)) +
                      (tree_ ? tree_->runId() : QString()) + u'|';
  for (const auto& [key, value] : picks_) signature += key + u'=' + value + u';';
  for (SuggestGroup g : covered_) signature += suggestGroupCode(g);
  for (SuggestGroup g : opened_) signature += u'+' + suggestGroupCode(g);
  if (signature == signature_) return;
  signature_ = signature;
  // Fields that keep their key stay (what is typed in them too); the rest go.
  for (SuggestField* f : std::as_const(fields_)) {
    // The fields are children of the groups about to be deleted and would be destroyed with them.
    // As direct children of the view they survive, and valueField() finds them there; hidden, they
    // do not show over the content meanwhile.
    f->hide();
    f->setParent(this);
  }
  delete groups_;
  chips_.clear();
  answered_.clear();
  QHash<QString, SuggestField*> previous = std::move(fields_);
  // A moved-from hash has no promised content, so it is cleared before valueField() fills it
  // again.
  fields_.clear();
  groups_ = new QWidget;
  auto* column = new QVBoxLayout(groups_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (tree_) {
    bool first = true;
    for (SuggestGroup group : shownGroups(*tree_)) {
      if (!first) column->addWidget(dividerLine(Qt::Horizontal, groups_));
      first = false;
      column->addWidget(groupBlock(group));
    }
  }
  // Fields no longer shown (their value changed, or their node went).
  for (auto it = previous.begin(); it != previous.end(); ++it)
    if (!fields_.contains(it.key())) it.value()->deleteLater();
  column_->addWidget(groups_);
}

// Finds or makes the field for a node and its stored value. Since the value is part of the key, an
// unrelated rebuild gives back the same field with its typed text, while a newly stored value
// gives a new field that shows it. The label, the required mark and autofocus take effect only on
// a new field.
SuggestField* SuggestionsView::valueField(const QString& id, const QString& label, const QString& value, bool required,
                                          bool autofocus, QWidget* parent) {
  const QString key = id + u'\x1f' + value;
  SuggestField* f = nullptr;
  // A field of the same key made before this build is taken over.
  for (SuggestField* candidate : findChildren<SuggestField*>(Qt::FindDirectChildrenOnly))
    if (candidate->property("suggestKey").toString() == key) f = candidate;
  if (!f) {
    f = new SuggestField(label, value, required, fa_);
    f->setProperty("suggestKey", key);
    f->setObjectName(QStringLiteral("suggestField:") + id);
    // The holder has each keystroke, so that a signing or another page
    // that comes before the field is left finds the text there.
    connect(f, &SuggestField::typed, this, [this, id](const QString& text) {
      if (cubit_) cubit_->holdSuggestionText(id, text);
    });
    // Leaving the field or pressing Enter stores the value, unlike the keystrokes above, which are
    // only held.
    connect(f, &SuggestField::done, this, [this, id](const QString& text) {
      if (cubit_) startDetached(cubit_->touchSuggestion(id, text), kSuggestTag, QStringLiteral("value"));
    });
    // Queued until the event loop runs, when the field has its parent and is shown. The edit is
    // also the context, so the call is dropped if it is deleted first. A reused field does not
    // take the focus again.
    if (autofocus)
      QMetaObject::invokeMethod(
          f->edit(), [e = f->edit()] { e->setFocus(); }, Qt::QueuedConnection);
  }
  // setParent() hides a widget, so show() has to come after it. The lock is set on each build, as
  // a reused field may come from before the record was locked.
  f->setParent(parent);
  f->show();
  f->setEnabledField(!locked_);
  fields_.insert(key, f);
  return f;
}

// A tap only tells the cubit; the chip is drawn chosen by the build that follows the new picks.
// The id is copied because the node belongs to a list that ends with the build.
OrvaneButton* SuggestionsView::nodeChip(const SuggestNode& node, QWidget* parent) {
  QString label = suggestNodeLabel(node, fa_);
  if (!node.teeth.isEmpty()) label += QStringLiteral("  ") + teethText(node.teeth, fa_);
  const QString id = node.id;
  auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, label, [this, id] {
    if (cubit_) startDetached(cubit_->touchSuggestion(id), kSuggestTag, QStringLiteral("tick"));
  });
  chip->setParent(parent);
  chip->setObjectName(QStringLiteral("suggest:") + id);
  markChosen(chip, picked(id));
  chip->setEnabled(!locked_);
  chips_.insert(id, chip);
  return chip;
}

// Lays out the children of a node: choices as chips in one wrapping line, then the value fields,
// then the details of the picked choices. With details() it forms a recursion that goes one level
// deeper for each picked node and ends where a node has no children. Needs tree_, which build()
// checks before any group is made.
QWidget* SuggestionsView::body(const SuggestNode& node, const QString& lead, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* wrapHolder = new QWidget(block);
  auto* wrap = new WrapLayout(wrapHolder, 6, 6);
  if (!lead.isEmpty()) {
    auto* leadLabel = new ThemedLabel(lead, &OrvaneText::bodyStrong, &OrvaneColors::brand, wrapHolder);
    leadLabel->setWordWrap(true);
    wrap->addWidget(leadLabel);
  }
  const QList<SuggestNode> children = tree_->childrenOf(node.id);
  for (const SuggestNode& child : children)
    if (child.kind != SuggestKind::value) wrap->addWidget(nodeChip(child, wrapHolder));
  column->addWidget(wrapHolder);
  for (const SuggestNode& child : children)
    if (child.kind == SuggestKind::value)
      column->addWidget(
          valueField(child.id, suggestNodeLabel(child, fa_), pickedValue(child.id), child.required, false, block), 0,
          Qt::AlignLeading);
  // Only a picked choice opens its children, so branches not taken stay out of sight.
  for (const SuggestNode& child : children)
    if (child.kind != SuggestKind::value && picked(child.id))
      if (QWidget* d = details(child, block)) column->addWidget(d);
  return block;
}

// Null for a node without children, so that a tick with nothing more to ask draws no empty block;
// callers must check for it.
QWidget* SuggestionsView::details(const SuggestNode& node, QWidget* parent) {
  if (tree_->childrenOf(node.id).isEmpty()) return nullptr;
  auto* block = new DetailsBlock(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(12, 2, 0, 2);
  column->addWidget(body(node, suggestNodeLabel(node, fa_) + QStringLiteral(":"), block));
  return block;
}

// One group: a heading with its answered mark, then its content. The pieces are children of
// groups_, so the next build removes them together, apart from the fields it moves out first.
QWidget* SuggestionsView::groupBlock(SuggestGroup group) {
  auto* block = new QWidget(groups_);
  block->setObjectName(QStringLiteral("group:") + suggestGroupCode(group));
  const QString noneId = noneNodeId(group);
  const QString otherId = otherNodeId(group);
  // A group is answered when the record already covers it, or when a live pick is its "None", its
  // "Something else" or any node of the group at any depth. It uses live_ and not picks_, while
  // the chips show their state from picks_.
  bool answered = covered_.count(group) > 0;
  for (const auto& [key, value] : live_) {
    // These two ids are compared first, since they are made from the group and are not looked up
    // in the tree.
    if (key == noneId || key == otherId) answered = true;
    else if (const SuggestNode* node = tree_->byId(key); node && node->group == group) answered = true;
  }
  // Kept for readers of the view; build() empties the set before the groups are made.
  if (answered) answered_.insert(group);

  auto* layout = new QBoxLayout(beside_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, block);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(beside_ ? 12 : 6);
  auto* heading = new QWidget(block);
  // One width for all headings, so that the contents of the groups line up.
  if (beside_) heading->setFixedWidth(128);
  auto* headColumn = new QVBoxLayout(heading);
  headColumn->setContentsMargins(0, 0, 0, 0);
  headColumn->setSpacing(2);
  auto* headRow = new QHBoxLayout;
  headRow->setSpacing(6);
  headRow->addWidget(new ThemedIcon(answered ? AppIconKind::checkCircleFilled : AppIconKind::circleOutline, 18,
                                    answered ? &OrvaneColors::brand : &OrvaneColors::line, heading),
                     0, Qt::AlignTop);
  auto* title = new ThemedLabel(suggestGroupLabel(group, fa_), &OrvaneText::bodyStrong, &OrvaneColors::ink, heading);
  title->setWordWrap(true);
  headRow->addWidget(title, 1);
  headColumn->addLayout(headRow);
  if (covered_.count(group))
    headColumn->addWidget(new ThemedLabel(pick(fa_, "Already in the record", u"در پرونده هست"), &OrvaneText::small,
                                          &OrvaneColors::inkMuted, heading));
  headColumn->addStretch(1);
  layout->addWidget(heading, 0, Qt::AlignTop);

  auto* content = new QWidget(block);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  layout->addWidget(content, 1);
  const QList<SuggestNode> top = tree_->childrenOf(QString(), group);
  // What the patient said is shown as a quoted lead with its possible answers beside it, and the
  // statement itself is not a chip. Returning here also leaves out "None" and "Something else".
  if (group == SuggestGroup::patient) {
    for (const SuggestNode& node : top) {
      QString lead = QStringLiteral("«") + node.label + QStringLiteral("»");
      if (!node.teeth.isEmpty()) lead += listSeparator(fa_) + teethText(node.teeth, fa_);
      column->addWidget(body(node, lead, content));
    }
    return block;
  }
  auto* wrapHolder = new QWidget(content);
  auto* wrap = new WrapLayout(wrapHolder, 6, 6);
  for (const SuggestNode& node : top)
    if (node.kind != SuggestKind::value) wrap->addWidget(nodeChip(node, wrapHolder));
  auto* none = new OrvaneButton(OrvaneButton::Variant::outlined, pick(fa_, "None", u"نبود"), [this, noneId] {
    if (cubit_) startDetached(cubit_->touchSuggestion(noneId), kSuggestTag, QStringLiteral("none"));
  });
  none->setParent(wrapHolder);
  none->setObjectName(QStringLiteral("suggest:") + noneId);
  markChosen(none, picked(noneId));
  none->setEnabled(!locked_);
  chips_.insert(noneId, none);
  wrap->addWidget(none);
  const QString storedOther = pickedValue(otherId);
  // The button and the field take each other's place: the button shows while nothing is stored or
  // opened, the field once either is true. When locked with neither, both are absent.
  const bool otherShown = picked(otherId) || opened_.contains(group);
  if (!locked_ && !picked(otherId) && !opened_.contains(group)) {
    auto* other = new OrvaneButton(
        OrvaneButton::Variant::text, pick(fa_, "Something else…", u"چیز دیگر…"), [this, group] { openOther(group); },
        AppIconKind::add);
    other->setParent(wrapHolder);
    other->setObjectName(QStringLiteral("suggest:") + otherId);
    chips_.insert(otherId, other);
    wrap->addWidget(other);
  }
  column->addWidget(wrapHolder);
  for (const SuggestNode& node : top)
    if (node.kind == SuggestKind::value)
      column->addWidget(
          valueField(node.id, suggestNodeLabel(node, fa_), pickedValue(node.id), node.required, false, content), 0,
          Qt::AlignLeading);
  for (const SuggestNode& node : top)
    if (picked(node.id))
      if (QWidget* d = details(node, content)) column->addWidget(d);
  if (otherShown) {
    // An empty field takes the focus as it is made, so tapping "Something else" lets the member
    // type at once. One that opens with a stored text leaves the focus where it is.
    SuggestField* f = valueField(otherId, pick(fa_, "Something else…", u"چیز دیگر…"), storedOther, false,
                                 storedOther.isEmpty(), content);
    f->edit()->setPlaceholderText(pick(fa_, "Write it, then press Enter", u"بنویسید و Enter را بزنید"));
    column->addWidget(f, 0, Qt::AlignLeading);
  }
  return block;
}

// ---- BriefSection

BriefSection::BriefSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wrapupBrief"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  section_ = new WrapupSection(QString(), true, this);
  outer->addWidget(section_);
}

// Gathers the lines in order of weight: allergies in the danger colour, then alerts, then the
// brief of the suggestion tree. fileLines come from the caller and go under the fold.
void BriefSection::setState(const VisitWrapupState& state, const QList<WrapupLineSpec>& fileLines) {
  const bool fa = OrvaneThemeX::of(this)->persian();
  section_->setTitle(pick(fa, "What this visit knows", u"آنچه از این ویزیت می‌دانیم"));
  QList<WrapupLineSpec> lines;
  const QList<QString> safety = state.facts ? state.facts->allergies : QList<QString>{};
  for (const QString& warning : safety)
    lines << WrapupLineSpec{AppIconKind::warningAmber, warning, {}, &OrvaneColors::danger, {}};
  if (state.facts)
    for (const QString& alert : state.facts->alerts)
      if (!safety.contains(alert)) lines << WrapupLineSpec{AppIconKind::flag, alert, {}, nullptr, {}};
  if (const std::optional<SuggestTree> tree = state.tree())
    for (const BriefLine& line : tree->brief()) {
      const bool danger = line.topic == u"safety";
      lines << WrapupLineSpec{topicIcon(line.topic),
                              line.text,
                              briefSourceLabel(briefSourceOf(line.cites), fa),
                              danger ? &OrvaneColors::danger : nullptr,
                              {}};
    }
  const bool reading = state.running == WrapupStage::prepare;
  // Rendering is skipped when nothing changed; without content_ it runs in any case, so the first
  // call draws even an empty brief.
  if (lines == lines_ && fileLines == fileLines_ && reading == reading_ && content_) return;
  lines_ = lines;
  fileLines_ = fileLines;
  reading_ = reading;
  render();
}

void BriefSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The same rule as in render(), and the two must stay equal: if they differed, columns_ would
  // never match and each resize would render again. Below four lines there is one column at any
  // width.
  const int columns = (width() - 32 >= kTwoColumns && lines_.size() >= 4) ? 2 : 1;
  if (columns != columns_ && content_) render();
}

void BriefSection::render() {
  const bool fa = OrvaneThemeX::of(this)->persian();
  // Takes the old lines, the progress bar and the fold with it, which is why fold_ is reset
  // further down.
  delete content_;
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  columns_ = (width() - 32 >= kTwoColumns && lines_.size() >= 4) ? 2 : 1;
  auto* row = new QHBoxLayout;
  row->setSpacing(28);
  // The first column gets the odd line: of 5 lines, (5 + 1) / 2 = 3 go into it and 2 into the
  // second, read down and then across. With one column all lines fall in the first.
  const qsizetype firstHalf = columns_ == 2 ? (lines_.size() + 1) / 2 : lines_.size();
  auto* start = new QVBoxLayout;
  auto* end = new QVBoxLayout;
  for (qsizetype i = 0; i < lines_.size(); ++i) (i < firstHalf ? start : end)->addWidget(wrapupLine(lines_[i]));
  start->addStretch(1);
  end->addStretch(1);
  row->addLayout(start, 1);
  if (columns_ == 2) row->addLayout(end, 1);
  else delete end;
  column->addLayout(row);
  if (reading_) {
    column->addWidget(new ThemedLabel(pick(fa, "Reading the whole visit…", u"در حال خواندن همهٔ ویزیت…"),
                                      &OrvaneText::small, &OrvaneColors::inkMuted, content_));
    auto* bar = new QProgressBar(content_);
    // An equal minimum and maximum turn the bar into a busy indicator, as there is no progress to
    // measure.
    bar->setRange(0, 0);
    bar->setFixedHeight(2);
    bar->setTextVisible(false);
    column->addWidget(bar);
  }
  fold_ = nullptr;
  if (!fileLines_.isEmpty()) {
    fold_ = new QWidget(content_);
    fold_->setObjectName(QStringLiteral("wrapupBrief:fold"));
    auto* foldColumn = new QVBoxLayout(fold_);
    foldColumn->setContentsMargins(0, 6, 0, 0);
    auto* lines = new QWidget(fold_);
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    for (const WrapupLineSpec& line : fileLines_) linesColumn->addWidget(wrapupLine(line));
    // foldOpen_ belongs to the section, so a fold the member opened is still open after the
    // content is rendered again.
    lines->setVisible(foldOpen_);
    auto* head = new FoldHead(
        [this, lines] {
          foldOpen_ = !foldOpen_;
          lines->setVisible(foldOpen_);
        },
        fold_);
    head->setObjectName(QStringLiteral("wrapupBrief:foldHead"));
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(
        new ThemedIcon(foldOpen_ ? AppIconKind::chevronUp : AppIconKind::chevronDown, 18, &OrvaneColors::brand, head));
    headRow->addWidget(new ThemedLabel(pick(fa, "Every line from the file and the interview",
                                            u"همهٔ خط‌های پرونده و مصاحبه"),
                                       &OrvaneText::bodyStrong, &OrvaneColors::brand, head),
                       1);
    foldColumn->addWidget(head);
    foldColumn->addWidget(lines);
    column->addWidget(fold_);
  }
  section_->body()->addWidget(content_);
}

}  // namespace qiv
