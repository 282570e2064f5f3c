// Formatted output for the format builtin (format.cpp).
#pragma once

#include "qz.h"

// ARGV[0] is the format text, the rest are its values.
void expand_format(struct obstack *obs, int argc, token_data **argv);
int arg_int(const char *str);
long arg_long(const char *str);
double arg_double(const char *str);
