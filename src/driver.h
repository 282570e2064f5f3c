// The driver: the command line, start-up and the end of the run.
#pragma once

// The whole program; main() only calls this.
int qz_main(int argc, char **argv);
