/*
 * Lets staff start, send, continue, end or restart a visit's interview from a modal sheet, and
 * shows the patient link once it is made. showInterviewStartSheet first has a plan prepared; build
 * then creates only the parts that plan calls for, retranslate writes their texts and refresh sets
 * whatever moves with the choices and with busy_. The choices are kept in the sheet and handed to
 * the services when an action runs. Actions that leave the sheet emit closeRequested first and go
 * on with the opener, so what they need afterwards is copied beforehand. The coroutines check a
 * QPointer after a wait before touching the sheet again.
 */
#include "presentation/features/interview/interview_start_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/interview/patient_link_client.h"
#include "l10n/app_localizations.h"
#include "presentation/features/interview/patient_mode_start.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

const QString kSheetTag = QStringLiteral("Interview");
// Fixes the order of the segments. build creates them and retranslate labels them by index from
// this same array, so a kind added here reaches both.
constexpr InterviewKind kKinds[] = {InterviewKind::newProblem, InterviewKind::continuation, InterviewKind::followUp,
                                    InterviewKind::recall};

// The class every has no text of its own and gives an empty string; retranslate filters it out
// before joining, or the list would hold an empty item.
QString classText(bool fa, ProcedureClass c) {
  switch (c) {
    case ProcedureClass::anesthesia: return pick(fa, u"Local anaesthetic", u"بی‌حسی موضعی");
    case ProcedureClass::prescription: return pick(fa, u"Prescription", u"نسخه");
    case ProcedureClass::radiograph: return pick(fa, u"X-ray", u"رادیوگرافی");
    case ProcedureClass::invasive: return pick(fa, u"Surgery or extraction", u"جراحی یا کشیدن");
    case ProcedureClass::sedation: return pick(fa, u"Sedation", u"آرام‌بخش");
    case ProcedureClass::every: break;
  }
  return {};
}

// A blocker without a case here gives an empty text, and its box would stand on the sheet without
// words.
QString blockerText(bool fa, InterviewBlocker blocker) {
  switch (blocker) {
    case InterviewBlocker::noExitCode: return noExitCodeText(fa);
    case InterviewBlocker::unsignedRulebook:
      return pick(
          fa,
          u"The interview's medical rules are still drafts. They must be approved by a dentist before this "
          u"version can use them.",
          u"قواعد پزشکی مصاحبه هنوز پیش‌نویس‌اند و پیش از استفاده در این نسخه باید دندان‌پزشک تأییدشان کند.");
  }
  return {};
}

QString couldNotStart(bool fa) {
  return pick(fa, u"The interview couldn't start. Try again.", u"مصاحبه شروع نشد. دوباره امتحان کنید.");
}

// The label has no text and no parent yet: the caller puts it in a layout, which settles who owns
// it, and the words are set later so that a language change can set them again.
ThemedLabel* wrappedLabel(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* label = new ThemedLabel(QString(), role, color);
  label->setWordWrap(true);
  return label;
}

// A QPointer turns null when its widget is destroyed, so the two accessors at the end return null
// rather than a stale address. Each new sheet or dialog takes the place of the one noted before.
QPointer<InterviewStartSheet> gOpenSheet;
QPointer<QDialog> gOpenLinkDialog;

}  // namespace

// A box on the sunken surface (tinted with the error colour for a blocker):
// an icon at the start, a title and, when given, a detail under it.
class StartSheetFact : public QWidget {
 public:
  StartSheetFact(AppIconKind icon, bool blocker, QWidget* parent = nullptr) : QWidget(parent), blocker_(blocker) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new ThemedIcon(icon, 22, blocker ? &OrvaneColors::danger : &OrvaneColors::brand), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = wrappedLabel(blocker ? &OrvaneText::body : &OrvaneText::bodyStrong,
                          blocker ? &OrvaneColors::dangerDeep : &OrvaneColors::ink);
    detail_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    // Stays empty, and takes no widget, until addTrailing puts one in; the blocker box uses it for
    // the set-up button.
    trailing_ = new QHBoxLayout;
    row->addLayout(trailing_);
  }
  void set(const QString& title, const QString& detail = {}) {
    title_->setText(title);
    detail_->setText(detail);
    // An empty detail is hidden rather than left blank, so it takes no height and no spacing under
    // the title.
    detail_->setVisible(!detail.isEmpty());
  }
  QString title() const { return title_->text(); }
  // isVisibleTo asks whether the label would show if this box did, so the answer is right even
  // before the sheet is on screen, when isVisible would still be false.
  QString detail() const { return detail_->isVisibleTo(this) ? detail_->text() : QString(); }
  void addTrailing(QWidget* w) { trailing_->addWidget(w, 0, Qt::AlignVCenter); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(blocker_ ? withAlphaF(c.danger, 0.08) : c.surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }

 private:
  bool blocker_;
  ThemedLabel* title_;
  ThemedLabel* detail_;
  QHBoxLayout* trailing_;
};

// Turns the error's code into a sentence staff can act on. For no_contact the channel decides what
// is missing: "email" asks for an address, and any other channel asks for a mobile number. Being
// offline and timing out read the same, and an unknown code gets the general text.
QString patientLinkErrorText(const AppLocalizations& t, const PatientLinkException& error) {
  const bool fa = t.isPersian();
  if (error.code() == u"no_contact") {
    if (error.channel() == u"email")
      return pick(fa, u"There is no email on the patient's file. Add one, then send the link.",
                  u"در پروندهٔ بیمار ایمیل نیست. یکی ثبت کنید و بعد لینک را بفرستید.");
    return pick(fa, u"There is no mobile number on the patient's file. Add one, then send the link.",
                u"در پروندهٔ بیمار شمارهٔ موبایل نیست. یکی ثبت کنید و بعد لینک را بفرستید.");
  }
  if (error.code() == u"offline" || error.code() == u"timeout")
    return pick(fa, u"No connection. Sending the link needs the internet.",
                u"اتصال نیست. فرستادن لینک به اینترنت نیاز دارد.");
  return pick(fa, u"The link could not be made. Try again.", u"لینک ساخته نشد. دوباره امتحان کنید.");
}

// The initialisers after the first two read plan_ and s_ because the parameters have been moved
// from; this needs both members to be declared ahead of those that read them. The right to write
// the patient's records is asked for once, here, and a callback that is not set counts as no.
InterviewStartSheet::InterviewStartSheet(InterviewStartPlan plan, InterviewStartSheetServices services, QWidget* opener,
                                         QWidget* parent)
    : QWidget(parent),
      plan_(std::move(plan)),
      s_(std::move(services)),
      opener_(opener),
      kind_(plan_.kind),
      fa_(plan_.fa),
      noAi_(plan_.patient.noAiAssistant),
      mayWritePatient_(s_.mayWritePatient && s_.mayWritePatient()) {
  setObjectName(QStringLiteral("startSheet"));
  gOpenSheet = this;
  build();
  retranslate();
  refresh();
}

// The name is both the widget's object name and its key in parts_, through which retranslate finds
// the blocker boxes again.
void InterviewStartSheet::add(QWidget* part, const QString& name) {
  part->setObjectName(name);
  parts_.insert(name, part);
}

// Runs once, from the constructor, and leaves most texts empty for retranslate. Parts such as the
// set-up button, the mode box or the assistant's box are created only when the plan or a service
// asks for them, so code that uses them later tests the pointer first.
void InterviewStartSheet::build() {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 4, 24, 16);
  column_->setSpacing(12);

  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 4);
  headerColumn->setSpacing(2);
  title_ = wrappedLabel(&OrvaneText::title, &OrvaneColors::ink);
  name_ = wrappedLabel(&OrvaneText::body, &OrvaneColors::inkSoft);
  name_->setText(isolatedText(plan_.patient.firstName + u' ' + plan_.patient.lastName));
  add(name_, QStringLiteral("startSheet:name"));
  headerColumn->addWidget(title_);
  headerColumn->addWidget(name_);
  column_->addWidget(header);
  pinInSheet(header, SheetPart::header);

  for (const InterviewBlocker blocker : plan_.blockers) {
    auto* box = new StartSheetFact(AppIconKind::cancelCircle, true);
    add(box, QStringLiteral("startSheet:blocker:") + code(blocker));
    if (blocker == InterviewBlocker::noExitCode && s_.maySetUp && s_.maySetUp()) {
      setUp_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
        // Emitting closeRequested may take down the sheet, and with it the button that holds this
        // lambda. The opener and the callback are therefore copied to locals first, and nothing
        // after the signal goes through this.
        QPointer<QWidget> opener = opener_;
        const auto open = s_.openSettings;
        Q_EMIT closeRequested();
        if (opener && opener->isVisible() && open) open(opener);
      });
      add(setUp_, QStringLiteral("startSheet:setUp"));
      box->addTrailing(setUp_);
    }
    column_->addWidget(box);
  }

  // With auto_ the dentist has said nothing about this interview, so there is no box to show.
  if (plan_.nextMode != NextInterviewMode::auto_) {
    mode_ = new StartSheetFact(plan_.nextMode == NextInterviewMode::off ? AppIconKind::personOff : AppIconKind::badge,
                               false);
    add(mode_, QStringLiteral("startSheet:mode"));
    column_->addWidget(mode_);
  }

  kindLabel_ = wrappedLabel(&OrvaneText::blockLabel, &OrvaneColors::inkMuted);
  column_->addWidget(kindLabel_);
  QList<SegmentedChoice::Segment> segments;
  // The kind travels as an int inside the QVariant, and the handler below turns it back; the label
  // stays empty until retranslate.
  for (const InterviewKind k : kKinds) segments.append({QVariant(int(k)), QString(), std::nullopt, std::nullopt});
  kinds_ = new SegmentedChoice(segments);
  add(kinds_, QStringLiteral("startSheet:kind"));
  kinds_->setValue(int(kind_));
  // kind_ is stored before refresh runs, because the base-form box is worked out from it.
  connect(kinds_, &SegmentedChoice::chosen, this, [this](const QVariant& v) {
    kind_ = InterviewKind(v.toInt());
    kinds_->setValue(v);
    refresh();
  });
  column_->addWidget(kinds_, 0, Qt::AlignLeading);

  languageLabel_ = wrappedLabel(&OrvaneText::blockLabel, &OrvaneColors::inkMuted);
  column_->addWidget(languageLabel_);
  language_ = new LanguageToggle(fa_, [this](bool persian) {
    // start and sendLink read fa_ again after waiting for keepLanguage. A switch let through in
    // between could save one language on the file and start the interview in the other.
    if (busy_) return;
    fa_ = persian;
    refresh();
  });
  add(language_, QStringLiteral("startSheet:language"));
  column_->addWidget(language_, 0, Qt::AlignLeading);
  keptNote_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
  add(keptNote_, QStringLiteral("startSheet:languageKept"));
  column_->addWidget(keptNote_);

  baseForm_ = new StartSheetFact(AppIconKind::factCheck, false);
  add(baseForm_, QStringLiteral("startSheet:baseForm"));
  column_->addWidget(baseForm_);
  // A single class gets no box. With every and radiograph the box appears and names only the
  // X-ray, since retranslate drops every from the list.
  if (plan_.classes.size() > 1) {
    safety_ = new StartSheetFact(AppIconKind::healthSafety, false);
    add(safety_, QStringLiteral("startSheet:safety"));
    column_->addWidget(safety_);
  }

  staff_ = new QCheckBox;
  add(staff_, QStringLiteral("startSheet:staffFills"));
  // No refresh is needed: nothing else on the sheet depends on this choice, which is read when
  // start or sendLink creates an interview.
  connect(staff_, &QCheckBox::toggled, this, [this](bool on) { staffFills_ = on; });
  column_->addWidget(staff_, 0, Qt::AlignLeading);
  staffNote_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
  column_->addWidget(staffNote_);
  // The box needs all three: a callback that is set, its consent, and a plan whose settings offer
  // the assistant at all. Otherwise assistant_ and its note are not created.
  if (s_.assistantAllowed && s_.assistantAllowed() && plan_.settings.offerAssistant) {
    assistant_ = new QCheckBox;
    add(assistant_, QStringLiteral("startSheet:noAi"));
    assistant_->setChecked(noAi_);
    // Listens to clicked, not toggled: refresh calls setChecked, which emits toggled but not
    // clicked. With toggled, putting the box back after a failed save would start another save.
    connect(assistant_, &QCheckBox::clicked, this,
            [this](bool on) { startDetached(setNoAi(on), kSheetTag, QStringLiteral("no AI assistant")); });
    column_->addWidget(assistant_, 0, Qt::AlignLeading);
    assistantNote_ = wrappedLabel(&OrvaneText::small, &OrvaneColors::inkMuted);
    column_->addWidget(assistantNote_);
  }

  // The visit may have an interview that is no longer in progress. Such a one still gets the box
  // about an existing interview below, but only an open one changes which actions are offered.
  const std::optional<Interview> open = plan_.open();
  if (plan_.interview) {
    existing_ = new StartSheetFact(open ? AppIconKind::refresh : AppIconKind::repeat, false);
    add(existing_, QStringLiteral("startSheet:existing"));
    column_->addWidget(existing_);
  }

  column_->addStretch(1);
  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("startSheet:actions"));
  auto* actionColumn = new QVBoxLayout(actions);
  actionColumn->setContentsMargins(0, 8, 0, 0);
  actionColumn->setSpacing(8);
  // Button callbacks return nothing and cannot wait, so the coroutine is handed to startDetached
  // along with a name for what it does.
  const auto run = [](QCoro::Task<> task, const char* what) {
    startDetached(std::move(task), kSheetTag, QString::fromLatin1(what));
  };
  auto* secondary = new QHBoxLayout;
  secondary->setSpacing(8);
  // Takes the pointer by reference so that it fills the member itself. It also holds build's
  // locals by reference and must not be kept beyond build; the actions passed in are kept by their
  // buttons and so capture by value.
  const auto outlined = [&](OrvaneButton*& button, const QString& name, std::function<void()> action,
                            std::optional<AppIconKind> icon = std::nullopt) {
    button = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), std::move(action), icon);
    add(button, name);
    secondary->addWidget(button);
  };
  // The set of buttons is settled here for the sheet's whole life: start and link without an open
  // interview; continue, end and restart with one, plus resend when that interview went out as a
  // link.
  if (!open) {
    // Whether there is something to replace is read at the click, not while building: a link
    // attempt that failed may have put an interview into plan_ since then, and start must then
    // replace it.
    startButton_ = new OrvaneButton(
        OrvaneButton::Variant::filled, QString(), [this, run] { run(start(plan_.interview.has_value()), "start"); },
        AppIconKind::smartphone);
    add(startButton_, QStringLiteral("startSheet:start"));
    actionColumn->addWidget(startButton_);
    outlined(
        linkButton_, QStringLiteral("startSheet:link"), [this, run] { run(sendLink(), "send the link"); },
        AppIconKind::send);
  } else {
    continueButton_ = new OrvaneButton(
        OrvaneButton::Variant::filled, QString(), [this] { continueOpen(); }, AppIconKind::smartphone);
    add(continueButton_, QStringLiteral("startSheet:continue"));
    actionColumn->addWidget(continueButton_);
    outlined(endButton_, QStringLiteral("startSheet:end"), [this, run] { run(endOpen(), "end now"); });
    outlined(restartButton_, QStringLiteral("startSheet:restart"), [this, run] { run(start(true), "start again"); });
    if (open->channel == InterviewChannel::link)
      outlined(
          resendButton_, QStringLiteral("startSheet:resend"), [this, run] { run(sendLink(), "send again"); },
          AppIconKind::send);
  }
  secondary->addStretch(1);
  actionColumn->addLayout(secondary);
  column_->addWidget(actions);
  pinInSheet(actions, SheetPart::footer);
}

// Writes the texts anew each time, so it serves the first filling as well as a change of language.
// It follows the interface's language, not fa_, which is the patient's: an English sheet can start
// a Persian interview. It ends with refresh because the base-form box holds translated text too.
void InterviewStartSheet::retranslate() {
  const bool fa = AppDate::isFa(this);
  // A name in the other script still starts where the interface reads from.
  name_->setAlignment(Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft));
  title_->setText(pick(fa, u"Pre-visit interview", u"مصاحبهٔ پیش از ویزیت"));
  for (const InterviewBlocker blocker : plan_.blockers) {
    // A member who cannot set the code learns who can.
    const bool who = blocker == InterviewBlocker::noExitCode && !setUp_;
    // The cast relies on build having stored a StartSheetFact under this very key for each
    // blocker, so the key must be put together the same way in both places.
    static_cast<StartSheetFact*>(parts_.value(QStringLiteral("startSheet:blocker:") + code(blocker)))
        ->set(blockerText(fa, blocker) + (who ? u' ' + whoSetsExitCodeText(fa) : QString()));
  }
  if (setUp_) setUp_->setText(pick(fa, u"Set up", u"تنظیم"));
  if (mode_) {
    const QString title =
        plan_.nextMode == NextInterviewMode::off
            ? pick(fa, u"The dentist said this interview is not needed",
                   u"دندان‌پزشک گفته لازم نیست")
            : pick(fa, u"The dentist asked for this interview", u"دندان‌پزشک خواسته");
    // Without a date the detail is empty, and set then hides its line.
    mode_->set(title, plan_.modeSetAt ? pick(fa, u"From the visit wrap-up of ", u"از جمع‌بندی ویزیت ") +
                                            AppDate::formatAt(this, *plan_.modeSetAt)
                                      : QString());
  }
  kindLabel_->setText(pick(fa, u"Kind of visit", u"نوع ویزیت"));
  const AppLocalizations& t = AppLocalizations::of(this);
  for (int i = 0; i < kinds_->count(); ++i) kinds_->segment(i)->setText(interviewKindLabel(t, kKinds[i]));
  languageLabel_->setText(pick(fa, u"The patient's language", u"زبان بیمار"));
  keptNote_->setText(pick(
      fa, u"Kept on the patient's file, for their messages and later forms too",
      u"در پروندهٔ بیمار هم می‌ماند، برای پیام‌ها و فرم‌های بعدی‌اش"));
  if (safety_) {
    QStringList labels;
    for (const ProcedureClass c : plan_.classes)
      if (c != ProcedureClass::every) labels.append(classText(fa, c));
    safety_->set(pick(fa, u"Safety questions for today's treatment",
                      u"پرسش‌های ایمنی برای درمان امروز"),
                 labels.join(listSeparator(fa)));
  }
  staff_->setText(
      pick(fa, u"Staff fill it in for the patient", u"کارمند برای بیمار پر می‌کند"));
  staffNote_->setText(pick(
      fa, u"For a patient who can't read or tap: you read the questions out and tap the answers.",
      u"برای بیماری که نمی‌تواند بخواند یا بزند: سؤال‌ها را بخوانید و جواب‌ها را بزنید."));
  if (assistant_) {
    assistant_->setText(pick(fa, u"No AI assistant for this patient", u"بدون دستیار هوش مصنوعی برای این بیمار"));
    assistantNote_->setText(pick(
        fa, u"Kept on the patient's file: the form is never followed by the assistant's offer.",
        u"روی پروندهٔ بیمار می‌ماند: پس از فرم، دستیار پیشنهاد نمی‌شود."));
  }
  if (existing_) {
    // Urgency is tested before whether the interview is open, so an urgent one gets the urgent
    // wording in both cases, and open() below only adds what can be done with it. Emergency reads
    // as "now"; any other tier but none reads as "today".
    if (plan_.interview && plan_.interview->urgency != UrgencyTier::none) {
      // Its answers called for the dentist: a new one never stands in its place unsaid.
      const QString title =
          (plan_.interview->urgency == UrgencyTier::emergency
               ? pick(fa, u"This visit's interview calls for the dentist now (",
                      u"مصاحبهٔ این ویزیت همین حالا دکتر را لازم دارد (")
               : pick(
                     fa, u"This visit's interview asks for the patient to be seen today (",
                     u"مصاحبهٔ این ویزیت می‌گوید بیمار همین امروز دیده شود (")) +
          AppDate::formatAt(this, plan_.interview->startedAt) + u')';
      const QString replaces = pick(
          fa,
          u"A new one replaces it on the pre-visit report; its urgent answers stay on file, and its alert stays "
          u"open until the dentist has seen the patient.",
          u"مصاحبهٔ تازه در گزارش پیش از ویزیت جای آن را می‌گیرد؛ جواب‌های فوری‌اش در پرونده می‌ماند و هشدارش تا "
          u"وقتی دکتر بیمار را ببیند باز می‌ماند.");
      existing_->set(title, plan_.open() ? pick(fa,
                                                u"Tell the dentist first. Continue it, end it now, or close it "
                                                u"and start again. ",
                                                u"اول به دکتر بگویید. ادامه دهید، همین حالا تمامش کنید، یا "
                                                u"ببندید و دوباره شروع کنید. ") +
                                               replaces
                                         : pick(fa, u"Tell the dentist first. ", u"اول به دکتر بگویید. ") + replaces);
    } else if (plan_.open())
      existing_->set(
          pick(fa, u"This visit already has an interview in progress",
               u"این نوبت یک مصاحبهٔ نیمه‌کاره دارد"),
          pick(
              fa,
              u"Continue where it stopped, end it now and build its report, or close it and start again (the old "
              u"one stays on record).",
              u"از همان‌جا ادامه دهید، همین حالا تمامش کنید تا گزارشش ساخته شود، یا ببندید و دوباره شروع کنید "
              u"(قبلی در پرونده می‌ماند)."));
    else
      existing_->set(
          pick(fa, u"This visit has an interview (", u"این ویزیت یک مصاحبه دارد (") +
              AppDate::formatAt(this, plan_.interview->startedAt) + u')',
          pick(
              fa,
              u"A new one takes its place and the pre-visit report is built afresh; the old one stays "
              u"on file.",
              u"مصاحبهٔ تازه جای آن را می‌گیرد و گزارش پیش از ویزیت از نو ساخته می‌شود؛ قبلی در پرونده "
              u"می‌ماند."));
  }
  if (startButton_) startButton_->setText(pick(fa, u"Start and hand the device over", u"شروع و دادن دستگاه به بیمار"));
  if (linkButton_) linkButton_->setText(pick(fa, u"Send to the patient's phone", u"ارسال به گوشی بیمار"));
  if (continueButton_) continueButton_->setText(pick(fa, u"Continue and hand over", u"ادامه و دادن دستگاه"));
  if (endButton_) endButton_->setText(pick(fa, u"End and build the report", u"پایان و ساخت گزارش"));
  if (restartButton_) restartButton_->setText(pick(fa, u"Close it and start again", u"بستن و شروع دوباره"));
  if (resendButton_) resendButton_->setText(pick(fa, u"Send the link again", u"ارسال دوبارهٔ لینک"));
  refresh();
}

// The date of signing goes before that of creation: a form created on the 1st and signed on the
// 3rd shows the 3rd, and an unsigned one shows the 1st. No form on file means no date, and the
// line then says that the patient starts with the full form.
QString InterviewStartSheet::baseLine(bool fa) const {
  std::optional<DateTime> on;
  if (plan_.intake) on = plan_.intake->signedAt ? plan_.intake->signedAt : std::optional(plan_.intake->createdAt);
  if (!on)
    return pick(
        fa, u"No health form on file yet — the patient starts with the full form.",
        u"هنوز فرم سلامتی در پرونده نیست؛ بیمار با فرم کامل شروع می‌کند.");
  const QString date = AppDate::formatAt(this, *on);
  return fa ? QStringLiteral("فرم سلامت آخرین بار ") + date + QStringLiteral(" تأیید شده")
            : QStringLiteral("Health form last confirmed ") + date;
}

// Brings the changing parts in line with kind_, fa_, noAi_ and busy_. It sets each value outright
// and toggles none, so it can run as often as needed; whoever changes one of those fields calls it
// afterwards.
void InterviewStartSheet::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // The note shows only while the chosen language differs from the one in the plan and the member
  // may write the file, since keepLanguage saves nothing otherwise.
  keptNote_->setVisible(mayWritePatient_ && fa_ != plan_.fa);
  const DateTime now = s_.now ? s_.now() : DateTime::now();
  // The base mode depends on the kind and on the time, so it is asked for again at each refresh
  // instead of being kept from the start.
  baseForm_->set(baseModeLabel(t, plan_.modeFor(kind_, now)), baseLine(t.isPersian()));
  language_->setPersian(fa_);
  language_->setEnabled(!busy_);
  if (assistant_) {
    assistant_->setChecked(noAi_);
    assistant_->setEnabled(!busy_);
  }
  // Its spinner first: setting it sets the button's enabled state again.
  if (startButton_) startButton_->setBusy(busy_);
  const bool may = !busy_ && plan_.canStart();
  // Which of these exist was settled in build, so the missing ones are skipped.
  for (OrvaneButton* b : {startButton_, continueButton_, restartButton_})
    if (b) b->setEnabled(may);
  // The staff exit code guards the kiosk only: a phone link needs none.
  const bool mayLink = !busy_ && std::all_of(plan_.blockers.begin(), plan_.blockers.end(),
                                             [](InterviewBlocker b) { return b == InterviewBlocker::noExitCode; });
  // all_of holds for an empty list, so no blockers let the link through, and so does noExitCode
  // alone; noExitCode together with unsignedRulebook stops it.
  for (OrvaneButton* b : {linkButton_, resendButton_})
    if (b) b->setEnabled(mayLink);
  // Ending what was begun stands even with a blocker.
  if (endButton_) endButton_->setEnabled(!busy_);
}

// The wrapped texts make the height depend on the width. The fixed width set by
// showInterviewStartSheet is also the minimum width, so with 640 the height is measured at 640;
// the plain hint could pair a height with another width. Without a layout that works this way, the
// plain hint stands.
QSize InterviewStartSheet::sizeHint() const {
  const QSize hint = QWidget::sizeHint();
  const int width = minimumWidth() > 0 ? minimumWidth() : hint.width();
  if (!layout() || !layout()->hasHeightForWidth()) return hint;
  return {width, layout()->totalHeightForWidth(width)};
}

// busy_ keeps start and sendLink from running twice or side by side: each sets it before its first
// wait and returns at once when it is already set. Success leaves it set because the sheet is
// closing; the failure paths clear it so that staff can try again.
void InterviewStartSheet::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

// Gives null when the opening page is gone or hidden; the callers then close the sheet and open
// nothing after it.
QWidget* InterviewStartSheet::shownOpener() const { return opener_ && opener_->isVisible() ? opener_.data() : nullptr; }

void InterviewStartSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retranslate();
}

// Only a visible GlassSheet with this widget as its content is placed again. Anywhere else the
// request ends with what QWidget does.
bool InterviewStartSheet::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Texts wrapped anew (another language, another look) change the sheet's
  // height: it takes the new one, up to its window.
  if (event->type() == QEvent::LayoutRequest)
    if (auto* sheet = qobject_cast<GlassSheet*>(window()); sheet && sheet->isVisible() && sheet->content() == this) {
      // The scroll area is told that its size has changed before the sheet is placed, so that the
      // placing does not go by the former height.
      if (QWidget* body = sheet->bodyScroll()) body->updateGeometry();
      sheet->place();
    }
  return handled;
}

// Saves the patient's language only when it differs from the plan's. A failure is logged and goes
// no further, so it never keeps the interview from starting. plan_.fa stays as it was, and a
// second try after a failed start therefore saves the language again.
QCoro::Task<> InterviewStartSheet::keepLanguage() {
  if (fa_ == plan_.fa || !mayWritePatient_ || !s_.rememberLanguage) co_return;
  try {
    co_await s_.rememberLanguage(plan_.patient.id, fa_);
  } catch (...) {
    AppLogger::failure(kSheetTag, QStringLiteral("patient language not kept"), std::current_exception());
  }
}

// Creates an interview for this device and hands over to patient mode. replace is true when an
// earlier interview of the visit is to give way, as with the restart button.
QCoro::Task<> InterviewStartSheet::start(bool replace) {
  if (busy_) co_return;
  QPointer<InterviewStartSheet> self(this);
  setBusy(true);
  const bool fa = AppDate::isFa(this);
  try {
    co_await keepLanguage();
    // A sheet closed during the wait ends the attempt here, before an interview has been created.
    if (!self) co_return;
    const Interview started = co_await s_.start(plan_, fa_, kind_, replace, InterviewChannel::device,
                                                staffFills_ ? RecordedVia::staffForPatient : RecordedVia::patient);
    // From here on the interview exists. If the sheet was closed meanwhile, patient mode is not
    // opened on top of whatever the member went on to.
    if (!self) co_return;
    QWidget* opener = shownOpener();
    const auto open = s_.openPatientMode;
    Q_EMIT closeRequested();
    if (opener && open) open(opener, started.id);
  } catch (...) {
    // Logged before the check on self, so the failure is recorded even when nobody is left to be
    // told.
    AppLogger::failure(kSheetTag, QStringLiteral("interview not started"), std::current_exception());
    if (!self) co_return;
    setBusy(false);
    showAppNotice(this, couldNotStart(fa));
  }
}

// Goes through fixed steps: keep the language, settle which interview the link is for, flush it,
// have the link made, close the sheet and show the link. A failure at any step before closing
// leaves the sheet open with a notice.
QCoro::Task<> InterviewStartSheet::sendLink() {
  if (busy_) co_return;
  QPointer<InterviewStartSheet> self(this);
  setBusy(true);
  const AppLocalizations& t = AppLocalizations::of(this);
  // A copy taken at the click, so the decision below is not affected when plan_.interview is
  // written later on.
  const std::optional<Interview> open = plan_.open();
  try {
    co_await keepLanguage();
    if (!self) co_return;
    Interview interview;
    // Only an open link interview in the chosen language is sent again. With one open in Persian,
    // choosing Persian reuses it and choosing English creates a new one; an interview open on the
    // device is replaced as well.
    if (open && open->channel == InterviewChannel::link && !plan_.openInOtherLanguage(fa_)) {
      interview = *open;
    } else {
      interview = co_await s_.start(plan_, fa_, kind_, plan_.interview.has_value(), InterviewChannel::link,
                                    staffFills_ ? RecordedVia::staffForPatient : RecordedVia::patient);
      if (!self) co_return;
      // A retry after a failed send reuses this one (or replaces it in the
      // other language) instead of leaving another open interview behind.
      plan_.interview = interview;
      // The new interview has no answers yet, so what the plan knew about the former one no longer
      // holds.
      plan_.answered = false;
    }
    // The link is asked for only after flush has reported success. A false is thrown as an
    // "offline" error, so it ends in the same handler as the link client's own errors and gives
    // the no-connection text.
    if (!co_await s_.flush(interview.id)) throw PatientLinkException(QStringLiteral("offline"));
    if (!self) co_return;
    const PatientLink link = co_await s_.issueLink(interview.id);
    if (!self) co_return;
    // Held as a QPointer and tested after closeRequested, because the page may go while the sheet
    // closes. The dialog belongs to the opener's window, not to the sheet that is leaving.
    QPointer<QWidget> opener = shownOpener();
    Q_EMIT closeRequested();
    if (opener) co_await showPatientLinkDialog(opener, link);
  } catch (const PatientLinkException& e) {
    // The code tells staff what to do next, which the general handler below cannot. Clearing busy_
    // allows another try, and that one finds any interview already created in plan_.
    AppLogger::info(kSheetTag, QStringLiteral("link not made: ") + e.code());
    if (!self) co_return;
    setBusy(false);
    showAppNotice(this, patientLinkErrorText(t, e));
  } catch (...) {
    AppLogger::failure(kSheetTag, QStringLiteral("link interview not started"), std::current_exception());
    if (!self) co_return;
    setBusy(false);
    showAppNotice(this, couldNotStart(t.isPersian()));
  }
}

// Asks first, then ends the open interview. The copy taken before the question makes sure that the
// interview ended is the one that was asked about.
QCoro::Task<> InterviewStartSheet::endOpen() {
  const std::optional<Interview> open = plan_.open();
  if (busy_ || !open) co_return;
  QPointer<InterviewStartSheet> self(this);
  const bool fa = AppDate::isFa(this);
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("startSheet:endQuestion"), pick(fa, u"End and build the report", u"پایان و ساخت گزارش"),
      pick(fa, u"The patient may still be answering on the tablet. End the interview now and build its report?",
           u"ممکن است بیمار هنوز روی تبلت جواب بدهد. مصاحبه همین حالا تمام شود و گزارشش ساخته شود؟"),
      {{pick(fa, u"Cancel", u"انصراف"), QStringLiteral("startSheet:endCancel")},
       {pick(fa, u"End and build the report", u"پایان و ساخت گزارش"), QStringLiteral("startSheet:endYes")}});
  // The answer is the index of the button: 0 cancels and 1 ends. A question closed without an
  // answer holds no value, which also differs from 1, so nothing is ended.
  if (!self || answer != 1) co_return;
  setBusy(true);
  try {
    co_await s_.endNow(open->id);
    if (!self) co_return;
    // The sheet is about to go, so the confirmation is shown on the page that opened it, if that
    // is still visible.
    QWidget* opener = shownOpener();
    Q_EMIT closeRequested();
    if (opener)
      showAppNotice(
          opener,
          pick(
              fa, u"The interview is ended; its report is built from the answers so far.",
              u"مصاحبه تمام شد؛ گزارشش از جواب‌های تا این‌جا ساخته می‌شود."));
  } catch (...) {
    AppLogger::failure(kSheetTag, QStringLiteral("interview not ended"), std::current_exception());
    if (!self) co_return;
    setBusy(false);
    showAppNotice(this, couldNotStart(fa));
  }
}

// Creates nothing and waits for nothing, so it needs neither setBusy nor a guard. Only the id is
// passed on: the kind, the language and who fills it in, as set on the sheet, do not touch an
// interview already begun.
void InterviewStartSheet::continueOpen() {
  const std::optional<Interview> open = plan_.open();
  if (busy_ || !open) return;
  QWidget* opener = shownOpener();
  const auto go = s_.openPatientMode;
  Q_EMIT closeRequested();
  if (opener && go) go(opener, open->id);
}

// Shows the choice at once and saves it afterwards. If saving fails, the box goes back to the
// opposite of value, which is what it showed before the click.
QCoro::Task<> InterviewStartSheet::setNoAi(bool value) {
  QPointer<InterviewStartSheet> self(this);
  noAi_ = value;
  refresh();
  try {
    co_await s_.setNoAi(plan_.patient.id, value);
  } catch (...) {
    AppLogger::failure(kSheetTag, QStringLiteral("no AI assistant choice not kept"), std::current_exception());
    if (!self) co_return;
    noAi_ = !value;
    refresh();
  }
}

// Returns when the sheet has closed, or at once when there is nothing to show: no plan came back,
// or the page was closed or hidden while the plan was being prepared.
QCoro::Task<> showInterviewStartSheet(QWidget* context, QString patientId, std::optional<Appointment> appointment,
                                      InterviewStartSheetServices services) {
  // Taken before the first wait, since the raw pointer could be dangling once prepare has
  // finished.
  QPointer<QWidget> opener(context);
  const std::optional<InterviewStartPlan> plan = co_await services.prepare(std::move(appointment), patientId);
  if (!plan || !opener || !opener->isVisible()) co_return;
  GlassSheetOptions options;
  // As tall as its content, up to the window.
  options.useSafeArea = true;
  options.dimPage = true;
  co_await showGlassModalSheet(
      opener,
      [&](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, opener);
        // The services are moved out of this coroutine here, so the builder can fill one sheet
        // only. Capturing by reference works because the coroutine and its locals stay alive while
        // the sheet is awaited.
        auto* content = new InterviewStartSheet(*plan, std::move(services), opener);
        // The sheet stands a narrower content in its middle. It is the sheet's
        // content itself: a row holding it would keep the height it first
        // measured, title and actions included, after the sheet pins them.
        content->setFixedWidth(std::min(640, opener->window()->width()));
        // The content asks to be closed through its signal and leaves the closing to this
        // connection. The guard covers a sheet that has already been destroyed.
        QPointer<GlassSheet> guard(sheet);
        QObject::connect(content, &InterviewStartSheet::closeRequested, sheet, [guard] {
          if (guard) guard->pop();
        });
        return content;
      },
      options);
}

InterviewStartSheet* openInterviewStartSheet() { return gOpenSheet; }
QWidget* openPatientLinkDialog() { return gOpenLinkDialog; }

// Takes the link by value because the coroutine goes on reading it after the caller's expression
// is over. The dialog belongs to the window but is tied to the page through closeWithPage.
QCoro::Task<> showPatientLinkDialog(QWidget* context, PatientLink link) {
  auto* dialog = new QDialog(context->window());
  dialog->setObjectName(QStringLiteral("patientLinkDialog"));
  gOpenLinkDialog = dialog;
  applyDialogLook(dialog);
  followScreen(dialog, context);
  closeWithPage(dialog, context);
  const bool fa = AppDate::isFa(context);
  const QString title = pick(fa, u"Pre-visit link", u"لینک پیش از ویزیت");
  dialog->setWindowTitle(title);
  auto* col = new QVBoxLayout(dialog);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(12);
  col->addWidget(new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink));
  // The code, or the mobile's last digits, in the sentence's own digits; an
  // e-mail address stays as it is written.
  const bool address = link.sent && link.hint.contains(u'@');
  // U+2066 and U+2069 isolate the hint as left-to-right text, so that a number or an address keeps
  // its order inside a Persian sentence.
  const QString hint = QChar(0x2066) + (fa && !address ? faDigits(link.hint) : link.hint) + QChar(0x2069);
  auto* body = wrappedLabel(&OrvaneText::body, &OrvaneColors::inkSoft);
  body->setObjectName(QStringLiteral("patientLink:body"));
  // What the backend does with the link: sent, it went with a one-time code
  // to the contact the hint names; not sent, the hint is that code, which
  // staff hand on with the link.
  body->setText(
      link.sent
          ? pick(fa, u"Sent to ", u"به ") + hint +
                pick(
                    fa,
                    u" with a one-time code. The patient opens the link on their phone, enters the code and "
                    u"answers before the visit; the link works until the answers are in or a day has passed.",
                    u" همراه با یک کد یک‌بارمصرف فرستاده شد. بیمار لینک را در گوشی‌اش باز می‌کند، کد را وارد "
                    u"می‌کند و پیش از نوبت جواب می‌دهد؛ لینک تا رسیدن جواب‌ها یا گذشتن یک روز کار می‌کند.")
          : pick(
                fa, u"It could not be sent from here. Send the patient the link yourself and give them the code ",
                u"از این‌جا فرستاده نشد. لینک را خودتان برای بیمار بفرستید و کد ") +
                hint +
                pick(
                    fa, u": the link opens only with it, once, for a day.",
                    u" را به او بدهید: لینک فقط با همین کد، یک بار و تا یک روز باز می‌شود."));
  col->addWidget(body);
  auto* url = new ThemedLabel(link.url, &OrvaneText::small, &OrvaneColors::ink);
  url->setObjectName(QStringLiteral("patientLink:url"));
  url->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A link reads from left to right in both languages, and the absolute alignment keeps it at the
  // left edge in a Persian dialog too.
  url->setLayoutDirection(Qt::LeftToRight);
  url->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
  url->setWordWrap(true);
  col->addWidget(url);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPointer<QDialog> guard(dialog);
  // The lambda keeps its own copy of the URL and reaches the dialog only through the guard, so the
  // copying itself does not depend on the dialog and only the notice needs it visible.
  auto* copy = new OrvaneButton(
      OrvaneButton::Variant::text, pick(fa, u"Copy the link", u"کپی لینک"),
      [guard, address = link.url, fa] {
        QGuiApplication::clipboard()->setText(address);
        if (guard && guard->isVisible()) showAppNotice(guard, pick(fa, u"Link copied", u"لینک کپی شد"));
      },
      AppIconKind::copy);
  copy->setObjectName(QStringLiteral("patientLink:copy"));
  buttons->addWidget(copy);
  auto* done = new PrimaryButton(pick(fa, u"Done", u"انجام شد"), [guard] {
    if (guard) guard->accept();
  });
  done->setObjectName(QStringLiteral("patientLink:done"));
  buttons->addWidget(done);
  col->addLayout(buttons);
  // Comes after all parts are in the layout, because the height is taken from the finished
  // content; only the width of 480 is fixed beforehand.
  fitInWindow(dialog, QSize(480, dialog->sizeHint().height()));
  co_await runDialog(dialog);
}

QCoro::Task<> InterviewStartSheetDoor::show(QWidget* context, QString patientId,
                                            std::optional<Appointment> appointment) {
  // services_ is called at each showing, so a sheet gets a set made for it and not one kept from
  // an earlier opening.
  co_await showInterviewStartSheet(context, std::move(patientId), std::move(appointment), services_());
}

}  // namespace qiv
