// Printability by the Unicode 15.0 general categories.
#pragma once

namespace samplerows {

// True for letters, marks, numbers, punctuation and symbols (L, M, N, P, S)
// of Unicode 15.0. False for separators (the ASCII space included), controls,
// format characters, private use, surrogates, noncharacters and unassigned
// code points.
bool isGraphic(char32_t codePoint);

// isGraphic, or the ASCII space U+0020.
inline bool isPrintable(char32_t codePoint) { return codePoint == U' ' || isGraphic(codePoint); }

}  // namespace samplerows
