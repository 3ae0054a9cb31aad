#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace qiv {

class AuthBloc;
class ClinicSession;
class Database;
class LocalDataOwner;
class LocaleCubit;
class Preferences;
class SyncEngine;
class SmsCodeRepository;
struct SignUpDraft;
class VozeSignUpRepository;

// What the account pages use; the composition root fills it. Only the state
// holder is required.
struct AuthPageServices {
  AuthBloc* bloc = nullptr;
  Preferences* prefs = nullptr;
  SmsCodeRepository* sms = nullptr;
  VozeSignUpRepository* signUp = nullptr;
  // What the sign-up form keeps of its fields between visits; none keeps nothing.
  SignUpDraft* signUpDraft = nullptr;
  // What signing out counts first; none counts nothing.
  std::function<SyncEngine*()> sync;
  std::function<Database*()> database;
  // The device-not-ready page: starts the session services again, then asks the owner.
  std::function<QCoro::Task<>()> retrySession;
  LocalDataOwner* owner = nullptr;
  ClinicSession* session = nullptr;
  // The e-mail of the backend session's user, when the state holder has none.
  std::function<QString()> signedInEmail;
  // The language the pages' switch changes; none: the app's, found when shown.
  LocaleCubit* locale = nullptr;
};

// The router of the page's view: replaces the whole location.
void authGo(QWidget* page, const QString& location, const QVariant& extra = {});
// Lays a location over the page; going back returns to it.
void authPush(QWidget* page, const QString& location, const QVariant& extra = {});
bool authPop(QWidget* page);

}  // namespace qiv
