#include "emu/usbfs/UsbfsUnit.h"

#include <umockdev.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>

extern "C" volatile int ostrelUsbfsRefuseOpen;  // Interposed.c

namespace emu {
namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr const char* kSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
constexpr int kBus = 1;
constexpr int kFifoPackets = 4;
constexpr size_t kOutLog = 64;

// The device descriptor, then configuration 1: interface 0 without endpoints, interface 1 with
// bulk OUT 0x01 and bulk IN 0x81 (512-byte packets).
constexpr uint8_t kDescriptors[] = {
    0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x83, 0x04, 0x50, 0xa2, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01,
    0x09, 0x02, 0x29, 0x00, 0x02, 0x01, 0x00, 0x80, 0x32,
    0x09, 0x04, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00,
    0x09, 0x04, 0x01, 0x00, 0x02, 0xff, 0x00, 0x00, 0x00,
    0x07, 0x05, 0x01, 0x02, 0x00, 0x02, 0x00,
    0x07, 0x05, 0x81, 0x02, 0x00, 0x02, 0x00,
};

bool underPreload() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// Runs the program again under umockdev's preload, before anything else happens in it. The
// preload is not first in the library order, which AddressSanitizer would otherwise refuse.
__attribute__((constructor)) void runUnderPreload() {
  if (underPreload()) return;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<char*> argv;
  for (size_t at = 0; at < all.size(); at += std::strlen(all.c_str() + at) + 1) argv.push_back(all.data() + at);
  argv.push_back(nullptr);
  std::string preload = kPreload;
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
  execv("/proc/self/exe", argv.data());
  std::perror("cannot run under umockdev's preload");
  std::_Exit(127);
}

struct Packet {
  uint8_t bytes[kPacketBytes];
};

// A file as every descriptor open on it shows it, whatever path opened it.
using FileId = std::pair<dev_t, ino_t>;

FileId fileOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

}  // namespace

struct UsbfsUnit::State {
  struct Node {
    std::string path;  // as libusb opens it: /dev/bus/usb/001/00N
    int fifo = -1;
    FileId file;       // the FIFO, as a descriptor libusb holds on it shows it
    int done = 0;      // finished URBs of this node not yet reaped
    int claims = 0;
    bool gone = false;
  };
  struct Urb {
    usbdevfs_urb* urb;
    int node;
  };

  explicit State(Options o) : options(o), device(o.seed) {}

  Options options;
  EmulatedDevice device;
  std::condition_variable changed;
  std::vector<Node> nodes;
  int devnum = 1;
  bool plugged = false;
  std::deque<Urb> pendingIn;
  std::deque<Urb> pendingOut;  // start commands the unit does not take
  std::deque<Urb> done;
  bool stalled = false;
  bool claimedElsewhere = false;
  bool ignoreStart = false;
  bool hold = false;
  Packet fifo[kFifoPackets];
  int fifoHead = 0, fifoCount = 0;
  int32_t samples[kPacketSamples] = {};
  Stats stats;
  std::deque<std::vector<uint8_t>> outLog;
  std::thread clock;
  bool stopClock = false;

  int nodeOf(const std::string& path) const {
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].path == path) return static_cast<int>(i);
    return -1;
  }

  int nodeOf(FileId file) const {
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].file == file) return static_cast<int>(i);
    return -1;
  }

  // The FIFO node is empty (POLLOUT) exactly while a finished URB of that node waits.
  void finish(const Urb& u, int status, int actualLength) {
    u.urb->status = status;
    u.urb->actual_length = actualLength;
    done.push_back(u);
    Node& n = nodes[static_cast<size_t>(u.node)];
    if (n.done++ == 0) {
      uint8_t drain[8];
      while (read(n.fifo, drain, sizeof drain) > 0) {
      }
    }
    changed.notify_all();
  }

  usbdevfs_urb* reap(int node) {
    auto it = std::find_if(done.begin(), done.end(), [&](const Urb& u) { return u.node == node; });
    if (it == done.end()) return nullptr;
    usbdevfs_urb* urb = it->urb;
    done.erase(it);
    --stats.urbsInFlight;
    Node& n = nodes[static_cast<size_t>(node)];
    if (--n.done == 0) (void)!write(n.fifo, "x", 1);
    return urb;
  }

  bool discard(usbdevfs_urb* urb) {
    for (auto* queue : {&pendingIn, &pendingOut}) {
      auto it = std::find_if(queue->begin(), queue->end(), [&](const Urb& u) { return u.urb == urb; });
      if (it == queue->end()) continue;
      const Urb u = *it;
      queue->erase(it);
      ++stats.discards;
      finish(u, -ENOENT, 0);
      return true;
    }
    return false;
  }

  void endPending(int status) {
    for (auto* queue : {&pendingIn, &pendingOut}) {
      for (const Urb& u : *queue) finish(u, status, 0);
      queue->clear();
    }
  }

  void fill(const Urb& u, const Packet& packet) {
    const int room = std::max(u.urb->buffer_length, 0);
    const int n = std::min(room, kPacketBytes);
    std::memcpy(u.urb->buffer, packet.bytes, static_cast<size_t>(n));
    ++stats.packetsDelivered;
    finish(u, kPacketBytes > room ? -EOVERFLOW : 0, n);
  }

  bool producing() const { return plugged && device.streaming() && !stalled && !hold; }

  void render(Packet& packet) {
    device.renderPacket(samples);
    EmulatedDevice::encodePacket(samples, kPacketSamples, packet.bytes);
  }

  // One tick of the unit's clock: the next packet, to a waiting IN URB or into the FIFO.
  void tick() {
    if (!producing()) return;
    if (!pendingIn.empty()) {
      Packet packet;
      render(packet);
      const Urb u = pendingIn.front();
      pendingIn.pop_front();
      fill(u, packet);
      return;
    }
    if (fifoCount == kFifoPackets) {
      ++stats.packetsDropped;
      fifoHead = (fifoHead + 1) % kFifoPackets;
      --fifoCount;
    }
    render(fifo[(fifoHead + fifoCount) % kFifoPackets]);
    ++fifoCount;
  }

  void submitIn(const Urb& u) {
    if (stalled) {
      ++stats.stallsReported;
      finish(u, -EPIPE, 0);
    } else if (fifoCount > 0) {
      const Packet& packet = fifo[fifoHead];
      fifoHead = (fifoHead + 1) % kFifoPackets;
      --fifoCount;
      fill(u, packet);
    } else if (options.clock == Clock::FreeRunning && producing()) {
      Packet packet;
      render(packet);
      fill(u, packet);
    } else {
      pendingIn.push_back(u);
      changed.notify_all();
    }
  }

  void submitOut(const Urb& u) {
    const auto* data = static_cast<const uint8_t*>(u.urb->buffer);
    const size_t length = static_cast<size_t>(std::max(u.urb->buffer_length, 0));
    if (ignoreStart && parseOutMessage(data, length).kind == OutKind::StreamStart) {
      pendingOut.push_back(u);
      return;
    }
    outLog.emplace_back(data, data + length);
    if (outLog.size() > kOutLog) outLog.pop_front();
    const OutKind kind = device.receive(data, length);
    if (kind == OutKind::StreamStart || kind == OutKind::StreamStop) fifoCount = 0;
    finish(u, 0, static_cast<int>(length));
  }

  // Answers one usbdevfs call on libusb's argument (a pointer to its data, or for DISCARDURB the
  // URB's address): 0, or -1 with errno set.
  int ioctl(unsigned long request, void* arg, int node) {
    auto fail = [](int e) {
      errno = e;
      return -1;
    };
    const bool gone = node < 0 || nodes[static_cast<size_t>(node)].gone;
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        if (gone) return fail(ENODEV);
        const uint32_t caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                              USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

        std::memcpy(arg, &caps, sizeof caps);
        return 0;
      }
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE: {
        if (gone) return fail(ENODEV);
        unsigned int interface = 0;
        std::memcpy(&interface, arg, sizeof interface);
        if (interface > 1) return fail(ENOENT);
        Node& n = nodes[static_cast<size_t>(node)];
        if (request == USBDEVFS_RELEASEINTERFACE) {
          if (n.claims == 0) return fail(EINVAL);
          --n.claims;
          return 0;
        }
        if (claimedElsewhere) return fail(EBUSY);
        ++n.claims;
        return 0;
      }
      case USBDEVFS_CLEAR_HALT: {
        if (gone) return fail(ENODEV);
        unsigned int endpoint = 0;
        std::memcpy(&endpoint, arg, sizeof endpoint);
        if (endpoint != kInEndpoint && endpoint != kOutEndpoint) return fail(ENOENT);
        if (endpoint == kInEndpoint) stalled = false;
        ++stats.clearHalts;
        return 0;
      }
      case USBDEVFS_SUBMITURB: {
        if (gone) return fail(ENODEV);
        if (claimedElsewhere) return fail(EBUSY);
        auto* urb = static_cast<usbdevfs_urb*>(arg);
        if (urb->type != USBDEVFS_URB_TYPE_BULK || urb->buffer_length < 0) return fail(EINVAL);
        if (urb->endpoint != kInEndpoint && urb->endpoint != kOutEndpoint) return fail(ENOENT);
        ++stats.urbsInFlight;
        const Urb u{urb, node};
        if (urb->endpoint == kInEndpoint)
          submitIn(u);
        else
          submitOut(u);
        return 0;
      }
      case USBDEVFS_REAPURBNDELAY: {
        usbdevfs_urb* urb = node < 0 ? nullptr : reap(node);
        if (urb == nullptr) return fail(gone ? ENODEV : EAGAIN);
        std::memcpy(arg, &urb, sizeof urb);
        return 0;
      }
      case USBDEVFS_DISCARDURB:
        if (!discard(static_cast<usbdevfs_urb*>(arg))) return fail(EINVAL);
        return 0;
      default:
        return fail(ENOTTY);
    }
  }
};

namespace {

// The one testbed of the process and the unit it currently shows. Everything the usbdevfs calls,
// the unit's clock and the test touch is guarded by `lock`.
struct Testbed {
  std::mutex lock;
  UsbfsUnit::State* active = nullptr;
  UMockdevTestbed* testbed = nullptr;
  std::string root;
  std::set<FileId> nodes;  // every node made, so that one of a unit now gone says ENODEV
};

// The kernel completes URBs ahead of every program; where it may, the unit's clock runs ahead of
// ordinary threads too (above the link thread's priority), so that a busy machine delays the unit
// no more than a real one.
void runAheadOfPrograms() {
  sched_param param{};
  param.sched_priority = 5;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

Testbed& testbed() {
  static Testbed* bed = [] {
    auto* b = new Testbed;
    b->testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(b->testbed);
    b->root = root;
    g_free(root);
    return b;
  }();
  return *bed;
}

std::string nodeName(int devnum) {
  char name[32];
  std::snprintf(name, sizeof name, "bus/usb/%03d/%03d", kBus, devnum);
  return name;
}

std::string deviceRecord(int devnum) {
  char head[512];
  std::snprintf(head, sizeof head,
                "P: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=%03d\nE: DEVNUM=%03d\n"
                "E: DEVNAME=/dev/%s\nE: PRODUCT=483/a250/100\nA: idVendor=0483\nA: idProduct=a250\n"
                "A: busnum=%d\nA: devnum=%d\nA: speed=480\nA: bConfigurationValue=1\nA: bNumConfigurations=1\n",
                kSysPath + 4, kBus, devnum, nodeName(devnum).c_str(), kBus, devnum);
  std::string record = head;
  record += "H: descriptors=";
  for (uint8_t b : kDescriptors) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    record += hex;
  }
  record += "\n";
  return record;
}

void fail(const char* what, GError* error) {
  std::fprintf(stderr, "usbfs unit: %s: %s\n", what, error ? error->message : "failed");
  std::abort();
}

}  // namespace

UsbfsUnit::UsbfsUnit(Options options) : state_(new State(options)) {
  Testbed& bed = testbed();
  {
    std::lock_guard lock(bed.lock);
    if (bed.active) fail("one unit at a time", nullptr);
    bed.active = state_;
  }
  plug();
  if (options.clock == Clock::RealTime) {
    state_->clock = std::thread([s = state_, &bed] {
      runAheadOfPrograms();
      const std::chrono::duration<double> period(kPacketSamples / static_cast<double>(kSampleRate));
      const auto start = std::chrono::steady_clock::now();
      std::unique_lock lock(bed.lock);
      for (uint64_t k = 1; !s->stopClock; ++k) {
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * double(k));
        if (s->changed.wait_until(lock, due, [&] { return s->stopClock; })) break;
        s->tick();
      }
    });
  }
}

UsbfsUnit::~UsbfsUnit() {
  Testbed& bed = testbed();
  {
    std::lock_guard lock(bed.lock);
    state_->stopClock = true;
    state_->changed.notify_all();
  }
  if (state_->clock.joinable()) state_->clock.join();
  unplug();
  refuseOpen(false);
  std::lock_guard lock(bed.lock);
  for (auto& n : state_->nodes) close(n.fifo);
  bed.active = nullptr;
  delete state_;
}

void UsbfsUnit::plug() {
  Testbed& bed = testbed();
  std::string path;
  int devnum = 0;
  {
    std::lock_guard lock(bed.lock);
    if (state_->plugged) return;
    // A new device number each time, as the kernel gives; two take turns, so that a test that
    // replugs many times holds two nodes, not one per plug.
    devnum = state_->devnum = state_->devnum == 2 ? 3 : 2;
    path = "/dev/" + nodeName(devnum);
  }
  // The node is a FIFO of ours, in place before the device appears: adding the device announces
  // it at once, and libusb may open the node as soon as it hears.
  const std::string file = bed.root + path;
  g_mkdir_with_parents(file.substr(0, file.rfind('/')).c_str(), 0755);
  unlink(file.c_str());
  if (mkfifo(file.c_str(), 0666) != 0) fail("make the FIFO node", nullptr);
  const int fifo = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fifo < 0 || fcntl(fifo, F_SETPIPE_SZ, 4096) < 0) fail("open the FIFO node", nullptr);
  (void)!write(fifo, "x", 1);
  const FileId id = fileOf(fifo);
  {
    std::lock_guard lock(bed.lock);
    bed.nodes.insert(id);
    const int again = state_->nodeOf(path);
    if (again >= 0) {
      // The number's previous device is long closed; what it never reaped goes with it.
      auto& old = state_->nodes[static_cast<size_t>(again)];
      const auto left = std::remove_if(state_->done.begin(), state_->done.end(),
                                       [&](const State::Urb& u) { return u.node == again; });
      state_->stats.urbsInFlight -= static_cast<int>(state_->done.end() - left);
      state_->done.erase(left, state_->done.end());
      close(old.fifo);
      old = State::Node{path, fifo, id};
    } else {
      state_->nodes.push_back(State::Node{path, fifo, id});
    }
    state_->plugged = true;
    ++state_->stats.plugs;
    state_->changed.notify_all();
  }
  // Sends the "add" event.
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(bed.testbed, deviceRecord(devnum).c_str(), &error))
    fail("add the device", error);
}

void UsbfsUnit::unplug() {
  Testbed& bed = testbed();
  {
    std::lock_guard lock(bed.lock);
    if (!state_->plugged) return;
    state_->plugged = false;
    state_->nodes[static_cast<size_t>(state_->nodeOf("/dev/" + nodeName(state_->devnum)))].gone = true;
    state_->endPending(-ESHUTDOWN);
    state_->device.powerCycle();
    state_->stalled = false;
    state_->fifoCount = 0;
  }
  // The event first: once removed, the device's properties are gone from it.
  umockdev_testbed_uevent(bed.testbed, kSysPath, "remove");
  umockdev_testbed_remove_device(bed.testbed, kSysPath);
}

bool UsbfsUnit::plugged() const {
  std::lock_guard lock(testbed().lock);
  return state_->plugged;
}

int UsbfsUnit::deliverPackets(int count, std::chrono::milliseconds wait) {
  Testbed& bed = testbed();
  std::unique_lock lock(bed.lock);
  int delivered = 0;
  while (delivered < count) {
    if (!state_->changed.wait_for(lock, wait, [&] { return !state_->pendingIn.empty(); })) break;
    if (!state_->producing()) break;
    state_->tick();
    ++delivered;
  }
  return delivered;
}

void UsbfsUnit::stallInEndpoint() {
  std::lock_guard lock(testbed().lock);
  state_->stalled = true;
  state_->fifoCount = 0;
  for (const auto& u : state_->pendingIn) {
    ++state_->stats.stallsReported;
    state_->finish(u, -EPIPE, 0);
  }
  state_->pendingIn.clear();
}

void UsbfsUnit::refuseOpen(bool refuse) {
  __atomic_store_n(&ostrelUsbfsRefuseOpen, refuse ? 1 : 0, __ATOMIC_RELEASE);
}

void UsbfsUnit::claimedElsewhere(bool claimed) {
  std::lock_guard lock(testbed().lock);
  state_->claimedElsewhere = claimed;
}

void UsbfsUnit::ignoreStartCommands(bool ignore) {
  std::lock_guard lock(testbed().lock);
  state_->ignoreStart = ignore;
}

void UsbfsUnit::holdPackets(bool hold) {
  std::lock_guard lock(testbed().lock);
  state_->hold = hold;
  if (hold) state_->fifoCount = 0;
}

// The process's descriptors open on `file`, other than the unit's own end of the FIFO.
static int descriptorsOn(const std::string& file, int own) {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == own || fd == dirfd(dir)) continue;
    char target[PATH_MAX];
    const ssize_t n = readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && file.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) ++count;
  }
  closedir(dir);
  return count;
}

UsbfsUnit::Stats UsbfsUnit::stats() const {
  Testbed& bed = testbed();
  std::lock_guard lock(bed.lock);
  Stats s = state_->stats;
  for (auto& n : state_->nodes) {
    const int open = descriptorsOn(bed.root + n.path, n.fifo);
    // Closing the node releases its claims, as the kernel does.
    if (open == 0) n.claims = 0;
    s.openNodes += open;
    s.claimedInterfaces += n.claims;
  }
  s.device = state_->device.counters();
  return s;
}

std::vector<std::vector<uint8_t>> UsbfsUnit::outMessages() const {
  std::lock_guard lock(testbed().lock);
  return {state_->outLog.begin(), state_->outLog.end()};
}

SubFrame UsbfsUnit::lastSubFrame(int index) const {
  std::lock_guard lock(testbed().lock);
  return state_->device.lastSubFrame(std::clamp(index, 0, kSubFrames - 1));
}

const OstrelUnit& UsbfsUnit::unit() const { return state_->device.unit(); }

}  // namespace emu

// Called by the program's ioctl (Interposed.c) for each usbdevfs call.
extern "C" int ostrelUsbfsAnswer(int fd, unsigned long request, void* arg, int* result) {
  const emu::FileId file = emu::fileOf(fd);
  emu::Testbed& bed = emu::testbed();
  std::lock_guard lock(bed.lock);
  if (bed.nodes.count(file) == 0) return 0;
  emu::UsbfsUnit::State* s = bed.active;
  const int node = s ? s->nodeOf(file) : -1;
  if (node < 0) {
    // A node of a unit that is gone, or of a device number plugged again since.
    errno = ENODEV;
    *result = -1;
  } else {
    *result = s->ioctl(request, arg, node);
  }
  return 1;
}
