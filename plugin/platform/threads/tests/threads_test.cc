// The thread layer: placement near the caller must leave no one pinned.
#include "platform/threads/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <semaphore>

namespace kestrel::platform {
namespace {

// Carries the result from the new thread back to the test. The fields may be read only after
// `done` has been acquired.
struct Probe {
  cpu_set_t seen;
  bool ok = false;
  std::binary_semaphore done{0};
};

void RecordAffinity(void* raw) {
  auto* probe = static_cast<Probe*>(raw);
  probe->ok = pthread_getaffinity_np(pthread_self(), sizeof probe->seen, &probe->seen) == 0;
  // Comes last, since it tells the test that `seen` and `ok` are written.
  probe->done.release();
}

cpu_set_t OwnAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof set, &set), 0);
  return set;
}

TEST(ThreadsTest, PlacementNearTheCallerLeavesBothThreadsFree) {
  const cpu_set_t before = OwnAffinity();
  // Runs both placements with and without a handle, four threads in all.
  for (Placement placement : {Placement::kAnywhere, Placement::kNearCaller}) {
    for (bool joinable : {false, true}) {
      Probe probe;
      ThreadHandle handle;
      ASSERT_TRUE(CreateThread(&RecordAffinity, &probe, joinable ? &handle : nullptr, placement));
      // Waits for the recording itself, because a thread created without a handle cannot be
      // joined.
      probe.done.acquire();
      if (joinable) JoinThread(handle);
      ASSERT_TRUE(probe.ok);
      // The new thread may run wherever its creator may, and the creator
      // has its own set back.
      EXPECT_TRUE(CPU_EQUAL(&probe.seen, &before));
      // Read again in the creator: placing a thread near the caller must not leave the caller's
      // own mask narrowed.
      const cpu_set_t after = OwnAffinity();
      EXPECT_TRUE(CPU_EQUAL(&after, &before));
    }
  }
}

TEST(ThreadsTest, InjectedFailuresAreTakenOneByOne) {
  const cpu_set_t before = OwnAffinity();
  // Each failing call uses up one of the two, whatever its placement, so the third call succeeds.
  FailNextThreadCreations(2);
  // One probe serves all three calls, because a failed creation does not run the function and
  // leaves the semaphore at 0.
  Probe probe;
  EXPECT_FALSE(CreateThread(&RecordAffinity, &probe, nullptr, Placement::kNearCaller));
  EXPECT_FALSE(CreateThread(&RecordAffinity, &probe, nullptr));
  const cpu_set_t unchanged = OwnAffinity();
  EXPECT_TRUE(CPU_EQUAL(&unchanged, &before));
  EXPECT_TRUE(CreateThread(&RecordAffinity, &probe, nullptr, Placement::kNearCaller));
  probe.done.acquire();
  EXPECT_TRUE(CPU_EQUAL(&probe.seen, &before));
}

}  // namespace
}  // namespace kestrel::platform
