/*
 * Rebuilds the report's notices from scratch whenever a new state is set, clearing the old rows
 * first and hiding the widget when nothing is left to say. One notices class serves two places: in
 * head mode it stops after the urgency banner, otherwise it adds the problem cards, the erased
 * count and the read-only hint. A deleted interview silences both, and the erased view, which
 * tests the same tombstone, shows itself instead. The "Seen" button is the one action here; it
 * goes through the cubit in a detached coroutine.
 */
#include "presentation/features/interview_report/report_notices.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_tombstones.h"
#include "domain/interview/urgency_reason.h"
#include "domain/interview/urgency_traps.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/report_cards.h"
#include "presentation/shared/records/interview_labels.h"
#include "presentation/shared/records/interview_reason_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kNoticesTag = QStringLiteral("Interview");

// The banner's tint at 12 % with a thick edge on the reading side.
class UrgencyFrame : public QWidget {
 public:
  // The tint is held as a pointer to a colour member and not as a colour, so each paint looks it
  // up in the theme of that moment.
  explicit UrgencyFrame(QColor OrvaneColors::*tint) : tint_(tint) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = OrvaneThemeX::mc(this).*tint_;
    QColor edge = fill;
    fill.setAlphaF(0.12);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    // The edge is painted after the fill and at full strength, since the copy was taken before the
    // alpha was lowered. Painted first, it would be tinted over by the fill.
    p.setBrush(edge);
    // The bar is 4 pixels wide at the side where reading starts. In a right-to-left layout 300
    // pixels wide it begins at x = 296, otherwise at 0.
    const QRectF bar =
        layoutDirection() == Qt::RightToLeft ? QRectF(width() - 4, 0, 4, height()) : QRectF(0, 0, 4, height());
    p.drawRoundedRect(bar, 2, 2);
  }

 private:
  QColor OrvaneColors::*tint_;
};

// The clock time is formatted first and its digits are swapped afterwards, so both languages keep
// the same 24-hour form with leading zeros, such as 09:05.
QString timeOfDay(const DateTime& at, bool fa) {
  const QString t = ClinicClock::timeOf(at).toString(QStringLiteral("HH:mm"));
  return fa ? faDigits(t) : t;
}

// The "other" case leaves the switch for the general wording below, which also catches a value
// outside the enum. Naming each case without a default lets the compiler warn when a category is
// added.
QString problemLabel(ProblemCategory category, bool fa) {
  switch (category) {
    case ProblemCategory::unclear: return pick(fa, u"A question was hard to understand", u"یک سؤال را خوب نفهمید");
    case ProblemCategory::broken:
      return pick(fa, u"Something on the screen didn't work", u"چیزی روی صفحه درست کار نکرد");
    case ProblemCategory::other: break;
  }
  return pick(fa, u"Something else went wrong", u"مشکل دیگری پیش آمد");
}

// Follows the same pattern as problemLabel(): named cases return their own wording and the rest
// share the final line.
QString staffProblemLabel(StaffProblemCategory category, bool fa) {
  switch (category) {
    case StaffProblemCategory::leak:
      return pick(fa, u"The patient was shown something they shouldn't see", u"چیزی به بیمار نشان داده شد که نباید");
    case StaffProblemCategory::wrongFact: return pick(fa, u"A fact is wrong", u"یک واقعیت نادرست است");
    case StaffProblemCategory::badQuestion: return pick(fa, u"A question was bad", u"یک سؤال بد بود");
    case StaffProblemCategory::missedUrgency: return pick(fa, u"It missed something urgent", u"فوریتی از دست رفت");
    case StaffProblemCategory::other: break;
  }
  return pick(fa, u"Something else", u"چیز دیگر");
}

// Each row joins the label and the time of day, without a date. The rows share one object name,
// made from the card's name and ":line", so a lookup by that name can find several.
QWidget* problemsCard(const QString& name, const QString& title, const QList<QPair<QString, DateTime>>& lines,
                      bool fa) {
  auto* card =
      new ReportCard(ReportCard::Spec{.title = title, .icon = AppIconKind::flag, .accent = &OrvaneColors::warnDeep});
  card->setObjectName(name);
  for (const auto& [label, at] : lines) {
    auto* line = reportLine(QStringLiteral("• ") + label + listSeparator(fa) + timeOfDay(at, fa), false, fa);
    line->setObjectName(name + QStringLiteral(":line"));
    card->addChild(line);
  }
  return card;
}

// The icon stays at the top and the label takes the remaining width, so a text that wraps over
// several lines keeps its icon beside the first one.
QWidget* hint(const QString& name, AppIconKind icon, const QString& text) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(8);
  layout->addWidget(new ThemedIcon(icon, 18, &OrvaneColors::inkMuted), 0, Qt::AlignTop);
  auto* label = new ThemedLabel(text, &OrvaneText::small, &OrvaneColors::inkSoft);
  label->setObjectName(name + QStringLiteral(":text"));
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  return row;
}

}  // namespace

// The context is kept as a reference here, so the object passed in must outlive this widget. The
// head flag is fixed for the widget's life and decides which part of setState() runs.
ReportNotices::ReportNotices(const ReportContext& context, bool head, QWidget* parent)
    : QWidget(parent), context_(context), head_(head) {
  setObjectName(head ? QStringLiteral("report:headNotices") : QStringLiteral("report:notices"));
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(10);
}

// Reads state.interview without checking it and treats each tier other than emergency as "today".
// The caller must therefore have ruled out a missing interview and the tier "none", as setState()
// does. The returned frame has no parent until it is added to the layout.
QWidget* ReportNotices::urgency(const InterviewReportState& state, bool fa) {
  const UrgencyTier tier = state.interview->urgency;
  const bool emergency = tier == UrgencyTier::emergency;
  QColor OrvaneColors::*tint = emergency ? &OrvaneColors::danger : &OrvaneColors::warnDeep;
  auto* frame = new UrgencyFrame(tint);
  frame->setObjectName(QStringLiteral("report:urgency"));
  frame->setProperty("tier", emergency ? QStringLiteral("emergency") : QStringLiteral("today"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(10);
  row->addWidget(new ThemedIcon(emergency ? AppIconKind::warningFilled : AppIconKind::schedule, 22, tint), 0,
                 Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // The reason is looked up for the tier being shown, so a reason belonging to another tier does
  // not become the title. If none is found, or its text is empty, the banner still has its general
  // line below.
  if (const std::optional<UrgencyReason> reason = UrgencyReason::at(UrgencyTraps::urgencyReasons(state.turns), tier)) {
    const QString why = urgencyReasonText(AppLocalizations::of(this), *reason);
    if (!why.isEmpty()) {
      auto* title = new ThemedLabel(why, &OrvaneText::bodyStrong, tint);
      title->setObjectName(QStringLiteral("report:urgency:title"));
      title->setWordWrap(true);
      texts->addWidget(title);
    }
  }
  auto* line =
      new ThemedLabel(emergency ? pick(fa, u"An emergency answer stopped the form — see the patient now",
                                       u"جوابی اورژانسی فرم را قطع کرد؛ همین حالا بیمار را ببینید")
                                : pick(fa, u"The patient needs to be seen today", u"بیمار باید امروز دیده شود"),
                      &OrvaneText::body, &OrvaneColors::ink);
  line->setObjectName(QStringLiteral("report:urgency:line"));
  line->setWordWrap(true);
  texts->addWidget(line);
  // The answer that raised the tier was changed afterwards: the tier stays for a person to judge.
  if (!UrgencyTraps::rulesTakenBack(state.turns).isEmpty()) {
    auto* back = new ThemedLabel(
        pick(fa, u"The patient later changed the answer that raised this. Check with them before you set it aside.",
             u"بیمار بعداً جوابی را که این فوریت را پیش آورد تغییر داد. پیش از کنار گذاشتنش با بیمار بررسی کنید."),
        &OrvaneText::body, &OrvaneColors::ink);
    back->setObjectName(QStringLiteral("report:urgency:takenBack"));
    back->setWordWrap(true);
    texts->addWidget(back);
  }
  row->addLayout(texts, 1);
  // The button needs the right to review, an alert not yet seen, and a cubit to call. A reader
  // without that right still sees the banner itself.
  if (state.canReview && !state.alertSeen() && context_.cubit) {
    InterviewReportCubit* cubit = context_.cubit;
    auto* seen = new OrvaneButton(OrvaneButton::Variant::outlined, pick(fa, u"Seen", u"دیدم"),
                                  [self = QPointer<ReportNotices>(this), cubit] {
                                    // The inner lambda captures nothing and gets its values as
                                    // parameters. Parameters are copied into the coroutine's own
                                    // frame, while captures would live in the temporary lambda
                                    // object, which is gone by the time the coroutine resumes.
                                    startDetached(
                                        [](QPointer<ReportNotices> at, InterviewReportCubit* c) -> QCoro::Task<> {
                                          try {
                                            co_await c->acknowledgeAlert();
                                          } catch (...) {
                                            // This widget may have been deleted while the request
                                            // was running, so the failure is shown only if it
                                            // still exists. Success changes nothing here: the
                                            // button disappears when setState() next runs with the
                                            // alert marked as seen.
                                            if (at) showReportFailure(at, std::current_exception());
                                          }
                                        }(self, cubit),
                                        kNoticesTag, QStringLiteral("urgency seen"));
                                  });
    seen->setObjectName(QStringLiteral("report:urgency:seen"));
    row->addWidget(seen, 0, Qt::AlignVCenter);
  }
  return frame;
}

void ReportNotices::setState(const InterviewReportState& state) {
  // Clearing comes before the early returns, so no row from an earlier state can survive when the
  // interview turns out to be missing or deleted.
  clearLayout(body_);
  if (!state.interview || state.tombstone()) {
    hide();
    return;
  }
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The head ends here in each case, so a change to the notices further down does not reach it.
  // With urgency "none" no row is added and the widget hides.
  if (head_) {
    if (state.interview->urgency != UrgencyTier::none) body_->addWidget(urgency(state, fa));
    setVisible(body_->count() > 0);
    return;
  }
  // Problems are first reduced to pairs of label and time, which lets one card builder serve the
  // patient's and the clinic's different record types. An empty list adds no card.
  QList<QPair<QString, DateTime>> patient;
  for (const ReportedProblem& p : state.problems()) patient.append({problemLabel(p.category, fa), p.at});
  if (!patient.isEmpty())
    body_->addWidget(problemsCard(
        QStringLiteral("report:problems:patient"),
        pick(fa, u"The patient reported a problem with the form", u"بیمار مشکلی در فرم گزارش داد"), patient, fa));
  QList<QPair<QString, DateTime>> clinic;
  for (const StaffReportedProblem& p : state.staffProblems()) clinic.append({staffProblemLabel(p.category, fa), p.at});
  if (!clinic.isEmpty())
    body_->addWidget(problemsCard(QStringLiteral("report:problems:clinic"),
                                  pick(fa, u"The clinic reported a problem", u"مطب مشکلی گزارش کرد"), clinic, fa));
  // One deleted answer has a sentence of its own, with the digit written into each language. For
  // larger counts, such as 3, the localized number fills the placeholder; zero shows nothing.
  if (const int erased = state.erasedRows(); erased > 0)
    body_->addWidget(
        hint(QStringLiteral("report:erasedHint"), AppIconKind::info,
             erased == 1 ? pick(fa, u"1 answer was deleted at the patient's request", u"۱ جواب به درخواست بیمار حذف شد")
                         : (fa ? QStringLiteral("%1 جواب به درخواست بیمار حذف شد")
                               : QStringLiteral("%1 answers were deleted at the patient's request"))
                               .arg(t.number(erased))));
  if (!state.canReview)
    body_->addWidget(hint(
        QStringLiteral("report:readOnly"), AppIconKind::lockOutline,
        pick(
            fa, u"You can read this report. Reviewing and filing need chart writing for this patient.",
            u"این گزارش را می‌توانید ببینید. بازبینی و ثبت در پرونده حق نوشتن پروندهٔ این بیمار را "
            u"می‌خواهد.")));
  setVisible(body_->count() > 0);
}

ErasedInterview::ErasedInterview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("report:erased"));
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 40, 0, 0);
  body_->setSpacing(10);
  hide();
}

// The tombstone is asked for only when there is an interview, so past the early return
// state.interview can be read without another check. The widget starts hidden and shows itself at
// the end, once its rows are in place.
void ErasedInterview::setState(const InterviewReportState& state) {
  clearLayout(body_);
  const std::optional<TombstoneInfo> erased = state.interview ? state.tombstone() : std::nullopt;
  if (!erased) {
    hide();
    return;
  }
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  body_->addWidget(new ThemedIcon(AppIconKind::deleteOutline, 48, &OrvaneColors::inkMuted), 0, Qt::AlignHCenter);
  auto* when = new ThemedLabel(
      (fa ? QStringLiteral("در %1 به درخواست بیمار حذف شد") : QStringLiteral("Deleted at the patient's request on %1"))
          .arg(AppDate::formatAt(this, erased->deletedAt)),
      &OrvaneText::title, &OrvaneColors::ink);
  when->setObjectName(QStringLiteral("report:erased:when"));
  when->setAlignment(Qt::AlignHCenter);
  when->setWordWrap(true);
  body_->addWidget(when);
  // The kind and the start time still say which interview this was, although its content is gone.
  // They are joined by the separator of the current language.
  auto* what = new ThemedLabel(
      QStringList{interviewKindLabel(t, state.interview->kind), AppDate::formatAt(this, state.interview->startedAt)}
          .join(listSeparator(fa)),
      &OrvaneText::body, &OrvaneColors::inkSoft);
  what->setAlignment(Qt::AlignHCenter);
  body_->addWidget(what);
  show();
}

}  // namespace qiv
