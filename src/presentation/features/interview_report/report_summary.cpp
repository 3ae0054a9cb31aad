/*
 * Fills the card at the head of the report from the report's state. The constructor builds the
 * fixed widgets once, with empty texts; setState then rewrites their texts and visibility in
 * place, and makes only the pills and the Confirm all button anew. The free functions keep nothing
 * between calls and work from the arguments they are given. The progress bar and its text come
 * from state.review(), while Confirm all takes its rows from reviewedRows. Without an interview
 * the whole card is hidden.
 */
#include "presentation/features/interview_report/report_summary.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/report_cards.h"
#include "presentation/features/interview_report/review_rows.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <set>

namespace qiv {

namespace {

// The share of the rows reviewed, as a thin rounded bar.
class ReviewBar : public QWidget {
 public:
  // The height is fixed and the width expands, so the bar takes the room the text and the button
  // leave in the review row.
  ReviewBar() {
    setObjectName(QStringLiteral("report:summary:progress"));
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // The share is held within 0 to 1, so the filled part cannot outgrow the track. It is also set
  // as the "share" property, which can be read by name although this class is local to the file.
  void setShare(double share) {
    share_ = std::clamp(share, 0.0, 1.0);
    setProperty("share", share_);
    update();
  }

 protected:
  // Draws the track first and the reviewed part over it. The radius is half the height, so a
  // height of 6 gives 3 and fully round ends. A share of 0.25 on a track 200 wide fills 50.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const OrvaneColors& c = OrvaneThemeX::mc(this);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    p.setBrush(c.surfaceSunken);
    p.drawRoundedRect(track, radius, radius);
    if (share_ <= 0) return;
    QRectF done = track;
    done.setWidth(track.width() * share_);
    // In a right-to-left layout the filled part keeps its width but starts from the right edge, so
    // it grows towards the left.
    if (layoutDirection() == Qt::RightToLeft) done.moveRight(track.right());
    p.setBrush(c.brand);
    p.drawRoundedRect(done, radius, radius);
  }

 private:
  double share_ = 0;
};

}  // namespace

// A carried row overwrites the fact of its id in place, so it keeps that fact's position; one with
// a new id goes to the end. Facts a, b with carried b', c give a, b', c. The search also covers
// rows appended earlier in the loop, so of two carried rows with one id the later stands.
std::vector<InterviewItem> reviewedRows(const InterviewReportState& state) {
  std::vector<InterviewItem> rows = state.facts();
  for (const InterviewItem& row : state.carried()) {
    auto same = std::find_if(rows.begin(), rows.end(), [&](const InterviewItem& r) { return r.id == row.id; });
    if (same != rows.end()) *same = row;
    else rows.push_back(row);
  }
  return rows;
}

QStringList summaryPills(const InterviewReportState& state, const AppLocalizations& t, bool fa) {
  QStringList pills;
  if (!state.interview) return pills;
  const Interview& iv = *state.interview;
  // Exactly one of these three is added, and the order of the tests matters: an interview recorded
  // by staff for the patient gets the staff pill even when the respondent is a companion.
  if (iv.recordedVia == RecordedVia::staffForPatient)
    pills << pick(fa, u"Staff, for the patient", u"کارمند به نقل از بیمار");
  else if (iv.respondent == Respondent::companion) pills << pick(fa, u"Companion", u"همراه");
  else pills << pick(fa, u"Patient (form)", u"بیمار (فرم)");
  // From here on the tests are independent, so several of these pills can stand side by side.
  if (!iv.endedAt) pills << pick(fa, u"In progress", u"در حال انجام");
  if (const std::optional<QString> reason = endReasonLabel(t, iv.endReason))
    pills << (fa ? QStringLiteral("ناقص: %1") : QStringLiteral("Incomplete: %1")).arg(*reason);
  if (iv.flags.contains(QStringLiteral("went_to_chair"))) pills << pick(fa, u"Went to the chair", u"به صندلی رفت");
  if (iv.flags.contains(QStringLiteral("fallback_page"))) pills << pick(fa, u"Fallback page used", u"با صفحهٔ جایگزین");
  // A profile with no title in the state is shown by its own key rather than dropped.
  for (const QString& profile : iv.profiles) {
    const auto title = state.profileTitles.find(profile);
    pills << (title != state.profileTitles.end() ? title->second : profile);
  }
  return pills;
}

// The replaced and tombstone flags refuse before any right is looked at. The mayRunInterviews
// callback is optional: when it is not set, only canReview can allow a new interview.
bool mayInterviewAgain(const InterviewReportState& state, const ReportContext& context) {
  if (!state.interview || !context.startSheets) return false;
  const std::set<QString>& flags = state.interview->flags;
  if (flags.contains(QStringLiteral("replaced")) || flags.contains(QStringLiteral("tombstone"))) return false;
  return state.canReview || (context.mayRunInterviews && context.mayRunInterviews());
}

// The context is kept by reference, not copied, so it must outlive this widget; setState reads it
// on each call that has an interview.
ReportSummary::ReportSummary(const ReportContext& context, std::function<void()> openQa,
                             std::function<void()> interviewAgain, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("report:summary"));
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  name_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  name_->setObjectName(QStringLiteral("report:summary:name"));
  name_->setWordWrap(true);
  col->addWidget(name_);
  line_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  line_->setObjectName(QStringLiteral("report:subtitle"));
  line_->setWordWrap(true);
  col->addWidget(line_);
  complaint_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink);
  complaint_->setObjectName(QStringLiteral("report:summary:complaint"));
  complaint_->setWordWrap(true);
  auto* complaintRow = new QHBoxLayout;
  complaintRow->setSpacing(6);
  complaintRow->addWidget(complaint_, 1);
  aiMark_ = new ThemedIcon(AppIconKind::sparkle, 16, &OrvaneColors::brand);
  aiMark_->setObjectName(QStringLiteral("report:summary:aiMark"));
  complaintRow->addWidget(aiMark_, 0, Qt::AlignTop);
  col->addLayout(complaintRow);
  pills_ = new QWidget;
  pills_->setObjectName(QStringLiteral("report:summary:pills"));
  // The layout is not kept in a field: setState reaches it again through pills_->layout().
  new WrapLayout(pills_, 6, 6);
  col->addWidget(pills_);
  qa_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(openQa));
  qa_->setObjectName(QStringLiteral("report:qa"));
  again_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(interviewAgain));
  again_->setObjectName(QStringLiteral("report:again"));
  auto* links = new QHBoxLayout;
  links->setSpacing(8);
  links->addWidget(qa_);
  links->addWidget(again_);
  links->addStretch(1);
  col->addLayout(links);
  auto* review = new QWidget;
  reviewRow_ = new QHBoxLayout(review);
  reviewRow_->setContentsMargins(0, 0, 0, 0);
  reviewRow_->setSpacing(10);
  auto* bar = new ReviewBar;
  // Held as a plain QWidget because the header does not know ReviewBar. setState casts it back
  // without a check, so nothing but a ReviewBar may be stored here.
  bar_ = bar;
  reviewRow_->addWidget(bar, 1, Qt::AlignVCenter);
  reviewed_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  reviewed_->setObjectName(QStringLiteral("report:summary:reviewed"));
  reviewRow_->addWidget(reviewed_, 0, Qt::AlignVCenter);
  col->addWidget(review);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AppCard(inner));
}

// Can be called again for each new state. Without an interview it returns early and leaves the old
// texts in the hidden card; the next call with one rewrites them before show().
void ReportSummary::setState(const InterviewReportState& state) {
  if (!state.interview) {
    hide();
    return;
  }
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const Interview& iv = *state.interview;
  name_->setText(isolatedText(state.patientName));
  name_->setVisible(!state.patientName.isEmpty());
  line_->setText(
      QStringList{interviewKindLabel(t, iv.kind), baseModeLabel(t, iv.baseMode), AppDate::formatAt(this, iv.startedAt)}
          .join(listSeparator(fa)));
  const std::optional<InterviewItem> complaint = InterviewHistoryRules::complaintOf(state.facts());
  // Two lines' worth at most: a long complaint is read in the facts.
  QString said = complaint ? complaint->text.trimmed() : QString();
  // Exactly 140 characters stay as they are; 141 or more become the first 139 and an ellipsis, 140
  // in all.
  if (said.size() > 140) said = said.left(139) + QChar(0x2026);
  complaint_->setText(said.isEmpty() ? QString()
                                     : pick(fa, u"Reason for the visit", u"علت مراجعه") + QStringLiteral(": ") + said);
  complaint_->setVisible(!said.isEmpty());
  // The AI's reading of the patient's words, until the dentist corrects it.
  const bool aiWords = !said.isEmpty() && InterviewReview::inModelWords(*complaint);
  const QString aiText = pick(fa, u"in the AI's words", u"به بیان هوش مصنوعی");
  aiMark_->setToolTip(aiText);
  aiMark_->setAccessibleName(aiText);
  aiMark_->setVisible(aiWords);

  QLayout* pills = pills_->layout();
  // The old pills go before the new ones are added, and the object names count from 0 again on
  // each call.
  clearLayout(pills);
  const QStringList texts = summaryPills(state, t, fa);
  for (int i = 0; i < texts.size(); ++i) {
    auto* pill = new ReportPill(std::nullopt, texts[i], &OrvaneColors::inkSoft);
    pill->setObjectName(QStringLiteral("report:summary:pill:") + QString::number(i));
    pills->addWidget(pill);
  }
  pills_->setVisible(!texts.isEmpty());

  // The link to the full questions and answers is offered only if at least one turn is of the page
  // kind.
  const bool pageTurn = std::any_of(state.turns.begin(), state.turns.end(),
                                    [](const InterviewTurn& turn) { return turn.kind == TurnKind::page; });
  qa_->setText(pick(fa, u"Full questions and answers", u"پرسش و پاسخ کامل"));
  qa_->setVisible(pageTurn);
  again_->setText(pick(fa, u"Interview again", u"مصاحبهٔ دوباره"));
  again_->setVisible(mayInterviewAgain(state, context_));

  const DocumentReviewState review = state.review();
  // An empty review gives 0 instead of a division by zero. The cast makes the division fractional:
  // 3 of 4 gives 0.75, where whole numbers would give 0.
  static_cast<ReviewBar*>(bar_)->setShare(review.total == 0 ? 0.0 : double(review.reviewed) / review.total);
  reviewed_->setText(review.state == DocumentReview::reviewed
                         ? pick(fa, u"Reviewed", u"بررسی‌شده")
                         : (fa ? QStringLiteral("%1 از %2 بررسی‌شده") : QStringLiteral("%1 of %2 reviewed"))
                               .arg(t.number(qsizetype(review.reviewed)), t.number(qsizetype(review.total))));
  // The button holds the rows it was built with, so each state needs a new one, and the old one
  // must be retired before its pointer is overwritten. The minimum of 2 means a single unreviewed
  // row gets no button; confirmAll_ is then null and nothing is added.
  if (confirmAll_) retireWidget(confirmAll_);
  confirmAll_ = confirmAllButton(context_, reviewedRows(state), state, 2, false, QStringLiteral("summary"), fa);
  if (confirmAll_) reviewRow_->addWidget(confirmAll_, 0, Qt::AlignVCenter);
  show();
}

}  // namespace qiv
