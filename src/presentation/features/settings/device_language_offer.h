#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace qiv {

struct SettingsSaved;
struct SettingsServices;

// After the clinic's language for new devices was saved: offers to switch
// this device to it too. Keeping the device's language stores it as this
// device's own choice, which then wins over the clinic's at every start.
// Nothing happens outside the app (no language holder above `context`) or
// when there is nothing to offer.
QCoro::Task<> offerDeviceLanguage(QWidget* context, SettingsSaved saved);

// Whether the screen-lock page shows "New recovery codes": the signed-in
// account signed up with a username (its sign-in address is the username
// scheme's). No account, an e-mail account or a failure: false.
bool recoveryCodesHere(const SettingsServices& services);

}  // namespace qiv
