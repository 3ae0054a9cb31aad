#pragma once

#include <QString>

namespace qiv::test {

// The tests' source folder (fixtures) and build folder (pictures for a person
// to look at). The build writes them into a source of their own: as compile
// definitions they would enter every test object, and a checkout in another
// folder could reuse none of them from the compile cache.
QString testSourceDir();
QString testBuildDir();

}  // namespace qiv::test
