#include "platform/system/exit.h"

#include "platform/system/atomicfile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct Restore {
  int id;
  std::function<void()> run;
};

// Never destroyed: objects with static storage that were made before the first step was
// registered (the terminal among them) forget their steps while the process exits.
std::vector<Restore>& Restores() {
  static auto* restores = new std::vector<Restore>;
  return *restores;
}
int g_next_id = 1;

void OnFatalSignal(int sig) {
  RemoveLiveTempFiles();
  RunRestores();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int AtExitRestore(std::function<void()> restore) {
  Restores().push_back({g_next_id, std::move(restore)});
  return g_next_id++;
}

void ForgetRestore(int id) {
  auto& r = Restores();
  std::erase_if(r, [id](const Restore& x) { return x.id == id; });
}

void RunRestores() {
  // Each step is taken off the list before it runs, so a step that ends the program (or a
  // signal during a step) never runs a step twice.
  auto& r = Restores();
  while (!r.empty()) {
    std::function<void()> step = std::move(r.back().run);
    r.pop_back();
    if (step) step();
  }
}

void EndProgram(int code) {
  RunRestores();
  std::fflush(nullptr);
  std::exit(code);
}

void InstallSignalRestores() {
  // The list is made now: a signal handler must never allocate, since the signal may come
  // while another thread (or the interrupted code) holds the allocator's lock.
  Restores();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}
