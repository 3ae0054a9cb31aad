#include "presentation/features/interview_report/interview_report_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_codes.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/analysis_section.h"
#include "presentation/features/interview_report/interview_history_card.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/item_line.h"
#include "presentation/features/interview_report/qa_sheet.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/features/interview_report/report_sections.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/glass_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <set>

namespace qiv {

namespace {

const QString kPageTag = QStringLiteral("Interview");

}  // namespace

InterviewReportPage::InterviewReportPage(std::unique_ptr<InterviewReportCubit> cubit, ReportContext context,
                                         DateTime builtAt, QWidget* parent)
    : QWidget(parent), cubit_(std::move(cubit)), context_(std::move(context)), builtAt_(builtAt) {
  setObjectName(QStringLiteral("interviewReportPage"));
  context_.cubit = cubit_.get();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 0);
  outer->setSpacing(8);
  // The bar names the page by its window title.
  addDetailPageBar(this, outer, QStringLiteral("/patients"));

  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 680);
  outer->addWidget(scroller, 1);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 8, 0, 24);
  col->setSpacing(14);
  auto* summary = new QHBoxLayout;
  summary->setSpacing(12);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  subtitle_->setObjectName(QStringLiteral("report:subtitle"));
  subtitle_->setWordWrap(true);
  summary->addWidget(subtitle_, 1);
  qa_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(),
                         [this] { startDetached(openQa(), kPageTag, QStringLiteral("questions and answers")); });
  qa_->setObjectName(QStringLiteral("report:qa"));
  summary->addWidget(qa_, 0, Qt::AlignTop);
  col->addLayout(summary);
  message_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  message_->setObjectName(QStringLiteral("report:message"));
  message_->setWordWrap(true);
  col->addWidget(message_);
  banner_ = new ReportStateBanner(context_);
  col->addWidget(banner_);
  glance_ = new AtAGlanceSection;
  col->addWidget(glance_);
  today_ = new TodayWorkSection(context_);
  col->addWidget(today_);
  analysis_ = new AnalysisSection(context_, false);
  col->addWidget(analysis_);
  factsCard_ = new QWidget;
  factsCard_->setObjectName(QStringLiteral("report:facts"));
  facts_ = new QVBoxLayout(factsCard_);
  facts_->setContentsMargins(0, 0, 0, 0);
  facts_->setSpacing(8);
  col->addWidget(factsCard_);
  history_ = new InterviewHistoryCard;
  col->addWidget(history_);
  later_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  later_->setObjectName(QStringLiteral("report:later"));
  later_->setWordWrap(true);
  col->addWidget(later_);
  col->addStretch(1);

  connect(cubit_.get(), &InterviewReportCubit::stateChanged, this, &InterviewReportPage::render);
  render(cubit_->state());
  cubit_->load();
}

InterviewReportPage::~InterviewReportPage() { cubit_->close(); }

void InterviewReportPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) render(cubit_->state());
}

void InterviewReportPage::render(const InterviewReportState& state) {
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  setWindowTitle(pick(fa, u"Pre-visit interview", u"مصاحبهٔ پیش از ویزیت"));
  qa_->setText(pick(fa, u"Full questions and answers", u"همهٔ پرسش‌ها و پاسخ‌ها"));
  qa_->setVisible(state.interview.has_value());
  later_->setText(pick(fa, u"Filing into the chart, the report PDF and the export are not available yet.",
                       u"ثبت در پرونده، PDF گزارش و خروجی هنوز در دسترس نیست."));
  if (!state.interview) {
    message_->setText(state.loading
                          ? QString()
                          : pick(fa, u"This interview is not on this device.", u"این مصاحبه روی این دستگاه نیست."));
    message_->setVisible(!state.loading);
    for (QWidget* w :
         std::initializer_list<QWidget*>{subtitle_, banner_, glance_, today_, analysis_, factsCard_, history_, later_})
      w->hide();
    return;
  }
  message_->hide();
  later_->show();
  QStringList sub;
  if (!state.patientName.isEmpty()) sub << isolatedText(state.patientName);
  sub << interviewKindLabel(t, state.interview->kind) << AppDate::formatAt(this, state.interview->startedAt);
  subtitle_->setText(sub.join(listSeparator(fa)));
  subtitle_->show();
  banner_->setState(state, builtAt_);
  glance_->setState(state);
  today_->setState(state);
  analysis_->setState(state);

  clearLayout(facts_);
  const std::vector<FactGroup> groups = state.factGroups();
  if (!groups.empty()) {
    facts_->addWidget(new ReportSectionTitle(
        pick(fa, u"What the patient told", u"آنچه بیمار گفت"),
        state.review().total > 0
            ? t.number(state.review().reviewed) + QStringLiteral("/") + t.number(state.review().total)
            : QString()));
    facts_->addWidget(new FactsLegend(fa));
    for (const FactGroup& group : groups) {
      const QString label = categoryLabel(group.category, fa);
      auto* card = new ReportCard({.title = label});
      card->setObjectName(QStringLiteral("report:group:") + group.category);
      for (const InterviewItem& fact : group.facts) card->addChild(factRow(state, fact, label));
      facts_->addWidget(card);
    }
  }
  factsCard_->setVisible(!groups.empty());
  std::set<QString> carried;
  for (const InterviewItem& row : state.carried()) carried.insert(row.id);
  const InterviewHistory history = state.history().withoutOpen(carried);
  history_->setHistory(history, fa);
  history_->setVisible(!history.isEmpty());
}

QWidget* InterviewReportPage::factRow(const InterviewReportState& state, const InterviewItem& fact,
                                      const QString& group) {
  const bool fa = AppDate::isFa(this);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("report:fact:") + fact.id);
  auto* col = new QVBoxLayout(row);
  col->setContentsMargins(0, 0, 0, 4);
  col->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  line->addWidget(
      new ItemLine(
          fact,
          {.reason = InterviewReview::queueReasonOf(fact, state.today()), .groupLabel = group, .noveltyShown = true},
          fa),
      1);
  line->addWidget(new WeightDots(fact.weight, fact.status == ItemStatus::rejected, fa), 0, Qt::AlignTop);
  col->addLayout(line);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(4);
  const auto action = [&](const QString& name, const QString& label, std::function<QCoro::Task<>()> run) {
    auto* button = new OrvaneButton(OrvaneButton::Variant::text, label,
                                    [run] { startDetached(run(), kPageTag, QStringLiteral("fact action")); });
    button->setObjectName(QStringLiteral("report:") + name);
    actions->addWidget(button);
  };
  if (state.canReview) {
    if (fact.status != ItemStatus::confirmed)
      action(QStringLiteral("confirm"), pick(fa, u"Confirm", u"تأیید"), [this, fact] { return confirm(fact); });
    action(QStringLiteral("correct"), pick(fa, u"Correct", u"اصلاح"), [this, fact] { return correct(fact); });
    if (fact.status != ItemStatus::rejected && !InterviewReview::rejectReasonsFor(fact).isEmpty())
      action(QStringLiteral("setAside"), pick(fa, u"Set aside", u"کنار گذاشتن"),
             [this, fact] { return setAside(fact); });
  } else {
    auto* status = new ThemedLabel(itemStatusLabel(AppLocalizations::of(this), fact.status), &OrvaneText::small,
                                   &OrvaneColors::inkMuted);
    actions->addWidget(status);
  }
  action(QStringLiteral("source"), pick(fa, u"Where this came from", u"این از کجا آمده"),
         [this, fact] { return showSource(fact); });
  actions->addStretch(1);
  col->addLayout(actions);
  return row;
}

void InterviewReportPage::savedWithUndo(const InterviewItem& before) {
  const bool fa = AppDate::isFa(this);
  QPointer<InterviewReportPage> self(this);
  showAppNotice(this, pick(fa, u"Saved", u"ذخیره شد"),
                NoticeAction{pick(fa, u"Undo", u"برگرداندن"), [self, before] {
                               if (!self) return;
                               startDetached(
                                   [](QPointer<InterviewReportPage> page, InterviewItem row) -> QCoro::Task<> {
                                     try {
                                       co_await page->cubit().restore(row);
                                     } catch (...) {
                                       if (page) showReportFailure(page, std::current_exception());
                                     }
                                   }(self, before),
                                   kPageTag, QStringLiteral("undo"));
                             }});
}

QCoro::Task<> InterviewReportPage::confirm(InterviewItem fact) {
  QPointer<InterviewReportPage> self(this);
  try {
    co_await cubit_->confirm(fact);
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return;
  }
  if (self) savedWithUndo(fact);
}

QCoro::Task<> InterviewReportPage::correct(InterviewItem fact) {
  QPointer<InterviewReportPage> self(this);
  const std::optional<CorrectionResult> result = co_await askCorrection(this, fact, context_.dictation);
  if (!self || !result) co_return;
  try {
    co_await cubit_->correct(fact, result->text, result->choice, result->polarity);
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return;
  }
  if (self) savedWithUndo(fact);
}

QCoro::Task<> InterviewReportPage::setAside(InterviewItem fact) {
  QPointer<InterviewReportPage> self(this);
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QList<RejectReason> reasons = InterviewReview::rejectReasonsFor(fact);
  QList<DialogAnswer> answers{{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("setAside:cancel")}};
  for (RejectReason reason : reasons)
    answers.append({rejectReasonLabel(t, reason), QStringLiteral("setAside:") + code(reason)});
  const std::optional<int> picked = co_await askQuestion(
      this, QStringLiteral("setAsideQuestion"), pick(fa, u"Set this answer aside", u"کنار گذاشتن این جواب"),
      pick(fa, u"Why does it not belong in the record?", u"چرا در پرونده جا ندارد؟"), answers);
  if (!self || !picked || *picked < 1 || *picked > reasons.size()) co_return;
  try {
    co_await cubit_->reject(fact, reasons[*picked - 1]);
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return;
  }
  if (self) savedWithUndo(fact);
}

QCoro::Task<> InterviewReportPage::showSource(InterviewItem fact) {
  const InterviewReportState state = cubit_->state();
  const bool fa = AppDate::isFa(this);
  GlassSheetOptions options;
  options.closeButton = true;
  co_await showGlassModalSheet(
      this,
      [fact, state, fa](GlassSheet* sheet) -> QWidget* {
        auto* content = new QWidget(sheet);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(20, 8, 20, 20);
        col->addWidget(new ItemLine(fact, {.readingsShown = true}, fa));
        col->addWidget(new SourceBlock(fact, state, fa));
        return content;
      },
      options);
}

QCoro::Task<> InterviewReportPage::openQa() { co_await showQaSheet(this, cubit_->state().turns); }

}  // namespace qiv
