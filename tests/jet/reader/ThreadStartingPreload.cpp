// A library a host may preload into every program it starts, as some
// monitoring agents do: it starts a thread of its own as it is loaded. The
// reader program must never run with it.
#include <pthread.h>
#include <unistd.h>

namespace {

void* Idle(void*) {
  for (;;) pause();
  return nullptr;
}

__attribute__((constructor)) void StartThread() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, Idle, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
