/*
 * Shows the dialog that adds or edits one provider, and holds the fixed palette its colour is
 * picked from. The constructor copies the provider into text controllers, swatches and a check
 * box; save() starts the coroutine runSave(), which checks the name, asks about a duplicate,
 * writes to the repository and accepts the dialog. colour_ holds the value to be stored, while the
 * swatches only show which palette entry it counts as. saving_ keeps two saves from overlapping. A
 * failed write leaves the dialog open for another try.
 */
#include "presentation/features/providers/provider_editor.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "domain/team/provider_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/providers/provider_rules.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

const std::array<quint32, 8>& providerPalette() {
  // The position ties a colour to its name, its swatch and the earlier shades mapped to 4 and 5,
  // so a new order means changing those too. The values are ARGB, as QColor::fromRgba reads them.
  static const std::array<quint32, 8> palette = {0xFF1565C0, 0xFF2E7D32, 0xFF6A1B9A, 0xFFC62828,
                                                 0xFFB35100, 0xFF00707A, 0xFFAD1457, 0xFF4E342E};
  return palette;
}

QString providerColorName(int index, bool fa) {
  static const char* const en[] = {"Blue", "Green", "Purple", "Red", "Orange", "Teal", "Pink", "Brown"};
  static const char16_t* const persian[] = {u"آبی",    u"سبز",    u"بنفش",  u"قرمز",
                                            u"نارنجی", u"سبزآبی", u"صورتی", u"قهوه‌ای"};
  // Both name tables hold eight entries, so 0 to 7 are valid and another index gives an empty
  // name.
  if (index < 0 || index >= 8) return {};
  return fa ? QString::fromUtf16(persian[index]) : QString::fromLatin1(en[index]);
}

std::optional<int> providerPaletteIndexOf(std::optional<quint32> colour) {
  if (!colour) return std::nullopt;
  // Earlier shades of orange and teal, still shown as theirs.
  if (*colour == 0xFFEF6C00) return 4;
  // The index does not lead back to the stored value: 0xFF00838F answers 5, whose palette entry is
  // 0xFF00707A.
  if (*colour == 0xFF00838F) return 5;
  const auto& palette = providerPalette();
  for (int i = 0; i < int(palette.size()); ++i)
    if (palette[size_t(i)] == *colour) return i;
  return std::nullopt;
}

ProviderSwatch::ProviderSwatch(int index, QWidget* parent) : QAbstractButton(parent), index_(index) {
  setCheckable(true);
  // Exclusivity works among buttons of one parent, so the swatches of an editor must share theirs.
  setAutoExclusive(true);
  setFixedSize(40, 40);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void ProviderSwatch::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = QColor::fromRgba(providerPalette()[size_t(index_)]);
  // The inset leaves room for the focus ring: a pen of width 2 centred on the edge at 2 covers 1
  // to 3, inside the 40 pixel widget.
  const QRectF circle(2, 2, 36, 36);
  p.setPen(hasFocus() ? QPen(c.ink, 2) : Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(circle);
  if (isChecked()) paintAppIcon(p, AppIconKind::check, circle.adjusted(9, 9, -9, -9), c.onBrand);
}

ProviderEditor::ProviderEditor(ProviderRepository& providers, std::optional<Provider> provider, QWidget* parent)
    : QDialog(parent), providers_(providers), editing_(std::move(provider)) {
  followScreen(this, parent);
  // A new provider gets its id here and not in runSave(), so a retry after a failed write carries
  // the same id.
  id_ = editing_ ? editing_->id : newUuid();
  colour_ = editing_ ? editing_->colorValue : std::nullopt;
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString(), 460);
  heading_ = frame.title;
  heading_->setObjectName(QStringLiteral("provider:heading"));
  nameText_ = new TextEditingController(editing_ ? editing_->name : QString(), this);
  titleText_ = new TextEditingController(editing_ ? editing_->title : QString(), this);
  AppTextFieldOptions nameOptions;
  // The error goes away with the first edit; nameMissing_ is cleared as well, or the next
  // retranslate() would bring the message back.
  nameOptions.onChanged = [this](const QString&) {
    nameMissing_ = false;
    name_->setErrorText(std::nullopt);
  };
  nameOptions.onSubmitted = [this](const QString&) { save(); };
  name_ = new AppTextField(nameText_, nameOptions, this);
  name_->setObjectName(QStringLiteral("provider:name"));
  frame.body->addWidget(name_);
  AppTextFieldOptions titleOptions;
  titleOptions.onSubmitted = [this](const QString&) { save(); };
  title_ = new AppTextField(titleText_, titleOptions, this);
  title_->setObjectName(QStringLiteral("provider:title"));
  frame.body->addWidget(title_);
  auto* swatchRow = new QWidget(this);
  auto* wrap = new WrapLayout(swatchRow, 8, 8);
  // Empty for a provider without a colour or with one outside the palette; then no swatch starts
  // checked and colour_ keeps what was stored.
  const std::optional<int> chosen = providerPaletteIndexOf(colour_);
  for (int i = 0; i < 8; ++i) {
    auto* swatch = new ProviderSwatch(i, swatchRow);
    swatch->setObjectName(QStringLiteral("provider:swatch:%1").arg(i));
    swatch->setChecked(chosen == i);
    connect(swatch, &QAbstractButton::clicked, this, [this, i] { pick(i); });
    swatches_[size_t(i)] = swatch;
    wrap->addWidget(swatch);
  }
  frame.body->addWidget(swatchRow);
  active_ = new QCheckBox(this);
  active_->setObjectName(QStringLiteral("provider:active"));
  active_->setChecked(editing_ ? editing_->active : true);
  frame.body->addWidget(active_);
  // A value the member changed that another device also changed meanwhile
  // is shown under its field, the member's choice kept.
  fresh_ = new FreshValues(this);
  // A JSON null or another non-string value empties the field.
  const auto textOf = [](const Json& v) { return v.is_string() ? v.get<QString>() : QString(); };
  fresh_->add(
      {QStringLiteral("name"), name_, [this, textOf](const Json& v) { nameText_->setText(textOf(v)); }, {}, {}});
  fresh_->add(
      {QStringLiteral("title"), title_, [this, textOf](const Json& v) { titleText_->setText(textOf(v)); }, {}, {}});
  // Read as 64 bits because an opaque ARGB value does not fit a signed int: 0xFF1565C0 is
  // 4279592384. Null or a non-integer counts as no colour.
  const auto colourOf = [](const Json& v) {
    return v.is_number_integer() ? std::optional(quint32(v.get<qint64>())) : std::nullopt;
  };
  fresh_->add({QStringLiteral("color_value"),
               swatchRow,
               [this, colourOf](const Json& v) {
                 if (const auto i = providerPaletteIndexOf(colourOf(v))) pick(*i);
               },
               {},
               [this, colourOf](const ColumnClash&, const Json& v) {
                 const auto i = providerPaletteIndexOf(colourOf(v));
                 return i ? providerColorName(*i, AppLocalizations::of(this).isPersian()) : QString();
               }});
  fresh_->add(
      {QStringLiteral("active"), active_, [this](const Json& v) { active_->setChecked(v == Json(true)); }, {}, {}});
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("provider:cancel"));
  save_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(), [this] { save(); }, AppIconKind::check, this);
  save_->setObjectName(QStringLiteral("provider:save"));
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(save_);
  // The fields, swatches and buttons were made without texts; this first call needs all of them to
  // exist.
  retranslate();
}

// save_ is the last part made that retranslate() touches, so testing it alone covers the others.
// It starts as null, which makes a language event during construction harmless to the fields not
// yet set.
void ProviderEditor::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void ProviderEditor::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(editing_ ? (fa ? QStringLiteral("ویرایش درمانگر") : QStringLiteral("Edit provider"))
                          : (fa ? QStringLiteral("افزودن درمانگر") : QStringLiteral("Add provider")));
  heading_->setText(windowTitle());
  name_->setLabel(fa ? QStringLiteral("نام") : QStringLiteral("Name"));
  // Sets the message again from nameMissing_, so an error already on screen changes language with
  // the rest.
  showNameError();
  title_->setLabel(fa ? QStringLiteral("عنوان (مثلاً متخصص ارتودنسی)") : QStringLiteral("Title (e.g. DDS)"));
  for (int i = 0; i < 8; ++i) {
    swatches_[size_t(i)]->setToolTip(providerColorName(i, fa));
    swatches_[size_t(i)]->setAccessibleName(providerColorName(i, fa));
  }
  active_->setText(fa ? QStringLiteral("فعال") : QStringLiteral("Active"));
  cancel_->setText(teamCancelLabel(fa));
  save_->setText(fa ? QStringLiteral("ذخیره") : QStringLiteral("Save"));
  // Texts of another language may need another size; a dialog not yet shown is left alone.
  if (isVisible()) adjustSize();
}

ProviderEditor::~ProviderEditor() = default;

void ProviderEditor::showNameError() {
  const bool fa = AppDate::isFa(this);
  name_->setErrorText(nameMissing_ ? std::optional<QString>(fa ? QStringLiteral("الزامی") : QStringLiteral("Required"))
                                   : std::nullopt);
}

// Takes both a click and a colour that arrives from another device. With 0xFFEF6C00 stored,
// pick(4) changes nothing, since that shade already shows as 4. pick(5) then stores 0xFF00707A,
// and a later pick(4) stores 0xFFB35100: the earlier shade does not come back.
void ProviderEditor::pick(int index) {
  const std::optional<int> shown = providerPaletteIndexOf(colour_);
  // An earlier shade stays as stored until another colour is picked.
  if (shown != index) colour_ = providerPalette()[size_t(index)];
  // Qt ignores unchecking the checked button of an exclusive set, so the old swatch is cleared
  // when the new one is checked, even if the loop passes the old one first.
  for (int i = 0; i < 8; ++i) swatches_[size_t(i)]->setChecked(i == index);
}

void ProviderEditor::save() {
  // Enter in either field and the Save button all come here. A QCoro task runs at once up to its
  // first suspension, so runSave() has set saving_ before a second call can arrive.
  if (saving_) return;
  startDetached(runSave(), QStringLiteral("Providers"), QStringLiteral("save a provider"));
}

// An unchanged name is not asked about again, so a provider that already shares its name can have
// its title or colour edited without the question. The comparison is by name key, not letter by
// letter.
QCoro::Task<std::optional<Provider>> ProviderEditor::duplicateOf(QString name) {
  if (editing_ && sameProviderName(editing_->name, name)) co_return std::nullopt;
  try {
    const QList<Provider> all = co_await providers_.getProviders();
    // Passing id_ keeps the provider from being reported as its own duplicate.
    co_return duplicateProviderName(name, all, id_);
  } catch (...) {
    // A list that cannot be read asks nothing: the save itself still checks the write.
    co_return std::nullopt;
  }
}

QCoro::Task<> ProviderEditor::runSave() {
  // The dialog can be destroyed during any wait below, so self is tested after each one before a
  // member is touched.
  QPointer<ProviderEditor> self(this);
  const QString name = nameText_->text().trimmed();
  if (name.isEmpty()) {
    nameMissing_ = true;
    showNameError();
    co_return;
  }
  // Set only after the empty-name return, which therefore needs no reset.
  saving_ = true;
  save_->setBusy(true);
  const std::optional<Provider> clash = co_await duplicateOf(name);
  // A dialog closed during the lookup must neither ask its question nor write.
  if (!self || !isVisible()) co_return;
  if (clash) {
    const QString other = isolatedText(clash->displayName());
    const bool anyway = co_await askTeamConfirm(this, [other](bool fa) {
      return TeamConfirmDialog::Texts{
          fa ? QStringLiteral("درمانگر هم‌نام") : QStringLiteral("Same name"),
          {{fa ? QStringLiteral(
                     "درمانگری به نام %1 از قبل هست. دو ردیف هم‌نام در برنامهٔ نوبت‌ها و صفحهٔ تیم از هم "
                     "تشخیص داده نمی‌شوند.")
                     .arg(other)
               : QStringLiteral("A provider named %1 already exists. Two rows with one name can't be told apart on "
                                "the schedule or the Team page.")
                     .arg(other)}},
          fa ? QStringLiteral("به‌هرحال ذخیره کن") : QStringLiteral("Save anyway")};
    });
    if (!self) co_return;
    if (!anyway) {
      saving_ = false;
      save_->setBusy(false);
      co_return;
    }
  }
  // Built after the question, so it takes the title, colour and active state as they are now, but
  // the name that was checked.
  Provider provider{id_, name, titleText_->text().trimmed(), colour_, active_->isChecked()};
  try {
    // A provider the editor showed takes only what its member changed.
    if (editing_) co_await providers_.saveProviderEdit(provider, *editing_);
    else co_await providers_.saveProvider(provider);
  } catch (...) {
    if (!self) co_return;
    saving_ = false;
    save_->setBusy(false);
    const std::exception_ptr failed = std::current_exception();
    // show() tells whether it could present the failure at the fields; any other failure goes to
    // the general error notice.
    if (fresh_->show(this, failed)) {
      // Seen: the next save is made over the values shown.
      if (editing_) editing_ = withFreshValues(*editing_, failed);
    } else {
      showAppError(this, failed);
    }
    co_return;
  }
  if (!self) co_return;
  saving_ = false;
  // The accepted result is what ProvidersPage::edit() reports as saved.
  accept();
}

}  // namespace qiv
