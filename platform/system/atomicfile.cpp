#include "platform/system/atomicfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int CreateTempBeside(const std::string& path, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path target(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = target;
    // The target's name is cut to its first 32 bytes, so that the temporary name stays short
    // enough for a final name of up to 255 bytes.
    name.replace_filename("." + target.filename().string().substr(0, 32) + ".tmp" +
                          std::to_string(::getpid()) + "." + std::to_string(counter++));
    temp = name.string();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool CommitTemp(const std::string& temp, const std::string& path, std::string& error) {
  if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
  error = path + ": cannot rename the finished file into place: " + std::strerror(errno);
  std::remove(temp.c_str());
  return false;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  std::string temp;
  int fd = CreateTempBeside(path, temp);
  if (fd < 0) {
    error = path + ": cannot create a file here: " + std::strerror(errno);
    return false;
  }
  bool written = WriteAll(fd, bytes);
  int saved = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) {
    std::remove(temp.c_str());
    error = path + ": cannot write: " + std::strerror(saved);
    return false;
  }
  return CommitTemp(temp, path, error);
}
