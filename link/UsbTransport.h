// The narrow USB interface the link talks through. Its operations mirror the libusb-1.0 calls the
// link needs, with the same return codes and transfer statuses, so that the real bus and the
// emulated synthesizer are interchangeable behind it.
#pragma once

#include <cstddef>
#include <cstdint>

// Opaque handles; each implementation casts its own objects to and from these.
struct UsbContext;
struct UsbDevice;
struct UsbDeviceHandle;

namespace usb {

// Return codes, numerically equal to libusb's.
enum Error : int {
  kSuccess = 0,
  kErrorIo = -1,
  kErrorInvalidParam = -2,
  kErrorAccess = -3,
  kErrorNoDevice = -4,
  kErrorNotFound = -5,
  kErrorBusy = -6,
  kErrorTimeout = -7,
  kErrorOverflow = -8,
  kErrorPipe = -9,
  kErrorNoMem = -11,
  kErrorNotSupported = -12,
  kErrorOther = -99,
};

// Completion statuses, numerically equal to libusb's.
enum class TransferStatus : int {
  Completed = 0,
  Error = 1,
  TimedOut = 2,
  Cancelled = 3,
  Stall = 4,
  NoDevice = 5,
  Overflow = 6,
};

}  // namespace usb

struct UsbDeviceDescriptor {
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
};

struct UsbTransfer;
using UsbTransferCallback = void (*)(UsbTransfer* transfer);

// Hotplug events, numerically equal to libusb's; the callback runs inside event handling.
enum class UsbHotplugEvent : int { Arrived = 1, Left = 2 };
using UsbHotplugCallback = void (*)(UsbHotplugEvent event, void* userData);

// An asynchronous bulk transfer. The caller fills the request fields; the implementation sets
// status and actualLength before it runs the callback. Allocate with allocTransfer only.
struct UsbTransfer {
  UsbDeviceHandle* devHandle = nullptr;
  uint8_t endpoint = 0;
  unsigned int timeoutMs = 0;
  uint8_t* buffer = nullptr;
  int length = 0;
  UsbTransferCallback callback = nullptr;
  void* userData = nullptr;
  usb::TransferStatus status = usb::TransferStatus::Completed;
  int actualLength = 0;
};

inline void fillBulkTransfer(UsbTransfer* transfer, UsbDeviceHandle* handle, uint8_t endpoint,
                             uint8_t* buffer, int length, UsbTransferCallback callback,
                             void* userData, unsigned int timeoutMs) {
  transfer->devHandle = handle;
  transfer->endpoint = endpoint;
  transfer->buffer = buffer;
  transfer->length = length;
  transfer->callback = callback;
  transfer->userData = userData;
  transfer->timeoutMs = timeoutMs;
}

class UsbTransport {
public:
  virtual ~UsbTransport() = default;

  virtual int init(UsbContext** context) = 0;
  virtual void exit(UsbContext* context) = 0;

  // Returns the number of devices (the list ends with a null entry) or a negative error.
  virtual std::ptrdiff_t getDeviceList(UsbContext* context, UsbDevice*** list) = 0;
  virtual void freeDeviceList(UsbDevice** list, bool unrefDevices) = 0;
  virtual int getDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) = 0;

  virtual UsbDeviceHandle* openDeviceWithVidPid(UsbContext* context, uint16_t vendorId,
                                                uint16_t productId) = 0;
  // Opens a device of the list; the code tells a refused open (kErrorAccess) from a missing device.
  virtual int open(UsbDevice* device, UsbDeviceHandle** handle) = 0;
  virtual void close(UsbDeviceHandle* handle) = 0;
  virtual int claimInterface(UsbDeviceHandle* handle, int interfaceNumber) = 0;
  virtual int releaseInterface(UsbDeviceHandle* handle, int interfaceNumber) = 0;
  // Clears a halted (stalled) endpoint on the device and in the host's toggle state.
  virtual int clearHalt(UsbDeviceHandle* handle, uint8_t endpoint) = 0;

  virtual UsbTransfer* allocTransfer() = 0;
  // Must not be called while the transfer is in flight.
  virtual void freeTransfer(UsbTransfer* transfer) = 0;
  // kErrorBusy while the transfer is still in flight; kErrorNoDevice once the device is gone.
  virtual int submitTransfer(UsbTransfer* transfer) = 0;
  // kErrorNotFound when the transfer is not in flight; otherwise it completes as Cancelled.
  virtual int cancelTransfer(UsbTransfer* transfer) = 0;

  // Runs the completion callbacks of transfers of this context on the calling thread. Returns
  // after one batch of completions or when timeoutMs has passed. `completed` may be null.
  virtual int handleEventsTimeoutCompleted(UsbContext* context, int timeoutMs, int* completed) = 0;

  // Arrival and departure of devices with this vendor and product, where the bus reports them
  // (false: the caller polls instead). Deregistered by id, or with the context's exit.
  virtual bool hasHotplug() = 0;
  virtual int hotplugRegister(UsbContext* context, uint16_t vendorId, uint16_t productId,
                              UsbHotplugCallback callback, void* userData, int* id) = 0;
  virtual void hotplugDeregister(UsbContext* context, int id) = 0;

  // One synchronous bulk transfer; `transferred` receives the number of bytes moved.
  virtual int bulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length,
                           int* transferred, unsigned int timeoutMs) = 0;
};
