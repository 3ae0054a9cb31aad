/*
 * Builds the scrollable page where a clinician reviews a visit's rows, grouped by problem, with
 * the AI's second look, its questions and the narrative sentences that found no place. State flows
 * one way: setState compares a signature of what is shown and, when it differs, build deletes the
 * content widget and makes a new one from the cubit's state. Clicks don't edit widgets; they start
 * detached tasks on the cubit or open a dialog, and the result comes back through setState. What
 * must outlive a rebuild, such as typed answers, belongs to the page and not to the content
 * widget.
 */
#include "presentation/features/visit_wrapup/pages/wrapup_review_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/json_as_text.h"
#include "core/utils/text_helpers.h"
#include "domain/wrapup/assist_session.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_texts.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/elements/wrapup_event_line.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/elements/wrapup_note_pdf.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_tile.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>

namespace qiv {

namespace {

const QString kReviewTag = QStringLiteral("WrapupReview");

// Reads a field as text without throwing: a non-object or a missing key gives an empty string, so
// callers can chain lookups on model output of uncertain shape.
QString text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it == object.end() ? QString() : jsonAsText(*it);
}

// Keeps the objects of an array and drops its other elements. For [{"id":"a"}, 3, null] the result
// is one item. A missing key or a value that is no array gives an empty list, which callers treat
// as nothing to show.
QList<Json> objects(const Json& object, const char* key) {
  QList<Json> out;
  if (!object.is_object()) return out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& v : *it)
    if (v.is_object()) out << v;
  return out;
}

// Unlike objects(), this drops no element: each one goes through jsonAsText, so the list is as
// long as the array.
QList<QString> texts(const Json& object, const char* key) {
  QList<QString> out;
  if (!object.is_object()) return out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& v : *it) out << jsonAsText(v);
  return out;
}

// Plain digits in English, Persian digits when fa is true; 12 becomes ۱۲.
QString count(qsizetype n, bool fa) { return fa ? faDigits(QString::number(n)) : QString::number(n); }

// The chosen state is told twice, by the tonal variant for the eye and by the accessible
// description for a screen reader. The chip is made without a parent, so the caller has to put it
// into a layout.
OrvaneButton* chipOf(const QString& label, bool chosen, bool enabled, std::function<void()> action) {
  auto* chip = new OrvaneButton(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined, label,
                                std::move(action));
  chip->setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
  chip->setEnabled(enabled);
  return chip;
}

// The key comes from the sentence alone, with no run id in it, so a choice made about a sentence
// still applies when a later analysis returns the very same wording. A changed wording makes a
// different key and the sentence shows up again.
QString uncoveredKey(const QString& sentence) { return QStringLiteral("uncovered:") + shortRef(QString(), sentence); }

}  // namespace

// A category outside these five is shown as it came, so a new one from the analysis appears as its
// raw code and not as a blank.
QString questionCategoryLabel(const QString& category, bool fa) {
  if (category == u"unsaid") return pick(fa, "Not said", u"ناگفته");
  if (category == u"rationale") return pick(fa, "Reason unclear", u"دلیل نامعلوم");
  if (category == u"conflict") return pick(fa, "Conflict", u"ناهمخوانی");
  if (category == u"possible_error") return pick(fa, "Possibly missed", u"شاید جا افتاده");
  if (category == u"consider") return pick(fa, "Worth checking", u"جای بررسی");
  return category;
}

// Finds the question's own option behind a stored pick. The picks "write", "next_visit" and
// "set_aside" are used beside the options, so they normally match none and give nullopt, as does
// an empty pick for an unanswered question.
std::optional<Json> optionPicked(const Json& question, const QString& pick) {
  if (pick.isEmpty()) return std::nullopt;
  for (const Json& option : objects(question, "options"))
    if (text(option, "id") == pick) return option;
  return std::nullopt;
}

// Lays out the fixed frame: the stale banner, then a stretch that keeps everything at the top. The
// content widget doesn't exist yet; the first build puts it between the two.
WrapupReviewPage::WrapupReviewPage(WrapupScreenDeps deps, QWidget* parent)
    : QScrollArea(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("wrapupReviewPage"));
  column_ = centreScrollColumn(this, 680, QMargins(16, 12, 16, 120));
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(0, 0, 0, 0);
  columnLayout_->setSpacing(8);
  stale_ = new WrapupStaleBanner(deps_.cubit, column_);
  columnLayout_->addWidget(stale_);
  columnLayout_->addStretch(1);
}

// Puts the header above the stale banner. build() finds its place from the banner's index, not
// from a fixed number, so the content lands correctly with or without a header. The header must
// not be null.
void WrapupReviewPage::setHeader(QWidget* header) {
  header_ = header;
  header_->setParent(column_);
  columnLayout_->insertWidget(0, header_);
}

// Gives the one controller for a question of a run, made empty on first use. Its parent is the
// page and not the content widget, so half-typed text survives a rebuild. The run id is part of
// the key, so a question with the same id in a newer analysis starts with its own empty text.
TextEditingController* WrapupReviewPage::answerText(const QString& runId, const QString& questionId) {
  const QString key = runId + u'/' + questionId;
  // A reference into the map: a new key inserts a null pointer here, and the assignment below
  // fills that same slot.
  TextEditingController*& controller = answers_[key];
  if (!controller) controller = new TextEditingController(QString(), this);
  return controller;
}

// Saves an answer only while the question still belongs to the latest analysis. If a chip of run A
// is clicked and run B has become the latest by then, the ids differ and nothing is written. A
// detail longer than kAnswerChars is dropped as a whole, not cut. The strings are taken by value
// because the task is started detached and may outlast the caller's own.
QCoro::Task<> WrapupReviewPage::pickAnswer(QString runId, QString questionId, QString pick, QString detail) {
  if (!deps_.cubit || detail.size() > kAnswerChars) co_return;
  const VisitWrapupState& state = deps_.cubit->state();
  const std::optional<VisitWrapupRun> run = state.latestAnalyze();
  if (!run || run->id != runId) co_return;
  // The first question with this id is answered and the task ends there; an id that is no longer
  // in the list does nothing. The full question and run go along, so the cubit gets the context of
  // the answer as well as the pick.
  for (const Json& q : state.questions())
    if (text(q, "id") == questionId) co_return co_await deps_.cubit->answer(detail, pick, q, *run);
}

// The dialog can stay open while the page or the cubit is destroyed, so both are held by QPointer
// and checked after the wait, before either is used. A cancelled dialog gives no value and leaves
// the title alone.
QCoro::Task<> WrapupReviewPage::rename(QString problemId, QString title) {
  QPointer<WrapupReviewPage> self(this);
  QPointer<VisitWrapupCubit> cubit(deps_.cubit);
  PromptOptions options;
  options.initial = title;
  options.maxLines = 2;
  options.limit = 600;
  const std::optional<QString> renamed = co_await promptText(this, deps_, pick(fa_, "Rename", u"تغییر عنوان"), options);
  if (!self || !cubit || !renamed) co_return;
  co_await cubit->renameProblem(problemId, *renamed);
}

void WrapupReviewPage::setState(const VisitWrapupState& state, bool locked, bool canAmend) {
  // Everything below, build() included, dereferences the record, so a state without one leaves the
  // page as it was.
  if (!state.record) return;
  // These three are set before the signature check, because build() and the click handlers read
  // them from the page.
  locked_ = locked;
  canAmend_ = canAmend;
  fa_ = OrvaneThemeX::of(this)->persian();
  // The banner stands outside the rebuilt content, so it is refreshed on each call, even when the
  // signature turns out equal and the rest is left alone. It shows only when AI is on and the
  // record can still be edited.
  stale_->setState(state);
  stale_->setVisible(state.analysisStale() && state.aiOn && !locked);
  // Remade only when what it shows changed; typed answers live in their controllers.
  // The facts are read again in the screen's language after it changes, so
  // the events they hold arrive after the page took the new language.
  QString signature = QString::number(int(locked)) + QString::number(int(canAmend)) + QString::number(int(fa_)) +
                      QString::number(int(state.running == WrapupStage::analyze)) +
                      QString::fromStdString(state.record->answers.toJson().dump()) + state.record->status +
                      QString::number(quintptr(state.facts.get()));
  // The signature has to cover whatever build() draws. If a newly shown value is left out of it, a
  // change in that value alone returns early below and the old widgets stay on screen. Rows add
  // their text, status, problem and flags, so accepting one proposed row is enough to trigger a
  // rebuild.
  for (const DraftProblem& p : state.record->problems) signature += QString::fromStdString(p.toJson().dump());
  for (const ClinicalEntry& row : state.rows)
    signature += row.id + row.text + row.status + row.progress + QString::number(int(row.deleted)) +
                 row.problemId.value_or(QString()) + QString::number(int(row.edited));
  for (const VisitWrapupRun& run : state.runs) signature += run.id + run.status;
  for (const VisitNote& note : state.notes) signature += note.id + note.body + QString::number(int(note.deleted));
  // content_ is tested as well, so an equal signature can't skip the build when there is no
  // content yet.
  if (signature == signature_ && content_) return;
  signature_ = signature;
  build(state);
}

// Replaces the whole content widget. The order matters: the focused field is looked up first,
// since the delete destroys it; then the new tree is filled and inserted, and focus is given back
// last. Widgets inside the old content must not be kept by pointer across this call.
void WrapupReviewPage::build(const VisitWrapupState& state) {
  // The field with the focus keeps it across the rebuild.
  QString focused;
  // Remembers the key of the focused answer and not its widget. The "answerKey" property set in
  // question() has the same form as the keys of answers_, "run/question", which is how the new
  // field is found again at the end. On the first build content_ is null and the search is
  // skipped.
  for (auto it = answers_.begin(); it != answers_.end(); ++it)
    if (content_)
      for (DictationField* f : content_->findChildren<DictationField*>())
        if (f->property("answerKey").toString() == it.key() && f->field()->editor() && f->field()->editor()->hasFocus())
          focused = it.key();
  delete content_;
  content_ = new QWidget(column_);
  content_->setObjectName(QStringLiteral("wrapupReview:content"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const VisitRecord& record = *state.record;

  // After the signature.
  const QList<VisitNote> late = linesAfterSignature(record, state.notes, deps_.userId);
  // Lines that came in after signing stand at the top. They are shown to everyone who sees the
  // page, but the button that turns one into an addendum appears only with the right to amend.
  if (!late.isEmpty()) {
    auto* section = new WrapupSection(
        pick(fa_, "These arrived after the signature", u"این‌ها پس از امضا رسید"), true);
    section->setObjectName(QStringLiteral("wrapupReview:late"));
    for (const VisitNote& note : late) {
      auto* body = new ThemedLabel(note.body.trimmed(), &OrvaneText::body, &OrvaneColors::ink);
      body->setWordWrap(true);
      body->setTextInteractionFlags(Qt::TextSelectableByMouse);
      section->body()->addWidget(body);
      if (canAmend_) {
        // A copy for the click handler, which runs long after this loop and its note are gone.
        const QString line = note.body.trimmed();
        auto* add = new OrvaneButton(
            OrvaneButton::Variant::text, pick(fa_, "Add as an addendum", u"افزودن به‌صورت افزوده"),
            [this, line] { startDetached(lateAddendumDialog(this, deps_, line), kReviewTag, QStringLiteral("late")); },
            AppIconKind::add);
        section->body()->addWidget(add, 0, Qt::AlignTrailing);
      }
    }
    column->addWidget(section);
  }
  // An empty summary adds no line at all, so the page doesn't show the note about its builder on
  // its own.
  const QString summary = buildSummary(fa_, state.narrative().text(), record.problems, state.kept());
  if (!summary.isEmpty()) {
    // A summary taken from the narrative may end its sentence; the note of
    // who built it follows as a part of the same line, not after a stop.
    QString shown = summary;
    while (shown.endsWith(u'.') || shown.endsWith(u'؛') || shown.endsWith(u'،')) shown.chop(1);
    auto* line = new ThemedLabel(shown + listSeparator(fa_) + pick(fa_, "built by the app", u"ساختهٔ کد"),
                                 &OrvaneText::small, &OrvaneColors::inkSoft);
    line->setObjectName(QStringLiteral("wrapupReview:summary"));
    line->setWordWrap(true);
    line->setContentsMargins(0, 0, 0, 8);
    column->addWidget(line);
  }
  if (record.isSigned()) {
    // The signed note on paper, as this page shows it; the care sheet is the patient's.
    auto* paper = new AsyncIconButton(
        AppIconKind::pdf, [this] { return presentSignedNote(); },
        pick(fa_, "Signed note (PDF)", u"یادداشت امضاشده (PDF)"));
    paper->setObjectName(QStringLiteral("wrapupReview:notePdf"));
    column->addWidget(paper, 0, Qt::AlignLeading);
  }
  if (canAmend_) {
    auto* line = new ThemedLabel(
        pick(
            fa_, "A signed record changes only through an addendum, with your name and the time.",
            u"پروندهٔ امضاشده فقط با متمم تغییر می‌کند، با نام شما و زمان."),
        &OrvaneText::small, &OrvaneColors::inkMuted);
    line->setWordWrap(true);
    line->setContentsMargins(0, 0, 0, 8);
    column->addWidget(line);
  }
  if (state.running == WrapupStage::analyze) {
    auto* bar = new QProgressBar;
    // A range of 0 to 0 makes Qt draw a busy bar without a percentage, as the length of the
    // analysis isn't known.
    bar->setRange(0, 0);
    bar->setFixedHeight(3);
    bar->setTextVisible(false);
    column->addWidget(bar);
  }

  // The rows: under their problems, then those of no problem.
  const std::optional<VisitWrapupRun> analysis = state.latestAnalyze();
  // Groups the analysis warnings by the row they explain. A warning names an item within its run,
  // and the row's id is derived by wrapupId from "run/item", so the same derivation here makes the
  // lookup by row.id work. Warnings without an item can't be tied to a row and are left out.
  QHash<QString, QList<RunWarning>> reasons;
  if (analysis)
    for (const RunWarning& warning : analysis->warnings)
      if (!warning.item.isEmpty()) reasons[wrapupId(analysis->id + u'/' + warning.item)] << warning;
  QList<ClinicalEntry> entryRows;
  // A deleted row normally disappears, but one that was also edited stays on the page. So deleted
  // and unedited is hidden, while deleted and edited is passed on to its tile. The printed note is
  // stricter and leaves out both.
  for (const ClinicalEntry& row : state.rows)
    if (row.section == EntrySection::entry && (!row.deleted || row.edited)) entryRows << row;
  // Needed to tell a row of a known problem from one whose problem is no longer in the record.
  // With problems p1 and p2, a row pointing to p3 matches no card, and the loose section below
  // picks it up, so it isn't lost from view.
  QSet<QString> problemIds;
  for (const DraftProblem& problem : record.problems) problemIds.insert(problem.id);
  for (const DraftProblem& problem : record.problems) {
    QList<ClinicalEntry> rows;
    for (const ClinicalEntry& row : entryRows)
      if (row.problemId == problem.id) rows << row;
    column->addWidget(problemCard(problem, rows, state, reasons));
  }
  QList<ClinicalEntry> loose;
  for (const ClinicalEntry& row : entryRows)
    if (!row.problemId || !problemIds.contains(*row.problemId)) loose << row;
  // Added even when there are no loose rows, because this section also holds the visit events and
  // the buttons for adding a row or a late addition.
  column->addWidget(looseSection(loose, state, reasons));

  // These three parts come from the output of the latest analysis, so without one they are
  // skipped. secondLook and uncovered return null when they have nothing to show, and a null
  // widget must not reach the layout.
  if (analysis) {
    if (QWidget* w = secondLook(*analysis, state)) column->addWidget(w);
    if (!state.questions().isEmpty()) column->addWidget(questions(*analysis, state));
    if (QWidget* w = uncovered(*analysis, state)) column->addWidget(w);
  }

  // What the assistant asked and nobody answered.
  const AssistSession session = assistSession(state.runs, state.notes);
  QList<WrapupLineSpec> open;
  // A chain with at least one answer is settled and skipped. Of the rest, those at the "safety"
  // level get their own icon and the danger colour.
  for (const AssistRequest& request : session.chains())
    if (session.answersOf(request.chainId).isEmpty()) {
      const bool safety = request.level == u"safety";
      open << WrapupLineSpec{safety ? AppIconKind::healthSafety : AppIconKind::helpOutline,
                             request.text,
                             {},
                             safety ? &OrvaneColors::danger : nullptr,
                             {}};
    }
  if (!open.isEmpty()) {
    auto* section = new WrapupSection(pick(fa_, "Left open by the assistant", u"باز ماند (از دستیار)"), false);
    section->setSubtitle(pick(
        fa_, "The assistant's requests nobody answered — nothing is done with them.",
        u"درخواست‌های دستیار که جوابی نگرفتند — کاری با آن‌ها انجام نمی‌شود."));
    for (const WrapupLineSpec& line : open) section->body()->addWidget(wrapupLine(line));
    column->addWidget(section);
  }
  // The place is worked out from the banner: with a header the banner is at 1 and the content goes
  // to 2, without one it goes to 1. Both are ahead of the stretch.
  columnLayout_->insertWidget(columnLayout_->indexOf(stale_) + 1, content_);
  // Done after the insertion, when the new field is part of the page. If the question is gone from
  // the new content, no field matches and focus is left alone.
  if (!focused.isEmpty())
    for (DictationField* f : content_->findChildren<DictationField*>())
      if (f->property("answerKey").toString() == focused && f->field()->editor()) f->field()->editor()->setFocus();
}

// Copies what the paper needs out of the cubit's state before the only wait. The references to
// state and record aren't used after that, so the state may change while the export is open. The
// method doesn't check for a signature itself; build() offers its button only on a signed record.
QCoro::Task<> WrapupReviewPage::presentSignedNote() {
  if (!deps_.cubit || !deps_.cubit->state().record) co_return;
  const VisitWrapupState& state = deps_.cubit->state();
  const VisitRecord& record = *state.record;
  // The screen's language as it is now, also when it changed since the page was built.
  const bool fa = AppDate::isFa(this);
  // A user without a known document name is printed as an empty string and doesn't stop the note.
  const auto author = [this](const std::optional<QString>& userId) {
    return StaffByContext::staffDocumentNameOf(this, userId).value_or(QString());
  };
  SignedNotePaper paper;
  paper.patientName = state.facts ? state.facts->patientName : QString();
  // The visit's own time comes first; the time the record occurred stands in when the state has
  // none.
  paper.visitTime = state.time().value_or(record.occurredAt);
  paper.signer = author(record.signedBy);
  paper.signedAt = record.signedAt;
  // The rows as the page shows them: under their problems, then the rest.
  QList<ClinicalEntry> entryRows;
  for (const ClinicalEntry& row : state.rows)
    if (row.section == EntrySection::entry && !row.deleted) entryRows << row;
  const auto lineOf = [&](const ClinicalEntry& row) {
    return SignedNotePaper::Line{kindLabel(row.kind, fa), row.text, author(row.createdBy)};
  };
  QSet<QString> problemIds;
  // A problem without rows still gets its group, so its title is printed. The ids collected here
  // then decide which rows fall into the last group, by the same test as on the page.
  for (const DraftProblem& problem : record.problems) {
    problemIds.insert(problem.id);
    SignedNotePaper::Group group{problem.title, {}};
    for (const ClinicalEntry& row : entryRows)
      if (row.problemId == problem.id) group.lines << lineOf(row);
    paper.groups << group;
  }
  SignedNotePaper::Group loose{pick(fa, "The patient and this visit", u"بیمار و این ویزیت"), {}};
  for (const ClinicalEntry& row : entryRows)
    if (!row.problemId || !problemIds.contains(*row.problemId)) loose.lines << lineOf(row);
  paper.groups << loose;
  // The local shared pointer keeps the exporter alive until the wait ends, which matters most for
  // the one made here, since nobody else holds it. The paper is captured by copy for the same
  // reason.
  const std::shared_ptr<PdfExport> exporter = deps_.exporter ? deps_.exporter : std::make_shared<PdfExport>();
  co_await exporter->present([paper, fa] { return buildSignedNotePdf(paper, fa); }, QStringLiteral("visit-note"));
}

// Makes the card of one problem from rows the caller has already filtered. rows and reasons are
// only read; the widgets made here are owned by the card, which the caller puts into the content.
QWidget* WrapupReviewPage::problemCard(const DraftProblem& problem, const QList<ClinicalEntry>& rows,
                                       const VisitWrapupState& state,
                                       const QHash<QString, QList<RunWarning>>& reasons) {
  bool anyProposed = false;
  for (const ClinicalEntry& row : rows) anyProposed = anyProposed || row.status == u"proposed";
  // The flag given to the section is true if a row still waits for a decision or the list is
  // short. Six settled rows give true, seven give false, and seven with one still "proposed" give
  // true again.
  auto* card = new WrapupSection(problem.title.isEmpty() ? pick(fa_, "Problem", u"مسئله") : problem.title,
                                 anyProposed || rows.size() <= 6);
  card->setObjectName(QStringLiteral("wrapupReview:problem:") + problem.id);
  // Persian keeps the same noun after any number; English needs the singular for exactly 1, so 0
  // reads "0 rows".
  const QString rowCount =
      fa_ ? count(rows.size(), true) + QStringLiteral(" ردیف")
          : (rows.size() == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows.size()));
  // An empty match means the problem wasn't linked to an earlier one, so it is called new.
  card->setSubtitle(joinParts({problem.match.isEmpty() ? pick(fa_, "New problem", u"مسئلهٔ تازه")
                                                       : pick(fa_, "Continues a problem", u"ادامهٔ مسئله"),
                               problemStatusLabel(problem.status, fa_), rowCount},
                              fa_));
  if (!locked_) {
    // Copied for the menu's handlers: problem refers into a state that may be replaced before the
    // menu is used.
    const QString id = problem.id;
    const QString title = problem.title;
    auto* menuButton = new IconButton(
        AppIconKind::moreVert,
        [this, id, title] {
          // The menu is made anew on each click and deletes itself on closing. Its parent is the
          // page and not the card, so a rebuild that deletes the card while the menu is open
          // doesn't take the menu with it.
          auto* menu = new QMenu(this);
          menu->setAttribute(Qt::WA_DeleteOnClose);
          QAction* rename = menu->addAction(pick(fa_, "Rename", u"تغییر عنوان"));
          connect(rename, &QAction::triggered, this,
                  [this, id, title] { startDetached(this->rename(id, title), kReviewTag, QStringLiteral("rename")); });
          for (ProblemStatus status : {ProblemStatus::active, ProblemStatus::monitoring, ProblemStatus::resolved}) {
            QAction* action = menu->addAction(problemStatusLabel(status, fa_));
            // Named by the status code and not by the label, so the name stays the same in both
            // languages.
            action->setObjectName(QStringLiteral("problemStatus:") + code(status));
            connect(action, &QAction::triggered, this, [this, id, status] {
              if (deps_.cubit)
                startDetached(deps_.cubit->setProblemStatus(id, status), kReviewTag, QStringLiteral("status"));
            });
          }
          // popup() returns at once, unlike exec(), so no nested event loop runs inside the click
          // handler.
          menu->popup(QCursor::pos());
        },
        QString());
    menuButton->setObjectName(QStringLiteral("wrapupReview:problemMenu:") + problem.id);
    card->setTrailing(menuButton);
  }
  auto* head = new WrapupRowsHead(deps_.cubit);
  head->setRows(rows, locked_);
  card->body()->addWidget(head);
  for (const ClinicalEntry& row : rows) {
    auto* tile = new WrapupRowTile(deps_);
    // A row without warnings isn't in the hash, and value() then gives an empty list without
    // adding an entry.
    tile->setRow(row, state, locked_, canAmend_, reasons.value(row.id));
    card->body()->addWidget(tile);
  }
  return card;
}

// Shows, in this order, the rows of no problem, the visit's events, the dropped events and the add
// buttons. It never returns null.
QWidget* WrapupReviewPage::looseSection(const QList<ClinicalEntry>& rows, const VisitWrapupState& state,
                                        const QHash<QString, QList<RunWarning>>& reasons) {
  auto* section = new WrapupSection(pick(fa_, "The patient and this visit", u"بیمار و این ویزیت"), true);
  section->setObjectName(QStringLiteral("wrapupReview:loose"));
  auto* head = new WrapupRowsHead(deps_.cubit);
  head->setRows(rows, locked_);
  section->body()->addWidget(head);
  for (const ClinicalEntry& row : rows) {
    auto* tile = new WrapupRowTile(deps_);
    tile->setRow(row, state, locked_, canAmend_, reasons.value(row.id));
    section->body()->addWidget(tile);
  }
  // The line hands back the event's key through its signals, so the handlers hold no reference to
  // the event itself.
  const auto addEvent = [this, section](const VisitEvent& event, bool dropped) {
    auto* line = new WrapupEventLine(event, locked_, dropped);
    connect(line, &WrapupEventLine::dismissed, this, [this](const QString& key) {
      if (deps_.cubit) startDetached(deps_.cubit->dismissEvent(key), kReviewTag, QStringLiteral("dismiss"));
    });
    connect(line, &WrapupEventLine::restored, this, [this](const QString& key) {
      if (deps_.cubit) startDetached(deps_.cubit->restoreEvent(key), kReviewTag, QStringLiteral("restore"));
    });
    section->body()->addWidget(line);
  };
  for (const VisitEvent& event : state.events()) addEvent(event, false);
  // Dropped events stay visible until signing, so they can still be restored. The test is the
  // signature and not locked_: a record that is locked but unsigned still lists them, with the
  // lock passed on to each line.
  if (!state.record->isSigned())
    for (const VisitEvent& event : state.droppedEvents()) addEvent(event, true);
  if (!locked_) {
    auto* add = new OrvaneButton(
        OrvaneButton::Variant::text, pick(fa_, "Add a row", u"سطر تازه"),
        [this] { startDetached(addRowDialog(this, deps_, EntrySection::entry), kReviewTag, QStringLiteral("add")); },
        AppIconKind::add);
    add->setObjectName(QStringLiteral("wrapupReview:addRow"));
    section->body()->addWidget(add, 0, Qt::AlignLeading);
  }
  if (canAmend_) {
    auto* late = new OrvaneButton(
        OrvaneButton::Variant::text, pick(fa_, "Late addition", u"تکمیل دیرهنگام"),
        [this] { startDetached(lateAddendumDialog(this, deps_), kReviewTag, QStringLiteral("late")); },
        AppIconKind::add);
    late->setObjectName(QStringLiteral("wrapupReview:lateAddition"));
    section->body()->addWidget(late, 0, Qt::AlignLeading);
  }
  return section;
}

// Returns null unless the run's review has at least one point or limit. A run without a review
// gives a null Json, from which the helpers read empty lists, so that case needs no branch of its
// own.
QWidget* WrapupReviewPage::secondLook(const VisitWrapupRun& run, const VisitWrapupState& state) {
  const Json review = run.output.is_object() && run.output.contains("review") ? run.output["review"] : Json();
  const QList<Json> points = objects(review, "points");
  const QList<QString> limits = texts(review, "limits");
  if (points.isEmpty() && limits.isEmpty()) return nullptr;
  auto* section = new WrapupSection(pick(fa_, "Second look", u"نگاه دوم"), true);
  section->setObjectName(QStringLiteral("wrapupReview:secondLook"));
  section->setSubtitle(pick(fa_, "AI · supportive, not a diagnosis", u"دستیار هوش مصنوعی؛ کمکی است، نه تشخیص"));
  for (const Json& point : points) {
    const QString verdict = text(point, "verdict");
    // An unknown or missing verdict falls to the neutral info icon, so it is never shown as
    // agreement or as a concern.
    section->body()->addWidget(wrapupLine({verdict == u"consistent" ? AppIconKind::checkCircle
                                           : verdict == u"concern"  ? AppIconKind::warningAmber
                                                                    : AppIconKind::info,
                                           text(point, "text"),
                                           {},
                                           nullptr,
                                           {}}));
  }
  for (const QString& limit : limits)
    section->body()->addWidget(wrapupLine(
        {AppIconKind::helpOutline, pick(fa_, "Limits", u"محدودیت") + QStringLiteral(": ") + limit, {}, nullptr, {}}));
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 0);
  line->addWidget(
      new ThemedLabel(pick(fa_, "Was this useful?", u"مفید بود؟"), &OrvaneText::small, &OrvaneColors::inkSoft));
  // Empty until someone has voted. An empty optional equals neither true nor false, so neither
  // thumb is marked as selected; after a vote of false only the second one is.
  const std::optional<bool> useful = state.record->answers.reviewUseful;
  for (bool up : {true, false}) {
    auto* thumb = new IconButton(
        up ? AppIconKind::thumbUp : AppIconKind::thumbDown,
        [this, up] {
          if (deps_.cubit) startDetached(deps_.cubit->reviewFeedback(up), kReviewTag, QStringLiteral("feedback"));
        },
        QString());
    thumb->setObjectName(up ? QStringLiteral("wrapupReview:useful") : QStringLiteral("wrapupReview:notUseful"));
    thumb->setAccessibleDescription(useful == up ? QStringLiteral("selected") : QString());
    thumb->setEnabled(!locked_);
    line->addWidget(thumb);
  }
  line->addStretch(1);
  section->body()->addWidget(row);
  return section;
}

// The caller checks that there are questions, so this always returns a section. An answer counts
// whatever its pick: with three questions, one answered by an option and one set aside, the
// subtitle reads "2 of 3 answered".
QWidget* WrapupReviewPage::questions(const VisitWrapupRun& run, const VisitWrapupState& state) {
  const QList<Json> list = state.questions();
  int answered = 0;
  for (const Json& q : list)
    if (state.record->answers.answerTo(run.id, text(q, "id"))) ++answered;
  auto* section = new WrapupSection(pick(fa_, "Clarification", u"روشن‌سازی"), true);
  section->setObjectName(QStringLiteral("wrapupReview:questions"));
  section->setSubtitle(fa_ ? count(answered, true) + QStringLiteral(" از ") + count(list.size(), true) +
                                 QStringLiteral(" پاسخ")
                           : QStringLiteral("%1 of %2 answered").arg(answered).arg(list.size()));
  for (const Json& q : list) section->body()->addWidget(question(run, q, state));
  return section;
}

// Builds one question from its stored answer and its answer mode. "write" hides the options,
// "choose" hides the text field, and any other mode shows both. The exception is a picked option
// that has a detail hint: it brings the field up in "choose" mode too, and the text is then saved
// as that option's detail.
QWidget* WrapupReviewPage::question(const VisitWrapupRun& run, const Json& q, const VisitWrapupState& state) {
  const QString id = text(q, "id");
  const std::optional<QuestionAnswer> answer = state.record->answers.answerTo(run.id, id);
  const QString mode = text(q, "answer_mode");
  const bool safety = text(q, "severity") == u"safety";
  const QString deferText = text(q, "defer_text");
  const QString picked = answer ? answer->pick : QString();
  const std::optional<Json> option = optionPicked(q, picked);
  // Set only if the stored pick is an option that asks for more. It decides below whether the
  // field appears, which hint it has and under which pick the text is saved.
  std::optional<QString> detailId;
  if (option && !text(*option, "detail_hint").trimmed().isEmpty()) detailId = text(*option, "id");

  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("wrapupQuestion:") + id);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 6, 0, 10);
  column->setSpacing(4);
  // A question set aside is only dimmed. Its chips stay enabled while the record is unlocked, so
  // another answer can still be picked.
  if (picked == u"set_aside") {
    auto* dim = new QGraphicsOpacityEffect(box);
    dim->setOpacity(0.5);
    box->setGraphicsEffect(dim);
  }
  // Any severity other than "safety", a missing one included, is labelled important.
  column->addWidget(new ThemedLabel(questionCategoryLabel(text(q, "category"), fa_) + listSeparator(fa_) +
                                        (safety ? pick(fa_, "Safety", u"ایمنی") : pick(fa_, "Important", u"مهم")),
                                    &OrvaneText::small, safety ? &OrvaneColors::danger : &OrvaneColors::inkMuted));
  if (const QString basis = text(q, "basis"); !basis.isEmpty()) {
    auto* line = new ThemedLabel(basis, &OrvaneText::small, &OrvaneColors::inkSoft);
    line->setWordWrap(true);
    column->addWidget(line);
  }
  auto* ask = new ThemedLabel(text(q, "ask"), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  ask->setWordWrap(true);
  column->addWidget(ask);
  auto* chips = new QWidget;
  auto* wrap = new WrapLayout(chips, 6, 6);
  const QString runId = run.id;
  TextEditingController* typed = answerText(run.id, id);
  // Brings the typed text and the saved detail together. The controller is overwritten only when
  // follow() returns a text; otherwise what stands in the field stays, so a rebuild in the middle
  // of typing doesn't disturb it. The key has the same form as in answerText().
  if (const std::optional<QString> held =
          held_[run.id + u'/' + id].follow(typed->text(), answer ? answer->detail : QString()))
    typed->setText(*held);
  // Run and question ids are captured by value, because run and q belong to the state this build
  // was given. pickAnswer looks both up again at the time of the click.
  const auto choose = [this, runId, id](QString pickId, QString detail) {
    startDetached(pickAnswer(runId, id, std::move(pickId), std::move(detail)), kReviewTag, QStringLiteral("answer"));
  };
  if (mode != u"write")
    for (const Json& o : objects(q, "options")) {
      const QString oid = text(o, "id");
      // Picking an option sends the text typed so far as its detail, so moving from one option to
      // another keeps it. The pointer to the controller stays valid because the page owns it.
      OrvaneButton* chip =
          chipOf(text(o, "label"), picked == oid, !locked_, [choose, oid, typed] { choose(oid, typed->text()); });
      chip->setObjectName(QStringLiteral("wrapupQuestion:") + id + u':' + oid);
      wrap->addWidget(chip);
    }
  // Putting a question off is offered only if the analysis supplied a text for it. This chip and
  // the one for setting aside send an empty detail, so typed text isn't saved with them.
  if (!deferText.isEmpty()) {
    OrvaneButton* chip =
        chipOf(pick(fa_, "Check at the next visit", u"در ویزیت بعد بررسی شود"), picked == u"next_visit", !locked_,
               [choose] { choose(QStringLiteral("next_visit"), {}); });
    chip->setObjectName(QStringLiteral("wrapupQuestion:") + id + QStringLiteral(":next_visit"));
    wrap->addWidget(chip);
  }
  OrvaneButton* aside = chipOf(pick(fa_, "Set aside", u"کنار بگذار"), picked == u"set_aside", !locked_,
                               [choose] { choose(QStringLiteral("set_aside"), {}); });
  aside->setObjectName(QStringLiteral("wrapupQuestion:") + id + QStringLiteral(":set_aside"));
  wrap->addWidget(aside);
  column->addWidget(chips);
  if (mode != u"choose" || detailId) {
    DictationFieldOptions options;
    // The picked option's own hint wins, then the question's write hint, then a general one.
    options.hint =
        detailId ? text(*option, "detail_hint")
                 : (!text(q, "write_hint").isEmpty() ? text(q, "write_hint") : pick(fa_, "Your answer", u"پاسخ شما"));
    // The same limit holds in three places: here in the field, in the save button's state and
    // again in pickAnswer.
    options.maxLength = int(kAnswerChars);
    options.maxLines = 6;
    options.dictation.target = QStringLiteral("wrapup.answer:") + run.id + u':' + id;
    options.dictation.purpose = SpeechPurpose::clinical;
    options.dictation.patientId = state.record->patientId;
    options.dictation.active = !locked_;
    auto* row = new QHBoxLayout;
    auto* field = new DictationField(typed, deps_.dictation, options);
    field->setObjectName(QStringLiteral("wrapupQuestion:") + id + QStringLiteral(":field"));
    // Must keep the same form as the key in answerText(), or build() can't give the focus back
    // after a rebuild.
    field->setProperty("answerKey", run.id + u'/' + id);
    field->field()->setFieldEnabled(!locked_);
    row->addWidget(field, 1);
    // With a detail option the text is saved under that option's id, so the choice isn't replaced
    // by a free answer. If option "b" asks for a detail, saving sends the pick "b"; without one it
    // sends "write".
    const QString writePick = detailId.value_or(QStringLiteral("write"));
    auto* check = new IconButton(
        AppIconKind::check, [choose, writePick, typed] { choose(writePick, typed->text()); }, QString());
    check->setObjectName(QStringLiteral("wrapupQuestion:") + id + QStringLiteral(":save"));
    // Saving needs an unlocked record and a text that isn't blank and is within the limit. Spaces
    // alone keep the button off, while the length is measured untrimmed, as that is the text that
    // gets sent.
    const auto follow = [check, typed, this] {
      check->setEnabled(!locked_ && !typed->text().trimmed().isEmpty() && typed->text().size() <= kAnswerChars);
    };
    follow();
    // The button is the context of this connection. The controller outlives every rebuild, so
    // without that context the handler would run on a deleted button at the next keystroke.
    connect(typed, &TextEditingController::changed, check, follow);
    row->addWidget(check, 0, Qt::AlignTop);
    column->addLayout(row);
  }
  // The answer holds an entry only if saving it also made a row, and the note is shown just for
  // that case.
  if (answer && !answer->entry.isEmpty())
    column->addWidget(new ThemedLabel(pick(fa_, "Your answer was added as a row", u"یک ردیف «پاسخ شما» اضافه شد"),
                                      &OrvaneText::small, &OrvaneColors::inkMuted));
  return box;
}

// Lists the sentences the analysis couldn't place, less those with a stored choice. Returns null
// once none is left, so the section disappears with the last one settled.
QWidget* WrapupReviewPage::uncovered(const VisitWrapupRun& run, const VisitWrapupState& state) {
  QList<QString> sentences;
  for (const QString& sentence : texts(run.output, "uncovered"))
    if (!state.record->answers.choiceFor(uncoveredKey(sentence))) sentences << sentence;
  if (sentences.isEmpty()) return nullptr;
  const qsizetype n = sentences.size();
  auto* section =
      new WrapupSection(fa_ ? count(n, true) + QStringLiteral(" جمله از روایت جایی نگرفت")
                            : (n == 1 ? QStringLiteral("1 sentence of the narrative found no place")
                                      : QStringLiteral("%1 sentences of the narrative found no place").arg(n)),
                        false);
  section->setObjectName(QStringLiteral("wrapupReview:uncovered"));
  for (const QString& sentence : sentences) {
    auto* line = new ThemedLabel(sentence, &OrvaneText::body, &OrvaneColors::ink);
    line->setWordWrap(true);
    section->body()->addWidget(line);
    // On a locked record the sentences can still be read but have no buttons.
    if (locked_) continue;
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(buttons, 8, 6);
    // The dialog opens with the sentence filled in and with no problem given. The sentence is
    // captured by copy, as the list it comes from is gone when this method returns.
    auto* add = new OrvaneButton(OrvaneButton::Variant::text, pick(fa_, "Add a row", u"سطر تازه"), [this, sentence] {
      startDetached(addRowDialog(this, deps_, EntrySection::entry, std::nullopt, sentence), kReviewTag,
                    QStringLiteral("add"));
    });
    wrap->addWidget(add);
    auto* dismiss =
        new OrvaneButton(OrvaneButton::Variant::text, pick(fa_, "Not relevant", u"ربطی ندارد"), [this, sentence] {
          if (deps_.cubit) startDetached(deps_.cubit->dismissSentence(sentence), kReviewTag, QStringLiteral("dismiss"));
        });
    dismiss->setObjectName(QStringLiteral("wrapupReview:notRelevant"));
    wrap->addWidget(dismiss);
    section->body()->addWidget(buttons);
  }
  return section;
}

}  // namespace qiv
