#include "tests/e2e/e2e.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef ISOLYN_BINARY
#error "ISOLYN_BINARY must name the built isolyn"
#endif

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv with stdin from /dev/null and stdout, stderr into files; returns the exit code,
// or 128 + the signal.
int Spawn(const std::vector<std::string>& argv, const std::filesystem::path& out,
          const std::filesystem::path& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

void E2eTest::SetUp() {
  dir_ = std::filesystem::temp_directory_path() /
         ("isolyn-e2e-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir_);
  drive_ = dir_ / "drive";
  std::filesystem::create_directories(drive_ / "ZEPH/FILES");
  std::filesystem::create_directories(drive_ / "ZEPH/TERRAIN");
}

void E2eTest::TearDown() {
  std::filesystem::remove_all(dir_);
}

void E2eTest::Touch(const std::string& rel) {
  std::filesystem::create_directories((drive_ / rel).parent_path());
  std::ofstream(drive_ / rel) << "";
}

RunResult E2eTest::Run(const std::string& keys, const std::vector<std::string>& args,
                       const std::string& clock) {
  const auto keys_file = dir_ / "keys.txt";
  const auto log = dir_ / "screen.log";
  std::filesystem::remove(log);
  std::ofstream(keys_file, std::ios::binary) << keys;
  std::vector<std::string> argv = {ISOLYN_BINARY,   "--keys",     keys_file.string(),
                                   "--screen-log",  log.string(), "--drive",
                                   drive_.string(), "--adapter",  "vga"};
  // The batch commands refuse the text screen's options.
  for (const char* command : {"--grid", "--plot", "--export"})
    if (std::find(args.begin(), args.end(), command) != args.end()) argv.resize(1);
  if (!clock.empty() && argv.size() > 1) {
    argv.push_back("--clock");
    argv.push_back(clock);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r;
  r.exit_code = Spawn(argv, dir_ / "out.txt", dir_ / "err.txt");
  r.stdout_text = ReadFile(dir_ / "out.txt");
  r.stderr_text = ReadFile(dir_ / "err.txt");
  r.snapshots = ReadSnapshots(log);
  return r;
}

std::vector<Snapshot> ReadSnapshots(const std::filesystem::path& log) {
  std::vector<Snapshot> out;
  std::ifstream in(log, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    Snapshot s;
    char next[64] = {};
    if (std::sscanf(line.c_str(), "=== snapshot %d cursor %d,%d next %63s", &s.number, &s.col,
                    &s.row, next) != 4) {
      ADD_FAILURE() << "not a snapshot header: " << line;
      return out;
    }
    s.next = next;
    for (int i = 0; i < 25 && std::getline(in, line); ++i) s.text.push_back(line);
    for (int i = 0; i < 25 && std::getline(in, line); ++i) s.attrs.push_back(line);
    if (s.text.size() != 25 || s.attrs.size() != 25) {
      ADD_FAILURE() << "snapshot " << s.number << " is cut short";
      return out;
    }
    out.push_back(std::move(s));
  }
  return out;
}
