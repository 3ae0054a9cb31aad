#pragma once

#include <QString>

namespace qiv::paths {

// Locations the app's code navigates to by name.
inline const QString home = QStringLiteral("/home");
inline const QString welcome = QStringLiteral("/welcome");
inline const QString join = QStringLiteral("/join");
inline const QString login = QStringLiteral("/login");
inline const QString emailConfirmation = QStringLiteral("/email-confirmation");
inline const QString forgotPassword = QStringLiteral("/forgot-password");
inline const QString updateRequired = QStringLiteral("/update-required");
inline const QString deviceNotReady = QStringLiteral("/device-not-ready");
inline const QString clinicUnknown = QStringLiteral("/clinic-unknown");
inline const QString changePassword = QStringLiteral("/change-password");
inline const QString createClinic = QStringLiteral("/onboarding/create-clinic");
inline const QString setup = QStringLiteral("/onboarding/setup");
inline const QString clinicDetails = QStringLiteral("/onboarding/clinic-details");

}  // namespace qiv::paths
