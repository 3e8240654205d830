// The USB transport on the real bus: each operation is the libusb-1.0 call of the same name.
#pragma once

#include "link/UsbTransport.h"

// Holds no state of its own: everything it hands out is a libusb pointer or a record allocated per
// transfer or hotplug registration, so one instance can serve any number of contexts.
class LibusbTransport final : public UsbTransport {
public:
  int init(UsbContext** context) override;
  void exit(UsbContext* context) override;
  std::ptrdiff_t getDeviceList(UsbContext* context, UsbDevice*** list) override;
  void freeDeviceList(UsbDevice** list, bool unrefDevices) override;
  int getDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override;
  UsbDeviceHandle* openDeviceWithVidPid(UsbContext* context, uint16_t vendorId, uint16_t productId) override;
  int open(UsbDevice* device, UsbDeviceHandle** handle) override;
  void close(UsbDeviceHandle* handle) override;
  int claimInterface(UsbDeviceHandle* handle, int interfaceNumber) override;
  int releaseInterface(UsbDeviceHandle* handle, int interfaceNumber) override;
  int clearHalt(UsbDeviceHandle* handle, uint8_t endpoint) override;
  UsbTransfer* allocTransfer() override;
  void freeTransfer(UsbTransfer* transfer) override;
  int submitTransfer(UsbTransfer* transfer) override;
  int cancelTransfer(UsbTransfer* transfer) override;
  // Converts timeoutMs to the timeval libusb takes.
  int handleEventsTimeoutCompleted(UsbContext* context, int timeoutMs, int* completed) override;
  bool hasHotplug() override;
  // Allocates one routing record per successful registration, which hotplugDeregister frees by id.
  int hotplugRegister(UsbContext* context, uint16_t vendorId, uint16_t productId, UsbHotplugCallback callback,
                      void* userData, int* id) override;
  void hotplugDeregister(UsbContext* context, int id) override;
  // Blocks until the transfer ends or timeoutMs passes, with no event loop needed.
  int bulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length,
                   int* transferred, unsigned int timeoutMs) override;
};
