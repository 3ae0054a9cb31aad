/*
 * Works out how one clinical entry of a visit record looks and what can be done with it, then
 * draws it as a card and runs the chosen action. Data flows one way: setRow stores the row, builds
 * a context, has rowTileLook turn row, state and context into a RowTileLook, and render copies
 * that into the child widgets. A tap leads from openSheet to act, which calls the cubit or opens a
 * dialog. No path here changes the stored row; a change shows after the next setRow. The sheets
 * and dialogs are coroutines, so the tile may be gone when they resume, and guarded pointers are
 * checked before it is used again.
 */
#include "presentation/features/visit_wrapup/elements/wrapup_row_tile.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/trust_tier.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

namespace qiv {

namespace {

const QString kTileTag = QStringLiteral("WrapupRowTile");

// A state without a record counts as unsigned.
bool recordSigned(const VisitWrapupState& state) { return state.record && state.record->isSigned(); }

// Scans the state's rows in list order and returns the first live addendum that corrects or voids
// this row. Other addendum kinds do not supersede, and a deleted correction no longer counts, so
// the row it pointed at loses its strike again. With both a correction and a void present, the
// earlier one in the list decides the marker.
std::optional<ClinicalEntry> supersedingOf(const ClinicalEntry& row, const VisitWrapupState& state) {
  for (const ClinicalEntry& other : state.rows)
    if (!other.deleted && other.addendumOf == row.id &&
        (other.addendumKind == AddendumKind::correction || other.addendumKind == AddendumKind::voided))
      return other;
  return std::nullopt;
}

// joinParts takes optional strings, so each part is wrapped first. Empty parts are passed on as
// they are, not filtered here.
QString joinShown(const QStringList& parts, bool fa) {
  QList<std::optional<QString>> shown;
  for (const QString& part : parts) shown << part;
  return joinParts(shown, fa);
}

// These names become the object names of the sheet rows, for example "wrapupRowSheet:void" for
// voided. A new action needs a name here, an entry in openSheet's switch and a branch in act.
QString actionName(RowTileLook::Action action) {
  switch (action) {
    case RowTileLook::Action::confirm: return QStringLiteral("confirm");
    case RowTileLook::Action::edit: return QStringLiteral("edit");
    case RowTileLook::Action::strike: return QStringLiteral("strike");
    case RowTileLook::Action::move: return QStringLiteral("move");
    case RowTileLook::Action::correction: return QStringLiteral("correction");
    case RowTileLook::Action::voided: return QStringLiteral("void");
  }
  return {};
}

}  // namespace

std::optional<QString> plainSourceOf(const ClinicalEntry& row, const VisitWrapupState& state, bool fa) {
  // The early returns mark the rows whose origin belongs in the head's caption instead of the
  // tooltip. rowTileLook relies on this: it fills the caption only when this function returns
  // none, so the source is shown in one place, not both.
  if (row.addendumOf) return std::nullopt;
  if (trustOfRow(row, state.notes, recordSigned(state)) == TrustTier::staff) return std::nullopt;
  if (row.status == u"proposed" && row.source == EntrySource::doctorSaid) return std::nullopt;
  const QString label = sourceLabel(row, fa);
  // The comparison is on the translated text, so this wording has to stay equal to what
  // sourceLabel returns in both languages. If they drift apart, the request to check would move
  // from the caption into the tooltip.
  if (label == pick(fa, "Please check", u"بررسی کنید")) return std::nullopt;
  return label;
}

QString rowReasonsText(const QList<RunWarning>& reasons, bool fa) {
  QStringList parts;
  // Codes not listed here are skipped, so a list of only unknown codes gives no parts. For
  // number_not_in_quote the detail is put into the sentence: detail "12" reads "12 is not in the
  // sentence".
  for (const RunWarning& reason : reasons) {
    if (reason.code == u"quote_not_found")
      parts << pick(fa, "The quote was not found in the narrative", u"نقل‌قول در روایت پیدا نشد");
    else if (reason.code == u"number_not_in_quote")
      parts << (fa ? QStringLiteral("عدد ") + reason.detail + QStringLiteral(" در جمله نیست")
                   : reason.detail + QStringLiteral(" is not in the sentence"));
    else if (reason.code == u"negation_mismatch")
      parts << pick(fa, "The sentence and the row disagree on «not»",
                    u"جمله و ردیف در «نبود» با هم نمی‌خوانند");
    else if (reason.code == u"polarity_missing") parts << pick(fa, "Is it present or absent?", u"هست یا نیست؟");
  }
  return joinShown(parts, fa);
}

namespace {

// What signing charges or plans for a row of work done or a treatment step:
// the fee typed on it (0: none), else its plan line's, else the price list's.
std::optional<Money> rowFee(const ClinicalEntry& row, const VisitWrapupState& state) {
  // Only work done and treatment steps carry a fee; other rows return none and show no money at
  // all.
  const bool work = row.section == EntrySection::entry && row.kind == u"procedure";
  const bool step = row.section == EntrySection::steps && row.kind == u"treatment";
  if (!work && !step) return std::nullopt;
  if (const std::optional<Money> typed = typedWorkFee(row)) return typed;
  // A matching plan line ends the search even when its fee is 0, which gives none without asking
  // the price list. When the linked line is in none of the three lists, or no facts are loaded,
  // the search goes on to the procedure code.
  if (const std::optional<QString> line = row.linked(u"plan:"); line && state.facts) {
    for (const QList<WrapupPlanLine>* lines :
         {&state.facts->plannedToday, &state.facts->doneToday, &state.facts->openPlan})
      for (const WrapupPlanLine& l : *lines)
        if (l.id == *line) return l.fee > 0 ? std::optional(Money::fromReal(l.fee)) : std::nullopt;
  }
  const std::optional<QString> code = row.linked(u"proc:");
  if (!code || code->isEmpty()) return std::nullopt;
  return workRowFee(row, *code, ClinicConfig::instance().procedureCatalog);
}

}  // namespace

RowTileLook rowTileLook(const ClinicalEntry& row, const VisitWrapupState& state, const RowTileContext& context) {
  const bool fa = context.fa;
  RowTileLook look;
  const TrustTier tier = trustOfRow(row, state.notes, recordSigned(state));
  const std::optional<ClinicalEntry> superseding = supersedingOf(row, state);
  // A row counts as struck either because it was deleted itself or because a live addendum
  // supersedes it. Most of the offers below are withheld from struck rows.
  look.struck = row.deleted || superseding.has_value();
  const bool proposed = row.status == u"proposed";
  // The progress chips write to the row, so they need an editable page and a live procedure row.
  // Addenda and rows whose source is the record itself do not get them.
  look.showProgress = !context.readOnly && !look.struck && row.section == EntrySection::entry &&
                      row.kind == u"procedure" && !row.addendumOf && row.source != EntrySource::record;
  // Only a confirmed, live row can be amended. A correction may itself be corrected or voided
  // later, but a voiding addendum may not.
  const bool amendable = context.signedRecordAmendable && !look.struck && !row.deleted && row.status == u"confirmed" &&
                         row.addendumKind != AddendumKind::voided;
  look.plainSource = plainSourceOf(row, state, fa);
  look.kind = kindLabel(row.kind, fa);
  if (superseding)
    look.marker = superseding->addendumKind == AddendumKind::voided ? pick(fa, "void", u"باطل")
                                                                    : pick(fa, "corrected", u"اصلاح‌شده");
  if (!look.plainSource) {
    if (row.addendumOf)
      look.caption = joinShown({addendumLabel(row.addendumKind, fa), context.author, context.createdDay}, fa);
    else if (tier == TrustTier::staff) look.caption = pick(fa, "A colleague's note", u"نوشتهٔ کارمند");
    else if (proposed && row.source == EntrySource::doctorSaid) look.caption = pick(fa, "Please check", u"بررسی کنید");
    else look.caption = sourceLabel(row, fa);
  }
  // The icon follows the same conditions as the confirm action further down, so the button in the
  // head and the entry in the sheet appear together.
  look.confirmIcon = !context.readOnly && proposed && !look.struck;
  const QString quote = row.quote.trimmed();
  if (!quote.isEmpty()) look.details << QStringLiteral("«") + quote + QStringLiteral("»");
  if (look.plainSource)
    look.details << pick(fa, "Recorded from", u"ثبت‌شده از") + QStringLiteral(": ") + *look.plainSource;
  QStringList detail;
  QStringList teeth;
  for (int tooth : row.subject.teeth) teeth << ClinicConfig::instance().tooth(tooth, fa);
  detail << teeth.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
  // Progress is written out only when the chips are hidden; otherwise the highlighted chip already
  // shows it.
  if (!row.progress.isEmpty() && !look.showProgress) detail << progressLabel(row.progress, fa);
  if (!row.certainty.isEmpty()) detail << certaintyLabel(row.certainty, fa);
  if (row.polarity == u"absent") detail << pick(fa, "absent", u"نیست");
  if (row.inDays > 0) detail << dueDaysLabel(row.inDays, fa);
  // A fee of zero and no fee differ: zero prints "No fee set", while none adds nothing to the
  // line.
  if (const std::optional<Money> fee = rowFee(row, state))
    detail << (fee->isZero() ? pick(fa, "No fee set", u"تعرفه ثبت نشده")
                             : ClinicConfig::instance().money(fa, fee->toReal(), 0));
  look.detailLine = joinShown(detail, fa);
  // The analysis's doubts matter only until the row is confirmed, so they vanish with the proposed
  // status.
  if (proposed) look.reasons = rowReasonsText(context.reasons, fa);
  // A read-only row can still open the sheet when it may be amended, as on a signed record. Other
  // read-only rows answer a tap with the tooltip.
  look.tappable = !context.readOnly || amendable;
  // Proposed wins over incident: an incident still waiting for confirmation gets the proposed
  // border first.
  look.border = proposed                  ? RowTileLook::Border::proposed
                : row.kind == u"incident" ? RowTileLook::Border::incident
                                          : RowTileLook::Border::plain;
  // The order here is the order in the sheet. An editable, proposed entry row that is not struck,
  // on a record with problems and from a source other than the record, gets confirm, edit, strike
  // and move.
  if (!context.readOnly) {
    if (proposed && !look.struck) look.actions << RowTileLook::Action::confirm;
    if (!look.struck && row.source != EntrySource::record) look.actions << RowTileLook::Action::edit;
    // Strike is offered for struck rows too, since the same action then restores; strikeLabel and
    // act both switch on look.struck.
    look.actions << RowTileLook::Action::strike;
    if (!look.struck && row.section == EntrySection::entry && state.record && !state.record->problems.isEmpty())
      look.actions << RowTileLook::Action::move;
  }
  // This does not depend on readOnly. On a read-only page a confirmed, amendable row gets just
  // correction and void.
  if (amendable) look.actions << RowTileLook::Action::correction << RowTileLook::Action::voided;
  look.editLabel = proposed ? pick(fa, "Edit and confirm", u"اصلاح و تأیید") : pick(fa, "Edit", u"ویرایش");
  look.strikeLabel = look.struck ? pick(fa, "Restore", u"برگردان") : pick(fa, "Remove", u"حذف");
  return look;
}

// ---- the tile

WrapupRowTile::WrapupRowTile(WrapupScreenDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("wrapupRowTile"));
  setAttribute(Qt::WA_Hover);
  auto* column = new QVBoxLayout(this);
  // The 8 is the padding inside the card and the 4 the gap outside it, which paintEvent leaves
  // unpainted above and below. Change both places together.
  column->setContentsMargins(12, 8 + 4, 12, 8 + 4);
  column->setSpacing(3);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  kind_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  head->addWidget(kind_);
  marker_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger, this);
  head->addWidget(marker_);
  head->addStretch(1);
  caption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep, this);
  head->addWidget(caption_);
  confirm_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        // row_ is read at the click, so the button made once here acts on whichever row setRow
        // stored last.
        if (deps_.cubit) startDetached(deps_.cubit->confirmRow(row_), kTileTag, QStringLiteral("confirm"));
      },
      AppIconKind::check);
  confirm_->setObjectName(QStringLiteral("wrapupRowTile:confirm"));
  head->addWidget(confirm_);
  column->addLayout(head);
  text_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, this);
  text_->setWordWrap(true);
  // Plain text keeps characters such as "<" in a clinical note from being taken as markup.
  text_->setTextFormat(Qt::PlainText);
  column->addWidget(text_);
  detail_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  detail_->setWordWrap(true);
  column->addWidget(detail_);
  chips_ = new QWidget(this);
  auto* chipRow = new WrapLayout(chips_, 6, 6);
  // The chips are made in the order of kProgressCodes, so progress_[i] belongs to
  // kProgressCodes[i]. render and progressChip both depend on that pairing.
  for (const QString& code : kProgressCodes) {
    auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [this, code] {
      // Pressing the chip of the current progress does nothing, which avoids an edit without a
      // change.
      if (deps_.cubit && row_.progress != code)
        startDetached(deps_.cubit->editRow(row_, WrapupRowEdit{.progress = code}), kTileTag,
                      QStringLiteral("progress"));
    });
    chip->setObjectName(QStringLiteral("wrapupRowTile:progress:") + code);
    chipRow->addWidget(chip);
    progress_ << chip;
  }
  column->addWidget(chips_);
  why_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  why_->setWordWrap(true);
  column->addWidget(why_);
  reasons_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep, this);
  reasons_->setWordWrap(true);
  column->addWidget(reasons_);
}

OrvaneButton* WrapupRowTile::progressChip(const QString& code) const {
  const qsizetype at = kProgressCodes.indexOf(code);
  // A code outside kProgressCodes gives null, so callers have to check.
  return at < 0 ? nullptr : progress_.value(at);
}

void WrapupRowTile::setRow(const ClinicalEntry& row, const VisitWrapupState& state, bool readOnly, bool signedRecord,
                           QList<RunWarning> reasons) {
  // row_ has to be stored before render runs, because render takes the text, the progress and the
  // reason from it and not from look_.
  row_ = row;
  // The state is not kept, so the problems are copied for the move sheet, which may open much
  // later.
  problems_ = state.record ? state.record->problems : QList<DraftProblem>{};
  RowTileContext context;
  context.readOnly = readOnly;
  context.signedRecordAmendable = signedRecord;
  context.reasons = std::move(reasons);
  context.fa = OrvaneThemeX::of(this)->persian();
  if (row.addendumOf) {
    context.author = StaffByContext::staffName(this, row.createdBy).value_or(QString());
    // A creation time of zero stands for none; the day then stays empty instead of showing 1970.
    if (row.createdAt.microsecondsSinceEpoch() != 0) context.createdDay = AppDate::formatAt(this, row.createdAt);
  }
  look_ = rowTileLook(row, state, context);
  render();
}

void WrapupRowTile::render() {
  const bool fa = OrvaneThemeX::of(this)->persian();
  kind_->setText(look_.kind);
  marker_->setText(look_.marker);
  marker_->setVisible(!look_.marker.isEmpty());
  caption_->setText(look_.caption);
  caption_->setVisible(!look_.caption.isEmpty());
  confirm_->setVisible(look_.confirmIcon);
  confirm_->setToolTip(pick(fa, "Confirm", u"تأیید"));
  text_->setText(row_.text);
  text_->setStrikeOut(look_.struck);
  // mouseReleaseEvent reads this tooltip back to show it on a tap, so it must be set even when the
  // row offers no actions.
  text_->setToolTip(look_.details.join(u'\n'));
  detail_->setText(look_.detailLine);
  detail_->setVisible(!look_.detailLine.isEmpty());
  chips_->setVisible(look_.showProgress);
  for (int i = 0; i < progress_.size(); ++i) {
    progress_[i]->setText(progressLabel(kProgressCodes[i], fa));
    progress_[i]->setVariant(row_.progress == kProgressCodes[i] ? OrvaneButton::Variant::tonal
                                                                : OrvaneButton::Variant::outlined);
  }
  why_->setText(row_.why);
  why_->setVisible(!row_.why.isEmpty());
  reasons_->setText(look_.reasons);
  reasons_->setVisible(!look_.reasons.isEmpty());
  setCursor(look_.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The border colour is painted from look_ and not held by a child widget, so the tile has to ask
  // for a repaint itself.
  update();
}

void WrapupRowTile::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor border = look_.border == RowTileLook::Border::proposed   ? c.warn
                        : look_.border == RowTileLook::Border::incident ? c.danger
                                                                        : c.line;
  p.setPen(QPen(border, look_.border == RowTileLook::Border::plain ? 1 : 1.5));
  p.setBrush(c.surface);
  // Half of the widest pen, 1.5, is 0.75, so the inset keeps the stroke from being cut off at the
  // sides. Vertically 4 more is left as the gap between tiles: in a tile 100 high the card's
  // outline runs from 4.75 to 95.25.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 4.75, -0.75, -4.75), 8, 8);
}

void WrapupRowTile::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the tile before release does not count as a tap.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (look_.tappable) startDetached(openSheet(), kTileTag, QStringLiteral("sheet"));
  else if (!text_->toolTip().isEmpty()) QToolTip::showText(event->globalPosition().toPoint(), text_->toolTip(), this);
}

QCoro::Task<> WrapupRowTile::openSheet() {
  // The tile can be deleted while the sheet is open, for example when the page rebuilds its list;
  // the pointer then turns null.
  QPointer<WrapupRowTile> self(this);
  const bool fa = OrvaneThemeX::of(this)->persian();
  QList<FollowUpSheetRow> rows;
  const QString quote = row_.quote.trimmed();
  // The quote and source form one caption row above the actions. It takes index 0 in the sheet,
  // which the offset below makes up for.
  if (!quote.isEmpty() || look_.plainSource) {
    FollowUpSheetRow head;
    head.name = QStringLiteral("wrapupRowSheet:quote");
    head.caption = true;
    QStringList lines;
    if (!quote.isEmpty()) lines << QStringLiteral("«") + quote + QStringLiteral("»");
    if (look_.plainSource)
      lines << pick(fa, "Recorded from", u"ثبت‌شده از") + QStringLiteral(": ") + *look_.plainSource;
    head.title = lines.join(u'\n');
    rows << head;
  }
  QList<RowTileLook::Action> actions;
  for (RowTileLook::Action action : look_.actions) {
    FollowUpSheetRow entry;
    entry.name = QStringLiteral("wrapupRowSheet:") + actionName(action);
    switch (action) {
      case RowTileLook::Action::confirm:
        entry.title = pick(fa, "Confirm", u"تأیید");
        entry.icon = int(AppIconKind::check);
        break;
      case RowTileLook::Action::edit:
        entry.title = look_.editLabel;
        entry.icon = int(AppIconKind::edit);
        break;
      case RowTileLook::Action::strike:
        entry.title = look_.strikeLabel;
        entry.icon = int(look_.struck ? AppIconKind::undo : AppIconKind::removeCircle);
        break;
      case RowTileLook::Action::move:
        entry.title = pick(fa, "Move to a problem", u"بردن به مسئلهٔ دیگر");
        entry.icon = int(AppIconKind::repeat);
        break;
      case RowTileLook::Action::correction:
        entry.title = pick(fa, "Correction", u"اصلاح");
        entry.icon = int(AppIconKind::edit);
        break;
      case RowTileLook::Action::voided:
        entry.title = pick(fa, "Recorded in error", u"ثبت اشتباه");
        entry.icon = int(AppIconKind::cancelCircle);
        break;
    }
    rows << entry;
    actions << action;
  }
  // Without actions the sheet would hold at most the caption, so it is not opened.
  if (actions.isEmpty()) co_return;
  // The offset is 1 with the caption row and 0 without. With a caption and four actions, answer 2
  // becomes index 1, the second action; answer 0, the caption itself, becomes -1 and is dropped
  // below.
  const qsizetype offset = rows.size() - actions.size();
  GlassSheetOptions options;
  options.useSafeArea = true;
  options.isScrollControlled = true;
  const QVariant answer = co_await showGlassModalSheet(
      this, [rows](GlassSheet* sheet) { return new FollowUpChoiceSheet(QString(), rows, sheet); }, options);
  // An invalid answer means nothing was chosen. self is tested first, as nothing of the tile may
  // be touched once it is gone.
  if (!self || !answer.isValid()) co_return;
  const qsizetype at = answer.toInt() - offset;
  if (at < 0 || at >= actions.size()) co_return;
  co_await act(actions[at]);
}

QCoro::Task<> WrapupRowTile::act(RowTileLook::Action action) {
  QPointer<WrapupRowTile> self(this);
  // The cubit gets its own guarded pointer, since it can go away during a dialog independently of
  // the tile.
  QPointer<VisitWrapupCubit> cubit(deps_.cubit);
  if (!cubit) co_return;
  // The copy pins the row the dentist acted on. setRow may replace row_ while a dialog is open,
  // and the edit must still go to the row whose text was shown.
  const ClinicalEntry row = row_;
  const bool fa = OrvaneThemeX::of(this)->persian();
  switch (action) {
    case RowTileLook::Action::confirm: co_await cubit->confirmRow(row); break;
    case RowTileLook::Action::edit: {
      PromptOptions options;
      options.initial = row.text;
      options.target = QStringLiteral("wrapup.row:") + row.id;
      options.patientId = row.patientId;
      const std::optional<QString> text = co_await promptText(this, deps_, pick(fa, "Edit", u"ویرایش"), options);
      // promptText returns the text untrimmed, or none when cancelled. Blank text also leaves the
      // row as it is, so clearing the box is no way to remove a row; "  crown fits " is saved as
      // "crown fits".
      if (!self || !cubit || !text || text->trimmed().isEmpty()) co_return;
      co_await cubit->editRow(row, WrapupRowEdit{.text = text->trimmed()});
      break;
    }
    // The flag is the wanted state: true strikes a row that is not struck, false restores one that
    // is.
    case RowTileLook::Action::strike: co_await cubit->strikeRow(row, !look_.struck); break;
    case RowTileLook::Action::move: co_await moveSheet(); break;
    case RowTileLook::Action::correction: co_await amendDialog(this, deps_, row, AddendumKind::correction); break;
    case RowTileLook::Action::voided: co_await amendDialog(this, deps_, row, AddendumKind::voided); break;
  }
}

QCoro::Task<> WrapupRowTile::moveSheet() {
  QPointer<WrapupRowTile> self(this);
  const bool fa = OrvaneThemeX::of(this)->persian();
  QList<FollowUpSheetRow> rows;
  // targets runs parallel to rows, and there is no caption row, so the answer indexes it directly.
  // With two problems, 0 and 1 are the problems and 2 is "No problem".
  QList<std::optional<QString>> targets;
  for (const DraftProblem& problem : problems_) {
    FollowUpSheetRow entry;
    entry.name = QStringLiteral("wrapupMove:") + problem.id;
    // A problem with a blank title gets a general name, so its line in the sheet can still be read
    // and picked.
    entry.title = problem.title.trimmed().isEmpty() ? pick(fa, "Problem", u"مسئله") : problem.title;
    entry.highlighted = row_.problemId == problem.id;
    rows << entry;
    targets << problem.id;
  }
  FollowUpSheetRow none;
  none.name = QStringLiteral("wrapupMove:none");
  none.title = pick(fa, "No problem", u"بی مسئله");
  rows << none;
  // The empty target takes the row out of its problem; it has to be added last, like its sheet
  // row.
  targets << std::nullopt;
  GlassSheetOptions options;
  options.useSafeArea = true;
  options.isScrollControlled = true;
  const QVariant answer = co_await showGlassModalSheet(
      this, [rows](GlassSheet* sheet) { return new FollowUpChoiceSheet(QString(), rows, sheet); }, options);
  // The tile is checked before deps_ is read, because deps_ is a member and is destroyed with it.
  if (!self || !answer.isValid() || !deps_.cubit) co_return;
  const int at = answer.toInt();
  if (at < 0 || at >= targets.size()) co_return;
  co_await deps_.cubit->moveRow(row_, targets[at]);
}

}  // namespace qiv
