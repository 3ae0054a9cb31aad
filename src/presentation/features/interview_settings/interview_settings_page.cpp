/*
 * Builds the clinic's interview settings page and saves each change as soon as it is made.
 * rebuild() lays out the controls with no values in them and files them by name in parts_;
 * refresh() then writes the values from shown_ and the enabled state from saving_ into whatever it
 * finds there. A press makes a changed copy of shown_ and hands it to save(), which writes it to
 * the clinic settings and takes shown_ back from the stored result. The exit code goes the same
 * way once its dialog has ended and the code has been hashed. The rule files are loaded separately
 * and fill their list when they arrive. Work that waits holds a QPointer to the page, because the
 * page may be gone when it resumes.
 */
#include "presentation/features/interview_settings/interview_settings_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "data/settings/clinic_settings_repository.h"
#include "domain/entities/clinic_settings.h"
#include "domain/interview/catalog_file_info.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_catalog.h"
#include "presentation/features/interview/patient_mode_start.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/theme/glass_sheet.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kInterviewSettingsPageTag = QStringLiteral("InterviewSettings");

QString settingsNumber(int n, bool fa) { return fa ? faDigits(QString::number(n)) : QString::number(n); }

// The order of the rows on the page. rebuild() makes one stepper per entry and refresh() walks the
// same array to fill them, so a kind left out here has no control at all.
constexpr InterviewKind kKinds[] = {InterviewKind::newProblem, InterviewKind::continuation, InterviewKind::followUp,
                                    InterviewKind::recall};

QString interviewKindName(InterviewKind kind, bool fa) {
  switch (kind) {
    case InterviewKind::newProblem: return pick(fa, u"New problem", u"مشکل تازه");
    case InterviewKind::continuation: return pick(fa, u"Treatment session", u"ادامهٔ درمان");
    case InterviewKind::followUp: return pick(fa, u"Post-op follow-up", u"پیگیری پس از اقدام");
    case InterviewKind::recall: return pick(fa, u"Check-up", u"معاینهٔ دوره‌ای");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point here when a kind is added.
  return QString();
}

ThemedLabel* settingsWrapped(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* label = new ThemedLabel(text, role, color);
  label->setWordWrap(true);
  return label;
}

// The digits a field takes: Persian and Arabic-Indic ones as ASCII, nothing else.
void digitsField(QLineEdit* field) {
  field->setEchoMode(QLineEdit::Password);
  field->setMaxLength(6);
  field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  // textEdited fires for the user's edits but not for setText(), so writing the digits back does
  // not call this handler again. The comparison leaves the field alone when the text is already
  // plain digits, because setText() would move the cursor to the end.
  QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
    const QString digits = digitsOnly(text).left(6);
    if (digits != text) field->setText(digits);
  });
}

}  // namespace

QString rulebookName(const QString& id, bool fa) {
  if (id == u"base_form") return pick(fa, u"Health form", u"فرم سلامت");
  if (id == u"safety_core") return pick(fa, u"Safety questions", u"پرسش‌های ایمنی");
  if (id == u"traps") return pick(fa, u"Urgent warning words", u"واژه‌های هشدار فوریت");
  if (id == u"profiles")
    return pick(fa, u"The assistant's topics (profiles)", u"موضوع‌های دستیار (پروفایل‌ها)");
  if (id == u"attrs") return pick(fa, u"What each answer is filed as", u"عنوان ثبت هر جواب");
  if (id == u"references")
    return pick(fa, u"Sources the assistant may cite",
                u"منبع‌هایی که دستیار می‌تواند نام ببرد");
  // Every id not matched above gets this name, so a new catalog file needs its own line or staff
  // will read it as the fixed texts.
  return pick(fa, u"Fixed texts for patients", u"متن‌های ثابت برای بیمار");
}

// ---- the stepper

SettingsStepper::SettingsStepper(int minimum, int maximum, std::function<QString(int)> label,
                                 std::function<void(int)> changed, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), label_(std::move(label)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // The stepper may not stand in the page yet, so the language is read from the parent when there
  // is one. The two button texts are fixed here; a change of language reaches them because the
  // page builds new steppers.
  const bool fa = AppDate::isFa(parent ? parent : this);
  // The handlers pass on a neighbouring value but leave value_ as it is, so the owner decides
  // whether the number moves by calling show(). They do not check the range either: show() keeps
  // it by disabling a button at its limit. Until the first show() both buttons are enabled and
  // value_ is 0, so the owner must call it before the control can be used.
  minus_ = new IconButton(
      AppIconKind::removeCircle, [this, changed] { changed(value_ - 1); }, pick(fa, u"Less", u"کمتر"));
  plus_ = new IconButton(
      AppIconKind::addCircle, [this, changed] { changed(value_ + 1); }, pick(fa, u"More", u"بیشتر"));
  text_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  text_->setAlignment(Qt::AlignCenter);
  text_->setMinimumWidth(72);
  row->addWidget(minus_);
  row->addWidget(text_);
  row->addWidget(plus_);
}

// Sets the number and the buttons, not the visibility. The name hides QWidget::show(), so a plain
// show() call on a SettingsStepper does not compile.
void SettingsStepper::show(int value, bool active) {
  value_ = value;
  text_->setText(label_(value));
  // With limits 1 and 4, a value of 4 leaves minus on and plus off. A value below the minimum,
  // such as 0, leaves only plus, so a press can only lead back towards the range. While active is
  // false both are off.
  minus_->setEnabled(active && value > minimum_);
  plus_->setEnabled(active && value < maximum_);
}

QString SettingsStepper::shownText() const { return text_->text(); }

// ---- the exit-code dialog

ExitCodeDialog::ExitCodeDialog(QWidget* context) : QDialog(context->window()) {
  setObjectName(QStringLiteral("exitCodeDialog"));
  applyDialogLook(this);
  followScreen(this, context);
  // The language comes from the calling widget, and the texts stay as chosen here for the life of
  // the dialog.
  const bool fa = AppDate::isFa(context);
  const QString title = pick(fa, u"Set the exit code", u"گذاشتن کد خروج");
  setWindowTitle(title);
  setMinimumWidth(420);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(10);
  col->addWidget(new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink));
  col->addWidget(settingsWrapped(
      pick(
          fa,
          u"Six digits that only staff know. It works offline on every device of the clinic; only "
          u"a scrambled form of it is stored.",
          u"شش رقمی که فقط کارکنان می‌دانند. روی همهٔ دستگاه‌های مطب و بدون شبکه کار می‌کند؛ فقط "
          u"شکل رمزشدهٔ آن ذخیره می‌شود."),
      &OrvaneText::body, &OrvaneColors::inkSoft));
  code_ = new QLineEdit;
  code_->setObjectName(QStringLiteral("exitCode:code"));
  code_->setPlaceholderText(pick(fa, u"New code", u"کد تازه"));
  repeat_ = new QLineEdit;
  repeat_->setObjectName(QStringLiteral("exitCode:repeat"));
  repeat_->setPlaceholderText(pick(fa, u"Type it again", u"دوباره بنویسید"));
  for (QLineEdit* field : {code_, repeat_}) {
    digitsField(field);
    col->addWidget(field);
  }
  connect(repeat_, &QLineEdit::returnPressed, this, &ExitCodeDialog::trySave);
  error_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  error_->setObjectName(QStringLiteral("exitCode:error"));
  error_->setWordWrap(true);
  error_->hide();
  col->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("exitCode:cancel"));
  buttons->addWidget(cancel);
  save_ = new PrimaryButton(pick(fa, u"Save", u"ذخیره"), [this] { trySave(); });
  save_->setObjectName(QStringLiteral("exitCode:save"));
  buttons->addWidget(save_);
  col->addLayout(buttons);
  code_->setFocus();
}

// Asks isHidden() and not isVisible(): a label inside a dialog that is not on screen is not
// visible, though its error has been set.
QString ExitCodeDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// The one place that sets answer_, just before accept(). A cancelled or closed dialog therefore
// leaves it empty, which setExitCode() reads as no change. On a problem the dialog stays open with
// both fields as typed.
void ExitCodeDialog::trySave() {
  const bool fa = AppDate::isFa(this);
  QString problem;
  // The length is checked first, so only one message shows at a time: 12345 typed twice gives the
  // six-digit message, while 123456 and 123465 give the mismatch.
  if (!isValidExitCode(code_->text())) problem = pick(fa, u"The code is six digits.", u"کد شش رقم است.");
  else if (latinDigits(code_->text()) != latinDigits(repeat_->text()))
    problem = pick(fa, u"The two codes don't match.", u"دو کد یکی نیستند.");
  if (!problem.isEmpty()) {
    error_->setText(problem);
    error_->show();
    return;
  }
  // Text set by code does not pass through the textEdited handler, so the digits are made ASCII
  // here too. The hash must come from the same characters whichever keyboard typed them.
  answer_ = latinDigits(code_->text());
  accept();
}

// ---- the page

InterviewSettingsPage::InterviewSettingsPage(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("InterviewSettingsPage"));
  // Without a config the page starts from the default InterviewSettings.
  if (s_.config) shown_ = s_.config->interview;
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  // Comes before loadCatalog(), whose result goes into the rules_ layout made here. The list is
  // empty at first and fills when the catalog is read.
  rebuild();
  QCoro::connect(loadCatalog(), this, [] {});
}

InterviewSettingsPage::~InterviewSettingsPage() = default;

QCoro::Task<> InterviewSettingsPage::loadCatalog() {
  if (!s_.loadCatalog) co_return;
  // The page can be destroyed during the await, and members must not be touched after that. The
  // pointer turns null in that case and the coroutine ends without storing anything.
  QPointer<InterviewSettingsPage> self(this);
  try {
    InterviewCatalog catalog = co_await s_.loadCatalog();
    if (!self) co_return;
    // Kept for the life of the page, so a rebuild after a language change fills the list again
    // without another load.
    catalog_ = std::make_shared<const InterviewCatalog>(std::move(catalog));
    fillRules();
  } catch (const std::exception& e) {
    // The heading stays without a list.
    AppLogger::failure(kInterviewSettingsPageTag, QStringLiteral("catalog unread"), e);
  }
}

void InterviewSettingsPage::changeEvent(QEvent* event) {
  // Texts are picked while the controls are built, so a new language needs new controls. shown_,
  // catalog_ and saving_ are members and survive the rebuild.
  if (event->type() == QEvent::LocaleChange) rebuild();
  QWidget::changeEvent(event);
}

// Replaces the whole content and ends with refresh(). If a save is running, saving_ is still true,
// so the new controls come up disabled until that save ends.
void InterviewSettingsPage::rebuild() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Pre-visit interview", u"مصاحبهٔ پیش از ویزیت"));
  // parts_ holds plain pointers into the old content, so it is emptied before that content is
  // given up. From here to the end each control is filed again under its name.
  parts_.clear();
  if (content_) content_->deleteLater();
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 680);
  content_ = scroller;
  outer_->addWidget(scroller);
  auto* c = new QVBoxLayout(column);
  c->setContentsMargins(0, 16, 0, 24);
  c->setSpacing(12);
  c->addWidget(settingsWrapped(
      pick(
          fa,
          u"Before a visit, the patient answers on a clinic device in patient mode; the dentist "
          u"reviews the answers and files them into the chart.",
          u"پیش از ویزیت، بیمار روی دستگاه مطب در حالت بیمار جواب می‌دهد؛ دندان‌پزشک جواب‌ها را "
          u"بازبینی و در پرونده ثبت می‌کند."),
      &OrvaneText::body, &OrvaneColors::inkSoft));

  // The exit code.
  {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // A holder of fixed size with its own layout: refresh() swaps the icon inside it when the code
    // is set, and the words beside it do not shift.
    auto* icon = new QWidget;
    icon->setObjectName(QStringLiteral("exitCode:icon"));
    icon->setFixedSize(24, 24);
    new QHBoxLayout(icon);
    icon->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->addWidget(
        new ThemedLabel(pick(fa, u"Staff exit code", u"کد خروج کارکنان"), &OrvaneText::bodyStrong, &OrvaneColors::ink));
    // Left empty here, as is the button's text below; both depend on whether a code is set, and
    // refresh() writes them.
    auto* state = settingsWrapped(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
    state->setObjectName(QStringLiteral("exitCode:state"));
    words->addWidget(state);
    row->addLayout(words, 1);
    auto* button = new OrvaneButton(OrvaneButton::Variant::tonal, QString(),
                                    [this] { QCoro::connect(setExitCode(), this, [] {}); });
    button->setObjectName(QStringLiteral("exitCode:button"));
    row->addWidget(button, 0, Qt::AlignVCenter);
    parts_.insert(QStringLiteral("exitCode:icon"), icon);
    parts_.insert(QStringLiteral("exitCode:state"), state);
    parts_.insert(QStringLiteral("exitCode:button"), button);
    c->addWidget(new AppCard(body));
  }

  // When a health form is out of date.
  {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new ThemedLabel(pick(fa, u"When a health form is out of date", u"کهنه شدن فرم سلامت"),
                                   &OrvaneText::bodyStrong, &OrvaneColors::ink));
    col->addWidget(settingsWrapped(
        pick(
            fa,
            u"Older than this, a returning patient fills the full form again instead of a quick "
            u"check.",
            u"اگر قدیمی‌تر از این باشد، بیمار قدیمی به‌جای تأیید کوتاه دوباره فرم کامل را پر "
            u"می‌کند."),
        &OrvaneText::small, &OrvaneColors::inkSoft));
    // The second function reads shown_ at the moment of the press. At 12 months, plus calls it
    // with 13 and save() gets a copy with staleMonths 13; the stepper still reads 12, disabled,
    // until the save has succeeded.
    auto* stepper = new SettingsStepper(
        1, 60, [fa](int n) { return settingsNumber(n, fa) + pick(fa, u" months", u" ماه"); },
        [this](int months) { QCoro::connect(save(shown_.copyWith({.staleMonths = months})), this, [] {}); }, body);
    stepper->setObjectName(QStringLiteral("staleMonths"));
    col->addWidget(stepper, 0, Qt::AlignLeading);
    parts_.insert(QStringLiteral("staleMonths"), stepper);
    c->addWidget(new AppCard(body));
  }

  // The interview.
  {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new ThemedLabel(pick(fa, u"Most pages per interview", u"بیشترین صفحه در هر مصاحبه"),
                                   &OrvaneText::bodyStrong, &OrvaneColors::ink));
    col->addWidget(settingsWrapped(
        pick(
            fa,
            u"Used by the AI interviewer. A ceiling, not a target. If patients often go to the "
            u"chair before the end, lower it.",
            u"برای مصاحبه‌گر هوشمند. سقف است، نه هدف. اگر بیماران زیاد پیش از پایان به صندلی "
            u"می‌روند، کمش کنید."),
        &OrvaneText::small, &OrvaneColors::inkSoft));
    // The steppers stand in one column just past the longest kind's name,
    // each read beside its own kind.
    auto* ceilings = new QGridLayout;
    ceilings->setHorizontalSpacing(24);
    ceilings->setColumnStretch(2, 1);
    col->addLayout(ceilings);
    int at = 0;
    for (const InterviewKind kind : kKinds) {
      ceilings->addWidget(new ThemedLabel(interviewKindName(kind, fa), &OrvaneText::body, &OrvaneColors::ink), at, 0);
      auto* stepper = new SettingsStepper(
          1, 4, [fa](int n) { return settingsNumber(n, fa); },
          [this, kind](int pages) {
            // The whole map is copied and one entry changed, so the ceilings of the other kinds
            // are saved along with the new one.
            QMap<InterviewKind, int> ceilings = shown_.maxPages;
            ceilings[kind] = pages;
            QCoro::connect(save(shown_.copyWith({.maxPages = ceilings})), this, [] {});
          },
          body);
      // refresh() builds the same string from the kind's number to find this stepper. If the two
      // spellings differ, the stepper is passed over and keeps its empty text.
      const QString name = QStringLiteral("pages:") + QString::number(int(kind));
      stepper->setObjectName(name);
      parts_.insert(name, stepper);
      ceilings->addWidget(stepper, at++, 1);
    }
    col->addWidget(dividerLine(Qt::Horizontal));
    // Captures by reference because it is called only while rebuild() runs. The handler inside
    // lives as long as its checkbox, so it copies next.
    const auto addSwitch = [&](const QString& name, const QString& title, const QString& subtitle,
                               std::function<InterviewSettings(bool)> next) {
      auto* box = new QCheckBox(title);
      box->setObjectName(name);
      // clicked comes from a person's press, while setChecked() emits only toggled. With toggled,
      // refresh() ticking a box would start a save of its own.
      connect(box, &QCheckBox::clicked, this, [this, next](bool on) { QCoro::connect(save(next(on)), this, [] {}); });
      col->addWidget(box, 0, Qt::AlignLeading);
      col->addWidget(settingsWrapped(subtitle, &OrvaneText::small, &OrvaneColors::inkMuted));
      parts_.insert(name, box);
    };
    // Asked at each rebuild. When the clinic does not allow the assistant, or the function is not
    // given, the switch is not made, and refresh() finds no such part and goes on.
    if (s_.assistantAllowed && s_.assistantAllowed())
      addSwitch(
          QStringLiteral("offerAssistant"),
          pick(fa, u"Offer the AI assistant after the form", u"پیشنهاد دستیار هوش مصنوعی پس از فرم"),
          pick(
              fa, u"Off: patients fill in the health form only — nothing about AI is shown.",
              u"خاموش: بیماران فقط فرم سلامت را پر می‌کنند و هیچ حرفی از هوش مصنوعی نمی‌بینند."),
          [this](bool on) { return shown_.copyWith({.offerAssistant = on}); });
    addSwitch(
        QStringLiteral("askUnrecorded"),
        pick(fa, u"Ask about visits nobody recorded",
             u"پرسیدن دربارهٔ ویزیت‌های ثبت‌نشده"),
        pick(
            fa,
            u"Once, the form asks the patient about past visits with nothing in the app. Turn it off if your "
            u"clinic keeps its records elsewhere.",
            u"فرم یک بار از بیمار دربارهٔ ویزیت‌هایی می‌پرسد که چیزی از آن‌ها در اپ نیست. اگر مطب پرونده‌اش را "
            u"جای دیگری نگه می‌دارد، خاموشش کنید."),
        [this](bool on) { return shown_.copyWith({.askUnrecorded = on}); });
    addSwitch(QStringLiteral("showPatientReport"),
              pick(fa, u"Show the patient a short report at the end", u"نشان دادن گزارش کوتاه به بیمار در پایان"),
              pick(fa, u"Used by the AI interviewer.", u"برای مصاحبه‌گر هوشمند."),
              [this](bool on) { return shown_.copyWith({.showPatientReport = on}); });
    c->addWidget(new AppCard(body));
  }

  // Which visits suggest an interview.
  {
    auto* row =
        new ListRow(pick(fa, u"Which visits suggest an interview: Appointment types",
                         u"کدام نوبت‌ها مصاحبه پیشنهاد می‌کنند: انواع نوبت"));
    row->setObjectName(QStringLiteral("appointmentTypes"));
    row->setTitleMaxLines(2);
    row->setTrailing(new ThemedIcon(AppIconKind::chevronRight, 18, &OrvaneColors::inkMuted));
    auto* card = new AppCard(row, {4, 4, 4, 4}, [this] {
      if (s_.open) s_.open(this, QStringLiteral("/admin/appointment-types"));
    });
    // The card is filed, not the row, since the card carries the press.
    parts_.insert(QStringLiteral("appointmentTypes"), card);
    c->addWidget(card);
  }

  // The catalog's medical rule files.
  c->addWidget(
      new ThemedLabel(pick(fa, u"Medical rules", u"قواعد پزشکی"), &OrvaneText::eyebrow, &OrvaneColors::inkMuted));
  auto* rules = new QWidget;
  rules->setObjectName(QStringLiteral("rules"));
  rules_ = new QVBoxLayout(rules);
  rules_->setContentsMargins(0, 0, 0, 0);
  c->addWidget(rules);
  parts_.insert(QStringLiteral("rules"), rules);
  // On a rebuild the catalog may already be loaded, and loadCatalog() runs only once, from the
  // constructor, so the new list has to be filled here.
  fillRules();

  auto* tablet = new OrvaneButton(
      OrvaneButton::Variant::outlined,
      pick(fa, u"Open the waiting-room check-in tablet", u"باز کردن تبلت پذیرش اتاق انتظار"),
      [this] {
        // Both conditions are checked at the press, so an exit code set since the page was built
        // counts at once.
        if (s_.open && patientModeMayStart(this, shown_.hasExitCode(), true))
          s_.open(this, QStringLiteral("/interview-check-in"));
      },
      AppIconKind::openInNew);
  tablet->setObjectName(QStringLiteral("checkInTablet"));
  parts_.insert(QStringLiteral("checkInTablet"), tablet);
  c->addWidget(tablet, 0, Qt::AlignLeading);
  c->addStretch(1);
  // Must come last: it looks up the controls filed above and gives them their values.
  refresh();
}

// Called from rebuild() and again when the catalog arrives, so it empties the layout first;
// otherwise the list would stand there twice.
void InterviewSettingsPage::fillRules() {
  if (!rules_) return;
  while (QLayoutItem* item = rules_->takeAt(0)) {
    // takeAt() hands over the layout item but not the widget in it, so each is deleted on its own.
    delete item->widget();
    delete item;
  }
  // Not loaded yet, or unreadable: the heading stands alone.
  if (!catalog_) return;
  const bool fa = AppDate::isFa(this);
  auto* list = new QWidget;
  auto* col = new QVBoxLayout(list);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  for (const CatalogFileInfo& file : catalog_->files) {
    const QString version = settingsNumber(int(file.version), fa);
    // Only signedOff counts as approved; every other status is worded as a draft. A file at
    // version 3 that is not signed off reads "Draft, version 3 — needs a dentist's approval" and
    // gets the edit icon in the warning colour.
    const bool approved = file.status == CatalogStatus::signedOff;
    const QString signer = file.signedBy.value_or(QString());
    const QString state =
        approved ? (fa ? QStringLiteral("تأیید ") + signer + QStringLiteral("، نسخهٔ ") + version
                       : QStringLiteral("Approved by ") + signer + QStringLiteral(" · version ") + version)
                 : (fa ? QStringLiteral("پیش‌نویس، نسخهٔ ") + version +
                             QStringLiteral("؛ تأیید دندان‌پزشک لازم است")
                       : QStringLiteral("Draft, version ") + version + QStringLiteral(" — needs a dentist's approval"));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("rule:") + file.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(new ThemedLabel(rulebookName(file.id, fa), &OrvaneText::body, &OrvaneColors::ink));
    words->addWidget(settingsWrapped(state, &OrvaneText::small, &OrvaneColors::inkMuted));
    line->addLayout(words, 1);
    line->addWidget(new ThemedIcon(approved ? AppIconKind::checkCircle : AppIconKind::edit, 20,
                                   approved ? &OrvaneColors::brand : &OrvaneColors::warn));
    col->addWidget(row);
  }
  rules_->addWidget(new AppCard(list, {4, 4, 4, 4}));
}

// Brings the controls in line with shown_ and saving_ without building the page again. It runs at
// both ends of a save: first to disable the controls, then to enable them with the values that now
// hold. Parts are looked up by name, and one that is not there is skipped.
void InterviewSettingsPage::refresh() {
  const bool fa = AppDate::isFa(this);
  const bool set = shown_.hasExitCode();
  if (auto* icon = parts_.value(QStringLiteral("exitCode:icon"))) {
    while (QLayoutItem* item = icon->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    icon->layout()->addWidget(set ? new ThemedIcon(AppIconKind::lockOutline, 24, &OrvaneColors::brand)
                                  : new ThemedIcon(AppIconKind::warningAmber, 24, &OrvaneColors::warn));
  }
  if (auto* state = qobject_cast<ThemedLabel*>(parts_.value(QStringLiteral("exitCode:state"))))
    state->setText(
        set ? pick(
                  fa, u"Set. Staff type it to take the device back from a patient.",
                  u"گذاشته شده. کارکنان با آن دستگاه را از بیمار پس می‌گیرند.")
            : pick(
                  fa, u"Not set — patient mode can't start until it is.",
                  u"گذاشته نشده؛ تا گذاشته نشود حالت بیمار شروع نمی‌شود."));
  if (auto* button = qobject_cast<OrvaneButton*>(parts_.value(QStringLiteral("exitCode:button")))) {
    button->setText(set ? pick(fa, u"Change", u"تغییر") : pick(fa, u"Set the exit code", u"گذاشتن کد خروج"));
    button->setEnabled(!saving_);
  }
  if (auto* stale = qobject_cast<SettingsStepper*>(parts_.value(QStringLiteral("staleMonths"))))
    stale->show(shown_.clampedStaleMonths(), !saving_);
  for (const InterviewKind kind : kKinds)
    if (auto* pages =
            qobject_cast<SettingsStepper*>(parts_.value(QStringLiteral("pages:") + QString::number(int(kind)))))
      pages->show(shown_.pagesFor(kind), !saving_);
  const auto tick = [this](const char* name, bool on) {
    if (auto* box = qobject_cast<QCheckBox*>(parts_.value(QString::fromLatin1(name)))) {
      // A click has already flipped the box by the time save() runs. This puts it back to the
      // value in shown_ while the save is under way, and it changes only if the save succeeds.
      box->setChecked(on);
      box->setEnabled(!saving_);
    }
  };
  tick("offerAssistant", shown_.offerAssistant);
  tick("askUnrecorded", shown_.askUnrecorded);
  tick("showPatientReport", shown_.showPatientReport);
}

// Takes the settings by value, since the coroutine still needs them after the caller has returned.
QCoro::Task<> InterviewSettingsPage::save(InterviewSettings settings) {
  // One save at a time: a call made while another is running is dropped, not queued. Without a
  // repository nothing is written and no notice is shown.
  if (saving_ || !s_.settings) co_return;
  QPointer<InterviewSettingsPage> self(this);
  saving_ = true;
  refresh();
  try {
    // The patch gets the current clinic settings and replaces only their interview part, so the
    // other clinic settings stay as they are. The interview part is replaced as a whole, which is
    // why callers start from a full copy of shown_ and not from defaults.
    const ClinicSettings saved =
        co_await patchClinicSettings(*s_.settings, s_.clinicId, [settings](ClinicSettings current) {
          current.interview = settings;
          return current;
        });
    if (s_.config && self) s_.config->apply(saved);
    if (self) {
      // Taken from the stored result and only on success. After a failure shown_ still holds the
      // old values, and the last refresh() puts the controls back to them.
      shown_ = saved.interview;
      showAppNotice(this, pick(AppDate::isFa(this), u"Saved", u"ذخیره شد"));
    }
  } catch (const std::exception& e) {
    AppLogger::failure(kInterviewSettingsPageTag, QStringLiteral("interview settings not saved"), e);
    if (self)
      showAppNotice(this, pick(AppDate::isFa(this),
                               u"Couldn't save — wait until this device has synced the clinic's settings, then try "
                               u"again.",
                               u"ذخیره نشد؛ صبر کنید تنظیمات مطب روی این دستگاه همگام شود و دوباره امتحان کنید."));
  }
  // Reached after success and failure alike, so the controls are enabled again either way.
  if (!self) co_return;
  saving_ = false;
  refresh();
}

QCoro::Task<> InterviewSettingsPage::setExitCode() {
  QPointer<InterviewSettingsPage> self(this);
  QPointer<ExitCodeDialog> dialog(new ExitCodeDialog(this));
  // The dialog's parent is the page's window, not the page, so destroying the page alone would not
  // take the dialog with it.
  closeWithPage(dialog, this);
  // open() returns at once; the wait is in dialogEnd(). Page and dialog can each be gone after it,
  // so both are checked.
  dialog->open();
  co_await dialogEnd(dialog);
  if (!self || !dialog) co_return;
  // Copied out before the dialog is given up for deletion. It is empty unless trySave() accepted a
  // code, and then the clinic's present code stays.
  const std::optional<QString> code = dialog->answer();
  dialog->deleteLater();
  if (!code) co_return;
  // Only the hash goes into the settings; the typed digits stay in this coroutine.
  const QString hash = co_await hashExitCode(*code);
  if (!self) co_return;
  // The copy is made after the waits, so a setting that changed while the dialog was open is kept
  // and not overwritten with an older value.
  co_await save(shown_.copyWith({.exitCodeHash = hash}));
}

}  // namespace qiv
