// The process entry: the app's names, the app log and the guards around
// the event loop; the app itself is assembled by AppLaunch, the window with
// the start-up splash, the start-up road and then the app or the start-up
// error screen.

#include "app/startup/app_main.h"

int main(int argc, char** argv) { return qiv::runAppMain(argc, argv); }
