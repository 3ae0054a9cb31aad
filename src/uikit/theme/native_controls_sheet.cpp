#include "uikit/theme/native_controls_sheet.h"

namespace qiv {

namespace {
QString css(const QColor& color) { return color.name(QColor::HexArgb); }
}  // namespace

QString nativeControlsSheet(const OrvaneColors& c) {
  return QStringLiteral(
             "QScrollBar:vertical{background:transparent;width:10px;margin:0;border:none}"
             "QScrollBar:horizontal{background:transparent;height:10px;margin:0;border:none}"
             "QScrollBar::handle{background:%1;border-radius:3px;margin:2px}"
             "QScrollBar::handle:hover,QScrollBar::handle:pressed{background:%2}"
             "QScrollBar::handle:vertical{min-height:32px}"
             "QScrollBar::handle:horizontal{min-width:32px}"
             "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none}"
             "QScrollBar::add-page,QScrollBar::sub-page{background:none}"
             "QMenu{background:%3;color:%4;border:1px solid %5;padding:4px 0}"
             "QMenu::item{padding:6px 20px;margin:0 4px;border-radius:6px;background:transparent}"
             "QMenu::item:selected{background:%6;color:%4}"
             "QMenu::item:disabled{color:%7}"
             "QMenu::separator{height:1px;background:%8;margin:4px 8px}")
      .arg(css(c.lineStrong), css(c.inkFaint), css(c.surface), css(c.ink), css(c.lineStrong), css(c.line),
           css(c.inkFaint), css(c.lineSoft));
}

}  // namespace qiv
