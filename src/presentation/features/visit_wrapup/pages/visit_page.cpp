/*
 * Lays out the first wrap-up page and keeps its sections in step with the visit state. The
 * constructor builds the sections empty, and setState then fills them from a state snapshot
 * through the render methods, which compare a signature of what they would show with the last one
 * and keep the existing widgets when it is the same. What the user does goes to the cubit in
 * deps_, and its result comes back through a later setState rather than by changing widgets here.
 * place() alone decides which layout holds which section, and runs when the AI layout, the header
 * or the width may have changed.
 */
#include "presentation/features/visit_wrapup/pages/visit_page.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/alerts/safety_facts.h"
#include "domain/wrapup/suggestion_tree.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/features/visit_wrapup/elements/next_checks_section.h"
#include "presentation/features/visit_wrapup/elements/suggestions_view.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/elements/wrapup_event_line.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_tile.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>

namespace qiv {

namespace {

const QString kVisitPageTag = QStringLiteral("VisitPage");
// Greatest widths of the column, set in place(): kNarrow when the sections stand in one column,
// kWide when the suggestions stand beside them.
constexpr int kNarrow = 680;
constexpr int kWide = 1080;

// Takes every item out of a layout without deleting the widgets.
void takeAll(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
}

// The box comes back without a parent, so the caller has to add it to a layout. An empty list
// gives an empty box, not null.
QWidget* lineList(const QList<WrapupLineSpec>& lines) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const WrapupLineSpec& line : lines) column->addWidget(wrapupLine(line));
  return box;
}

// The separators keep the two fields and neighbouring lines apart: "ab" with trailing "c" gives
// another string than "a" with trailing "bc". Only text and trailing go in, and an empty list
// gives an empty string, which is also what signatures_ starts with.
QString signatureOf(const QList<WrapupLineSpec>& lines) {
  QString s;
  for (const WrapupLineSpec& l : lines) s += l.text + u'\x1f' + l.trailing + u'\x1e';
  return s;
}

// The other authors' narrative lines with text, in note order.
QList<VisitNote> othersLines(const VisitWrapupState& state, const std::optional<QString>& me) {
  // A note by the current user is left out, since it belongs in the narrative box. When no user id
  // is known, notes without an author are left out as well, because two empty optionals compare
  // equal, while notes with an author all count as someone else's.
  QList<VisitNote> out;
  for (const VisitNote& note : liveNotes(state.notes))
    if (note.kind == VisitNoteKind::narrative && note.createdBy != me && !note.body.trimmed().isEmpty()) out << note;
  return out;
}

}  // namespace

// The order of the lines is fixed: allergies, red interview facts, alerts, the other interview
// facts, carry-over, open problems, today's plan. renderBackground asks with safety lines, and
// setState asks without them for the brief. Without facts the list is empty.
QList<WrapupLineSpec> backgroundLines(const VisitWrapupState& state, bool withSafety, bool fa) {
  QList<WrapupLineSpec> lines;
  if (!state.facts) return lines;
  const WrapupFacts& facts = *state.facts;
  if (withSafety)
    for (const QString& allergy : facts.allergies)
      lines << WrapupLineSpec{AppIconKind::warningAmber, allergy, {}, &OrvaneColors::danger, {}};
  // The interview's red flags come next (before the record's alerts), each with its question.
  const QList<WrapupInterviewFact> told = facts.shownInterviewFacts();
  // An allergy the patient told is read as a red flag until it is confirmed.
  const auto allergyUnconfirmed = [](const WrapupInterviewFact& fact) {
    // A denied allergy, a confirmed one or one with blank text is not made red by this test; such
    // a fact is red only when its own redFlag is set.
    return fact.attr && fact.attr->startsWith(u"allergy.") && !fact.saidNo && !fact.confirmed &&
           !fact.text.trimmed().isEmpty();
  };
  // Runs twice over the same facts, first for the red ones and then for the rest. Since the test
  // compares with the wanted value, a fact is taken up in exactly one of the two passes.
  const auto factLines = [&](bool red) {
    for (const WrapupInterviewFact& fact : told) {
      if ((fact.redFlag || allergyUnconfirmed(fact)) != red) continue;
      const QString text = facts.factLine(fact, fa);
      // An allergy the patient told is read once, on its own red line above.
      const bool saidAbove = withSafety && fact.attr && fact.attr->startsWith(u"allergy.") &&
                             std::any_of(facts.allergies.begin(), facts.allergies.end(), [&](const QString& a) {
                               // Asked both ways round, so the match does not depend on which of
                               // the two texts is the fuller one.
                               return safety::says(a, fact.text) || safety::says(fact.text, a);
                             });
      // Without the safety lines nothing is dropped as a repeat, because no allergy line stands
      // above to repeat. A fact for which factLine gives no text is skipped in both cases.
      if (text.isEmpty() || saidAbove) continue;
      // Beside the answer, the interview it was told in when several stand.
      const QString trailing =
          joinParts({allergyUnconfirmed(fact) ? std::optional(pick(fa, "Not confirmed", u"تأییدنشده")) : std::nullopt,
                     facts.interviewOf(fact, fa)},
                    fa);
      lines << WrapupLineSpec{red ? AppIconKind::warningAmber : AppIconKind::person, text, trailing,
                              red ? &OrvaneColors::danger : nullptr,
                              fact.inAiWords ? pick(fa, "in the AI's words", u"به بیان هوش مصنوعی") : QString()};
    }
  };
  // The red facts have to follow the allergies directly. renderBackground counts the unbroken run
  // of danger-coloured lines at the start to decide where it may fold, and an alert, which has no
  // colour of its own, ends that run.
  factLines(true);
  // An alert whose text equals an allergy exactly is already on a red line, so it is not listed a
  // second time.
  if (withSafety)
    for (const QString& alert : facts.alerts)
      if (!facts.allergies.contains(alert)) lines << WrapupLineSpec{AppIconKind::flag, alert, {}, nullptr, {}};
  factLines(false);
  if (facts.carryOver && !facts.carryOver->isEmpty()) {
    const CarryOver& carry = *facts.carryOver;
    for (const ClinicalEntry& step : carry.treatment)
      lines << WrapupLineSpec{AppIconKind::chevronRight,
                              pick(fa, "Next step", u"قدم بعد") + QStringLiteral(": ") +
                                  (fa ? isolatedText(step.text.trimmed()) : step.text.trimmed()),
                              {},
                              nullptr,
                              {}};
    if (!carry.summary.isEmpty())
      lines << WrapupLineSpec{AppIconKind::schedule,
                              pick(fa, "From last time", u"از جلسهٔ قبل") + QStringLiteral(": ") + carry.summary,
                              {},
                              nullptr,
                              {}};
    for (const ClinicalEntry& check : carry.checks)
      lines << WrapupLineSpec{AppIconKind::checklist, check.text, {}, nullptr, {}};
    // Pending rows share the icon of the checks above, so the trailing "Not confirmed" is what
    // tells the two apart.
    for (const ClinicalEntry& row : carry.pending)
      lines << WrapupLineSpec{AppIconKind::checklist, row.text, pick(fa, "Not confirmed", u"تأییدنشده"), nullptr, {}};
  }
  // Counts the problems shown, not those read. Resolved ones are passed over before the count goes
  // up, so with 3 resolved and 10 unresolved problems the first 8 unresolved are listed and the
  // loop stops at the ninth.
  int problems = 0;
  for (const ClinicalProblem& problem : facts.openProblems) {
    if (problem.status == ProblemStatus::resolved) continue;
    if (++problems > 8) break;
    lines << WrapupLineSpec{AppIconKind::viewList, problem.title, {}, nullptr, {}};
  }
  for (const WrapupPlanLine& line : facts.plannedToday) {
    // Name, tooth if there is one, then the remark: a line named "Filling" for tooth 14 reads
    // "Filling 14 (planned for today)". In Persian the tooth number is written with Persian
    // digits.
    QString text = line.name;
    if (line.tooth) text += u' ' + (fa ? faDigits(QString::number(*line.tooth)) : QString::number(*line.tooth));
    text += QStringLiteral(" (") +
            pick(fa, "planned for today", u"برای امروز برنامه‌ریزی شده") + u')';
    lines << WrapupLineSpec{AppIconKind::eventAvailable, text, {}, nullptr, {}};
  }
  return lines;
}

// Puts the opener on a line of its own and leaves a space after it for the words to come. "Pain at
// night" with "Findings:" becomes "Pain at night", a line break and "Findings: ". An empty text,
// or one already ending in a line break, gets no further break.
QString withOpener(const QString& text, const QString& opener) {
  QString out = text;
  if (!out.isEmpty() && !out.endsWith(u'\n')) out += u'\n';
  return out + opener + u' ';
}

// Creates the sections once with empty titles, which setState fills in the current language.
// Nothing is put into columnLayout_ here; place() does that. The narrative field is missing too,
// because it needs the record's ids and is made in the first renderNarrative.
VisitPage::VisitPage(WrapupScreenDeps deps, QWidget* parent) : QScrollArea(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("wrapupVisitPage"));
  column_ = centreScrollColumn(this, 0, QMargins(16, 12, 16, 120));
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(0, 0, 0, 0);
  columnLayout_->setSpacing(0);

  row_ = new QWidget(column_);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(16);
  side_ = new QWidget(row_);
  sideLayout_ = new QVBoxLayout(side_);
  sideLayout_->setContentsMargins(0, 0, 0, 0);
  sideLayout_->setSpacing(0);

  brief_ = new BriefSection(column_);
  suggestions_ = new SuggestionsView(deps_.cubit, column_);

  background_ = new WrapupSection(QString(), false, column_);
  background_->setObjectName(QStringLiteral("wrapupVisitPage:background"));

  recorded_ = new WrapupSection(QString(), true, column_);
  recorded_->setObjectName(QStringLiteral("wrapupVisitPage:recorded"));
  // The work tiles have a layout of their own, so renderRecorded can empty and refill it without
  // touching the ticks above, or the events and the button below.
  tilesLayout_ = new QVBoxLayout;
  tilesLayout_->setSpacing(0);
  recorded_->body()->addLayout(tilesLayout_);
  workDone_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(addWorkDone(this, deps_), kVisitPageTag, QStringLiteral("work done")); },
      AppIconKind::add);
  workDone_->setObjectName(QStringLiteral("wrapupVisitPage:workDone"));
  recorded_->body()->addWidget(workDone_, 0, Qt::AlignLeading);

  narrativeSection_ = new WrapupSection(QString(), true, column_);
  narrativeSection_->setObjectName(QStringLiteral("wrapupVisitPage:narrative"));
  topics_ = new QWidget;
  new WrapLayout(topics_, 6, 6);
  narrativeSection_->body()->addWidget(topics_);
  // The topics and this space are the two items that renderNarrative counts on when it inserts the
  // narrative field at index 2. Putting something else ahead of them means changing that index.
  narrativeSection_->body()->addSpacing(8);

  checks_ = new NextChecksSection(deps_, column_);
  notes_ = new WrapupSection(QString(), true, column_);
  notes_->setObjectName(QStringLiteral("wrapupVisitPage:notes"));
}

VisitPage::~VisitPage() = default;

// The header is shared with the other wrap-up pages and becomes a child of whichever page shows
// it. header_ keeps pointing to it after it has moved on, so comparing pointers would not notice
// its return; clearing placedHeader_ makes place() lay the page out again.
void VisitPage::setHeader(QWidget* header) {
  header_ = header;
  if (header_) header_->setParent(column_);
  // Back from another page: the header goes in again.
  placedHeader_ = nullptr;
  place();
}

// Null until a setState with both record and facts has built the field. narrativeBox follows the
// same rule, so callers of either have to check.
TextEditingController* VisitPage::narrative() const {
  return narrativeField_ ? narrativeField_->controller() : nullptr;
}

DictationField* VisitPage::narrativeBox() const { return narrativeField_ ? narrativeField_->box() : nullptr; }

void VisitPage::typed(const QString& text) {
  if (deps_.cubit) deps_.cubit->setNarrative(text);
}

// Does nothing before the field exists. The focus moves to the editor afterwards, so that the
// dentist can go on typing right behind the opener.
void VisitPage::insertOpener(const QString& opener) {
  if (!narrativeField_) return;
  narrativeField_->typeIn(withOpener(narrativeField_->text(), opener));
  narrativeField_->box()->field()->editor()->setFocus();
}

// A state without record or facts is ignored and the page keeps what it shows. locked_ and
// canSign_ must be stored before the render calls, because several of those read the members
// instead of taking parameters.
void VisitPage::setState(const VisitWrapupState& state, bool locked, bool canSign) {
  if (!state.record || !state.facts) return;
  const bool fa = OrvaneThemeX::of(this)->persian();
  locked_ = locked;
  canSign_ = canSign;
  // The AI layout starts while the prepare stage is still running, before there is a tree. In that
  // time the brief stands in for the background, and the suggestions stay hidden until the tree
  // arrives.
  const bool aiLayout = state.tree().has_value() || state.running == WrapupStage::prepare;
  const bool relayout = aiLayout != aiLayout_;
  aiLayout_ = aiLayout;

  background_->setTitle(pick(fa, "Background", u"پیش‌زمینه"));
  recorded_->setTitle(pick(fa, "Recorded in this visit", u"در این ویزیت ثبت شد"));
  narrativeSection_->setTitle(pick(fa, "Clinical narrative", u"روایت بالینی"));
  notes_->setTitle(pick(fa, "Your notes in this visit", u"نوشته‌های شما در این ویزیت"));
  workDone_->setText(pick(fa, "Work done", u"کار انجام‌شده"));

  renderBackground(state, fa);
  renderRecorded(state, fa);
  renderNarrative(state, fa);
  renderOthers(state, fa);
  renderNotes(state, fa);
  checks_->setState(state, locked);
  // A locked visit shows the checks only when there is something in them; an open one keeps the
  // section even when empty.
  checks_->setVisible(!locked || !state.asks().isEmpty());
  if (aiLayout_) {
    brief_->setState(state, backgroundLines(state, false, fa));
    if (state.tree()) suggestions_->setState(state, locked);
  }
  suggestions_->setVisible(aiLayout_ && state.tree().has_value());
  brief_->setVisible(aiLayout_);
  background_->setVisible(!aiLayout_);
  // place() has to come after the visibility changes when the layout switches between background
  // and brief. The count test covers a first state that arrives before a resize has laid anything
  // out.
  if (relayout || !columnLayout_->count()) place();
}

// Runs in the AI layout too, although the section is hidden there, so its lines are current when
// the page returns to the plain layout.
void VisitPage::renderBackground(const VisitWrapupState& state, bool fa) {
  const QList<WrapupLineSpec> lines = backgroundLines(state, true, fa);
  // The language is added because the toggle's label depends on it even when the lines read the
  // same in both.
  const QString signature = signatureOf(lines) + QString::number(int(fa));
  if (signature == signatures_[0] && backgroundLines_) return;
  signatures_[0] = signature;
  delete backgroundLines_;
  // A long background folds on screen after its first lines, never before
  // the red ones (the allergies and the interview's red flags lead); the
  // signed note keeps every line.
  qsizetype red = 0;
  while (red < lines.size() && lines[red].color == &OrvaneColors::danger) ++red;
  // At least 8 lines stay in view, and more when the leading red run is longer. With 12 lines, 3
  // of them red, 8 are shown and the toggle says "4 more"; with 11 red ones all 11 stay and one
  // line is folded.
  const qsizetype kFolded = std::max<qsizetype>(8, red);
  backgroundLines_ = new QWidget;
  backgroundLines_->setObjectName(QStringLiteral("wrapupVisitPage:backgroundLines"));
  auto* column = new QVBoxLayout(backgroundLines_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(lineList(lines.mid(0, kFolded)));
  if (lines.size() > kFolded) {
    QWidget* rest = lineList(lines.mid(kFolded));
    rest->setObjectName(QStringLiteral("wrapupVisitPage:backgroundMore"));
    // backgroundOpen_ belongs to the page, not to this container, so an unfolded list stays
    // unfolded when new facts rebuild it.
    rest->setVisible(backgroundOpen_);
    column->addWidget(rest);
    const QString more =
        (fa ? QStringLiteral("%1 مورد دیگر") : QStringLiteral("%1 more"))
            .arg(fa ? faDigits(QString::number(lines.size() - kFolded)) : QString::number(lines.size() - kFolded));
    const QString fewer = pick(fa, "Fewer", u"کمتر");
    auto* toggle = new OrvaneButton(OrvaneButton::Variant::text, backgroundOpen_ ? fewer : more);
    toggle->setObjectName(QStringLiteral("wrapupVisitPage:backgroundToggle"));
    QPointer<OrvaneButton> button = toggle;
    // rest is captured as a plain pointer because it lies in the same container as the toggle and
    // is deleted along with it.
    toggle->setAction([this, rest, button, more, fewer] {
      backgroundOpen_ = !backgroundOpen_;
      rest->setVisible(backgroundOpen_);
      if (button) {
        button->setText(backgroundOpen_ ? fewer : more);
        button->updateGeometry();
      }
      // The scroll area measures the wrapped lines it now holds only when it
      // is asked itself, once the layouts under it have settled: else the
      // lines shown stay squeezed into the height the fold had.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QEvent request(QEvent::LayoutRequest);
      QCoreApplication::sendEvent(this, &request);
    });
    column->addWidget(toggle, 0, Qt::AlignLeading);
  }
  background_->body()->addWidget(backgroundLines_);
}

// Fills the section from top to bottom with ticked rows, work tiles, events and the work-done
// button. The ticks and events are rebuilt as a whole when their signature changes, while the
// tiles are reused row by row.
void VisitPage::renderRecorded(const VisitWrapupState& state, bool fa) {
  const QList<ClinicalEntry> work = state.work();
  QSet<QString> workIds;
  // A tree row that is also in the work list gets a tile there, so its id keeps it out of the
  // ticks and it appears once.
  for (const ClinicalEntry& row : work) workIds.insert(row.id);
  QList<ClinicalEntry> ticked;
  for (const ClinicalEntry& row : state.treeRows())
    if (!workIds.contains(row.id)) ticked << row;
  const QList<VisitEvent> events = state.events();
  // Dropped events are offered for restoring only on a draft; a signed record does not list them.
  const QList<VisitEvent> dropped = state.record->isSigned() ? QList<VisitEvent>{} : state.droppedEvents();

  // From the ticks.
  QList<WrapupLineSpec> tickLines;
  for (const ClinicalEntry& row : ticked)
    tickLines << WrapupLineSpec{
        row.section == EntrySection::steps ? AppIconKind::chevronRight : AppIconKind::checkCircle,
        row.text,
        kindLabel(row.kind, fa),
        nullptr,
        {}};
  const QString tickSignature = signatureOf(tickLines);
  if (tickSignature != signatures_[1] || !ticked_) {
    signatures_[1] = tickSignature;
    delete ticked_;
    ticked_ = new QWidget;
    auto* column = new QVBoxLayout(ticked_);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    column->addWidget(new ThemedLabel(pick(fa, "From your ticks", u"از تیک‌های شما"), &OrvaneText::small,
                                      &OrvaneColors::inkMuted));
    column->addWidget(lineList(tickLines));
    static_cast<QVBoxLayout*>(recorded_->body())->insertWidget(0, ticked_);
    // It is enough to set this on a rebuild. An empty list has an empty signature and a filled one
    // has not, so going from one to the other always leads here.
    ticked_->setVisible(!ticked.isEmpty());
  }

  // Work done, one tile per row, kept by row id.
  QHash<QString, WrapupRowTile*> tiles;
  takeAll(tilesLayout_);
  for (const ClinicalEntry& row : work) {
    // take() removes the tile from the old map, so what is left in tiles_ after the loop belongs
    // to rows that are gone, and is deleted. With tiles a, b and c and the rows now c and a, both
    // are reused in the new order and b goes.
    WrapupRowTile* tile = tiles_.take(row.id);
    if (!tile) tile = new WrapupRowTile(deps_, recorded_->bodyWidget());
    tile->setRow(row, state, locked_);
    tilesLayout_->addWidget(tile);
    tiles.insert(row.id, tile);
  }
  qDeleteAll(tiles_);
  tiles_ = std::move(tiles);

  // The visit's events, then those dropped while the record is a draft. Their
  // texts are of the signature: facts read again in the other language come
  // after the page has turned to it, with the same events in new words.
  QString eventSignature = QString::number(int(locked_)) + QString::number(int(fa));
  // The plus and minus signs mark shown and dropped events, so dismissing one changes the
  // signature although its id and text stay the same.
  for (const VisitEvent& e : events) eventSignature += e.id + u'+' + e.text + u'\n';
  for (const VisitEvent& e : dropped) eventSignature += e.id + u'-' + e.text + u'\n';
  if (eventSignature != signatures_[2] || !events_) {
    signatures_[2] = eventSignature;
    delete events_;
    events_ = new QWidget;
    auto* column = new QVBoxLayout(events_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto add = [this, column](const VisitEvent& event, bool isDropped) {
      auto* line = new WrapupEventLine(event, locked_, isDropped);
      connect(line, &WrapupEventLine::dismissed, this, [this](const QString& key) {
        if (deps_.cubit) startDetached(deps_.cubit->dismissEvent(key), kVisitPageTag, QStringLiteral("dismiss"));
      });
      connect(line, &WrapupEventLine::restored, this, [this](const QString& key) {
        if (deps_.cubit) startDetached(deps_.cubit->restoreEvent(key), kVisitPageTag, QStringLiteral("restore"));
      });
      column->addWidget(line);
    };
    for (const VisitEvent& e : events) add(e, false);
    for (const VisitEvent& e : dropped) add(e, true);
    // The position is looked up each time because the items ahead of the button vary; the events
    // go directly above it.
    const int at = recorded_->body()->indexOf(workDone_);
    recorded_->body()->insertWidget(at, events_);
  }
  workDone_->setVisible(!locked_);
  // An open draft keeps the section even with nothing recorded, because the work-done button is
  // inside it.
  recorded_->setVisible(!ticked.isEmpty() || !work.isEmpty() || !events.isEmpty() || !dropped.isEmpty() || !locked_);
}

// A visit kind without a profile in the catalog is allowed: the topic chips are hidden and the
// field gets an empty hint.
void VisitPage::renderNarrative(const VisitWrapupState& state, bool fa) {
  const WrapupProfile* profile = state.catalog.profile(state.record->visitKind);
  // Language and lock are part of the key because the chips are built with their label, opener and
  // enabled state, and are not updated afterwards.
  const QString profileKey =
      (profile ? profile->id : QString()) + QString::number(int(fa)) + QString::number(int(locked_));
  if (profileKey != profileId_) {
    profileId_ = profileKey;
    auto* wrap = static_cast<WrapLayout*>(topics_->layout());
    // Unlike takeAll, this deletes the widgets together with their layout items, since the chips
    // are made anew for the profile.
    while (QLayoutItem* item = wrap->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    if (profile)
      for (const WrapupTopic& topic : profile->topics) {
        const QString opener = pick(fa, topic.openerEn, topic.openerFa);
        auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, pick(fa, topic.en, topic.fa),
                                      [this, opener] { insertOpener(opener); });
        chip->setParent(topics_);
        chip->setObjectName(QStringLiteral("wrapupTopic:") + topic.id);
        chip->setEnabled(!locked_);
        wrap->addWidget(chip);
      }
    topics_->setVisible(profile != nullptr);
  }
  // Built once with the ids of the first record seen and kept across later states, so the text
  // being typed and the cursor are not lost on a render. One page therefore serves one record.
  if (!narrativeField_) {
    narrativeField_ =
        new NarrativeLineField(deps_.dictation, NarrativeFieldOptions{state.record->id, state.record->patientId, 6, 16},
                               narrativeSection_->bodyWidget());
    narrativeField_->setObjectName(QStringLiteral("wrapupVisitPage:narrativeBox"));
    narrativeSection_->body()->insertWidget(2, narrativeField_);
    connect(narrativeField_, &NarrativeLineField::typed, this, &VisitPage::typed);
  }
  narrativeField_->setTexts(QString(), profile ? pick(fa, profile->hintEn, profile->hintFa) : QString());
  // A failed save counts here in the same way as a locked visit.
  narrativeField_->setAccess(true, locked_ || state.saveError);
  // The holder's own line replaces the box only while nobody is typing in it.
  if (deps_.cubit) narrativeField_->showStored(deps_.cubit->ownNarrativeText(), false);
}

// Shows one card per colleague's line. A line by a signer is shown as it is; the others are marked
// as drafts and get accept buttons when this user may sign and the visit is open.
void VisitPage::renderOthers(const VisitWrapupState& state, bool fa) {
  const QList<VisitNote> lines = othersLines(state, deps_.userId);
  const bool canAccept = canSign_ && !locked_;
  // The right to accept is part of the signature because it decides whether the cards have
  // buttons, even when the lines themselves have not changed.
  QString signature = QString::number(int(canAccept)) + QString::number(int(fa));
  for (const VisitNote& note : lines) signature += note.id + u'=' + note.body + QString::number(int(note.bySigner));
  if (signature == signatures_[3] && others_) return;
  signatures_[3] = signature;
  delete others_;
  others_ = new QWidget;
  others_->setObjectName(QStringLiteral("wrapupVisitPage:others"));
  auto* column = new QVBoxLayout(others_);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(6);
  QList<VisitNote> pending;
  for (const VisitNote& note : lines) {
    const bool isPending = !note.bySigner;
    if (isPending) pending << note;
    auto* content = new QWidget;
    auto* cardColumn = new QVBoxLayout(content);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(4);
    QString author = StaffByContext::staffBy(this, note.createdBy).value_or(pick(fa, "A colleague", u"یک همکار"));
    if (isPending)
      author += (fa ? QStringLiteral("، ") : QStringLiteral(" · ")) +
                pick(fa, "draft, waiting for a dentist", u"پیش‌نویس، منتظر دندان‌پزشک");
    cardColumn->addWidget(new ThemedLabel(author, &OrvaneText::small, &OrvaneColors::inkMuted));
    auto* body = new ThemedLabel(note.body.trimmed(), &OrvaneText::body, &OrvaneColors::ink);
    body->setWordWrap(true);
    // The text is a colleague's typing. As plain text, characters that look like markup are shown
    // as written and not taken for rich text.
    body->setTextFormat(Qt::PlainText);
    cardColumn->addWidget(body);
    if (canAccept && isPending) {
      auto* buttons = new QWidget;
      auto* wrap = new WrapLayout(buttons, 8, 6);
      // The buttons outlive both the loop and the state passed in, so they hold a copy of the
      // note.
      const VisitNote kept = note;
      auto* accept = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, "Accept", u"پذیرفتم"), [this, kept] {
        if (deps_.cubit) startDetached(deps_.cubit->adoptLine(kept), kVisitPageTag, QStringLiteral("accept"));
      });
      accept->setObjectName(QStringLiteral("wrapupOthers:accept:") + note.id);
      wrap->addWidget(accept);
      auto* edit =
          new OrvaneButton(OrvaneButton::Variant::text, pick(fa, "Edit and accept", u"ویرایش و پذیرش"), [this, kept] {
            startDetached(editAndAccept(kept.id, kept.body), kVisitPageTag, QStringLiteral("edit and accept"));
          });
      edit->setObjectName(QStringLiteral("wrapupOthers:edit:") + note.id);
      wrap->addWidget(edit);
      cardColumn->addWidget(buttons);
    }
    auto* card = new AppCard(content, QMargins(10, 10, 10, 10));
    card->setRadius(10);
    column->addWidget(card);
  }
  // Offered from two waiting lines on; a single one has the button on its own card.
  if (canAccept && pending.size() > 1) {
    auto* all =
        new OrvaneButton(OrvaneButton::Variant::text, pick(fa, "Accept all", u"همه را پذیرفتم"), [this, pending] {
          if (deps_.cubit) startDetached(deps_.cubit->adoptLines(pending), kVisitPageTag, QStringLiteral("all"));
        });
    all->setObjectName(QStringLiteral("wrapupOthers:acceptAll"));
    column->addWidget(all, 0, Qt::AlignTrailing);
  }
  others_->setVisible(!lines.isEmpty());
  narrativeSection_->body()->addWidget(others_);
}

// Takes its arguments by value, since the button that started it may be deleted by a render while
// the prompt is open. After the wait both the page and the cubit are checked again, and a prompt
// that returns no text ends it without accepting anything.
QCoro::Task<> VisitPage::editAndAccept(QString noteId, QString body) {
  QPointer<VisitPage> self(this);
  QPointer<VisitWrapupCubit> cubit(deps_.cubit);
  const bool fa = OrvaneThemeX::of(this)->persian();
  PromptOptions options;
  options.action = pick(fa, "Accept", u"پذیرفتم");
  options.initial = body;
  options.limit = kNarrativeNoteChars;
  options.maxLines = 10;
  const std::optional<QString> text = co_await promptText(this, deps_, QString(), options);
  if (!self || !cubit || !text) co_return;
  // The note is looked up again by id, because the notes may have changed while the prompt was
  // open. If it is no longer there, nothing is accepted.
  for (const VisitNote& note : cubit->state().notes)
    if (note.id == noteId) co_return co_await cubit->adoptLine(note, *text);
}

// Lists the live messages and answers that have text. A line by the signer has no name beside it;
// the others name their author, or "A colleague" when the name is not known.
void VisitPage::renderNotes(const VisitWrapupState& state, bool fa) {
  QList<WrapupLineSpec> lines;
  for (const VisitNote& note : liveNotes(state.notes)) {
    if ((note.kind != VisitNoteKind::message && note.kind != VisitNoteKind::answer) || note.body.trimmed().isEmpty())
      continue;
    const QString trailing =
        note.bySigner ? QString()
                      : StaffByContext::staffBy(this, note.createdBy).value_or(pick(fa, "A colleague", u"یک همکار"));
    lines << WrapupLineSpec{
        note.isTap() ? AppIconKind::checkCircle : AppIconKind::edit, note.body.trimmed(), trailing, nullptr, {}};
  }
  const QString signature = signatureOf(lines);
  notes_->setVisible(!lines.isEmpty());
  // The pointer test matters on the first call: an empty list has the same signature as the
  // untouched member, and without the test noteLines_ would stay null.
  if (signature == signatures_[4] && noteLines_) return;
  signatures_[4] = signature;
  delete noteLines_;
  noteLines_ = lineList(lines);
  notes_->body()->addWidget(noteLines_);
}

void VisitPage::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Happens once, at the first resize with a real width, so later resizes leave the section as the
  // user set it. A window 700 wide keeps it closed, one of 701 opens it.
  if (!backgroundOpened_ && width() > 0) {
    // The background opens by itself only on a window wide enough for it.
    backgroundOpened_ = true;
    background_->setExpanded(window()->width() > kWideWindow);
  }
  place();
}

// Moves the existing sections between the layouts without creating or deleting one. It is called
// on every resize, so it returns at once when column count, AI layout and header are as last
// placed.
void VisitPage::place() {
  // The 32 are the left and right margins of 16 given to the scroll column. A viewport of 932
  // leaves 900 and allows two columns; one of 931 leaves 899 and does not.
  const int content = viewport()->width() - 32;
  const bool side = aiLayout_ && content >= kSideBySide;
  if (columnLayout_->count() && side == sideBySide_ && aiLayout_ == placedAi_ && header_ == placedHeader_) return;
  sideBySide_ = side;
  placedAi_ = aiLayout_;
  placedHeader_ = header_;
  column_->setMaximumWidth(side ? kWide : kNarrow);
  // All three layouts are emptied first, since a section may go from one to another. Adding it to
  // its new layout also gives it that layout's widget as parent.
  takeAll(columnLayout_);
  takeAll(rowLayout_);
  takeAll(sideLayout_);
  if (header_) columnLayout_->addWidget(header_);
  if (aiLayout_) {
    columnLayout_->addWidget(brief_);
    if (side) {
      suggestions_->setParent(row_);
      side_->setParent(row_);
      for (QWidget* w : {static_cast<QWidget*>(recorded_), static_cast<QWidget*>(narrativeSection_),
                         static_cast<QWidget*>(checks_), static_cast<QWidget*>(notes_)})
        sideLayout_->addWidget(w);
      sideLayout_->addStretch(1);
      rowLayout_->addWidget(suggestions_, 3, Qt::AlignTop);
      rowLayout_->addWidget(side_, 2);
      columnLayout_->addWidget(row_);
      // An earlier one-column pass hides row_, and a change of parent hides side_, so both have to
      // be shown again.
      row_->show();
      side_->show();
      columnLayout_->addStretch(1);
      return;
    }
    columnLayout_->addWidget(suggestions_);
  } else {
    columnLayout_->addWidget(background_);
  }
  // In one column row_ is in no layout but still a child of the column, so it is hidden to keep it
  // from being drawn over the sections.
  row_->hide();
  for (QWidget* w : {static_cast<QWidget*>(recorded_), static_cast<QWidget*>(narrativeSection_),
                     static_cast<QWidget*>(checks_), static_cast<QWidget*>(notes_)})
    columnLayout_->addWidget(w);
  columnLayout_->addStretch(1);
}

}  // namespace qiv
