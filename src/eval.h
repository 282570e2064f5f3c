// Expression evaluator (eval.cpp).
#pragma once

#include "qz.h"

// Evaluates EXPR into *VAL. Returns true on error (already reported).
bool evaluate(const char *expr, gl_int32_t *val);
