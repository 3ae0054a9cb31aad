/*
 * Lets a user go through the AI findings of one film, compare them with the patient's chart and
 * write the ticked ones into it. The review opens the sheet, the sheet reads the chart history
 * once, and adding stays locked until that read has ended, well or badly. Ticks, statuses, chart
 * checks and rows are parallel lists under the finding's index, and render() copies them into the
 * widgets after each change of state, rights, language or style. The ids written travel back
 * through the closing sheet to the review, whose notice can delete them again. Work after a wait
 * first makes sure that the widget it touches still exists.
 */
#include "presentation/features/radiology/findings/ai_findings_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/signal_or_gone.h"
#include "data/access/permissions.h"
#include "data/session/clinic_config.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"
#include "domain/imaging/ai_findings.h"
#include "domain/imaging/ai_findings_review.h"
#include "presentation/features/chart/chart_write_report.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {
namespace {

QIcon statusDot(const QString& status) {
  QPixmap dot(12, 12);
  // A new pixmap holds undefined pixels, which would show in the corners outside the circle.
  dot.fill(Qt::transparent);
  QPainter p(&dot);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ToothStatusVisuals::color(status));
  p.drawEllipse(0, 0, 12, 12);
  return QIcon(dot);
}

// The chart's word on a finding for its subtitle. A check not made yet and a fresh finding both
// give none, so the user sees no difference between them here; the add button's text tells that
// the check is still running.
std::optional<QString> standingText(const QWidget* screen, const std::optional<AiChartCheck>& check) {
  if (!check) return std::nullopt;
  const bool fa = AppDate::isFa(screen);
  const QString date = check->at ? AppDate::formatAt(screen, *check->at) : QString();
  switch (check->standing) {
    case AiChartStanding::fresh: return std::nullopt;
    case AiChartStanding::charted: return pickText(fa, u"Already charted", u"قبلاً ثبت شده");
    case AiChartStanding::treatedAfterFilm:
      return fa ? QStringLiteral("در ") + date + QStringLiteral("، پس از گرفتن این رادیوگرافی، درمان شده است")
                : QStringLiteral("Treated on ") + date + QStringLiteral(", after this X-ray was taken");
    case AiChartStanding::removedAfterFilm:
      return fa ? QStringLiteral("در ") + date + QStringLiteral("، پس از گرفتن این رادیوگرافی، از چارت برداشته شده است")
                : QStringLiteral("Taken off the chart on ") + date + QStringLiteral(", after this X-ray was taken");
    case AiChartStanding::removedBeforeFilm:
      return fa ? QStringLiteral("تا ") + date + QStringLiteral(" در چارت ثبت بود")
                : QStringLiteral("Was on the chart until ") + date;
  }
  return std::nullopt;
}

QString readOnlyReason(bool fa) {
  return pickText(
      fa, u"You can view this chart, but not change it.",
      u"این چارت را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید.");
}

// The refusal's own sentence, or the app's general error notice.
void showChartWriteError(QWidget* context, const std::exception_ptr& error) {
  if (const auto refusal = chartWriteErrorText(error, AppDate::isFa(context)))
    showAppNotice(context, *refusal, std::nullopt, OrvaneThemeX::mc(context).danger);
  else showAppError(context, error);
}

// Deletes one record after another and stops at the first failure: if the second of three ids
// fails, the first is already gone and the other two stay charted. The arguments are taken by
// value because the coroutine outlives the call that started it. The page is needed only to show
// an error, so the deleting goes on when it has closed.
QCoro::Task<> undoAdd(ClinicalRecordRepository* records, QStringList ids, QPointer<QWidget> page) {
  for (const QString& id : ids) {
    try {
      co_await records->deleteRecord(id);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      AppLogger::failure(AiFindingsSheet::kTag, QStringLiteral("undo add-to-chart failed"), error);
      if (page) showChartWriteError(page, error);
      co_return;
    }
  }
}

}  // namespace

AiFindingsSheet::AiFindingsSheet(FindingsReviewRequest request, AiFindingsSheetDeps deps, GlassSheet* sheet,
                                 QWidget* parent)
    : QWidget(parent), request_(std::move(request)), deps_(deps), sheet_(sheet) {
  setObjectName(QStringLiteral("aiFindingsSheet"));
  // Must give one entry per finding, as the ticks are read by the finding's index from here on.
  // The three lists are filled before the first render(), which reads them all.
  selected_ = aiFindingsPreselection(request_.findings);
  for (const AiFinding& f : request_.findings) {
    status_.append(aiDefaultStatusForCondition(f.condition));
    checks_.append(std::nullopt);
  }
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 8, 16, 16);
  column_->setSpacing(10);
  auto* head = new QHBoxLayout;
  auto* sparkle = new QLabel;
  sparkle->setObjectName(QStringLiteral("aiFindings:sparkle"));
  head->addWidget(sparkle);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  head->addWidget(title_, 1);
  column_->addLayout(head);
  disclaimer_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  disclaimer_->setWordWrap(true);
  column_->addWidget(disclaimer_);
  for (int i = 0; i < request_.findings.size(); ++i) {
    Row row;
    auto* line = new QHBoxLayout;
    row.tick = new QCheckBox;
    row.tick->setObjectName(QStringLiteral("aiFindings:tick-%1").arg(i));
    // The captured index stays right because rows are neither added, removed nor moved after the
    // constructor.
    connect(row.tick, &QCheckBox::toggled, this, [this, i](bool on) { selected_[i] = on; });
    line->addWidget(row.tick, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    row.title = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    row.subtitle = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
    row.subtitle->setWordWrap(true);
    texts->addWidget(row.title);
    texts->addWidget(row.subtitle);
    line->addLayout(texts, 1);
    row.status = new QComboBox;
    row.status->setObjectName(QStringLiteral("aiFindings:status-%1").arg(i));
    // The status code is kept as the item's data and the text is left empty: render() writes the
    // label in the current language, and the choice is read back from the data, not from the
    // label.
    for (const QString& s : aiReviewStatuses()) row.status->addItem(statusDot(s), QString(), s);
    // `activated` comes only from the user's choice, so render() setting the current item does not
    // write to `status_`.
    connect(row.status, &QComboBox::activated, this,
            [this, i](int index) { status_[i] = rows_[i].status->itemData(index).toString(); });
    line->addWidget(row.status, 0, Qt::AlignTop);
    column_->addLayout(line);
    rows_.append(row);
  }
  failedNotice_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  failedNotice_->setObjectName(QStringLiteral("aiFindings:checkFailed"));
  failedNotice_->setWordWrap(true);
  column_->addWidget(failedNotice_);
  add_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(),
                          [this] { startDetached(addToChart(), kTag, QStringLiteral("add to chart")); });
  add_->setObjectName(QStringLiteral("aiFindings:add"));
  add_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column_->addWidget(add_);
  column_->addStretch(1);
  // A change of the member's rights shows at once.
  if (deps_.permissions) connect(deps_.permissions, &Permissions::revisionChanged, this, [this] { render(); });
  // Rendered before the check starts, so the sheet shows its rows and the waiting text at once. A
  // QCoro task begins running when it is called, so a history that is ready immediately could end
  // the check inside this constructor.
  render();
  startDetached(loadExisting(), kTag, QStringLiteral("chart check"));
}

QCheckBox* AiFindingsSheet::tick(int index) const { return rows_.value(index).tick; }
QComboBox* AiFindingsSheet::statusMenu(int index) const { return rows_.value(index).status; }

QCoro::Task<> AiFindingsSheet::checked() {
  // `checkEnded` is emitted once: a caller that comes after it would wait for a signal that has
  // already passed.
  if (checkDone_) co_return;
  co_await signalOrGone(this, &AiFindingsSheet::checkEnded);
}

bool AiFindingsSheet::mayChart() const { return !chartWriteBlocker(deps_.rights); }

// Compares each finding with the patient's chart history, read once for all of them. What is
// needed after the wait is copied into locals first, since the sheet may be destroyed meanwhile;
// its members are touched again only after `self` is tested.
QCoro::Task<> AiFindingsSheet::loadExisting() {
  QPointer self(this);
  ClinicalRecordRepository* records = &deps_.records;
  const QList<AiFinding> findings = request_.findings;
  const DateTime filmAt = request_.captureDate;
  std::optional<QList<AiChartCheck>> found;
  try {
    const std::vector<ChartedRecord> history = co_await records->getRecordHistoryForPatient(request_.patientId);
    QList<AiChartCheck> checks;
    for (const AiFinding& f : findings)
      checks.append(aiChartCheck(history, f.condition, filmAt,
                                 f.surface.isEmpty() ? std::nullopt : std::optional<QString>(f.surface), f.tooth));
    // Set only when each finding has been checked. An exception halfway leaves it empty, so a
    // partial result counts as a failure and is not shown.
    found = checks;
  } catch (...) {
    AppLogger::failure(kTag, QStringLiteral("chart check failed"), std::current_exception());
  }
  if (!self) co_return;
  if (found) {
    for (int i = 0; i < found->size(); ++i) {
      checks_[i] = found->at(i);
      // Ticks work during the check, so a settled finding loses even one the user has just set;
      // the others keep theirs. The user may tick a settled finding again afterwards.
      if (aiStandingSettled(checks_[i])) selected_[i] = false;
    }
  } else {
    // Without the history, a preselected finding might already be charted, so each one now needs a
    // deliberate tick.
    for (bool& tick : selected_) tick = false;
    checkFailed_ = true;
  }
  // Set before render(), which unlocks the add button by it, and before the signal, so that
  // whoever waited finds the check done.
  checkDone_ = true;
  render();
  Q_EMIT checkEnded();
}

// Saves the ticked findings one at a time in list order, so a failure leaves a known point to go
// on from.
QCoro::Task<> AiFindingsSheet::addToChart() {
  QPointer self(this);
  if (busy_ || !checkDone_) co_return;
  // The rights are read anew at the press, as they may have changed since the button was last
  // drawn.
  if (const auto refusal = chartWriteBlocker(deps_.rights)) {
    showChartWriteError(this, std::make_exception_ptr(ChartWriteRefused(*refusal)));
    co_return;
  }
  // The render that follows disables ticks, menus and button, so the user cannot change the
  // choices while the loop waits between records.
  busy_ = true;
  render();
  ClinicalRecordRepository* records = &deps_.records;
  QStringList added;
  for (int i = 0; i < request_.findings.size(); ++i) {
    if (!selected_[i]) continue;
    const ClinicalRecord record = aiChartRecord(request_.findings[i], request_.patientId, status_[i],
                                                request_.radiographId, request_.captureDate, DateTime::now());
    // Kept aside so that success and failure both pass the test for a living sheet before anything
    // of it is touched.
    std::exception_ptr failure;
    try {
      co_await records->saveRecord(record);
    } catch (...) {
      failure = std::current_exception();
    }
    // A sheet that has gone ends the loop: what was saved stays in the chart and the remaining
    // findings are not written.
    if (!self) co_return;
    // The sheet stays open for another try. With three ticked and the second failing, the first is
    // already unticked and marked charted, so the next press writes only the second and third.
    if (failure) {
      busy_ = false;
      render();
      showChartWriteError(this, failure);
      co_return;
    }
    // The id is part of the record built above, known before the save, and is listed only once the
    // save has succeeded.
    added.append(record.id);
    selected_[i] = false;
    checks_[i] = AiChartCheck{AiChartStanding::charted, std::nullopt};
    render();
  }
  // With nothing ticked the loop saves nothing, and the sheet still closes with an empty list.
  busy_ = false;
  if (sheet_) sheet_->pop(added);
}

// Safe to repeat: it reads the state and sets the widgets from it, apart from making the read-only
// notice when that is first needed.
void AiFindingsSheet::render() {
  const bool fa = AppDate::isFa(sheet_ ? static_cast<QWidget*>(sheet_) : this);
  const bool may = mayChart();
  const MoneyContext money(fa);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  if (auto* sparkle = findChild<QLabel*>(QStringLiteral("aiFindings:sparkle")))
    sparkle->setPixmap(appIconPixmap(AppIconKind::sparkle, 20, colors.brand, devicePixelRatioF()));
  title_->setText(pickText(fa, u"AI findings", u"یافته‌های هوش مصنوعی"));
  disclaimer_->setText(pickText(fa, u"AI assistance — verify clinically before acting.",
                                u"پیشنهاد هوش مصنوعی؛ پیش از اقدام، از نظر بالینی بررسی کنید."));
  for (int i = 0; i < rows_.size(); ++i) {
    const AiFinding& f = request_.findings[i];
    const Row& row = rows_[i];
    // Showing the stored tick must not come back through `toggled` as if the user had set it.
    const QSignalBlocker quiet(row.tick);
    row.tick->setChecked(selected_[i]);
    row.tick->setEnabled(may && !busy_);
    const QString surface = aiChartSurface(f);
    // Tooth, condition and surface; a finding on the whole tooth names no surface.
    row.title->setText(money.joinParts(
        {QStringLiteral("#") + ClinicConfig::instance().tooth(f.tooth, fa), conditionLabel(fa, f.condition),
         surface == DentalConstants::whole ? std::nullopt
                                           : std::optional<QString>(surfaceLabel(fa, f.tooth, surface))}));
    QList<std::optional<QString>> parts;
    // Votes mean something only over several reads: 2 votes in 3 passes give "Seen in 2 of 3
    // reads", while a single pass adds nothing.
    if (f.votes > 0 && f.passes > 1)
      parts << (fa ? QStringLiteral("در %1 از %2 بار تحلیل دیده شد")
                         .arg(money.localDigits(QString::number(f.votes)), money.localDigits(QString::number(f.passes)))
                   : QStringLiteral("Seen in %1 of %2 reads").arg(f.votes).arg(f.passes));
    if (f.confidence)
      parts << pickText(fa, u"Confidence", u"میزان اطمینان") + QStringLiteral(": ") + money.percent(*f.confidence);
    if (f.severity) parts << pickText(fa, u"Severity", u"شدت") + QStringLiteral(": ") + severityLabel(fa, *f.severity);
    if (!f.note.isEmpty()) parts << f.note;
    parts << standingText(this, checks_[i]);
    row.subtitle->setText(money.joinParts(parts));
    row.subtitle->setVisible(!row.subtitle->text().isEmpty());
    row.subtitle->setColorRole(aiStandingSettled(checks_[i]) ? &OrvaneColors::danger : &OrvaneColors::inkMuted);
    const QSignalBlocker quietMenu(row.status);
    for (int s = 0; s < row.status->count(); ++s)
      row.status->setItemText(s, ToothStatusVisuals::label(fa, row.status->itemData(s).toString()));
    // A status the menu does not list gives -1, which leaves the menu without a choice while
    // `status_` keeps its value.
    const int at = row.status->findData(ToothStatus::normalize(status_[i]));
    row.status->setCurrentIndex(at);
    row.status->setToolTip(pickText(fa, u"Change status", u"تغییر وضعیت"));
    row.status->setEnabled(may && !busy_);
  }
  // Someone who cannot add to the chart has no use for this warning and sees the read-only notice
  // instead.
  failedNotice_->setVisible(may && checkFailed_);
  failedNotice_->setText(pickText(
      fa,
      u"Couldn't check the chart for findings already on it, so nothing is ticked. Review "
      u"each finding before adding it.",
      u"بررسی چارت برای یافته‌های ثبت‌شده انجام نشد، پس هیچ موردی انتخاب نشده است. پیش از "
      u"افزودن، هر یافته را بازبینی کنید."));
  add_->setVisible(may);
  add_->setText(checkDone_ ? pickText(fa, u"Add to chart", u"افزودن به نمودار")
                           : pickText(fa, u"Checking the chart…", u"در حال بررسی چارت…"));
  add_->setEnabled(checkDone_ && !busy_);
  // Made at the first need, directly under the add button, and afterwards only shown or hidden as
  // the rights change.
  if (!may && !readOnly_) {
    readOnly_ = new ReadOnlyNotice(readOnlyReason(fa));
    readOnly_->setObjectName(QStringLiteral("aiFindings:readOnly"));
    column_->insertWidget(column_->indexOf(add_) + 1, readOnly_);
  }
  if (readOnly_) readOnly_->setVisible(!may);
}

// The read-only notice gets its sentence when it is made, so it is dropped here and render() makes
// a new one in the new language. The pointer must be cleared for that, and deleteLater() keeps the
// old widget alive while the current event is delivered.
void AiFindingsSheet::retranslate() {
  if (readOnly_) {
    readOnly_->deleteLater();
    readOnly_ = nullptr;
  }
  render();
}

// A style change needs only render(), which draws the sparkle again in the theme's brand colour;
// the language and direction changes also replace the notice.
void AiFindingsSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
  else if (event->type() == QEvent::StyleChange) render();
}

QCoro::Task<> AiFindingsScreens::review(QWidget* context, FindingsReviewRequest request) {
  if (request.findings.isEmpty()) co_return;
  QPointer<QWidget> page(context);
  // Asked for at each opening, so the sheet works with the repository and rights current at that
  // time.
  const AiFindingsSheetDeps deps = deps_();
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.dimPage = true;
  const QVariant result = co_await showGlassModalSheet(
      context,
      [context, request, deps](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, context);
        sheet->setObjectName(QStringLiteral("aiFindingsGlassSheet"));
        return new AiFindingsSheet(request, deps, sheet);
      },
      options);
  // No valid result means the sheet closed without finishing an add, so there is nothing to
  // announce.
  if (!result.isValid() || !page) co_return;
  const QStringList added = result.toStringList();
  const bool fa = AppDate::isFa(page.data());
  NoticeRequest notice;
  notice.message = MoneyContext(fa).localDigits(QString::number(added.size())) +
                   pickText(fa, u" finding(s) added to the chart", u" یافته به چارت افزوده شد");
  if (!added.isEmpty()) {
    // The notice outlives this coroutine and its `deps`, so the action captures a pointer to the
    // repository itself, which must still exist when Undo is pressed.
    ClinicalRecordRepository* records = &deps.records;
    notice.action = NoticeAction{pickText(fa, u"Undo", u"واگرد"), [records, added, page] {
                                   startDetached(undoAdd(records, added, page), AiFindingsSheet::kTag,
                                                 QStringLiteral("undo add to chart"));
                                 }};
  }
  notice.persist = snackPersists(page, !added.isEmpty());
  showAppNotice(page, notice);
}

void AiFindingsScreens::consult(QWidget* context, FindingsConsultRequest request) {
  if (consult_) {
    consult_(context, std::move(request));
    return;
  }
  UnavailableFindingsScreens absent;
  absent.consult(context, std::move(request));
}

}  // namespace qiv
