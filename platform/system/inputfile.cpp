#include "platform/system/inputfile.h"

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

bool OpenInputFile(const fs::path& path, std::ifstream& in, std::string& why) {
  errno = 0;
  in.open(path, std::ios::binary);
  int open_errno = errno;
  std::error_code ec;
  if (in.is_open() && !fs::is_directory(path, ec)) return true;
  if (in.is_open()) {
    in.close();
    open_errno = EISDIR;
  }
  why = std::strerror(open_errno != 0 ? open_errno : ENOENT);
  return false;
}

bool NamesSameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  // Made absolute first: of a relative name none of whose parts exists ("S.GRD" before it is
  // written), weakly_canonical leaves the name as it is, and "./S.GRD" would differ from it.
  const fs::path x = fs::weakly_canonical(fs::absolute(a, ec), ec);
  if (ec) return false;
  const fs::path y = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && x == y;
}
