#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace qiv {

// The line icons the shared views draw, painted in code in any colour.
enum class AppIconKind {
  add,
  refresh,
  errorOutline,
  lockOutline,
  eventAvailable,
  cloudSync,
  repeat,
  info,
  copy,
  search,
  flag,
  chevronDown,
  chevronRight,
  currency,
  brokenImage,
  undo,
  check,
  close,
  sparkle,
  download,
  home,
  exploreOff,
  openInNew,
  uploadFile,
  edit,
  pdf,
  receipt,
  moreVert,
  deleteOutline,
  tag,
  zoomIn,
  zoomOutMap,
  notifications,
  accountCircle,
  helpOutline,
  // The visit statuses.
  schedule,
  logIn,
  chair,
  checkCircle,
  logOut,
  personOff,
  cancelCircle,
  person,
  chevronLeft,
  // A triangle with an exclamation mark: advice to check something.
  warningAmber,
  // The alert center's kinds and its folding section.
  warningFilled,
  science,
  factCheck,
  medicalInformation,
  medication,
  checklist,
  healthSafety,
  supportAgent,
  chevronUp,
  // The machines of a clinic's device registry.
  smartphone,
  desktop,
  laptop,
  computer,
  devicesOther,
  // The clinic's own cards in the settings.
  brush,
  palette,
  dashboard,
  markEmailRead,
  mail,
  globe,
  link,
  qrCode,
  image,
  // This device's settings: language, look, the theme's three modes, the
  // default provider.
  translate,
  contrast,
  lightMode,
  darkMode,
  brightnessAuto,
  badge,
  // Plan lines and their materials.
  circleOutline,
  thumbUp,
  thumbDown,
  inventory,
  addCircle,
  removeCircle,
  // Outreach: birthdays, sending a message, pausing automatic messages.
  cake,
  send,
  pause,
  pauseFilled,
  // A bulleted list: every record of a kind (the lab cases behind the due list).
  viewList,
  // A file still to go up to the cloud, and one that could not come down from it.
  cloudUpload,
  cloudOff,
  // Turning and mirroring a picture (a quarter turn each way; the vertical
  // flip is the horizontal one turned a quarter turn).
  rotateLeft,
  rotateRight,
  flipHorizontal,
  flipVertical,
  // Measuring on a picture: a calibrated length, a set square (not
  // calibrated), an angle's compass, an arrow and a text note.
  ruler,
  setSquare,
  compass,
  arrowNorthEast,
  textFields,
  // What came of a visit, each outlined and filled once chosen: done, partly
  // done (a dial a quarter run), not done, and a visit of talk only.
  checkCircleFilled,
  timeLapse,
  cancelCircleFilled,
  chatBubble,
  chatBubbleFilled,
  // A row's review: confirm many at once (two ticks), can't assess (a barred
  // circle), settled by a later answer (two opposed arrows).
  doneAll,
  block,
  swapHoriz,
};

// Paints the icon into a square box.
void paintAppIcon(QPainter& p, AppIconKind kind, const QRectF& box, const QColor& color);
QPixmap appIconPixmap(AppIconKind kind, int size, const QColor& color, qreal devicePixelRatio = 1);

// Icons that point the way a line reads (the forward chevron): drawn
// mirrored where text runs right to left. Others never turn.
bool appIconPointsForward(AppIconKind kind);
// The icon as text running in `reading` shows it.
void paintAppIcon(QPainter& p, AppIconKind kind, const QRectF& box, const QColor& color, Qt::LayoutDirection reading);
QPixmap appIconPixmap(AppIconKind kind, int size, const QColor& color, Qt::LayoutDirection reading);
QIcon appIcon(AppIconKind kind, const QColor& color);

}  // namespace qiv
