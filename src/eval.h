// Expression evaluator (eval.cpp).
#pragma once

#include <cstdint>

// Evaluates EXPR into *VAL. Returns true on error (already reported).
bool evaluate(const char *expr, int32_t *val);
