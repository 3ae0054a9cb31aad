/*
 * Lets a member pick medicines for a prescription from the built-in catalog or by typing them.
 * showDrugPicker() opens the sheet, waits for its end and hands back the picked lines. In the
 * sheet, the search text, category, picks and visit lines are the state; whatever changes one of
 * them ends in rebuild(), which draws the list, chips, summary and confirm button from it. The
 * detail dialog keeps frequency and duration as codes and turns them into words on submit. Usage
 * counts are read when the sheet opens, raised as catalog drugs are picked, and stored by
 * finish().
 */
#include "presentation/features/prescription/rx_drug_picker.h"

#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_sig.h"
#include "domain/prescriptions/rx_strength.h"
#include "domain/prescriptions/rx_typed_line.h"
#include "domain/prescriptions/rx_warning_words.h"
#include "presentation/features/prescription/rx_auto_direction_field.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Remembers the sheet opened last. The QPointer turns null when that sheet is destroyed, so
// openDrugPicker() cannot hand out a dangling pointer.
QPointer<DrugPickerSheet>& openSheet() {
  static QPointer<DrugPickerSheet> sheet;
  return sheet;
}

// A tile of the picker: a tap adds the drug; its buttons take their own taps.
class DrugTile : public QWidget {
 public:
  DrugTile(std::function<void()> tap, QWidget* parent = nullptr) : QWidget(parent), tap_(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the tile and released outside adds nothing. The tap makes the
    // sheet rebuild its list, which discards this very tile; it survives the handler because
    // rebuild() uses deleteLater().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap_) tap_();
  }

 private:
  std::function<void()> tap_;
};

// A chip is drawn as chosen by its wash and its check, not by its checked state alone.
void showChosen(OrvaneButton* chip, bool chosen) {
  chip->setChecked(chosen);
  chip->setVariant(chosen ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  chip->setIconKind(chosen ? std::optional(AppIconKind::check) : std::nullopt);
}

OrvaneButton* chipButton(const QString& label, std::function<void()> action) {
  auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, label, std::move(action));
  chip->setCheckable(true);
  return chip;
}

// A frequency taken when needed has no end of its own: a fixed course only
// stays when someone chose it.
bool isFixedCourse(const QString& code) { return durationDays(code).has_value(); }

}  // namespace

// Reads the stored JSON object of drug code to count. No preferences, no text, broken JSON or
// another kind of value all give an empty map. Entries that are not numbers are skipped, and
// fractions are cut off: {"a": 2.7, "b": "x"} gives just a = 2.
QHash<QString, int> readDrugUsage(const Preferences* preferences) {
  QHash<QString, int> usage;
  if (!preferences) return usage;
  try {
    const auto text = preferences->getString(kDrugUsageKey);
    if (!text || text->isEmpty()) return usage;
    const auto parsed = tryParseJson(*text);
    if (!parsed || !parsed->is_object()) return usage;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
      if (it.value().is_number()) usage.insert(QString::fromStdString(it.key()), int(it.value().get<double>()));
  } catch (...) {
    // A failure midway drops what was read so far, so the ranking never rests on half of the
    // counts.
    return {};
  }
  return usage;
}

// ---- the detail dialog ----

DrugDetailDialog::DrugDetailDialog(const DrugEntry* entry, QString initialName, std::optional<Medication> initial,
                                   QWidget* parent)
    : QDialog(parent), entry_(entry), initial_(std::move(initial)) {
  // The dialog opens in one of three ways: with a catalog entry, with a line to edit, or with
  // neither, when initialName is typed text to be read. The entry is kept as a pointer, not
  // copied, so it must outlive the dialog.
  setObjectName(QStringLiteral("drugDetailDialog"));
  followScreen(this, parent);
  applyDialogLook(this);
  const bool fa = AppDate::isFa(this);
  // A line picked before a language switch is read in this dialog's language.
  const std::optional<RxDocumentLine> shown =
      initial_ ? std::optional(medicationForDocument(*initial_, fa)) : std::nullopt;
  QString strength;
  if (shown) strength = shown->dosage;
  else if (entry_) strength = localizeStrength(entry_->defaultStrength(), fa);
  if (!entry_ && !initial_) {
    // What was typed is read into its parts; a text with words no part holds
    // ("after meals", a second regimen) stays whole as the name, with nothing added.
    const RxTypedLine line = readTypedRxLine(initialName);
    // When the text is not taken apart, typed_ stays blank, so the strength, dose, frequency and
    // duration below start empty and the whole text is the name.
    if (line.instructions.trimmed().isEmpty() && !line.medication.name.trimmed().isEmpty()) {
      typed_ = line.medication;
      initialName = typed_.name;
      strength = typed_.dosage;
    }
  }
  name_ = new TextEditingController(initialName, this);
  strength_ = new TextEditingController(strength, this);
  // The dose of each intake is shown and may be changed: none is added unseen.
  QString dose;
  if (shown) dose = shown->dose;
  else if (entry_) dose = entry_->defaultDose(fa);
  else dose = typed_.dose;
  dose_ = new TextEditingController(dose, this);
  if (entry_ || initial_) {
    // The first of these that exists wins: the code the line's own frequency words read as, the
    // entry's usual code, then "tds".
    sig_ = (shown ? sigCodeForLabel(shown->frequency, fa) : std::nullopt)
               .value_or(entry_ && !entry_->sigCode.isEmpty() ? entry_->sigCode : QStringLiteral("tds"));
    const QString course = catalogCourse();
    if (shown && shown->duration.trimmed().isEmpty() && sig_ == u"prn") {
      // A line taken as needed whose fixed course was left out stays without one.
      duration_ = QString();
    } else {
      duration_ = (shown ? durationCodeForLabel(shown->duration, fa) : std::nullopt).value_or(course);
      // A duration that differs from the catalog's counts as someone's choice, so chooseSig() will
      // not replace it. One equal to the catalog's is still free to follow the frequency.
      durationChosen_ = duration_ != course;
    }
  } else {
    // An empty code means no chip is marked, and submit() then keeps the typed words as they are.
    sig_ = sigCodeForLabel(typed_.frequency, fa).value_or(QString());
    duration_ = durationCodeForLabel(typed_.duration, fa).value_or(QString());
    // Without an entry catalogCourse() is empty, so without this flag a tap on a frequency would
    // wipe the duration that was typed.
    durationChosen_ = !duration_.isEmpty();
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  heading_->setObjectName(QStringLiteral("drug-detail-title"));
  outer->addWidget(heading_);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The dialog's own surface shows through.
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setMaximumWidth(520);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(8);
  QWidget* focus = nullptr;
  // A catalog drug's name comes from its entry and cannot be edited here, so the name field is
  // made just for lines without one. Focus goes to the first field present.
  if (!entry_) {
    nameField_ = new RxAutoDirectionField(name_, AppTextFieldOptions{});
    nameField_->setObjectName(QStringLiteral("drug-detail-name"));
    column->addWidget(nameField_);
    column->addSpacing(12);
    focus = nameField_->editor();
  }
  dosageField_ = new RxAutoDirectionField(strength_, AppTextFieldOptions{});
  dosageField_->setObjectName(QStringLiteral("drug-detail-dosage"));
  column->addWidget(dosageField_);
  if (!focus) focus = dosageField_->editor();
  doseField_ = new RxAutoDirectionField(dose_, AppTextFieldOptions{});
  doseField_->setObjectName(QStringLiteral("drug-detail-dose"));
  if (entry_ && entry_->strengths.size() >= 2) {
    auto* host = new QWidget;
    auto* wrap = new WrapLayout(host, 6, 6);
    for (const QString& s : entry_->strengths) {
      // A strength is written in the language shown when it is chosen.
      auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, QString(),
                                    [this, s] { strength_->setText(localizeStrength(s, AppDate::isFa(this))); });
      chip->setObjectName(QStringLiteral("drug-strength:") + s);
      // The chips are kept in the order of entry_->strengths, because retranslate() pairs the two
      // lists by index.
      strengthChips_.append(chip);
      wrap->addWidget(chip);
    }
    column->addWidget(host);
  }
  column->addWidget(doseField_);
  // Builds one row of choices: a heading, then a wrapping line of chips, each filed in the map
  // under its preset's code. It returns the heading so that retranslate() can fill in its text.
  const auto chips = [&](const QString& name, const QList<SigPreset>& presets, QHash<QString, OrvaneButton*>& into,
                         const QString& prefix, std::function<void(const QString&)> choose) {
    auto* heading = new ThemedLabel(QString(), &OrvaneText::blockLabel, &OrvaneColors::inkSoft);
    heading->setObjectName(name);
    column->addWidget(heading);
    auto* host = new QWidget;
    auto* wrap = new WrapLayout(host, 6, 6);
    for (const SigPreset& preset : presets) {
      const QString code = preset.code;
      // The button holds its own copies of choose and code: the locals of this helper are gone by
      // the time it is tapped.
      auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [choose, code] { choose(code); });
      chip->setCheckable(true);
      chip->setObjectName(prefix + code);
      into.insert(code, chip);
      wrap->addWidget(chip);
    }
    column->addWidget(host);
    return heading;
  };
  sigHeading_ = chips(QStringLiteral("drug-detail-frequency"), sigPresets(), sigChips_, QStringLiteral("drug-sig:"),
                      [this](const QString& c) { chooseSig(c); });
  durationHeading_ = chips(QStringLiteral("drug-detail-duration"), durationPresets(), durationChips_,
                           QStringLiteral("drug-duration:"), [this](const QString& c) { chooseDuration(c); });
  error_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  error_->setObjectName(QStringLiteral("drug-detail-error"));
  error_->hide();
  column->addWidget(error_);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("drug-detail-cancel"));
  submit_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { submit(); });
  submit_->setObjectName(QStringLiteral("drug-detail-submit"));
  actions->addWidget(cancel_);
  actions->addWidget(submit_);
  outer->addLayout(actions);
  resize(540, 560);
  // The parts above are made without text. This call writes it for the language shown, and
  // refreshChips() then marks the chips that match sig_ and duration_.
  retranslate();
  refreshChips();
  if (focus) focus->setFocus();
}

DrugDetailDialog::~DrugDetailDialog() = default;

// submit_ is made after every other part retranslate() writes to, so once it is set they all
// exist. An event that comes during construction must not get there earlier.
void DrugDetailDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (submit_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

// Rewrites the headings, labels and chips. The contents of the fields are left alone, since they
// may be the user's own words; the frequency and duration are held as codes, so submit() can still
// write them in the new language.
void DrugDetailDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(entry_ ? entry_->name(fa) : pick(fa, u"Add another medication", u"افزودن داروی دیگر"));
  heading_->setText(windowTitle());
  if (nameField_) nameField_->setLabel(pick(fa, u"Medication", u"دارو"));
  dosageField_->setLabel(pick(fa, u"Dosage", u"دوز"));
  doseField_->setLabel(pick(fa, u"Dose each time", u"مقدار هر بار مصرف"));
  for (qsizetype i = 0; i < strengthChips_.size(); ++i)
    strengthChips_[i]->setText(localizeStrength(entry_->strengths[i], fa));
  sigHeading_->setText(pick(fa, u"Frequency", u"تعداد دفعات"));
  for (const SigPreset& preset : sigPresets()) sigChips_.value(preset.code)->setText(preset.label(fa));
  durationHeading_->setText(pick(fa, u"Duration", u"مدت"));
  for (const SigPreset& preset : durationPresets()) durationChips_.value(preset.code)->setText(preset.label(fa));
  error_->setText(pick(fa, u"Medication", u"دارو"));
  cancel_->setText(pick(fa, u"Cancel", u"انصراف"));
  submit_->setText(initial_ ? pick(fa, u"Save", u"ذخیره") : pick(fa, u"Add medication", u"افزودن دارو"));
}

// The usual duration for the entry, "d5" when it names none. Empty without an entry, which leaves
// a free line with no duration of its own.
QString DrugDetailDialog::catalogCourse() const {
  if (!entry_) return QString();
  return entry_->durationCode.isEmpty() ? QStringLiteral("d5") : entry_->durationCode;
}

// Until someone picks a duration, it follows the frequency. If the catalog course is a fixed
// number of days, tapping "prn" clears the duration, and tapping "tds" afterwards brings the
// catalog course back. Once durationChosen_ is set, the duration stays through both taps.
void DrugDetailDialog::chooseSig(const QString& code) {
  sig_ = code;
  if (!durationChosen_) {
    const QString course = catalogCourse();
    duration_ = sig_ == u"prn" && isFixedCourse(course) ? QString() : course;
  }
  refreshChips();
}

// Sets the flag even when the tapped chip is the catalog's own course, so a fixed course can be
// kept on a "prn" line. Tapping a marked chip again leaves it marked.
void DrugDetailDialog::chooseDuration(const QString& code) {
  duration_ = code;
  durationChosen_ = true;
  refreshChips();
}

// Marks each row from its code alone, so at most one chip per row is shown as chosen, and none
// when the code matches no chip.
void DrugDetailDialog::refreshChips() {
  for (auto it = sigChips_.begin(); it != sigChips_.end(); ++it) showChosen(it.value(), it.key() == sig_);
  for (auto it = durationChips_.begin(); it != durationChips_.end(); ++it)
    showChosen(it.value(), it.key() == duration_);
}

// The label holds its text from the start, since retranslate() writes it while hidden. Whether
// there is an error is told by its visibility, not by its text.
QString DrugDetailDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void DrugDetailDialog::submit() {
  // The line is written in the language shown when it is added.
  const bool fa = AppDate::isFa(this);
  const QString name = entry_ ? entry_->name(fa) : name_->text().trimmed();
  // Without a name there is no line: the dialog stays open and shows the error. This concerns
  // typed lines, where the name field may be blank or hold just spaces.
  if (name.isEmpty()) {
    error_->show();
    return;
  }
  Medication m;
  if (!entry_) {
    // Starting from typed_ keeps whatever else was read from the text; the fields then overwrite
    // the name, strength and dose.
    m = typed_;
    m.name = name;
    m.dosage = strength_->text().trimmed();
    // A chip chosen says the part in the language shown; none keeps the typed words.
    if (!sig_.isEmpty() && sigCodeForLabel(typed_.frequency, fa) != sig_) m.frequency = sigLabel(sig_, fa);
    // If duration_ is the code the typed words already read as, those words stay. Another code, or
    // words that do not read as a duration in the language now shown, are replaced by the code's
    // label.
    if (!duration_.isEmpty() && durationCodeForLabel(typed_.duration, fa) != duration_)
      m.duration = durationLabel(duration_, fa);
    m.dose = dose_->text().trimmed();
    // A name changed by hand is no longer the catalog drug the typed one was.
    if (name != typed_.name) m.code = m.form = QString();
  } else {
    // The codes give the frequency and duration their words; the strength and dose then come from
    // the fields, which may have been changed by hand.
    m = entry_->toMedication(fa, sig_, duration_);
    m.dosage = strength_->text().trimmed();
    m.dose = dose_->text().trimmed();
    // Has to come after the dose is set, because the quantity is worked out from the dose,
    // frequency and duration of the finished line.
    m.quantity = rxSuggestedQuantity(m.dose, m.frequency, m.duration, fa);
  }
  // Stored before accept(), because runDetail() reads it once the dialog has ended. Cancelling
  // does not pass here, so no line is set then.
  result_ = m;
  accept();
}

// ---- the sheet ----

DrugPickerSheet::DrugPickerSheet(RxPatientSafety picture, Preferences* preferences, QWidget* parent)
    : QDialog(parent), picture_(std::move(picture)), preferences_(preferences) {
  setObjectName(QStringLiteral("drugPickerSheet"));
  followScreen(this, parent);
  applyDialogLook(this);
  // The ranking is made once, here. Picks raise usage_ while the sheet is open, but frequent_ is
  // not ranked again, so the tiles do not change places under the user's finger.
  usage_ = readDrugUsage(preferences_);
  frequent_ = rankFrequentDrugs(usage_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 12);
  outer->setSpacing(8);
  auto* handle = new QWidget;
  handle->setFixedSize(36, 4);
  handle->setStyleSheet(QStringLiteral("background: palette(mid); border-radius: 2px;"));
  outer->addWidget(handle, 0, Qt::AlignHCenter);
  auto* head = new QHBoxLayout;
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  heading_->setObjectName(QStringLiteral("drug-picker-title"));
  head->addWidget(heading_, 1);
  close_ = new IconButton(
      AppIconKind::close, [this] { reject(); }, QString());
  close_->setObjectName(QStringLiteral("drug-picker-close"));
  head->addWidget(close_);
  outer->addLayout(head);

  search_ = new TextEditingController(QString(), this);
  searchField_ = new RxAutoDirectionField(search_, AppTextFieldOptions{});
  searchField_->setObjectName(QStringLiteral("drug-search"));
  outer->addWidget(searchField_);
  // rebuild() uses the list, summary and confirm button, which are made further down. The search
  // text must therefore not change before the constructor has made them.
  connect(search_, &TextEditingController::changed, this, [this] { rebuild(); });

  chipScroll_ = new QScrollArea;
  chipScroll_->setFrameShape(QFrame::NoFrame);
  chipScroll_->setWidgetResizable(true);
  chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* chipRow = new QWidget;
  auto* chipLine = new QHBoxLayout(chipRow);
  chipLine->setContentsMargins(0, 0, 0, 0);
  chipLine->setSpacing(6);
  const auto addChip = [&](std::optional<DrugCategory> c) {
    auto* chip = chipButton(QString(), [this, c] { chooseCategory(c); });
    chip->setObjectName(QStringLiteral("drug-category:") + (c ? QString::number(int(*c)) : QStringLiteral("all")));
    // A category is filed under its number and "All" under -1; rebuild() and categoryChip() rely
    // on that key.
    chips_.insert(c ? int(*c) : -1, chip);
    chipLine->addWidget(chip);
  };
  addChip(std::nullopt);
  for (DrugCategory c : drugCategories()) addChip(c);
  chipLine->addStretch(1);
  chipScroll_->setWidget(chipRow);
  outer->addWidget(chipScroll_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("drug-list"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  listHost_ = new QWidget;
  list_ = new QVBoxLayout(listHost_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  scroll->setWidget(listHost_);
  scroll->viewport()->setAutoFillBackground(false);
  listHost_->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);

  auto* bar = new QHBoxLayout;
  summary_ = new QLabel;
  summary_->setObjectName(QStringLiteral("drug-picks"));
  // Ignoring the width the text asks for keeps a long row of picked names from widening the sheet.
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(summary_, 1);
  done_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(), [this] { finish(); }, AppIconKind::check);
  done_->setObjectName(QStringLiteral("drug-picker-done"));
  bar->addWidget(done_);
  outer->addLayout(bar);

  // Within the window, which may be smaller than the screen: the list
  // scrolls and the picks' bar stays in view.
  const QWidget* host = parent ? parent->window() : nullptr;
  // A window 800 px high gives 704. One 1200 px high gives 1056, which the cap below lowers to
  // 900. Without a parent the sheet asks for 720.
  const int height = host ? int(host->height() * 0.88) : 720;
  fitInWindow(this, QSize(680, std::min(height, 900)));
  setMaximumWidth(680);
  // Also draws the first list, since retranslate() ends in rebuild().
  retranslate();
}

// done_ is the last part made in the constructor, so it stands for all the parts that
// retranslate() and rebuild() touch.
void DrugPickerSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The sheet takes its parent's language before its parts are made.
  if (done_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void DrugPickerSheet::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Add medication", u"افزودن دارو"));
  heading_->setText(windowTitle());
  close_->setTip(pick(fa, u"Close", u"بستن"));
  searchField_->setHint(pick(fa, u"Search medications", u"جست‌وجوی دارو"));
  chips_.value(-1)->setText(pick(fa, u"All", u"همه"));
  for (DrugCategory c : drugCategories()) chips_.value(int(c))->setText(drugCategoryLabel(c, fa));
  // Measured after the chips have their new texts, since the row's height hint comes from them;
  // measured earlier, it would belong to the old language.
  chipScroll_->setFixedHeight(chipScroll_->widget()->sizeHint().height() + 8);
  // The list, the picks and the confirm button are made in the shown language.
  rebuild();
}

QList<Medication> DrugPickerSheet::pickedLines() const {
  QList<Medication> out;
  for (const Pick& p : picks_) out.append(p.medication);
  return out;
}

// The warning lines for a drug, checked against this patient on the catalog's usual line.
// rebuild() asks for them tile by tile at every keystroke, so they are cached by code, empty
// results included. The lines are sentences in one language, so a change of language empties the
// cache.
QStringList DrugPickerSheet::marksOf(const QString& code) {
  const bool fa = AppDate::isFa(this);
  if (fa != marksFa_) {
    marks_.clear();
    marksFa_ = fa;
  }
  if (const auto known = marks_.constFind(code); known != marks_.constEnd()) return *known;
  const DrugEntry* entry = DrugCatalog::builtIn().byId(code);
  const QStringList marks = entry ? rxPatientWarningLines(picture_, entry->toMedication(fa), fa) : QStringList();
  marks_.insert(code, marks);
  return marks;
}

QStringList DrugPickerSheet::shownRows() const { return shown_; }

QWidget* DrugPickerSheet::tileOf(const QString& code) const { return tiles_.value(code); }

OrvaneButton* DrugPickerSheet::categoryChip(std::optional<DrugCategory> c) const {
  return chips_.value(c ? int(*c) : -1);
}

QString DrugPickerSheet::summaryText() const { return summary_->text(); }

// Looks from the newest pick back and gives -1 when there is none. Typed medicines carry no code,
// so they match no catalog drug here.
int DrugPickerSheet::pickIndexOf(const QString& code) const {
  for (int i = int(picks_.size()) - 1; i >= 0; --i)
    if (picks_[i].code == code) return i;
  return -1;
}

void DrugPickerSheet::chooseCategory(std::optional<DrugCategory> c) {
  // Tapping the category already chosen clears it, the same as tapping "All"; another category
  // replaces it.
  category_ = (c && category_ == c) ? std::nullopt : c;
  rebuild();
}

void DrugPickerSheet::setOnVisit(QList<Medication> lines) {
  onVisit_ = std::move(lines);
  rebuild();
}

bool DrugPickerSheet::isOnVisit(const QString& code) const {
  const DrugEntry* entry = DrugCatalog::builtIn().byId(code);
  if (!entry) return false;
  // Both names are needed, because a line on the visit may have been written in either language,
  // whatever is shown now.
  const QString en = entry->name(false).trimmed(), fa = entry->name(true).trimmed();
  for (const Medication& m : onVisit_) {
    // A line with a code is judged by the code alone: with another drug's code it does not match,
    // even if the names are alike. Just lines without one fall through to the names, where
    // "IBUPROFEN " would match an entry named "Ibuprofen", while the Persian name must be equal.
    if (!m.code.isEmpty()) {
      if (m.code == code) return true;
      continue;
    }
    // A line without its catalog code (typed, or from an older row) is known by its name.
    const QString name = m.name.trimmed();
    if (name.compare(en, Qt::CaseInsensitive) == 0 || name == fa) return true;
  }
  return false;
}

void DrugPickerSheet::quickAdd(const QString& code) {
  const DrugEntry* entry = DrugCatalog::builtIn().byId(code);
  if (!entry) return;
  // A tap adds a drug once: tapped again, or already on the visit, it stays one line.
  if (pickIndexOf(code) >= 0 || isOnVisit(code)) return;
  picks_.append({code, entry->toMedication(AppDate::isFa(this))});
  // value() gives 0 for a drug not yet counted, so its first pick makes 1. The count reaches the
  // preferences in finish().
  usage_[code] = usage_.value(code) + 1;
  rebuild();
}

// Shows the dialog and waits for its line; empty when it was cancelled. If runner_ is set, it
// takes over the whole exchange and the dialog is not opened here.
QCoro::Task<std::optional<Medication>> DrugPickerSheet::runDetail(DrugDetailDialog* dialog) {
  if (runner_) co_return co_await runner_(dialog);
  // The dialog is a child of the sheet and may be destroyed with it during the wait, so it is
  // checked before its result is read. The result is copied out before the dialog is marked for
  // deletion.
  QPointer<DrugDetailDialog> guard(dialog);
  dialog->open();
  co_await dialogEnd(dialog);
  if (!guard) co_return std::nullopt;
  const auto result = guard->result();
  guard->deleteLater();
  co_return result;
}

// The code is taken by value: the coroutine goes on after the tile that started it may have been
// replaced, so it needs its own copy.
QCoro::Task<> DrugPickerSheet::customize(QString code) {
  const DrugEntry* entry = DrugCatalog::builtIn().byId(code);
  if (!entry) co_return;
  // Found before the wait and used after it, so picks_ must keep its order while the dialog is up.
  // Opening the dialog window-modal blocks the sheet's buttons for that time.
  const int index = pickIndexOf(code);
  QPointer<DrugPickerSheet> self(this);
  // A drug already picked opens with its current line, so earlier adjustments are kept; otherwise
  // the dialog starts from the catalog's defaults.
  auto* dialog =
      new DrugDetailDialog(entry, QString(), index >= 0 ? std::optional(picks_[index].medication) : std::nullopt, this);
  const std::optional<Medication> m = co_await runDetail(dialog);
  // self has to be tested before any member is touched: the sheet may have been destroyed during
  // the wait.
  if (!self || !m) co_return;
  if (index < 0) {
    picks_.append({code, *m});
    usage_[code] = usage_.value(code) + 1;
  } else {
    // Changing a pick replaces it in place, keeping its position, and is not counted as another
    // use.
    picks_[index] = {code, *m};
  }
  rebuild();
}

void DrugPickerSheet::removePick(const QString& code) {
  const int index = pickIndexOf(code);
  if (index < 0) return;
  picks_.removeAt(index);
  rebuild();
}

// The search text becomes the dialog's starting text, so a drug the catalog lacks need not be
// typed twice.
QCoro::Task<> DrugPickerSheet::addFreeText() {
  QPointer<DrugPickerSheet> self(this);
  auto* dialog = new DrugDetailDialog(nullptr, search_->text().trimmed(), std::nullopt, this);
  const std::optional<Medication> m = co_await runDetail(dialog);
  if (!self || !m) co_return;
  // With no catalog code there is nothing to count, and neither pickIndexOf() nor the tiles will
  // find this pick. It appears in the summary and in pickedLines().
  picks_.append({std::nullopt, *m});
  rebuild();
}

// The one place where the counts are stored, so closing the sheet without confirming leaves the
// preferences as they were. The whole map is written, replacing the stored object. With no picks
// the sheet stays open.
void DrugPickerSheet::finish() {
  if (picks_.isEmpty()) return;
  if (preferences_) {
    try {
      Json counts = Json::object();
      for (auto it = usage_.begin(); it != usage_.end(); ++it) counts[it.key().toStdString()] = it.value();
      preferences_->setString(kDrugUsageKey, QString::fromStdString(counts.dump()));
    } catch (...) {
      // The counts only rank the next opening; the picks matter more.
    }
  }
  accept();
}

// Throws away the whole list and makes it again from the current state, then brings the chips,
// summary and confirm button into line with it.
void DrugPickerSheet::rebuild() {
  // Later, not now: the tile being tapped may be what asked for this.
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden and taken out of the list at once, so that until it is deleted it is neither seen
      // nor found beside its replacement.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  // Both describe the widgets just removed; tiles_ would otherwise keep pointers to deleted ones.
  tiles_.clear();
  shown_.clear();
  const bool fa = AppDate::isFa(this);
  const QString query = search_->text().trimmed();
  // Only with no search and no category is the list split up, with the frequent drugs on top and a
  // heading per category. Otherwise it is one plain run of results.
  const bool browsing = query.isEmpty() && !category_;
  if (!picture_.recordsRead) {
    // Without every record read, a drug without a mark may still meet something.
    auto* unchecked = new ThemedLabel(rxSafetyUnavailableText(fa), &OrvaneText::small, &OrvaneColors::danger);
    unchecked->setObjectName(QStringLiteral("drug-unchecked"));
    unchecked->setWordWrap(true);
    list_->addWidget(unchecked);
  }
  const auto header = [this](const QString& text) {
    auto* label = new ThemedLabel(text, &OrvaneText::blockLabel, &OrvaneColors::brand);
    label->setContentsMargins(4, 10, 4, 4);
    list_->addWidget(label);
    // The '#' sets headings apart from drug ids in shownRows().
    shown_.append(u'#' + text);
  };
  const auto tile = [this](const DrugEntry& e) {
    QWidget* t = makeTile(e);
    list_->addWidget(t);
    // While browsing, a frequent drug is drawn twice: on top and in its category. The first tile
    // is kept, so tileOf() gives the upper one.
    if (!tiles_.contains(e.id)) tiles_.insert(e.id, t);
    shown_.append(e.id);
  };
  if (browsing && !frequent_.isEmpty()) {
    header(pick(fa, u"Frequently used", u"پرکاربردها"));
    for (const DrugEntry& e : frequent_) tile(e);
    list_->addWidget(dividerLine(Qt::Horizontal));
  }
  const QList<DrugEntry> results = DrugCatalog::builtIn().search(query, category_);
  // Goes through the categories in their fixed order, and one without results gets no heading.
  // Within a category the drugs keep the order search() returned.
  if (!results.isEmpty() && browsing) {
    for (DrugCategory c : drugCategories()) {
      bool any = false;
      for (const DrugEntry& e : results)
        if (e.category == c) any = true;
      if (!any) continue;
      header(drugCategoryLabel(c, fa));
      for (const DrugEntry& e : results)
        if (e.category == c) tile(e);
    }
  } else if (!results.isEmpty()) {
    for (const DrugEntry& e : results) tile(e);
  } else {
    auto* none = new ThemedLabel(
        pick(fa, u"No medications match that search.", u"دارویی با این جست‌وجو پیدا نشد."),
        &OrvaneText::body, &OrvaneColors::inkMuted);
    none->setObjectName(QStringLiteral("drug-none"));
    none->setAlignment(Qt::AlignCenter);
    list_->addWidget(none);
  }
  // Placed after the results in every case, so a typed medicine can be added also when nothing
  // matches. The button cannot wait for a coroutine, so the task is started detached.
  auto* other = new OrvaneButton(
      OrvaneButton::Variant::text, pick(fa, u"Add another medication", u"افزودن داروی دیگر"),
      [this] { startDetached(addFreeText(), QStringLiteral("prescription"), QStringLiteral("add a typed medicine")); },
      AppIconKind::add);
  other->setObjectName(QStringLiteral("drug-add-other"));
  list_->addWidget(other, 0, Qt::AlignLeading);
  list_->addStretch(1);

  for (auto it = chips_.begin(); it != chips_.end(); ++it)
    showChosen(it.value(), it.key() < 0 ? !category_ : (category_ && int(*category_) == it.key()));
  const MoneyContext money(fa);
  QStringList names;
  // A pick keeps the language it was made in; its name is shown in this one.
  for (const Pick& p : picks_) names.append(medicationForDocument(p.medication, fa).name);
  summary_->setText(picks_.isEmpty() ? pick(fa, u"Tap a medication to add it with the usual dose",
                                            u"روی دارو بزنید تا با دوز معمول اضافه شود")
                                     : names.join(money.sep()));
  const int n = int(picks_.size());
  const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
  // One pick reads "Add 1 medication" and three read "Add 3 medications". Persian uses the same
  // noun for any number, with the digits of its own locale.
  if (n == 0) done_->setText(pick(fa, u"Done", u"انجام شد"));
  else if (fa) done_->setText(QStringLiteral("افزودن ") + locale.toString(n) + QStringLiteral(" دارو"));
  else
    done_->setText(n == 1 ? QStringLiteral("Add 1 medication")
                          : QStringLiteral("Add ") + locale.toString(n) + QStringLiteral(" medications"));
  done_->setAction(n == 0 ? std::function<void()>() : [this] { finish(); });
}

// Draws one drug from the state of this moment: its pick, its warnings and whether it is on the
// visit. A tile is not updated later, so a change to any of these needs a rebuild().
QWidget* DrugPickerSheet::makeTile(const DrugEntry& e) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const int index = pickIndexOf(e.id);
  const bool picked = index >= 0;
  int count = 0;
  for (const Pick& p : picks_)
    if (p.code == e.id) ++count;
  const bool fa = AppDate::isFa(this);
  // A pick keeps the language it was made in; its line is shown in this one.
  const RxDocumentLine shown = medicationForDocument(picked ? picks_[index].medication : e.toMedication(fa), fa);
  // The taps need their own copy of the id: e may belong to the result list local to rebuild(),
  // which is gone when a button is pressed.
  const QString code = e.id;
  auto* tile = new DrugTile([this, code] { quickAdd(code); });
  tile->setObjectName(QStringLiteral("drug:") + code);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(8, 6, 8, 6);
  // Warnings do not block the drug. They add an icon at the start of the row and, below the
  // details, one line per warning; the tile can still be tapped.
  const QStringList marks = marksOf(code);
  if (!marks.isEmpty()) {
    auto* danger = new QLabel;
    danger->setObjectName(QStringLiteral("drug-conflict-mark"));
    danger->setPixmap(appIconPixmap(AppIconKind::warningAmber, 20, c.danger, devicePixelRatioF()));
    danger->setAccessibleName(pick(fa, u"Check for this patient", u"برای این بیمار بررسی کنید"));
    row->addWidget(danger, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  texts->addWidget(new ThemedLabel(e.name(fa), &OrvaneText::bodyStrong, &OrvaneColors::ink));
  const QString note = (fa ? e.noteFa : e.noteEn).trimmed();
  if (!note.isEmpty()) {
    auto* n = new ThemedLabel(note, &OrvaneText::small, &OrvaneColors::inkSoft);
    n->setWeightOverride(QFont::DemiBold);
    n->setWordWrap(true);
    texts->addWidget(n);
  }
  const MoneyContext local(fa);
  // The dose a tap adds is shown with the rest of the line.
  const QString detail =
      local.joinParts({drugFormLabel(e.form, fa), shown.dosage, shown.dose, shown.frequency, shown.duration});
  auto* d = new ThemedLabel(detail, &OrvaneText::small, picked ? &OrvaneColors::brand : &OrvaneColors::inkMuted);
  d->setObjectName(QStringLiteral("drug-detail"));
  texts->addWidget(d);
  if (isOnVisit(code)) {
    auto* already =
        new ThemedLabel(pick(fa, u"Already added", u"از پیش افزوده شده"), &OrvaneText::small, &OrvaneColors::brand);
    already->setObjectName(QStringLiteral("drug-on-visit"));
    already->setWeightOverride(QFont::DemiBold);
    texts->addWidget(already);
  }
  for (const QString& mark : marks) {
    auto* line = new ThemedLabel(mark, &OrvaneText::small, &OrvaneColors::danger);
    line->setObjectName(QStringLiteral("drug-conflict"));
    line->setWeightOverride(QFont::DemiBold);
    line->setWordWrap(true);
    texts->addWidget(line);
  }
  row->addLayout(texts, 1);
  if (picked) {
    // The badge shows how many picks carry this code and takes one away when tapped. At zero it is
    // not drawn, because picked is then false.
    auto* badge = new OrvaneButton(OrvaneButton::Variant::filled, local.localDigits(QString::number(count)),
                                   [this, code] { removePick(code); });
    badge->setObjectName(QStringLiteral("drug-badge:") + code);
    badge->setToolTip(pick(fa, u"Remove from this prescription", u"حذف از این نسخه"));
    row->addWidget(badge);
  }
  auto* tune = new IconButton(
      AppIconKind::edit,
      [this, code] { startDetached(customize(code), QStringLiteral("prescription"), QStringLiteral("adjust a drug")); },
      picked ? pick(fa, u"Adjust dose", u"تنظیم دوز")
             : pick(fa, u"Adjust dose before adding", u"تنظیم دوز پیش از افزودن"));
  tune->setObjectName(QStringLiteral("drug-tune:") + code);
  row->addWidget(tune);
  return tile;
}

// Opens the sheet over the parent's window and waits. The result is empty when the sheet was
// dismissed, which differs from an empty list: finish() does not accept without picks, so a
// returned list has at least one line.
QCoro::Task<std::optional<QList<Medication>>> showDrugPicker(QWidget* parent, RxPatientSafety picture,
                                                             Preferences* preferences, QString typed,
                                                             QList<Medication> onVisit) {
  QPointer<DrugPickerSheet> sheet =
      new DrugPickerSheet(std::move(picture), preferences, parent ? parent->window() : nullptr);
  // Set before the sheet opens, so the first list shown already marks the drugs on the visit and
  // is narrowed to the typed text.
  sheet->setOnVisit(std::move(onVisit));
  if (!typed.trimmed().isEmpty()) sheet->searchText()->setText(typed.trimmed());
  openSheet() = sheet;
  sheet->open();
  const int result = co_await dialogEnd(sheet);
  // The parent window may have been destroyed during the wait, and the sheet with it; that counts
  // as dismissed.
  if (!sheet) co_return std::nullopt;
  // Copied out while the sheet still exists, since it is handed over for deletion on the next
  // line.
  const QList<Medication> lines = sheet->pickedLines();
  sheet->deleteLater();
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return lines;
}

DrugPickerSheet* openDrugPicker() { return openSheet().data(); }

}  // namespace qiv
