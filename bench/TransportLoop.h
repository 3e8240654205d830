// The end of a benchmark's transfer loop on a transport: the two transfers, the interface, the
// handle and the context go, in the order a link lets them go.
#pragma once

#include "link/UsbTransport.h"
#include "link/WireFormat.h"

inline void endTransportLoop(UsbTransport& bus, UsbContext* context, UsbDeviceHandle* handle, UsbTransfer* in,
                             UsbTransfer* out) {
  bus.freeTransfer(in);
  bus.freeTransfer(out);
  bus.releaseInterface(handle, wire::kInterface);
  bus.close(handle);
  bus.exit(context);
}
