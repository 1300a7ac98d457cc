// The browser has no limit on a page's threads that a page can lower. So the refusal is made
// where the browser's refusal reaches the program: where Emscripten's runtime takes a Web
// Worker for a new thread. While limited, it finds none, as when the browser gives no more,
// and pthread_create answers EAGAIN. Everything above it (the C library, std::thread, the
// programs) is the code the programs ship with.
#include <emscripten.h>

#include "support/thread_limit.h"

namespace {

// clang-format off
EM_JS(int, LimitWorkers, (int more), {
  if (!PThread.kringeleiGetNewWorker) {
    PThread.kringeleiGetNewWorker = PThread.getNewWorker;
    PThread.kringeleiWorkersLeft = -1;
    PThread.getNewWorker = function() {
      if (PThread.kringeleiWorkersLeft === 0) return undefined;
      if (PThread.kringeleiWorkersLeft > 0) PThread.kringeleiWorkersLeft--;
      return PThread.kringeleiGetNewWorker();
    };
  }
  PThread.kringeleiWorkersLeft = more;
  return 1;
});
// clang-format on

}  // namespace

namespace kringelei::test {

bool LimitNewThreads(long more) {
    return more >= 0 && LimitWorkers(static_cast<int>(more)) == 1;
}

bool LiftThreadLimit() {
    return LimitWorkers(-1) == 1;
}

}  // namespace kringelei::test
