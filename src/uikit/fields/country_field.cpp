/*
 * Shows a stored country code as a name and lets the user replace it through a searchable dialog.
 * A tap on the frame runs pick, which opens the dialog with the current and the suggested code.
 * The dialog rebuilds its list on each change of the query, and a clicked row stores its code and
 * accepts. The field then hands that code to onChanged and leaves its own value alone until
 * setValue is called.
 */
#include "uikit/fields/country_field.h"

#include "core/utils/app_date.h"
#include "l10n/app_localizations.h"
#include "l10n/countries.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/field_frame.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Item data that refresh writes on each row: the code is read back on a click, the selected flag
// by the delegate.
constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kSelectedRole = Qt::UserRole + 2;

// A country row: the name, and a brand check at the end for the selected one.
class CountryDelegate : public QStyledItemDelegate {
 public:
  explicit CountryDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->setLayoutDirection(option.direction);
    const auto theme = OrvaneThemeX::of(view_);
    const auto& c = theme->colors();
    p->save();
    if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, c.hover);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Keeps 32 free at the row's end for the check. In a row 420 wide starting at 0, the text
    // stops at 387 and the check spans 395 to 415; right to left, the check spans 4 to 24 and the
    // text starts at 32.
    QRect text = option.rect.adjusted(0, 0, -32, 0);
    if (rtl) text = option.rect.adjusted(32, 0, 0, 0);
    p->setFont(theme->font(theme->text().body));
    p->setPen(c.ink);
    // The side is already chosen from the direction, so AlignAbsolute keeps the painter from
    // mirroring it a second time.
    p->drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                index.data(Qt::DisplayRole).toString());
    if (index.data(kSelectedRole).toBool()) {
      const int x = rtl ? option.rect.left() + 4 : option.rect.right() - 24;
      paintAppIcon(*p, AppIconKind::check, QRectF(x, option.rect.center().y() - 10, 20, 20), c.brand);
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Rows are at least 40 high; the 0 leaves the width as it was.
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 40));
  }

 private:
  QWidget* view_;
};

}  // namespace

CountryField::CountryField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  name_ = new ThemedLabel({}, &OrvaneText::body, &OrvaneColors::ink);
  // Lets a click on the name pass through to the frame, whose tap action opens the picker.
  name_->setAttribute(Qt::WA_TransparentForMouseEvents);
  frame_ = new FieldFrame(name_, options_.label, AppIconKind::flag, AppIconKind::chevronDown, this);
  frame_->setOnTap([this] { pick(); });
  frame_->setError(options_.errorText, 3);
  frame_->setFieldEnabled(options_.enabled);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame_);
  refresh();
}

void CountryField::changeEvent(QEvent* event) {
  // The name depends on the interface language, so it is looked up again while the code stays the
  // same.
  if (event->type() == QEvent::LocaleChange) refresh();
  QWidget::changeEvent(event);
}

// Does not call onChanged, so an owner can call it from that handler without a loop.
void CountryField::setValue(const QString& code) {
  options_.value = code;
  refresh();
}

QString CountryField::shownName() const {
  const auto country = Countries::of(options_.value);
  return country ? country->name(AppDate::isFa(this)) : QString();
}

void CountryField::refresh() {
  name_->setText(shownName());
  // A code that matches no country gives an empty name, so the frame is drawn as empty although a
  // value is stored.
  frame_->setEmpty(name_->text().isEmpty());
}

void CountryField::pick() {
  if (!options_.enabled) return;
  // The suggestion is Voze whatever the device's region.
  const QString suggested =
      defaultClinicCountry(QLocale::system().territoryToCode(QLocale::system().territory()), true);
  auto* dialog = new CountryPickerDialog(options_.value, suggested, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog can still be read here, since WA_DeleteOnClose deletes it later through the event
  // loop. After a cancel picked() is empty and onChanged is not called.
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    if (const auto code = dialog->picked(); code && options_.onChanged) options_.onChanged(*code);
  });
  // open() returns at once, so the result can only arrive through finished.
  dialog->open();
}

CountryPickerDialog::CountryPickerDialog(const QString& selectedCode, const QString& suggestedCode, QWidget* parent)
    : QDialog(parent),
      selected_(selectedCode.trimmed().toUpper()),
      suggested_(suggestedCode),
      query_(new TextEditingController({}, this)) {
  // A dialog is a window and does not inherit its parent's locale. It is set before the texts are
  // built and the list is filled.
  if (parent) setLocale(parent->locale());
  const auto& t = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(t.chooseCountry());
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 12);
  column->addWidget(new ThemedLabel(t.chooseCountry(), &OrvaneText::title, &OrvaneColors::ink, this));
  auto* content = new QWidget(this);
  // A fixed size keeps the dialog from jumping as the number of matches changes.
  content->setFixedSize(420, 460);
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  AppTextFieldOptions o;
  o.label = t.searchByName();
  o.prefixIcon = appIcon(AppIconKind::search, OrvaneThemeX::mc(this).inkSoft);
  search_ = new AppTextField(query_, o, content);
  search_->setObjectName(QStringLiteral("country:search"));
  v->addWidget(search_);
  v->addSpacing(12);
  auto* results = new QWidget(content);
  auto* stack = new QStackedLayout(results);
  list_ = new QListWidget(results);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setItemDelegate(new CountryDelegate(list_));
  list_->setMouseTracking(true);
  noMatch_ = new ThemedLabel(t.noCountryMatches(), &OrvaneText::small, &OrvaneColors::inkSoft, results);
  noMatch_->setAlignment(Qt::AlignCenter);
  stack->addWidget(list_);
  stack->addWidget(noMatch_);
  v->addWidget(results, 1);
  column->addWidget(content);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  actions->addWidget(new OrvaneButton(OrvaneButton::Variant::text, t.cancel(), [this] { reject(); }));
  column->addLayout(actions);
  connect(list_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { pickCode(item->data(kCodeRole).toString()); });
  connect(query_, &TextEditingController::changed, this, &CountryPickerDialog::refresh);
  // Fills the list for the empty query, before anything is typed.
  refresh();
}

void CountryPickerDialog::pickCode(const QString& code) {
  // Must come before accept(), because the handler of finished reads it.
  picked_ = code;
  accept();
}

void CountryPickerDialog::refresh() {
  const bool fa = AppDate::isFa(this);
  const QList<Country> found = Countries::search(query_->text(), fa, suggested_);
  list_->clear();
  for (const Country& c : found) {
    // Passing list_ to the constructor already appends the item and gives the list its ownership;
    // clear() deletes it at the next refresh.
    auto* item = new QListWidgetItem(c.name(fa), list_);
    item->setData(kCodeRole, c.code);
    item->setData(kSelectedRole, c.code == selected_);
    item->setData(Qt::AccessibleTextRole, QStringLiteral("country:") + c.code);
  }
  // The cast relies on list_ staying a direct child of the widget that carries the stacked layout.
  static_cast<QStackedLayout*>(list_->parentWidget()->layout())
      ->setCurrentWidget(found.isEmpty() ? noMatch_ : static_cast<QWidget*>(list_));
}

QStringList CountryPickerDialog::listedCodes() const {
  QStringList codes;
  for (int i = 0; i < list_->count(); ++i) codes << list_->item(i)->data(kCodeRole).toString();
  return codes;
}

bool CountryPickerDialog::showsNoMatch() const { return list_->count() == 0; }

}  // namespace qiv
