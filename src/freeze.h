// Frozen state files (freeze.cpp).
#pragma once

#include "qz.h"

void produce_frozen_state(const char *name);
void reload_frozen_state(const char *name);
