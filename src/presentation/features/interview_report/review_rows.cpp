/*
 * Gives a report row its review controls and carries a press through to the cubit. statusMark
 * chooses by status whether a press confirms, takes back a confirmation or opens the sheet of
 * ReviewRowFlows::more. Each review decision on a single row ends in act, which runs the cubit's
 * call and can then offer Undo; deletion takes its own path through deleteRow and offers none. The
 * flows are coroutines that take the row and the context by value and look at the anchor again
 * after a wait, since the widget may be gone by then.
 */
#include "presentation/features/interview_report/review_rows.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_codes.h"
#include "domain/interview/interview_records.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/item_line.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/glass_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kRowsTag = QStringLiteral("Interview");

// The colour is a pointer to a member of OrvaneColors: it names a role in the palette, not a fixed
// colour.
struct MarkLook {
  AppIconKind icon;
  QColor OrvaneColors::*color;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new status. The return after it covers a value outside the enumerators and gives it the look of
// an unreviewed row.
MarkLook markLook(ItemStatus status) {
  switch (status) {
    case ItemStatus::unreviewed: return {AppIconKind::checkCircle, &OrvaneColors::inkMuted};
    case ItemStatus::confirmed: return {AppIconKind::checkCircleFilled, &OrvaneColors::upInk};
    case ItemStatus::corrected: return {AppIconKind::edit, &OrvaneColors::brand};
    case ItemStatus::rejected: return {AppIconKind::removeCircle, &OrvaneColors::inkMuted};
    case ItemStatus::notAssessable: return {AppIconKind::block, &OrvaneColors::inkMuted};
    case ItemStatus::resolved: return {AppIconKind::swapHoriz, &OrvaneColors::inkMuted};
  }
  return {AppIconKind::checkCircle, &OrvaneColors::inkMuted};
}

QString confirmText(bool fa) { return pick(fa, u"Confirm", u"تأیید"); }
QString backText(bool fa) { return pick(fa, u"Back to unreviewed", u"برگشت به بررسی‌نشده"); }

// Nothing is sent when the action is made, only when act calls it. It carries its own copy of the
// row but a plain pointer to the cubit, so the cubit must still exist at the call.
std::function<QCoro::Task<>()> confirmAction(InterviewReportCubit* cubit, const InterviewItem& item) {
  return [cubit, item]() -> QCoro::Task<> { return cubit->confirm(item); };
}

// The row is prepared up front, with its status set back and its review cleared, and then written
// through restore, the same call Undo uses.
std::function<QCoro::Task<>()> resetAction(InterviewReportCubit* cubit, const InterviewItem& item) {
  InterviewItem back = item.with({.status = ItemStatus::unreviewed, .clearReview = true});
  return [cubit, back]() -> QCoro::Task<> { return cubit->restore(back); };
}

}  // namespace

// Gives the code of the tapped entry, or an empty string if the sheet closes without a choice. An
// entry must therefore not use an empty code, since callers could not tell it from a dismissal.
// The optional head is called first, so what it adds stands above the entries.
QCoro::Task<QString> chooseInSheet(QWidget* anchor, QString name, std::function<void(QVBoxLayout*)> head,
                                   QList<SheetChoice> choices) {
  GlassSheetOptions options;
  options.useSafeArea = true;
  options.isScrollControlled = true;
  // The builder may capture by reference: name, head and choices are parameters of this coroutine,
  // kept in its frame while it waits for the sheet.
  const QVariant answer = co_await showGlassModalSheet(
      anchor,
      [&](GlassSheet* sheet) -> QWidget* {
        auto* content = new QWidget(sheet);
        content->setObjectName(QStringLiteral("report:") + name);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(20, 8, 20, 20);
        col->setSpacing(4);
        if (head) head(col);
        for (const SheetChoice& choice : choices) {
          auto* row = new ListRow(choice.title);
          row->setObjectName(name + u':' + choice.code);
          row->setTitleMaxLines(2);
          if (!choice.subtitle.isEmpty()) row->setSubtitle(choice.subtitle);
          row->setLeading(
              new ThemedIcon(choice.icon, 20, choice.danger ? &OrvaneColors::danger : &OrvaneColors::inkSoft));
          row->setTappable(true);
          // The code is copied because choice is gone when the loop ends. With the sheet as the
          // context object, the connection ends with the sheet.
          QObject::connect(row, &ListRow::tapped, sheet, [sheet, c = choice.code] { sheet->pop(c); });
          col->addWidget(row);
        }
        // The sheet may stand taller than its entries: the room left goes
        // below them, not into each row, whose label would stand at its top
        // and its icon in the middle, under the label.
        col->addStretch(1);
        return content;
      },
      options);
  co_return answer.isValid() ? answer.toString() : QString();
}

// No outcome means the deletion succeeded. Offline and timeout share one text, and a code not
// listed here falls to the general failure. The caller passes the wording for done and forbidden,
// so the same mapping can serve different kinds of deletion.
QString erasureNotice(const std::optional<QString>& outcome, bool fa, const QString& done, const QString& forbidden) {
  if (!outcome) return done;
  if (*outcome == u"offline" || *outcome == u"timeout")
    return pick(fa, u"Deleting needs the internet. Connect and try again.",
                u"حذف به اینترنت نیاز دارد. وصل شوید و دوباره امتحان کنید.");
  if (*outcome == u"forbidden") return forbidden;
  return pick(fa, u"It could not be deleted. Try again.", u"حذف نشد. دوباره امتحان کنید.");
}

// A reading counts only if meaning is a JSON object whose "text" is more than white space: a
// missing key or a text of blanks gives false. The object test comes before the lookup by key.
bool hasAiReading(const InterviewItem& item) {
  if (!item.meaning || !item.meaning->is_object()) return false;
  const auto text = item.meaning->find("text");
  return text != item.meaning->end() && !jsonTextForm(&*text).trimmed().isEmpty();
}

// The tooltip names what a press will do, the colour and the checked mark show how things stand
// now: with readings shown it says "Hide AI readings" and the icon has the brand colour.
AiReadingsToggle::AiReadingsToggle(bool shown, std::function<void()> onPress, bool fa, QWidget* parent)
    : IconButton(AppIconKind::sparkle, std::move(onPress),
                 shown ? pick(fa, u"Hide AI readings", u"پنهان کردن برداشت‌های هوش مصنوعی")
                       : pick(fa, u"Show AI readings", u"نمایش برداشت‌های هوش مصنوعی"),
                 parent),
      shown_(shown) {
  setObjectName(QStringLiteral("report:aiToggle"));
  setCheckable(true);
  setChecked(shown);
  setIconPixelSize(20);
  setIconColorRole(shown ? &OrvaneColors::brand : &OrvaneColors::inkMuted);
}

// Returns null when there is nothing to offer, so callers must test the result. The button is
// created without a parent, and the caller has to place it in a layout.
QWidget* confirmAllButton(const ReportContext& context, const std::vector<InterviewItem>& rows,
                          const InterviewReportState& state, int minimum, bool compact, const QString& name, bool fa) {
  std::vector<InterviewItem> unreviewed;
  for (const InterviewItem& row : rows)
    if (row.status == ItemStatus::unreviewed) unreviewed.push_back(row);
  // Only unreviewed rows count towards the minimum: with a minimum of 2, five rows of which one is
  // unreviewed give no button. std::ssize is signed, like minimum, so the comparison mixes no
  // signs.
  if (!state.canReview || std::ssize(unreviewed) < minimum || !context.confirmAll) return nullptr;
  const QString label = pick(fa, u"Confirm all", u"تأیید همه");
  // The rows are copied into the press as they are now. A button kept after the state changes
  // would still hand over the old ones.
  auto run = [confirm = context.confirmAll, unreviewed] { confirm(unreviewed); };
  QWidget* button = nullptr;
  if (compact) {
    auto* icon = new IconButton(AppIconKind::doneAll, run, label);
    icon->setIconColorRole(&OrvaneColors::brand);
    icon->setIconPixelSize(20);
    button = icon;
  } else {
    button = new OrvaneButton(OrvaneButton::Variant::text, label, run, AppIconKind::doneAll);
  }
  button->setObjectName(QStringLiteral("report:confirmAll:") + name);
  return button;
}

// Gives a button to a member who may review and a plain icon otherwise; both carry the same object
// name and "status" property. The mark has no parent yet. The anchor is the widget on which the
// later notices and sheets open, not necessarily the mark's parent.
QWidget* statusMark(QWidget* anchor, const ReportContext& context, const InterviewItem& item,
                    const InterviewReportState& state, bool fa) {
  const MarkLook look = markLook(item.status);
  const QString label = itemStatusLabel(AppLocalizations::of(anchor), item.status);
  QWidget* mark = nullptr;
  if (state.canReview && context.cubit) {
    // The guarded pointer turns null when the anchor is destroyed, which the flows test before
    // they use it.
    QPointer<QWidget> at(anchor);
    std::function<void()> run;
    QString tip = label;
    if (item.status == ItemStatus::unreviewed) {
      tip = confirmText(fa);
      run = [at, context, item] {
        // The final true marks this as a confirmation, so act also tries fileConfirmed. Going back
        // to unreviewed, below, leaves it out.
        startDetached(ReviewRowFlows::act(at, context, item, confirmAction(context.cubit, item), true), kRowsTag,
                      QStringLiteral("confirm a row"));
      };
    } else if (item.status == ItemStatus::confirmed) {
      tip = backText(fa);
      run = [at, context, item] {
        startDetached(ReviewRowFlows::act(at, context, item, resetAction(context.cubit, item)), kRowsTag,
                      QStringLiteral("back to unreviewed"));
      };
    } else {
      // Corrected, rejected, not assessable and resolved rows have no single obvious next step, so
      // a press opens the sheet instead of changing the row.
      run = [at, context, item, state] {
        startDetached(ReviewRowFlows::more(at, context, item, state), kRowsTag, QStringLiteral("row sheet"));
      };
    }
    auto* button = new IconButton(look.icon, run, tip);
    button->setIconPixelSize(22);
    button->setIconColorRole(look.color);
    // The tooltip may name the action, such as "Confirm", so the status itself is given as the
    // accessible name.
    button->setAccessibleName(label);
    mark = button;
  } else {
    mark = new ThemedIcon(look.icon, 22, look.color);
    mark->setToolTip(label);
    mark->setAccessibleName(label);
  }
  mark->setObjectName(QStringLiteral("report:mark:") + item.id);
  mark->setProperty("status", code(item.status));
  return mark;
}

// Runs one change and reports on it. The item must be the row as it was before the change, because
// Undo writes exactly that copy back. Parameters are taken by value, since references could dangle
// once the coroutine is suspended.
QCoro::Task<> ReviewRowFlows::act(QPointer<QWidget> anchor, ReportContext context, InterviewItem item,
                                  std::function<QCoro::Task<>()> action, bool confirmed) {
  if (!anchor || !context.cubit) co_return;
  const bool fa = AppDate::isFa(anchor);
  // The Undo press can come long after this coroutine has ended, so the notice holds a guarded
  // pointer and does nothing if the cubit is gone.
  QPointer<InterviewReportCubit> cubit(context.cubit);
  try {
    co_await action();
  } catch (...) {
    // A throw ends the flow here, so a failed change is neither filed nor offered for Undo.
    if (anchor) showAppNotice(anchor, clinicianOnlyText(fa));
    co_return;
  }
  if (!anchor) co_return;
  // When fileConfirmed returns true, the flow ends without the "Saved" notice and its Undo. When
  // it returns false, or is not set, the notice appears as for other changes.
  if (confirmed && context.fileConfirmed) {
    const bool filed = co_await context.fileConfirmed();
    if (!anchor || filed) co_return;
  }
  showAppNotice(anchor, pick(fa, u"Saved", u"ذخیره شد"), NoticeAction{pick(fa, u"Undo", u"واگرد"), [cubit, item] {
                                                                        if (!cubit) return;
                                                                        startDetached(cubit->restore(item), kRowsTag,
                                                                                      QStringLiteral("undo"));
                                                                      }});
}

// No result from the dialog leaves the row untouched. The uncorrected item goes to act, so Undo
// brings back the earlier wording.
QCoro::Task<> ReviewRowFlows::correct(QPointer<QWidget> anchor, ReportContext context, InterviewItem item) {
  if (!anchor || !context.cubit) co_return;
  const std::optional<CorrectionResult> result = co_await askCorrection(anchor, item, context.dictation);
  if (!anchor || !result) co_return;
  InterviewReportCubit* cubit = context.cubit;
  co_await act(anchor, context, item, [cubit, item, r = *result]() -> QCoro::Task<> {
    return cubit->correct(item, r.text, r.choice, r.polarity);
  });
}

// The order of the codes is the order of the entries in the sheet. Steps that would change nothing
// are left out: "confirm" on a confirmed row, "reset" on an unreviewed one. Deleting hangs on its
// own right, so a member with canDelete but not canReview gets "delete" alone, and a tombstone row
// never offers it.
QStringList ReviewRowFlows::sheetCodes(const InterviewItem& item, const InterviewReportState& state) {
  QStringList codes;
  if (state.canReview) {
    if (item.status != ItemStatus::confirmed) codes << QStringLiteral("confirm");
    codes << QStringLiteral("correct");
    if (InterviewReview::rejectReasonsFor(item).contains(RejectReason::wrong)) codes << QStringLiteral("wrong");
    codes << QStringLiteral("stale") << QStringLiteral("irrelevant") << QStringLiteral("na");
    if (item.status != ItemStatus::unreviewed) codes << QStringLiteral("reset");
  }
  if (state.canDelete && !item.tombstone) codes << QStringLiteral("delete");
  return codes;
}

QCoro::Task<> ReviewRowFlows::more(QPointer<QWidget> anchor, ReportContext context, InterviewItem item,
                                   InterviewReportState state) {
  if (!anchor) co_return;
  const bool fa = AppDate::isFa(anchor);
  const AppLocalizations& t = AppLocalizations::of(anchor);
  const QStringList codes = sheetCodes(item, state);
  const QString aside = pick(fa, u"Set aside: ", u"کنار گذاشتن: ");
  // Each code lives in three places: sheetCodes, this lambda and the dispatch after the sheet. A
  // new one must be added to all three, because an unknown code falls through to the Delete entry
  // here and does nothing when picked.
  const auto choiceOf = [&](const QString& c) -> SheetChoice {
    if (c == u"confirm") return {c, AppIconKind::check, confirmText(fa), {}};
    if (c == u"correct") return {c, AppIconKind::edit, pick(fa, u"Correct", u"اصلاح"), {}};
    if (c == u"wrong")
      return {
          c, AppIconKind::cancelCircle, aside + rejectReasonLabel(t, RejectReason::wrong),
          pick(
              fa, u"The assistant misread it. If the patient said something else, correct it instead.",
              u"دستیار اشتباه برداشت کرده است. اگر بیمار چیز دیگری گفته، به‌جایش اصلاحش کنید.")};
    if (c == u"stale") return {c, AppIconKind::timeLapse, aside + rejectReasonLabel(t, RejectReason::stale), {}};
    if (c == u"irrelevant") return {c, AppIconKind::block, aside + rejectReasonLabel(t, RejectReason::irrelevant), {}};
    if (c == u"na") return {c, AppIconKind::block, pick(fa, u"Can't assess", u"قابل ارزیابی نیست"), {}};
    if (c == u"reset") return {c, AppIconKind::undo, backText(fa), {}};
    return {c,
            AppIconKind::deleteOutline,
            pick(fa, u"Delete this answer at the patient's request", u"حذف این جواب به درخواست بیمار"),
            {},
            true};
  };
  QList<SheetChoice> choices;
  for (const QString& c : codes) choices << choiceOf(c);
  // The head shows the row's source above the choices. The lambda copies item and state, so it
  // does not depend on this frame.
  const QString picked = co_await chooseInSheet(
      anchor, QStringLiteral("rowSheet"),
      [item, state, fa](QVBoxLayout* col) { col->addWidget(new SourceBlock(item, state, fa)); }, choices);
  if (!anchor || picked.isEmpty() || !context.cubit) co_return;
  InterviewReportCubit* cubit = context.cubit;
  // The outer lambda captures by reference and is only used within this coroutine; the action it
  // returns holds its own copies of the cubit pointer, the row and the reason.
  const auto reject = [&](RejectReason reason) {
    return [cubit, item, reason]() -> QCoro::Task<> { return cubit->reject(item, reason); };
  };
  if (picked == u"confirm") co_await act(anchor, context, item, confirmAction(cubit, item), true);
  else if (picked == u"correct") co_await correct(anchor, context, item);
  else if (picked == u"wrong") co_await act(anchor, context, item, reject(RejectReason::wrong));
  else if (picked == u"stale") co_await act(anchor, context, item, reject(RejectReason::stale));
  else if (picked == u"irrelevant") co_await act(anchor, context, item, reject(RejectReason::irrelevant));
  else if (picked == u"na")
    co_await act(anchor, context, item, [cubit, item]() -> QCoro::Task<> { return cubit->notAssessable(item); });
  else if (picked == u"reset") co_await act(anchor, context, item, resetAction(cubit, item));
  else if (picked == u"delete") co_await deleteRow(anchor, context, item);
}

// Asks before it deletes, and offers no Undo afterwards because the erasure is final. It does not
// go through act, whose notice would promise a way back.
QCoro::Task<> ReviewRowFlows::deleteRow(QPointer<QWidget> anchor, ReportContext context, InterviewItem item) {
  if (!anchor || !context.cubit) co_return;
  const bool fa = AppDate::isFa(anchor);
  // The extra note is added to the question only for a row that was also filed into the record, as
  // that copy is not removed here.
  std::optional<QuestionNote> filed;
  if (item.filedTo)
    filed = QuestionNote{pick(
        fa,
        u"This answer was also filed into the record and stays there: correct it before "
        u"deleting.",
        u"این جواب در پرونده هم ثبت شده و آنجا می‌ماند؛ آن را پیش از حذف اصلاح کنید.")};
  const std::optional<int> answer = co_await askQuestion(
      anchor, QStringLiteral("deleteRowQuestion"),
      pick(fa, u"Delete this answer for good?", u"این جواب برای همیشه حذف شود؟"),
      pick(
          fa,
          u"What the patient said here is erased from this row and from the interview's transcript on every "
          u"device, and cannot be brought back. Only a note that it was deleted, when and by whom, remains. The "
          u"interviewer's own summary is not changed — to erase it, delete the whole interview. Do this only when "
          u"the patient asks.",
          u"آنچه بیمار اینجا گفته از این ردیف و از متن گفت‌وگوی مصاحبه روی همهٔ دستگاه‌ها پاک می‌شود و برنمی‌گردد. "
          u"فقط یادداشتی می‌ماند که حذف شد، کِی و توسط چه کسی. خلاصهٔ خود مصاحبه‌گر تغییر نمی‌کند — برای پاک کردن "
          u"آن، کل مصاحبه را حذف کنید. فقط وقتی بیمار خودش می‌خواهد این کار را بکنید."),
      {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("deleteRow:cancel")},
       {pick(fa, u"Delete for good", u"حذف برای همیشه"), QStringLiteral("deleteRow:yes"), true}},
      filed);
  // The answer is the index of the pressed button: 0 is Cancel, 1 is "Delete for good". No answer
  // differs from 1 too and so deletes nothing. Changing the order of the buttons means changing
  // this number.
  if (!anchor || answer != 1 || !context.cubit) co_return;
  // The outcome is empty on success and otherwise a code that erasureNotice turns into a text. If
  // the anchor is gone by then, the deletion has still been requested and only the notice is
  // dropped.
  const std::optional<QString> outcome = co_await context.cubit->deleteRowAtPatientRequest(item);
  if (!anchor) co_return;
  const QString notice =
      erasureNotice(outcome, fa, pick(fa, u"The answer was deleted.", u"جواب حذف شد."),
                    pick(fa, u"Only the owner or a manager can delete an answer.",
                         u"فقط مالک یا مدیر می‌تواند جوابی را حذف کند."));
  showAppNotice(anchor, notice);
}

}  // namespace qiv
