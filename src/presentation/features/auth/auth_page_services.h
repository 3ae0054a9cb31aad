#pragma once

#include <QString>
#include <QVariant>

class QWidget;

namespace qiv {

class AuthBloc;
class Preferences;
class SmsCodeRepository;
class VozeSignUpRepository;

// What the account pages use; the composition root fills it. Only the state
// holder is required.
struct AuthPageServices {
  AuthBloc* bloc = nullptr;
  Preferences* prefs = nullptr;
  SmsCodeRepository* sms = nullptr;
  VozeSignUpRepository* signUp = nullptr;
};

// The router of the page's view: replaces the whole location.
void authGo(QWidget* page, const QString& location, const QVariant& extra = {});
// Lays a location over the page; going back returns to it.
void authPush(QWidget* page, const QString& location, const QVariant& extra = {});
bool authPop(QWidget* page);

}  // namespace qiv
