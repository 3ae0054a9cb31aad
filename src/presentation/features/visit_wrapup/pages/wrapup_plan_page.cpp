/*
 * Draws the plan page of a visit wrap-up: warnings, changes to bring into the record, next steps,
 * questions, care lines, recall, digest and the signing block. The caller hands a state to
 * setState, which stores the rights and language in members, compares a signature of the state
 * with the last one and, when it differs, has build throw the content widget away and make a new
 * one. Handlers start detached tasks on the shared cubit rather than editing the widgets, so a
 * change shows once a new state comes in. The free functions at the top turn codes, counts and
 * items into the wording and routes the page uses.
 */
#include "presentation/features/visit_wrapup/pages/wrapup_plan_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_clock.h"
#include "data/wrapup/visit_wrapup_signer.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/care_templates.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_texts.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_tile.h"
#include "presentation/features/visit_wrapup/elements/wrapup_sheet_pdf.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <algorithm>

namespace qiv {

namespace {

const QString kPlanTag = QStringLiteral("WrapupPlan");

// Picks the rows of one section in display order. A deleted row stays in the list when it was also
// edited, so callers that count rows have to test `deleted` themselves, as the question and
// template counts in build do.
QList<ClinicalEntry> block(const VisitWrapupState& state, EntrySection section) {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& row : state.rows)
    if (row.section == section && (!row.deleted || row.edited)) out << row;
  // Stable, so rows that wrapupBlockOrder ranks equal keep their order from the state and do not
  // swap places between rebuilds.
  std::stable_sort(out.begin(), out.end(), wrapupBlockOrder);
  return out;
}

QString number(qsizetype n, bool fa) { return fa ? faDigits(QString::number(n)) : QString::number(n); }

// Titles the folded template lines by `n`, the count of standing lines and not of tiles. One gives
// "From the clinic's template · 1 line", three give "From the clinic's templates · 3 lines", and
// zero takes the plural form too. Persian needs no branch because its noun stays the same after a
// number.
QString templateCareTitle(qsizetype n, bool fa) {
  if (fa) return QStringLiteral("از قالب مطب، ") + number(n, true) + QStringLiteral(" خط");
  if (n == 1) return QStringLiteral("From the clinic's template · 1 line");
  return QStringLiteral("From the clinic's templates · ") + number(n, false) + QStringLiteral(" lines");
}

// Makes a tick box without a parent; the layout it is added to takes it over.
QCheckBox* checkLine(const QString& text, bool checked, bool enabled, std::function<void(bool)> changed) {
  auto* box = new QCheckBox(text);
  box->setChecked(checked);
  box->setEnabled(enabled);
  // Connected after setChecked, so setting the first value does not call `changed`. In the other
  // order, each rebuild that draws a ticked box would send that tick back to the cubit as if the
  // user had made it.
  QObject::connect(box, &QCheckBox::toggled, box, [changed = std::move(changed)](bool on) { changed(on); });
  return box;
}

}  // namespace

// Words the button for one warning choice. Whatever is not listed falls through to "Add a next
// step", which is how `add_step` gets its label; a new code therefore needs its own branch, or its
// button will read as that one.
QString warningActionLabel(const QString& code, bool fa) {
  if (code == u"done") return pick(fa, "Done", u"انجام شد");
  if (code == u"started") return pick(fa, "Started", u"شروع شد");
  if (code == u"not_done") return pick(fa, "Not done", u"انجام نشد");
  if (code == u"site_confirmed") return pick(fa, "Site confirmed by examination", u"محل با معاینه تأیید شد");
  if (code == u"check_also") return pick(fa, "Check the other side too", u"سمت دیگر هم بررسی شود");
  if (code == u"told") return pick(fa, "The patient was told", u"به بیمار گفته شد");
  return pick(fa, "Add a next step", u"افزودن قدم بعد");
}

// Builds the route on which a warning can be put right, for example "/patients/p7/chart" for
// patient "p7" and the chart target. Empty when the warning has no fix target, and openWarningFix
// then goes nowhere.
std::optional<QString> warningFixLocation(const WrapupWarning& warning, const QString& patientId) {
  const std::optional<WarningFix> fix = warningFixTarget(warning);
  if (!fix) return std::nullopt;
  const QString base = QStringLiteral("/patients/") + patientId;
  switch (*fix) {
    case WarningFix::prescriptions: return base + QStringLiteral("/prescriptions");
    case WarningFix::chart: return base + QStringLiteral("/chart");
    case WarningFix::intake: return base + QStringLiteral("/intake");
  }
  return std::nullopt;
}

// Describes a sync item in up to two parts: the tooth for a plan item that has one, and the fee
// for an item that completes or adds completed work. A fee of zero reads "No fee set" instead of
// an amount, while a missing fee adds no part at all. The caller leaves the line out when the
// result is empty.
QString syncDetailLine(const SyncItem& item, bool fa) {
  QList<std::optional<QString>> parts;
  if (item.target == SyncTarget::plan && item.tooth)
    parts << pick(fa, "Tooth", u"دندان") + u' ' + ClinicConfig::instance().tooth(item.tooth, fa);
  if ((item.op == SyncOp::complete || item.op == SyncOp::addCompleted) && item.fee)
    parts << (item.fee->isZero() ? pick(fa, "No fee set", u"تعرفه ثبت نشده")
                                 : ClinicConfig::instance().isolatedMoney(fa, item.fee->toReal()));
  return joinParts(parts, fa);
}

// Sums up what the signature will do, from counts the caller has already worked out. With 2
// changes, 4 questions and 3 suggestions the English text starts "On signing: 2 changes to the
// record · a SOAP note · 4 questions for the next interview · 3 unconfirmed suggestions set
// aside".
QString wrapupSignSummary(int ticked, int asks, int proposed, const QString& outcome, bool fa) {
  if (fa)
    // Isolated, the note's Latin name does not carry the comma and the next
    // count into its own left-to-right run.
    return QStringLiteral("با امضا: ") + number(ticked, true) + QStringLiteral(" تغییر در پرونده، یادداشت ") +
           isolatedText(u"SOAP") + QStringLiteral("، ") + number(asks, true) +
           QStringLiteral(" پرسش برای مصاحبهٔ بعد، ") + number(proposed, true) +
           QStringLiteral(" پیشنهاد تأییدنشده کنار می‌رود؛ نتیجهٔ ویزیت: ") +
           outcome + QStringLiteral(". بعد از امضا، تغییر فقط با متمم.");
  // The outcome is filled in last because each arg() call searches the whole string for the next
  // placeholder; a percent sign followed by a digit in the outcome's text would otherwise be taken
  // for one.
  return QStringLiteral(
             "On signing: %1 changes to the record · a SOAP note · %2 questions for the next interview · "
             "%3 unconfirmed suggestions set aside · outcome: %4. After signing, changes only through an "
             "addendum.")
      .arg(ticked)
      .arg(asks)
      .arg(proposed)
      .arg(outcome);
}

WrapupPlanPage::WrapupPlanPage(WrapupScreenDeps deps, std::function<void()> onSign, QWidget* parent)
    : QScrollArea(parent), deps_(std::move(deps)), onSign_(std::move(onSign)) {
  setObjectName(QStringLiteral("wrapupPlanPage"));
  column_ = centreScrollColumn(this, 680, QMargins(16, 12, 16, 120));
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(0, 0, 0, 0);
  columnLayout_->setSpacing(8);
  stale_ = new WrapupStaleBanner(deps_.cubit, column_);
  columnLayout_->addWidget(stale_);
  // The stretch has to stay the last item: it takes up the spare height, so short content keeps to
  // the top. The header and the content are both inserted in front of it.
  columnLayout_->addStretch(1);
}

// Puts the header above the stale banner and moves it under this page's column. It sits beside the
// content widget and not in it, so a rebuild leaves it alone. The insert shifts the banner from
// index 0 to 1, which is why build looks the banner up instead of using a fixed position.
void WrapupPlanPage::setHeader(QWidget* header) {
  header->setParent(column_);
  columnLayout_->insertWidget(0, header);
}

// Takes a new state and the member's rights. The members are set before anything is drawn, since
// build, warningTile and rowsSection read the lock, rights and language from them and not from
// parameters.
void WrapupPlanPage::setState(const VisitWrapupState& state, bool locked, bool canSign, bool canAmend) {
  // build dereferences both the record and the facts without a test, so this is the guard it
  // relies on. Until both are there the page keeps what it showed before, including the old
  // rights.
  if (!state.record || !state.facts) return;
  locked_ = locked;
  canSign_ = canSign;
  canAmend_ = canAmend;
  fa_ = OrvaneThemeX::of(this)->persian();
  // The banner is brought up to date ahead of the signature comparison, so it follows each state
  // even when the content below is kept.
  stale_->setState(state);
  stale_->setVisible(state.analysisStale() && state.aiOn && !locked);
  // A string of the values that decide whether the content must be remade. Something the content
  // draws from has to feed it, or a change to that alone leaves the old widgets standing. The
  // facts go in by address: a new facts object forces a rebuild even if its contents are equal,
  // and a change made inside the same object is not noticed. Missing stage, recall and outcome
  // count as -1.
  QString signature =
      QString::number(int(locked)) + QString::number(int(canSign)) + QString::number(int(canAmend)) +
      QString::number(int(fa_)) + QString::number(int(state.signing)) +
      QString::number(state.running ? int(*state.running) : -1) +
      QString::fromStdString(state.record->answers.toJson().dump()) + state.record->status +
      QString::number(int(state.record->nextInterviewMode)) + QString::number(int(state.record->postOpCheck)) +
      QString::number(state.record->recallMonths.value_or(-1)) +
      QString::number(state.outcome() ? int(*state.outcome()) : -1) + QString::number(quintptr(state.facts.get()));
  // The phrase and the author belong here because the list of lines covered by the signature
  // prints both; a row changed by another desk must redraw that list.
  for (const ClinicalEntry& row : state.rows)
    signature += row.id + row.text + row.status + row.progress + QString::number(int(row.deleted)) +
                 row.links.join(u',') + row.polarity + row.certainty + signedRowPhrase(row, fa_) +
                 row.createdBy.value_or(QString());
  for (const VisitNote& note : state.notes)
    signature += note.id + note.body + QString::number(int(note.deleted)) + note.createdBy.value_or(QString());
  for (const VisitWrapupRun& run : state.runs) signature += run.id + run.status;
  // An equal signature keeps the widgets, so an open menu, the focus or a half-used picker is not
  // destroyed by a state that changes nothing here.
  if (signature == signature_ && content_) return;
  signature_ = signature;
  build(state);
}

// Draws one warning in one of three looks. A settled one is green and shows the choice made; an
// open red one offers to fix the record or to continue with a reason; another open one gets a
// button for each code in its choices. When the page is locked an open warning keeps its text but
// has no buttons.
QWidget* WrapupPlanPage::warningTile(const WrapupWarning& warning, const VisitWrapupState& state) {
  const std::optional<WarningChoice> choice = state.record->answers.choiceFor(warning.id);
  const bool red = warning.level == WarningLevel::red;
  // For a warning that is not red any stored choice settles it; for a red one redSettled decides.
  const bool settled = red ? redSettled(choice) : choice.has_value();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("wrapupWarning:") + warning.id);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  QColor OrvaneColors::*tone = settled ? &OrvaneColors::doneInk : red ? &OrvaneColors::danger : &OrvaneColors::warnDeep;
  auto* text = new ThemedLabel(warning.text, &OrvaneText::bodyStrong, tone);
  text->setWordWrap(true);
  column->addWidget(text);
  if (!warning.source.isEmpty()) {
    auto* detail = new ThemedLabel(warning.source, &OrvaneText::small, &OrvaneColors::inkSoft);
    detail->setWordWrap(true);
    column->addWidget(detail);
  }
  if (settled) {
    QString chosen = pick(fa_, "Chosen", u"انتخاب شد");
    // The choice is read without a test, which holds because an unset choice leaves a lesser
    // warning open and redSettled must likewise answer false for it.
    if (!choice->reason.isEmpty()) chosen += QStringLiteral(": ") + choice->reason;
    auto* line = new ThemedLabel(chosen, &OrvaneText::small, tone);
    line->setObjectName(QStringLiteral("wrapupWarning:chosen"));
    column->addWidget(line);
  } else if (!locked_) {
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(buttons, 6, 6);
    if (red) {
      // Copied, as are the warnings in the handlers below: the buttons outlive this call, whereas
      // `state` is only borrowed for its duration.
      const QString patientId = state.record->patientId;
      auto* fix =
          new OrvaneButton(OrvaneButton::Variant::outlined,
                           pick(fa_, "Open the record and fix", u"باز کردن رکورد و اصلاح"), [this, warning, patientId] {
                             startDetached(openWarningFix(warning, patientId), kPlanTag, QStringLiteral("fix"));
                           });
      fix->setObjectName(QStringLiteral("wrapupWarning:fix"));
      wrap->addWidget(fix);
      // Created without an action, which is set afterwards, because the handler needs the button
      // itself as the menu's parent and as the point it opens from.
      auto* proceed = new OrvaneButton(OrvaneButton::Variant::text, pick(fa_, "Knowingly continue", u"آگاهانه ادامه"),
                                       {}, AppIconKind::chevronDown);
      proceed->setObjectName(QStringLiteral("wrapupWarning:proceed"));
      proceed->setAction([this, warning, proceed] {
        auto* menu = new QMenu(proceed);
        // popup() returns at once, so the menu must live on after the handler. It frees itself on
        // closing, and as a child of the button it also goes when a rebuild deletes the tile.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const QString& reason :
             {pick(fa_, "The allergy is unconfirmed", u"حساسیت تأییدنشده است"),
              pick(fa_, "Taken before without a problem", u"قبلاً بی‌مشکل مصرف کرده"),
              pick(fa_, "Agreed with the patient's physician", u"با متخصص معالج بیمار هماهنگ شد")}) {
          QAction* action = menu->addAction(reason);
          // The reason goes to the cubit as the wording on the menu, in the page's current
          // language, and not as a code.
          connect(action, &QAction::triggered, this, [this, warning, reason] {
            if (deps_.cubit)
              startDetached(deps_.cubit->chooseOnWarning(warning, reason), kPlanTag, QStringLiteral("go"));
          });
        }
        menu->popup(proceed->mapToGlobal(QPoint(0, proceed->height())));
      });
      wrap->addWidget(proceed);
    } else {
      for (const QString& code : warning.choices) {
        auto* action =
            new OrvaneButton(OrvaneButton::Variant::text, warningActionLabel(code, fa_), [this, warning, code] {
              // This code opens the dialog for a new next step, passing on the problem the warning
              // belongs to. The others are handed to the cubit as an action on the warning and
              // need no further input here.
              if (code == u"add_step")
                startDetached(addRowDialog(this, deps_, EntrySection::steps, warning.problemId), kPlanTag,
                              QStringLiteral("step"));
              else if (deps_.cubit)
                startDetached(deps_.cubit->warningAction(warning, code), kPlanTag, QStringLiteral("action"));
            });
        action->setObjectName(QStringLiteral("wrapupWarning:") + code);
        wrap->addWidget(action);
      }
    }
    column->addWidget(buttons);
  }
  auto* tile = new QWidget;
  auto* frame = new QVBoxLayout(tile);
  frame->setContentsMargins(12, 10, 12, 10);
  frame->addWidget(content);
  const QString border = settled ? QStringLiteral("#388E3C")
                         : red   ? QStringLiteral("#D32F2F")
                                 : QStringLiteral("#FF8F00");
  // The border rule is tied to this object name so that it does not spread to the labels and
  // buttons inside the tile, as a rule without a selector would. The warning's id is therefore on
  // the inner content widget.
  tile->setObjectName(QStringLiteral("wrapupWarningTile"));
  tile->setStyleSheet(QStringLiteral("#wrapupWarningTile { border: 1px solid %1; border-radius: 8px; }").arg(border));
  return tile;
}

// Opens the fix route and reloads the facts when the push has ended, so that the warnings can take
// in what was changed there. The parameters are taken by value because they have to survive the
// suspension.
QCoro::Task<> WrapupPlanPage::openWarningFix(WrapupWarning warning, QString patientId) {
  const std::optional<QString> location = warningFixLocation(warning, patientId);
  Router* router = RouterView::of(this);
  if (!location || !router) co_return;
  // Guarded before the wait: this page may be gone by the time the push ends, so nothing after it
  // touches `this`, and a cubit that was deleted or closed meanwhile is left alone.
  QPointer<VisitWrapupCubit> cubit(deps_.cubit);
  co_await router->push(*location);
  if (!cubit || cubit->isClosed()) co_return;
  co_await cubit->refreshFacts();
}

// Hands the care lines to the exporter as a PDF. The sheet is in the patient's language from the
// facts, and in the page's language only when there are no facts. The visit time falls back to the
// time the record was made for, occurredAt, and without a line to print nothing opens.
QCoro::Task<> WrapupPlanPage::presentCareSheet() {
  if (!deps_.cubit || !deps_.cubit->state().record) co_return;
  const VisitWrapupState& state = deps_.cubit->state();
  const DateTime time = state.time().value_or(state.record->occurredAt);
  const bool fa = state.facts ? state.facts->patientFa : fa_;
  const QList<CareSheetLine> lines = careSheetOf(state.rows, state.catalog, fa).lines;
  if (lines.isEmpty()) co_return;
  const QString name = state.facts ? state.facts->patientName : QString();
  // Without an exporter from the dependencies a plain one is made. The shared pointer stays in the
  // coroutine's frame, which keeps the exporter alive until present has finished.
  const std::shared_ptr<PdfExport> exporter = deps_.exporter ? deps_.exporter : std::make_shared<PdfExport>();
  // The builder owns copies of its inputs, so the sheet shows the visit as it stood at the press,
  // even if the state is replaced before the PDF is built.
  co_await exporter->present([time, fa, lines, name] { return buildWrapupSheetPdf(time, fa, lines, name); },
                             QStringLiteral("care-sheet"));
}

// Starts a note between visits that refers back to this one by its date. The patient and the
// wording are worked out before the wait, so a later state cannot change them.
QCoro::Task<> WrapupPlanPage::openBetweenVisits() {
  if (!deps_.openBetweenVisits || !deps_.cubit || !deps_.cubit->state().record) co_return;
  const VisitWrapupState& state = deps_.cubit->state();
  const QString patientId = state.record->patientId;
  const QString sourceNote = pick(fa_, "About the visit of ", u"دربارهٔ ویزیت ") +
                             AppDate::formatAt(this, state.time().value_or(state.record->occurredAt));
  QPointer<WrapupPlanPage> self(this);
  std::exception_ptr failure;
  try {
    co_await deps_.openBetweenVisits(this, patientId, sourceNote);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure is shown only while the page still exists, since the error needs a widget to appear
  // over; if the page has been closed the failure is dropped.
  if (failure && self) showAppError(self, failure);
}

// Lays out a section from top to bottom as its head, a tile for each row, the `extra` widget and
// the button for a new row. `extra` may be null; otherwise it comes without a parent and the
// card's layout takes it over. A locked page has no add button, and its tiles are told of the
// lock.
QWidget* WrapupPlanPage::rowsSection(const QString& title, EntrySection section, const QList<ClinicalEntry>& rows,
                                     const VisitWrapupState& state, QWidget* extra) {
  auto* card = new WrapupSection(title, true);
  auto* head = new WrapupRowsHead(deps_.cubit);
  head->setRows(rows, locked_);
  card->body()->addWidget(head);
  for (const ClinicalEntry& row : rows) {
    auto* tile = new WrapupRowTile(deps_);
    tile->setRow(row, state, locked_);
    card->body()->addWidget(tile);
  }
  if (extra) card->body()->addWidget(extra);
  if (!locked_) {
    auto* add = new OrvaneButton(
        OrvaneButton::Variant::text, pick(fa_, "Add a row", u"سطر تازه"),
        [this, section] { startDetached(addRowDialog(this, deps_, section), kPlanTag, QStringLiteral("add")); },
        AppIconKind::add);
    // The section's number is part of the name because this function serves more than one section
    // on the same page.
    add->setObjectName(QStringLiteral("wrapupPlan:add:%1").arg(int(section)));
    card->body()->addWidget(add, 0, Qt::AlignLeading);
  }
  return card;
}

// Remakes the whole content from the state. Call it through setState, which makes sure of the
// record and the facts and sets the members read here.
void WrapupPlanPage::build(const VisitWrapupState& state) {
  // The old tree goes at once, and deleting it also takes it out of the column layout. The sign
  // button was part of it, so its pointer is cleared too; a signed record makes no new one, and
  // the pointer would otherwise dangle.
  delete content_;
  sign_ = nullptr;
  content_ = new QWidget(column_);
  content_->setObjectName(QStringLiteral("wrapupPlan:content"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const VisitRecord& record = *state.record;
  const WrapupFacts& facts = *state.facts;
  VisitWrapupCubit* cubit = deps_.cubit;
  if (state.running == WrapupStage::plan) {
    auto* bar = new QProgressBar;
    // Equal limits make Qt show a moving busy bar, as the running stage gives no progress to
    // measure here.
    bar->setRange(0, 0);
    bar->setFixedHeight(3);
    bar->setTextVisible(false);
    column->addWidget(bar);
  }

  // Warnings.
  const QList<WrapupWarning> warnings = state.warnings();
  if (!warnings.isEmpty()) {
    auto* section = new WrapupSection(pick(fa_, "Warnings", u"هشدارها"), true);
    section->setObjectName(QStringLiteral("wrapupPlan:warnings"));
    for (const WrapupWarning& warning : warnings) section->body()->addWidget(warningTile(warning, state));
    column->addWidget(section);
  }

  // What signing writes elsewhere.
  const QList<SyncItem> items = cubit ? state.syncItems(SyncClock::now(), cubit->procedures()) : QList<SyncItem>{};
  // Without a cubit the list is empty, which is why the loop may use `cubit` without testing it.
  if (!items.isEmpty()) {
    auto* section = new WrapupSection(pick(fa_, "Bring the record in line", u"همسو کردن پرونده"), true);
    section->setObjectName(QStringLiteral("wrapupPlan:sync"));
    for (const SyncItem& item : items) {
      const bool on = syncTicked(item, record.answers);
      const QString key = item.id;
      // An item of the problem kind is listed but its box stays disabled even on an unlocked page;
      // the others can be switched until the page locks.
      auto* box = checkLine(item.text, on, !locked_ && item.op != SyncOp::problem, [this, key](bool value) {
        if (deps_.cubit) startDetached(deps_.cubit->setSyncTicked(key, value), kPlanTag, QStringLiteral("tick"));
      });
      box->setObjectName(QStringLiteral("wrapupSync:") + item.id);
      section->body()->addWidget(box);
      const QString detail = syncDetailLine(item, fa_);
      if (!detail.isEmpty())
        section->body()->addWidget(new ThemedLabel(detail, &OrvaneText::small, &OrvaneColors::inkSoft));
      if (item.op == SyncOp::addCompleted && item.rowId) {
        auto* picker = new QComboBox;
        picker->setPlaceholderText(pick(fa_, "Pick the procedure", u"پروسیجر را انتخاب کنید"));
        for (const DentalProcedure& procedure : cubit->procedures().procedures())
          picker->addItem(procedure.name(fa_), procedure.code);
        // No index is selected both when the item has no code and when its code is not among the
        // listed procedures, since findData then returns -1. The placeholder shows in either case.
        picker->setCurrentIndex(item.code ? picker->findData(*item.code) : -1);
        picker->setEnabled(!locked_);
        const QString rowId = *item.rowId;
        // `activated` fires only for a choice the user makes. The index change signal would also
        // answer the setCurrentIndex above and send the code back on each rebuild.
        connect(picker, &QComboBox::activated, this, [this, picker, rowId](int index) {
          if (deps_.cubit)
            startDetached(deps_.cubit->pickCode(rowId, picker->itemData(index).toString()), kPlanTag,
                          QStringLiteral("code"));
        });
        section->body()->addWidget(picker);
      }
      // A missing and an empty code count the same: an item that adds completed work shows its
      // note only once it has a code.
      if (!item.note.isEmpty() && !(item.op == SyncOp::addCompleted && item.code.value_or(QString()).isEmpty())) {
        auto* note = new ThemedLabel(item.note, &OrvaneText::small, &OrvaneColors::inkMuted);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("wrapupPlan:note:") + item.id);
        section->body()->addWidget(note);
      }
    }
    column->addWidget(section);
  }

  // Next steps, with one line of the plan from the record.
  QWidget* planned = nullptr;
  // A visit without a number counts as 0, so a plan line numbered 1 or higher is then still ahead.
  // Only the first such line in the facts' order is shown: at visit 3, lines for visits 2, 4 and 5
  // give the one for 4.
  const int visitNumber = facts.visitNumber.value_or(0);
  for (const WrapupPlanLine& line : facts.openPlan)
    if (line.visitNumber > visitNumber) {
      planned = wrapupLine({AppIconKind::eventAvailable,
                            line.name + listSeparator(fa_) + pick(fa_, "from the record", u"از پرونده"),
                            {},
                            nullptr,
                            {}});
      break;
    }
  column->addWidget(rowsSection(pick(fa_, "Next steps", u"قدم‌های بعد"), EntrySection::steps,
                                block(state, EntrySection::steps), state, planned));

  // The next interview.
  const QList<ClinicalEntry> asks = block(state, EntrySection::asks);
  auto* interview = new WrapupSection(pick(fa_, "Next interview", u"مصاحبهٔ بعد"), true);
  interview->setSubtitle(pick(
      fa_, "The next interviewer reads this record itself; list only what must be asked.",
      u"مصاحبه‌گر بعدی خودش این پرونده را می‌خواند؛ اینجا فقط آنچه حتماً باید پرسیده شود."));
  auto* modes = new SegmentedChoice({{int(NextInterviewMode::auto_), pick(fa_, "Automatic", u"خودکار"), {}, {}},
                                     {int(NextInterviewMode::required), pick(fa_, "Required", u"حتماً"), {}, {}},
                                     {int(NextInterviewMode::off), pick(fa_, "Not needed", u"لازم نیست"), {}, {}}});
  // Shows the mode that follows from the stored one together with the questions, not the stored
  // value as it is.
  modes->setValue(int(effectiveNextInterviewMode(record.nextInterviewMode, asks)));
  modes->setEnabled(!locked_);
  connect(modes, &SegmentedChoice::chosen, this, [this](const QVariant& value) {
    if (deps_.cubit)
      startDetached(deps_.cubit->setNextInterviewMode(NextInterviewMode(value.toInt())), kPlanTag,
                    QStringLiteral("interview"));
  });
  interview->body()->addWidget(modes, 0, Qt::AlignLeading);
  // Questions still open in the record are plain lines without a tile, so they cannot be edited
  // here and do not enter the count below.
  for (const QString& ask : facts.openAsks)
    interview->body()->addWidget(
        wrapupLine({AppIconKind::helpOutline, ask, pick(fa_, "from the record", u"از پرونده"), nullptr, {}}));
  // Kept for the summary above the sign button. The list can hold deleted rows that were edited,
  // hence the test: two confirmed rows, one proposed and one deleted give 2.
  int confirmedAsks = 0;
  for (const ClinicalEntry& row : asks) {
    if (!row.deleted && row.isConfirmed()) ++confirmedAsks;
    auto* tile = new WrapupRowTile(deps_);
    tile->setRow(row, state, locked_);
    interview->body()->addWidget(tile);
  }
  if (!locked_)
    interview->body()->addWidget(
        new OrvaneButton(
            OrvaneButton::Variant::text, pick(fa_, "Add a question", u"افزودن پرسش"),
            [this] { startDetached(addRowDialog(this, deps_, EntrySection::asks), kPlanTag, QStringLiteral("ask")); },
            AppIconKind::add),
        0, Qt::AlignLeading);
  column->addWidget(interview);

  // Care and instructions, and the patient's sheet.
  auto* care = new WrapupSection(pick(fa_, "Care and instructions", u"مراقبت و دستور به بیمار"), true);
  care->setObjectName(QStringLiteral("wrapupPlan:care"));
  auto* sheet = new AsyncIconButton(
      AppIconKind::pdf, [this] { return presentCareSheet(); }, pick(fa_, "Patient sheet", u"برگهٔ بیمار"));
  sheet->setObjectName(QStringLiteral("wrapupPlan:careSheet"));
  // A sheet without a care line would carry the letterhead alone.
  sheet->setVisible(!careSheetLines(state.rows).isEmpty());
  care->setTrailing(sheet);
  QList<ClinicalEntry> templateCare, otherCare;
  for (const ClinicalEntry& row : block(state, EntrySection::care))
    (row.source == EntrySource::template_ ? templateCare : otherCare).append(row);
  if (!templateCare.isEmpty()) {
    // The clinic's standard lines are folded away: the dentist reads what
    // was said for this visit first.
    const qsizetype standing = std::count_if(templateCare.begin(), templateCare.end(),
                                             [](const ClinicalEntry& r) { return !r.deleted && r.isConfirmed(); });
    auto* fold = new WrapupFold(templateCareTitle(standing, fa_), templateCareOpen_);
    fold->setObjectName(QStringLiteral("wrapupPlan:templateCare"));
    // Remembered in the page because the fold itself is destroyed by the next rebuild; without it,
    // the fold would return to its old position after any edit.
    connect(fold, &WrapupFold::toggled, this, [this](bool open) { templateCareOpen_ = open; });
    for (const ClinicalEntry& row : templateCare) {
      auto* tile = new WrapupRowTile(deps_);
      tile->setRow(row, state, locked_);
      fold->body()->addWidget(tile);
    }
    care->body()->addWidget(fold);
  }
  for (const ClinicalEntry& row : otherCare) {
    auto* tile = new WrapupRowTile(deps_);
    tile->setRow(row, state, locked_);
    care->body()->addWidget(tile);
  }
  // Checked against the patient's language, the one the sheet is printed in, which may differ from
  // the language of this page.
  const QList<QString> untold = careSheetOf(state.rows, state.catalog, facts.patientFa).withoutText;
  if (!untold.isEmpty()) {
    // The sheet prints them as filed, in a language the patient may not read.
    auto* note = new ThemedLabel(pick(fa_, "No text in the patient's language: ", u"متنی به زبان بیمار ندارد: ") +
                                     untold.join(listSeparator(fa_)),
                                 &OrvaneText::small, &OrvaneColors::warnDeep);
    note->setObjectName(QStringLiteral("wrapupPlan:careWithoutText"));
    note->setWordWrap(true);
    care->body()->addWidget(note);
  }
  // Work counts as done when the facts list something for today or a kept procedure row is done or
  // started; a started procedure is enough.
  bool workDone = !facts.doneToday.isEmpty();
  for (const ClinicalEntry& row : state.kept())
    workDone = workDone || (row.kind == u"procedure" && (row.progress == u"done" || row.progress == u"started"));
  // An explicit "on" always ticks the box. On automatic it is ticked only if the clinic's call day
  // is above 0 and work was done: day 1 with a started procedure ticks it, day 0 does not. Using
  // the box stores on or off, so the record leaves automatic with the first click.
  const bool postOp = record.postOpCheck == PostOpCheck::on ||
                      (record.postOpCheck == PostOpCheck::auto_ && facts.postOpCallDay > 0 && workDone);
  care->body()->addWidget(
      checkLine(pick(fa_, "Post-op call the next day", u"تماس پس از عمل، فردا"), postOp, !locked_, [this](bool on) {
        if (deps_.cubit)
          startDetached(deps_.cubit->setPostOp(on ? PostOpCheck::on : PostOpCheck::off), kPlanTag,
                        QStringLiteral("post-op"));
      }));
  if (!locked_)
    care->body()->addWidget(
        new OrvaneButton(
            OrvaneButton::Variant::text, pick(fa_, "Add an instruction", u"افزودن دستور"),
            [this] { startDetached(addRowDialog(this, deps_, EntrySection::care), kPlanTag, QStringLiteral("care")); },
            AppIconKind::add),
        0, Qt::AlignLeading);
  column->addWidget(care);

  // Follow-ups and the next recall.
  QWidget* recall = nullptr;
  // When a recall makes no sense for this visit the pointer stays null, and the follow-ups section
  // is drawn without the chips.
  if (recallIsMeaningful(facts, record, state.live())) {
    recall = new QWidget;
    auto* wrap = new WrapLayout(recall, 6, 6);
    wrap->addWidget(new ThemedLabel(pick(fa_, "Next check-up for this patient:", u"دورهٔ بعد معاینه برای این بیمار:"),
                                    &OrvaneText::small, &OrvaneColors::inkSoft));
    // The filled chip is the value that would be stored, while the "clinic setting" suffix follows
    // the clinic's own interval. With a setting of 6 and 12 to be stored, the suffix is on 6 and
    // the fill on 12. An empty or different value fills none of the three.
    const std::optional<int> stored = recallMonthsToStore(facts, record, state.live());
    for (int months : {3, 6, 12}) {
      QString label = number(months, fa_) + (fa_ ? QStringLiteral(" ماه") : QStringLiteral(" months"));
      if (months == facts.recallMonths)
        label += QStringLiteral(" (") + pick(fa_, "clinic setting", u"تنظیم مطب") + u')';
      auto* chip = new OrvaneButton(
          stored == months ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined, label, [this, months] {
            if (deps_.cubit) startDetached(deps_.cubit->setRecall(months), kPlanTag, QStringLiteral("recall"));
          });
      chip->setObjectName(QStringLiteral("wrapupPlan:recall:") + QString::number(months));
      chip->setEnabled(!locked_);
      wrap->addWidget(chip);
    }
  }
  column->addWidget(rowsSection(pick(fa_, "Follow-ups and next recall", u"پیگیری‌ها و دورهٔ بعد"),
                                EntrySection::followUps, block(state, EntrySection::followUps), state, recall));

  // The digest.
  if (const std::optional<VisitDigest> digest = state.digest(); digest && !digest->isEmpty()) {
    auto* section = new WrapupSection(pick(fa_, "Visit digest", u"چکیدهٔ ویزیت"), true);
    section->setObjectName(QStringLiteral("wrapupPlan:digest"));
    section->setTrailing(new ThemedLabel(
        digest->confirmed ? pick(fa_, "Confirmed by the dentist", u"تأییدشدهٔ دندان‌پزشک")
                          : pick(fa_, "Not confirmed", u"تأییدنشده"),
        &OrvaneText::small, &OrvaneColors::inkMuted));
    auto* text = new ThemedLabel(digest->text, &OrvaneText::body, &OrvaneColors::ink);
    text->setWordWrap(true);
    section->body()->addWidget(text);
    // Tells the reader where the text comes from: the AI, the dentist or the rows. This is
    // separate from the trailing label, which says whether it has been confirmed.
    section->body()->addWidget(new ThemedLabel(
        digest->source == DigestSource::ai ? pick(fa_, "Written by AI from the record — read it before you sign",
                                                  u"نوشتهٔ هوش مصنوعی از روی پرونده؛ پیش از امضا بخوانید")
        : digest->source == DigestSource::dentist
            ? pick(fa_, "Your words", u"نوشتهٔ شما")
            : pick(fa_, "Built from the rows", u"ساخته‌شده از ردیف‌ها"),
        &OrvaneText::small, &OrvaneColors::inkMuted));
    if (digest->stale && !locked_)
      section->body()->addWidget(
          new ThemedLabel(pick(fa_, "The rows changed after this digest was written",
                               u"ردیف‌ها بعد از نوشتن این چکیده عوض شد"),
                          &OrvaneText::small, &OrvaneColors::warnDeep));
    if (!locked_) {
      auto* buttons = new QWidget;
      auto* wrap = new WrapLayout(buttons, 8, 6);
      const QString initial = digest->text;
      const QString recordId = record.id;
      const QString patientId = record.patientId;
      wrap->addWidget(new OrvaneButton(
          OrvaneButton::Variant::text, pick(fa_, "Edit the digest", u"ویرایش چکیده"),
          [this, initial, recordId, patientId] {
            // The coroutine takes what it needs as parameters and captures nothing: parameters are
            // copied into its frame, but captures would die with the lambda object while the
            // prompt is still open. After the wait, a closed page, a deleted cubit or a cancelled
            // prompt ends it without an edit; an emptied text is still passed on.
            startDetached(
                [](QPointer<WrapupPlanPage> self, WrapupScreenDeps deps, QString initial, QString recordId,
                   QString patientId, bool fa) -> QCoro::Task<> {
                  PromptOptions options;
                  options.initial = initial;
                  options.maxLines = 10;
                  options.target = QStringLiteral("wrapup.digest:") + recordId;
                  options.patientId = patientId;
                  QPointer<VisitWrapupCubit> cubit(deps.cubit);
                  const std::optional<QString> text =
                      co_await promptText(self, deps, pick(fa, "Edit the digest", u"ویرایش چکیده"), options);
                  if (!self || !cubit || !text) co_return;
                  co_await cubit->editDigest(*text);
                }(this, deps_, initial, recordId, patientId, fa_),
                kPlanTag, QStringLiteral("digest"));
          },
          AppIconKind::edit));
      // Offered only when the rows have moved on from the digest and AI is switched on. It is
      // disabled while the plan stage runs, so that a second rewrite is not started from here.
      if (digest->stale && state.aiOn) {
        auto* again = new OrvaneButton(
            OrvaneButton::Variant::text, pick(fa_, "Write again with AI", u"نوشتن دوباره با هوش مصنوعی"),
            [this] {
              if (deps_.cubit) startDetached(deps_.cubit->rebuildDigest(), kPlanTag, QStringLiteral("digest again"));
            },
            AppIconKind::sparkle);
        again->setEnabled(state.running != WrapupStage::plan);
        wrap->addWidget(again);
      }
      section->body()->addWidget(buttons);
    }
    column->addWidget(section);
  }

  // What the signature covers: every line that stands under the record as
  // signing writes it (a proposal set aside is none), each with its author,
  // so that a line another desk added or changed is read before it is signed.
  if (!record.isSigned()) {
    auto* covered = new WrapupSection(pick(fa_, "Signed with these lines", u"امضا با این خط‌ها"), true);
    covered->setObjectName(QStringLiteral("wrapupPlan:covered"));
    // A line without an author is the member's own, written by this signing.
    const auto authorOf = [this](const std::optional<QString>& by) {
      // An author whose name cannot be found is shown as a colleague, so no line appears without
      // one.
      return StaffByContext::staffBy(this, by ? by : deps_.userId)
          .value_or(pick(fa_, "By a colleague", u"از یک همکار"));
    };
    for (const VisitNote& note : state.notes) {
      if (note.recordId != record.id || note.deleted) continue;
      // A note with a blank body shows its answer key instead, so that it does not turn up as an
      // empty line.
      const QString text = note.body.trimmed().isEmpty() ? note.answerKey : note.body.trimmed();
      QWidget* line = wrapupLine({AppIconKind::edit, text, authorOf(note.createdBy), nullptr, {}});
      line->setObjectName(QStringLiteral("wrapupPlan:coveredNote:") + note.id);
      covered->body()->addWidget(line);
    }
    // A copy, because the rows that signing will add for the visit's events are appended to it and
    // the state must stay as it is. They come from the signer's own function, so this list and the
    // signed record draw on the same rule.
    QList<ClinicalEntry> rows = state.rows;
    rows += VisitWrapupSigner::eventRows(record, state.events());
    for (const ClinicalEntry& row : rows) {
      // Stricter than the sections above: a deleted row is left out even if it was edited, as are
      // proposals and rows of other records.
      if (row.recordId != record.id || row.deleted || row.status == u"proposed") continue;
      QWidget* line =
          wrapupLine({AppIconKind::checkCircle, signedRowPhrase(row, fa_), authorOf(row.createdBy), nullptr, {}});
      line->setObjectName(QStringLiteral("wrapupPlan:coveredRow:") + row.id);
      covered->body()->addWidget(line);
    }
    column->addWidget(covered);
  }

  // Sign.
  auto* signSection = new WrapupSection(pick(fa_, "Sign", u"امضا"), true);
  signSection->setObjectName(QStringLiteral("wrapupPlan:sign"));
  if (record.isSigned()) {
    signSection->body()->addWidget(new ThemedLabel(
        pick(fa_, "Signed ", u"امضا شد ") + AppDate::formatAt(this, record.signedAt.value_or(record.occurredAt)),
        &OrvaneText::body, &OrvaneColors::ink));
    // The way to change a signed visit is offered to a member who may amend, on a record that is
    // not itself a note between visits, and only if the app supplied the callback.
    if (canAmend_ && record.kind != VisitRecordKind::between && deps_.openBetweenVisits) {
      auto* between = new OrvaneButton(
          OrvaneButton::Variant::text,
          pick(fa_, "To change the next recall, a follow-up or a question: a note between visits",
               u"تغییر دورهٔ بعد، پیگیری یا پرسش: یادداشت بین دو ویزیت"),
          [this] { startDetached(openBetweenVisits(), kPlanTag, QStringLiteral("between visits")); },
          AppIconKind::edit);
      between->setObjectName(QStringLiteral("wrapupPlan:betweenVisits"));
      signSection->body()->addWidget(between, 0, Qt::AlignLeading);
    }
  } else {
    if (cubit && state.markDoneOffered(SyncClock::now()))
      signSection->body()->addWidget(
          checkLine(pick(fa_, "Mark the visit done", u"ویزیت را «انجام‌شده» بزن"),
                    state.markVisitDone(SyncClock::now()), !locked_, [this](bool on) {
                      if (deps_.cubit)
                        startDetached(deps_.cubit->setMarkVisitDone(on), kPlanTag, QStringLiteral("done"));
                    }));
    int proposed = 0;
    // The comparison adds 1 for each live row that is still a proposal; the summary names this
    // number as set aside by signing.
    for (const ClinicalEntry& row : state.live()) proposed += row.status == u"proposed";
    const std::optional<VisitOutcome> outcome = state.outcome();
    auto* summary = new ThemedLabel(
        wrapupSignSummary(state.changesAtSigning(SyncClock::now(), cubit->procedures()), confirmedAsks, proposed,
                          outcome ? outcomeLabel(*outcome, fa_) : pick(fa_, "not chosen", u"انتخاب نشده"), fa_),
        &OrvaneText::small, &OrvaneColors::inkSoft);
    summary->setObjectName(QStringLiteral("wrapupPlan:summary"));
    summary->setWordWrap(true);
    signSection->body()->addWidget(summary);
    const bool red = !state.openRed().isEmpty();
    if (red) {
      auto* line =
          new ThemedLabel(pick(fa_, "A red warning above has no choice yet.", u"هشدار قرمز بالا هنوز انتخابی ندارد."),
                          &OrvaneText::small, &OrvaneColors::danger);
      line->setObjectName(QStringLiteral("wrapupPlan:openRed"));
      signSection->body()->addWidget(line);
    }
    // A missing outcome also keeps the sign button disabled, so the page says where to choose one.
    if (!outcome)
      signSection->body()->addWidget(new ThemedLabel(
          pick(fa_, "Tap the visit's outcome on the bar at the top.", u"نتیجهٔ ویزیت را در نوار بالا بزنید."),
          &OrvaneText::small, &OrvaneColors::danger));
    if (!canSign_) {
      auto* line = new ThemedLabel(
          pick(
              fa_, "You can draft this wrap-up; signing needs the permission to sign visit wrap-ups.",
              u"شما می‌توانید پیش‌نویس کنید؛ امضا اجازهٔ «امضای جمع‌بندی ویزیت» را می‌خواهد."),
          &OrvaneText::small, &OrvaneColors::inkMuted);
      line->setWordWrap(true);
      signSection->body()->addWidget(line);
    }
    sign_ = new PrimaryButton(
        pick(fa_, "Save and sign", u"ثبت و امضا"),
        [this] {
          if (onSign_) onSign_();
        },
        AppIconKind::checkCircle, state.signing);
    sign_->setObjectName(QStringLiteral("wrapupPlan:signButton"));
    // Signing needs an unlocked page, the permission, no red warning left open, a chosen outcome
    // and no signing under way. The outcome is tested for being present, whichever it is. The
    // signing flag is part of the signature in setState, so the button is remade when signing
    // starts or ends.
    sign_->setEnabled(!locked_ && canSign_ && !red && outcome && !state.signing);
    signSection->body()->addWidget(sign_, 0, Qt::AlignTrailing);
  }
  column->addWidget(signSection);
  // Goes in directly behind the banner and ahead of the stretch: at index 1 without a header, at 2
  // with one.
  columnLayout_->insertWidget(columnLayout_->indexOf(stale_) + 1, content_);
}

}  // namespace qiv
