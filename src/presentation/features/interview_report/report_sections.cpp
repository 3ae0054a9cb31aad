/*
 * Turns the report state into three stacked sections: a banner on how far the report has been
 * built, a short summary, and the work for this visit. Each setState() deletes the old rows, reads
 * the state again and hides the section if it has nothing to show, so no row carries state from
 * one call to the next. Buttons start detached coroutines that ask through a dialog where needed,
 * then call the cubit. A section can be destroyed while such a coroutine waits, so each one holds
 * a guarded pointer and tests it before using the section again.
 */
#include "presentation/features/interview_report/report_sections.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/text_helpers.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/patient_report.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/report_dialogs.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <set>

namespace qiv {

namespace {

const QString kSectionsTag = QStringLiteral("Interview");

bool faOf(const QWidget* w) { return AppDate::isFa(w); }

// Passing null gives a layout without an owner, to be nested in another layout; questionRow() uses
// it that way.
QVBoxLayout* column(QWidget* w, int spacing = 10) {
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  return col;
}

QString quoted(const QString& text) { return u'«' + isolatedText(text) + u'»'; }

// A bordered box with its icon and bold title, then its rows.
QWidget* block(const QString& name, AppIconKind icon, const QString& title, QVBoxLayout*& rows) {
  auto* box = new ReportCard({.title = title, .icon = icon});
  box->setObjectName(QStringLiteral("todayWork:") + name);
  rows = box->children();
  return box;
}

}  // namespace

// ---- the report state banner

ReportStateBanner::ReportStateBanner(ReportContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("reportStateBanner"));
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(14, 10, 14, 10);
  rows_->setSpacing(8);
  hide();
}

void ReportStateBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // The tint is stronger on a dark theme, 0.22 against 0.12, and is read from the theme at each
  // paint.
  p.setBrush(withAlphaF(c.*tint_, OrvaneThemeX::of(this)->isDark() ? 0.22 : 0.12));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

void ReportStateBanner::setState(const InterviewReportState& state, const DateTime& now) {
  clearLayout(rows_);
  const bool fa = faOf(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const ReportState rs = state.reportState(now);
  const std::optional<QString> gapsLine = reportGapsLine(t, state.gaps());
  // A ready report with no gaps needs no banner. Ready with gaps goes on, and then shows the gaps
  // line alone.
  if (rs == ReportState::ready && !gapsLine) {
    hide();
    return;
  }
  setProperty("reportState", reportStateName(rs));
  QString text;
  // Stays empty for the live and building states, which show a spinner. The other states that
  // reach the icon row must set it, because it is read there without a check; a new state without
  // an icon would break that.
  std::optional<AppIconKind> icon;
  switch (rs) {
    case ReportState::live:
      tint_ = &OrvaneColors::brand;
      text = pick(
          fa, u"The patient is answering now — this report fills in as they go.",
          u"بیمار همین حالا جواب می‌دهد؛ گزارش هم‌زمان کامل می‌شود.");
      break;
    case ReportState::building:
      tint_ = &OrvaneColors::brand;
      text = pick(fa, u"Building the full report… the questions and answers are already here.",
                  u"در حال ساختن گزارش کامل… پرسش و پاسخ همین حالا در دسترس است.");
      break;
    case ReportState::stuck:
      tint_ = &OrvaneColors::warn;
      icon = AppIconKind::timeLapse;
      text = pick(fa, u"The full report has not been built yet.", u"گزارش کامل هنوز ساخته نشده است.");
      break;
    case ReportState::baseOnly:
      tint_ = &OrvaneColors::inkSoft;
      icon = AppIconKind::factCheck;
      text = pick(fa, u"Base form only — the assistant did not run.", u"فقط فرم پایه؛ دستیار اجرا نشد.");
      break;
    // Reached only when there are gaps, since a complete report has already returned. The tint is
    // still needed for the background.
    case ReportState::ready: tint_ = &OrvaneColors::warn; break;
  }
  if (rs != ReportState::ready) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    if (rs == ReportState::live || rs == ReportState::building)
      row->addWidget(new Spinner(18, 2, OrvaneThemeX::mc(this).*tint_));
    else row->addWidget(new ThemedIcon(*icon, 18, tint_));
    auto* label = reportLine(text, false, fa);
    label->setObjectName(QStringLiteral("reportState:text"));
    row->addWidget(label, 1);
    // Ending is open to a reviewer and also to whoever the callback lets run interviews. The
    // callback may be unset, so it is tested before it is called.
    const bool mayEnd = state.canReview || (context_.mayRunInterviews && context_.mayRunInterviews());
    if (rs == ReportState::live && mayEnd) {
      auto* end =
          new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"End and build the report", u"پایان و ساخت گزارش"),
                           [this] { startDetached(endAndBuild(), kSectionsTag, QStringLiteral("end at the chair")); });
      end->setObjectName(QStringLiteral("reportState:end"));
      row->addWidget(end);
    }
    // A stuck report offers the build button in this row. The gaps row offers it only for a ready
    // report, so the two never appear together.
    if (rs == ReportState::stuck && state.canReview) row->addWidget(buildNowButton(state));
    rows_->addLayout(row);
  }
  if (gapsLine) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new ThemedIcon(AppIconKind::info, 18, &OrvaneColors::warn));
    auto* label = reportLine(*gapsLine, false, fa);
    label->setObjectName(QStringLiteral("reportState:gaps"));
    row->addWidget(label, 1);
    // Having a gaps line is not enough for the button: some part must be listed as missing, and
    // the viewer must be allowed to review.
    if (rs == ReportState::ready && !state.gaps().missing.empty() && state.canReview)
      row->addWidget(buildNowButton(state));
    rows_->addLayout(row);
  }
  show();
  // The tint may have changed while the banner was already visible, in which case show() does
  // nothing, so a repaint is requested.
  update();
}

QWidget* ReportStateBanner::buildNowButton(const InterviewReportState& state) {
  auto* build = new OrvaneButton(OrvaneButton::Variant::tonal, pick(faOf(this), u"Build it now", u"همین حالا بساز"),
                                 [this] { startDetached(this->build(), kSectionsTag, QStringLiteral("build now")); });
  build->setObjectName(QStringLiteral("reportState:buildNow"));
  // While a build is already running the button stays visible but cannot be pressed, which
  // prevents a second request from here.
  build->setEnabled(!state.building);
  return build;
}

QCoro::Task<> ReportStateBanner::endAndBuild() {
  QPointer<ReportStateBanner> self(this);
  const bool fa = faOf(this);
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("endAndBuildQuestion"), pick(fa, u"End and build the report", u"پایان و ساخت گزارش"),
      pick(fa, u"The patient may still be answering on the tablet. End the interview now and build its report?",
           u"ممکن است بیمار هنوز روی تبلت جواب بدهد. مصاحبه همین حالا تمام شود و گزارشش ساخته شود؟"),
      {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("endAndBuild:cancel")},
       {pick(fa, u"End and build the report", u"پایان و ساخت گزارش"), QStringLiteral("endAndBuild:yes")}});
  // The answer is the index of the pressed button: 0 for Cancel, 1 for the confirmation. Comparing
  // with 1 also turns away an empty answer. The guard is tested first, because context_ belongs to
  // the banner and cannot be read once that is gone.
  if (!self || answer != 1 || !context_.cubit) co_return;
  // Nothing is caught here, so an exception leaves the coroutine and goes to whoever runs it, here
  // startDetached().
  co_await context_.cubit->endAtChair();
}

QCoro::Task<> ReportStateBanner::build() {
  QPointer<ReportStateBanner> self(this);
  if (!context_.cubit) co_return;
  const QString result = co_await context_.cubit->buildNow();
  // Only the result "failed" brings a notice; other results end quietly. The banner's existence is
  // checked again because the build may take longer than the page lives.
  if (!self || result != u"failed") co_return;
  showAppNotice(this, pick(faOf(this), u"The report couldn't be built right now. Try again in a moment.",
                           u"گزارش همین حالا ساخته نشد. کمی بعد دوباره امتحان کنید."));
}

// ---- at a glance

AtAGlanceSection::AtAGlanceSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("atAGlance"));
  body_ = column(this);
  hide();
}

void AtAGlanceSection::setState(const InterviewReportState& state) {
  clearLayout(body_);
  const bool fa = faOf(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // Facts already waiting in the shown queue are left out of "Since last time", so the same fact
  // does not turn up in both places. If the queue holds a and b and the changed facts are b and c,
  // only c is listed.
  std::set<QString> queued;
  for (const InterviewItem& item : state.queueShown()) queued.insert(item.id);
  std::vector<InterviewItem> since;
  for (InterviewItem& item : sinceLastTime(state.facts()))
    if (!queued.contains(item.id)) since.push_back(std::move(item));
  const std::optional<ReportInterpretation> interpretation = state.interpretation();
  // Either part alone is enough for the card. Without an interpretation it holds just the changes,
  // and without changes just the problem and its qualifiers.
  if (!interpretation && since.empty()) {
    hide();
    return;
  }
  auto* card = new ReportCard(
      {.title = pick(fa, u"At a glance", u"در یک نگاه"),
       .subtitle = pick(fa, u"Each sentence is a claim you can check.", u"هر جمله یک ادعای قابل بازبینی است.")});
  if (interpretation) {
    auto* problem = reportLine(interpretation->problem, false, fa);
    problem->setObjectName(QStringLiteral("atAGlance:problem"));
    problem->setWeightOverride(QFont::DemiBold);
    card->addChild(problem);
    if (!interpretation->qualifiers.isEmpty()) {
      auto* pills = new QWidget;
      auto* wrap = new WrapLayout(pills, 6, 6);
      for (const QString& q : interpretation->qualifiers)
        wrap->addWidget(new ReportPill(AppIconKind::tag, q, &OrvaneColors::brand));
      card->addChild(pills);
    }
  }
  if (!since.empty()) {
    card->addChild(reportLine(pick(fa, u"Since last time", u"از جلسهٔ قبل تا امروز"), true, fa));
    // At most eight changes are listed, in the order they came. With eleven, the last three are
    // dropped without a note.
    for (std::size_t i = 0; i < since.size() && i < 8; ++i) {
      const InterviewItem& fact = since[i];
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("atAGlance:since"));
      auto* lay = new QHBoxLayout(row);
      lay->setContentsMargins(0, 0, 0, 0);
      lay->setSpacing(8);
      // A fact without a novelty value gets the refresh icon, as does a value other than "new" or
      // "resolved".
      const QString novelty = fact.novelty.value_or(QString());
      const AppIconKind icon = novelty == u"new"        ? AppIconKind::addCircle
                               : novelty == u"resolved" ? AppIconKind::checkCircle
                                                        : AppIconKind::refresh;
      lay->addWidget(new ThemedIcon(icon, 16, &OrvaneColors::warn), 0, Qt::AlignTop);
      lay->addWidget(reportLine(itemValueText(t, fact), false, fa), 1);
      card->addChild(row);
    }
  }
  body_->addWidget(card);
  show();
}

// ---- today's work

TodayWorkSection::TodayWorkSection(ReportContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("todayWork"));
  body_ = column(this);
  hide();
}

void TodayWorkSection::setState(const InterviewReportState& state) {
  clearLayout(body_);
  const bool fa = faOf(this);
  const std::vector<InterviewItem> checks = state.checks();
  const std::vector<InterviewItem> questions = state.questions();
  const std::vector<InterviewItem> nextAsks = state.nextAsks();
  const std::vector<InterviewItem> onlyYou = onlyYouCanAsk(state.facts());
  // A topic that was not asked is dropped when a ready question covers the same attribute.
  // Otherwise the dentist would see it twice, once as a question to ask and once as a gap.
  std::vector<NotAskedEntry> notAskedRows;
  for (const NotAskedEntry& entry : notAsked(state.turns))
    if (std::none_of(questions.begin(), questions.end(), [&](const InterviewItem& q) { return q.attr == entry.attr; }))
      notAskedRows.push_back(entry);
  const QList<QString> cut = formCutPages(state.turns);
  const std::optional<PatientReport> patientReport = state.interview ? patientReportOf(*state.interview) : std::nullopt;
  const std::optional<ReportInterpretation> interpretation = state.interpretation();
  // With the visit part missing, an empty list means "not built" and not "nothing to do". The two
  // blocks below then appear with a note; once the part is built, an empty list hides its block.
  const bool visitMissing = state.gaps().missing.contains(ReportPart::visit);
  const QString notBuilt = pick(fa, u"Not built", u"ساخته نشد");
  QVBoxLayout* rows = nullptr;

  if (!checks.empty() || visitMissing) {
    body_->addWidget(
        block(QStringLiteral("checks"), AppIconKind::checklist,
              pick(fa, u"Quick checks at the chair", u"معاینه‌های کوتاه کنار صندلی"), rows));
    for (const InterviewItem& check : checks) rows->addWidget(checkRow(state, check));
    // The note stands in for the rows and is not added to them: if the part is missing but some
    // checks exist, just the checks are shown.
    if (checks.empty()) rows->addWidget(new NotBuiltNote(notBuilt));
  }
  if (!questions.empty() || visitMissing) {
    body_->addWidget(block(QStringLiteral("questions"), AppIconKind::chatBubble,
                           pick(fa, u"Questions to ask", u"پرسش‌های آماده"), rows));
    for (const InterviewItem& question : questions) rows->addWidget(questionRow(state, question));
    if (questions.empty()) rows->addWidget(new NotBuiltNote(notBuilt));
  }
  // Three sources share this block: pages cut for urgency, facts the patient held back, and topics
  // never asked. One of them is enough to open it.
  if (!onlyYou.empty() || !notAskedRows.empty() || !cut.isEmpty()) {
    body_->addWidget(block(QStringLiteral("onlyYou"), AppIconKind::lockOutline,
                           pick(fa, u"Only you can ask", u"فقط شما می‌توانید بپرسید"), rows));
    if (!cut.isEmpty())
      rows->addWidget(reportLine(pick(fa, u"The form was cut short for urgency. Not asked: ",
                                      u"فرم به‌خاطر فوریت کوتاه شد؛ پرسیده نشد: ") +
                                     QStringList(cut).join(listSeparator(fa)),
                                 false, fa));
    for (const InterviewItem& fact : onlyYou) {
      // When the fact records how the question was put, that wording is handed to the label
      // lookup. An empty string is turned into "no value" first, so it cannot pass for a real
      // wording.
      const QString asked = jsonString(fact.sourceRef, "asked");
      const QString words =
          fact.polarity == Polarity::inPerson
              ? pick(fa, u"I'd rather say in person", u"ترجیح می‌دهم حضوری بگویم")
              : pick(fa, u"I'd rather not say", u"ترجیح می‌دهم نگویم");
      rows->addWidget(
          reportLine(attrLabel(fact.attr, fa, asked.isEmpty() ? std::nullopt : std::optional(asked), fact.category) +
                         QStringLiteral(" — ") + words,
                     false, fa));
    }
    for (const NotAskedEntry& entry : notAskedRows)
      rows->addWidget(reportLine((entry.text.isEmpty() ? attrLabel(entry.attr, fa) : entry.text) +
                                     QStringLiteral(" — ") +
                                     pick(fa, u"not asked in the interview", u"در مصاحبه پرسیده نشد"),
                                 true, fa));
  }
  if (patientReport && !patientReport->questions.empty()) {
    body_->addWidget(block(QStringLiteral("patientQuestions"), AppIconKind::chatBubbleFilled,
                           pick(fa, u"The patient's questions for you", u"پرسش‌های بیمار از شما"),
                           rows));
    for (const QString& q : patientReport->questions) rows->addWidget(reportLine(quoted(q), false, fa));
  }
  if (interpretation && !interpretation->talkTips.isEmpty()) {
    body_->addWidget(block(QStringLiteral("talkTips"), AppIconKind::person,
                           pick(fa, u"How to talk with this patient", u"چطور با این بیمار حرف بزنید"), rows));
    for (const QString& tip : interpretation->talkTips) rows->addWidget(reportLine(tip, false, fa));
  }
  // A reviewer gets this block even with no questions in it, because it holds the button for
  // adding the first one. A reader gets it only when there is something to read.
  if (state.canReview || !nextAsks.empty()) {
    body_->addWidget(
        block(QStringLiteral("nextTime"), AppIconKind::repeat, pick(fa, u"For next time", u"برای دفعهٔ بعد"), rows));
    for (const InterviewItem& ask : nextAsks) rows->addWidget(nextAskRow(state, ask));
    if (state.canReview) {
      auto* add = new OrvaneButton(
          OrvaneButton::Variant::text, pick(fa, u"Add a question for next time", u"افزودن سؤال برای دفعهٔ بعد"),
          [this] { startDetached(addNextAsk(), kSectionsTag, QStringLiteral("add next ask")); });
      add->setIconKind(AppIconKind::add);
      add->setObjectName(QStringLiteral("todayWork:addNextAsk"));
      auto* line = new QHBoxLayout;
      line->addWidget(add);
      line->addStretch(1);
      rows->addLayout(line);
    }
  }
  setVisible(body_->count() > 0);
}

QWidget* TodayWorkSection::checkRow(const InterviewReportState& state, const InterviewItem& check) {
  const bool fa = faOf(this);
  QList<QString> options;
  // Options that are missing or not an array leave the list empty, and the two standard answers
  // then take their place. Otherwise InterviewReview decides which of the given options are shown.
  if (const auto o = check.value.find("options"); o != check.value.end() && o->is_array())
    for (const Json& option : *o) options.append(jsonTextForm(&option));
  options = options.isEmpty()
                ? QList<QString>{pick(fa, u"Normal", u"طبیعی"), pick(fa, u"Can't assess", u"قابل ارزیابی نیست")}
                : InterviewReview::checkOptionsShown(options);
  const std::optional<InterviewItem> result = state.resultOf(check);
  // Empty means nothing has been recorded yet, which differs from a recorded result whose text is
  // empty.
  const std::optional<QString> recorded =
      result ? std::optional(jsonString(result->value, "result")) : std::optional<QString>();
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("todayWork:check:") + check.id);
  QVBoxLayout* col = column(row, 6);
  QString text = check.text;
  const QString why = jsonString(check.value, "why");
  if (!why.isEmpty()) text += listSeparator(fa) + why;
  col->addWidget(reportLine(text, false, fa));
  auto* chips = new QWidget;
  auto* wrap = new WrapLayout(chips, 6, 6);
  for (const QString& option : options) {
    const std::optional<CheckCommon> common = InterviewReview::checkCommonOf(option);
    // The two common answers are shown in the current language whatever wording the option has.
    // The press still records the option's own text and not this label.
    const QString label = common == CheckCommon::normal ? pick(fa, u"Normal", u"طبیعی")
                          : common == CheckCommon::cantAssess ? pick(fa, u"Can't assess", u"قابل ارزیابی نیست")
                                                              : option;
    // A chip is chosen on an exact match or when both texts stand for the same common answer, so a
    // "normal" recorded in another wording still lights its chip. The test on common matters:
    // without it, two different options that are both uncommon would compare as equal empty
    // values, and both would light up.
    const bool chosen =
        recorded && (*recorded == option || (common && InterviewReview::checkCommonOf(*recorded) == common));
    auto* chip = new OrvaneButton(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined, label);
    chip->setObjectName(QStringLiteral("todayWork:option"));
    chip->setProperty("chosen", chosen);
    // The check and the option are captured by value, since the next setState() deletes this row
    // and the state may have moved on by then.
    chip->setAction(
        [this, check, option] { startDetached(record(check, option), kSectionsTag, QStringLiteral("check")); });
    // Without the right to review the chips cannot be pressed, but they still show which result
    // was recorded.
    chip->setEnabled(state.canReview);
    wrap->addWidget(chip);
  }
  col->addWidget(chips);
  return row;
}

// Both parameters are taken by value, so they live in the coroutine frame while the cubit works.
// On failure the coroutine ends inside the handler, so the "Recorded" notice cannot follow an
// error.
QCoro::Task<> TodayWorkSection::record(InterviewItem check, QString option) {
  QPointer<TodayWorkSection> self(this);
  try {
    co_await context_.cubit->recordCheck(check, option);
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return;
  }
  if (self) showAppNotice(this, pick(faOf(this), u"Recorded", u"ثبت شد"));
}

QWidget* TodayWorkSection::questionRow(const InterviewReportState& state, const InterviewItem& question) {
  const bool fa = faOf(this);
  const std::optional<InterviewItem> result = state.resultOf(question);
  // A missing result and an empty answer are treated alike: no answer line, and the button keeps
  // its edit icon. A filled answer adds the line and turns the icon into a check mark.
  const QString answer = result ? jsonString(result->value, "answer") : QString();
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("todayWork:question:") + question.id);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* col = column(nullptr, 3);
  col->addWidget(reportLine(quoted(question.text), false, fa));
  const QString why = jsonString(question.value, "why");
  if (!why.isEmpty()) {
    auto* w = reportLine(why, true, fa);
    w->setRole(&OrvaneText::small);
    col->addWidget(w);
  }
  if (!answer.isEmpty()) {
    auto* a = new ThemedLabel(answer, &OrvaneText::body, &OrvaneColors::brand);
    a->setObjectName(QStringLiteral("todayWork:answer"));
    a->setWordWrap(true);
    col->addWidget(a);
  }
  lay->addLayout(col, 1);
  if (state.canReview) {
    // The same button records a first answer and a later one. Inside the lambda the coroutine is
    // called through this, because the local text is also named answer.
    auto* record = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Record", u"ثبت"), [this, question] {
      startDetached(this->answer(question), kSectionsTag, QStringLiteral("answer"));
    });
    record->setIconKind(answer.isEmpty() ? AppIconKind::edit : AppIconKind::checkCircle);
    if (!answer.isEmpty()) record->setLabelColor(OrvaneThemeX::mc(this).upInk);
    record->setObjectName(QStringLiteral("todayWork:record"));
    lay->addWidget(record, 0, Qt::AlignTop);
  }
  return row;
}

QCoro::Task<> TodayWorkSection::answer(InterviewItem question) {
  QPointer<TodayWorkSection> self(this);
  const bool fa = faOf(this);
  // The question serves as the dialog's title, and its id goes into the dictation key, which keeps
  // the keys of different questions apart. Fields left out of the spec keep their defaults, such
  // as the limit of 1500 and an empty starting text, so an earlier answer is not filled in.
  const std::optional<QString> text = co_await askReportText(this,
                                                             {.action = pick(fa, u"Record", u"ثبت"),
                                                              .patientId = question.patientId,
                                                              .target = QStringLiteral("report.answer:") + question.id,
                                                              .title = question.text,
                                                              .hint = pick(fa, u"The patient's answer", u"جواب بیمار")},
                                                             context_.dictation);
  // The dialog accepts an empty text, so blank input is turned away here. The trimming is just for
  // this test; the cubit receives the text as typed.
  if (!self || !text || text->trimmed().isEmpty()) co_return;
  try {
    co_await context_.cubit->answerQuestion(question, *text);
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
    co_return;
  }
  if (self) showAppNotice(this, pick(fa, u"Recorded", u"ثبت شد"));
}

QWidget* TodayWorkSection::nextAskRow(const InterviewReportState& state, const InterviewItem& ask) {
  const bool fa = faOf(this);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("todayWork:nextAsk:") + ask.id);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(reportLine(quoted(ask.text), false, fa), 1);
  // Without the right to review the question is shown with no remove button, unlike the check
  // chips, which stay visible but disabled.
  if (state.canReview) {
    auto* remove = new IconButton(
        AppIconKind::close,
        [this, ask] { startDetached(removeNextAsk(ask), kSectionsTag, QStringLiteral("remove ask")); },
        pick(fa, u"Remove", u"حذف"));
    remove->setObjectName(QStringLiteral("todayWork:removeNextAsk"));
    lay->addWidget(remove);
  }
  return row;
}

// The removal is not confirmed first, and success brings no notice. The row is not taken out here
// either; it goes when setState() runs with a list that no longer holds it.
QCoro::Task<> TodayWorkSection::removeNextAsk(InterviewItem ask) {
  QPointer<TodayWorkSection> self(this);
  try {
    co_await context_.cubit->removeNextAsk(ask);
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
  }
}

QCoro::Task<> TodayWorkSection::addNextAsk() {
  QPointer<TodayWorkSection> self(this);
  const bool fa = faOf(this);
  // The interview is copied before the dialog opens, so the patient and the dictation key cannot
  // change while the spec is put together. With no interview the target is empty, and the text
  // dialog then leaves dictation out.
  const std::optional<Interview> interview = context_.cubit->state().interview;
  const std::optional<QString> text = co_await askReportText(
      this,
      {.action = pick(fa, u"Save", u"ذخیره"),
       .patientId = interview ? std::optional(interview->patientId) : std::nullopt,
       .target = interview ? QStringLiteral("report.nextask:") + interview->id : QString(),
       .title = pick(fa, u"Add a question for next time", u"افزودن سؤال برای دفعهٔ بعد"),
       .helper =
           pick(fa, u"The patient answers it in their next pre-visit interview.",
                u"بیمار در مصاحبهٔ پیش از ویزیتِ بعدی به آن جواب می‌دهد.")},
      context_.dictation);
  // Three outcomes end here without a write: the section is gone, the dialog was cancelled, or the
  // text is blank.
  if (!self || !text || text->trimmed().isEmpty()) co_return;
  try {
    co_await context_.cubit->addNextAsk(*text);
  } catch (...) {
    if (self) showReportFailure(this, std::current_exception());
  }
}

}  // namespace qiv
