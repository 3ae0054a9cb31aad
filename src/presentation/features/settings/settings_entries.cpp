/*
 * Builds the catalogue of cards the settings pages can show and answers, for one page, which of
 * them appear and in what order. Hand-written entries (links, device cards, clinic cards) are
 * assembled once by `settingsEntries()`, while cards generated from the settings schema are turned
 * into entries on each request. An entry is a record of functions: title and keywords take the
 * texts of the moment, `visible` decides from the context, and `builder` creates the widget.
 * `entriesOn()` joins both kinds, asking the visibility rule before it lists an entry. Several
 * builders dereference services without checking them, relying on that rule having passed, so a
 * builder must not run for an entry whose rule refused.
 */
#include "presentation/features/settings/settings_entries.h"

#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_notification_settings.h"
#include "presentation/features/auth/recovery_codes_dialogs.h"
#include "presentation/features/onboarding/setup_checklist_card.h"
#include "presentation/features/settings/booking_settings_card.h"
#include "presentation/features/settings/default_provider_card.h"
#include "presentation/features/settings/delete_account_card.h"
#include "presentation/features/settings/demo_patient_cards.h"
#include "presentation/features/settings/device_language_offer.h"
#include "presentation/features/settings/device_settings_cards.h"
#include "presentation/features/settings/email_preview_card.h"
#include "presentation/features/settings/export_data_card.h"
#include "presentation/features/settings/generated_setting_card.h"
#include "presentation/features/settings/logo_colour_card.h"
#include "presentation/features/settings/sample_data_card.h"
#include "presentation/features/settings/settings_card.h"
#include "presentation/features/settings/settings_labels.h"
#include "presentation/features/settings/settings_link_card.h"
#include "presentation/features/settings/settings_schema.h"
#include "presentation/features/settings/settings_services.h"
#include "presentation/features/settings/status_colour_card.h"

#include <QVBoxLayout>

namespace qiv {

namespace {

using P = SettingsPageId;
using I = AppIconKind;

// A card that opens another screen, shown to members who may see that screen.
struct LinkRecord {
  const char* id;
  P page;
  // Position relative to the page's generated cards: `before` puts the link ahead of them, `after`
  // behind them.
  SettingsPlace place;
  I icon;
  // Handed to the link card and also to `routeBuilt`, so the spelling has to match what that
  // function expects.
  const char* route;
  // None: every member may open it.
  const char* surface;
  const char16_t* title;
  const char16_t* titleFa;
  // Null when the card has no helper line; `helperFa` is then not read. When this is set, the
  // Persian text has to be set as well, since `linkEntry()` tests only the English one.
  const char16_t* helper;
  const char16_t* helperFa;
  // Words the search matches before the helper line.
  const char16_t* more = nullptr;
  // Read only when `more` is set, so the two belong together.
  const char16_t* moreFa = nullptr;
};

// Links that share a page and a place appear in the order of this table. "services", "insurance",
// "forms" and "interview", for instance, follow each other on the clinical page. The entries keep
// references to these records, so the table has to live as long as they do.
const LinkRecord kLinks[] = {
    {"imagingSetup", P::mySchedule, SettingsPlace::after, I::download, "/radiology-setup", "radiology.setup",
     u"Set up an imaging device", u"راه‌اندازی دستگاه تصویربرداری", nullptr, nullptr,
     u"sensor DICOM panoramic CBCT watched folder hot folder scanner",
     u"سنسور DICOM دایکام پانورامیک سی‌بی‌سی‌تی پوشهٔ پایش‌شده اسکنر"},
    {"appointmentTypes", P::hoursChairs, SettingsPlace::after, I::eventAvailable, "/admin/appointment-types",
     "admin.appointmentTypes", u"Appointment types", u"انواع نوبت",
     u"Exam, treatment session, check-up: names, colours and lengths",
     u"معاینه، جلسهٔ درمان، معاینهٔ دوره‌ای: نام، رنگ و مدت"},
    {"automaticMessages", P::patientMessages, SettingsPlace::before, I::notifications, "/admin/messages",
     "admin.messages", u"Automatic messages", u"پیام‌های خودکار",
     u"Which messages go to patients automatically, and how",
     u"کدام پیام‌ها خودکار برای بیماران فرستاده شود و چطور",
     u"Patient messages", u"پیام به بیماران"},
    {"services", P::clinical, SettingsPlace::after, I::tag, "/admin/services", "admin.services", u"Services & fees",
     u"خدمات و تعرفه‌ها", u"Set your price list once — new treatment plans fill fees in automatically.",
     u"تعرفه‌ها را یک‌بار تنظیم کنید؛ طرح‌های درمان جدید به‌صورت خودکار قیمت می‌گیرند."},
    {"insurance", P::clinical, SettingsPlace::after, I::receipt, "/admin/insurance", "admin.insurance",
     u"Insurance contracts", u"قراردادهای بیمه",
     u"Which insurers this clinic has signed with, and the default terms of each contract.",
     u"بیمه‌گرهای طرف قرارداد مطب و شرایط پیش‌فرض هر قرارداد."},
    {"forms", P::clinical, SettingsPlace::after, I::uploadFile, "/admin/forms", "admin.forms", u"Form templates",
     u"قالب‌های فرم", u"Edit the wording of any form, hide the ones you don't use, or write your own.",
     u"متن هر فرم را ویرایش کنید، فرم‌های بی‌استفاده را پنهان کنید یا فرم خودتان را بنویسید."},
    {"interview", P::clinical, SettingsPlace::after, I::person, "/admin/interview", "admin.interview",
     u"Pre-visit interview", u"مصاحبهٔ پیش از ویزیت",
     u"The staff exit code for patient mode, when a health form goes stale, and the medical rules in use",
     u"کد خروج کارکنان برای حالت بیمار، کهنه شدن فرم سلامت، و قواعد پزشکی در حال استفاده"},
    {"team", P::teamRoles, SettingsPlace::after, I::accountCircle, "/admin/team", "admin.team", u"Team", u"تیم",
     u"Invite people and manage who is on the team.", u"افراد را دعوت کنید و اعضای تیم را مدیریت کنید."},
    {"roles", P::teamRoles, SettingsPlace::after, I::lockOutline, "/admin/roles", "admin.roles", u"Roles & permissions",
     u"نقش‌ها و دسترسی‌ها", u"What each role may see and do.",
     u"هر نقش چه چیزهایی را می‌بیند و چه کارهایی می‌تواند بکند."},
    {"providers", P::teamRoles, SettingsPlace::after, I::person, "/providers", "providers", u"Providers", u"درمانگران",
     u"The dentists and hygienists the schedule books.",
     u"دندان‌پزشکان و درمانگرانی که برایشان نوبت گرفته می‌شود."},
    {"auditLog", P::dataPrivacy, SettingsPlace::after, I::check, "/audit", "audit", u"Audit log", u"گزارش فعالیت",
     u"Every change is recorded here for review.",
     u"هر تغییری برای بازبینی اینجا ثبت می‌شود."},
    {"helpSupport", P::helpAbout, SettingsPlace::after, I::helpOutline, "/help", nullptr, u"Help & support",
     u"راهنما و پشتیبانی", u"Chat with the Qiv team on WhatsApp, or call or email us.",
     u"در واتساپ با تیم قیو گفت‌وگو کنید، یا تماس بگیرید و ایمیل بزنید.",
     u"guides follow-ups reports imaging DICOM watched folder sensor",
     u"راهنماها پیگیری‌ها گزارش‌ها تصویربرداری DICOM پوشهٔ پایش‌شده سنسور"},
};

// The functions below capture the record by reference, not by copy. That works for elements of
// `kLinks`, which has static storage; a temporary or local record would leave them dangling once
// it is gone.
SettingsEntry linkEntry(const LinkRecord& link) {
  SettingsEntry e;
  e.id = QString::fromLatin1(link.id);
  e.page = link.page;
  e.place = link.place;
  // The language is chosen at each call, so one entry serves both languages without being rebuilt.
  e.title = [&link](const AppLocalizations& t) { return pick(t.isPersian(), link.title, link.titleFa); };
  // A link without a helper line or search words has no further words to match.
  if (link.helper || link.more)
    e.keywords = [&link](const AppLocalizations& t) {
      // The two texts are joined with a space and trimmed. "imagingSetup" has search words but no
      // helper, so the join ends in a space that trimming removes; "team" has only a helper, which
      // is returned as it is.
      const QString helper = link.helper ? pick(t.isPersian(), link.helper, link.helperFa) : QString();
      return link.more ? (pick(t.isPersian(), link.more, link.moreFa) + u' ' + helper).trimmed() : helper;
    };
  // Without a surface, as for "helpSupport", `visible` stays empty and `passes()` lets the entry
  // through, even when the context has no services.
  if (link.surface) {
    const QString surface = QString::fromLatin1(link.surface);
    // A missing services object hides the link: a right that cannot be checked counts as not
    // granted.
    e.visible = [surface](const SettingsContext& c) { return c.services && c.services->canSee(surface); };
  }
  // `scope.texts` is dereferenced directly and must be set, whereas missing services are tolerated
  // here.
  e.builder = [&link](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    const QString route = QString::fromLatin1(link.route);
    // True only when there are services, a `routeBuilt` function is set and it accepts the route.
    // Calling an empty `std::function` throws `std::bad_function_call`, hence the middle test.
    const bool built = scope.services && scope.services->routeBuilt && scope.services->routeBuilt(route);
    const AppLocalizations& t = *scope.texts;
    // No helper is passed on as `nullopt`, so the card can tell it from a helper text that is
    // present but empty.
    const std::optional<QString> helper =
        link.helper ? std::optional<QString>(pick(t.isPersian(), link.helper, link.helperFa)) : std::nullopt;
    return new SettingsLinkCard(link.icon, pick(t.isPersian(), link.title, link.titleFa), route, helper, built,
                                t.isPersian());
  };
  return e;
}

// An empty `visible` means shown to everyone. The test for emptiness must come first, as calling
// an empty function would throw.
bool passes(const SettingsEntry& e, const SettingsContext& context) { return !e.visible || e.visible(context); }

// "Notify me on this device": the alert notification choices of this device.
SettingsEntry notifyMeEntry() {
  SettingsEntry e;
  e.id = QStringLiteral("notifyMe");
  e.page = P::notifications;
  e.place = SettingsPlace::after;
  e.title = [](const AppLocalizations& t) {
    return pick(t.isPersian(), u"Notify me on this device", u"اعلان روی این دستگاه");
  };
  e.keywords = [](const AppLocalizations& t) {
    return pick(t.isPersian(), u"Alerts Notify me about", u"هشدارها اعلان برای این موارد");
  };
  // All three are needed: the builder dereferences `alertPrefs` and `desktopNotifications`, so
  // loosening this rule means changing the builder too.
  e.visible = [](const SettingsContext& c) {
    return c.services && c.services->alertPrefs && c.services->desktopNotifications;
  };
  e.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    const AppLocalizations& t = *scope.texts;
    auto* card =
        new SettingsCard(I::notifications, pick(t.isPersian(), u"Notify me on this device", u"اعلان روی این دستگاه"));
    // `access` is passed on as a pointer and is not part of the visibility rule, unlike the two
    // services handed over by reference.
    card->body()->addWidget(new AlertNotificationSettings(
        *scope.services->alertPrefs, *scope.services->desktopNotifications, scope.services->access, card));
    return card;
  };
  return e;
}

// "Getting started": whether this device shows the setup checklist on the
// home, for the members the checklist is for.
SettingsEntry setupChecklistEntry() {
  SettingsEntry e;
  e.id = QStringLiteral("setupChecklist");
  e.page = P::helpAbout;
  e.place = SettingsPlace::after;
  e.title = [](const AppLocalizations& t) { return pick(t.isPersian(), u"Getting started", u"شروع کار"); };
  e.keywords = [](const AppLocalizations& t) {
    return pick(t.isPersian(), u"Show the setup checklist on the home screen",
                u"نمایش فهرست راه‌اندازی در صفحهٔ خانه");
  };
  // The decision is left to `SetupChecklistCard::appliesHere`, which gets two questions it can
  // ask: whether the member sees the onboarding surface, and whether a location is allowed.
  // Without services the card is hidden; without `access` each location counts as not allowed.
  e.visible = [](const SettingsContext& c) {
    const SettingsServices* s = c.services;
    if (!s) return false;
    return SetupChecklistCard::appliesHere(
        [s] { return s->canSee(QStringLiteral("onboarding.setup")); },
        [s](const QString& path) { return s->access && s->access->allowsLocation(path); });
  };
  e.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    const AppLocalizations& t = *scope.texts;
    auto* card = new SettingsCard(I::checklist, pick(t.isPersian(), u"Getting started", u"شروع کار"));
    // The switch gets a null `prefs` when the scope has no services. The card is passed as its
    // last argument and also receives the switch through its body layout.
    card->body()->addWidget(new SetupChecklistVisibilitySwitch(scope.services ? scope.services->prefs : nullptr, card));
    return card;
  };
  return e;
}

// A card of the clinic's own settings, built from the scope alone.
SettingsEntry ownCardEntry(const char* id, P page, const char16_t* title, const char16_t* titleFa,
                           QList<std::pair<const char16_t*, const char16_t*>> keywords,
                           std::function<QWidget*(const SettingsScope&)> build) {
  // Gives the entry the place `after` and no visibility rule, so it is shown to everyone unless
  // the caller sets `visible` on the result. Callers that need the danger section change `place`
  // the same way.
  SettingsEntry e;
  e.id = QString::fromLatin1(id);
  e.page = page;
  e.place = SettingsPlace::after;
  // Only the two pointers are copied, not the characters, so callers must pass texts that outlive
  // the entry, such as string literals.
  e.title = [title, titleFa](const AppLocalizations& t) { return pick(t.isPersian(), title, titleFa); };
  // Each pair is one phrase in both languages. The phrases of the current language are joined with
  // spaces into a single text: for "logoColour" in English that is the long sentence followed by
  // "Logo Branding".
  e.keywords = [keywords](const AppLocalizations& t) {
    QStringList parts;
    for (const auto& [english, persian] : keywords) parts << pick(t.isPersian(), english, persian);
    return parts.join(u' ');
  };
  // Adapts the shorter `build` signature to the one entries use by dropping the context. A card
  // that needs the context, such as the default provider card with its provider list, has to set
  // `builder` itself.
  e.builder = [build](const SettingsScope& scope, const SettingsContext&) -> QWidget* { return build(scope); };
  return e;
}

// Serves as the keywords of all three status colour entries, so a search for words from this
// sentence matches each of them.
const char16_t kColoursIntro[] = u"Tap a color to customize it. Changes apply on all the clinic's devices.";
const char16_t kColoursIntroFa[] =
    u"برای سفارشی‌سازی هر رنگ، روی آن بزنید. تغییرها روی همهٔ دستگاه‌های مطب اعمال می‌شود.";

// The map is captured by value and selects which set of colours the card edits; apart from id and
// titles it is the only difference between the three entries.
SettingsEntry statusColoursEntry(const char* id, StatusColourMap map, const char16_t* title, const char16_t* titleFa) {
  return ownCardEntry(id, P::clinical, title, titleFa, {{kColoursIntro, kColoursIntroFa}},
                      [map](const SettingsScope& scope) { return new StatusColourCard(map, scope); });
}

// Declared ahead of its definition because the builders in `clinicCardEntries()` use it.
bool fa(const SettingsScope& scope);

// The order of appending is the order within a page and place. It differs from the order of
// construction: `deleteAccount` is built before the demo and sample entries but appended last.
QList<SettingsEntry> clinicCardEntries() {
  QList<SettingsEntry> out;
  out << ownCardEntry(
      "logoColour", P::clinicProfile, u"Logo & colour", u"لوگو و رنگ",
      {{u"Give the app your clinic's logo and colour. The logo prints on your documents, and the "
        u"colour recolours the whole app.",
        u"لوگو و رنگ مطب را مشخص کنید. لوگو روی مدارک چاپی می‌آید و رنگ، کل برنامه را تغییر می‌دهد."},
       {u"Logo", u"لوگو"},
       {u"Branding", u"هویت مطب"}},
      [](const SettingsScope& scope) { return new LogoColourCard(scope); });
  SettingsEntry preview = ownCardEntry("emailPreview", P::patientMessages, u"What the patient reads",
                                       u"پیش‌نمایش ایمیل بیمار",
                                       {{u"Email greeting", u"سلام ابتدای ایمیل"},
                                        {u"Email sign-off", u"امضای پایان ایمیل"},
                                        {u"Note at the end of the email", u"یادداشت پایان ایمیل"}},
                                       [](const SettingsScope& scope) { return new EmailPreviewCard(scope); });
  // Shown with the e-mail settings it previews.
  preview.visible = [](const SettingsContext& c) {
    // There are three answers: true shows the preview, false hides it, and unknown (no services,
    // no function, or no value from it) shows it. `generatedSettingShown()` applies the same rule
    // to the e-mail settings, so a change to one belongs in the other.
    const std::optional<bool> email =
        c.services && c.services->emailIsChannel ? c.services->emailIsChannel() : std::nullopt;
    return email.value_or(true);
  };
  out << preview;
  out << ownCardEntry(
      "booking", P::onlineBooking, u"Online booking", u"نوبت‌دهی آنلاین",
      {{u"Let patients request appointments from a public web page. Requests land in your Waitlist, "
        u"tagged \"Online\".",
        u"بگذارید بیماران از یک صفحهٔ وب عمومی درخواست نوبت بدهند. درخواست‌ها با برچسب «آنلاین» در "
        u"فهرست انتظار شما می‌نشینند."},
       {u"Booking link name", u"نام لینک نوبت‌دهی"}},
      [](const SettingsScope& scope) { return new BookingSettingsCard(scope); });
  SettingsEntry exportData =
      ownCardEntry("exportData", P::dataPrivacy, u"Export clinic data", u"خروجی داده‌های مطب",
                   {{u"Download the whole clinic as one ZIP file", u"کل مطب را در یک فایل ZIP بگیرید"},
                    {u"Export everything", u"خروجی از همه‌چیز"},
                    {u"backup json", u"backup json"}},
                   [](const SettingsScope& scope) {
                     // `clinicExport` is dereferenced here because the entry's rule has already
                     // required it; `handover` is passed on without having been checked.
                     return new ExportDataCard(*scope.services->clinicExport, scope.services->handover, fa(scope));
                   });
  // The file holds every patient's data: only a member who may take it all out sees the card.
  exportData.visible = [](const SettingsContext& c) {
    // The order of the tests matters: each pointer is checked before it is used, and `mayExport()`
    // is asked last.
    return c.services && c.services->clinicExport && c.services->clinicExport->mayExport();
  };
  out << exportData;
  SettingsEntry deleteAccount =
      ownCardEntry("deleteAccount", P::dataPrivacy, u"Delete account", u"حذف حساب",
                   {{u"Request permanent deletion of this clinic's account and all its data.",
                     u"درخواست حذف دائمی حساب این مطب و همهٔ داده‌های آن."}},
                   [](const SettingsScope& scope) {
                     // Used without a null check, as the visibility rule below only passes when
                     // services exist.
                     const SettingsServices* s = scope.services;
                     DeleteAccountCard::Deps deps;
                     deps.repository = s->deletionRequests;
                     deps.userId = s->signedInUserId;
                     ClinicSession* session = s->session;
                     // The name is read when the card calls this function, not when the card is
                     // built, so a later change of the clinic name is picked up. A null session
                     // yields an empty name. The pointer is captured as it is, so the session has
                     // to exist whenever the function is called.
                     deps.clinicName = [session] { return session ? session->clinicName : QString(); };
                     return new DeleteAccountCard(std::move(deps), fa(scope));
                   });
  // Replaces the `after` set by `ownCardEntry()`, which moves the card to the end of the page,
  // behind the ordinary ones.
  deleteAccount.place = SettingsPlace::danger;
  // Needs the deletion repository as well as the capability. Permissions that are not available
  // count as a refusal, not as consent.
  deleteAccount.visible = [](const SettingsContext& c) {
    return c.services && c.services->deletionRequests && c.services->permissions &&
           c.services->permissions->can(Capability::accountDelete);
  };
  SettingsEntry demoPatient =
      ownCardEntry("demoPatient", P::dataPrivacy, u"Demo patient", u"بیمار نمونه",
                   {{u"Add a fully-charted demo patient", u"یک بیمار نمونهٔ کامل اضافه کنید"}},
                   [](const SettingsScope& scope) { return new DemoPatientCard(*scope.services->demo, fa(scope)); });
  // `demo` is part of the rule because the builder dereferences it; the admin test alone would not
  // protect that.
  demoPatient.visible = [](const SettingsContext& c) {
    return c.services && c.services->demo && c.services->isAdmin();
  };
  out << demoPatient;
  SettingsEntry removeDemo = ownCardEntry(
      "removeDemoPatient", P::dataPrivacy, u"Remove demo patient", u"حذف بیمار نمونه",
      {{u"Removes the demo patient, her family and the sample insurer, with everything recorded for them.",
        u"بیمار نمونه، خانواده‌اش و بیمهٔ نمونه را با همهٔ سوابقشان حذف می‌کند."}},
      [](const SettingsScope& scope) { return new RemoveDemoPatientCard(*scope.services->demo, fa(scope)); });
  removeDemo.place = SettingsPlace::danger;
  // Both demo cards share one rule, so adding and removing are offered to the same members.
  // `demoPatient` is still usable here, since appending it to the list made a copy.
  removeDemo.visible = demoPatient.visible;
  out << removeDemo;
  SettingsEntry sampleData = ownCardEntry(
      "sampleData", P::dataPrivacy, u"Sample data", u"داده‌های نمونه",
      {{u"Remove the demo billing entries that inflate the dashboard totals.",
        u"ردیف‌های مالی نمونه را که جمع‌های داشبورد را بیشتر از واقع نشان می‌دهند، حذف کنید."}},
      [](const SettingsScope& scope) { return new SampleDataCard(*scope.services->sampleData, fa(scope)); });
  sampleData.place = SettingsPlace::danger;
  // Stricter than the demo patient rule: being an admin is not enough, the member must also hold
  // the capability to write clinic settings.
  sampleData.visible = [](const SettingsContext& c) {
    return c.services && c.services->sampleData && c.services->isAdmin() && c.services->permissions &&
           c.services->permissions->can(Capability::clinicSettingsWrite);
  };
  out << sampleData;
  // Appended last, so that within the danger section of this page account deletion comes after
  // removing the demo patient and the sample data.
  out << deleteAccount;
  return out;
}

// A card of this device's own settings: no link, no right to check.
SettingsEntry deviceEntry(const char* id, P page, SettingsPlace place, const char16_t* title, const char16_t* titleFa,
                          QStringList keywords, QStringList keywordsFa) {
  // Leaves `builder` empty, so each caller has to set it before the entry is used. `visible` stays
  // empty too, which shows the card to everyone; callers add a rule where the card depends on a
  // service or on data.
  SettingsEntry e;
  e.id = QString::fromLatin1(id);
  e.page = page;
  e.place = place;
  e.title = [title, titleFa](const AppLocalizations& t) { return pick(t.isPersian(), title, titleFa); };
  // The two keyword lists are independent and may differ in length, unlike the pairs of
  // `ownCardEntry()`. "about", for example, has five English and six Persian items, because the
  // Persian list also carries the Latin spelling of the app's name.
  e.keywords = [keywords, keywordsFa](const AppLocalizations& t) {
    return (t.isPersian() ? keywordsFa : keywords).join(u' ');
  };
  return e;
}

// Falls back to English when the scope has no texts.
bool fa(const SettingsScope& scope) { return scope.texts && scope.texts->isPersian(); }

// These come first in the catalogue, so on a page they share with clinic cards or links they lead
// their place. On the language page, "appLanguage" stands before the generated cards and
// "appearance" after them.
QList<SettingsEntry> deviceEntriesBeforeLinks() {
  QList<SettingsEntry> out;
  SettingsEntry language =
      deviceEntry("appLanguage", P::languageDisplay, SettingsPlace::before, u"App language", u"زبان برنامه",
                  {QStringLiteral("Language"), QStringLiteral("English"), QStringLiteral("Persian")},
                  {QStringLiteral("زبان"), QStringLiteral("انگلیسی"), QStringLiteral("فارسی")});
  language.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    return new AppLanguageCard(fa(scope));
  };
  out << language;

  SettingsEntry look =
      deviceEntry("appearance", P::languageDisplay, SettingsPlace::after, u"Appearance & accessibility",
                  u"ظاهر و دسترس‌پذیری",
                  {QStringLiteral("Theme"), QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("System"),
                   QStringLiteral("Text size"), QStringLiteral("Reduce transparency"), QStringLiteral("glass")},
                  {QStringLiteral("پوسته"), QStringLiteral("تیره"), QStringLiteral("روشن"), QStringLiteral("سیستم"),
                   QStringLiteral("اندازهٔ متن"), QStringLiteral("کاهش شفافیت"), QStringLiteral("glass")});
  look.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    return new AppearanceCard(fa(scope));
  };
  out << look;

  out << notifyMeEntry();

  SettingsEntry lock = deviceEntry(
      "screenLock", P::screenLock, SettingsPlace::after, u"Screen lock", u"قفل صفحه",
      {QStringLiteral("Lock Qiv when this device sits idle"), QStringLiteral("PIN")},
      {QStringLiteral("قفل قیو وقتی دستگاه بیکار می‌ماند"), QStringLiteral("PIN")});
  lock.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    // The card is built even without services and then receives a null `appLock`; the entry has no
    // rule that would hide it.
    return new ScreenLockCard(scope.services ? scope.services->appLock : nullptr, fa(scope));
  };
  out << lock;

  SettingsEntry codes = deviceEntry("recoveryCodes", P::screenLock, SettingsPlace::after, u"New recovery codes",
                                    u"کدهای بازیابی تازه", {}, {});
  // Removes the function `deviceEntry()` installed, which would only return an empty text for the
  // two empty lists. The entry then has no keywords at all, like a link without helper or search
  // words.
  codes.keywords = {};
  // The first two tests come before `recoveryCodesHere`, which takes the services by reference and
  // so needs the pointer to be non-null. They also cover what the builder reads from the services.
  codes.visible = [](const SettingsContext& c) {
    return c.services && c.services->renewRecoveryCodes && recoveryCodesHere(*c.services);
  };
  codes.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    const SettingsServices* s = scope.services;
    return new RecoveryCodesCard(s->signedInEmail, s->renewRecoveryCodes);
  };
  out << codes;

  SettingsEntry provider = deviceEntry(
      "defaultProvider", P::mySchedule, SettingsPlace::after, u"Default provider (this device)",
      u"درمانگر پیش‌فرض (این دستگاه)",
      {QStringLiteral("My schedule"), QStringLiteral("The schedule opens filtered to this provider")},
      {QStringLiteral("برنامهٔ من"),
       QStringLiteral("برنامهٔ نوبت‌ها با فیلتر همین درمانگر باز می‌شود")});
  // With no providers there is nothing to choose from, so the card is left out.
  provider.visible = [](const SettingsContext& c) { return !c.providers.isEmpty(); };
  // The one builder here that reads the context: the provider list comes from the context passed
  // at build time, not from the one the visibility rule saw.
  provider.builder = [](const SettingsScope& scope, const SettingsContext& c) -> QWidget* {
    return new DefaultProviderCard(c.providers, scope.services ? scope.services->prefs : nullptr, fa(scope));
  };
  out << provider;
  return out;
}

// Kept apart from the other device entries so that these land behind the links. The help page thus
// lists "helpSupport", "setupChecklist" and "about" in that order, and "errorReports" follows
// "auditLog" on the data page.
QList<SettingsEntry> deviceEntriesAfterLinks() {
  QList<SettingsEntry> out;
  SettingsEntry reports = deviceEntry(
      "errorReports", P::dataPrivacy, SettingsPlace::after, u"Error reports", u"گزارش خطا",
      {QStringLiteral("Send error reports"),
       QStringLiteral("When the app crashes or hits an error, a technical report goes to the developers so they can "
                      "fix it. Each report carries your clinic's ID so we can follow up, and never any patient data.")},
      {QStringLiteral("ارسال گزارش خطا"),
       QStringLiteral(
           "وقتی برنامه از کار می‌افتد یا به خطا می‌خورد، یک گزارش فنی برای توسعه‌دهندگان فرستاده "
           "می‌شود تا مشکل را رفع کنند. هر گزارش شناسهٔ مطب شما را همراه دارد تا بتوانیم پیگیری کنیم، "
           "اما هرگز اطلاعات بیمار در آن نیست.")});
  // Both services are required because the builder passes them on as references.
  reports.visible = [](const SettingsContext& c) {
    return c.services && c.services->crashReports && c.services->prefs;
  };
  reports.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    return new ErrorReportsCard(*scope.services->crashReports, *scope.services->prefs, fa(scope));
  };
  out << reports;

  SettingsEntry about = deviceEntry(
      "about", P::helpAbout, SettingsPlace::after, u"About", u"درباره",
      {QStringLiteral("App version"), QStringLiteral("Check for updates"), QStringLiteral("Qiv"),
       QStringLiteral("Offline-first dental practice management."), QStringLiteral("version update")},
      {QStringLiteral("نسخهٔ برنامه"), QStringLiteral("بررسی به‌روزرسانی"), QStringLiteral("قیو"),
       QStringLiteral("Qiv"),
       QStringLiteral("نرم‌افزار مدیریت مطب دندان‌پزشکی، آفلاین‌محور."),
       QStringLiteral("version update")});
  about.builder = [](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    // An empty set of services stands in when the scope has none. It is static, so a reference to
    // it stays valid after this builder returns.
    static const SettingsServices none;
    return new AboutCard(scope.services ? *scope.services : none, fa(scope));
  };
  out << about;
  return out;
}

}  // namespace

// The list is built on the first call and shared from then on; C++ guarantees that this happens
// once, even with concurrent first calls. It can outlast a change of language, member or rights
// because the entries hold functions that are asked anew, not finished texts or answers.
const QList<SettingsEntry>& settingsEntries() {
  static const QList<SettingsEntry> entries = [] {
    QList<SettingsEntry> out = deviceEntriesBeforeLinks();
    out << clinicCardEntries();
    for (const LinkRecord& link : kLinks) out << linkEntry(link);
    out << statusColoursEntry("chartColours", StatusColourMap::chart, u"Chart colors",
                              u"رنگ‌های چارت دندان");
    out << statusColoursEntry("boardColours", StatusColourMap::board, u"Flow board colors",
                              u"رنگ‌های تابلوی جریان");
    out << statusColoursEntry("confirmationColours", StatusColourMap::confirmation, u"Confirmation colors",
                              u"رنگ‌های تأیید");
    out << setupChecklistEntry();
    out << deviceEntriesAfterLinks();
    return out;
  }();
  return entries;
}

// Decides by the start of the key, with case respected. "defaultLocale" is shown without asking
// the services, while a key starting with "email" depends on the channel. Any new setting whose
// key begins that way falls under this rule as well.
bool generatedSettingShown(const SettingSpec& spec, const SettingsContext& context) {
  if (!spec.key.startsWith(QLatin1String("email"))) return true;
  // While no messaging service names the channel, the e-mail wording stays
  // reachable rather than hidden on a guess.
  const std::optional<bool> email =
      context.services && context.services->emailIsChannel ? context.services->emailIsChannel() : std::nullopt;
  // Only a definite "no" hides the setting; no answer counts as yes.
  return email.value_or(true);
}

// A card belongs to the page of its first setting; the pages of its other settings are not looked
// at. Each card must hold at least one setting, as `first()` may not be called on an empty list.
// The order of the schema is kept.
QList<QList<SettingSpec>> generatedCardsOn(SettingsPageId page) {
  QList<QList<SettingSpec>> out;
  for (const QList<SettingSpec>& card : SettingsSchema::generatedCards())
    if (card.first().page == page) out << card;
  return out;
}

SettingsEntry generatedEntry(const QList<SettingSpec>& specs) {
  const SettingSpec& first = specs.first();
  SettingsEntry e;
  // The prefix keeps generated ids apart from the hand-written ones, none of which contains a
  // colon. A card that starts with the setting "defaultLocale" gets "card:defaultLocale". The id
  // follows the first setting, so reordering a group changes it.
  e.id = QStringLiteral("card:") + first.key;
  e.page = first.page;
  e.place = SettingsPlace::after;
  // Although `first` is a reference here, the capture copies the setting itself, so the title
  // works after `specs` is gone. A grouped card takes its title from the group label, a card
  // without a group from its first setting.
  e.title = [first](const AppLocalizations& t) {
    return first.group ? settingGroupLabel(t, *first.group).first : settingLabel(t, first);
  };
  e.keywords = [specs](const AppLocalizations& t) {
    // Collects the second part of the group label, then label and help of every setting, so a
    // search can find the card by any setting in it. A setting without help adds an empty part,
    // which leaves just an extra space in the joined text.
    QStringList parts;
    if (specs.first().group) parts << settingGroupLabel(t, *specs.first().group).second;
    for (const SettingSpec& s : specs) parts << settingLabel(t, s) << settingHelp(t, s).value_or(QString());
    return parts.join(u' ');
  };
  // One hidden setting hides the whole card, as the card is not shown in part. A group that mixed
  // an e-mail setting with others would therefore disappear entirely when e-mail is not the
  // channel.
  e.visible = [specs](const SettingsContext& c) {
    for (const SettingSpec& s : specs)
      if (!generatedSettingShown(s, c)) return false;
    return true;
  };
  e.builder = [specs](const SettingsScope& scope, const SettingsContext&) -> QWidget* {
    auto* card = new GeneratedSettingCard(specs, scope);
    // A new language for new devices may be wanted on this one too.
    if (specs.first().key == u"defaultLocale")
      card->onSaved = [card](const SettingsSaved& saved) {
        // The callback itself cannot wait for the offer, so the task is handed to `startDetached`
        // along with two descriptive texts. The hook is set only when "defaultLocale" is the first
        // setting of its card; placed later in a group, it would bring no offer.
        startDetached(offerDeviceLanguage(card, saved), QStringLiteral("Settings"),
                      QStringLiteral("offer the device language"));
      };
    return card;
  };
  return e;
}

// Gives the page's entries in display order: `before`, then generated cards, then `after`, then
// `danger`. On the patient messages page, "automaticMessages" leads, the generated cards follow
// and "emailPreview" comes behind them. The result holds copies and reflects the context at the
// time of the call, so it has to be requested again when rights or services change.
QList<SettingsEntry> entriesOn(SettingsPageId page, const SettingsContext& context) {
  // Filtering comes first and once, so each visibility rule is asked a single time although the
  // list is walked again for every place.
  QList<SettingsEntry> shown;
  for (const SettingsEntry& e : settingsEntries())
    if (e.page == page && passes(e, context)) shown << e;
  QList<SettingsEntry> out;
  for (const SettingsEntry& e : shown)
    if (e.place == SettingsPlace::before) out << e;
  for (const QList<SettingSpec>& card : generatedCardsOn(page)) {
    // Made afresh on each call, unlike the shared hand-written entries, and put through the same
    // visibility test.
    SettingsEntry e = generatedEntry(card);
    if (passes(e, context)) out << e;
  }
  // The order of this list puts the danger cards last. Within one place the entries keep their
  // catalogue order.
  for (const SettingsPlace place : {SettingsPlace::after, SettingsPlace::danger})
    for (const SettingsEntry& e : shown)
      if (e.place == place) out << e;
  return out;
}

}  // namespace qiv
