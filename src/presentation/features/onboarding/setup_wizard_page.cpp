/*
 * Runs the two-step clinic setup: the clinic's details with currency and time zone, then a tile
 * choosing where to go first. Answers live in the page's own members, seeded from stored settings,
 * device values and chairs in use, then kept in step with later config revisions without
 * overwriting what the user edited. Every change ends in refresh(), which derives visibility,
 * enabling and messages from that state, while rebuild() creates the widgets. next() and finish()
 * both save through persist(), with saving_ locking the page meanwhile. Coroutines hold a QPointer
 * to the page, since it can be destroyed while they wait.
 */
#include "presentation/features/onboarding/setup_wizard_page.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/device_timezone.h"
#include "core/utils/digits.h"
#include "data/analytics/analytics_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/messaging/message_channels.h"
#include "domain/messaging/patient_comms.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/member_admin_exception.h"
#include "l10n/app_localizations.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/sign_out.h"
#include "presentation/features/help/help_guide_button.h"
#include "presentation/features/onboarding/clinic_details.h"
#include "presentation/features/onboarding/clinic_details_fields.h"
#include "presentation/features/onboarding/setup_wizard_parts.h"
#include "presentation/features/onboarding/sign_up_progress.h"
#include "presentation/features/settings/setting_field.h"
#include "presentation/features/settings/settings_labels.h"
#include "presentation/features/settings/settings_schema.h"
#include "presentation/features/team/team_rules.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/currency_symbol_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kSetupWizardPageTag = QStringLiteral("SetupWizard");
// Keys whose problems are shown beside their own field. showRefused() puts a problem under any
// other key into the error row, and a first save on a clinic that is not fresh marks just these as
// saved.
const QStringList kDetailKeys{QStringLiteral("clinicName"),   QStringLiteral("clinicPhone"),
                              QStringLiteral("clinicMobile"), QStringLiteral("clinicCountry"),
                              QStringLiteral("clinicCity"),   QStringLiteral("clinicAddress")};
// The subset backed by a text controller. clinicCountry is absent because it is picked, not typed,
// and is kept in country_.
const QStringList kWizardTextKeys{QStringLiteral("clinicName"), QStringLiteral("clinicPhone"),
                                  QStringLiteral("clinicMobile"), QStringLiteral("clinicCity"),
                                  QStringLiteral("clinicAddress")};

}  // namespace

// The order matters: controllers exist before seed() writes into them, the proven mobile is read
// before seed() falls back on it, and resume() needs the seeded settings. The layout must exist
// before rebuild() adds the frame to it, and rebuild() comes last so that the first frame already
// shows the right step and values.
SetupWizardPage::SetupWizardPage(ClinicSetupServices services, bool fresh, QWidget* parent)
    : QWidget(parent), s_(std::move(services)), fresh_(fresh) {
  for (const QString& key : kWizardTextKeys) {
    auto* controller = new TextEditingController(QString(), this);
    text_.insert(key, controller);
    // Only redraws, so that Next follows the text as it changes. The key is marked as edited by
    // the onEdited callback given to the fields in rebuild(), so text written by seed() is not
    // marked through this connection.
    connect(controller, &TextEditingController::changed, this, [this] { refresh(); });
  }
  // The start: the interface's language, the device's country, the seed.
  language_ = authIsFa(this) ? QStringLiteral("fa") : QStringLiteral("en");
  // The part after the underscore: "en_GB" gives "GB". A locale name without a country, such as
  // "C", gives an empty string.
  deviceCountry_ = QLocale::system().name().section(u'_', 1, 1);
  deviceZone_ = DeviceTimezone::resolve();
  currency_ = new TextEditingController(QString(), this);
  connect(currency_, &TextEditingController::changed, this, [this] {
    // Tells typing apart from the page's own writes. showCurrency() stores the symbol before it
    // sets the text, so its change signal finds both equal and stops here; otherwise a seeded
    // symbol would count as edited and later settings could not replace it.
    if (currency_->text() == currencySymbol_) return;
    currencySymbol_ = currency_->text();
    edited(QStringLiteral("currencySymbol"));
  });
  chairPrefix_ = language_ == u"fa" ? QStringLiteral("یونیت") : QStringLiteral("Chair");
  if (s_.provenMobile) provenMobile_ = s_.provenMobile();
  seed(true);
  resume();
  if (s_.config) connect(s_.config, &ClinicConfig::revisionChanged, this, [this] { onConfig(); });
  // Skipped for a fresh clinic, which keeps the chairs that seed() gave it.
  if (!fresh_) resolveChairsInUse();
  started_ = true;
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// Null for a key without a text controller, clinicCountry among them.
TextEditingController* SetupWizardPage::controller(const QString& key) const { return text_.value(key); }

void SetupWizardPage::showEvent(QShowEvent* event) {
  // Leaving is put off to the next turn of the event loop so that the page does not navigate away
  // in the middle of its own show event. With the page as context, the timer does nothing if the
  // page is gone by then.
  QWidget::showEvent(event);
  if (setupFinished()) QTimer::singleShot(0, this, [this] { leaveFinished(); });
}

// The completed flag counts only once the settings have arrived or are known to be absent. Before
// that, the onboarding state is not taken as an answer and the wizard stays.
bool SetupWizardPage::setupFinished() const {
  const ClinicConfig* c = s_.config;
  return c && (c->settings || c->settingsAbsent) && c->onboarding.wizardCompleted;
}

// Fills the answers from what is known now. With all set, everything is replaced; otherwise keys
// in editedKeys_ keep the user's value. It can run again whenever the stored settings change, so a
// new answer the user can edit needs the same take() test here.
void SetupWizardPage::seed(bool all) {
  const ClinicConfig* config = s_.config;
  settingsSeen_ = config ? config->settings : std::nullopt;
  SetupWizardAnswers::SeedInput in;
  in.chairPrefix = chairPrefix_;
  // Passed on only when the user has picked a country. Otherwise typedCountry stays unset, so a
  // country that was merely seeded earlier is not presented as the user's choice.
  if (editedKeys_.contains(QStringLiteral("clinicCountry"))) in.typedCountry = country_;
  in.clinicName = config ? config->documentClinicName() : QString();
  in.deviceCountry = deviceCountry_;
  in.deviceZone = deviceZone_;
  in.settings = settingsSeen_ ? &*settingsSeen_ : nullptr;
  in.configChairs = config ? config->operatories : ClinicConfig::defaultOperatories();
  in.fresh = fresh_;
  in.vozeRegion = true;
  in.language = language_;
  in.chairsInUse = chairsInUse_;
  SetupWizardAnswers a = SetupWizardAnswers::seed(in);
  // A clinic without a mobile of its own reaches its owner on the one she proved.
  if (a.clinicMobile.trimmed().isEmpty()) a.clinicMobile = provenMobile_;
  // Example: after the user types a city and settings then arrive, take("clinicCity") is false and
  // the typed city stays, while an untouched phone takes the stored value.
  const auto take = [&](const QString& key) { return all || !editedKeys_.contains(key); };
  const std::pair<QString, QString> texts[] = {{QStringLiteral("clinicName"), a.clinicName},
                                               {QStringLiteral("clinicPhone"), a.clinicPhone},
                                               {QStringLiteral("clinicMobile"), a.clinicMobile},
                                               {QStringLiteral("clinicCity"), a.clinicCity},
                                               {QStringLiteral("clinicAddress"), a.clinicAddress}};
  // Equal text is not set again, which spares a needless change signal and redraw.
  for (const auto& [key, value] : texts)
    if (take(key) && text_[key]->text() != value) text_[key]->setText(value);
  if (take(QStringLiteral("clinicCountry"))) {
    country_ = a.clinicCountry;
    // Null during the constructor's first seed, before rebuild() has made the fields; they then
    // start from country_ through their options.
    if (fields_) fields_->setCountry(country_);
  }
  if (take(QStringLiteral("currencySymbol"))) showCurrency(a.currencySymbol);
  if (take(QStringLiteral("defaultTimezone"))) showZone(a.defaultTimezone);
  if (take(QStringLiteral("workingDays"))) workingDays_ = a.workingDays;
  // Chairs have no edited test: count and names are replaced on each seed. chairsInUse_ goes in as
  // an input, so chairs found by readChairsInUse() are taken into account again rather than
  // forgotten.
  chairCount_ = a.chairCount;
  chairNames_ = a.chairNames;
  if (take(QStringLiteral("hours"))) {
    dayStart_ = a.dayStartHour;
    dayEnd_ = a.dayEndHour;
    // A break counts only if it has a length and lies within the day. For a day of 9 to 18, 13 to
    // 14 is kept, 8 to 10 is dropped because it starts before 9, and 0 to 0 is dropped because it
    // has no length. A dropped break leaves the old hours in place, but answers() ignores them
    // while hasBreak_ is false.
    hasBreak_ = a.breakStartHour < a.breakEndHour && a.breakStartHour >= dayStart_ && a.breakEndHour <= dayEnd_;
    if (hasBreak_) {
      breakStart_ = a.breakStartHour;
      breakEnd_ = a.breakEndHour;
    }
  }
  if (take(QStringLiteral("toothNumbering"))) toothNumbering_ = a.toothNumbering;
  if (take(QStringLiteral("focusCategories"))) focusCategories_ = a.focusCategories;
  if (take(QStringLiteral("billsInsurance"))) billsInsurance_ = a.billsInsurance;
  defaultLocale_ = a.defaultLocale;
}

// Looks for chairs named in appointments when the stored settings name none. One chair that is not
// blank in the settings is enough to stop, as the clinic's own list then stands. Without analytics
// there is nothing to ask.
void SetupWizardPage::resolveChairsInUse() {
  const ClinicSettings* stored = s_.config && s_.config->settings ? &*s_.config->settings : nullptr;
  if (!s_.analytics) return;
  if (stored)
    for (const QString& chair : stored->operatories)
      if (!chair.trimmed().isEmpty()) return;
  const SyncStatus* sync = s_.sync ? s_.sync : &SyncEngine::globalStatus();
  // Reading before the appointments have been pulled would miss chairs that are in use, so the
  // read waits for that pull.
  if (sync->value().hasPulled(QStringLiteral("appointments"))) {
    startDetached(readChairsInUse(), kSetupWizardPageTag, QStringLiteral("chairs in use"));
    return;
  }
  // At most one listener at a time, however often this method is called while the pull is still
  // pending.
  if (listeningToSync_) return;
  listeningToSync_ = true;
  // The handler has to disconnect itself, but its connection is known only after connect()
  // returns. The shared pointer lets the lambda hold the slot that is filled in afterwards.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(sync, &SyncStatus::changed, this, [this, connection](const SyncSnapshot& s) {
    if (!s.hasPulled(QStringLiteral("appointments"))) return;
    // Disconnected before the method is called again, so later sync changes do not start a second
    // read. The second call repeats every check, because the settings may have gained chairs while
    // the page was waiting.
    disconnect(*connection);
    listeningToSync_ = false;
    resolveChairsInUse();
  });
}

// Counts the chairs again from the config, the stored settings and the names found in use. If the
// read fails, the seeded chairs stay and the wizard goes on, since this only improves a default.
QCoro::Task<> SetupWizardPage::readChairsInUse() {
  QPointer<SetupWizardPage> self(this);
  AnalyticsService* analytics = s_.analytics;
  QSet<QString> inUse;
  try {
    inUse = co_await analytics->operatoriesInUse();
  } catch (const std::exception& e) {
    AppLogger::failure(kSetupWizardPageTag, QStringLiteral("reading chairs in use failed"), e);
    co_return;
  }
  // After the wait the page may be gone, or a save may already have taken its copy of the answers.
  // Changing the chairs then would leave the page differing from what is being saved.
  if (!self || saving_ || leaving_) co_return;
  const ClinicConfig* config = s_.config;
  const QList<QString> configChairs = config ? config->operatories : ClinicConfig::defaultOperatories();
  const QList<QString> storedChairs = config && config->settings ? config->settings->operatories : QList<QString>();
  // The config and the settings are read after the wait, not before it, so that a revision which
  // arrived meanwhile is used.
  const auto [count, names] = SetupWizardAnswers::seedChairs(configChairs, inUse, storedChairs);
  chairsInUse_ = inUse;
  chairCount_ = count;
  chairNames_ = names;
  refresh();
}

// Once the settings row is here: a clinic whose details are stored starts on
// the second step, unless the user has typed already.
void SetupWizardPage::resume() {
  // Acts once, on the first call that finds settings. A user who later goes back to the first step
  // is therefore not thrown forward again by the next revision.
  if (resumed_ || !s_.config || !s_.config->settings) return;
  resumed_ = true;
  if (step_ == 0 && editedKeys_.isEmpty() && ClinicDetails::of(*s_.config->settings).isComplete()) step_ = 1;
}

// Follows config revisions. While saving_ is on they are ignored, because persist() itself applies
// the saved settings to the config, and the page would otherwise answer its own save with a reseed
// or the notice that setup is already finished.
void SetupWizardPage::onConfig() {
  if (saving_ || leaving_ || !s_.config) return;
  if (!s_.config->settings && !s_.config->settingsAbsent) return;
  if (s_.config->onboarding.wizardCompleted) {
    leaveFinished();
    return;
  }
  // Revisions that leave the settings unchanged do not reseed. seed() stores the new value in
  // settingsSeen_, so each change is taken in once.
  if (s_.config->settings != settingsSeen_) {
    seed(false);
    resume();
  }
  // Only the error about settings that were not ready is cleared, since reaching this point means
  // they have been read. Other errors stay until the next attempt.
  if (errorNotReady_) {
    errorText_.reset();
    errorNotReady_ = false;
  }
  refresh();
}

// Records a change by the user in two sets with different lives. editedKeys_ guards the value
// against seed() and is kept even after a save; unsavedKeys_ decides whether leaving asks first
// and is emptied as saves succeed. A refusal for the key is dropped at once, as it concerned the
// old value.
void SetupWizardPage::edited(const QString& key) {
  editedKeys_.insert(key);
  unsavedKeys_.insert(key);
  if (refusals_.remove(key) > 0 && fields_) fields_->refreshProblems();
  refresh();
}

// Only the country itself is marked as edited. The currency, zone and numbering that come with it
// are not, so settings arriving later may still replace them unless the user has changed them by
// hand. The last refresh() is needed because edited() redraws before country_ has its new value.
void SetupWizardPage::pickCountry(const QString& code) {
  edited(QStringLiteral("clinicCountry"));
  country_ = code;
  // The country brings its currency, its clock and its tooth numbering; each
  // stays on the page to change.
  showCurrency(defaultCurrencySymbol(code, true));
  showZone(countryTimezone(code, deviceZone_));
  toothNumbering_ = defaultToothNumbering(code);
  refresh();
}

// The member must be set before the text: the controller's change handler compares the two to
// recognise this write as the page's own.
void SetupWizardPage::showCurrency(const QString& symbol) {
  currencySymbol_ = symbol;
  if (currency_->text() != symbol) currency_->setText(symbol);
}

void SetupWizardPage::showZone(const QString& zone) {
  // The field does not exist during the first seed; rebuild() later creates it from
  // defaultTimezone_.
  defaultTimezone_ = zone;
  if (zoneField_) zoneField_->setValue(zone);
}

ClinicDetails SetupWizardPage::details() const {
  return ClinicDetails{text_["clinicName"]->text(),   text_["clinicPhone"]->text(),
                       text_["clinicMobile"]->text(), country_,
                       text_["clinicCity"]->text(),   text_["clinicAddress"]->text()};
}

bool SetupWizardPage::detailsComplete() const { return details().isComplete(); }

QString SetupWizardPage::stillMissingText() const {
  // Tests isHidden() rather than isVisible(), so the text is available even while the page itself
  // is not on screen.
  return stillMissing_ && !stillMissing_->isHidden() ? stillMissing_->text() : QString();
}

// Takes a copy of the whole state, both steps included, so a running save does not depend on what
// the page holds later. Both saves send this same set; persist() decides how much of it is
// applied.
SetupWizardAnswers SetupWizardPage::answers() const {
  SetupWizardAnswers a;
  a.clinicName = text_["clinicName"]->text();
  a.clinicPhone = text_["clinicPhone"]->text();
  a.clinicAddress = text_["clinicAddress"]->text();
  a.clinicMobile = text_["clinicMobile"]->text();
  a.clinicCountry = country_;
  a.clinicCity = text_["clinicCity"]->text();
  a.chairCount = chairCount_;
  a.chairPrefix = authIsFa(this) ? QStringLiteral("یونیت") : QStringLiteral("Chair");
  a.currencySymbol = currencySymbol_;
  a.defaultTimezone = defaultTimezone_;
  a.workingDays = workingDays_;
  a.dayStartHour = dayStart_;
  a.dayEndHour = dayEnd_;
  // No break is sent as 0 to 0, which seed() reads back as no break because the start is not
  // before the end.
  a.breakStartHour = hasBreak_ ? breakStart_ : 0;
  a.breakEndHour = hasBreak_ ? breakEnd_ : 0;
  a.toothNumbering = toothNumbering_;
  a.defaultLocale = defaultLocale_;
  a.focusCategories = focusCategories_;
  a.billsInsurance = billsInsurance_;
  a.chairNames = chairNames_;
  // Reminders go out on the channels this build offers for automatic messages.
  const QList<MessageChannel> offered = offeredMessageChannels();
  a.followUpChannels = FollowUpChannels().withAnswer(MessageType::reminder, offered, Clock::now(), offered);
  return a;
}

// Null for a move without a tile, as when the import screen is not offered.
SetupOptionTile* SetupWizardPage::tile(FirstMove move) const { return tiles_.value(move); }

// Replaces the whole widget tree. It runs at construction and again on a language change, so
// nothing the user entered may live only in a widget: the texts are in controllers owned by the
// page, and the other answers are passed in from members.
void SetupWizardPage::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  frame_ = new AuthFrame(this);
  ui_ = frame_;
  layout()->addWidget(frame_);
  frame_->setTitle(pickText(fa, QStringLiteral("Set up your clinic"), QStringLiteral("راه‌اندازی مطب")));
  frame_->setSubtitle(pickText(
      fa, QStringLiteral("Two quick questions, then you are in. The rest starts on defaults you can change."),
      QStringLiteral(
          "دو پرسش کوتاه و وارد برنامه می‌شوید. بقیه با پیش‌فرض‌هایی شروع می‌شود که می‌توانید عوضشان "
          "کنید.")));
  frame_->setBackLabel(pickText(fa, QStringLiteral("Back"), QStringLiteral("بازگشت")));
  frame_->setBackAction([this] { back(); });
  if (s_.help) frame_->addTopEnd(new HelpGuideButton(HelpGuideId::firstRun, *s_.help));
  // Only one of the two progress widgets is made, and refresh() tells which by testing for null.
  // Both are cleared first so that neither still points into the retired frame.
  progress_ = nullptr;
  signUpProgress_ = nullptr;
  if (fresh_) {
    signUpProgress_ = new SignUpProgress(SignUpStep::setup, false);
    signUpProgress_->setObjectName(QStringLiteral("setup:progress"));
    frame_->addContent(signUpProgress_);
  } else {
    progress_ = new SetupWizardProgress(step_, 2);
    progress_->setObjectName(QStringLiteral("setup:progress"));
    frame_->addContent(progress_);
  }

  // One step shows at a time; the card takes the height of the one shown.
  auto* steps = new QWidget;
  auto* stepCol = new QVBoxLayout(steps);
  stepCol->setContentsMargins(0, 0, 0, 0);
  clinicStep_ = new SetupStepFrame(
      pickText(fa, QStringLiteral("Who is the clinic?"), QStringLiteral("مطب شما چه مشخصاتی دارد؟")),
      pickText(
          fa,
          PatientComms::smsActive()
              ? QStringLiteral("Your patients see this on every printed document, and your clinic's name and phone "
                               "in every reminder text — so it needs to be reachable, not just recognisable.")
              : QStringLiteral("This is what a patient sees at the top of every reminder email and every printed "
                               "document — so it needs to be reachable, not just recognisable."),
          PatientComms::smsActive()
              ? QStringLiteral(
                    "بیمار این را روی هر برگهٔ چاپی می‌بیند و نام و تلفن مطب را در هر پیامک یادآوری؛ پس "
                    "باید بتواند با آن به شما دسترسی پیدا کند، نه فقط شما را بشناسد.")
              : QStringLiteral(
                    "این همان چیزی است که بیمار در بالای هر ایمیل یادآوری و هر برگهٔ چاپی می‌بیند؛ پس "
                    "باید بتواند با آن به شما دسترسی پیدا کند، نه فقط شما را بشناسد.")));
  ClinicDetailsFields::Options o;
  o.text = {text_["clinicName"], text_["clinicPhone"], text_["clinicMobile"], text_["clinicCity"],
            text_["clinicAddress"]};
  o.country = country_;
  o.onEdited = [this](const QString& key) { edited(key); };
  o.onCountry = [this](const QString& code) { pickCountry(code); };
  // Looks the problem up in refusals_ when asked instead of keeping a copy. For this reason
  // showRefused() and edited() change refusals_ first and then call refreshProblems().
  o.problemFor = [this](const QString& key) -> std::optional<QString> {
    if (!refusals_.contains(key)) return std::nullopt;
    return refusals_.value(key);
  };
  fields_ = new ClinicDetailsFields(std::move(o), clinicStep_);
  clinicStep_->addChild(fields_);
  // The country's money and clock, shown to change before anything is priced or booked.
  auto* region = new QWidget(clinicStep_);
  region->setObjectName(QStringLiteral("setup:region"));
  auto* regionCol = new QVBoxLayout(region);
  regionCol->setContentsMargins(0, 16, 0, 0);
  regionCol->setSpacing(16);
  const AppLocalizations& words = lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                            : QLocale(QLocale::English, QLocale::UnitedStates));
  CurrencySymbolField::Options currency;
  currency.label = settingLabel(words, SettingsSchema::byKey(QStringLiteral("currencySymbol")));
  currency.maxLength = SettingsSchema::byKey(QStringLiteral("currencySymbol")).maxLength;
  currencyField_ = new CurrencySymbolField(currency_, std::move(currency), region);
  currencyField_->setObjectName(QStringLiteral("setup:currencySymbol"));
  regionCol->addWidget(currencyField_);
  SettingFieldOptions zone;
  zone.texts = &words;
  zone.value = defaultTimezone_;
  zone.showLabel = true;
  zone.deviceTimezone = [this] { return deviceZone_; };
  // Marked as edited so that settings arriving later do not replace the picked zone.
  zone.onChanged = [this](const QVariant& picked) {
    showZone(picked.toString());
    edited(QStringLiteral("defaultTimezone"));
  };
  zoneField_ = new SettingField(SettingsSchema::byKey(QStringLiteral("defaultTimezone")), std::move(zone), region);
  zoneField_->setObjectName(QStringLiteral("setup:defaultTimezone"));
  regionCol->addWidget(zoneField_);
  clinicStep_->addChild(region);
  stepCol->addWidget(clinicStep_);

  auto* moveStep = moveStep_ = new SetupStepFrame(
      pickText(fa, QStringLiteral("Where do you want to start?"), QStringLiteral("از کجا شروع کنیم؟")), QString());
  auto* tiles = new QWidget(moveStep);
  auto* tileCol = new QVBoxLayout(tiles);
  tileCol->setContentsMargins(0, 0, 0, 0);
  tileCol->setSpacing(8);
  // Whether the founder treats patients: her clinical rights come from this
  // answer, as the owner's role holds none of them.
  treats_ = nullptr;
  if (asksWhoTreats()) {
    auto* question = new ThemedLabel(
        pickText(fa, QStringLiteral("Do you treat patients here yourself?"),
                 QStringLiteral("خودتان هم در این مطب بیمار درمان می‌کنید؟")),
        &OrvaneText::bodyStrong, &OrvaneColors::ink, tiles);
    question->setWordWrap(true);
    tileCol->addWidget(question);
    treats_ = new SegmentedChoice(
        {SegmentedChoice::Segment{
             true,
             pickText(fa, QStringLiteral("Yes, I treat patients"), QStringLiteral("بله، درمان می‌کنم")),
             std::nullopt, std::nullopt},
         SegmentedChoice::Segment{false,
                                  pickText(fa, QStringLiteral("No, I run the clinic"),
                                           QStringLiteral("نه، مطب را اداره می‌کنم")),
                                  std::nullopt, std::nullopt}},
        tiles);
    treats_->setObjectName(QStringLiteral("setup:treats"));
    treats_->setValue(ownerTreats_);
    // The choice is kept in ownerTreats_, so it survives a rebuild and is there for
    // sendWhoTreats(); the control is then set from that member.
    connect(treats_, &SegmentedChoice::chosen, this, [this](const QVariant& value) {
      ownerTreats_ = value.toBool();
      treats_->setValue(ownerTreats_);
    });
    tileCol->addWidget(treats_);
    auto* hint = new ThemedLabel(
        pickText(
            fa,
            QStringLiteral("Yes puts you on the schedule as a provider who charts, plans, prescribes and signs "
                           "visits. You can change this later in Team."),
            QStringLiteral(
                "با «بله» در نوبت‌دهی درمانگر می‌شوید و چارت می‌زنید، طرح درمان می‌نویسید، نسخه "
                "می‌دهید و ویزیت را امضا می‌کنید. بعداً در صفحهٔ تیم می‌توانید آن را تغییر دهید.")),
        &OrvaneText::small, &OrvaneColors::inkMuted, tiles);
    hint->setWordWrap(true);
    tileCol->addWidget(hint);
    tileCol->addSpacing(8);
  }
  const auto addTile = [&](FirstMove move, AppIconKind icon, const QString& title, const QString& subtitle,
                           const QString& key) {
    // A tile both answers and submits: pressing it runs finish() with its move. The coroutine is
    // detached because the callback cannot wait for it.
    auto* t = new SetupOptionTile(
        icon, title, subtitle,
        [this, move] { startDetached(finish(move), kSetupWizardPageTag, QStringLiteral("finish")); }, tiles);
    t->setObjectName(key);
    tiles_.insert(move, t);
    tileCol->addWidget(t);
  };
  addTile(FirstMove::patient, AppIconKind::person,
          pickText(fa, QStringLiteral("Add my first patient"), QStringLiteral("اولین بیمارم را ثبت کنم")),
          pickText(fa, QStringLiteral("Go straight to the new patient form."),
                   QStringLiteral("یک‌راست به فرم بیمار جدید بروید.")),
          QStringLiteral("setup:firstPatient"));
  // The import only once its screen is offered.
  if (!s_.allowsLocation || s_.allowsLocation(QStringLiteral("/patients/import")))
    addTile(
        FirstMove::import, AppIconKind::uploadFile,
        pickText(fa, QStringLiteral("Bring my patients across"), QStringLiteral("بیمارانم را وارد کنم")),
        pickText(
            fa, QStringLiteral("Import your existing patients from Excel (.xlsx) or a CSV file."),
            QStringLiteral(
                "بیماران فعلی‌تان را از اکسل (xlsx) یا یک فایل CSV وارد کنید.")),
        QStringLiteral("setup:import"));
  addTile(
      FirstMove::app, AppIconKind::home,
      pickText(fa, QStringLiteral("Just take me in"), QStringLiteral("فعلاً وارد برنامه شوم")),
      pickText(
          fa, QStringLiteral("The Getting started card on the home screen shows what is left."),
          QStringLiteral(
              "کارت «شروع کار» در صفحهٔ خانه نشان می‌دهد چه مانده است.")),
      QStringLiteral("setup:takeMeIn"));
  spinner_ = new Spinner(24, 2.5, std::nullopt, tiles);
  tileCol->addWidget(spinner_, 0, Qt::AlignHCenter);
  moveStep->addChild(tiles);
  stepCol->addWidget(moveStep);
  frame_->addContent(new AppCard(steps, {20, 20, 20, 20}));

  error_ = new AuthErrorRow;
  frame_->addContent(error_);
  next_ = new PrimaryButton(pickText(fa, QStringLiteral("Next"), QStringLiteral("بعدی")),
                            [this] { startDetached(next(), kSetupWizardPageTag, QStringLiteral("next")); });
  next_->setObjectName(QStringLiteral("setup:next"));
  frame_->addContent(wideButton(next_));
  stillMissing_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  stillMissing_->setObjectName(QStringLiteral("setup:stillMissing"));
  stillMissing_->setWordWrap(true);
  stillMissing_->setAlignment(Qt::AlignCenter);
  frame_->addContent(stillMissing_);
  // Fills signOut_ with the button it creates, so that refresh() can disable signing out during a
  // save.
  frame_->addFooter(signedInAs(
      s_.email, [this] { startDetached(logOutFromUi(this, s_.auth), kSetupWizardPageTag, QStringLiteral("log out")); },
      fa, &signOut_));
  if (signOut_) signOut_->setObjectName(QStringLiteral("setup:signOut"));
  // The new widgets carry no state for step, saving or errors yet; this applies it.
  refresh();
}

// The one place where page state becomes visible. It changes no answers, so it can be called after
// any change, in any order and more than once. Before the first rebuild() there is no frame and it
// does nothing, which is what lets the constructor seed the controllers.
void SetupWizardPage::refresh() {
  if (!frame_) return;
  const bool fa = authIsFa(this);
  clinicStep_->setVisible(step_ == 0);
  moveStep_->setVisible(step_ == 1);
  frame_->setBackVisible(step_ >= 1 && !saving_);
  if (progress_) progress_->setStep(step_);
  if (signUpProgress_) {
    // Steps count from zero: step 0 gives (0 + 1) / 2 = 0.5 and is written as step 1 of 2, while
    // step 1 gives a full bar.
    signUpProgress_->setFraction(double(step_ + 1) / 2);
    const QString one = QString::number(step_ + 1);
    signUpProgress_->setNote(fa ? QStringLiteral("گام ") + faDigits(one) + QStringLiteral(" از ۲")
                                : QStringLiteral("Step ") + one + QStringLiteral(" of 2"));
  }
  for (SetupOptionTile* t : tiles_) t->setEnabled(!saving_);
  if (treats_) treats_->setEnabled(!saving_);
  // Waiting shows where the user pressed: here for the tiles of the second step, and on the Next
  // button for the first.
  spinner_->setVisible(saving_ && step_ == 1);
  error_->setMessage(errorText_.value_or(QString()));
  next_->setVisible(step_ == 0);
  next_->setBusy(saving_ && step_ == 0);
  next_->setEnabled(detailsComplete() && !saving_);
  // A closed Next says what it waits for, named as the fields are.
  const QList<QString> missing = details().missing();
  QStringList names;
  const AppLocalizations& words = lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                            : QLocale(QLocale::English, QLocale::UnitedStates));
  for (const QString& key : missing) names << settingLabel(words, SettingsSchema::byKey(key));
  // Judged by the same details as Next, so the hint disappears when the last field is filled. On
  // the second step it stays hidden whatever is missing.
  stillMissing_->setVisible(step_ == 0 && !names.isEmpty());
  stillMissing_->setText(
      fa ? QStringLiteral("برای رفتن به گام بعد، این‌ها مانده است: ") +
               names.join(QStringLiteral("، "))
         : QStringLiteral("To go on, fill in: ") + names.join(QStringLiteral(", ")));
  if (signOut_) signOut_->setEnabled(!saving_);
}

// Saves the answers and reports in three ways: an empty result on success, a SaveFailure with text
// to show when the save failed, and a thrown Refused when the answers themselves were not
// accepted. Callers must handle Refused separately, since it leads back to the fields. With
// firstScreen set, only that step's problems are checked and only its part is applied.
QCoro::Task<std::optional<SetupWizardPage::SaveFailure>> SetupWizardPage::persist(SetupWizardAnswers answers,
                                                                                  bool firstScreen) {
  const bool fa = authIsFa(this);
  const bool fresh = fresh_;
  ClinicConfig* config = s_.config;
  try {
    // finish() does not test for a missing repository or session itself; this throw is what stops
    // it from going on without them.
    if (!s_.settings || !s_.auth.session) throw SettingsNotReadyException();
    // The checks run inside the callback, against the settings it is handed, not against the copy
    // the page was seeded from. It captures answers and flags by value, and a refusal is thrown
    // before any changed settings are returned.
    const ClinicSettings saved = co_await patchClinicSettings(
        *s_.settings, s_.auth.session->clinicId, [answers, firstScreen, fresh, fa](ClinicSettings current) {
          const QMap<QString, QString> problems =
              firstScreen ? answers.firstScreenProblems(current, fresh, fa) : answers.problems(current, fa);
          if (!problems.isEmpty()) throw Refused(problems);
          return firstScreen ? answers.applyFirstScreen(current, fresh) : answers.applyTo(current);
        });
    // Gives the saved settings to the shared config. Both callers have saving_ on at this moment,
    // so onConfig() ignores any revision this raises.
    if (config) config->apply(saved);
    co_return std::nullopt;
  } catch (const Refused&) {
    // Passed on as it is, so that the callers can show each problem by its key instead of one
    // general save error.
    throw;
  } catch (const std::exception& e) {
    AppLogger::failure(kSetupWizardPageTag, QStringLiteral("saving first-run settings failed"), e);
    co_return SaveFailure{setupSaveFailureText(this, e), classifyError(&e) == AppErrorKind::settingsNotReady};
  }
}

// Needs an owner's session and a member repository. rebuild() uses the same test to show the
// question, so an answer is sent only where it could be asked.
bool SetupWizardPage::asksWhoTreats() const { return s_.members && s_.auth.session && s_.auth.session->isOwner; }

// An empty result means that finish() may go on, either because the answer was taken or because
// there was none to send; text is an error to show. An owner who is already a provider and answers
// no is still sent, since that changes her role.
QCoro::Task<std::optional<QString>> SetupWizardPage::sendWhoTreats() {
  if (!asksWhoTreats()) co_return std::nullopt;
  // Nothing to send for an owner who does not treat and is no provider.
  if (!ownerTreats_ && !s_.auth.session->isProvider) co_return std::nullopt;
  const bool fa = authIsFa(this);
  try {
    co_await s_.members->treatPatients(ownerTreats_);
  } catch (const MemberAdminException& e) {
    AppLogger::failure(kSetupWizardPageTag, QStringLiteral("the owner's answer about treating patients failed"), e);
    co_return teamErrorMessage(e.code(), fa);
  } catch (const std::exception& e) {
    AppLogger::failure(kSetupWizardPageTag, QStringLiteral("the owner's answer about treating patients failed"), e);
    co_return teamGenericFailure(fa);
  }
  co_return std::nullopt;
}

// Moves from the details to the choice of a first move. The conditions are tested again here,
// although the button is disabled too, because a second press could start another save before the
// first one ends.
QCoro::Task<> SetupWizardPage::next() {
  if (saving_ || step_ != 0 || !detailsComplete()) co_return;
  // Without a settings repository there is nowhere to save, so the wizard simply moves on.
  if (!s_.settings) {
    step_ = 1;
    refresh();
    co_return;
  }
  saving_ = true;
  errorText_.reset();
  errorNotReady_ = false;
  refresh();
  QPointer<SetupWizardPage> self(this);
  std::optional<SaveFailure> failure;
  try {
    failure = co_await persist(answers(), true);
  } catch (const Refused& refused) {
    // A refusal keeps the user on the first step, unlike a failed save, which lets her go on.
    if (self) showRefused(refused.problems);
    co_return;
  }
  if (!self) co_return;
  // A failed first save is logged; the last step saves everything again.
  // A saved first screen holds everything of a fresh clinic, else its details.
  if (!failure) {
    // Example for a clinic that is not fresh: with the city and the currency edited, only the city
    // is removed here. The currency remains unsaved, so leaving from the second step still asks.
    // After a failed save nothing is removed.
    if (fresh_) unsavedKeys_.clear();
    else
      for (const QString& key : kDetailKeys) unsavedKeys_.remove(key);
  }
  saving_ = false;
  step_ = 1;
  refresh();
}

// Returns to the first step even when the refusal came from the last one, because that is where
// the fields are. A problem with clinicPhone appears at its field, while one with currencySymbol
// is listed in the error row, one message per line. It also ends the save by turning saving_ off.
void SetupWizardPage::showRefused(const QMap<QString, QString>& problems) {
  QStringList others;
  for (auto it = problems.begin(); it != problems.end(); ++it)
    if (!kDetailKeys.contains(it.key())) others << it.value();
  saving_ = false;
  refusals_ = problems;
  step_ = 0;
  errorText_ = others.isEmpty() ? std::nullopt : std::optional<QString>(others.join(u'\n'));
  if (fields_) fields_->refreshProblems();
  refresh();
}

// Sends the owner's answer, saves everything and then opens the chosen screen. Each failure turns
// saving_ off and stays on the page, so a tile can be pressed again. Such a retry repeats both
// calls, including an answer that had already been accepted.
QCoro::Task<> SetupWizardPage::finish(FirstMove move) {
  if (saving_) co_return;
  saving_ = true;
  errorText_.reset();
  errorNotReady_ = false;
  refresh();
  QPointer<SetupWizardPage> self(this);
  // The answer goes first: once the setup is saved as finished the wizard
  // does not come back to ask again.
  const std::optional<QString> refusedAnswer = co_await sendWhoTreats();
  if (!self) co_return;
  if (refusedAnswer) {
    saving_ = false;
    errorText_ = refusedAnswer;
    refresh();
    co_return;
  }
  std::optional<SaveFailure> failure;
  try {
    failure = co_await persist(answers(), false);
  } catch (const Refused& refused) {
    if (self) showRefused(refused.problems);
    co_return;
  }
  if (!self) co_return;
  if (failure) {
    saving_ = false;
    errorText_ = failure->text;
    // Remembered so that onConfig() can clear this error by itself once the settings arrive.
    errorNotReady_ = failure->notReady;
    refresh();
    co_return;
  }
  // Saving stays on: the settings change this save causes is not followed.
  const QString target = move == FirstMove::patient  ? QStringLiteral("/patients/new")
                         : move == FirstMove::import ? QStringLiteral("/patients/import")
                                                     : QStringLiteral("/home");
  authGo(this, target);
}

// Shared by the frame's back button and the mouse's back button. From the second step it returns
// to the first with all answers kept; from the first it asks whether to leave.
void SetupWizardPage::back() {
  if (saving_ || leaving_) return;
  if (step_ > 0) {
    --step_;
    refresh();
    return;
  }
  startDetached(askToLeave(), kSetupWizardPageTag, QStringLiteral("leave"));
}

QCoro::Task<> SetupWizardPage::askToLeave() {
  // A second back press while the dialog is open must not stack another one on top.
  if (leaveDialogOpen_) co_return;
  leaveDialogOpen_ = true;
  const bool fa = authIsFa(this);
  QPointer<SetupWizardPage> self(this);
  // The dialog belongs to the page and is destroyed with it, so after the wait both are tested
  // before use. The buttons can hold the plain pointer because they are children of the dialog and
  // do not outlive it.
  QPointer<QDialog> dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("setup:leaveDialog"));
  dialog->setModal(true);
  dialog->setMinimumWidth(440);
  applyDialogLook(dialog);
  auto* v = new QVBoxLayout(dialog);
  v->setContentsMargins(24, 20, 24, 20);
  v->setSpacing(12);
  v->addWidget(new ThemedLabel(pickText(fa, QStringLiteral("Leave setup?"),
                                        QStringLiteral("از راه‌اندازی خارج می‌شوید؟")),
                               &OrvaneText::title, &OrvaneColors::ink, dialog));
  auto* text = new ThemedLabel(
      pickText(
          fa,
          QStringLiteral("Nothing is saved until you finish the last step. If you leave now, the app closes and "
                         "setup starts again from the first question."),
          QStringLiteral(
              "تا قدم آخر را تمام نکنید چیزی ذخیره نمی‌شود. اگر الان خارج شوید، برنامه بسته می‌شود و "
              "راه‌اندازی دوباره از پرسش اول شروع می‌شود.")),
      &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  text->setWordWrap(true);
  v->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  QDialog* d = dialog.data();
  auto* stay = new OrvaneButton(
      OrvaneButton::Variant::text, pickText(fa, QStringLiteral("Stay"), QStringLiteral("ماندن")), [d] { d->reject(); },
      std::nullopt, dialog);
  stay->setObjectName(QStringLiteral("setup:stay"));
  row->addWidget(stay);
  auto* close = new PrimaryButton(
      pickText(fa, QStringLiteral("Close the app"), QStringLiteral("بستن برنامه")), [d] { d->accept(); }, std::nullopt,
      false, dialog);
  close->setObjectName(QStringLiteral("setup:closeApp"));
  row->addWidget(close);
  v->addLayout(row);
  dialog->open();
  const int result = co_await dialogEnd(d);
  // deleteLater() leaves the deletion to the event loop, as the coroutine may resume while the
  // dialog is still handling its own closing.
  if (dialog) dialog->deleteLater();
  if (!self) co_return;
  leaveDialogOpen_ = false;
  // Closing the window ends the app as closing it always does: the database
  // worker drains before the process goes.
  if (result != QDialog::Accepted) co_return;
  // The member has agreed to lose the answers: the close asks nothing more.
  unsavedKeys_.clear();
  // The window is closed only when authPop() reports that it did not handle the leaving.
  if (!authPop(this)) window()->close();
}

// True means that leaving may go ahead. It does not ask while saving_ or leaving_ is on, so the
// page's own navigation after a finished setup is not held up by keys still listed as unsaved.
QCoro::Task<bool> SetupWizardPage::confirmLeaving() {
  if (saving_ || leaving_ || unsavedKeys_.isEmpty()) co_return true;
  co_return co_await askToDropTyping(this);
}

// Reached from both showEvent() and onConfig(), possibly in close succession; leaving_ lets the
// notice and the navigation happen once. During a save it does nothing, because the finished state
// may then be the page's own doing.
void SetupWizardPage::leaveFinished() {
  if (leaving_ || saving_) return;
  leaving_ = true;
  showAppNotice(
      this, pickText(authIsFa(this), QStringLiteral("This clinic's setup is already finished."),
                     QStringLiteral("راه‌اندازی این مطب پیش‌تر انجام شده است.")));
  authGo(this, QStringLiteral("/home"));
}

void SetupWizardPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    back();
    // Accepted so that the press does not travel on to a parent widget and count as a second step
    // back.
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SetupWizardPage::changeEvent(QEvent* event) {
  // Texts are chosen while the widgets are being built, so a new language needs a full rebuild.
  // ui_ is null until the first one, and a change arriving before then needs no work.
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
