#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace qiv::test {

// A port nobody listens on, for a program under test to listen on later.
// It is picked below the range the kernel hands to outgoing connections
// (32768 and up on Linux): the suite's other programs open thousands of
// those side by side, and one of them took a port asked of the kernel with
// 0 between this look and the listener's own bind.
inline quint16 portForALaterListener() {
  for (int attempt = 0; attempt < 500; ++attempt) {
    const auto port = static_cast<quint16>(20000 + QRandomGenerator::global()->bounded(12000));
    QTcpServer probe;
    if (probe.listen(QHostAddress::AnyIPv4, port)) return port;
  }
  return 0;
}

}  // namespace qiv::test
