// Character classes of the POSIX locale (no locale is ever set).
#pragma once

constexpr bool c_isspace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}
