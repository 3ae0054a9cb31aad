/*
 * Lets the user pick a currency symbol from a drop-down or type one, both ways writing to one
 * TextEditingController. That controller holds the text; the list only mirrors it and is rebuilt
 * by refresh when the controller or the theme reports a change. A pick goes from the list through
 * choose to the controller and then to onChanged, while typed text comes back here by the
 * controller's changed signal. PresetDelegate draws the rows from the data roles that refresh
 * fills.
 */
#include "uikit/fields/currency_symbol_field.h"

#include "l10n/app_localizations.h"
#include "uikit/fields/currency_preset.h"
#include "uikit/fields/field_frame.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qiv {

// The null character in front keeps it apart from the presets' symbols; QString carries its own
// length, so the comparison in choose reads past it.
const QString CurrencySymbolField::kOtherValue = QString(QChar(0)) + QStringLiteral("other");

namespace {

constexpr int kValueRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;

// A preset row: its symbol at weight 600 (Vazirmatn as fallback so Persian
// symbols draw in any interface), then its name in `inkSoft` unless the name
// is the symbol itself.
class PresetDelegate : public QStyledItemDelegate {
 public:
  explicit PresetDelegate(QWidget* owner) : QStyledItemDelegate(owner), owner_(owner) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->setLayoutDirection(option.direction);
    const auto theme = OrvaneThemeX::of(owner_);
    const auto& c = theme->colors();
    p->save();
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) p->fillRect(option.rect, c.hover);
    const bool rtl = option.direction == Qt::RightToLeft;
    const QString symbol = index.data(Qt::DisplayRole).toString();
    const QString name = index.data(kNameRole).toString();
    QFont strong = theme->font(theme->text().body.withWeight(600));
    strong.setFamilies({strong.family(), QStringLiteral("Vazirmatn")});
    const QFontMetrics fm(strong);
    QRect r = option.rect.adjusted(12, 0, -12, 0);
    // The side is already the physical edge, so AlignAbsolute stops the painter, whose layout
    // direction may be right to left, from mirroring it a second time.
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
    p->setFont(strong);
    p->setPen(c.ink);
    p->drawText(r, side, symbol);
    if (!name.isEmpty()) {
      // In a row 200 wide, r starts at 12 and is 176 wide. A symbol 30 wide uses 42, leaving the
      // name 134 pixels from 54 on; in right-to-left the 42 come off the right end instead.
      const int used = fm.horizontalAdvance(symbol) + 12;
      QRect rest = rtl ? r.adjusted(0, 0, -used, 0) : r.adjusted(used, 0, 0, 0);
      const QFont body = theme->font(theme->text().body);
      p->setFont(body);
      p->setPen(c.inkSoft);
      p->drawText(rest, side, elidedAtItsEnd(QFontMetrics(body), name, rest.width()));
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 36));
  }

 private:
  QWidget* owner_;
};

}  // namespace

CurrencySymbolField::CurrencySymbolField(TextEditingController* controller, Options options, QWidget* parent)
    : QWidget(parent), controller_(controller), options_(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  list_ = new QComboBox;
  list_->setObjectName(QStringLiteral("currencySymbol:list"));
  // The field frame draws the box and its chevron, as the country field's
  // does; the drop-down stays flat inside it, drawn by the app's own style
  // (a style sheet here handed its drawing to Qt's, which set the symbol at
  // the far side of a right-to-left box, beside an arrow of its own).
  list_->setFrame(false);
  list_->setItemDelegate(new PresetDelegate(this));
  frame_ = new FieldFrame(list_, options_.label, AppIconKind::currency, AppIconKind::chevronDown, this);
  // Serves clicks on the frame outside the list, such as on the chevron, which the list itself
  // does not receive.
  frame_->setOnTap([this] {
    if (options_.enabled) list_->showPopup();
  });
  frame_->setEmpty(false);
  frame_->setFieldEnabled(options_.enabled);
  column->addWidget(frame_);
  connect(list_, &QComboBox::activated, this,
          [this](int index) { choose(list_->itemData(index, kValueRole).toString()); });
  connect(controller_, &TextEditingController::changed, this, &CurrencySymbolField::refresh);
  // The texts need the screen's language, known once the field is placed.
  watchTheme(this, [this] { refresh(); });
}

// custom_ remembers that Other was picked, so the typed field stays open even while the text is a
// preset's symbol, such as a "$" kept from before. An unknown or blank text is custom without it.
bool CurrencySymbolField::customMode() const { return custom_ || !currencyPresetOf(controller_->text()); }

void CurrencySymbolField::choose(const QString& value) {
  if (!options_.enabled || value.isEmpty()) return;
  if (value == kOtherValue) {
    custom_ = true;  // the text stays, so the typed field opens holding it
    refresh();
    return;
  }
  // Cleared before setValue, because the controller's changed signal runs refresh, which reads
  // customMode. The refresh below also covers picking the symbol the text already had, whether or
  // not the controller reports that as a change.
  custom_ = false;
  controller_->setValue(value, int(value.size()), int(value.size()));
  refresh();
  if (options_.onChanged) options_.onChanged(value);
}

void CurrencySymbolField::refresh() {
  // refreshing_ drops calls that come back while the list is being rebuilt. Under an unsupported
  // locale the list is left as it is until a later call finds a supported one.
  if (refreshing_ || !isSupportedLocale(locale())) return;
  refreshing_ = true;
  const auto& t = AppLocalizations::of(this);
  const bool custom = customMode();
  list_->blockSignals(true);
  list_->clear();
  for (CurrencyPreset preset : currencyPresetsFor(true)) {
    const QString symbol = currencySymbol(preset);
    const QString name = currencyPresetName(t, preset);
    list_->addItem(name == symbol ? symbol : symbol + QStringLiteral("  ") + name);
    const int i = list_->count() - 1;
    // Replaces the joined text, so the closed box shows the symbol alone; the delegate takes the
    // name from kNameRole.
    list_->setItemData(i, symbol, Qt::DisplayRole);
    list_->setItemData(i, name == symbol ? QString() : name, kNameRole);
    list_->setItemData(i, symbol, kValueRole);
  }
  list_->addItem(t.currencyOther());
  list_->setItemData(list_->count() - 1, kOtherValue, kValueRole);
  if (custom) {
    list_->setCurrentIndex(list_->count() - 1);
  } else {
    const QString symbol = currencySymbol(*currencyPresetOf(controller_->text()));
    for (int i = 0; i < list_->count(); ++i)
      if (list_->itemData(i, kValueRole).toString() == symbol) list_->setCurrentIndex(i);
  }
  list_->setEnabled(options_.enabled);
  list_->blockSignals(false);
  // The error shows in one place: under the list for a preset, otherwise under the typed field,
  // which gets it through its options.
  frame_->setError(custom ? std::nullopt : options_.errorText, 3);
  if (custom && !typed_) {
    AppTextFieldOptions o;
    o.label = t.currencyYourSymbol();
    o.onChanged = options_.onChanged;
    o.enabled = options_.enabled;
    o.maxLength = options_.maxLength;
    o.errorText = options_.errorText;
    o.counterBuilder = options_.counterBuilder;
    typed_ = new AppTextField(controller_, o, this);
    typed_->setObjectName(QStringLiteral("currencySymbol:typed"));
    layout()->addItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));
    layout()->addWidget(typed_);
  }
  if (typed_) typed_->setVisible(custom);
  refreshing_ = false;
}

}  // namespace qiv
