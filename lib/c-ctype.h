// Character classes of the POSIX locale (no locale is ever set).
#pragma once

// A blank, or one of the contiguous '\t', '\n', '\v', '\f' and '\r'.
constexpr bool c_isspace(int c) {
  return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t';
}
