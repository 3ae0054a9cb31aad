#pragma once

#include <functional>

namespace qiv {

class AppLaunch;

// The process entry's steps: the application object with its guards around
// the event loop, the app's names and log, the backend's certificates, the
// launch, the event loop and the database's close before the process ends.
// `started` runs once the launch has started, before the event loop; the
// release timing program watches the launch from there, so that what it
// times is the very start a clinic's machine runs.
int runAppMain(int argc, char** argv, const std::function<void(AppLaunch&)>& started = {});

}  // namespace qiv
