/*
 * Builds the content that reports an urgent interview and shows it in a modal sheet that callers
 * can await. showUrgentInterviewSheet hands its input to the content widget; the widget's answered
 * signal pops the enclosing sheet, and the popped value resumes the coroutine as the caller's
 * answer. The widget keeps its input, because its texts are written in a separate pass that runs
 * once at construction and again when the language or locale changes.
 */
#include "presentation/features/interview/urgent_interview_sheet.h"

#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/glass_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

// Set by the constructor and null again once that widget is destroyed; if two exist, it names the
// one built last.
QPointer<UrgentInterviewSheet> gOpenUrgentSheet;

// A label reads from the interface's side, whatever script its text begins with.
void urgentSheetReadingSide(QLabel* label, bool fa) {
  // AlignAbsolute stops Qt from mirroring left and right in a right-to-left layout; without it
  // AlignRight would land on the left there.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
}

}  // namespace

// Labels and button are made without text, and retranslate fills them last, once the pointers it
// uses are set. startNew_ stays null when mayStartNew is false, so the button is absent rather
// than disabled. The tier is read from in_ because input has already been moved from.
UrgentInterviewSheet::UrgentInterviewSheet(Input input, QWidget* parent) : QWidget(parent), in_(std::move(input)) {
  setObjectName(QStringLiteral("urgentInterviewSheet"));
  gOpenUrgentSheet = this;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 20);
  column->setSpacing(12);
  auto* top = addPinnedRow(column, SheetPart::header, QStringLiteral("urgentInterviewSheet:heading"));
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("urgentInterviewSheet:title"));
  title_->setWordWrap(true);
  top->addWidget(title_, 1);
  // An emergency is the danger colour; "see today" the warning's.
  told_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong,
                          in_.tier == UrgencyTier::emergency ? &OrvaneColors::danger : &OrvaneColors::warnDeep);
  told_->setObjectName(QStringLiteral("urgentInterviewSheet:told"));
  told_->setWordWrap(true);
  column->addWidget(told_);
  note_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  note_->setObjectName(QStringLiteral("urgentInterviewSheet:note"));
  note_->setWordWrap(true);
  column->addWidget(note_);
  if (in_.mayStartNew) {
    auto* buttons = addPinnedRow(column, SheetPart::footer, QStringLiteral("urgentInterviewSheet:actions"));
    buttons->addStretch(1);
    startNew_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(),
                                 [this] { Q_EMIT answered(UrgentInterviewAnswer::startNew); });
    startNew_->setObjectName(QStringLiteral("urgentInterviewSheet:startNew"));
    buttons->addWidget(startNew_);
  }
  retranslate();
}

QString UrgentInterviewSheet::titleText() const { return title_->text(); }
QString UrgentInterviewSheet::toldText() const { return told_->text(); }

void UrgentInterviewSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retranslate();
}

void UrgentInterviewSheet::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool fa = t.isPersian();
  // Alignment is redone along with the texts, since a switch between Persian and English also
  // swaps the reading side.
  for (QLabel* label : {static_cast<QLabel*>(title_), static_cast<QLabel*>(told_), static_cast<QLabel*>(note_)})
    urgentSheetReadingSide(label, fa);
  title_->setText(urgentInterviewTitle(t, in_.tier));
  told_->setText(urgentInterviewToldText(t, in_.tier, in_.patientName, in_.startedAt));
  note_->setText(pick(
      fa,
      u"The patient was asked to tell the front desk. Their answers are on the report, for the dentist; the alert "
      u"stays open until the dentist has seen them.",
      u"از بیمار خواسته شد به پذیرش بگوید. جواب‌هایش در گزارش برای دکتر است؛ هشدار تا وقتی دکتر بیمار را ببیند باز "
      u"می‌ماند."));
  if (startNew_) startNew_->setText(pick(fa, u"Start a new interview…", u"شروع مصاحبهٔ تازه…"));
}

QCoro::Task<std::optional<UrgentInterviewAnswer>> showUrgentInterviewSheet(QWidget* parent,
                                                                           UrgentInterviewSheet::Input input) {
  QPointer<QWidget> opener(parent);
  GlassSheetOptions options;
  // Nothing in the content closes it: the sheet's own close button does.
  options.closeButton = true;
  options.useSafeArea = true;
  options.dimPage = true;
  const QVariant answer = co_await showGlassModalSheet(
      parent,
      [&](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, opener);
        auto* content = new UrgentInterviewSheet(input, sheet);
        // At most 560 wide and never wider than the window: a 1200 pixel window gives 560, a 400
        // pixel one gives 400. The opener must still exist here, as its window is measured.
        content->setFixedWidth(std::min(560, opener->window()->width()));
        QPointer<GlassSheet> guard(sheet);
        // The answer crosses the sheet as an int. The guard turns null with the sheet, so a late
        // answer pops nothing.
        QObject::connect(content, &UrgentInterviewSheet::answered, sheet, [guard](UrgentInterviewAnswer a) {
          if (guard) guard->pop(int(a));
        });
        return content;
      },
      options);
  // startNew has the value 0, and toInt on an invalid QVariant also gives 0. Validity must be
  // tested first, or a sheet closed without an answer would read as a request for a new interview.
  if (!answer.isValid()) co_return std::nullopt;
  co_return UrgentInterviewAnswer(answer.toInt());
}

UrgentInterviewSheet* openUrgentInterviewSheet() { return gOpenUrgentSheet; }

}  // namespace qiv
