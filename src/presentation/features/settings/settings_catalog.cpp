#include "presentation/features/settings/settings_catalog.h"

#include "l10n/app_localizations.h"

namespace qiv {

namespace {

struct PageFacts {
  SettingsPageId page;
  const char* slug;
  SettingsGroup group;
  const char* ownRoute;
  const char16_t* english;
  const char16_t* persian;
  AppIconKind icon;
};

using P = SettingsPageId;
using G = SettingsGroup;
using I = AppIconKind;

const PageFacts kPages[] = {
    {P::languageDisplay, "display", G::thisDevice, nullptr, u"Language & display", u"زبان و نمایش", I::sparkle},
    {P::notifications, "notifications", G::thisDevice, nullptr, u"Notifications", u"اعلان‌ها",
     I::notifications},
    {P::screenLock, "lock", G::thisDevice, nullptr, u"Screen lock & sign-in", u"قفل صفحه و ورود", I::lockOutline},
    {P::mySchedule, "schedule", G::thisDevice, nullptr, u"My schedule", u"برنامهٔ من", I::person},
    {P::clinicProfile, "clinic", G::clinic, nullptr, u"Clinic profile", u"پروفایل مطب", I::home},
    {P::regionLanguage, "region", G::clinic, nullptr, u"Region & language", u"منطقه و زبان", I::flag},
    {P::hoursChairs, "hours", G::clinic, nullptr, u"Hours & chairs", u"ساعت‌ها و یونیت‌ها",
     I::schedule},
    {P::patientMessages, "messages", G::clinic, nullptr, u"Patient messages", u"پیام به بیماران", I::notifications},
    {P::onlineBooking, "booking", G::clinic, nullptr, u"Online booking", u"نوبت‌دهی آنلاین",
     I::eventAvailable},
    {P::clinical, "clinical", G::clinic, nullptr, u"Clinical", u"بالینی", I::info},
    {P::moneyAlerts, "money", G::clinic, nullptr, u"Money & alerts", u"مالی و هشدارها", I::currency},
    {P::teamRoles, "team", G::teamDevices, nullptr, u"Team & roles", u"تیم و نقش‌ها", I::accountCircle},
    {P::devices, "devices", G::teamDevices, "/admin/devices", u"Devices", u"دستگاه‌ها", I::cloudSync},
    {P::dataPrivacy, "data", G::dataHelp, nullptr, u"Data & privacy", u"داده‌ها و حریم خصوصی",
     I::receipt},
    {P::helpAbout, "help", G::dataHelp, nullptr, u"Help & about", u"راهنما و درباره", I::helpOutline},
};

const PageFacts& factsOf(SettingsPageId page) { return kPages[int(page)]; }

}  // namespace

const QList<SettingsPageId>& allSettingsPages() {
  static const QList<SettingsPageId> pages = [] {
    QList<SettingsPageId> out;
    for (const PageFacts& f : kPages) out << f.page;
    return out;
  }();
  return pages;
}

QString settingsPageSlug(SettingsPageId page) { return QString::fromLatin1(factsOf(page).slug); }

SettingsGroup settingsPageGroup(SettingsPageId page) { return factsOf(page).group; }

std::optional<QString> settingsPageOwnRoute(SettingsPageId page) {
  const char* route = factsOf(page).ownRoute;
  return route ? std::optional(QString::fromLatin1(route)) : std::nullopt;
}

QString settingsPageRoute(SettingsPageId page) {
  return settingsPageOwnRoute(page).value_or(QStringLiteral("/admin/clinic/") + settingsPageSlug(page));
}

std::optional<SettingsPageId> settingsPageBySlug(const std::optional<QString>& slug) {
  if (!slug) return std::nullopt;
  for (const PageFacts& f : kPages)
    if (!f.ownRoute && *slug == QLatin1String(f.slug)) return f.page;
  return std::nullopt;
}

std::optional<SettingsPageId> settingsPageFromLegacySection(const std::optional<QString>& section) {
  if (!section) return std::nullopt;
  static const std::pair<const char*, SettingsPageId> legacy[] = {
      {"clinicIdentity", P::clinicProfile}, {"branding", P::clinicProfile},
      {"schedule", P::hoursChairs},         {"clinical", P::clinical},
      {"reminders", P::patientMessages},    {"alerts", P::moneyAlerts},
      {"booking", P::onlineBooking},        {"preferences", P::languageDisplay},
      {"dataAndAccount", P::dataPrivacy},
  };
  for (const auto& [name, page] : legacy)
    if (*section == QLatin1String(name)) return page;
  return std::nullopt;
}

QString settingsPageTitle(const AppLocalizations& texts, SettingsPageId page) {
  const PageFacts& f = factsOf(page);
  return QString::fromUtf16(texts.isPersian() ? f.persian : f.english);
}

QString settingsGroupTitle(const AppLocalizations& texts, SettingsGroup group) {
  const bool fa = texts.isPersian();
  switch (group) {
    case G::thisDevice: return fa ? QStringLiteral("این دستگاه") : QStringLiteral("This device");
    case G::clinic: return fa ? QStringLiteral("مطب") : QStringLiteral("Clinic");
    case G::teamDevices: return fa ? QStringLiteral("تیم و دستگاه‌ها") : QStringLiteral("Team & devices");
    case G::dataHelp: return fa ? QStringLiteral("داده‌ها و راهنما") : QStringLiteral("Data & help");
  }
  return {};
}

AppIconKind settingsPageIcon(SettingsPageId page) { return factsOf(page).icon; }

bool settingsPageVisible(SettingsPageId page, const SettingsAccess& access) {
  switch (page) {
    case P::mySchedule: return access.mySchedule;
    case P::clinicProfile:
    case P::regionLanguage:
    case P::hoursChairs:
    case P::patientMessages:
    case P::onlineBooking:
    case P::clinical:
    case P::moneyAlerts: return access.clinic;
    case P::teamRoles: return access.team;
    case P::devices: return access.devices;
    default: return true;
  }
}

QList<SettingsPageId> visibleSettingsPages(const SettingsAccess& access) {
  QList<SettingsPageId> out;
  for (SettingsPageId page : allSettingsPages())
    if (settingsPageVisible(page, access)) out << page;
  return out;
}

}  // namespace qiv
