/*
 * Paints the rows of the settings list and rebuilds that list whenever something it shows changes.
 * Rights, providers, device look, typed text and edits in the clinic settings all end in
 * refresh(), which throws the old rows away and builds either search results or grouped pages.
 * Selection is the exception: it is marked on the rows already there. Rows are found again by
 * object name, so the "settings:row:" prefix and page slug must stay the same wherever they are
 * written. A click leaves through the callback given at construction.
 */
#include "presentation/features/settings/settings_home.h"

#include "l10n/app_localizations.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/settings_search.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_direction.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qiv {

// The title is kept as the button's own text, which paintEvent() reads back. The fixed vertical
// policy makes sizeHint() the row's real height.
SettingsRow::SettingsRow(AppIconKind icon, const QString& title, const QString& subtitle, bool opensScreen,
                         QWidget* parent)
    : QAbstractButton(parent), icon_(icon), subtitle_(subtitle), opensScreen_(opensScreen) {
  setText(title);
  setAccessibleName(title);
  setAccessibleDescription(subtitle);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Colours are fetched inside paintEvent() and not stored, so a repaint is enough to pick up new
  // ones.
  watchTheme(this, [this] { update(); });
}

void SettingsRow::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

// A row with a subtitle reserves two small lines even if the words fill one, so its height does
// not depend on its width. With a title 20 high and small text 16 high, that is 20 + 4 + 32 + 20 =
// 76; without a subtitle 20 + 20 = 40 is raised to 56.
QSize SettingsRow::sizeHint() const {
  const QFontMetrics title(OrvaneThemeX::font(this, &OrvaneText::bodyStrong));
  const QFontMetrics small(OrvaneThemeX::font(this, &OrvaneText::small));
  const int text = title.height() + (subtitle_.isEmpty() ? 0 : 4 + small.height() * 2);
  return {240, std::max(56, text + 20)};
}

void SettingsRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // The list has no spacing of its own, so this inset is what keeps the highlights of neighbouring
  // rows 4 pixels apart.
  const QRect box = rect().adjusted(4, 2, -4, -2);
  if (selected_ || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? c.brandTint : c.hover);
    p.drawRoundedRect(box, 10, 10);
  }
  const Qt::LayoutDirection dir = layoutDirection();
  // Positions below are written for left to right, and this mirrors them inside the box otherwise.
  // In a row 240 wide the box spans 4 to 235, and the icon at 16 to 37 moves to 202 to 223, still
  // 12 pixels from its edge.
  const auto place = [&](QRect r) { return QStyle::visualRect(dir, box, r); };
  const int h = box.height();
  paintAppIcon(p, icon_, place(QRect(box.x() + 12, box.y() + (h - 22) / 2, 22, 22)), selected_ ? c.brand : c.inkSoft,
               dir);
  paintAppIcon(p, opensScreen_ ? AppIconKind::openInNew : AppIconKind::chevronRight,
               place(QRect(box.right() - 30, box.y() + (h - 18) / 2, 18, 18)), c.inkMuted, dir);
  // The leading 48 clears the icon (12 + 22, then a gap of 14) and the trailing 40 clears the
  // arrow.
  const QRect textBox = place(QRect(box.x() + 48, box.y() + 10, box.width() - 48 - 40, h - 20));
  const QFont titleFont = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  const QFont smallFont = OrvaneThemeX::font(this, &OrvaneText::small);
  const QFontMetrics tm(titleFont);
  const QFontMetrics sm(smallFont);
  const Qt::Alignment align = Qt::AlignLeading | Qt::AlignTop;
  p.setFont(titleFont);
  p.setPen(selected_ ? c.brandOnTint : c.ink);
  // The direction is the row's, not guessed from the words, so a Latin title in a right-to-left
  // list lines up with its neighbours.
  QTextOption written(QStyle::visualAlignment(dir, align));
  written.setTextDirection(dir);
  written.setWrapMode(QTextOption::NoWrap);
  p.drawText(QRectF(textBox.x(), textBox.y(), textBox.width(), tm.height()),
             elidedAtItsEnd(tm, text(), textBox.width()), written);
  if (subtitle_.isEmpty()) return;
  p.setFont(smallFont);
  p.setPen(c.inkMuted);
  // Two lines at most, the second cut with an ellipsis.
  QTextLayout layout(subtitle_, smallFont);
  // The layout only finds where the lines break; the drawing is done line by line below. Breaking
  // anywhere as a fallback keeps one long word without spaces inside the box.
  QTextOption option;
  option.setTextDirection(dir);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (int i = 0; i < 2; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(textBox.width());
    lines << subtitle_.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  // Two lines that cover less than the whole subtitle mean text was left over. If 90 characters
  // break into 40 and 35, then 75 < 90, and the second line becomes everything from character 40
  // on, elided to the width.
  if (lines.size() == 2 && lines[0].size() + lines[1].size() < subtitle_.size())
    lines[1] = elidedAtItsEnd(sm, subtitle_.mid(lines[0].size()), textBox.width());
  int y = textBox.y() + tm.height() + 4;
  for (const QString& line : lines) {
    const QRect r(textBox.x(), y, textBox.width(), sm.height());
    // A line can keep the space it was broken at, which would shift the text when it is aligned to
    // that side.
    p.drawText(QRectF(r), line.trimmed(), written);
    y += sm.height();
  }
}

// Builds the search field and an empty list; rows first appear when a setter or a signal leads to
// refresh(). The scope's texts must not be null, while its editor may be. The callback must be
// set, because row clicks call it untested.
SettingsHome::SettingsHome(SettingsScope scope, Open onOpen, QWidget* parent)
    : QWidget(parent), scope_(scope), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("settingsHome"));
  const AppLocalizations& t = *scope_.texts;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 0);
  column->setSpacing(8);
  query_ = new TextEditingController(QString(), this);
  AppTextFieldOptions o;
  o.label = t.isPersian() ? QStringLiteral("جست‌وجو در تنظیمات") : QStringLiteral("Search settings");
  o.prefixIcon = appIcon(AppIconKind::search, OrvaneThemeX::mc(this).inkMuted);
  search_ = new AppTextField(query_, o, this);
  search_->setObjectName(QStringLiteral("settings:search"));
  if (QLineEdit* line = search_->lineEdit()) line->setClearButtonEnabled(true);
  column->addWidget(search_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget;
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(0, 0, 0, 12);
  listColumn_->setSpacing(0);
  scroll->setWidget(list_);
  column->addWidget(scroll, 1);
  connect(query_, &TextEditingController::changed, this, [this] {
    if (QLineEdit* line = search_->lineEdit())
      line->setLayoutDirection(ownTextDirection(query_->text()).value_or(layoutDirection()));
    refresh();
  });
  if (scope_.editor) connect(scope_.editor, &ClinicSettingsEditor::changed, this, &SettingsHome::refresh);
}

// The first call builds the list even if the rights equal the default ones, because listed_ is
// still false until refresh() has run.
void SettingsHome::setAccess(const SettingsAccess& access) {
  // The same rights rebuild nothing: every page opened beside the list hands
  // them over again, and a rebuilt list scrolled away from the row clicked.
  if (listed_ && access == access_) return;
  access_ = access;
  refresh();
}

void SettingsHome::setProviders(const QList<Provider>& providers) {
  providers_ = providers;
  refresh();
}

// Search results carry another name prefix, so none of them is marked. The choice is still
// remembered and applied when the grouped list is next built.
void SettingsHome::setSelected(std::optional<SettingsPageId> page) {
  if (selected_ == page) return;
  selected_ = page;
  // Marked in place: a rebuilt list hid the row just clicked, and the focus
  // leaving it scrolled the list to its bottom.
  const QString chosen = page ? QStringLiteral("settings:row:") + settingsPageSlug(*page) : QString();
  for (SettingsRow* r : rows()) r->setSelected(!chosen.isEmpty() && r->objectName() == chosen);
}

void SettingsHome::setDeviceLook(const SettingsDeviceLook& look) {
  look_ = look;
  refresh();
}

// Old rows may still be children of the list until they are deleted, but refresh() has emptied
// their names, so only a current row is found. During a search this returns null.
SettingsRow* SettingsHome::row(SettingsPageId page) const {
  return list_->findChild<SettingsRow*>(QStringLiteral("settings:row:") + settingsPageSlug(page));
}

// Walks the layout to get display order; headers, notes and spacers fail the cast and are skipped.
QList<SettingsRow*> SettingsHome::rows() const {
  QList<SettingsRow*> out;
  for (int i = 0; i < listColumn_->count(); ++i)
    if (auto* r = qobject_cast<SettingsRow*>(listColumn_->itemAt(i)->widget())) out << r;
  return out;
}

QString SettingsHome::noMatchText() const { return noMatch_; }

void SettingsHome::refresh() {
  listed_ = true;
  while (QLayoutItem* item = listColumn_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Gone from every lookup now; deleted once the event that rebuilt the list is over.
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the item to the caller, and deleting it leaves its widget alone, which is why
    // the two are disposed of separately.
    delete item;
  }
  noMatch_.clear();
  const AppLocalizations& t = *scope_.texts;
  const bool fa = t.isPersian();
  // Both the search and the grouped list start from these pages, so a search covers no page the
  // rights hide.
  const QList<SettingsPageId> pages = visibleSettingsPages(access_);
  // A query of spaces alone counts as empty and shows the grouped list.
  const QString query = query_->text().trimmed();
  if (!query.isEmpty()) {
    const SettingsContext context{providers_, scope_.services};
    const QList<SettingsSearchItem> results = searchSettings(settingsSearchItems(t, pages, context), query);
    if (results.isEmpty()) {
      noMatch_ = fa ? QStringLiteral("هیچ تنظیمی با «") + query + QStringLiteral("» پیدا نشد.")
                    : QStringLiteral("No settings match “") + query + QStringLiteral("”.");
      auto* line = new ThemedLabel(noMatch_, &OrvaneText::body, &OrvaneColors::inkMuted, list_);
      line->setObjectName(QStringLiteral("settings:noMatch"));
      line->setAlignment(Qt::AlignCenter);
      line->setWordWrap(true);
      listColumn_->addSpacing(24);
      listColumn_->addWidget(line);
    }
    for (const SettingsSearchItem& result : results) {
      const QString place = settingsGroupTitle(t, settingsPageGroup(result.page)) +
                            (fa ? QStringLiteral(" ‹ ") : QStringLiteral(" › ")) + settingsPageTitle(t, result.page);
      auto* r = new SettingsRow(settingsPageIcon(result.page), result.title, place, false, list_);
      r->setObjectName(QStringLiteral("settings:result:") + result.anchor.value_or(settingsPageSlug(result.page)));
      // Copied because the click comes after the results list has gone out of scope.
      const SettingsPageId page = result.page;
      const std::optional<QString> anchor = result.anchor;
      connect(r, &QAbstractButton::clicked, this, [this, page, anchor] { onOpen_(page, anchor); });
      listColumn_->addWidget(r);
    }
    listColumn_->addStretch(1);
    return;
  }
  const ClinicSettings shown = scope_.editor ? scope_.editor->shown() : ClinicSettings{};
  // The order written here is the order on screen, and a page whose group is missing from it would
  // get no row.
  for (SettingsGroup group :
       {SettingsGroup::thisDevice, SettingsGroup::clinic, SettingsGroup::teamDevices, SettingsGroup::dataHelp}) {
    QList<SettingsPageId> inGroup;
    for (SettingsPageId page : pages)
      if (settingsPageGroup(page) == group) inGroup << page;
    if (!inGroup.isEmpty()) {
      auto* header =
          new ThemedLabel(settingsGroupTitle(t, group), &OrvaneText::eyebrow, &OrvaneColors::inkMuted, list_);
      header->setContentsMargins(16, 16, 16, 6);
      listColumn_->addWidget(header);
    }
    for (SettingsPageId page : inGroup) {
      const std::optional<QString> value = settingsPageValue(t, page, providers_, shown, scope_.services, look_);
      auto* r = new SettingsRow(settingsPageIcon(page), settingsPageTitle(t, page), value.value_or(QString()),
                                settingsPageOwnRoute(page).has_value(), list_);
      r->setObjectName(QStringLiteral("settings:row:") + settingsPageSlug(page));
      // Rows are new after each rebuild, so the remembered selection has to be put back.
      r->setSelected(selected_ == page);
      connect(r, &QAbstractButton::clicked, this, [this, page] { onOpen_(page, std::nullopt); });
      listColumn_->addWidget(r);
    }
    // Stands outside the check for an empty group, so the note appears even if this device has no
    // pages listed.
    if (group == SettingsGroup::thisDevice && !access_.clinic) {
      auto* note = new ThemedLabel(
          fa ? QStringLiteral("تنظیمات مطب را مالک یا مدیر مطب تغییر می‌دهد.")
             : QStringLiteral("Clinic settings are managed by the owner or a manager."),
          &OrvaneText::small, &OrvaneColors::inkMuted, list_);
      note->setObjectName(QStringLiteral("settings:clinicNote"));
      note->setWordWrap(true);
      note->setContentsMargins(16, 8, 16, 0);
      listColumn_->addWidget(note);
    }
  }
  // Takes up spare height so that a short list stays at the top.
  listColumn_->addStretch(1);
}

}  // namespace qiv
