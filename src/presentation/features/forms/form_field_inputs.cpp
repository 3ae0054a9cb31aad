/*
 * Turns one question of a form into a widget whose state follows a single JSON answer.
 * QuestionInput makes its widgets once, by field type. What the user does then goes through
 * report(), which stores the answer in value_, refreshes the widgets and calls the screen back; an
 * answer from the screen comes in through setValue(), which stores and refreshes. refresh() works
 * out selection, errors and enabled state from value_, showErrors_ and readOnly_, so it can be
 * repeated at will, and relabel() writes the words and ends in it. The functions at the end tie a
 * shared context to the inputs handed to the screens.
 */
#include "presentation/features/forms/form_field_inputs.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/forms/form_answer_format.h"
#include "domain/forms/form_filling.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/form_date_field.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kFieldInputTag = QStringLiteral("FormFieldInput");

QString inLanguage(bool fa, const QString& en, const QString& persian) { return fa ? persian : en; }

// One letter is enough. Digits and signs of the script do not count, as isLetter() is asked as
// well.
bool hasArabicScriptLetter(const QString& text) {
  for (const QChar c : text) {
    if (c.isLetter() && c.script() == QChar::Script_Arabic) return true;
  }
  return false;
}

// Padded with zeros to a fixed width, so 5 March 2024 becomes 2024-03-05. refresh() reads this
// form back with parseIsoDate().
QString isoDay(const DateTime& day) {
  return QStringLiteral("%1-%2-%3")
      .arg(day.year(), 4, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// A stored number shows its digits; a text stays as typed.
QString answerText(const Json& value) {
  if (value.is_string()) return value.get<QString>();
  // Asked before is_number(), which is true for whole numbers too. Going through a double would
  // lose digits of large ones.
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  // Fifteen significant digits hide the rounding of binary fractions: 0.30000000000000004 shows as
  // 0.3.
  if (value.is_number()) return QString::number(value.get<double>(), 'g', 15);
  // Null, booleans and lists have no text form here and leave the box empty.
  return {};
}

// Anything but a list counts as nothing selected, and entries that are not strings are passed
// over.
QStringList answerItems(const Json& value) {
  QStringList items;
  if (!value.is_array()) return items;
  for (const Json& item : value) {
    if (item.is_string()) items << item.get<QString>();
  }
  return items;
}

// The tinted panel behind a statement or an agreement: a rounded fill drawn
// directly, without the clipping effect and ripple of a tappable card, since
// a long form has dozens of them.
class QuestionPanel final : public QWidget {
 public:
  QuestionPanel(QWidget* child, QMargins inset, std::function<void()> onTap = {}) : onTap_(std::move(onTap)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset);
    layout->addWidget(child);
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }
  void setBackground(std::optional<QColor> color) {
    // refresh() sets the background on each change, so an unchanged colour must not cost a
    // repaint.
    if (color == background_) return;
    background_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read at each paint, so a theme change needs no more than a repaint.
    const OrvaneColors c = OrvaneThemeX::mc(this);
    // A one-pixel outline is centred on its path. Moving in by half a pixel puts it on whole
    // pixels and inside the widget: at a width of 100 the box runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(c.lineSoft);
    p.setBrush(background_.value_or(c.surface));
    p.drawRoundedRect(box, 16, 16);
  }
  // The tap counts on release and inside the panel, so pressing and then sliding off cancels it. A
  // click on a check box inside is taken by the check box and does not arrive here, which keeps
  // one click from toggling twice.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
  std::optional<QColor> background_;
};

// One question: its label (" *" when required) and help above the control,
// "Required" under it once errors show and the question is unanswered.
class QuestionInput final : public FormFieldInput {
 public:
  QuestionInput(FormFieldDef field, const Json& value, FormFieldChanged onChanged, bool showErrors,
                FormFieldInputContext context, QWidget* parent)
      : FormFieldInput(parent),
        field_(std::move(field)),
        value_(value),
        onChanged_(std::move(onChanged)),
        showErrors_(showErrors),
        context_(std::move(context)) {
    setObjectName(QStringLiteral("question_") + field_.key);
    build();
    // Registered after build(), because the callback works on the widgets made there. It renews
    // the colours that were handed over as values, such as the panel's background.
    watchTheme(this, [this] { refresh(); });
  }

  void setValue(const Json& value) override {
    // An equal answer ends here, which also covers a screen handing back what report() has just
    // sent.
    if (value == value_) return;
    value_ = value;
    refresh();
  }

  void replaceValue(const Json& value) override {
    // Texts are compared rather than JSON values: a box holding 5 is left alone when the number 5
    // arrives, though a typed answer is kept as a string. setValue() then stores the new form.
    if (controller_ && controller_->text() != answerText(value)) controller_->setText(answerText(value));
    setValue(value);
  }

  void setShowErrors(bool show) override {
    if (show == showErrors_) return;
    showErrors_ = show;
    refresh();
  }

  void setReadOnly(bool readOnly) override {
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    refresh();
  }

 protected:
  void changeEvent(QEvent* event) override {
    FormFieldInput::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) relabel();
  }

 private:
  bool fa() const { return AppDate::isFa(this); }
  QString label() const {
    QString text = inLanguage(fa(), field_.labelEn, field_.labelFa);
    if (field_.required && field_.gatesCompletion()) text += QStringLiteral(" *");
    return text;
  }
  QString help() const { return inLanguage(fa(), field_.helpEn, field_.helpFa); }
  QString requiredText() const { return pickText(fa(), u"Required", u"الزامی"); }
  // An unanswered question stays quiet until the screen asks for errors, and types that do not
  // gate completion never show one.
  bool errored() const { return showErrors_ && field_.gatesCompletion() && !isAnswered(field_, value_); }

  // The answer is stored and shown before the screen hears of it, so a callback that passes the
  // same answer to setValue() finds nothing to do. While read-only, a change is dropped without a
  // callback.
  void report(const Json& value) {
    if (readOnly_) return;
    value_ = value;
    refresh();
    if (onChanged_) onChanged_(value);
  }

  void build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    switch (field_.type) {
      case FormFieldType::section:
        label_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
        column->addWidget(label_);
        help_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
        column->addWidget(help_);
        break;
      case FormFieldType::statement: {
        label_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink);
        // Rich text is needed for the line height that relabel() sets.
        label_->setTextFormat(Qt::RichText);
        auto* card = new QuestionPanel(label_, {16, 14, 16, 14});
        card_ = card;
        column->addWidget(card);
        break;
      }
      case FormFieldType::acknowledge: buildAcknowledge(column); break;
      default: {
        label_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
        column->addWidget(label_);
        help_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
        column->addWidget(help_);
        // Has to come before the test below, since box_ and date_ are set in here.
        buildControl(column);
        // A text box and the date field show their own "Required".
        if (!box_ && !date_) {
          error_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
          error_->setObjectName(QStringLiteral("required_") + field_.key);
          column->addWidget(error_);
        }
        break;
      }
    }
    if (label_) label_->setWordWrap(true);
    if (help_) help_->setWordWrap(true);
    // Last, because it fills all the labels made above and then brings the state up to date
    // through refresh().
    relabel();
  }

  void buildControl(QVBoxLayout* column) {
    switch (field_.type) {
      case FormFieldType::shortText:
      case FormFieldType::longText:
      case FormFieldType::number: buildBox(column); break;
      case FormFieldType::date: buildDate(column); break;
      case FormFieldType::yesNo:
      case FormFieldType::choice:
      case FormFieldType::multiChoice: buildChips(column); break;
      default: break;
    }
  }

  void buildBox(QVBoxLayout* column) {
    const bool isLong = field_.type == FormFieldType::longText;
    const bool isNumber = field_.type == FormFieldType::number;
    // The stored answer goes into the text here. refresh() does not write the text again, so
    // typing is not disturbed by the refresh that each keystroke causes.
    controller_ = new TextEditingController(answerText(value_), this);
    AppTextFieldOptions options;
    options.maxLines = isLong ? 4 : 1;
    if (isNumber) {
      options.inputHints = Qt::ImhFormattedNumbersOnly;
      // The symbol is asked for once, while the box is built; a currency changed later shows in
      // inputs built after that.
      if (isMoneyField(field_) && context_.currencySymbol) {
        const MoneyAffixes affixes = moneyAffixes(context_.currencySymbol());
        options.prefixText = affixes.prefix;
        options.suffixText = affixes.suffix;
      }
    } else if (isLong) {
      options.inputHints = Qt::ImhMultiLine;
    }
    // An emptied box reports null, not an empty string. A number question reports its typed text
    // too, so 12.5 goes out as the string "12.5".
    options.onChanged = [this](const QString& text) { report(text.isEmpty() ? Json() : Json(text)); };
    box_ = new AppTextField(controller_, options);
    const QString prefix = isLong     ? QStringLiteral("long_")
                           : isNumber ? QStringLiteral("num_")
                                      : QStringLiteral("text_");
    box_->setObjectName(prefix + field_.key);
    if (isLong && box_->textEdit()) {
      // Room for four lines at the font's spacing plus 12 pixels: with a spacing of 20 the box is
      // 92 high.
      const int line = box_->textEdit()->fontMetrics().lineSpacing();
      box_->textEdit()->setFixedHeight(line * 4 + 12);
    }
    column->addWidget(box_);
  }

  void buildDate(QVBoxLayout* column) {
    // The question's label stands above; the field says "Required" itself.
    date_ = new FormDateField;
    date_->box()->setObjectName(QStringLiteral("date_") + field_.key);
    date_->clearButton()->setObjectName(QStringLiteral("clearDate_") + field_.key);
    date_->requiredLabel()->setObjectName(QStringLiteral("required_") + field_.key);
    // The clock comes from the context when one is given; otherwise the field keeps its own.
    if (context_.now) date_->setNow(context_.now);
    // A picked day goes out as ISO text, a cleared one as null.
    connect(date_, &FormDateField::changed, this,
            [this](const std::optional<DateTime>& day) { report(day ? Json(isoDay(*day)) : Json()); });
    column->addWidget(date_);
  }

  void buildChips(QVBoxLayout* column) {
    auto* holder = new QWidget;
    auto* wrap = new WrapLayout(holder, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    const auto addChip = [this, holder, wrap](const QString& name, std::function<void()> action) {
      auto* chip =
          new OrvaneButton(OrvaneButton::Variant::outlined, QString(), std::move(action), std::nullopt, holder);
      chip->setObjectName(name);
      wrap->addWidget(chip);
      // The order in chips_ carries meaning: relabel() and chipSelected() find a chip's option by
      // its index. Yes is 0 and No is 1; options stand as in field_.options.
      chips_ << chip;
    };
    if (field_.type == FormFieldType::yesNo) {
      addChip(QStringLiteral("yes_") + field_.key, [this] { toggleYesNo(true); });
      addChip(QStringLiteral("no_") + field_.key, [this] { toggleYesNo(false); });
    } else {
      for (const FormFieldOption& option : field_.options) {
        // Copied for the lambda, which outlives this loop.
        const QString value = option.value;
        addChip(QStringLiteral("opt_%1_%2").arg(field_.key, value), [this, value] { toggleOption(value); });
      }
    }
    column->addWidget(holder);
  }

  // Tapping the chip already selected takes the answer back. With Yes held, Yes gives null and No
  // gives false, which is an answer in its own right.
  void toggleYesNo(bool yes) {
    if (value_.is_boolean() && value_.get<bool>() == yes) report(Json());
    else report(Json(yes));
  }

  void toggleOption(const QString& value) {
    if (field_.type == FormFieldType::choice) {
      if (value_.is_string() && value_.get<QString>() == value) report(Json());
      else report(Json(value));
      return;
    }
    QStringList selected = answerItems(value_);
    if (selected.contains(value)) selected.removeAll(value);
    else selected << value;
    // The list is rebuilt in the order of the options, not of the taps. With options a, b, c and c
    // held, tapping a reports a, c. Held values that match no option drop out here, and taking the
    // last one off reports an empty list.
    Json list = Json::array();
    for (const FormFieldOption& option : field_.options) {
      if (selected.contains(option.value)) list.push_back(option.value);
    }
    report(list);
  }

  bool chipSelected(int index) const {
    // For a held false, chip 1 compares false with false and is selected, while chip 0 is not. A
    // null answer selects neither.
    if (field_.type == FormFieldType::yesNo) return value_.is_boolean() && value_.get<bool>() == (index == 0);
    const QString& value = field_.options.at(index).value;
    if (field_.type == FormFieldType::choice) return value_.is_string() && value_.get<QString>() == value;
    return answerItems(value_).contains(value);
  }

  void buildAcknowledge(QVBoxLayout* column) {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    check_ = new QCheckBox;
    check_->setObjectName(QStringLiteral("ack_") + field_.key);
    connect(check_, &QCheckBox::toggled, this, [this](bool on) {
      // toggled also fires when refresh() sets the box from the stored answer, and that must not
      // be reported as the user's doing.
      if (syncing_) return;
      // Taking the tick away reports null rather than false, so the agreement counts as not given.
      report(on ? Json(true) : Json());
    });
    row->addWidget(check_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    label_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    help_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
    error_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
    error_->setObjectName(QStringLiteral("required_") + field_.key);
    texts->addWidget(label_);
    texts->addWidget(help_);
    texts->addWidget(error_);
    row->addLayout(texts, 1);
    // The whole panel works as the check box. It stays enabled while read-only, so the tap has to
    // ask for that itself. Toggling goes through the handler above, which leaves one path for
    // reporting.
    auto* card = new QuestionPanel(inner, {12, 10, 12, 10}, [this] {
      if (!readOnly_) check_->toggle();
    });
    card_ = card;
    column->addWidget(card);
  }

  void relabel() {
    const bool persian = fa();
    if (field_.type == FormFieldType::statement) {
      // The text is escaped because the label reads HTML; a "<" in a statement would otherwise
      // start a tag.
      label_->setText(QStringLiteral("<p style=\"line-height:155%\">%1</p>")
                          .arg(inLanguage(persian, field_.labelEn, field_.labelFa).toHtmlEscaped()));
    } else if (label_) {
      // A section takes the bare text, as it is a heading and not a question to mark as required.
      label_->setText(field_.type == FormFieldType::section ? inLanguage(persian, field_.labelEn, field_.labelFa)
                                                            : label());
    }
    if (help_) help_->setText(help());
    if (field_.type == FormFieldType::yesNo && chips_.size() == 2) {
      chips_[0]->setText(pickText(persian, u"Yes", u"بله"));
      chips_[1]->setText(pickText(persian, u"No", u"خیر"));
    } else {
      for (int i = 0; i < chips_.size() && i < field_.options.size(); ++i) {
        chips_[i]->setText(inLanguage(persian, field_.options[i].labelEn, field_.options[i].labelFa));
      }
    }
    // Help texts may have become empty or filled with the language, and the "Required" wording is
    // set in refresh().
    refresh();
  }

  void refresh() {
    const bool isErrored = errored();
    // An empty help text is hidden so that it leaves no gap above the control.
    if (help_) help_->setVisible(!help_->text().isEmpty());
    if (box_) {
      box_->setErrorText(isErrored ? std::optional<QString>(requiredText()) : std::nullopt);
      box_->setFieldEnabled(!readOnly_);
    }
    if (error_) {
      error_->setText(requiredText());
      error_->setVisible(isErrored && !box_);
    }
    for (int i = 0; i < chips_.size(); ++i) {
      chips_[i]->setVariant(chipSelected(i) ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
      chips_[i]->setEnabled(!readOnly_);
    }
    if (date_) {
      // Year, month and day are carried over as they are into a local date instead of converting a
      // moment in time, so the calendar day does not shift with the time zone. An answer that does
      // not parse shows as no date.
      const std::optional<DateTime> day = parseIsoDate(value_);
      date_->setDate(day ? std::optional<DateTime>(DateTime::local(day->year(), day->month(), day->day()))
                         : std::nullopt);
      date_->setReadOnly(readOnly_);
      date_->setShowRequired(isErrored);
    }
    if (field_.type == FormFieldType::statement) card_->setBackground(OrvaneThemeX::mc(this).surfaceSunken);
    if (check_) {
      // setChecked() emits toggled before it returns, so raising the flag around this one call is
      // enough.
      syncing_ = true;
      check_->setChecked(value_.is_boolean() && value_.get<bool>());
      syncing_ = false;
      check_->setEnabled(!readOnly_);
      // A missing agreement tints the panel with the danger colour at 8 percent; otherwise the
      // empty value brings back the plain surface.
      card_->setBackground(isErrored ? std::optional<QColor>(withAlphaF(OrvaneThemeX::mc(this).danger, 0.08))
                                     : std::nullopt);
    }
  }

  FormFieldDef field_;
  // The answer as last set or reported; null means unanswered.
  Json value_;
  FormFieldChanged onChanged_;
  bool showErrors_ = false;
  bool readOnly_ = false;
  bool syncing_ = false;
  FormFieldInputContext context_;
  // Of the widget pointers from here on, those the field's type does not use stay null, and
  // refresh() relies on that to tell which parts to update.
  ThemedLabel* label_ = nullptr;
  ThemedLabel* help_ = nullptr;
  ThemedLabel* error_ = nullptr;
  QuestionPanel* card_ = nullptr;
  TextEditingController* controller_ = nullptr;
  AppTextField* box_ = nullptr;
  FormDateField* date_ = nullptr;
  QList<OrvaneButton*> chips_;
  QCheckBox* check_ = nullptr;
};

}  // namespace

// A symbol with an Arabic-script letter goes after the amount, others before it, with a space
// between. "$" gives the prefix "$ ", "تومان" the suffix " تومان", and a blank symbol gives
// neither. Spaces around the symbol are cut first so that they do not add up.
MoneyAffixes moneyAffixes(const QString& symbol) {
  const QString trimmed = symbol.trimmed();
  if (trimmed.isEmpty()) return {};
  if (hasArabicScriptLetter(trimmed)) return {QString(), QStringLiteral(" ") + trimmed};
  return {trimmed + QStringLiteral(" "), QString()};
}

// The caller gets the interface type, so screens depend on FormFieldInput and not on the class
// behind it.
FormFieldInput* buildFormFieldInput(const FormFieldDef& field, const Json& value, FormFieldChanged onChanged,
                                    bool showErrors, const FormFieldInputContext& context, QWidget* parent) {
  return new QuestionInput(field, value, std::move(onChanged), showErrors, context, parent);
}

FormFieldInputs makeFormFieldInputs(FormFieldInputContext context) {
  FormFieldInputs inputs;
  // The context is moved into the lambda and lives as long as the returned struct. Each input
  // takes its own copy, so it may outlast that struct.
  inputs.build = [context = std::move(context)](const FormFieldDef& field, const Json& value,
                                                FormFieldChanged onChanged, bool showErrors, QWidget* parent) {
    return buildFormFieldInput(field, value, std::move(onChanged), showErrors, context, parent);
  };
  return inputs;
}

}  // namespace qiv
