/*
 * Draws one support request as a tappable card and supplies the labels and text direction used by
 * the thread page too. set() stores the thread and names the widgets after its ticket, then
 * retext() derives each text and mark from that stored copy; a language change runs retext() again
 * without new data. The card and the pill behind the unread badge are painted by the tile itself,
 * so paintEvent() depends on the badge's visibility and geometry.
 */
#include "presentation/features/help/support_ticket_tile.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

// No default case, so a compiler that checks enum switches can point out a kind added later. The
// empty string after the switch covers a value outside the enum.
QString supportKindLabel(bool fa, SupportKind kind) {
  switch (kind) {
    case SupportKind::problem: return pick(fa, u"Problem", u"مشکل");
    case SupportKind::question: return pick(fa, u"Question", u"پرسش");
    case SupportKind::billing: return pick(fa, u"Billing", u"پرداخت و اشتراک");
    case SupportKind::idea: return pick(fa, u"Idea", u"پیشنهاد");
  }
  return {};
}

// The assignee's name is used only for an open ticket. It is trimmed first, so " A " gives "A is
// on it" and a name of spaces alone gives the wording for the whole team.
QString supportStatusLabel(bool fa, const SupportTicket& ticket) {
  const QString name = ticket.assigneeName.value_or(QString()).trimmed();
  switch (ticket.status) {
    case SupportStatus::unclaimed: return pick(fa, u"Sent — waiting for our team", u"فرستاده شد — در انتظار تیم ما");
    case SupportStatus::open:
      if (name.isEmpty()) return pick(fa, u"Our team is on it", u"تیم ما مشغول بررسی است");
      return fa ? name + QStringLiteral(" مشغول بررسی است") : name + QStringLiteral(" is on it");
    case SupportStatus::waiting: return pick(fa, u"Answered — waiting for you", u"پاسخ داده شد — در انتظار شما");
    case SupportStatus::solved: return pick(fa, u"Solved", u"حل شد");
  }
  return {};
}

// Digits, spaces and punctuation have no strong direction: the break leaves the switch and the
// loop goes on to the next character. "12 ab" therefore skips three characters and answers left to
// right at "a", while "12" runs to the end and answers `around`.
Qt::LayoutDirection supportTextDirection(const QString& text, Qt::LayoutDirection around) {
  for (QChar c : text) {
    switch (c.direction()) {
      case QChar::DirR:
      case QChar::DirAL: return Qt::RightToLeft;
      case QChar::DirL: return Qt::LeftToRight;
      default: break;
    }
  }
  return around;
}

SupportTicketTile::SupportTicketTile(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(16, 12, 16, 12);
  h->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  kind_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  status_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  when_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  for (QLabel* l : {static_cast<QLabel*>(kind_), static_cast<QLabel*>(status_), static_cast<QLabel*>(when_)})
    l->setTextFormat(Qt::PlainText);
  texts->addWidget(kind_);
  texts->addWidget(title_);
  texts->addWidget(status_);
  texts->addWidget(when_);
  h->addLayout(texts, 1);
  badge_ = new ThemedLabel(QString(), &OrvaneText::chip, &OrvaneColors::onBrand, this);
  // The margins make the label larger than its text, and paintEvent() uses that geometry as the
  // outline of the pill.
  badge_->setContentsMargins(10, 4, 10, 4);
  badge_->setAutoFillBackground(false);
  h->addWidget(badge_, 0, Qt::AlignTop);
  waiting_ = new ThemedIcon(AppIconKind::schedule, 18, &OrvaneColors::inkMuted, this);
  h->addWidget(waiting_, 0, Qt::AlignTop);
}

void SupportTicketTile::set(const SupportThread& thread) {
  // Kept as a copy because retext() also runs from changeEvent(), when no thread is passed in.
  thread_ = thread;
  const QString id = thread.ticket.id;
  setObjectName(QStringLiteral("help.ticket.") + id);
  badge_->setObjectName(QStringLiteral("help.ticket.") + id + QStringLiteral(".unread"));
  waiting_->setObjectName(QStringLiteral("help.ticket.") + id + QStringLiteral(".waiting"));
  retext();
}

void SupportTicketTile::retext() {
  const bool fa = AppDate::isFa(this);
  const SupportTicket& t = thread_.ticket;
  const bool unread = supportThreadUnread(thread_);
  const bool waiting = supportWaitingToSend(thread_);
  kind_->setText(joinParts({supportKindLabel(fa, t.kind), isolatedText(supportTicketLabel(t.number))}, fa));
  title_->setText(t.title);
  title_->setLayoutDirection(supportTextDirection(t.title, layoutDirection()));
  title_->setAlignment(Qt::AlignAbsolute | Qt::AlignTop |
                       (title_->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  // "Waiting to send" replaces the status only while the ticket has no number. A numbered ticket
  // with something still waiting keeps its real status and shows the waiting icon instead, if it
  // isn't unread.
  status_->setText(waiting && !t.number ? pick(fa, u"Waiting to send", u"در انتظار ارسال") : supportStatusLabel(fa, t));
  when_->setText(pick(fa, u"Last activity ", u"آخرین فعالیت ") + AppDate::formatAt(this, supportLastActivity(thread_)));
  badge_->setText(pick(fa, u"New reply", u"پاسخ تازه"));
  badge_->setVisible(unread);
  // Unread wins over waiting, so at most one of the two marks shows.
  waiting_->setVisible(!unread && waiting);
  waiting_->setAccessibleName(pick(fa, u"Waiting to send", u"در انتظار ارسال"));
  // The pill is part of the tile's own painting, so the tile has to repaint when the badge appears
  // or goes.
  update();
}

void SupportTicketTile::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surface);
  // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole border inside. On
  // a tile 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 1 and 99 to 100.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  if (badge_->isVisible()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.brand);
    const QRectF pill = QRectF(badge_->geometry());
    // A radius of half the height makes the ends full half circles: 12 for a badge 24 high.
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  }
}

void SupportTicketTile::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Acts on release, so dragging off the tile before letting go cancels the tap. onTap may be
  // unset, and nothing here uses the tile after it returns.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
}

void SupportTicketTile::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

}  // namespace qiv
