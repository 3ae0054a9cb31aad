#pragma once

#include "presentation/features/team/admin_team_cubit.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_theme.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>
#include <memory>

namespace qiv {

template <typename Record>
class RecordListModel;

// A small rounded label of a member's row: a role badge (filled, or
// highlighted in the brand colour) or a tag (outlined in its colour).
struct TeamTileChip {
  enum class Look { badge, highlightedBadge, tag };
  QString text;
  Look look = Look::tag;
  QColor OrvaneColors::*color = &OrvaneColors::inkMuted;
  bool operator==(const TeamTileChip&) const = default;
};

// What one member's row shows, worked out once per roster state: avatar,
// label with its role badges, the tag line, the last check-in, and the
// member's actions (a spinner while a call runs, a shield when there are none).
struct TeamMemberTile {
  ClinicMember member;
  QString label;
  QString initials;
  bool disabled = false;
  // On the title line: the role, "Owner", "You".
  QList<TeamTileChip> badges;
  QList<TeamTileChip> tags;
  QString lastCheckIn;
  // The offered actions, in menu order.
  QList<TeamAction> actions;
  bool busy = false;
  QString menuTip;
  QString shieldTip;
  bool showsShield() const { return !busy && actions.isEmpty(); }
  bool showsMenu() const { return !busy && !actions.isEmpty(); }
  QStringList tagTexts() const;
  bool operator==(const TeamMemberTile&) const = default;
};

TeamMemberTile teamMemberTile(const ClinicMember& member, const AdminTeamState& state, const TeamViewer& viewer,
                              bool fa);
// What a screen reader says of the row after the label.
QString teamMemberTileDetails(const TeamMemberTile& tile);

// The rows of a roster, each worked out again only when something it shows
// may have changed: its member, its check-in, its busy mark, the doctors an
// assistant's tags name; the providers' names, the viewer or the language
// change every row. A pulled change of one member among hundreds works out
// that row and those of the assistants who name it.
class TeamMemberTiles {
 public:
  QList<TeamMemberTile> tilesFor(const AdminTeamState& state, const TeamViewer& viewer, bool fa);

 private:
  struct Kept {
    TeamMemberTile tile;
    std::optional<DateTime> seen;
    // The linked doctors as the row read them; none: not on the team.
    QList<std::optional<ClinicMember>> doctors;
  };
  bool any_ = false;
  bool fa_ = false;
  TeamViewer viewer_;
  ProviderNames providerNames_;
  QHash<QString, Kept> kept_;
};

// Paints each member of the roster as a card: the initials in a tinted circle,
// the label (struck through when disabled) with its badges, the tags wrapped
// under it, the last check-in, and at the end the menu's button, a spinner
// or the shield. Mirrored in a right-to-left interface.
class TeamMemberDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // Between two cards.
  static constexpr int kGap = 8;
  static constexpr int kTrailing = 36;

  TeamMemberDelegate(RecordListModel<TeamMemberTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The box of the trailing button (menu, spinner or shield) of a row drawn in `row`.
  static QRect trailingRect(const QRect& row, Qt::LayoutDirection direction);
  // The turn of the busy rows' spinners, in degrees.
  void setSpinnerAngle(double degrees) { angle_ = degrees; }

 private:
  struct Fonts {
    QFont title, small;
    QString key;
  };
  // Where the title, the badges and the tags go, left to right from the
  // text column's top left, and how tall the text is.
  struct Placed {
    QRect title;
    QList<QRect> badges, tags;
    // The texts as drawn: elided only where their box is narrower than they
    // are, so a paint shapes each text once.
    QString titleText;
    QStringList badgeTexts, tagTexts;
    QRect seen;
    int textHeight = 0;
  };
  static Placed place(const TeamMemberTile& tile, const Fonts& fonts, int width);
  // The theme's fonts, read again only when the theme changes: a roster's
  // layout asks every row its size.
  const Fonts& fontsOf(const QWidget* view) const;
  const Placed& placed(const TeamMemberTile& tile, const Fonts& fonts, int width) const;

  RecordListModel<TeamMemberTile>* model_;
  double angle_ = 0;
  mutable std::shared_ptr<const OrvaneTheme> fontsTheme_;
  mutable Fonts fonts_;
  // Laying out a roster asks every row its size: each row's placing is kept
  // until its texts, the width or the fonts change.
  struct Kept {
    TeamMemberTile tile;
    int width = 0;
    QString fontKey;
    Placed placed;
  };
  mutable QHash<QString, Kept> kept_;
};

}  // namespace qiv
