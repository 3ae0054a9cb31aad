#pragma once

// What the day grid's hit test and its painting share about a block's parts.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTime>

class QWidget;

namespace qiv::day_grid {

inline constexpr double kHandle = 16;
inline constexpr int kChipIcon = 11;

// The patient's name at the head of a block, and the head row it needs.
QFont blockNameFont(const QWidget* w);
double headRowHeight(const QFont& nameFont);
// A block's text column: clear of the start bar on the start side.
QRectF blockBody(const QRectF& block, bool rtl);
QString timeText(const QTime& t, bool fa);

}  // namespace qiv::day_grid
