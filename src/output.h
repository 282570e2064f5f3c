// Output, synchronisation lines, diversions and their temporary files
// (output.cpp).
#pragma once

#include "qz.h"

extern int output_current_line; // -1: unknown, next sync line names the file
extern int current_diversion;   // negative while output is discarded

void output_init();
void output_exit();
void shipout_text(struct obstack *obs, const char *text, int length, int line);
void output_text(const char *text, int length);
void insert_file(FILE *file);

void make_diversion(int divnum);
void insert_diversion(int divnum);
void undivert_all();
void freeze_diversions(FILE *file);
