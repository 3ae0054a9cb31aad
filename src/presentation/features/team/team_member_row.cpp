/*
 * Draws one team member as a row: avatar, name, badges, tags, last check-in and a trailing
 * spinner, menu or lock. The constructor creates the fixed widgets empty, and setMember fills
 * them. setMember first gathers what the row depends on into a Drawn value and returns early when
 * it equals the last one; otherwise it repaints the avatar and rebuilds badges, tags and menu. A
 * chosen menu entry leaves as the actionChosen signal with the member's id. The getters at the end
 * read the widgets back, not the member data.
 */
#include "presentation/features/team/team_member_row.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

// takeAt hands over the layout item, which must be deleted here; a stretch has no widget. The
// widgets go through deleteLater, so they live on until the event loop runs, though they are
// already out of the layout.
void clearRow(QHBoxLayout* row) {
  while (QLayoutItem* item = row->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

// The assistant's tag: all providers, or the linked doctors by name.
QString assistantTag(const ClinicMember& m, const AdminTeamState& s, bool fa) {
  if (m.assignedDoctorMemberIds.isEmpty())
    return fa ? QStringLiteral("همهٔ درمانگران") : QStringLiteral("All providers");
  QStringList names;
  for (const QString& id : m.assignedDoctorMemberIds) {
    const auto doctor = s.memberById(id);
    // An id with no member gets a problem label instead of a name. The text's own direction marks
    // are stripped before it is wrapped in U+2068 and U+2069, since a stray closing mark would end
    // the isolation early. Doctors Sara and Omid give "Assists Sara, Omid", with each name
    // isolated.
    const QString name =
        withoutBidiControls(doctor ? s.labelFor(*doctor, fa) : doctorLinkProblemLabel(std::nullopt, fa));
    if (!name.isEmpty()) names.append(QChar(0x2068) + name + QChar(0x2069));
  }
  return (fa ? QStringLiteral("دستیارِ ") : QStringLiteral("Assists ")) +
         names.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
}

}  // namespace

// The colour is passed as a pointer to a member of OrvaneColors, so restyle can look it up in the
// theme of the moment. Only the tag look uses it; both badge looks have fixed colour roles.
TeamTag::TeamTag(const QString& text, Look look, QColor OrvaneColors::*color, QWidget* parent)
    : QLabel(text, parent), look_(look), color_(color) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  watchTheme(this, [this] { restyle(); });
}

void TeamTag::restyle() {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  setFont(OrvaneThemeX::font(this, &OrvaneText::small));
  switch (look_) {
    case Look::highlightedBadge:
      setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:6px;padding:1px 7px;}")
                        .arg(c.brand.name(), c.onBrand.name()));
      break;
    case Look::badge:
      setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:6px;padding:1px 7px;}")
                        .arg(c.surfaceSunken.name(), c.inkMuted.name()));
      break;
    case Look::tag: {
      const QColor ink = c.*color_;
      // The border is the ink at half opacity. It needs HexArgb, as the plain name drops the
      // alpha: #336699 becomes #80336699.
      QColor border = ink;
      border.setAlphaF(0.5);
      setStyleSheet(QStringLiteral("QLabel{color:%1;border:1px solid %2;border-radius:6px;padding:0px 6px;}")
                        .arg(ink.name(), border.name(QColor::HexArgb)));
      break;
    }
  }
}

TeamMemberRow::TeamMemberRow(QWidget* parent) : QWidget(parent) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  avatar_ = new QLabel(this);
  avatar_->setFixedSize(40, 40);
  avatar_->setAlignment(Qt::AlignCenter);
  h->addWidget(avatar_, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(6);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  title_->setTextFormat(Qt::PlainText);
  titleLine->addWidget(title_);
  badges_ = new QWidget(this);
  badgeRow_ = new QHBoxLayout(badges_);
  badgeRow_->setContentsMargins(0, 0, 0, 0);
  badgeRow_->setSpacing(4);
  titleLine->addWidget(badges_);
  titleLine->addStretch(1);
  column->addLayout(titleLine);
  tags_ = new QWidget(this);
  tagRow_ = new QHBoxLayout(tags_);
  tagRow_->setContentsMargins(0, 0, 0, 0);
  tagRow_->setSpacing(4);
  column->addWidget(tags_);
  seen_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  column->addWidget(seen_);
  h->addLayout(column, 1);
  spinner_ = new Spinner(18, 2, std::nullopt, this);
  h->addWidget(spinner_, 0, Qt::AlignVCenter);
  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("team:menu"));
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  menuButton_->setAutoRaise(true);
  menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
  menu_ = new QMenu(menuButton_);
  menuButton_->setMenu(menu_);
  h->addWidget(menuButton_, 0, Qt::AlignVCenter);
  shield_ = new QLabel(this);
  shield_->setObjectName(QStringLiteral("team:shield"));
  h->addWidget(shield_, 0, Qt::AlignVCenter);
}

void TeamMemberRow::setMember(const ClinicMember& m, const AdminTeamState& s, const TeamViewer& v, bool fa) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const bool disabled = m.status == MemberStatus::disabled;
  const QString label = s.labelFor(m, fa);
  // A blank provider id counts as none. An id without an entry in providerNames gives an empty
  // name too, so below it is treated like a missing link.
  const QString providerId = m.providerId.value_or(QString()).trimmed();
  const QString providerName = providerId.isEmpty() ? QString() : s.providerNames.value(providerId);
  Drawn drawn;
  drawn.member = m;
  drawn.label = label;
  drawn.providerName = providerName;
  if (m.role == UserRole::assistant) {
    drawn.assistant = assistantTag(m, s, fa);
    for (const QString& id : m.assignedDoctorMemberIds)
      drawn.linkProblem = drawn.linkProblem || doctorLinkProblem(id, s.members);
  }
  drawn.busy = s.busyMembers.contains(m.id);
  drawn.self = v.isSelf(m);
  drawn.fa = fa;
  // Check-ins are keyed by user id, not member id, and a member without a user id shows none.
  if (const auto seen = s.lastSeen.constFind(m.userId); !m.userId.isEmpty() && seen != s.lastSeen.constEnd())
    drawn.seen = *seen;
  drawn.actions = teamActionsFor(m, v);
  // Colours and font are baked into the avatar and title when drawn, so a theme change must make
  // this value differ.
  drawn.look = QString::number(c.brandTint.rgba()) + u':' + QString::number(c.surfaceSunken.rgba()) + u':' +
               QString::number(c.ink.rgba()) + u':' + OrvaneThemeX::font(this, &OrvaneText::bodyStrong).key();
  // Anything new that the row shows has to be put in Drawn as well, or a change to it alone would
  // stop here and leave the old row on screen.
  if (drawn_ == drawn) return;
  drawn_ = drawn;

  member_ = m;
  setObjectName(QStringLiteral("member:") + m.id);

  QPixmap avatar(40, 40);
  avatar.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the label.
    QPainter p(&avatar);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(disabled ? c.surfaceSunken : c.brandTint);
    p.drawEllipse(QRectF(0, 0, 40, 40));
    p.setPen(disabled ? c.inkMuted : c.brandOnTint);
    p.setFont(OrvaneThemeX::font(this, &OrvaneText::bodyStrong));
    p.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, ShellNavigation::avatarInitials(label));
  }
  avatar_->setPixmap(avatar);
  // A pixmap has no text, so the initials are kept as a property for avatarText.
  avatar_->setProperty("initials", ShellNavigation::avatarInitials(label));

  title_->setText(label);
  QFont titleFont = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  titleFont.setStrikeOut(disabled);
  title_->setFont(titleFont);
  title_->setColorRole(disabled ? &OrvaneColors::inkMuted : &OrvaneColors::ink);

  clearRow(badgeRow_);
  // The first badge is the role. An owner looking at their own row gets three: the role, Owner and
  // You.
  badgeRow_->addWidget(new TeamTag(userRoleLabel(m.role, fa),
                                   m.isOwner ? TeamTag::Look::highlightedBadge : TeamTag::Look::badge,
                                   &OrvaneColors::brand, badges_));
  if (m.isOwner)
    badgeRow_->addWidget(new TeamTag(fa ? QStringLiteral("مالک") : QStringLiteral("Owner"),
                                     TeamTag::Look::highlightedBadge, &OrvaneColors::brand, badges_));
  if (v.isSelf(m))
    badgeRow_->addWidget(new TeamTag(fa ? QStringLiteral("شما") : QStringLiteral("You"), TeamTag::Look::tag,
                                     &OrvaneColors::inkMuted, badges_));

  clearRow(tagRow_);
  const auto tag = [&](const QString& text, QColor OrvaneColors::*color) {
    auto* t = new TeamTag(text, TeamTag::Look::tag, color, tags_);
    t->setObjectName(QStringLiteral("team:tag"));
    tagRow_->addWidget(t);
  };
  if (m.isProvider) tag(fa ? QStringLiteral("درمانگر") : QStringLiteral("Provider"), &OrvaneColors::brand);
  // A schedule name is shown whatever the member's status. Without one, only an active provider is
  // flagged as not linked; a paused or disabled provider gets no such warning.
  if (!providerName.isEmpty())
    tag((fa ? QStringLiteral("نوبت\u200cدهی: ") : QStringLiteral("Schedule: ")) + isolatedText(providerName),
        &OrvaneColors::inkMuted);
  else if (m.isProvider && m.status == MemberStatus::active)
    tag(fa ? QStringLiteral("به نوبت\u200cدهی متصل نیست") : QStringLiteral("Not linked to the schedule"),
        &OrvaneColors::warnDeep);
  if (m.role == UserRole::assistant) {
    tag(drawn.assistant, &OrvaneColors::inkMuted);
    if (drawn.linkProblem)
      tag(fa ? QStringLiteral("یکی از درمانگرانِ متصل رفته یا به نوبت\u200cدهی متصل نیست")
             : QStringLiteral("A linked provider has left or isn't on the schedule"),
          &OrvaneColors::danger);
  }
  if (disabled) tag(fa ? QStringLiteral("غیرفعال") : QStringLiteral("Disabled"), &OrvaneColors::danger);
  if (m.status == MemberStatus::paused)
    tag(fa ? QStringLiteral("متوقف") : QStringLiteral("Paused"), &OrvaneColors::warnDeep);
  // The stretch counts as an item, so a row without tags has a count of 1 and is hidden.
  tagRow_->addStretch(1);
  tags_->setVisible(tagRow_->count() > 1);

  if (drawn.seen) {
    seen_->setText((fa ? QStringLiteral("آخرین اتصال ") : QStringLiteral("Last check-in ")) +
                   AppDate::formatAtFor(*drawn.seen, fa));
    seen_->show();
  } else {
    seen_->clear();
    seen_->hide();
  }

  const bool busy = drawn.busy;
  actions_ = drawn.actions;
  // One of the three shows at a time: the spinner while busy, otherwise the menu button if there
  // are actions and the lock if there are none.
  spinner_->setVisible(busy);
  menuButton_->setVisible(!busy && !actions_.isEmpty());
  shield_->setVisible(!busy && actions_.isEmpty());
  if (actions_.isEmpty()) {
    shield_->setPixmap(appIconPixmap(AppIconKind::lockOutline, 20, c.inkMuted));
    shield_->setToolTip(m.isOwner
                            ? (fa ? QStringLiteral("نقش و دسترسی\u200cهای مالک را از اینجا نمی\u200cتوان تغییر داد.")
                                  : QStringLiteral("The owner's role and permissions can't be changed here."))
                            : teamErrorMessage(QStringLiteral("manager_ceiling"), fa));
  }
  menuButton_->setIcon(appIcon(AppIconKind::moreVert, c.inkSoft));
  menuButton_->setToolTip((fa ? QStringLiteral("گزینه\u200cهای ") : QStringLiteral("Actions for ")) +
                          isolatedText(label));
  // clear deletes the entries the menu owns, and their connections with them, so old entries do
  // not pile up when the row is redrawn.
  menu_->clear();
  for (TeamAction a : actions_) {
    if (a == TeamAction::activate || a == TeamAction::disable) menu_->addSeparator();
    QAction* item = menu_->addAction(teamActionLabel(a, m, fa));
    item->setObjectName(QStringLiteral("action:%1").arg(int(a)));
    const QString id = m.id;
    connect(item, &QAction::triggered, this, [this, id, a] { Q_EMIT actionChosen(id, a); });
  }
}

QString TeamMemberRow::label() const { return title_->text(); }

// Reads the layout rather than the children of tags_, which may still include old tags waiting for
// deletion. The stretch has no widget and is skipped.
QStringList TeamMemberRow::tags() const {
  QStringList out;
  for (int i = 0; i < tagRow_->count(); ++i)
    if (auto* t = qobject_cast<TeamTag*>(tagRow_->itemAt(i)->widget())) out.append(t->text());
  return out;
}

// isHidden tells whether the label itself was hidden; isVisible would also be false while the row
// is not on screen.
QString TeamMemberRow::lastCheckIn() const { return seen_->isHidden() ? QString() : seen_->text(); }
QString TeamMemberRow::avatarText() const { return avatar_->property("initials").toString(); }
bool TeamMemberRow::showsShield() const { return !shield_->isHidden(); }
QString TeamMemberRow::shieldTip() const { return shield_->toolTip(); }
bool TeamMemberRow::showsSpinner() const { return !spinner_->isHidden(); }

}  // namespace qiv
