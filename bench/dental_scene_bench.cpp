// The chart's first switch to 3D: the permanent dentition's scene built at
// the standard detail (what DentalScene::of does once per dentition, on an
// empty cache), against writing the same number of positions and normals into
// fresh float arrays, interleaved. Goal: at most 40 ms. A cached request is a
// map lookup: at most 0.05 ms.
#include "domain/dental3d/dental_scene.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>

namespace {

int verticesOf(const qiv::dental3d::DentalScene& scene) {
  int n = 0;
  for (const auto& t : scene.teeth()) n += t.crown.vertexCount() + t.roots.vertexCount() + t.implant.vertexCount();
  for (const auto& g : scene.gums()) n += g.mesh.vertexCount();
  return n;
}

void buildThePermanentScene() {
  using qiv::dental3d::DentalScene;
  using qiv::dental3d::ToothGenerator;
  const int vertices = verticesOf(DentalScene::build(false, ToothGenerator::standard()));
  int built = 0;
  bool steady = true;
  const auto paired = qiv::bench::interleave(
      21,
      [&] {
        const DentalScene scene = DentalScene::build(false, ToothGenerator::standard());
        built = verticesOf(scene);
        steady = steady && built == vertices && scene.teeth().size() == 32 && scene.gums().size() == 96;
      },
      [&] {
        std::vector<float> positions(std::size_t(3 * vertices)), normals(std::size_t(3 * vertices));
        for (std::size_t i = 0; i < positions.size(); ++i) {
          positions[i] = float(i) * 0.25f;
          normals[i] = float(i % 3 == 2);
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
      });
  qiv::bench::report({QStringLiteral("3D scene, permanent dentition built at standard detail (%1 vertices)").arg(built),
                      qiv::bench::millis(paired.subject), qiv::bench::millis(paired.baseline),
                      qiv::bench::ratioText(paired.ratio), QStringLiteral("<= 40 ms on one core"),
                      steady && vertices > 20000 && paired.subject.median <= 0.040});

  const auto first = DentalScene::of(false);
  bool same = true;
  const auto cached = qiv::bench::timeEach(201, [&] { same = same && DentalScene::of(false) == first; });
  qiv::bench::report({QStringLiteral("3D scene, cached request"), qiv::bench::millis(cached), QStringLiteral("-"),
                      QStringLiteral("-"), QStringLiteral("<= 0.05 ms"), same && cached.median <= 0.00005});
}
QIV_BENCH_GOAL(buildThePermanentScene);

}  // namespace
