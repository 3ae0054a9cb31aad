#pragma once

#include "core/utils/json.h"
#include "domain/entities/clinic_settings.h"

#include <QMap>
#include <QString>
#include <vector>

namespace qiv {

// How a change of the clinic's shared settings row travels. Devices edit the
// row offline, so a save never sends the whole row: it sends the plain
// columns the edit changed, and for the ten columns that hold sets, maps or
// JSON documents a `merge_patch` of operations, so that two devices changing
// different colours, working days or fees both keep their changes.
//
// The same write is applied to the local row, replayed over every pulled copy
// of the row while it waits in the outbox, and merged by the backend. All of
// it works on wire maps (clinicSettingsWireMap) and is pure.

// The row in the form it travels and is merged in: the 38 data columns under
// their backend names, in the row's order. Lists are joined with "," and the
// JSON columns are texts; unset optional values are null.
Json clinicSettingsWireMap(const ClinicSettings& settings);
// A colour map as JSON object text with its keys in ascending UTF-16 order,
// so that equal maps always give the same text.
QString encodeColorMap(const QMap<QString, QString>& map);

// The write that takes `base` to `next`; empty when nothing changed. Holds
// none of "id", "clinic_id", "updated_at" and "deleted".
Json clinicSettingsWrite(const ClinicSettings& base, const ClinicSettings& next);

// `row` (a wire map) with `write` applied: its plain members replace their
// columns, its `merge_patch` is merged in, and setup progress never goes
// backwards. Applying a write twice gives what applying it once gave.
Json applySettingsPatch(const Json& row, const Json& write);
// The writes applied one after another, as applySettingsPatch would apply
// them, reading and writing the catalogue's text once for the whole run.
Json applySettingsPatches(const Json& row, const std::vector<Json>& writes);

// The onboarding text to store after a write changed `before` into `after`:
// a completed wizard stays completed and completed tasks stay done.
QString onboardingBackstop(const QString& after, const QString& before);

// The columns whose content differs between `a` and `b`, each with b's wire
// value. JSON columns compare by content, working days and muted alert kinds
// as sets; everything else (the chair list included) by plain equality.
Json diffClinicSettings(const ClinicSettings& a, const ClinicSettings& b);

}  // namespace qiv
