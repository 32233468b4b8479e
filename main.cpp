/*
 * Hands the command line to run_process and returns its result as the exit code.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return quenza::app::run_process(argc, argv); }
