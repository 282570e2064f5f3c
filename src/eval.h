// Expression evaluator (eval.cpp).
#pragma once

#include <cstdint>

// Evaluates EXPR into *VAL. Returns true on error (already reported).
bool evaluate(const char *expr, int32_t *val);

// The ways evaluate takes, for tests that compare them. A plain integer,
// or one or two binary operators between integers, each perhaps signed, is
// computed without the parser: true with its value in *VAL, or false, *VAL
// untouched, for anything else, errors included.
bool evaluate_simple(const char *expr, int32_t *val);
// The same where operands may also be such terms in parentheses.
bool evaluate_grouped(const char *expr, int32_t *val);
// The parser alone, as evaluate without the above.
bool evaluate_parsed(const char *expr, int32_t *val);
