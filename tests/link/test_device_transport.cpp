#include "core/DeviceTransport.h"
#include "emu/EmulatedTransport.h"
#include "link/LibusbTransport.h"
#include "link/WireFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(LibusbTransport, FindsNoSynthesizerWhereNoneIsAttached) {
  LibusbTransport bus;
  UsbContext* context = nullptr;
  const int result = bus.init(&context);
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
  if (count >= 0) bus.freeDeviceList(list, true);
  EXPECT_FALSE(found);
  EXPECT_EQ(bus.openDeviceWithVidPid(context, wire::kVendorId, wire::kProductId), nullptr);
  bus.exit(context);
}

TEST(DeviceTransport, EnvironmentSelectsTheEmulatedSynthesizer) {
  ::setenv("OSTREL_DEVICE", "emulator", 1);
  EXPECT_TRUE(emulatedDeviceSelected());
  UsbTransport& transport = deviceTransport();
  EXPECT_NE(dynamic_cast<emu::EmulatedTransport*>(&transport), nullptr);
  EXPECT_EQ(&transport, &deviceTransport());
  EXPECT_TRUE(useEmulatedDevice());
  UsbContext* context = nullptr;
  ASSERT_EQ(transport.init(&context), 0);
  UsbDeviceHandle* handle = transport.openDeviceWithVidPid(context, wire::kVendorId, wire::kProductId);
  EXPECT_NE(handle, nullptr);
  transport.close(handle);
  transport.exit(context);
}

}  // namespace
