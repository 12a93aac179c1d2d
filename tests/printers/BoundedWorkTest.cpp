// Work that may block, done off the caller's thread: the caller's clock moves in short
// slices and the wait ends at its deadline whatever the work does.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "printers/BoundedWork.h"

namespace quamo::printers {
namespace {

// A clock the test moves: each slice of waiting moves it on by that slice.
struct FakePace {
  long long now = 0;
  std::vector<int> slices;
  Pace pace() {
    return {[this](int ms) {
              slices.push_back(ms);
              now += ms;
            },
            [this] { return now; }};
  }
};

// Holds a worker until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    opened.wait(lock, [&] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
};

std::shared_ptr<addrinfo> Loopback(int port) {
  auto* a = new addrinfo{};
  auto* in = new sockaddr_in{};
  in->sin_family = AF_INET;
  in->sin_port = htons(static_cast<uint16_t>(port));
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a->ai_family = AF_INET;
  a->ai_socktype = SOCK_STREAM;
  a->ai_addr = reinterpret_cast<sockaddr*>(in);
  a->ai_addrlen = sizeof *in;
  return std::shared_ptr<addrinfo>(a, [](addrinfo* p) {
    delete reinterpret_cast<sockaddr_in*>(p->ai_addr);
    delete p;
  });
}

TEST(BoundedWork, ANameLookupEndsAtTheDeadlineWithTheClockMovingMeanwhile) {
  struct Case {
    std::string name;
    bool hangs;
    int error;
    std::string problem;  // empty: addresses found
  };
  const Case cases[] = {
      {"answers", false, 0, ""},
      {"unknown", false, EAI_NONAME, "the host name printer.example is not known"},
      {"no server", false, EAI_AGAIN, "the name lookup for printer.example failed: "},
      {"never answers", true, 0, "the name lookup for printer.example took longer than 30 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePace fake;
    auto gate = std::make_shared<Gate>();
    Resolver resolver = [c, gate](const std::string& host, const std::string& service,
                                  std::shared_ptr<addrinfo>& found) {
      EXPECT_EQ(host, "printer.example");
      EXPECT_EQ(service, "631");
      if (c.hangs) gate->Pass();
      if (c.error == 0) found = Loopback(631);
      return c.error;
    };
    HostAddresses got = ResolveHost("printer.example", 631, 30000, fake.pace(), resolver);
    gate->Open();
    EXPECT_EQ(got.problem.substr(0, c.problem.size()), c.problem);
    EXPECT_EQ(got.list != nullptr, c.problem.empty());
    if (c.hangs) {
      EXPECT_EQ(fake.now, 30000);
      // The caller's clock had its turn at least every tenth of a second, and the first
      // look after a few milliseconds: an answer that takes a moment is not held back
      // for a whole slice.
      for (int slice : fake.slices) EXPECT_LE(slice, kWaitSliceMs);
      ASSERT_FALSE(fake.slices.empty());
      EXPECT_LE(fake.slices.front(), kFirstWaitSliceMs);
    }
  }
}

TEST(BoundedWork, AWaitThatEndsTheProgramLeavesTheWorkBehindTold) {
  auto gate = std::make_shared<Gate>();
  auto told = std::make_shared<std::atomic<bool>>(false);
  auto seen = std::make_shared<Gate>();
  FakePace fake;
  Pace pace = fake.pace();
  pace.wait = [](int) { throw std::runtime_error("Ctrl+C"); };
  EXPECT_THROW(RunBounded(
                   [gate, told, seen](const std::atomic<bool>& abandoned) {
                     gate->Pass();
                     *told = abandoned.load();
                     seen->Open();
                   },
                   30000, pace),
               std::runtime_error);
  gate->Open();
  seen->Pass();
  EXPECT_TRUE(*told);
}

TEST(BoundedWork, TheSystemResolverFindsLocalhost) {
  HostAddresses got = ResolveHost("localhost", 631, 5000, SystemPace(nullptr));
  ASSERT_NE(got.list, nullptr) << got.problem;
  EXPECT_EQ(got.list->ai_socktype, SOCK_STREAM);
}

}  // namespace
}  // namespace quamo::printers
