/*
 * Turns a palette into one style sheet text: scroll bars and menus first, then buttons, drop-downs
 * and spin boxes. Nothing is applied or kept here, so a changed palette takes effect only when a
 * caller builds the text again and sets it.
 */
#include "uikit/theme/native_controls_sheet.h"

namespace qiv {

namespace {
// The alpha comes first, as Qt style sheets read it: black at alpha 128 becomes #80000000. The
// plain name() would drop the alpha and make translucent colours solid.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }
}  // namespace

QString nativeControlsSheet(const OrvaneColors& c) {
  // Each literal has its own arg() call before the two are joined, because the numbering starts
  // over: %5 is lineStrong in the first and brandTint in the second. All values go in with one
  // call, so %10 and %11 are read as two-digit places. Rule order matters among the button states,
  // where the later of two equally specific rules wins: a disabled default button takes the
  // disabled colours, and a flat one stays transparent even when pressed.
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
                  css(c.inkFaint), css(c.lineSoft)) +
         // The toolkit's buttons, drop-downs and spin boxes among the themed
         // controls: the theme's surface, ink, rounded field line and brand
         // for the default action, instead of the platform's grey.
         QStringLiteral(
             "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px 14px;"
             "min-height:20px}"
             "QPushButton:hover{background:%4}"
             "QPushButton:pressed,QPushButton:checked{background:%5;border-color:%6;color:%7}"
             "QPushButton:default{background:%6;border-color:%6;color:%8}"
             "QPushButton:disabled{color:%9;border-color:%10;background:%1}"
             "QPushButton:flat{background:transparent;border:none}"
             "QComboBox,QAbstractSpinBox{background:%1;color:%2;border:1px solid %11;border-radius:8px;"
             "padding:4px 8px;min-height:22px}"
             "QComboBox:hover,QAbstractSpinBox:hover{border-color:%3}"
             "QComboBox:focus,QAbstractSpinBox:focus{border-color:%6}"
             "QComboBox:disabled,QAbstractSpinBox:disabled{color:%9}"
             "QComboBox::drop-down{border:none;width:22px}"
             "QComboBox QAbstractItemView{background:%1;color:%2;border:1px solid %3;"
             "selection-background-color:%4;selection-color:%2;outline:0}"
             "QAbstractSpinBox::up-button,QAbstractSpinBox::down-button{border:none;background:transparent;"
             "width:16px}"
             "QDialogButtonBox{dialogbuttonbox-buttons-have-icons:0}")
             .arg(css(c.surface), css(c.ink), css(c.lineStrong), css(c.hover), css(c.brandTint), css(c.brand),
                  css(c.brandOnTint), css(c.onBrand), css(c.inkFaint), css(c.lineSoft), css(c.lineField));
}

}  // namespace qiv
