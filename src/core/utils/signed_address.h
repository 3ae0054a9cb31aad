#pragma once

class QUrl;

namespace qiv {

// Whether a signed download address may be fetched. It carries its
// permission in the address itself, so only over https; plain http only
// from this device's own loopback (the local backend); no other scheme
// (a file, a data address) ever.
bool isFetchableSignedAddress(const QUrl& address);

}  // namespace qiv
