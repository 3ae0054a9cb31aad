/*
 * Shows the clinic's status colours as one card per colour map and lets a permitted user change or
 * reset them. The free functions pick the statuses, words, defaults and settings field by the map,
 * so the card's own code is the same for each. A tapped swatch goes through choose, writeStatus
 * and writeMap, which hands the editor a function that swaps one map in the settings. Nothing is
 * redrawn by the write itself: the editor's changed signal runs refresh, which reads the colours
 * again.
 */
#include "presentation/features/settings/status_colour_card.h"

#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "domain/charting/dental_constants.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/settings_colour_dialog.h"
#include "presentation/features/settings/settings_services.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kStatusColourCardTag = QStringLiteral("Settings");

QString resetWords(bool fa) {
  return fa ? QStringLiteral("بازنشانی به پیش‌فرض") : QStringLiteral("Reset to defaults");
}

}  // namespace

QString statusColourMapText(StatusColourMap map) {
  switch (map) {
    case StatusColourMap::chart: return QStringLiteral("StatusColourMap.chart");
    case StatusColourMap::board: return QStringLiteral("StatusColourMap.board");
    case StatusColourMap::confirmation: return QStringLiteral("StatusColourMap.confirmation");
  }
  return {};
}

// The lists are built on the first call and live until the program ends, so the returned reference
// stays valid. Their strings are also the keys of the stored maps, compared with case: "PLANNED"
// for the chart but "arrived" for the board. "confirmed" stands in two lists without a clash, as
// each map has its own settings field.
const QStringList& statusColourStatuses(StatusColourMap map) {
  static const QStringList chart{"EXISTING", "PLANNED", "IN_PROGRESS", "COMPLETED", "REFERRED", "WATCH"};
  static const QStringList board{"scheduled", "confirmed",   "arrived", "in_chair",
                                 "completed", "checked_out", "no_show", "cancelled"};
  static const QStringList confirmation{"unconfirmed", "sent", "confirmed", "declined", "left_message"};
  switch (map) {
    case StatusColourMap::chart: return chart;
    case StatusColourMap::board: return board;
    case StatusColourMap::confirmation: return confirmation;
  }
  // Reached only with a value outside the enum; a reference has to refer to something, so the
  // chart's list stands in.
  return chart;
}

QString statusColourTitle(StatusColourMap map, bool fa) {
  switch (map) {
    case StatusColourMap::chart:
      return fa ? QStringLiteral("رنگ‌های چارت دندان") : QStringLiteral("Chart colors");
    case StatusColourMap::board:
      return fa ? QStringLiteral("رنگ‌های تابلوی جریان") : QStringLiteral("Flow board colors");
    case StatusColourMap::confirmation:
      return fa ? QStringLiteral("رنگ‌های تأیید") : QStringLiteral("Confirmation colors");
  }
  return {};
}

AppIconKind statusColourIcon(StatusColourMap map) {
  switch (map) {
    case StatusColourMap::chart: return AppIconKind::palette;
    case StatusColourMap::board: return AppIconKind::dashboard;
    case StatusColourMap::confirmation: return AppIconKind::markEmailRead;
  }
  return AppIconKind::palette;
}

QString statusColourLabel(StatusColourMap map, bool fa, const QString& status) {
  switch (map) {
    case StatusColourMap::chart: return ToothStatusVisuals::label(fa, status);
    case StatusColourMap::board: return VisitStatusVisuals::label(fa, status);
    case StatusColourMap::confirmation: return VisitStatusVisuals::confirmationLabel(fa, status);
  }
  return status;
}

QColor statusDefaultColour(StatusColourMap map, const OrvaneTheme& theme, const QString& status) {
  switch (map) {
    case StatusColourMap::chart: return ToothStatusVisuals::defaultColor(status);
    case StatusColourMap::board: return VisitStatusVisuals::defaultColor(theme, status);
    case StatusColourMap::confirmation: return VisitStatusVisuals::confirmationDefaultColor(theme, status);
  }
  return {};
}

// Returns a reference into the given settings, so these must outlive its use; stored() copies the
// map at once for that reason.
const QMap<QString, QString>& statusColoursOf(const ClinicSettings& settings, StatusColourMap map) {
  switch (map) {
    case StatusColourMap::chart: return settings.toothStatusColors;
    case StatusColourMap::board: return settings.visitStatusColors;
    case StatusColourMap::confirmation: return settings.confirmationStatusColors;
  }
  return settings.toothStatusColors;
}

// Works on its own copy of the settings and replaces the chosen map whole, without merging. A
// caller that wants to keep other statuses' colours must pass them in too.
ClinicSettings withStatusColours(ClinicSettings settings, StatusColourMap map, QMap<QString, QString> colours) {
  switch (map) {
    case StatusColourMap::chart: settings.toothStatusColors = std::move(colours); break;
    case StatusColourMap::board: settings.visitStatusColors = std::move(colours); break;
    case StatusColourMap::confirmation: settings.confirmationStatusColors = std::move(colours); break;
  }
  return settings;
}

// A status falls back to its default both when it has no entry and when its stored text can't be
// read as a colour. In the second case the entry still exists, so refresh goes on offering its
// reset button.
QColor effectiveStatusColour(StatusColourMap map, const QMap<QString, QString>& stored, const OrvaneTheme& theme,
                             const QString& status) {
  const auto it = stored.constFind(status);
  if (it != stored.constEnd())
    if (const std::optional<QColor> own = colorFromHex(*it)) return *own;
  return statusDefaultColour(map, theme, status);
}

StatusColourSwatch::StatusColourSwatch(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::StrongFocus);
}

void StatusColourSwatch::setColour(const QColor& colour) {
  // refresh sets every swatch on each change; this keeps the ones whose colour stayed the same
  // from repainting.
  if (colour_ == colour) return;
  colour_ = colour;
  update();
}

void StatusColourSwatch::setEditable(bool editable) {
  editable_ = editable;
  // A disabled button sends no clicks, so a swatch that can't be edited never starts choose.
  setEnabled(editable);
  setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void StatusColourSwatch::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving the edges in by half a pixel puts a line of width 1 on whole pixels, so it stays sharp
  // with antialiasing. A 40 by 28 swatch gives a box from 0.5 to 39.5 across and 0.5 to 27.5 down.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hasFocus() ? c.brand : c.lineStrong, hasFocus() ? 2 : 1));
  p.setBrush(colour_);
  p.drawRoundedRect(box, 6, 6);
  if (!editable_) return;
  // The pencil is drawn over the fill, so its black or white is chosen from the fill's colour to
  // stay visible.
  QColor mark = settingsCheckIsBlack(colour_) ? QColor(Qt::black) : QColor(Qt::white);
  mark.setAlphaF(0.8);
  // With the box's centre at (20, 14), the mark covers 13 to 27 across and 7 to 21 down.
  const double side = 14;
  paintAppIcon(p, AppIconKind::edit, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
               mark);
}

// scope.texts is read without a check and must be set, while the editor and the services may be
// null. The texts are put in here once; refresh changes only colours, editability and which reset
// buttons show.
StatusColourCard::StatusColourCard(StatusColourMap map, SettingsScope scope, QWidget* parent)
    : SettingsCard(statusColourIcon(map), statusColourTitle(map, scope.texts->isPersian()), std::nullopt, parent),
      map_(map),
      scope_(scope),
      editor_(scope.editor) {
  const bool fa = scope_.texts->isPersian();
  setObjectName(QStringLiteral("settings:card:") + statusColourMapText(map));
  auto* intro = new ThemedLabel(
      fa ? QStringLiteral(
               "برای سفارشی‌سازی هر رنگ، روی آن بزنید. تغییرها روی همهٔ "
               "دستگاه‌های مطب اعمال می‌شود.")
         : QStringLiteral("Tap a color to customize it. Changes apply on all the clinic's "
                          "devices."),
      &OrvaneText::small, &OrvaneColors::inkMuted, this);
  intro->setWordWrap(true);
  body()->addWidget(intro);
  auto* grid = new ResponsiveGridLayout(320, 2, 16, 8);
  body()->addLayout(grid);
  for (const QString& status : statusColourStatuses(map_)) {
    auto* cell = new QWidget(this);
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 2, 0, 2);
    // Rows with and without their reset button stand equally tall.
    cell->setMinimumHeight(44);
    line->setSpacing(12);
    Row row;
    row.swatch = new StatusColourSwatch(cell);
    row.swatch->setObjectName(QStringLiteral("settings:swatch:") + status);
    const QString label = statusColourLabel(map_, fa, status);
    row.swatch->setAccessibleName((fa ? QStringLiteral("رنگ ") : QStringLiteral("Color for ")) + label);
    // The status is captured by value, so each row's handler keeps its own key after the loop
    // ends.
    connect(row.swatch, &QAbstractButton::clicked, this, [this, status] {
      startDetached(choose(status), kStatusColourCardTag, QStringLiteral("choose a status colour"));
    });
    row.label = new ThemedLabel(label, &OrvaneText::body, &OrvaneColors::ink, cell);
    row.reset = new IconButton(
        AppIconKind::undo,
        [this, status] {
          // No colour means that the entry is removed, which brings the default back, rather than
          // the default being stored as the clinic's own.
          startDetached(writeStatus(status, std::nullopt), kStatusColourCardTag, QStringLiteral("reset a colour"));
        },
        resetWords(fa), cell);
    row.reset->setObjectName(QStringLiteral("settings:resetColour:") + status);
    row.reset->setIconPixelSize(18);
    line->addWidget(row.swatch);
    line->addWidget(row.label, 1);
    line->addWidget(row.reset);
    grid->addWidget(cell);
    rows_.insert(status, row);
  }
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  resetAll_ = new OrvaneButton(OrvaneButton::Variant::text, resetWords(fa), [this] {
    // An empty map leaves no status with a colour of its own, so all of them return to their
    // defaults.
    startDetached(writeMap({}), kStatusColourCardTag, QStringLiteral("reset a colour map"));
  });
  resetAll_->setObjectName(QStringLiteral("settings:resetColours:") + statusColourMapText(map_));
  actions->addWidget(resetAll_);
  actions->addStretch(1);
  body()->addLayout(actions);
  // Without an editor the card still works as a display: stored() is empty and the defaults show.
  if (editor_) connect(editor_, &ClinicSettingsEditor::changed, this, &StatusColourCard::refresh);
  if (scope_.services && scope_.services->permissions)
    connect(scope_.services->permissions, &Permissions::revisionChanged, this, &StatusColourCard::refresh);
  // The board's and the confirmations' defaults follow the theme's brightness.
  watchTheme(this, [this] { refresh(); });
  // The signals above tell only of later changes, so the first colours and button states are set
  // here.
  refresh();
}

bool StatusColourCard::mayEdit() const { return scope_.services && scope_.services->canChangeClinicSettings(); }

QMap<QString, QString> StatusColourCard::stored() const {
  return editor_ ? statusColoursOf(editor_->shown(), map_) : QMap<QString, QString>();
}

// Brings the rows in line with the settings, the permission and the theme. If the confirmation map
// holds only "sent", just that row shows its reset button, beside the one for the whole map. The
// latter looks at the whole map, so it also shows for a stored key that has no row.
void StatusColourCard::refresh() {
  const QMap<QString, QString> colours = stored();
  const bool may = mayEdit();
  const auto theme = OrvaneThemeX::of(this);
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    it->swatch->setColour(effectiveStatusColour(map_, colours, *theme, it.key()));
    it->swatch->setEditable(may);
    it->reset->setVisible(may && colours.contains(it.key()));
  }
  resetAll_->setVisible(may && !colours.isEmpty());
}

// The status is taken by value because the coroutine outlives the click that started it.
QCoro::Task<> StatusColourCard::choose(QString status) {
  QPointer<StatusColourCard> self(this);
  if (!mayEdit()) co_return;
  const QColor current = effectiveStatusColour(map_, stored(), *OrvaneThemeX::of(this), status);
  const std::optional<QColor> picked = co_await pickSettingsColor(this, current);
  // The card may be destroyed while the picker is open, so self is tested before any member is
  // used. A cancelled pick must also end here: passed on, an empty colour would make writeStatus
  // remove the status's entry.
  if (!self || !picked) co_return;
  co_await writeStatus(status, picked);
}

QCoro::Task<> StatusColourCard::writeStatus(QString status, std::optional<QColor> colour) {
  // The map is read now, not before the picker opened, so colours changed in the meantime are
  // kept. With "sent" and "declined" stored, resetting "sent" writes a map holding only
  // "declined".
  QMap<QString, QString> colours = stored();
  if (colour) colours.insert(status, colorToHex(*colour));
  else colours.remove(status);
  co_await writeMap(std::move(colours));
}

QCoro::Task<> StatusColourCard::writeMap(QMap<QString, QString> colours) {
  QPointer<StatusColourCard> self(this);
  if (!editor_) co_return;
  // The function given to the editor captures copies of the map's kind and the colours, never the
  // card, so it stays valid if the card goes away during the write. It changes the settings the
  // editor passes in, which leaves their other fields as they are.
  const StatusColourMap map = map_;
  const SettingsWrite outcome =
      co_await editor_->write([map, colours](const ClinicSettings& s) { return withStatusColours(s, map, colours); });
  if (!self) co_return;
  // Only a refusal is reported here; after a successful write the new colours arrive through the
  // editor's changed signal.
  if (const auto* refused = std::get_if<SettingsRefused>(&outcome)) showAppError(this, refused->error);
}

}  // namespace qiv
