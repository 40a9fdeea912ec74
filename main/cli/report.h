// One error path for the batch commands. Every message to standard error goes through a
// Reporter, which decides its kind and remembers the exit code:
//   Usage   "isolyn: WHAT" and "Try 'isolyn --help'."   exit 2 (a command line that cannot run)
//   Fault   "isolyn: WHAT"                               exit 1 (bad data, a failed write)
//   At      "PLACE: WHAT", PLACE being FILE:LINE or FILE: record N (byte offset B)   exit 1
//   Note    "isolyn: note: WHAT"                         the exit code stays
// The first usage error or fault of a run decides its kind: a usage error always wins over
// a data fault, since nothing was done.
#pragma once

#include <cstdio>
#include <string>

#include "main/cli/exitcodes.h"

class Reporter {
 public:
  explicit Reporter(std::FILE* out = stderr) : out_(out) {}

  void Usage(const std::string& what);
  void Fault(const std::string& what);
  void At(const std::string& place, const std::string& what);
  /// A fault whose message begins with its place already.
  void At(const std::string& place_and_what);
  void Note(const std::string& what);

  /// 0 while nothing failed, else EXIT_BAD_INPUT or EXIT_USAGE.
  int ExitCode() const { return code_; }
  bool Failed() const { return code_ != 0; }

 private:
  void Print(const std::string& text);
  void Raise(int code);
  std::FILE* out_;
  int code_ = 0;
};
