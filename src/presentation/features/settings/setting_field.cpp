/*
 * Builds the editor for a single setting from its spec and keeps the widget and the held value in
 * step. The constructor picks the widget by kind, then showValue fills it from options_.value,
 * while typed text lives in the caller's controller instead. User changes run the other way: a
 * widget's signal or callback ends in report, which stores the value and calls onChanged. The
 * showing_ flag separates the two directions, so a value put into a widget by showValue is not
 * reported back as a user's choice.
 */
#include "presentation/features/settings/setting_field.h"

#include "core/locale/locale_cubit.h"
#include "core/utils/app_date.h"
#include "core/utils/code_enum.h"
#include "core/utils/detached_task.h"
#include "core/utils/device_timezone.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/alerts/alert_catalog.h"
#include "domain/procedures/procedure_category.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"
#include "presentation/features/settings/setting_tag_editor.h"
#include "presentation/features/settings/setting_value_checks.h"
#include "presentation/features/settings/settings_labels.h"
#include "presentation/features/settings/timezone_picker_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/country_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Brings a list value to strings whichever way it is held. Weekdays are reported as a QVariantList
// of ints, so a 6 becomes "6" here and matches the "option" text of its chip, while a QStringList
// passes through unchanged.
QStringList fieldListOf(const QVariant& value) {
  QStringList out;
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  for (const QVariant& v : value.toList()) out << v.toString();
  return out;
}

// A chip not chosen is outlined in the soft inks, one chosen filled in the
// brand colour. The inks keep their transparency: as plain "#rrggbb" the dark
// look's lines and inks, which are white at part strength, were full white,
// and the chips not chosen outshone the chosen ones.
void styleChip(QPushButton* chip) {
  watchTheme(chip, [chip] {
    const OrvaneColors c = OrvaneThemeX::mc(chip);
    const auto css = [](const QColor& colour) { return colour.name(QColor::HexArgb); };
    // The seven colours fill %1 to %7 in order; the brand colour goes in twice, as the chosen
    // chip's background (%4) and its border (%6).
    chip->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid %1;border-radius:8px;padding:0 12px;background:%2;color:%3}"
                       "QPushButton:checked{background:%4;color:%5;border-color:%6}"
                       "QPushButton:disabled{color:%7}")
            .arg(css(c.lineField), css(c.surface), css(c.inkSoft), css(c.brand), css(c.onBrand), css(c.brand),
                 css(c.inkFaint)));
  });
}

}  // namespace

// A code that no branch recognises comes back as it is, so an alert kind or category unknown to
// tryFromCode is still shown, under its raw code. For toothNumbering every code but "universal"
// reads as FDI.
QString settingOptionLabel(const AppLocalizations& texts, const SettingSpec& spec, const QString& option) {
  const bool fa = texts.isPersian();
  if (spec.key == u"toothNumbering")
    return option == u"universal" ? (fa ? QStringLiteral("یونیورسال") : QStringLiteral("Universal"))
                                  : QStringLiteral("FDI");
  if (spec.key == u"defaultLocale")
    return option.isEmpty() ? pick(fa, u"Each device's own", u"زبان خود هر دستگاه") : ownLanguageName(QLocale(option));
  if (spec.key == u"mutedAlertKinds") {
    if (const auto kind = tryFromCode<AlertKind>(option)) return alertKindName(texts, *kind);
  }
  if (spec.key == u"focusCategories") {
    if (const auto category = tryFromCode<ProcedureCategory>(option)) return procedureCategoryLabel(*category, fa);
  }
  return option;
}

// The options are moved into options_, so the body must read options_ and not the emptied
// parameter. options_.texts is dereferenced here without a check and kept as a bare pointer: it
// must be set and must outlive the field.
SettingField::SettingField(const SettingSpec& spec, SettingFieldOptions options, QWidget* parent)
    : QWidget(parent), spec_(spec), options_(std::move(options)) {
  setObjectName(QStringLiteral("setting:") + spec_.key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const AppLocalizations& t = *options_.texts;
  const QString label = settingLabel(t, spec_);
  const std::optional<QString> help = settingHelp(t, spec_);
  // Has to run before the kind's widget joins the column, or the label would land below it. It
  // serves the hour, chip and time-zone kinds; the others hand the label to their own widget.
  const auto addLabelLine = [&] {
    if (options_.showLabel)
      column->addWidget(new ThemedLabel(label, &OrvaneText::blockLabel, &OrvaneColors::inkSoft, this));
  };
  switch (spec_.kind) {
    case SettingKind::text:
    case SettingKind::multilineText: buildText(); break;
    case SettingKind::integer: buildInteger(); break;
    case SettingKind::hour:
      addLabelLine();
      buildHour();
      break;
    case SettingKind::boolean: {
      // The box carries its own text. Without a shown label that text is the help, or the label
      // when there is no help, and so the extra help line below is added only next to a shown
      // label.
      switch_ = new QCheckBox(options_.showLabel ? label : help.value_or(label), this);
      connect(switch_, &QCheckBox::toggled, this, [this](bool on) { report(on); });
      column->addWidget(switch_);
      if (options_.showLabel && help) {
        auto* sub = new ThemedLabel(*help, &OrvaneText::small, &OrvaneColors::inkMuted, this);
        sub->setWordWrap(true);
        column->addWidget(sub);
      }
      break;
    }
    case SettingKind::choice:
    case SettingKind::multiChoice:
    case SettingKind::weekdays:
      addLabelLine();
      buildChips();
      break;
    case SettingKind::tags: {
      SettingTagEditorOptions o;
      if (options_.showLabel) o.label = label;
      o.tags = fieldListOf(options_.value);
      o.enabled = options_.enabled;
      o.controller = options_.controller;
      // Set for the operatories list alone; the other tag settings leave it false.
      o.keepOne = spec_.key == u"operatories";
      o.optionLabel = [this](const QString& v) { return settingOptionLabel(*options_.texts, spec_, v); };
      o.onChanged = [this](const QStringList& next) { report(next); };
      tags_ = new SettingTagEditor(o, this);
      break;
    }
    case SettingKind::timezone: {
      addLabelLine();
      zone_ = new QPushButton(this);
      zone_->setCursor(Qt::PointingHandCursor);
      zone_->setMinimumHeight(44);
      // The button has no text yet; showValue writes the zone's name or "Not set" at the end of
      // the constructor.
      styleChip(zone_);
      connect(zone_, &QPushButton::clicked, this, &SettingField::pickZone);
      break;
    }
    case SettingKind::country: {
      CountryField::Options o;
      o.value = options_.value.toString();
      o.label = label;
      o.enabled = options_.enabled;
      o.onChanged = [this](const QString& code) { report(code); };
      country_ = new CountryField(o, this);
      break;
    }
  }
  // Only the widget made by the switch above is non-null. The casts give the list one common
  // element type. The check box is absent because its case has already added it, ahead of its help
  // line.
  for (QWidget* w : {static_cast<QWidget*>(text_), static_cast<QWidget*>(hours_), static_cast<QWidget*>(tags_),
                     static_cast<QWidget*>(zone_), static_cast<QWidget*>(country_)})
    if (w) column->addWidget(w);
  if (!chips_.isEmpty()) {
    // Rows that wrap: a long list of choices (the alert kinds) keeps every
    // chip at its full label instead of squeezing them into one line.
    auto* host = new QWidget(this);
    auto* wrap = new WrapLayout(host, 6, 6);
    for (QPushButton* chip : chips_) wrap->addWidget(chip);
    column->addWidget(host);
  }
  // Typed fields show their help in the field's own line.
  if (help && spec_.kind != SettingKind::boolean && !text_) {
    auto* line = new ThemedLabel(*help, &OrvaneText::small, &OrvaneColors::inkMuted, this);
    line->setWordWrap(true);
    column->addWidget(line);
  }
  // Runs last because it fills whichever widgets exist by now; an hour box, for one, has no
  // entries until this call.
  showValue();
  setFieldEnabled(options_.enabled);
}

// Builds the one-line and multi-line text editors. Each edit is reported even while
// settingTextProblem finds something wrong with it: the error is only displayed, and whoever
// receives onChanged has to do its own checking.
void SettingField::buildText() {
  const AppLocalizations& t = *options_.texts;
  AppTextFieldOptions o;
  if (options_.showLabel) o.label = settingLabel(t, spec_);
  o.helpText = settingHelp(t, spec_).value_or(QString());
  o.maxLines = spec_.kind == SettingKind::multilineText ? 3 : 1;
  o.maxLength = spec_.maxLength;
  o.counterBuilder = &nearCapCounter;
  // Phone numbers and e-mail addresses are written left to right, even where the surrounding form
  // runs right to left.
  static const QSet<QString> leftToRight{QStringLiteral("clinicPhone"), QStringLiteral("clinicMobile"),
                                         QStringLiteral("emailReplyTo")};
  if (leftToRight.contains(spec_.key)) o.textDirection = Qt::LeftToRight;
  if (spec_.key == u"clinicPhone" || spec_.key == u"clinicMobile") o.inputHints = Qt::ImhDialableCharactersOnly;
  if (spec_.key == u"emailReplyTo") o.inputHints = Qt::ImhEmailCharactersOnly;
  o.onSubmitted = [this](const QString&) {
    if (options_.onSubmitted) options_.onSubmitted();
  };
  o.onChanged = [this](const QString& text) { report(text); };
  text_ = new AppTextField(options_.controller, o, this);
  const auto follow = [this] {
    const QString text = options_.controller ? options_.controller->text() : QString();
    text_->setErrorText(settingTextProblem(*options_.texts, spec_, text));
  };
  // The error follows the controller, not the keyboard, so text set by code is checked as well.
  // Passing this as context ends the connection with the field, should the controller live longer.
  if (options_.controller) connect(options_.controller, &TextEditingController::changed, this, follow);
  // Lets eventFilter see the editor lose the focus, which is what calls onFocusLeft.
  text_->editor()->installEventFilter(this);
}

// Unlike buildText, it reports from the controller's change signal and only when the text gives a
// usable number.
void SettingField::buildInteger() {
  AppTextFieldOptions o;
  if (options_.showLabel) o.label = settingLabel(*options_.texts, spec_);
  o.helpText = settingHelp(*options_.texts, spec_).value_or(QString());
  o.inputHints = Qt::ImhDigitsOnly;
  o.formatters = {&LatinDigitsFormatter::shared()};
  o.textDirection = Qt::LeftToRight;
  if (spec_.key == u"dailyProductionGoal") {
    // The currency's affixes are read once, when the field is built.
    const AmountAffixes currency = ClinicConfig::instance().amountAffixes(options_.texts->isPersian());
    o.prefixText = currency.prefix;
    o.suffixText = currency.suffix;
  }
  o.onSubmitted = [this](const QString&) {
    if (options_.onSubmitted) options_.onSubmitted();
  };
  text_ = new AppTextField(options_.controller, o, this);
  if (options_.controller) {
    connect(options_.controller, &TextEditingController::changed, this, [this] {
      const QString typed = options_.controller->text();
      text_->setErrorText(settingNumberProblem(*options_.texts, spec_, typed));
      // Text that yields no number reports nothing, so options_.value keeps the last number
      // reported while the error is on show.
      if (const auto n = settingIntValue(spec_, typed)) report(*n);
    });
  }
  text_->editor()->installEventFilter(this);
}

void SettingField::buildHour() {
  hours_ = new QComboBox(this);
  hours_->setMinimumHeight(40);
  // activated fires for the user's choice only, so the refilling in showValue does not set it off.
  // The hour is taken from the item's data because the index differs from it: with a minimum of 8,
  // index 0 is hour 8.
  connect(hours_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) report(hours_->itemData(index).toLongLong());
  });
  if (options_.showLabel) hours_->setAccessibleName(settingLabel(*options_.texts, spec_));
}

// Makes one checkable button per option. The code travels in the "option" property, since the
// visible label depends on the language; for weekdays it is the day number, and the days follow
// the language's own week order.
void SettingField::buildChips() {
  QStringList options;
  QStringList labels;
  if (spec_.kind == SettingKind::weekdays) {
    const bool fa = options_.texts->isPersian();
    for (int day : AppDate::weekdayOrder(fa)) {
      options << QString::number(day);
      labels << (fa ? AppDate::weekdayNameFa(day) : AppDate::weekdayShort(day, false));
    }
  } else {
    options = spec_.choices;
    for (const QString& option : options) labels << settingOptionLabel(*options_.texts, spec_, option);
  }
  for (int i = 0; i < options.size(); ++i) {
    auto* chip = new QPushButton(shownAsWritten(labels[i]), this);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFixedHeight(32);
    chip->setProperty("option", options[i]);
    chip->setObjectName(QStringLiteral("setting:") + spec_.key + u':' + options[i]);
    styleChip(chip);
    // clicked, not toggled: the setChecked calls in showValue and chipToggled would otherwise come
    // back here.
    connect(chip, &QPushButton::clicked, this, [this, chip] { chipToggled(chip); });
    chips_ << chip;
  }
}

// Qt has already flipped the tapped chip when clicked arrives, so the checked states read here
// include the tap.
void SettingField::chipToggled(QPushButton* chip) {
  if (showing_) return;
  const QString option = chip->property("option").toString();
  if (spec_.kind == SettingKind::choice) {
    // Tapping the chosen chip chooses it again.
    for (QPushButton* c : chips_) c->setChecked(c == chip);
    report(option);
    return;
  }
  // Collected in display order, not in the order of tapping: with chips a, b, c, tapping c and
  // then a reports a, c.
  QVariantList picked;
  for (QPushButton* c : chips_)
    if (c->isChecked()) {
      const QString code = c->property("option").toString();
      if (spec_.kind == SettingKind::weekdays) picked << code.toInt();
      else picked << code;
    }
  // An empty week must not be reported, because showValue reads an empty list as every day:
  // clearing the last day would come back with all of them chosen. The chip is checked again and
  // nothing changes.
  if (spec_.kind == SettingKind::weekdays && picked.isEmpty()) {
    chip->setChecked(true);
    showAppNotice(this, options_.texts->isPersian() ? QStringLiteral("دست‌کم یک روز انتخاب کنید.")
                                                    : QStringLiteral("Pick at least one day."));
    return;
  }
  // Here an empty choice is allowed and is reported as an empty list.
  if (spec_.kind == SettingKind::multiChoice) {
    QStringList names;
    for (const QVariant& v : picked) names << v.toString();
    report(names);
    return;
  }
  report(picked);
}

// The way out for every user change. The new value is stored before the callback runs, so code
// called from it finds the field up to date. The widgets are not redrawn here; that is left to
// setValue.
void SettingField::report(const QVariant& value) {
  if (showing_) return;
  options_.value = value;
  if (options_.onChanged) options_.onChanged(value);
}

// Replaces the value without calling onChanged. Text in a typed field is not touched.
void SettingField::setValue(const QVariant& value) {
  options_.value = value;
  showValue();
}

// Writes options_.value into the widgets. While showing_ is set, report returns at once; this also
// keeps v, a reference to options_.value, from being overwritten halfway through.
void SettingField::showValue() {
  showing_ = true;
  const QVariant& v = options_.value;
  const bool fa = options_.texts->isPersian();
  if (hours_) {
    // A spec without bounds offers 0 to 24, both ends included, which makes 25 entries.
    const qint64 low = spec_.min.value_or(0);
    const qint64 high = spec_.max.value_or(24);
    QList<qint64> offered;
    for (qint64 h = low; h <= high; ++h) offered << h;
    const bool whole = v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
    // A value that is not an integer shows the lowest hour, without reporting it.
    const qint64 selected = whole ? v.toLongLong() : low;
    // A stored hour outside the bounds is still offered, so that the box shows what is stored.
    // With bounds 8 to 20 and a stored 22, the entries are 8 to 20 and then 22, at index 13; a
    // stored 6 is sorted to index 0.
    if (!offered.contains(selected)) offered << selected;
    std::sort(offered.begin(), offered.end());
    hours_->clear();
    for (qint64 h : offered) hours_->addItem(settingHourLabel(int(h), fa), h);
    hours_->setCurrentIndex(int(offered.indexOf(selected)));
  }
  // Only a real bool that is true checks the box. setChecked emits toggled when the state changes,
  // and the showing_ flag stops that from being reported.
  if (switch_) switch_->setChecked(v.typeId() == QMetaType::Bool && v.toBool());
  if (!chips_.isEmpty()) {
    if (spec_.kind == SettingKind::choice) {
      for (QPushButton* c : chips_) c->setChecked(c->property("option").toString() == v.toString());
    } else {
      const QStringList picked = fieldListOf(v);
      // No working days stored reads as every day.
      const bool all = spec_.kind == SettingKind::weekdays && picked.isEmpty();
      for (QPushButton* c : chips_) c->setChecked(all || picked.contains(c->property("option").toString()));
    }
  }
  if (tags_) tags_->setTags(fieldListOf(v));
  if (zone_) {
    const QString zone = v.toString().trimmed();
    zone_->setText(zone.isEmpty() ? (fa ? QStringLiteral("تعیین نشده") : QStringLiteral("Not set")) : zone);
  }
  if (country_) country_->setValue(v.toString());
  showing_ = false;
}

void SettingField::setFieldEnabled(bool enabled) {
  // Remembered as well as applied, because pickZone is public and checks it itself.
  options_.enabled = enabled;
  if (text_) text_->setFieldEnabled(enabled);
  if (hours_) hours_->setEnabled(enabled);
  if (switch_) switch_->setEnabled(enabled);
  for (QPushButton* c : chips_) c->setEnabled(enabled);
  if (tags_) tags_->setEditorEnabled(enabled);
  if (zone_) zone_->setEnabled(enabled);
  if (country_) country_->setEnabled(enabled);
}

// Returns as soon as the dialog is open; the choice arrives later, in the finished handler.
void SettingField::pickZone() {
  if (!options_.enabled) return;
  const QString device = options_.deviceTimezone ? options_.deviceTimezone() : QString();
  const QSet<QString> known = DeviceTimezone::knownNames();
  auto* dialog = new TimezonePickerDialog(options_.value.toString(), QStringList(known.begin(), known.end()), device,
                                          options_.texts->isPersian(), this);
  // Qt does not pass a widget's layout direction on to child windows, so the dialog needs it set
  // explicitly.
  dialog->setLayoutDirection(layoutDirection());
  QPointer<SettingField> self(this);
  connect(dialog, &QDialog::finished, this, [self, dialog](int) {
    // finished comes for a cancelled dialog too, so an empty picked() is what means "no change".
    // The result is copied out before the dialog is scheduled for deletion, which waits for the
    // event loop because the dialog is still emitting.
    const std::optional<QString> picked = dialog->picked();
    dialog->deleteLater();
    if (self && picked) self->report(*picked);
  });
  dialog->open();
}

// Only watches: the event goes on to the base class, so the editor still handles its own loss of
// focus.
bool SettingField::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && text_ && watched == text_->editor() && options_.onFocusLeft)
    options_.onFocusLeft();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qiv
