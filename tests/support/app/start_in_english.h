#pragma once

#include "core/locale/locale_cubit.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"

#include <QLocale>

namespace qiv::test {

// Started and signed in as `role` past the splash, the app in English.
inline bool startInEnglishAs(AppHarness& app, const QString& role) {
  if (!app.start()) return false;
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  return app.signIn(role) && app.waitForSplashDone();
}

}  // namespace qiv::test
