#pragma once

#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "support/app/app_harness.h"

#include <QTest>
#include <optional>

namespace qiv::test {

// The interview chip of today's visit on the patient's profile on show, once
// the card has worked it out; none before, or on another page.
inline std::optional<VisitChip> profileInterviewChip(AppHarness& app) {
  auto* profile = app.pageAs<PatientProfilePage>();
  if (!profile || !profile->visitCard()) return std::nullopt;
  const auto& figure = profile->visitCard()->bloc()->state().interviewChip;
  return figure.kind == Figure<std::optional<VisitChip>>::Kind::ready ? figure.value : std::nullopt;
}

// Clicks that chip on the profile once it shows; false when it never does.
inline bool clickProfileInterviewChip(AppHarness& app) {
  QWidget* shown = nullptr;
  if (!AppHarness::waitUntil([&] {
        auto* profile = app.pageAs<PatientProfilePage>();
        shown = profile ? profile->findChild<QWidget*>(QStringLiteral("todaysVisit:chip:interview")) : nullptr;
        return shown && shown->isVisible();
      }))
    return false;
  QTest::mouseClick(shown, Qt::LeftButton);
  return true;
}

}  // namespace qiv::test
