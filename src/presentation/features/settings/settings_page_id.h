#pragma once

namespace qiv {

// The settings pages, in list order: the order of the settings home, of its
// search and of the generated setting cards.
enum class SettingsPageId {
  languageDisplay,
  notifications,
  screenLock,
  mySchedule,
  clinicProfile,
  regionLanguage,
  hoursChairs,
  patientMessages,
  onlineBooking,
  clinical,
  moneyAlerts,
  teamRoles,
  devices,
  dataPrivacy,
  helpAbout,
};

}  // namespace qiv
