// Frozen state files (freeze.cpp).
#pragma once

void produce_frozen_state(const char *name);
void reload_frozen_state(const char *name);
