/*
 * Shows the assistant page of one visit and passes the dentist's taps to the cubit. The first show
 * runs start(), which settles the write right, makes the cubit and loads it; from then on a state
 * change calls render(), which picks between the spinner, a message and the body built by
 * renderBody(). The body is made anew on each pass, except for the safety strip, the narrative box
 * and the request cards, which are carried over. Actions run as detached tasks, so code that goes
 * on after a prompt checks first that the page still stands.
 */
#include "presentation/features/visit_wrapup/assist/assist_page.h"

#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/trust_tier.h"
#include "domain/wrapup/wrapup_facts.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/visit_wrapup/assist/assist_cubit.h"
#include "presentation/features/visit_wrapup/assist/assist_request_card.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/adaptive_container.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>

namespace qiv {

namespace {

const QString kPageTag = QStringLiteral("AssistPage");
constexpr int kContent = 680;

struct Words {
  const char* code;
  const char* en;
  const char16_t* fa;
};

// A linear search; a code the table does not hold is returned as it is, so a new code shows up raw
// on the page instead of as an empty label.
QString wordFor(std::initializer_list<Words> table, const QString& code, bool fa) {
  for (const Words& w : table)
    if (code == QLatin1String(w.code)) return pick(fa, w.en, w.fa);
  return code;
}

QString sepOf(bool fa) { return fa ? QStringLiteral("، ") : QStringLiteral(" · "); }

ThemedLabel* textLine(const QString& text, QColor OrvaneColors::*color, OrvaneTextStyle OrvaneText::*role = nullptr) {
  auto* label = new ThemedLabel(text, role ? role : &OrvaneText::body, color);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// A status that matches none of the three names, an empty one included, reads as open.
QString assistStatusLabel(const QString& status, bool fa) {
  if (status == u"strengthened") return pick(fa, "stronger", u"تقویت‌شده");
  if (status == u"weakened") return pick(fa, "weaker", u"تضعیف‌شده");
  if (status == u"closed") return pick(fa, "closed", u"بسته");
  return pick(fa, "open", u"باز");
}

QString assistPhaseLabel(const QString& phase, bool fa) {
  return wordFor(
      {{"diagnosis", "diagnosis", u"تشخیص"}, {"treatment", "treatment", u"درمان"}, {"done", "done", u"تمام"}}, phase,
      fa);
}

QString assistCodeLabel(const QString& code, bool fa) {
  return wordFor({{"code:not_needed", "Not needed", u"لازم نیست"},
                  {"code:not_now", "Not possible now", u"الان نمی‌شود"},
                  {"code:later_result", "The result comes later", u"جوابش بعداً می‌آید"},
                  {"code:ask_next", "Ask this next time", u"این را دفعهٔ بعد بپرس"},
                  {"code:done", "Done", u"انجام شد"},
                  {"code:confirm", "Correct as recorded", u"درست است (تأیید)"},
                  {"code:correct", "Correct it", u"اصلاح"}},
                 code, fa);
}

QString assistNoticeText(const QString& notice, bool fa) {
  if (notice == u"busy")
    return pick(fa, "The previous round is still on its way; its answer will appear here.",
                u"دور قبلی هنوز در راه است؛ جوابش همین‌جا می‌آید.");
  if (notice == u"offline")
    return pick(
        fa, "No connection: your notes are saved; send again when you are back online.",
        u"اتصال نیست: نوشته‌هایتان ذخیره است؛ وقتی وصل شدید دوباره بفرستید.");
  if (notice == u"ai_off")
    return pick(
        fa, "The assistant is off for this visit; everything you write still goes to the wrap-up.",
        u"دستیار برای این ویزیت خاموش است؛ هر چه بنویسید به جمع‌بندی می‌رسد.");
  return pick(fa, "The assistant did not answer this time; everything you wrote is saved.",
              u"دستیار این بار جواب نداد؛ نوشته‌هایتان ذخیره است.");
}

// Builds the lasting frame once: the heading row, then a centre area for the spinner and messages,
// the scrolled column and the bottom bar, of which render() shows either the centre or the other
// two. The cubit does not exist yet, so the callbacks test cubit_ and the closing render() shows
// the spinner. Theme and language changes go through renderLater_ instead of calling render()
// directly.
AssistPage::AssistPage(AssistPageDeps deps, QString recordId, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      recordId_(std::move(recordId)),
      renderLater_(this, [this] { render(); }) {
  setObjectName(QStringLiteral("assistPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(16, 10, 16, 6);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, this);
  // Its own heading stands when the page stands alone; in the app's frame the
  // frame's header names it, from the window title, as the wrap-up's does.
  title_->setObjectName(QStringLiteral("pageHeading"));
  top->addWidget(title_, 1);
  reasoning_ = new IconButton(
      AppIconKind::sparkle,
      [this] {
        if (cubit_) cubit_->toggleHidden();
      },
      QString(), this);
  reasoning_->setObjectName(QStringLiteral("assistPage:reasoning"));
  top->addWidget(reasoning_);
  root->addLayout(top);

  center_ = new QWidget(this);
  centerLayout_ = new QVBoxLayout(center_);
  root->addWidget(center_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  column_ = new QWidget;
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(16, 4, 16, 16);
  columnLayout_->setSpacing(10);
  scroll_->setWidget(new ContentWidth(column_, kContent));
  root->addWidget(scroll_, 1);

  bottom_ = new QWidget(this);
  auto* bar = new QHBoxLayout(bottom_);
  bar->setContentsMargins(16, 8, 16, 12);
  bar->addStretch(1);
  toWrapup_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (!cubit_ || !cubit_->state().record) return;
    const VisitRecord& record = *cubit_->state().record;
    if (Router* router = RouterView::of(this))
      startDetached(
          router->push(QStringLiteral("/patients/") + record.patientId + QStringLiteral("/wrapup/") + record.id),
          kPageTag, QStringLiteral("to the wrap-up"));
  });
  toWrapup_->setObjectName(QStringLiteral("assistPage:toWrapup"));
  bar->addWidget(toWrapup_);
  root->addWidget(bottom_);
  watchTheme(this, [this] { renderLater_.request(); });
  render();
}

// Closing ends the watches and silences update(), so a call still under way cannot bring a state
// change to a page that is being taken down.
AssistPage::~AssistPage() {
  if (cubit_) cubit_->close();
}

// A page can be shown many times, for instance after its window was hidden; started_ keeps the
// cubit from being made and loaded again.
void AssistPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  startDetached(start(), kPageTag, QStringLiteral("start"));
}

void AssistPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) renderLater_.request();
}

// The write right is asked before the cubit is made because the cubit takes it once, in its Deps.
// A missing record or a failed lookup leaves it false, so the page opens read only at most. The
// signal is connected before load() starts, so the first changes already reach render().
QCoro::Task<> AssistPage::start() {
  QPointer<AssistPage> self(this);
  bool mayWrite = false;
  try {
    const std::optional<VisitRecord> record = co_await deps_.getRecord(recordId_);
    if (!self) co_return;
    if (record) mayWrite = co_await deps_.mayWrite(record->patientId);
  } catch (...) {
    // The holder's own load says what went wrong.
  }
  if (!self) co_return;
  cubit_ = deps_.makeCubit(mayWrite);
  connect(cubit_.get(), &AssistCubit::stateChanged, this, &AssistPage::render);
  render();
  co_await cubit_->load(recordId_, OrvaneThemeX::of(this)->persian());
}

// Gives the texts of the labels in the column, one per line. A label is left out when it or a
// parent below column_ was hidden explicitly. A label that merely has not been shown yet counts as
// shown, so the text can be read right after a rebuild.
QString AssistPage::bodyText() const {
  // A widget just placed in a shown layout is shown by a posted event: only
  // one hidden on purpose (or under such a one) is left out.
  const auto shown = [this](const QWidget* w) {
    for (; w && w != column_; w = w->parentWidget())
      if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
    return true;
  };
  QStringList out;
  for (const ThemedLabel* label : column_->findChildren<ThemedLabel*>())
    if (shown(label)) out << label->text();
  return out.join(u'\n');
}

// Sets the title on each call, then settles which area is seen. The early returns keep the order:
// no cubit or still loading, then no record, then the body. The code after the second return can
// therefore rely on state.record.
void AssistPage::render() {
  const bool fa = OrvaneThemeX::of(this)->persian();
  // The visit's record is written here: the page names its patient.
  const QString patientName = cubit_ && cubit_->state().facts ? cubit_->state().facts->patientName : QString();
  title_->setText(titleNaming(pick(fa, "Dental assistant", u"دستیار دندان‌پزشکی"), patientName));
  markPagePatient(this, patientName);
  setWindowTitle(title_->text());
  // Stretch items have no widget; deleting the null pointer they give does nothing, so one loop
  // clears both kinds.
  while (QLayoutItem* item = centerLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // A retry sets loading again, which brings the spinner back and hides the column until the load
  // has ended.
  const bool loaded = cubit_ && !cubit_->state().loading && cubit_->state().record;
  center_->setVisible(!loaded);
  scroll_->setVisible(loaded);
  bottom_->setVisible(loaded);
  reasoning_->setVisible(loaded);
  if (!cubit_ || cubit_->state().loading) {
    centerLayout_->addStretch(1);
    centerLayout_->addWidget(new Spinner(28, 3), 0, Qt::AlignCenter);
    centerLayout_->addStretch(1);
    return;
  }
  const AssistState& state = cubit_->state();
  // Loading has ended without a record. "failed" may pass, so it offers a retry that loads the
  // same record again; otherwise the record was not found, and a plain line says so.
  if (!state.record) {
    if (state.error == u"failed") {
      auto* error = new ErrorView(
          pick(
              fa, "The assistant's page could not open. Nothing you wrote is lost.",
              u"صفحهٔ دستیار باز نشد. چیزی از نوشته‌هایتان از دست نرفته است."),
          [this] {
            if (cubit_)
              startDetached(cubit_->load(recordId_, OrvaneThemeX::of(this)->persian()), kPageTag,
                            QStringLiteral("retry"));
          },
          pick(fa, "Try again", u"دوباره"));
      error->setObjectName(QStringLiteral("assistPage:failed"));
      centerLayout_->addWidget(error);
    } else {
      auto* missing = textLine(pick(fa, "This wrap-up is not on this device.",
                                    u"این جمع‌بندی روی این دستگاه نیست."),
                               &OrvaneColors::inkSoft);
      missing->setObjectName(QStringLiteral("assistPage:missing"));
      missing->setAlignment(Qt::AlignCenter);
      centerLayout_->addWidget(missing);
    }
    return;
  }
  const bool hidden = state.hidden;
  reasoning_->setIconKind(hidden ? AppIconKind::sparkle : AppIconKind::exploreOff);
  reasoning_->setToolTip(hidden ? pick(fa, "Show the reasoning", u"نمایش استدلال")
                                : pick(fa, "Hide the reasoning", u"پنهان کردن استدلال"));
  const AssistSession session = state.session();
  const bool finished = session.finished();
  toWrapup_->setText(pick(fa, "To the wrap-up", u"به جمع‌بندی"));
  // The button stands out only once the session is finished; before that it is a quiet way to
  // leave.
  toWrapup_->setVariant(finished ? OrvaneButton::Variant::filled : OrvaneButton::Variant::text);
  renderBody(state, fa);
}

// Runs in three steps: take the old column apart, put the page together from top to bottom, and
// drop the cards no longer needed. It needs a cubit and a record, which render() has checked.
// Deleting a layout item leaves its widget alive, so the strip and the narrative box survive the
// clearing and are added again further down.
void AssistPage::renderBody(const AssistState& state, bool fa) {
  const VisitRecord& record = *state.record;
  const bool writable = cubit_->writable();
  const AssistSession session = state.session();
  const AssistRound* last = session.last();
  // Everything but the lasting parts (the strip, the box, the request
  // cards with what is typed in them) is made again.
  while (QLayoutItem* item = columnLayout_->takeAt(0)) delete item;
  // The cards sit inside frames that belong to the blocks in made_. They have to be taken out
  // before those blocks are deleted, or Qt would delete them with their parents and cards_ would
  // hold dangling pointers.
  for (AssistRequestCard* card : std::as_const(cards_)) card->setParent(nullptr);
  for (QWidget* w : made_) delete w;
  made_.clear();
  // A widget placed through this is deleted on the next pass. The strip and the narrative box are
  // put into the layout directly for that reason.
  auto add = [&](QWidget* w) {
    made_ << w;
    columnLayout_->addWidget(w);
  };
  auto banner = [&](const QString& text, const QString& aiMark = {}) {
    add(wrapupLine(WrapupLineSpec{AppIconKind::warningAmber, text, aiMark, &OrvaneColors::danger, aiMark}));
  };

  if (!strip_ && deps_.alerts) {
    auto* strip = new PatientSafetyStrip(*deps_.alerts, record.patientId, false, deps_.safetyPictures);
    strip->setAllowCompact(true);
    strip_ = strip;
  }
  if (strip_) columnLayout_->addWidget(strip_);

  // An urgency other than "emergency" that is not empty is worded as to be seen today; an empty
  // one gives no banner.
  if (state.facts && !state.facts->urgency.isEmpty())
    banner(state.facts->urgency == u"emergency"
               ? pick(fa, "The interview says: emergency", u"مصاحبه می‌گوید: اورژانس")
               : pick(fa, "The interview says: to be seen today",
                      u"مصاحبه می‌گوید: امروز دیده شود"));
  const QString redFlag = pick(fa, "Red flag", u"علامت خطر") + QStringLiteral(": ");
  if (state.facts)
    for (const WrapupInterviewFact& fact : state.facts->interviewFacts)
      if (fact.redFlag)
        banner(redFlag + fact.text, fact.inAiWords ? pick(fa, "in the AI's words", u"به بیان هوش مصنوعی") : QString());
  // Only the latest round's flags are shown, while those of the interview stay as long as the
  // facts hold them.
  if (last)
    for (const AssistRedFlag& flag : last->redFlags) banner(redFlag + flag.text);

  const bool open = cubit_->sessionOpen();
  // A closed session is told before a switched-off assistant, and only one of the two lines
  // appears: once the visit is read only, the assistant being off changes nothing for the reader.
  if (!open) {
    auto* closed = textLine(pick(fa,
                                 "This visit's assistant session is closed (signed, or the next visit has begun): "
                                 "read only.",
                                 u"جلسهٔ دستیار این ویزیت بسته است (امضا شده یا ویزیت بعدی شروع شده): فقط خواندنی."),
                            &OrvaneColors::inkSoft);
    closed->setObjectName(QStringLiteral("assistPage:closed"));
    add(closed);
  } else if (!state.aiOn) {
    auto* off = textLine(assistNoticeText(QStringLiteral("ai_off"), fa), &OrvaneColors::inkSoft);
    off->setObjectName(QStringLiteral("assistPage:off"));
    add(off);
  }

  if (record.appointmentId && deps_.narrative) {
    const QString label = pick(fa, "What I know / saw", u"آنچه می‌دانم/دیدم");
    const QString hint = pick(
        fa, "Write what you know, or start without writing — the first round asks from the report and the record",
        u"هر چه می‌دانید بنویسید، یا بی‌نوشتن شروع کنید؛ دور اول از گزارش و پرونده می‌پرسد");
    // Made once and kept, so a rebuild does not lose what is being typed. Its texts and write
    // right are set again on each pass below, since the language may change and the session may
    // close while the page is open.
    if (!narrative_) {
      narrative_ = new NarrativeLineBox(*deps_.narrative, record.patientId, *record.appointmentId,
                                        NarrativeBoxOptions{label, hint, writable, 2});
      narrative_->setObjectName(QStringLiteral("assistPage:narrative"));
    }
    narrative_->setTexts(label, hint);
    narrative_->setCanWrite(writable);
    columnLayout_->addWidget(narrative_);
  }
  columnLayout_->addSpacing(8);

  if (state.running) {
    auto* bar = new QProgressBar;
    // An equal minimum and maximum make Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumHeight(3);
    bar->setTextVisible(false);
    add(bar);
  }
  if (state.refreshFailed) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(
        textLine(
            pick(
                fa, "The visit's latest facts could not be read; the page shows what it had.",
                u"تازه‌ترین اطلاعات ویزیت خوانده نشد؛ صفحه همان را نشان می‌دهد که داشت."),
            &OrvaneColors::danger),
        1);
    auto* retry = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, "Try again", u"دوباره"), [this] {
      if (cubit_) startDetached(cubit_->refreshFacts(), kPageTag, QStringLiteral("refresh facts"));
    });
    retry->setObjectName(QStringLiteral("assistPage:refresh"));
    line->addWidget(retry);
    add(row);
  }
  if (state.notice) {
    auto* notice = textLine(assistNoticeText(*state.notice, fa),
                            *state.notice == u"busy" ? &OrvaneColors::ink : &OrvaneColors::danger);
    notice->setObjectName(QStringLiteral("assistPage:notice"));
    add(notice);
  }
  if (last) {
    for (const VisitWrapupRun& run : state.runs)
      if (run.id == last->runId && run.status == u"partial")
        add(textLine(pick(fa, "Part of this round's answer did not come.", u"بخشی از جواب این دور نیامد."),
                     &OrvaneColors::inkSoft, &OrvaneText::small));
    // The headline and the answer belong to the reasoning and follow its switch; the note about a
    // partial answer above does not, so a gap is told even while the reasoning is hidden.
    if (!state.hidden && !last->headline.isEmpty()) {
      auto* round = new WrapupSection(pick(fa, "This round", u"این دور"), true);
      for (const QString& line : last->headline) round->body()->addWidget(textLine(line, &OrvaneColors::ink));
      add(round);
    }
    if (!state.hidden && !last->answer.isEmpty()) {
      auto* answer = new WrapupSection(pick(fa, "Answer", u"جواب"), true);
      answer->body()->addWidget(textLine(last->answer, &OrvaneColors::ink));
      add(answer);
    }
  }

  // The request cards that stay shown keep what is typed in them.
  QHash<QString, AssistRequestCard*> kept;
  // Emptied before the blocks are built: problemBlock() enters the id of each card it places, and
  // what is missing from the set afterwards is no longer shown.
  placed_.clear();
  for (const QString& ref : session.problems()) add(problemBlock(ref, state, writable, fa));
  for (auto it = cards_.begin(); it != cards_.end(); ++it)
    if (placed_.contains(it.key())) kept.insert(it.key(), it.value());
  // A card that was not placed has had no parent since the start of this pass, so nobody else
  // would delete it. This waits until all blocks are built, because a request may have moved to
  // another problem and its card is then used again there.
  for (auto it = cards_.begin(); it != cards_.end(); ++it)
    if (!kept.contains(it.key())) delete it.value();
  cards_ = kept;

  // The dentist's own lines, newest first.
  QList<VisitNote> own;
  // Four tests: not taken back, written by this member, not blank, and a message, answer or
  // question. Feedback on a path or a colleague's line is thus not offered here for taking back,
  // and removeLine() would refuse the colleague's anyway.
  for (const VisitNote& note : session.notes())
    if (!note.deleted && note.createdBy == cubit_->userId() && !note.body.trimmed().isEmpty() &&
        (note.kind == VisitNoteKind::message || note.kind == VisitNoteKind::answer || note.kind == VisitNoteKind::ask))
      own << note;
  // The sort is stable, so notes with the same time keep the session's order: 10:05, 10:20 (a),
  // 10:20 (b) becomes a, b, 10:05.
  std::stable_sort(own.begin(), own.end(),
                   [](const VisitNote& a, const VisitNote& b) { return a.writtenAt.isAfter(b.writtenAt); });
  if (!own.isEmpty()) {
    auto* lines = new WrapupSection(
        pick(fa, "What I wrote in this visit", u"نوشته‌های من در این ویزیت"), false);
    lines->setObjectName(QStringLiteral("assistPage:ownLines"));
    for (const VisitNote& note : own) {
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(textLine(note.body, &OrvaneColors::ink, &OrvaneText::small), 1);
      if (writable) {
        auto* undo = new IconButton(
            AppIconKind::undo,
            [this, note] {
              if (cubit_) startDetached(cubit_->removeLine(note), kPageTag, QStringLiteral("take back"));
            },
            pick(fa, "Take back", u"برداشتن"));
        undo->setObjectName(QStringLiteral("assistPage:takeBack:") + note.id);
        line->addWidget(undo);
      }
      lines->body()->addWidget(row);
    }
    add(lines);
  }
  columnLayout_->addStretch(1);
}

// Builds the block of one problem: its title with the phase, the reasoning paths if they are
// shown, and its request cards. The caller owns the returned widget and removes it on the next
// pass; the cards inside stay in cards_ and have their ids entered in placed_.
QWidget* AssistPage::problemBlock(const QString& ref, const AssistState& state, bool writable, bool fa) {
  const AssistSession session = state.session();
  const AssistRound* last = session.last();
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  QString title;
  // An empty reference stands for the whole visit. "new:cracked cusp" loses its first four
  // characters and reads "New: cracked cusp". Anything else is looked up among the open problems,
  // and a reference that matches none stays as the title itself, so its requests are still shown.
  if (ref.isEmpty()) title = pick(fa, "The whole visit", u"کل ویزیت");
  else if (ref.startsWith(u"new:")) title = pick(fa, "New", u"تازه") + QStringLiteral(": ") + ref.mid(4);
  else {
    title = ref;
    if (state.facts) {
      QStringList ids;
      for (const ClinicalProblem& p : state.facts->openProblems) ids << p.id;
      if (const std::optional<QString> id = resolveRef(ref, ids))
        for (const ClinicalProblem& p : state.facts->openProblems)
          if (p.id == *id) title = p.title;
    }
  }
  // Adds the phase of the last round to the title, for example "Cracked cusp · treatment".
  if (last)
    for (const auto& [problem, phase] : last->phases)
      if (problem == ref) title += sepOf(fa) + assistPhaseLabel(phase, fa);
  column->addWidget(textLine(title, &OrvaneColors::ink, &OrvaneText::title));

  QList<AssistPath> paths;
  if (last)
    for (const AssistPath& path : last->paths)
      if (path.problem == ref) paths << path;
  if (!paths.isEmpty() && !state.hidden) {
    // The section is made again on each pass, so whether it stood open is kept in openReasoning_
    // under the problem's reference; otherwise an arriving answer would fold what is being read.
    auto* reasoning = new WrapupSection(pick(fa, "Case reasoning", u"استدلال بالینی"), openReasoning_.contains(ref));
    if (session.inTreatment())
      reasoning->setSubtitle(pick(fa, "In treatment: the reasoning is folded", u"در فاز درمان: استدلال تاشده است"));
    connect(reasoning, &WrapupSection::toggled, this, [this, ref](bool expanded) {
      if (expanded) openReasoning_.insert(ref);
      else openReasoning_.remove(ref);
    });
    for (const AssistPath& path : paths) {
      QStringList sub{assistStatusLabel(path.status, fa)};
      if (fromInterviewOnly(path))
        sub << pick(fa, "from the interview, not examined", u"از مصاحبه، بی‌معاینه");
      if (!path.change.isEmpty()) sub << path.change;
      auto* tile = new WrapupSection(path.claim, false);
      tile->setSubtitle(sub.join(sepOf(fa)));
      for (const AssistEvidence& e : path.evidence) {
        // Evidence with a citation shows its quote in guillemets, with the assistant's own text
        // after a dash, and is marked for or against. Without a citation it has no source in the
        // record to quote, so it is shown in a softer colour as medical knowledge.
        if (!e.cite.isEmpty()) {
          QString text = QStringLiteral("«") + e.quote + QStringLiteral("»");
          if (!e.text.isEmpty()) text += QStringLiteral(" — ") + e.text;
          // Only the exact word "against" counts against the claim; any other side, an empty one
          // included, is shown as for it.
          const bool against = e.side == u"against";
          tile->body()->addWidget(
              wrapupLine(WrapupLineSpec{against ? AppIconKind::removeCircle : AppIconKind::addCircle,
                                        text,
                                        against ? pick(fa, "against", u"علیه") : pick(fa, "for", u"له"),
                                        &OrvaneColors::ink,
                                        {}}));
        } else {
          tile->body()->addWidget(wrapupLine(WrapupLineSpec{AppIconKind::medicalInformation,
                                                            e.text,
                                                            pick(fa, "medical knowledge", u"دانش پزشکی"),
                                                            &OrvaneColors::inkSoft,
                                                            {}}));
        }
      }
      if (writable) {
        auto* chips = new QWidget;
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        const QList<std::pair<QString, QString>> feedback{
            {QStringLiteral("code:wrong"), pick(fa, "This is wrong", u"اشتباه است")},
            {QStringLiteral("code:missing"), pick(fa, "Something is missing", u"چیزی کم است")}};
        for (const std::pair<QString, QString>& choice : feedback) {
          const QString code = choice.first;
          const QString label = choice.second;
          auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, label, [this, path, code, label, fa] {
            QPointer<AssistPage> self(this);
            // The coroutine lambda captures nothing and takes its values as parameters on purpose.
            // The lambda object is gone when this statement ends, and captures would go with it,
            // while parameters are copied into the coroutine's frame and last through the prompt.
            startDetached(
                [](QPointer<AssistPage> self, AssistPath path, QString code, QString label, bool fa) -> QCoro::Task<> {
                  PromptOptions options;
                  options.action = pick(fa, "Send", u"ارسال");
                  options.hint = pick(fa, "Why? (optional)", u"چرا؟ (اختیاری)");
                  options.limit = 1500;
                  options.maxLines = 6;
                  const std::optional<QString> why = co_await promptText(self, self->promptDeps(), label, options);
                  // No value means the prompt was dismissed and nothing is sent. An empty text is
                  // a valid answer, since the reason is optional.
                  if (!self || !why || !self->cubit_) co_return;
                  co_await self->cubit_->pathFeedback(path, code, label, *why);
                }(self, path, code, label, fa),
                kPageTag, QStringLiteral("path feedback"));
          });
          chip->setObjectName(QStringLiteral("assistPath:") + path.id + u':' + code);
          row->addWidget(chip);
        }
        row->addStretch(1);
        tile->body()->addWidget(chips);
      }
      reasoning->body()->addWidget(tile);
    }
    column->addWidget(reasoning);
  }

  for (const AssistRequest& request : session.shown()) {
    if (request.problem != ref) continue;
    // Looked up by the request's id, so a card that was already there comes back with its typed
    // text. The signals are connected only when a card is made; connecting on each pass would send
    // one tap several times.
    AssistRequestCard* card = cards_.value(request.id);
    if (!card) {
      card = new AssistRequestCard(deps_.dictation, state.record->id, state.record->patientId);
      card->setObjectName(QStringLiteral("assistRequest:") + request.id);
      // Three ways out of one signal. A code goes to code(), which may prompt first. A choice
      // without a key hands its label over as free words. A choice with a key is saved as a tap
      // under that key. The request comes with the signal, so the handler does not hold on to the
      // one the card was made for.
      connect(card, &AssistRequestCard::chose, this, [this](AssistRequest r, QString key, QString label, bool isCode) {
        if (!cubit_) return;
        if (isCode)
          startDetached(code(std::move(r), std::move(key), std::move(label)), kPageTag, QStringLiteral("code"));
        else if (key.isEmpty())
          startDetached(cubit_->answer(std::move(r), {}, {}, std::move(label)), kPageTag, QStringLiteral("words"));
        else
          startDetached(cubit_->answer(std::move(r), std::move(key), std::move(label)), kPageTag,
                        QStringLiteral("tap"));
      });
      connect(card, &AssistRequestCard::sent, this, [this](AssistRequest r, QString text) {
        if (cubit_)
          startDetached(cubit_->answer(std::move(r), {}, {}, std::move(text)), kPageTag, QStringLiteral("send"));
      });
      cards_.insert(request.id, card);
    }
    // Set on reused cards as well, since the request, the write right or the language may have
    // changed. Two languages are passed: that of the page, and that of the exchange lines, which
    // follows the facts.
    card->setRequest(request, session, state.facts.get(), state.hidden, writable, fa, state.fa());
    auto* frame = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    frame->setChild(card);
    column->addWidget(frame);
    // Taking a widget out of its parent hides it, so a card carried over from the last pass has to
    // be shown again.
    card->show();
    placed_.insert(request.id);
  }
  return block;
}

// The prompts get only the dictation; the other members of the struct keep their defaults.
WrapupScreenDeps AssistPage::promptDeps() const {
  WrapupScreenDeps deps;
  deps.dictation = deps_.dictation;
  return deps;
}

// Carries out a coded choice: some codes ask for words first, and the cubit does the writing. The
// request is a copy owned by this coroutine, so it outlives the card that sent it. After a prompt
// the page and the cubit are tested again, because either may have gone while it was open.
QCoro::Task<> AssistPage::code(AssistRequest request, QString code, QString label) {
  QPointer<AssistPage> self(this);
  const bool fa = OrvaneThemeX::of(this)->persian();
  auto words = [&](QString title, QString initial) -> QCoro::Task<std::optional<QString>> {
    PromptOptions options;
    options.action = pick(fa, "Send", u"ارسال");
    options.initial = std::move(initial);
    options.limit = 1500;
    options.maxLines = 6;
    return promptText(this, promptDeps(), std::move(title), options);
  };
  if (code == u"code:ask_next") {
    // The prompt starts with the request's own words, so they can be sent as they are or reworded.
    // Dismissing it or leaving it blank writes nothing.
    const std::optional<QString> text =
        co_await words(pick(fa, "Ask this next time", u"این را دفعهٔ بعد بپرس"), request.text);
    if (!self || !cubit_ || !text || text->trimmed().isEmpty()) co_return;
    co_await cubit_->askNext(std::move(request), *text, label);
  } else if (code == u"code:later_result") {
    // Put together before the call, because the request is moved into it. A request "Pulp test of
    // 26" gives the follow-up note "The result comes later: Pulp test of 26".
    const QString note = pick(fa, "The result comes later", u"جوابش بعداً می‌آید") +
                         QStringLiteral(": ") + request.text;
    co_await cubit_->laterResult(std::move(request), label, note);
  } else if (code == u"code:confirm") {
    co_await cubit_->reviewInterviewRow(std::move(request), true, label);
  } else if (code == u"code:correct") {
    // Unlike the question above, a correction starts empty, and a blank one is dropped here as it
    // is in the cubit.
    const std::optional<QString> text = co_await words(pick(fa, "Correct it", u"اصلاح"), QString());
    if (!self || !cubit_ || !text || text->trimmed().isEmpty()) co_return;
    co_await cubit_->reviewInterviewRow(std::move(request), false, label, *text);
  } else {
    // The remaining codes, such as "code:done" or "code:not_needed", need no words and no second
    // store, so the label alone becomes the line.
    co_await cubit_->answer(std::move(request), code, label);
  }
}

}  // namespace qiv
