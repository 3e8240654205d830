/*
 * Implements UsbTransport over libusb-1.0. Contexts, devices and device handles are libusb's own
 * pointers cast to the opaque types, so no wrapper is allocated for them; transfers and hotplug
 * registrations carry a heap record whose address libusb hands back in its callbacks. A transfer
 * goes from allocTransfer through submitTransfer to onNativeCompletion, which copies libusb's
 * results into the record before the caller's callback runs. Completions arrive only while a
 * thread is inside handleEventsTimeoutCompleted.
 */
#include "link/LibusbTransport.h"

#include <libusb.h>

namespace {

// Our transfer record travels with the libusb transfer that carries it on the bus.
struct LibusbTransfer : UsbTransfer {
  // Owned by the record: allocTransfer creates it and freeTransfer frees it along with the record.
  libusb_transfer* native = nullptr;
  // From submission until its callback starts; a resubmission meanwhile is refused untouched.
  bool inFlight = false;
};

// The opaque handles are libusb's pointers themselves, so these casts only undo the casts made
// where they were handed out.
libusb_context* native(UsbContext* c) { return reinterpret_cast<libusb_context*>(c); }
libusb_device_handle* native(UsbDeviceHandle* h) { return reinterpret_cast<libusb_device_handle*>(h); }

// Clears inFlight before the caller's callback so that the callback may resubmit the same
// transfer; the status cast holds because TransferStatus mirrors libusb's values.
void LIBUSB_CALL onNativeCompletion(libusb_transfer* nativeTransfer) {
  auto* t = static_cast<LibusbTransfer*>(nativeTransfer->user_data);
  t->inFlight = false;
  t->status = static_cast<usb::TransferStatus>(nativeTransfer->status);
  t->actualLength = nativeTransfer->actual_length;
  if (t->callback) t->callback(t);
}

// The caller's callback and its data, kept with the registration for libusb's callback.
struct HotplugRoute {
  UsbHotplugCallback callback;
  void* userData;
};

// data is the HotplugRoute given at registration; only the event reaches the caller, not the
// device.
int LIBUSB_CALL onNativeHotplug(libusb_context*, libusb_device*, libusb_hotplug_event event, void* data) {
  auto* route = static_cast<HotplugRoute*>(data);
  route->callback(static_cast<UsbHotplugEvent>(event), route->userData);
  return 0;  // stay registered
}

}  // namespace

int LibusbTransport::init(UsbContext** context) {
  libusb_context* c = nullptr;
  const int result = libusb_init(&c);
  *context = reinterpret_cast<UsbContext*>(c);
  return result;
}

void LibusbTransport::exit(UsbContext* context) { libusb_exit(native(context)); }

std::ptrdiff_t LibusbTransport::getDeviceList(UsbContext* context, UsbDevice*** list) {
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(native(context), &devices);
  *list = reinterpret_cast<UsbDevice**>(devices);
  return count;
}

void LibusbTransport::freeDeviceList(UsbDevice** list, bool unrefDevices) {
  libusb_free_device_list(reinterpret_cast<libusb_device**>(list), unrefDevices ? 1 : 0);
}

// d starts zeroed and only vendor and product are copied out.
int LibusbTransport::getDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) {
  libusb_device_descriptor d{};
  const int result = libusb_get_device_descriptor(reinterpret_cast<libusb_device*>(device), &d);
  descriptor->idVendor = d.idVendor;
  descriptor->idProduct = d.idProduct;
  return result;
}

UsbDeviceHandle* LibusbTransport::openDeviceWithVidPid(UsbContext* context, uint16_t vendorId,
                                                       uint16_t productId) {
  return reinterpret_cast<UsbDeviceHandle*>(libusb_open_device_with_vid_pid(native(context), vendorId, productId));
}

int LibusbTransport::open(UsbDevice* device, UsbDeviceHandle** handle) {
  libusb_device_handle* h = nullptr;
  const int result = libusb_open(reinterpret_cast<libusb_device*>(device), &h);
  *handle = reinterpret_cast<UsbDeviceHandle*>(h);
  return result;
}

void LibusbTransport::close(UsbDeviceHandle* handle) { libusb_close(native(handle)); }

int LibusbTransport::claimInterface(UsbDeviceHandle* handle, int interfaceNumber) {
  return libusb_claim_interface(native(handle), interfaceNumber);
}

int LibusbTransport::releaseInterface(UsbDeviceHandle* handle, int interfaceNumber) {
  return libusb_release_interface(native(handle), interfaceNumber);
}

int LibusbTransport::clearHalt(UsbDeviceHandle* handle, uint8_t endpoint) {
  return libusb_clear_halt(native(handle), endpoint);
}

// Zero isochronous packets, since only bulk transfers are filled; when libusb cannot allocate, no
// record is created and null is returned.
UsbTransfer* LibusbTransport::allocTransfer() {
  libusb_transfer* n = libusb_alloc_transfer(0);
  if (n == nullptr) return nullptr;
  auto* t = new LibusbTransfer;
  t->native = n;
  return t;
}

void LibusbTransport::freeTransfer(UsbTransfer* transfer) {
  auto* t = static_cast<LibusbTransfer*>(transfer);
  if (t == nullptr) return;
  libusb_free_transfer(t->native);
  delete t;
}

// The native transfer's user data is the record itself, so the caller's userData stays in the
// record for its callback; a transfer in flight is refused before its native transfer is refilled.
int LibusbTransport::submitTransfer(UsbTransfer* transfer) {
  auto* t = static_cast<LibusbTransfer*>(transfer);
  if (t->inFlight) return usb::kErrorBusy;
  libusb_fill_bulk_transfer(t->native, native(t->devHandle), t->endpoint, t->buffer, t->length,
                            onNativeCompletion, t, t->timeoutMs);
  const int result = libusb_submit_transfer(t->native);
  // Only a successful submission marks the transfer in flight, so a failed one can be submitted
  // again at once.
  t->inFlight = result == LIBUSB_SUCCESS;
  return result;
}

int LibusbTransport::cancelTransfer(UsbTransfer* transfer) {
  return libusb_cancel_transfer(static_cast<LibusbTransfer*>(transfer)->native);
}

int LibusbTransport::handleEventsTimeoutCompleted(UsbContext* context, int timeoutMs, int* completed) {
  // Splits milliseconds into seconds and microseconds: 1500 ms gives {1, 500000}.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return libusb_handle_events_timeout_completed(native(context), &tv, completed);
}

bool LibusbTransport::hasHotplug() { return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0; }

int LibusbTransport::hotplugRegister(UsbContext* context, uint16_t vendorId, uint16_t productId,
                                     UsbHotplugCallback callback, void* userData, int* id) {
  // The route lives until hotplugDeregister; it is freed here only when registration fails, and
  // *id is then left unwritten.
  auto* route = new HotplugRoute{callback, userData};
  libusb_hotplug_callback_handle handle = 0;
  const int result = libusb_hotplug_register_callback(
      native(context), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_NO_FLAGS,
      vendorId, productId, LIBUSB_HOTPLUG_MATCH_ANY, onNativeHotplug, route, &handle);
  if (result != LIBUSB_SUCCESS) {
    delete route;
    return result;
  }
  *id = handle;
  return result;
}

void LibusbTransport::hotplugDeregister(UsbContext* context, int id) {
  // The route is fetched while the registration still exists and deleted only after
  // deregistration, so it outlives its registration.
  void* route = libusb_hotplug_get_user_data(native(context), id);
  libusb_hotplug_deregister_callback(native(context), id);
  delete static_cast<HotplugRoute*>(route);
}

int LibusbTransport::bulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length,
                                  int* transferred, unsigned int timeoutMs) {
  return libusb_bulk_transfer(native(handle), endpoint, data, length, transferred, timeoutMs);
}
