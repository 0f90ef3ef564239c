// cpu_speed [MILLISECONDS]: the speed of this process's CPU over its first
// milliseconds, as the time of a plain loop of dependent additions in slices
// of about a millisecond. Prints one digit per slice, the slice's time per
// iteration in tenths of a nanosecond (9 for 0.85 ns or more), then the
// fastest, median and slowest slice. Shows how a machine treats a short
// process, which the exports' wall times cannot tell apart from the
// program's own cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long kIterations = 2'000'000;

double nsPerIteration() {
  const auto start = std::chrono::steady_clock::now();
  unsigned long sum = 0;
  for (long i = 0; i < kIterations; ++i) {
    sum += static_cast<unsigned long>(i);
    // Keeps the additions a loop the compiler cannot fold away.
    asm volatile("" : "+r"(sum));
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / kIterations;
}

}  // namespace

int main(int argc, char** argv) {
  const double milliseconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  std::vector<double> slices;
  double elapsed = 0;
  while (elapsed < milliseconds * 1e6) {
    slices.push_back(nsPerIteration());
    elapsed += slices.back() * kIterations;
  }
  std::string digits;
  for (const double slice : slices) {
    digits += static_cast<char>('0' + std::clamp(static_cast<int>(slice * 10 + 0.5), 0, 9));
  }
  std::vector<double> sorted = slices;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%s  min %.3f  median %.3f  max %.3f ns\n", digits.c_str(), sorted.front(), sorted[sorted.size() / 2],
              sorted.back());
  return 0;
}
