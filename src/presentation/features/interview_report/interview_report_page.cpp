#include "presentation/features/interview_report/interview_report_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/interview/interview_filing_service.h"
#include "domain/interview/filing_plan.h"
#include "domain/interview/interview_codes.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/analysis_section.h"
#include "presentation/features/interview_report/filing_preview.h"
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

  bar_ = new QWidget;
  bar_->setObjectName(QStringLiteral("report:actionsBar"));
  auto* bar = new QHBoxLayout(bar_);
  bar->setContentsMargins(0, 8, 0, 12);
  bar->setSpacing(8);
  seenAll_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(),
                              [this] { startDetached(markSeen(), kPageTag, QStringLiteral("seen it all")); });
  seenAll_->setObjectName(QStringLiteral("report:seenAll"));
  bar->addWidget(seenAll_);
  bar->addStretch(1);
  confirmAll_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    std::vector<InterviewItem> unreviewed;
    for (const InterviewItem& row : barRows(cubit_->state()))
      if (row.status == ItemStatus::unreviewed) unreviewed.push_back(row);
    startDetached(confirmAllRows(std::move(unreviewed)), kPageTag, QStringLiteral("confirm all"));
  });
  confirmAll_->setObjectName(QStringLiteral("report:confirmAll"));
  bar->addWidget(confirmAll_);
  file_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(),
                           [this] { startDetached(fileNow(), kPageTag, QStringLiteral("file to the chart")); });
  file_->setObjectName(QStringLiteral("report:file"));
  bar->addWidget(file_);
  outer->addWidget(bar_);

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
  later_->setText(
      context_.filing
          ? pick(fa, u"The report PDF and the export are not available yet.", u"PDF گزارش و خروجی هنوز در دسترس نیست.")
          : pick(fa, u"Filing into the chart, the report PDF and the export are not available yet.",
                 u"ثبت در پرونده، PDF گزارش و خروجی هنوز در دسترس نیست."));
  const bool barShown = state.interview && state.canReview && !state.tombstone() && context_.filing;
  bar_->setVisible(barShown);
  if (barShown) {
    seenAll_->setText(pick(fa, u"I've seen it all", u"همه را دیدم"));
    seenAll_->setVisible(state.review().reviewed < state.review().total);
    const std::vector<InterviewItem> rows = barRows(state);
    const bool anyUnreviewed = std::any_of(
        rows.begin(), rows.end(), [](const InterviewItem& row) { return row.status == ItemStatus::unreviewed; });
    confirmAll_->setText(pick(fa, u"Confirm all", u"تأیید همه"));
    confirmAll_->setVisible(anyUnreviewed);
    const qsizetype toFile = FilingRules::rowsToFile(state.facts(), filingWords(*state.interview)).size();
    file_->setText(
        toFile == 0
            ? pick(fa, u"File to the chart", u"ثبت در پرونده")
            : (fa ? QStringLiteral("ثبت در پرونده (%1)") : QStringLiteral("File to chart (%1)")).arg(t.number(toFile)));
    file_->setEnabled(toFile > 0);
  }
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

std::vector<InterviewItem> InterviewReportPage::barRows(const InterviewReportState& state) {
  std::vector<InterviewItem> rows = state.facts();
  for (const InterviewItem& row : state.carried()) {
    auto same = std::find_if(rows.begin(), rows.end(), [&](const InterviewItem& r) { return r.id == row.id; });
    if (same != rows.end()) *same = row;
    else rows.push_back(row);
  }
  return rows;
}

FilingWords InterviewReportPage::filingWords(const Interview& interview) const {
  const bool fa = AppDate::isFa(this);
  const QString day = AppDate::formatAt(this, interview.startedAt);
  return interviewFilingWords(
      fa, fa ? QStringLiteral("از مصاحبهٔ پیش از ویزیت %1، با تأیید دندانپزشک.").arg(day)
             : QStringLiteral("From the pre-visit interview of %1, confirmed by the dentist.").arg(day));
}

QCoro::Task<> InterviewReportPage::markSeen() {
  QPointer<InterviewReportPage> self(this);
  try {
    co_await cubit_->markSeen();
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
  }
}

QCoro::Task<> InterviewReportPage::confirmAllRows(std::vector<InterviewItem> rows) {
  QPointer<InterviewReportPage> self(this);
  if (rows.empty()) co_return;
  const bool fa = AppDate::isFa(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const InterviewReportState state = cubit_->state();
  const auto queued = std::count_if(rows.begin(), rows.end(), [&](const InterviewItem& row) {
    return InterviewReview::queueReasonOf(row, state.today()).has_value();
  });
  const auto flagged = std::count_if(rows.begin(), rows.end(), [](const InterviewItem& row) { return row.redFlag; });
  if (queued > 0) {
    QString text = (fa ? QStringLiteral("%1 مورد از اینها در «نیاز به تأیید شما» است.")
                       : QStringLiteral("%1 of them are in “Needs your confirmation”."))
                       .arg(t.number(queued));
    if (flagged > 0)
      text +=
          QStringLiteral("\n") +
          (fa ? QStringLiteral("%1 مورد هشدار دارد.") : QStringLiteral("%1 carry a red flag.")).arg(t.number(flagged));
    const std::optional<int> answer =
        co_await askQuestion(this, QStringLiteral("confirmAllQuestion"),
                             (fa ? QStringLiteral("%1 مورد تأیید شود؟") : QStringLiteral("Confirm %1 rows?"))
                                 .arg(t.number(qsizetype(rows.size()))),
                             text,
                             {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("confirmAll:cancel")},
                              {pick(fa, u"Confirm all", u"تأیید همه"), QStringLiteral("confirmAll:yes")}});
    if (!self || answer != 1) co_return;
  }
  std::vector<InterviewItem> before;
  try {
    before = co_await cubit_->confirmAll(std::move(rows));
  } catch (...) {
    if (self) showAppNotice(this, clinicianOnlyText(fa));
    co_return;
  }
  if (!self) co_return;
  const bool filed = co_await fileConfirmed();
  if (!self || filed) co_return;
  showAppNotice(
      this,
      (fa ? QStringLiteral("%1 مورد تأیید شد") : QStringLiteral("%1 rows confirmed"))
          .arg(t.number(qsizetype(before.size()))),
      NoticeAction{pick(fa, u"Undo", u"واگرد"), [self, before] {
                     if (!self) return;
                     startDetached(
                         [](QPointer<InterviewReportPage> page, std::vector<InterviewItem> rows) -> QCoro::Task<> {
                           try {
                             co_await page->cubit().restoreAll(std::move(rows));
                           } catch (...) {
                             if (page) showReportFailure(page, std::current_exception());
                           }
                         }(self, before),
                         kPageTag, QStringLiteral("undo confirm all"));
                   }});
}

QCoro::Task<bool> InterviewReportPage::fileConfirmed() {
  QPointer<InterviewReportPage> self(this);
  const InterviewReportState state = cubit_->state();
  if (!state.interview || !state.canReview || !context_.filing || !context_.interviews) co_return false;
  const Interview interview = *state.interview;
  const FilingWords words = filingWords(interview);
  try {
    const std::vector<InterviewItem> stored = co_await context_.interviews->getItems(interview.id);
    if (!self) co_return false;
    FilingPlan plan = co_await context_.filing->preview(InterviewHistoryRules::currentRows(interview, stored),
                                                        interview.patientId, words);
    if (!self || plan.isEmpty()) co_return false;
    if (plan.form && !FilingRules::filingRemovals(plan.before, *plan.form).isEmpty()) {
      const std::optional<bool> file = co_await showFilingPreview(this, plan);
      if (!self || file != true) co_return false;
    }
    co_await context_.filing->apply(interview.patientId, std::move(plan));
  } catch (const std::exception& e) {
    AppLogger::failure(kPageTag, QStringLiteral("filing after confirm failed"), e);
    co_return false;
  }
  if (self)
    showAppNotice(this, pick(AppDate::isFa(this), u"Confirmed and filed to the chart", u"تأیید شد و در پرونده ثبت شد"));
  co_return true;
}

QCoro::Task<> InterviewReportPage::fileNow() {
  QPointer<InterviewReportPage> self(this);
  const InterviewReportState state = cubit_->state();
  if (!state.interview || !context_.filing) co_return;
  const Interview interview = *state.interview;
  FilingPlan plan;
  try {
    plan = co_await context_.filing->preview(state.facts(), interview.patientId, filingWords(interview));
  } catch (const std::exception& e) {
    AppLogger::failure(kPageTag, QStringLiteral("filing plan failed"), e);
    co_return;
  }
  if (!self || plan.isEmpty()) co_return;
  const std::optional<bool> file = co_await showFilingPreview(this, plan);
  if (!self || file != true) co_return;
  const bool fa = AppDate::isFa(this);
  try {
    co_await context_.filing->apply(interview.patientId, std::move(plan));
  } catch (const FilingChangedException&) {
    if (self)
      showAppNotice(
          this,
          pick(
              fa,
              u"The chart or these answers changed after the preview. Nothing was filed — check the "
              u"preview again.",
              u"پرونده یا این جواب‌ها پس از پیش‌نمایش تغییر کرد. چیزی ثبت نشد؛ پیش‌نمایش را دوباره ببینید."));
    co_return;
  } catch (...) {
    if (self) showAppNotice(this, clinicianOnlyText(fa));
    co_return;
  }
  if (self) showAppNotice(this, pick(fa, u"Filed to the chart", u"در پرونده ثبت شد"));
}

QCoro::Task<> InterviewReportPage::openQa() { co_await showQaSheet(this, cubit_->state().turns); }

}  // namespace qiv
