/*
 * Builds the shared pieces of the wrap-up pages and the small amount of behaviour they carry.
 * Sections and folds keep their open state in expanded_, and a press on the head goes through the
 * same setExpanded() that callers use, so body, chevron and signal stay in step. The stale banner
 * and the rows head hold a cubit and start its work as detached tasks from their buttons. The rows
 * head first puts a question to the user and acts only on the confirming answer.
 */
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/row_details.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPointer>

namespace qiv {

namespace {

const QString kBlocksTag = QStringLiteral("WrapupBlocks");

bool uiFa(const QWidget* widget) { return OrvaneThemeX::of(widget)->persian(); }

// The head of a section: a press anywhere on it opens or closes the body.
class SectionHead : public QWidget {
 public:
  SectionHead(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release, and only inside the head, so a press can still be called off by sliding away
  // before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// ---- WrapupSection

WrapupSection::WrapupSection(const QString& title, bool initiallyExpanded, QWidget* parent)
    : QWidget(parent), expanded_(initiallyExpanded) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The content is built in a plain widget first and then handed to the card, which goes into the
  // outer layout. The outer layout's bottom margin of 12 keeps stacked sections apart.
  auto* card = new AppCard(inner, QMargins(0, 0, 0, 0));
  card->setRadius(12);
  outer->addWidget(card);

  head_ = new SectionHead([this] { setExpanded(!expanded_); }, inner);
  head_->setObjectName(QStringLiteral("wrapupSection:head"));
  auto* headRow = new QHBoxLayout(head_);
  headRow->setContentsMargins(16, 12, 12, 12);
  headRow->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, head_);
  title_->setWordWrap(true);
  titles->addWidget(title_);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, head_);
  subtitle_->setWordWrap(true);
  // Hidden while empty, so it takes no space under the title; setSubtitle() shows it once there is
  // text.
  subtitle_->hide();
  titles->addWidget(subtitle_);
  headRow->addLayout(titles, 1);
  column->addWidget(head_);

  bodyWidget_ = new QWidget(inner);
  body_ = new QVBoxLayout(bodyWidget_);
  body_->setContentsMargins(16, 0, 16, 12);
  body_->setSpacing(4);
  column->addWidget(bodyWidget_);
  bodyWidget_->setVisible(expanded_);
  chevron_ =
      new ThemedIcon(expanded_ ? AppIconKind::chevronUp : AppIconKind::chevronDown, 20, &OrvaneColors::inkMuted, head_);
  // The chevron is added last, and setTrailing() relies on it being the final item of the head
  // row.
  headRow->addWidget(chevron_, 0, Qt::AlignVCenter);
}

void WrapupSection::setTitle(const QString& title) { title_->setText(title); }

void WrapupSection::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

// Takes ownership: the previous element is deleted, so pointers to it must not be used afterwards.
// Passing the element already shown does nothing, which keeps it from being deleted and then
// inserted again.
void WrapupSection::setTrailing(QWidget* trailing) {
  if (trailing_ == trailing) return;
  delete trailing_;
  trailing_ = trailing;
  if (!trailing_) return;
  auto* row = static_cast<QHBoxLayout*>(head_->layout());
  // One before the end puts the element between titles and chevron. With those two in the row,
  // count() is 2 and the element goes in at index 1.
  row->insertWidget(row->count() - 1, trailing_, 0, Qt::AlignVCenter);
}

// Emits toggled() for a press and for a call from code alike, but only on a real change; the
// initial state set by the constructor is not announced. The signal goes out last, when body and
// chevron already match the new state.
void WrapupSection::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  bodyWidget_->setVisible(expanded_);
  // The chevron is drawn once per kind; a new one replaces it.
  auto* row = static_cast<QHBoxLayout*>(head_->layout());
  auto* next =
      new ThemedIcon(expanded_ ? AppIconKind::chevronUp : AppIconKind::chevronDown, 20, &OrvaneColors::inkMuted, head_);
  // The layout hands back the item that held the old chevron: it is ours to delete.
  delete row->replaceWidget(chevron_, next);
  delete chevron_;
  chevron_ = next;
  Q_EMIT toggled(expanded_);
}

// ---- WrapupFold

WrapupFold::WrapupFold(const QString& title, bool expanded, QWidget* parent) : QWidget(parent), expanded_(expanded) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(2);
  head_ = new SectionHead([this] { setExpanded(!expanded_); }, this);
  head_->setObjectName(QStringLiteral("wrapupFold:head"));
  auto* headRow = new QHBoxLayout(head_);
  headRow->setContentsMargins(0, 4, 0, 4);
  headRow->setSpacing(6);
  chevron_ =
      new ThemedIcon(expanded_ ? AppIconKind::chevronUp : AppIconKind::chevronDown, 18, &OrvaneColors::brand, head_);
  // Here the chevron leads the row, before the title, while a section has it at the end.
  headRow->addWidget(chevron_, 0, Qt::AlignVCenter);
  title_ = new ThemedLabel(title, &OrvaneText::bodyStrong, &OrvaneColors::brand, head_);
  title_->setWordWrap(true);
  headRow->addWidget(title_, 1);
  column->addWidget(head_);
  bodyWidget_ = new QWidget(this);
  body_ = new QVBoxLayout(bodyWidget_);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(4);
  bodyWidget_->setVisible(expanded_);
  column->addWidget(bodyWidget_);
}

// Same contract as WrapupSection::setExpanded(): no signal without a change, and the signal comes
// after the widgets are updated.
void WrapupFold::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  bodyWidget_->setVisible(expanded_);
  auto* next =
      new ThemedIcon(expanded_ ? AppIconKind::chevronUp : AppIconKind::chevronDown, 18, &OrvaneColors::brand, head_);
  // The returned layout item does not own the widget it held, so the item and the old chevron are
  // deleted separately. The new chevron takes over the same place in the row.
  delete head_->layout()->replaceWidget(chevron_, next);
  delete chevron_;
  chevron_ = next;
  Q_EMIT toggled(expanded_);
}

// ---- WrapupLine

QWidget* wrapupLine(const WrapupLineSpec& spec, QWidget* parent) {
  // Created without a parent because its place depends on the tooltip: it is either returned
  // itself or wrapped in a RowDetails. In the second case the object name sits on the inner line,
  // not on the returned widget.
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("wrapupLine"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 3, 0, 3);
  row->setSpacing(8);
  // With no colour role given, the icon is muted and the text uses ink; a given role applies to
  // both. The trailing text stays muted either way.
  row->addWidget(new ThemedIcon(spec.icon, 18, spec.color ? spec.color : &OrvaneColors::inkMuted, line), 0,
                 Qt::AlignTop);
  auto* text = new ThemedLabel(spec.text, &OrvaneText::body, spec.color ? spec.color : &OrvaneColors::ink, line);
  text->setWordWrap(true);
  // Plain text keeps characters such as < in the text from being read as markup.
  text->setTextFormat(Qt::PlainText);
  row->addWidget(text, 1, Qt::AlignTop);
  if (!spec.trailing.isEmpty()) {
    auto* trailing = new ThemedLabel(spec.trailing, &OrvaneText::small, &OrvaneColors::inkMuted, line);
    row->addWidget(trailing, 0, Qt::AlignTop);
  }
  if (spec.tooltip.isEmpty()) {
    line->setParent(parent);
    return line;
  }
  // The tooltip is escaped, so a < in it is passed on as &lt; and not as the start of a tag.
  return new RowDetails({DetailPart{spec.tooltip.toHtmlEscaped()}}, line, true, parent);
}

// ---- WrapupStaleBanner

WrapupStaleBanner::WrapupStaleBanner(VisitWrapupCubit* cubit, QWidget* parent) : QWidget(parent), cubit_(cubit) {
  setObjectName(QStringLiteral("wrapupStaleBanner"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new ThemedIcon(AppIconKind::refresh, 20, &OrvaneColors::brandOnTint, inner), 0, Qt::AlignVCenter);
  text_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::brandOnTint, inner);
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  button_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (cubit_) startDetached(cubit_->analyze(), kBlocksTag, QStringLiteral("analyse again"));
  });
  button_->setObjectName(QStringLiteral("wrapupStaleBanner:analyse"));
  row->addWidget(button_, 0, Qt::AlignVCenter);
  auto* card = new AppCard(inner, QMargins(14, 10, 10, 10));
  card->setRadius(12);
  card->setBorderColor(QColor(Qt::transparent));
  outer->addWidget(card);
  // Background and both texts depend on the theme, which also carries the language, so they are
  // set together here; the label and button start out empty.
  watchTheme(this, [this, card] {
    card->setBackground(OrvaneThemeX::mc(this).brandTint);
    retranslate();
  });
}

// Only blocks a second analysis while a stage runs. Whether the banner is shown at all is left to
// its owner.
void WrapupStaleBanner::setState(const VisitWrapupState& state) { button_->setEnabled(!state.running); }

void WrapupStaleBanner::retranslate() {
  const bool fa = uiFa(this);
  text_->setText(pick(fa, "The analysis is out of date — the narrative or the interview report changed since.",
                      u"تحلیل کهنه شد؛ روایت یا گزارش مصاحبه از آن پس عوض شده."));
  button_->setText(pick(fa, "Analyse again", u"تحلیل دوباره"));
}

// ---- WrapupRowsHead

QList<ClinicalEntry> proposedRows(const QList<ClinicalEntry>& rows) {
  // Of three rows, one proposed, one with another status and one proposed but deleted, only the
  // first is kept.
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& row : rows)
    if (row.status == u"proposed" && !row.deleted) out << row;
  return out;
}

// Has no singular form, which fits a head that appears only from two rows up.
QString confirmAllTitle(qsizetype count, bool fa) {
  const QString n = QString::number(count);
  return fa ? faDigits(n) + QStringLiteral(" ردیفِ «بررسی کنید» تأیید شود؟")
            : QStringLiteral("Confirm ") + n + QStringLiteral(" rows marked “Please check”?");
}

WrapupRowsHead::WrapupRowsHead(VisitWrapupCubit* cubit, QWidget* parent) : QWidget(parent), cubit_(cubit) {
  setObjectName(QStringLiteral("wrapupRowsHead"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  button_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(confirmAll(), kBlocksTag, QStringLiteral("confirm all")); }, AppIconKind::check);
  button_->setObjectName(QStringLiteral("wrapupRowsHead:confirmAll"));
  row->addWidget(button_);
  watchTheme(this, [this] { button_->setText(pick(uiFa(this), "Confirm all", u"تأیید همه")); });
  // Stays hidden until setRows() brings enough rows.
  hide();
}

// proposed_ is refreshed even when the head stays hidden, so proposed() is current in read-only
// mode too. One waiting row is not enough to show the button; two are.
void WrapupRowsHead::setRows(const QList<ClinicalEntry>& rows, bool readOnly) {
  proposed_ = proposedRows(rows);
  setVisible(!readOnly && proposed_.size() >= 2);
}

QCoro::Task<> WrapupRowsHead::confirmAll() {
  // The question suspends this coroutine, and the head or the cubit may be destroyed meanwhile.
  // Both are therefore watched through QPointer and checked before any use afterwards.
  QPointer<WrapupRowsHead> self(this);
  const bool fa = uiFa(this);
  // Copied before the wait: setRows() may replace proposed_ while the question is open, and the
  // rows confirmed must be those counted in its title.
  const QList<ClinicalEntry> rows = proposed_;
  QPointer<VisitWrapupCubit> cubit(cubit_);
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("wrapupConfirmAll"), confirmAllTitle(rows.size(), fa),
      pick(fa, "These rows were marked for a second look.",
           u"این ردیف‌ها برای یک نگاه دیگر علامت خورده بودند."),
      {{pick(fa, "Cancel", u"انصراف"), QStringLiteral("cancel")},
       {pick(fa, "Confirm all", u"تأیید همه"), QStringLiteral("confirmAll")}});
  // Answers are indexes into the button list: 0 is Cancel, 1 is Confirm all. An empty answer also
  // differs from 1, so it confirms nothing.
  if (!self || answer != 1 || !cubit) co_return;
  co_await cubit->confirmRows(rows);
}

}  // namespace qiv
