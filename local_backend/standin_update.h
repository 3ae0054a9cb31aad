#pragma once

#include <QByteArray>

namespace qiv::local_backend {

class BackendStandIn;
struct StandInRequest;
struct StandInResponse;

// The manifest a backend built with this app announces: its own version, so
// that the app it runs with is up to date.
QByteArray upToDateUpdateManifest();

// GET /update.json and /update.json.sig of the maker's download host: the
// backend's manifest (the up-to-date one unless a test set another) and its
// base64 Ed25519 signature under the signing seed; without a seed the
// signature is missing (404), as on a host that never signed.
StandInResponse serveUpdateManifest(const BackendStandIn& standIn, const StandInRequest& request);

}  // namespace qiv::local_backend
