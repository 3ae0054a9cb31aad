/*
 * Collects a clinic's name, phone, mobile, country, city and address on one page and writes them
 * back through the settings repository. The page owns the text controllers, the country and the
 * set of touched keys; the widgets under ui_ are throwaway views that rebuild() makes anew on a
 * language change. seed() brings values in from the config, edited() records what the user
 * changed, and refresh() derives the buttons and the error row from that state. save() patches the
 * stored settings, then applies them to the config and goes to "/home", or shows per-field
 * refusals or one general error.
 */
#include "presentation/features/onboarding/clinic_details_page.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "l10n/countries.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/sign_out.h"
#include "presentation/features/onboarding/clinic_details_fields.h"
#include "presentation/features/onboarding/setup_wizard_answers.h"
#include "presentation/features/onboarding/setup_wizard_parts.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/text_editing_controller.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kClinicDetailsPageTag = QStringLiteral("ClinicDetails");
// The five typed fields, each with its own controller. The country is not among them: it lives in
// country_, yet uses the key "clinicCountry" in touched_ and refused_.
const QStringList kTextKeys{QStringLiteral("clinicName"), QStringLiteral("clinicPhone"), QStringLiteral("clinicMobile"),
                            QStringLiteral("clinicCity"), QStringLiteral("clinicAddress")};

// A save the settings' rules refused, with the message of each refused key.
struct DetailsRefused : std::exception {
  // Keyed like the fields, so save() can hand the map to refused_ unchanged.
  QMap<QString, QString> problems;
  explicit DetailsRefused(QMap<QString, QString> p) : problems(std::move(p)) {}
};

}  // namespace

ClinicDetailsPage::ClinicDetailsPage(ClinicSetupServices services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  // The controllers must exist before seed(), which looks up each of these keys in text_.
  for (const QString& key : kTextKeys) {
    auto* controller = new TextEditingController(QString(), this);
    text_.insert(key, controller);
    // The Save button follows what is typed.
    connect(controller, &TextEditingController::changed, this, [this] { refresh(); });
  }
  seed(true);
  if (s_.config)
    connect(s_.config, &ClinicConfig::revisionChanged, this, [this] {
      // saving_ is still true when save() applies the saved settings, so a revision raised there
      // does not reseed a page that is about to be left.
      if (saving_) return;
      seed(false);
      // Unlike the texts, the country has no controller to carry a new value into the view, so it
      // is pushed by hand.
      if (fields_) fields_->setCountry(country_);
      refresh();
    });
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

TextEditingController* ClinicDetailsPage::controller(const QString& key) const { return text_.value(key); }

// Fills the fields from the config. With `all` false, touched keys are skipped: after the user
// edits the city, a new revision may change the phone but leaves the city as typed.
void ClinicDetailsPage::seed(bool all) {
  const ClinicConfig* config = s_.config;
  const std::optional<ClinicSettings> settings = config ? config->settings : std::nullopt;
  const auto value = [&](const QString& key) -> QString {
    // Before the settings are there, the config can offer just a name for the clinic; the other
    // fields stay empty.
    if (!settings) return key == u"clinicName" && config ? config->documentClinicName() : QString();
    if (key == u"clinicName") return settings->clinicName;
    if (key == u"clinicPhone") return settings->clinicPhone;
    // A clinic without a mobile of its own reaches its owner on the one she proved.
    if (key == u"clinicMobile")
      return settings->clinicMobile.trimmed().isEmpty() && s_.provenMobile ? s_.provenMobile() : settings->clinicMobile;
    if (key == u"clinicCity") return settings->clinicCity;
    return settings->clinicAddress;
  };
  // Setting a text here does not mark its key as touched, because touched_ is filled by the view's
  // edit callbacks and not by the controllers' changed signal.
  for (const QString& key : kTextKeys)
    if (all || !touched_.contains(key)) text_[key]->setText(value(key));
  if (all || !touched_.contains(QStringLiteral("clinicCountry"))) {
    const QString stored = settings ? settings->clinicCountry : QString();
    // A blank stored country is replaced by a default, so the page starts with a choice even for a
    // clinic that never stored one.
    country_ = stored.trimmed().isEmpty() ? defaultClinicCountry(QString(), true) : stored;
  }
}

ClinicDetails ClinicDetailsPage::details() const {
  // Positional, so the order must match the fields of ClinicDetails.
  return {text_["clinicName"]->text(), text_["clinicPhone"]->text(),  text_["clinicMobile"]->text(), country_,
          text_["clinicCity"]->text(), text_["clinicAddress"]->text()};
}

// Replaces the whole view and can run at any time after the constructor's seed. Typed text,
// country, refusals and a running save survive, since they are kept in the page and read again
// here.
void ClinicDetailsPage::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  frame_ = new AuthFrame(this);
  ui_ = frame_;
  layout()->addWidget(frame_);
  frame_->showLanguageSwitch(s_.auth.locale);
  frame_->setTitle(
      pickText(fa, QStringLiteral("Complete your clinic's details"), QStringLiteral("مشخصات مطب را کامل کنید")));
  frame_->setSubtitle(pickText(
      fa,
      QStringLiteral("We now ask every clinic for its country, city and a mobile number, next to its landline and "
                     "address. It takes a minute, and only once."),
      QStringLiteral(
          "از این پس کشور، شهر و شمارهٔ همراه هر مطب را هم کنار تلفن ثابت و نشانی‌اش می‌پرسیم. یک دقیقه "
          "طول می‌کشد و فقط یک بار.")));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  ClinicDetailsFields::Options o;
  o.text = {text_["clinicName"], text_["clinicPhone"], text_["clinicMobile"], text_["clinicCity"],
            text_["clinicAddress"]};
  o.country = country_;
  o.onEdited = [this](const QString& key) { edited(key); };
  o.onCountry = [this](const QString& code) {
    // edited() refreshes while country_ still holds the old code, so the refresh after the
    // assignment is the one that judges Save by the new country.
    edited(QStringLiteral("clinicCountry"));
    country_ = code;
    refresh();
  };
  // The fields ask for their problem through this callback instead of storing it, so a change to
  // refused_ shows only after refreshProblems().
  o.problemFor = [this](const QString& key) -> std::optional<QString> {
    if (!refused_.contains(key)) return std::nullopt;
    return refused_.value(key);
  };
  fields_ = new ClinicDetailsFields(std::move(o), body);
  col->addWidget(fields_);
  error_ = new AuthErrorRow(body);
  col->addWidget(error_);
  save_ = new PrimaryButton(pickText(fa, QStringLiteral("Save"), QStringLiteral("ذخیره")),
                            [this] { startDetached(save(), kClinicDetailsPageTag, QStringLiteral("save")); });
  save_->setObjectName(QStringLiteral("clinicDetails:save"));
  col->addWidget(wideButton(save_));
  frame_->addContent(new AppCard(body, {20, 20, 20, 20}));
  frame_->addFooter(signedInAs(
      s_.email,
      [this] { startDetached(logOutFromUi(this, s_.auth), kClinicDetailsPageTag, QStringLiteral("log out")); }, fa,
      &signOut_));
  // signedInAs() hands its button back through signOut_; it is checked for null before each use.
  if (signOut_) signOut_->setObjectName(QStringLiteral("clinicDetails:signOut"));
  refresh();
}

void ClinicDetailsPage::refresh() {
  // A controller can signal a change while the constructor seeds it, before rebuild() has made the
  // buttons.
  if (!save_) return;
  save_->setBusy(saving_);
  save_->setEnabled(!saving_ && details().isComplete());
  error_->setMessage(saveError_);
  if (signOut_) signOut_->setEnabled(!saving_);
}

void ClinicDetailsPage::edited(const QString& key) {
  // Touched keys are not removed again, so a failed save still leaves the page asking before it
  // closes.
  touched_.insert(key);
  // remove() returns how many entries went: 1 for a refused key, whose message must now disappear,
  // and 0 for others, which need no redraw.
  if (refused_.remove(key) > 0 && fields_) fields_->refreshProblems();
  refresh();
}

// Runs one save at a time. On success saving_ stays true through the navigation, which lets
// confirmLeaving() pass without a question; each failure path resets it.
QCoro::Task<> ClinicDetailsPage::save() {
  if (saving_ || !s_.settings || !s_.auth.session) co_return;
  saving_ = true;
  saveError_.clear();
  refresh();
  // The page can be destroyed while the patch is awaited, so self is tested after it before any
  // member is used.
  QPointer<ClinicDetailsPage> self(this);
  const bool fa = authIsFa(this);
  SetupWizardAnswers answers;
  const ClinicDetails d = details();
  answers.clinicName = d.clinicName;
  answers.clinicPhone = d.clinicPhone;
  answers.clinicMobile = d.clinicMobile;
  answers.clinicCountry = d.clinicCountry;
  answers.clinicCity = d.clinicCity;
  answers.clinicAddress = d.clinicAddress;
  try {
    const ClinicSettings saved =
        co_await patchClinicSettings(*s_.settings, s_.auth.session->clinicId, [answers, fa](ClinicSettings current) {
          // The answers are laid over the settings handed to this callback, not over those the
          // page was seeded with. The callback holds copies and does not touch the page.
          const ClinicSettings next = answers.applyFirstScreen(current, false);
          const QMap<QString, QString> problems = clinicSettingsProblems(next, current, fa);
          if (!problems.isEmpty()) throw DetailsRefused(problems);
          return next;
        });
    if (!self) co_return;
    if (s_.config) s_.config->apply(saved);
    authGo(this, QStringLiteral("/home"));
    co_return;
  } catch (const DetailsRefused& refused) {
    if (!self) co_return;
    // DetailsRefused derives from std::exception, so its handler has to come first or refusals
    // would end as the general error.
    refused_ = refused.problems;
  } catch (const std::exception& e) {
    AppLogger::failure(kClinicDetailsPageTag, QStringLiteral("saving clinic details failed"), e);
    if (!self) co_return;
    saveError_ = setupSaveFailureText(this, e);
  }
  saving_ = false;
  if (fields_) fields_->refreshProblems();
  refresh();
}

QCoro::Task<bool> ClinicDetailsPage::confirmLeaving() {
  // A save in flight leaves by its own success.
  if (saving_ || touched_.isEmpty()) co_return true;
  co_return co_await askToDropTyping(this);
}

void ClinicDetailsPage::changeEvent(QEvent* event) {
  // Before the first rebuild() there is no view to translate.
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
