/*
 * Shows one patient's clinical problems, standing facts and visit records, and rebuilds its body
 * from stored state whenever something changes. Store watches drive it: a change of records starts
 * an asynchronous reload of entries and draft digests, while a change of problems or of the
 * patient's name renders straight from what is held. Every path ends in render(), which shows a
 * spinner until the first reload has been applied. The coroutines hold a guarded pointer to the
 * page and test it after waiting, since the page can be closed meanwhile. Changing a status writes
 * nothing here; it opens a record between visits that carries the change.
 */
#include "presentation/features/visit_wrapup/pages/patient_records_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "core/utils/value_watch.h"
#include "domain/alerts/alert_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/entities/patient.h"
#include "domain/patients/patient_repository.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_texts.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

const QString kRecordsTag = QStringLiteral("VisitWrapup");
constexpr int kRecordsWidth = 680;
// Shared by reload(), which reads entries for this many signed records, and patientRecordsView(),
// which looks at the same number. Raising it in one place alone would gain nothing, because
// records without read entries are skipped.
constexpr qsizetype kSignedRead = 30;
// Applies to each list separately: up to six factors and up to six medical changes.
constexpr qsizetype kFactsShown = 6;
// 365 days of 86,400 seconds; a leap day is not counted.
constexpr qint64 kMedicalChangeSeconds = 31'536'000;

// Records of the same moment fall back to ascending id, so their order does not depend on how the
// store returned them and rows do not swap places between renders.
bool newestFirst(const VisitRecord& a, const VisitRecord& b) {
  if (a.occurredAt != b.occurredAt) return a.occurredAt.isAfter(b.occurredAt);
  return a.id < b.id;
}

// Drafts and deleted records are dropped before sorting, so callers that take the first
// kSignedRead items get that many usable records, if there are so many.
QList<VisitRecord> signedNewestFirst(const QList<VisitRecord>& records) {
  QList<VisitRecord> out;
  for (const VisitRecord& r : records)
    if (r.isSigned() && !r.deleted) out << r;
  std::stable_sort(out.begin(), out.end(), newestFirst);
  return out;
}

// Callers walk the records from the newest, so the texts that fill the list first are the most
// recent ones and later ones are dropped once it is full. Blank text is ignored. Duplicates are
// matched exactly, without trimming: the same words with a trailing space count as another text.
void addOnce(QStringList& into, const QString& text) {
  if (into.size() < kFactsShown && !text.trimmed().isEmpty() && !into.contains(text)) into << text;
}

QString problemTitle(const ClinicalProblem& p, bool fa) {
  return p.title.trimmed().isEmpty() ? pick(fa, "Problem", u"مسئله") : p.title;
}

QWidget* heading(const QString& text, const char* name) {
  auto* label = new ThemedLabel(text, &OrvaneText::title, &OrvaneColors::ink);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Works from its arguments alone, with the time passed in, so the same input gives the same view.
// A signed record missing from entriesByRecord adds no facts but is still listed. The two fact
// lists draw on signed records, while the listed records include drafts and have no limit.
PatientRecordsView patientRecordsView(const QList<VisitRecord>& records,
                                      const QHash<QString, QList<ClinicalEntry>>& entriesByRecord,
                                      const DateTime& now) {
  PatientRecordsView view;
  // The later comparison is strict: a visit exactly 365 days before now no longer counts as a
  // recent change, one a second younger does.
  const DateTime yearAgo = now.subtract(std::chrono::seconds(kMedicalChangeSeconds));
  const QList<VisitRecord> signedOnes = signedNewestFirst(records).mid(0, kSignedRead);
  for (const VisitRecord& r : signedOnes) {
    const auto entries = entriesByRecord.constFind(r.id);
    if (entries == entriesByRecord.cend()) continue;
    for (const ClinicalEntry& row : keptRows(*entries)) {
      if (row.kind == u"patient_factor") addOnce(view.factors, row.text);
      // A history row needs a non-empty attr as well as a recent visit; without one it is passed
      // over. Factors have no age limit beyond the number of records read.
      if (row.kind == u"history" && !row.attr.isEmpty() && r.occurredAt.isAfter(yearAgo))
        addOnce(view.medicalChanges, row.text);
    }
  }
  for (const VisitRecord& r : records)
    if (!r.deleted) view.listed << r;
  std::stable_sort(view.listed.begin(), view.listed.end(), newestFirst);
  return view;
}

// Joins the visit time, the between-visits mark, the outcome when set, and last the status.
// Lateness is mentioned for signed records only: a draft flagged late still reads just as a draft.
QString recordTileTitle(const VisitRecord& record, bool fa) {
  const MoneyContext words(fa);
  QString status;
  if (!record.isSigned()) status = pick(fa, "Draft", u"پیش‌نویس");
  else if (record.late) status = pick(fa, "Signed", u"امضاشده") + words.sep() + pick(fa, "Late entry", u"ثبت دیرهنگام");
  else status = pick(fa, "Signed", u"امضاشده");
  QStringList parts{AppDate::formatAtFor(record.occurredAt, fa)};
  if (record.kind == VisitRecordKind::between) parts << pick(fa, "Between visits", u"بین دو ویزیت");
  if (record.outcome) parts << outcomeLabel(*record.outcome, fa);
  parts << status;
  return parts.join(words.sep());
}

// A signed record uses its own stored digest, or its summary when that is blank, and ignores the
// digest argument. A draft uses the digest worked out in reload(), or its summary, and is marked
// as not confirmed so it cannot be taken for signed content. With no text at all the result is
// empty, without the mark, and the row then gets no subtitle.
QString recordTileSummary(const VisitRecord& record, const std::optional<VisitDigest>& digest, bool fa) {
  if (record.isSigned()) return record.digest.trimmed().isEmpty() ? record.summary : record.digest.trimmed();
  const QString text = digest && !digest->isEmpty() ? digest->text : record.summary;
  if (text.trimmed().isEmpty()) return {};
  return pick(fa, "Not confirmed", u"تأییدنشده") + MoneyContext(fa).sep() + text;
}

PatientRecordsPage::PatientRecordsPage(PatientRecordsPageDeps deps, QString patientId, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      patientId_(std::move(patientId)),
      renderSoon_(this, [this] { render(); }) {
  setObjectName(QStringLiteral("patientRecordsPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, column, QStringLiteral("/patients/") + patientId_);
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("patientRecords:back"));
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setElided(true);
  bar.row->insertWidget(1, title_, 1);
  between_ = new IconButton(
      AppIconKind::add,
      [this] {
        if (deps_.openBetweenVisits)
          startDetached(deps_.openBetweenVisits(this, patientId_, BetweenVisits{}), kRecordsTag,
                        QStringLiteral("record between visits"));
      },
      QString());
  between_->setObjectName(QStringLiteral("patientRecords:between"));
  // Hidden until checkWrite() has confirmed the right to write; render() then decides its
  // visibility.
  between_->hide();
  bar.row->addWidget(between_);

  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  // scroller_ is null up to this call, which fills it in, so it has to come before the scroller is
  // added to the stack.
  column_ = centredScrollColumn(scroller_, kRecordsWidth);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(scroller_);
  column->addLayout(stack_, 1);

  // Watch errors are ignored: the page keeps what it last had.
  if (deps_.wrapups) {
    recordWatch_ = deps_.wrapups->watchRecordsForPatient(patientId_);
    connect(recordWatch_.get(), &ValueWatchBase::updated, this, [this] {
      // The records are not rendered yet: their entries and digests must be read first, and
      // reload() renders once all of it is there.
      records_ = *recordWatch_->value();
      startDetached(reload(), kRecordsTag, QStringLiteral("read the patient's records"));
    });
    problemWatch_ = deps_.wrapups->watchProblems(patientId_);
    connect(problemWatch_.get(), &ValueWatchBase::updated, this, [this] {
      // Problems need no further reading, so they are drawn at once. If they arrive before the
      // first reload is applied, render() stops at the spinner and they are picked up later from
      // problems_.
      problems_ = *problemWatch_->value();
      render();
    });
  }
  if (deps_.patients) {
    patientWatch_ = deps_.patients->watchPatientById(patientId_);
    connect(patientWatch_.get(), &ValueWatchBase::updated, this, [this] {
      const std::optional<Patient>& patient = *patientWatch_->value();
      // A patient who is not found leaves the name empty, and the title then names no one.
      patientName_ = patient ? patient->fullName().trimmed() : QString();
      render();
    });
  }
  // Puts the title, the back button and the spinner in place before any of the reads has finished.
  render();
  startDetached(checkWrite(), kRecordsTag, QStringLiteral("check the write right"));
}

PatientRecordsPage::~PatientRecordsPage() {
  recordWatch_.reset();
  problemWatch_.reset();
}

bool PatientRecordsPage::fa() const { return AppDate::isFa(this); }

bool PatientRecordsPage::event(QEvent* event) {
  // The cards take the theme's colours and the signers' names when made.
  if (event->type() == themeChangeEventType() || event->type() == StaffNamesScope::changeEventType())
    renderSoon_.request();
  return QWidget::event(event);
}

// Labels pick their language when they are built, so a language or direction change needs a whole
// new body, queued for after the event has gone round.
void PatientRecordsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    renderSoon_.request();
}

QCoro::Task<> PatientRecordsPage::checkWrite() {
  if (!deps_.writeBlocker) co_return;
  QPointer<PatientRecordsPage> self(this);
  // Starts as refused, so a check that throws leaves the page without its writing controls. A
  // blocker that returns an exception means no, an empty result means yes.
  bool may = false;
  try {
    may = !(co_await deps_.writeBlocker(patientId_)).has_value();
  } catch (...) {
    AppLogger::failure(kRecordsTag, QStringLiteral("write right unread"), std::current_exception());
  }
  if (!self) co_return;
  mayWrite_ = may;
  render();
}

// Reads into local containers and applies them in one go at the end, so a render in between sees
// the previous complete state and never half of a new one.
QCoro::Task<> PatientRecordsPage::reload() {
  QPointer<PatientRecordsPage> self(this);
  // Numbers this run. If updates start runs 1 and 2 and run 1 finishes last, it finds generation_
  // at 2 and drops its older result.
  const int generation = ++generation_;
  const bool isFa = fa();
  // Copied along with the pointers below, because records_ can be replaced while this coroutine
  // waits, and the page itself can be gone.
  const QList<VisitRecord> records = records_;
  VisitWrapupRepository* store = deps_.wrapups;
  VisitNoteRepository* notes = deps_.notes;
  QHash<QString, QList<ClinicalEntry>> entries;
  QHash<QString, VisitDigest> digests;
  try {
    const QList<VisitRecord> signedOnes = signedNewestFirst(records);
    // Only signed records put their entries into this map, so facts and problem cards do not draw
    // on the rows of a draft. Drafts contribute a digest instead.
    for (qsizetype i = 0; i < std::min(kSignedRead, signedOnes.size()); ++i) {
      entries.insert(signedOnes[i].id, co_await store->entriesFor(signedOnes[i].id));
      if (!self) co_return;
    }
    QList<VisitRecord> drafts;
    QList<QString> draftIds;
    for (const VisitRecord& r : records)
      if (!r.isSigned() && !r.deleted) {
        drafts << r;
        draftIds << r.id;
      }
    QList<VisitNote> draftNotes;
    // One call fetches the notes of all drafts; they are sorted out by recordId below. Entries and
    // runs are read draft by draft.
    if (notes && !draftIds.isEmpty()) draftNotes = co_await notes->notesForRecords(draftIds);
    if (!self) co_return;
    for (const VisitRecord& r : drafts) {
      const QList<ClinicalEntry> rows = co_await store->entriesFor(r.id);
      if (!self) co_return;
      const QList<VisitWrapupRun> runs = co_await store->runsFor(r.id);
      if (!self) co_return;
      QList<VisitNote> own;
      for (const VisitNote& n : draftNotes)
        if (n.recordId == r.id) own << n;
      digests.insert(r.id, visitDigest(isFa, own, r, rows, runs));
    }
  } catch (...) {
    // The page keeps what it had until a later change reads again.
    AppLogger::failure(kRecordsTag, QStringLiteral("patient's records unread"), std::current_exception());
    co_return;
  }
  // The page test comes first, as generation_ belongs to the page and cannot be read once it is
  // destroyed.
  if (!self || generation != generation_) co_return;
  entriesByRecord_ = std::move(entries);
  digests_ = std::move(digests);
  // Stays true from here on, so later reloads run behind the visible content instead of bringing
  // the spinner back.
  loaded_ = true;
  ++applied_;
  render();
  // Comes after the render so that what is noted is what the page has just shown. The local copy
  // still matches records_ here, because each replacement of records_ starts a newer run, which
  // the generation test above would have noticed.
  for (const VisitRecord& r : records)
    if (!r.deleted) signedShown_.see(r.id, visitSignedAs(r));
  tellVisitSignatureNotKept(this, signedShown_.endPass(), isFa);
}

// Asks for a reason, then opens a record between visits with a sentence about the change and a
// draft of the problem in its new status. A cancelled or blank reason ends it with nothing opened.
// The problem is taken by value, since the card it came from may be rebuilt while the prompt is
// open.
QCoro::Task<> PatientRecordsPage::changeStatus(ClinicalProblem problem, ProblemStatus status) {
  QPointer<PatientRecordsPage> self(this);
  const bool isFa = fa();
  PromptOptions options;
  options.patientId = patientId_;
  // The target includes the problem's id, which keeps the prompts for two problems of one patient
  // apart.
  options.target = QStringLiteral("wrapup.status:") + AlertReceipt::receiptId(problem.id, patientId_);
  const std::optional<QString> reason =
      co_await promptText(this, deps_.screen, pick(isFa, "Why? (one line)", u"چرا؟ (یک خط)"), options);
  if (!self || !reason || reason->trimmed().isEmpty()) co_return;
  const QString title = problemTitle(problem, isFa);
  const QString label = problemStatusLabel(status, isFa);
  const QString narrative = isFa ? QStringLiteral("وضعیت «") + title + QStringLiteral("» به ") + label +
                                       QStringLiteral(" تغییر کرد: ") + reason->trimmed()
                                 : QStringLiteral("Status of «") + title + QStringLiteral("» changed to ") + label +
                                       QStringLiteral(": ") + reason->trimmed();
  DraftProblem draft;
  // Both fields carry the existing problem's id, which ties the draft to that problem rather than
  // to a new one.
  draft.id = problem.id;
  draft.match = problem.id;
  // The stored title, even when blank: the fallback word used in the sentence above is for reading
  // and must not become the problem's name.
  draft.title = problem.title;
  draft.status = status;
  draft.subject = problem.subject;
  draft.edited = true;
  if (deps_.openBetweenVisits)
    co_await deps_.openBetweenVisits(this, patientId_, BetweenVisits{narrative, {draft}, {}});
}

// Relies on the object name that render() gives each row. The search covers the current body, so
// rows of a replaced body awaiting deletion are not found.
QWidget* PatientRecordsPage::recordRow(const QString& recordId) const {
  return body_ ? body_->findChild<QWidget*>(QStringLiteral("patientRecords:record:") + recordId) : nullptr;
}

QString PatientRecordsPage::title() const { return title_->text(); }

QStringList PatientRecordsPage::shownTexts() const {
  QStringList out;
  if (!body_) return out;
  for (QWidget* w : body_->findChildren<QWidget*>()) {
    // Visibility is tested relative to the body, so the texts are found even while the page itself
    // is not on screen.
    if (!w->isVisibleTo(body_)) continue;
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) out << label->text();
    else if (auto* text = qobject_cast<DirectedText*>(w); text && !text->text().isEmpty()) out << text->text();
  }
  return out;
}

// Refreshes the bar first, then rebuilds the whole body. The bar comes before the loaded_ test so
// that the title, the language and the add button are right even while the spinner shows.
void PatientRecordsPage::render() {
  const bool isFa = fa();
  const MoneyContext words(isFa);
  back_->setText(pick(isFa, u"Back", u"بازگشت"));
  // Whose problems they are, as every page of one patient says.
  const QString pageTitle = pick(isFa, "Clinical problems", u"مسئله‌های بالینی");
  title_->setText(patientName_.isEmpty() ? pageTitle
                                         : pageTitle + QStringLiteral(" · ") + nameInSentence(patientName_));
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, patientName_);
  setWindowTitle(titleNaming(pageTitle, patientName_));
  between_->setTip(pick(isFa, "Record between visits", u"ثبت بین دو ویزیت"));
  between_->setVisible(mayWrite_);
  if (!loaded_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  stack_->setCurrentWidget(scroller_);
  // Nothing here is typed into: the body is made again from the state.
  if (body_) {
    // The call may come from a signal or event of a widget inside the old body, so that body is
    // deleted later, not here. Hiding it at once takes it out of the layout, so old and new
    // content do not show together.
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(column_);
  columnLayout_->addWidget(body_);
  auto* v = new QVBoxLayout(body_);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(8);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const PatientRecordsView view =
      patientRecordsView(records_, entriesByRecord_, deps_.now ? deps_.now() : DateTime::now());
  const auto line = [&](AppIconKind icon, const QString& text) {
    v->addWidget(wrapupLine(WrapupLineSpec{icon, text, {}, &OrvaneColors::inkSoft, {}}));
  };
  if (!view.factors.isEmpty()) {
    v->addWidget(heading(pick(isFa, "About the patient", u"ویژگی‌های بیمار"), "patientRecords:factors"));
    for (const QString& f : view.factors) line(AppIconKind::person, f);
  }
  if (!view.medicalChanges.isEmpty()) {
    v->addWidget(heading(pick(isFa, "Recent medical changes", u"تغییرهای پزشکی تازه"), "patientRecords:medical"));
    for (const QString& c : view.medicalChanges) line(AppIconKind::medicalInformation, c);
  }

  // The handover sees entries of the newest signed records only, up to kSignedRead, because that
  // is all reload() fetched.
  const QList<HandoverProblem> handover = buildHandover(problems_, records_, entriesByRecord_);
  // Needs both the right to write and the right to sign; without a maySign function the answer is
  // no. It is asked anew at each render, so a change of that right shows at the next one.
  const bool mayChange = mayWrite_ && deps_.maySign && deps_.maySign();
  if (handover.isEmpty()) {
    auto* none = new ThemedLabel(pick(isFa, "No clinical problems recorded yet.", u"هنوز مسئلهٔ بالینی ثبت نشده."),
                                 &OrvaneText::body, &OrvaneColors::inkMuted);
    none->setWordWrap(true);
    v->addWidget(none);
  }
  for (const HandoverProblem& h : handover) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("patientRecords:problem:") + h.problem.id);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(card->objectName(), colors.surface.name(), colors.lineSoft.name()));
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(14, 10, 14, 12);
    cv->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* name = new ThemedLabel(problemTitle(h.problem, isFa), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    name->setWordWrap(true);
    // A title in Latin letters stays on the reading side of a Persian screen.
    name->setAlignment((isFa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    top->addWidget(name, 1);
    top->addWidget(new StatusChip(problemStatusLabel(h.problem.status, isFa), colors.brand));
    if (mayChange) {
      QPointer<PatientRecordsPage> self(this);
      auto* menuButton = new IconButton(AppIconKind::moreVert, {}, pick(isFa, "Change status", u"تغییر وضعیت"));
      menuButton->setObjectName(QStringLiteral("patientRecords:status:") + h.problem.id);
      // Owned by its button and so deleted with the card at the next rebuild.
      auto* menu = new QMenu(menuButton);
      for (ProblemStatus s : {ProblemStatus::active, ProblemStatus::monitoring, ProblemStatus::resolved}) {
        // The present status is not offered: an active problem can be set to monitoring or
        // resolved.
        if (s == h.problem.status) continue;
        QAction* item = menu->addAction(problemStatusLabel(s, isFa));
        item->setData(int(s));
        // The problem is copied into the handler, because h belongs to a list that is gone when
        // render() returns.
        connect(item, &QAction::triggered, this, [this, problem = h.problem, s] {
          startDetached(changeStatus(problem, s), kRecordsTag, QStringLiteral("change a problem's status"));
        });
      }
      connect(menuButton, &QAbstractButton::clicked, menu,
              [menu, menuButton] { menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });
      top->addWidget(menuButton);
    }
    cv->addLayout(top);
    for (const HandoverVisit& visit : h.visits) {
      // The line reads day, signer, outcome, then what was said, with missing parts left out along
      // with their separators. The day is the clinic's own for that moment, taken through
      // ClinicClock.
      QStringList parts{AppDate::formatFor(ClinicClock::dayOf(visit.date), isFa)};
      if (visit.signedBy)
        if (const std::optional<QString> who = StaffByContext::staffName(this, visit.signedBy)) parts << *who;
      if (visit.outcome) parts << outcomeLabel(*visit.outcome, isFa);
      const QString said = visit.digest.trimmed().isEmpty() ? visit.summary : visit.digest;
      if (!said.trimmed().isEmpty()) parts << said;
      cv->addWidget(wrapupLine(WrapupLineSpec{AppIconKind::eventAvailable,
                                              parts.join(isFa ? QStringLiteral("، ") : QStringLiteral(" · ")),
                                              {},
                                              &OrvaneColors::inkSoft,
                                              {}}));
    }
    // The arrow points the way the text is read, left in Persian and right otherwise.
    if (!h.nextStep.trimmed().isEmpty())
      cv->addWidget(wrapupLine(WrapupLineSpec{isFa ? AppIconKind::chevronLeft : AppIconKind::chevronRight,
                                              pick(isFa, "Next step", u"قدم بعد") + QStringLiteral(": ") + h.nextStep,
                                              {},
                                              &OrvaneColors::ink,
                                              {}}));
    for (const QString& open : h.stillOpen)
      cv->addWidget(wrapupLine(WrapupLineSpec{AppIconKind::timeLapse,
                                              pick(isFa, "Still open", u"باز") + QStringLiteral(": ") + open,
                                              {},
                                              &OrvaneColors::inkSoft,
                                              {}}));
    if (!h.decisions.isEmpty()) {
      cv->addWidget(new ThemedLabel(pick(isFa, "Decisions and incidents", u"تصمیم‌ها و رویدادها"),
                                    &OrvaneText::small, &OrvaneColors::inkMuted));
      for (const QString& d : h.decisions)
        cv->addWidget(wrapupLine(WrapupLineSpec{AppIconKind::flag, d, {}, &OrvaneColors::inkSoft, {}}));
    }
    v->addWidget(card);
  }

  v->addSpacing(8);
  v->addWidget(heading(pick(isFa, "Visit records", u"پرونده‌های ویزیت"), "patientRecords:records"));
  if (view.listed.isEmpty()) {
    auto* none = new ThemedLabel(pick(isFa, "No visit records yet.", u"هنوز پرونده‌ای ثبت نشده."),
                                 &OrvaneText::body, &OrvaneColors::inkMuted);
    v->addWidget(none);
  }
  for (const VisitRecord& r : view.listed) {
    auto* row = new ListRow(recordTileTitle(r, isFa));
    row->setObjectName(QStringLiteral("patientRecords:record:") + r.id);
    row->setTitleMaxLines(2);
    // Digests are held for drafts alone, so a signed record finds none here and
    // recordTileSummary() falls to its stored text.
    const auto digest = digests_.constFind(r.id);
    const QString summary =
        recordTileSummary(r, digest == digests_.cend() ? std::nullopt : std::optional(*digest), isFa);
    if (!summary.isEmpty()) {
      auto* said = new DirectedText(summary);
      said->setLayoutDirectionOverride(true);
      said->setMaxLines(4);
      said->setElide(true);
      said->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::small), colors.inkSoft);
      row->setSubtitleWidget(said);
    }
    row->setLeading(new ThemedIcon(r.isSigned() ? AppIconKind::checkCircle : AppIconKind::edit, 24,
                                   r.isSigned() ? &OrvaneColors::upInk : &OrvaneColors::warnDeep));
    row->setTappable(true);
    // Ids are captured by value since the view is local to this render. For patient p1 and record
    // r7 the route is /patients/p1/wrapup/r7; without a router around the page, a tap does
    // nothing.
    connect(row, &ListRow::tapped, this, [this, patientId = r.patientId, id = r.id] {
      if (Router* router = RouterView::of(this))
        startDetached(router->push(QStringLiteral("/patients/") + patientId + QStringLiteral("/wrapup/") + id),
                      kRecordsTag, QStringLiteral("open a record"));
    });
    v->addWidget(row);
  }
  // Takes up the spare height, so a short list stays at the top instead of being spread out.
  v->addStretch(1);
}

}  // namespace qiv
