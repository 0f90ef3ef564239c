#include "platform/unicode_printable.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace samplerows {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

constexpr CodePointRange kGraphicRanges[] = {
#include "platform/unicode_printable_table.inc"
};

constexpr bool rangesAreSortedAndDisjoint() {
  for (std::size_t i = 0; i < std::size(kGraphicRanges); ++i) {
    if (kGraphicRanges[i].first > kGraphicRanges[i].last) return false;
    if (i > 0 && kGraphicRanges[i - 1].last >= kGraphicRanges[i].first) return false;
  }
  return true;
}
static_assert(rangesAreSortedAndDisjoint(), "the binary search needs sorted, disjoint ranges");

}  // namespace

bool isGraphic(char32_t codePoint) {
  // Printable ASCII is by far the most common case.
  if (codePoint < 0x80) return codePoint > 0x20 && codePoint < 0x7F;
  // The first range whose last code point is not below codePoint.
  const auto* range = std::lower_bound(std::begin(kGraphicRanges), std::end(kGraphicRanges), codePoint,
                                       [](const CodePointRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kGraphicRanges) && range->first <= codePoint;
}

}  // namespace samplerows
