/*
 * Checks how the process picks its USB transport: the libusb one must find no synthesizer where
 * none is attached, and OSTREL_DEVICE, read at each request, chooses between it and the emulated
 * one. Requests of the same kind return the same transport object, and the emulated one opens the
 * synthesizer by vendor and product id.
 */
#include "core/DeviceTransport.h"
#include "emu/EmulatedTransport.h"
#include "link/LibusbTransport.h"
#include "link/WireFormat.h"
#include "tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(LibusbTransport, FindsNoSynthesizerWhereNoneIsAttached) {
  LibusbTransport bus;
  UsbContext* context = nullptr;
  const int result = bus.init(&context);
  // A negative init result means no USB support here, so the test passes without checking
  // anything.
  if (result < 0) {
    SUCCEED() << "no USB support here: init reports " << result;
    return;
  }
  UsbDevice** list = nullptr;
  const std::ptrdiff_t count = bus.getDeviceList(context, &list);
  bool found = false;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    UsbDeviceDescriptor d;
    if (bus.getDeviceDescriptor(list[i], &d) == 0 && d.idVendor == wire::kVendorId && d.idProduct == wire::kProductId)
      found = true;
  }
  // The list is freed only when the call succeeded; a negative count means it was never filled.
  if (count >= 0) bus.freeDeviceList(list, true);
  EXPECT_FALSE(found);
  // Opening by vendor and product id must fail too, agreeing with the descriptor scan above.
  EXPECT_EQ(bus.openDeviceWithVidPid(context, wire::kVendorId, wire::kProductId), nullptr);
  bus.exit(context);
}

TEST(DeviceTransport, EnvironmentSelectsTheEmulatedSynthesizer) {
  ::setenv("OSTREL_DEVICE", "emulator", 1);
  EXPECT_TRUE(emulatedDeviceSelected());
  UsbTransport& transport = deviceTransport();
  EXPECT_NE(dynamic_cast<emu::EmulatedTransport*>(&transport), nullptr);
  // A second request returns the same object, not a new transport.
  EXPECT_EQ(&transport, &deviceTransport());
  EXPECT_TRUE(useEmulatedDevice());
  UsbContext* context = nullptr;
  ASSERT_EQ(transport.init(&context), 0);
  UsbDeviceHandle* handle = transport.openDeviceWithVidPid(context, wire::kVendorId, wire::kProductId);
  EXPECT_NE(handle, nullptr);
  transport.close(handle);
  transport.exit(context);
}

// Each request gets the kind OSTREL_DEVICE names at that moment, so instances made one after
// another in a process (a host's tests, a module loaded once) each get what they ask for; the
// emulator asked for in code serves only while the environment names no kind.
TEST(DeviceTransport, EveryRequestGetsTheKindTheEnvironmentNamesThen) {
  // Asking for the emulator in code makes the unset case, the fourth, still yield the emulator.
  useEmulatedDevice();
  struct Case {
    const char* device; // nullptr: unset
    bool emulated;
  };
  const Case cases[] = {{"usb", false}, {"emulator", true}, {"usb", false}, {nullptr, true}, {"usb", false}};
  UsbTransport* seen[2] = {};
  for (const Case& c : cases) {
    if (c.device) ::setenv("OSTREL_DEVICE", c.device, 1);
    else ::unsetenv("OSTREL_DEVICE");
    EXPECT_EQ(emulatedDeviceSelected(), c.emulated) << (c.device ? c.device : "unset");
    UsbTransport& transport = deviceTransport();
    EXPECT_EQ(dynamic_cast<emu::EmulatedTransport*>(&transport) != nullptr, c.emulated);
    EXPECT_EQ(dynamic_cast<LibusbTransport*>(&transport) != nullptr, !c.emulated);
    // seen[0] keeps the libusb transport and seen[1] the emulated one; each later request of a
    // kind must return the object first seen for it.
    UsbTransport*& kept = seen[c.emulated ? 1 : 0];
    EXPECT_TRUE(kept == nullptr || kept == &transport) << "one transport of each kind per process";
    kept = &transport;
  }
  ::unsetenv("OSTREL_DEVICE");
}

}  // namespace
