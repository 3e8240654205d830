/*
 * Probes the emulated unit through plain libusb, printing each step's result. It creates the
 * emulated unit, lists every device's vendor and product numbers, opens the one with the given
 * pair and claims interface 1. Then it sends the same four bytes that wire::streamCommand(true)
 * yields on bulk OUT endpoint 0x01 and reads three packets from endpoint 0x81 while a second
 * thread has the unit deliver them. The unit's counts of open nodes, claimed interfaces and URBs
 * in flight are printed both before and after the handle, interface and context are released. Only
 * library init and device open are asserted.
 */
#include "emu/usbfs/UsbfsUnit.h"
#include <libusb.h>
#include <gtest/gtest.h>
#include <thread>

TEST(Probe, RawLibusb) {
  emu::UsbfsUnit unit;
  libusb_context* ctx = nullptr;
  ASSERT_EQ(libusb_init(&ctx), 0);
  libusb_set_option(ctx, LIBUSB_OPTION_LOG_LEVEL, 3);
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(ctx, &list);
  printf("devices %zd\n", n);
  for (ssize_t i = 0; i < n; ++i) { libusb_device_descriptor d; libusb_get_device_descriptor(list[i], &d); printf("%04x:%04x\n", d.idVendor, d.idProduct); }
  libusb_free_device_list(list, 1);
  libusb_device_handle* h = libusb_open_device_with_vid_pid(ctx, 0x0483, 0xa250);
  ASSERT_NE(h, nullptr);
  printf("claim %d\n", libusb_claim_interface(h, 1));
  unsigned char start[4] = {4, 0, 4, 1};
  int moved = 0;
  // A 5 ms timeout: the command is short and goes out before any packet is asked for.
  printf("bulk %d moved %d\n", libusb_bulk_transfer(h, 0x01, start, 4, &moved, 5), moved);
  // Each IN transfer below blocks until data arrives or its 1000 ms timeout passes, so delivery
  // has to run on another thread.
  std::thread t([&] { printf("delivered %d\n", unit.deliverPackets(3)); });
  unsigned char in[480];
  for (int i = 0; i < 3; ++i) { int r = libusb_bulk_transfer(h, 0x81, in, 480, &moved, 1000); printf("in %d moved %d\n", r, moved); }
  // Joined before stats() so the counts are taken once delivery has finished.
  t.join();
  auto st = unit.stats();
  printf("open %d claims %d inflight %d\n", st.openNodes, st.claimedInterfaces, st.urbsInFlight);
  libusb_release_interface(h, 1);
  libusb_close(h);
  libusb_exit(ctx);
  // Read again after release, close and exit to show what the unit still counts once libusb has
  // let go.
  st = unit.stats();
  printf("open %d claims %d inflight %d\n", st.openNodes, st.claimedInterfaces, st.urbsInFlight);
}
