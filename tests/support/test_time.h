#pragma once

#include <QtGlobal>
#include <chrono>

// Builds that run the code several times slower (the sanitizers) raise it.
#ifndef QIV_TEST_TIME_FACTOR
#define QIV_TEST_TIME_FACTOR 1
#endif

namespace qiv::test {

// How many times longer than on a plain build a test may wait before it gives
// up: the build's factor, or QIV_TEST_TIME_FACTOR from the environment.
inline int timeFactor() {
  static const int factor = [] {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("QIV_TEST_TIME_FACTOR", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : QIV_TEST_TIME_FACTOR;
  }();
  return factor;
}

// A test's limit on waiting for something that is bound to happen. It only
// keeps a broken test from hanging: it is generous, grows with the build's
// slowness, and no test asserts how long anything took.
template <typename Rep, typename Period>
std::chrono::milliseconds safetyNet(std::chrono::duration<Rep, Period> limit) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(limit) * timeFactor();
}

// safetyNet in the whole milliseconds that QSignalSpy::wait and QProcess's
// waits take.
inline int safetyNetMs(int limitMs) { return int(safetyNet(std::chrono::milliseconds(limitMs)).count()); }

}  // namespace qiv::test
