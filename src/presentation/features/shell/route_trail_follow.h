#pragma once

namespace qiv {

class Router;

// Attaches the crash reports' route trail to the app's router: the trail
// records the pattern of the deepest page gone to (pages pushed over it left
// out) after every navigation, so a patient's chart is recorded
// as "/patients/:id/chart", never with the patient's id. The routing code
// calls it once when it creates the router.
void followRouteTrail(Router& router);

}  // namespace qiv
