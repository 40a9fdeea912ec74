// Writes a receptor file of a large network for the gridding benchmarks: a square lattice of
// receptors (side x side, 50 m apart, inside the area) under a plume whose direction and width
// change hour by hour.
//   network_file SIDE HOURS OUT.CHI
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double STEP = 50.0;

/// Appends value in the printf form width.precision E, as the dispersion models write it.
void put(std::string& out, const char* format, double value) {
  char field[32];
  int n = std::snprintf(field, sizeof field, format, value);
  out.append(field, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: network_file SIDE HOURS OUT.CHI\n");
    return 2;
  }
  int side = std::atoi(argv[1]), hours = std::atoi(argv[2]);
  if (side < 1 || side * side > 20000 || hours < 1) {
    std::fprintf(stderr, "network_file: SIDE * SIDE must be 1..20000 and HOURS positive\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[3], "wb");
  if (!file) {
    std::perror(argv[3]);
    return 1;
  }
  double extent = STEP * side;
  std::fprintf(file, "%5d%6d\n%10.1f%10.1f%10.1f%10.1f\n", 1, side * side, 0.0, extent, 0.0,
               extent);
  std::vector<std::string> places;  // the number and the coordinates of each receptor
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      char number[16];
      std::string p(number, static_cast<std::size_t>(std::snprintf(
                                number, sizeof number, "%6d", i * side + j + 1)));
      put(p, "%11.2f", STEP / 2 + STEP * i);
      put(p, "%11.2f", STEP / 2 + STEP * j);
      places.push_back(p);
    }
  std::string out;
  for (int h = 0; h < hours; ++h) {
    int day = h / 24, hour = h % 24 + 1;
    std::fprintf(file, "%5d%6d%4d%4d%4d\n", 0, 1991, day / 31 % 12 + 1, day % 31 + 1, hour);
    double toward = 2 * std::numbers::pi * (0.17 + 0.6 * std::sin(0.29 * h) + h / 240.0);
    double c = std::cos(toward), s = std::sin(toward);
    out.clear();
    for (int k = 0; k < side * side; ++k) {
      double dx = STEP / 2 + STEP * (k / side) - extent / 2;
      double dy = STEP / 2 + STEP * (k % side) - extent / 2;
      double along = dx * c + dy * s, across = dy * c - dx * s;
      double spread = 2e3 + 0.04 * along * along;
      double value = along > 0 ? 250.0 * std::exp(-across * across / spread) : 0.0;
      out += places[k];
      put(out, "%13.5E", value < 1e-4 ? 0.0 : value);
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), file);
  }
  std::fprintf(file, "%5d%6d%4d%4d%4d\n", 1, 1991, 12, 31, 24);
  return std::fclose(file) == 0 ? 0 : 1;
}
