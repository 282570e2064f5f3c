// qz entry point; the program lives in the qzcore library.
#include "driver.h"

int main(int argc, char **argv) {
  return qz_main(argc, argv);
}
