// What the clinic's form templates page waits for, on the release build:
// - the list it shows: `resolveTemplates` then `groupByCategory` over 2,000
//   stored rows (overrides of the library written on two devices, the
//   clinic's own forms). Baseline: a plain sort of the same rows by sort
//   order and title. Goals: under 5 ms and under 3 times it.
// - a pulled change of one row shown on the open page of the nineteen library
//   forms and 500 clinic rows, from the pulled write to the row redrawn.
//   Baseline: the same pulled write and the watched read alone. Goal: at
//   most one frame (16.7 ms) over it.
#include "bench_goal.h"
#include "bench_patients.h"
#include "core/utils/sync_date.h"
#include "data/forms/offline_form_template_repository.h"
#include "data/local/tables/form_templates_table.h"
#include "domain/forms/form_filling.h"
#include "domain/forms/form_library.h"
#include "domain/forms/form_template_resolution.h"
#include "presentation/features/forms/form_templates_page.h"
#include "uikit/components/list_row.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

namespace qiv::bench {
namespace {

// `count` rows: every library code overridden twice (two devices), the rest
// the clinic's own forms, some hidden.
QList<FormTemplate> clinicRows(int count) {
  QList<FormTemplate> rows;
  const QList<FormTemplate>& library = FormLibrary::templates();
  for (int i = 0; i < count; ++i) {
    FormTemplate t;
    if (i < library.size() * 2) {
      t = library[i % library.size()];
      t.id = QStringLiteral("device-%1:builtin:").arg(i / library.size()) + t.code;
      t.builtIn = true;
    } else {
      t.id = QStringLiteral("own-%1").arg(i);
      t.code = QStringLiteral("custom_%1").arg(1700000000000LL + i);
      t.category = i % 7 == 0 ? FormCategory::consent : FormCategory::custom;
      t.titleEn = QStringLiteral("Clinic form %1").arg((i * 7919) % count, 5, 10, QChar(u'0'));
      t.titleFa = QStringLiteral(u"فرم مطب %1").arg(i);
      t.sortOrder = i % 5;
    }
    t.active = i % 11 != 0;
    t.updatedAt = DateTime::utc(2025, 1, 1).add(std::chrono::seconds(i));
    t.createdAt = DateTime::utc(2024, 1, 1);
    rows.append(t);
  }
  return rows;
}

void resolvedList() {
  const QList<FormTemplate> rows = clinicRows(2000);
  qsizetype shown = 0;
  qsizetype sorted = 0;
  const Paired paired = interleave(
      101,
      [&] {
        const QList<FormTemplate> list = resolveTemplates(rows, true);
        const auto groups = groupByCategory(list);
        shown = groups.empty() ? 0 : list.size();
      },
      [&] {
        QList<FormTemplate> copy = rows;
        std::stable_sort(copy.begin(), copy.end(), [](const FormTemplate& a, const FormTemplate& b) {
          if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
          return a.titleEn < b.titleEn;
        });
        sorted = copy.size();
      });
  // 19 library places and the 1,962 own forms.
  const bool whole = shown == 19 + 2000 - 38 && sorted == 2000;
  report({QStringLiteral("form templates resolved and grouped, 2,000 rows"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 5 ms and < 3x a plain sort"),
          whole && paired.subject.median < 0.005 && paired.ratio.median < 3.0});
}
QIV_BENCH_GOAL(resolvedList);

Json pulledTemplate(const FormTemplate& t, const QString& clinic, const QString& title, int turn) {
  Json row = Json::object();
  row["id"] = t.id;
  row["code"] = t.code;
  row["category"] = code(t.category);
  row["title_en"] = title;
  row["title_fa"] = t.titleFa;
  row["fields_json"] = encodeFormFields(t.fields);
  row["built_in"] = t.builtIn;
  row["active"] = true;
  row["sort_order"] = t.sortOrder;
  row["created_at"] = "2024-01-01T00:00:00.000Z";
  row["clinic_id"] = clinic;
  row["updated_at"] = SyncDate::toIso(DateTime::utc(2025, 6, 1).add(std::chrono::seconds(turn)));
  row["deleted"] = false;
  return row;
}

void pulledRowShown() {
  BenchDevice device;
  const QString clinic = device.session.clinicId;
  // 19 overrides (one device's) and 481 forms of the clinic's own: 500 rows.
  QList<FormTemplate> stored = clinicRows(519).mid(19);
  for (FormTemplate& t : stored) t.active = true;
  device.run([&stored, clinic](Connection& c) {
    c.transaction([&](Connection& tx) {
      for (const FormTemplate& t : stored)
        OfflineFormTemplateRepository::applyRemote(tx, pulledTemplate(t, clinic, t.titleEn, 0));
    });
    return 0;
  });
  OfflineFormTemplateRepository templates(*device.db, *device.engine, device.session, *device.permissions);
  FormTemplatesDeps deps;
  deps.templates = &templates;
  deps.clinicId = [clinic] { return clinic; };
  FormTemplatesPage page(deps);
  page.resize(1280, 900);
  page.show();
  if (!spinUntil([&] { return !page.loading() && page.shown().size() == 19 + 481; }))
    qFatal("the templates page never showed its rows");
  const FormTemplate target = stored[300];
  int turn = 1;
  QString lastTitle;  // of the last pulled write, whichever of the two made it
  const Paired paired = interleave(
      31,
      [&] {
        const QString title = QStringLiteral("Pulled %1").arg(turn);
        lastTitle = title;
        const Json row = pulledTemplate(target, clinic, title, turn++);
        device.run([row](Connection& c) {
          OfflineFormTemplateRepository::applyRemote(c, row);
          return 0;
        });
        if (!spinUntil([&] { return page.rowOf(target.id) && page.rowOf(target.id)->title() == title; }))
          qFatal("the pulled change never showed");
      },
      [&] {
        lastTitle = QStringLiteral("Read %1").arg(turn);
        const Json row = pulledTemplate(target, clinic, lastTitle, turn);
        ++turn;
        device.run([row](Connection& c) {
          OfflineFormTemplateRepository::applyRemote(c, row);
          return 0;
        });
        const QList<FormTemplate> live =
            device.run([](Connection& c) { return OfflineFormTemplateRepository::liveTemplates(c); });
        if (live.size() != 500) qFatal("the plain read missed rows");
      },
      [&] {
        // The page takes in the baseline's write untimed.
        spinUntil([&] { return page.rowOf(target.id) && page.rowOf(target.id)->title() == lastTitle; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      });
  const double extra = paired.subject.median - paired.baseline.median;
  report({QStringLiteral("form templates page, 19 library forms and 500 clinic rows: a pulled change shown"),
          millis(paired.subject), millis(paired.baseline) + QStringLiteral(" (write and read)"),
          (extra >= 0 ? QStringLiteral("+") : QString()) +
              QStringLiteral("%1 ms over the read").arg(extra * 1000, 0, 'f', 1),
          QStringLiteral("at most one frame (16.7 ms) over the read"), extra <= 1.0 / 60});
}
QIV_BENCH_GOAL(pulledRowShown);

}  // namespace
}  // namespace qiv::bench
