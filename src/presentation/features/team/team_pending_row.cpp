/*
 * Shows one pending invitation as a row with an hourglass, the invited person's label, a line of
 * details and a revoke button or spinner. The constructor builds the widgets without content, and
 * setInvitation fills them and can be called again on the same row for a new state or another
 * invitation. Revoking is merely signalled with the invitation's id; the row changes its look when
 * the next state is set.
 */
#include "presentation/features/team/team_pending_row.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

namespace qiv {

TeamPendingRow::TeamPendingRow(QWidget* parent) : QWidget(parent) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  glyph_ = new QLabel(this);
  glyph_->setFixedSize(40, 40);
  glyph_->setAlignment(Qt::AlignCenter);
  h->addWidget(glyph_);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  // Plain text keeps Qt from reading markup in a label that may hold a typed name.
  title_->setTextFormat(Qt::PlainText);
  column->addWidget(title_);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  subtitle_->setTextFormat(Qt::PlainText);
  column->addWidget(subtitle_);
  h->addLayout(column, 1);
  spinner_ = new Spinner(18, 2, std::nullopt, this);
  h->addWidget(spinner_);
  // The handler reads invitation_ when clicked, so one connection serves whichever invitation was
  // set last.
  revoke_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { Q_EMIT revokeAsked(invitation_.id); }, std::nullopt, this);
  revoke_->setObjectName(QStringLiteral("team:revoke"));
  h->addWidget(revoke_);
}

void TeamPendingRow::setInvitation(const PendingInvitation& i, const AdminTeamState& s, bool mayManage, bool fa,
                                   const std::function<QString(const QString&)>& phone) {
  invitation_ = i;
  setObjectName(QStringLiteral("invite:") + i.id);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // The theme's colours are baked into the pixmap, so it is drawn again on each call.
  QPixmap glyph(40, 40);
  glyph.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the label.
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceSunken);
    p.drawEllipse(QRectF(0, 0, 40, 40));
    // An hourglass: two triangles meeting at the middle.
    p.setBrush(c.inkMuted);
    p.drawPolygon(QPolygonF({QPointF(13, 11), QPointF(27, 11), QPointF(20, 20)}));
    p.drawPolygon(QPolygonF({QPointF(20, 20), QPointF(27, 29), QPointF(13, 29)}));
  }
  glyph_->setPixmap(glyph);
  title_->setText(inviteLabel(i, fa));
  // A name in the other script keeps to the row's reading side.
  const Qt::Alignment side = (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  title_->setAlignment(side);
  subtitle_->setAlignment(side);
  const DateTime now = DateTime::now();
  // Worked out once, so the wording and the colour below cannot disagree at the moment of expiry.
  expired_ = inviteExpired(i, now);
  QList<std::optional<QString>> parts{userRoleLabel(i.role, fa)};
  const QString contact = i.contactPhone.value_or(QString()).trimmed();
  // The formatter is optional: with an empty function the number is shown as stored, isolated from
  // the text around it.
  if (!contact.isEmpty()) parts.append(phone ? phone(contact) : isolatedText(contact));
  // An invitation without an expiry date gets no date part.
  if (i.expiresAt)
    parts.append((expired_ ? (fa ? QStringLiteral("منقضی\u200cشده در ") : QStringLiteral("Expired "))
                           : (fa ? QStringLiteral("اعتبار تا ") : QStringLiteral("Expires "))) +
                 AppDate::formatAtFor(*i.expiresAt, fa));
  subtitle_->setText(joinParts(parts, fa));
  subtitle_->setColorRole(expired_ ? &OrvaneColors::danger : &OrvaneColors::inkMuted);
  const bool busy = s.busyInvites.contains(i.id);
  spinner_->setVisible(busy);
  revoke_->setText(fa ? QStringLiteral("لغو") : QStringLiteral("Revoke"));
  // The spinner takes the button's place during a call, which also prevents a second click. A
  // viewer who may not manage sees neither when idle.
  revoke_->setVisible(!busy && mayManage);
}

QString TeamPendingRow::title() const { return title_->text(); }
QString TeamPendingRow::subtitle() const { return subtitle_->text(); }
// Asks for the row's own hidden flag, since isVisible() would be false whenever a parent is not
// shown.
bool TeamPendingRow::showsSpinner() const { return !spinner_->isHidden(); }

}  // namespace qiv
