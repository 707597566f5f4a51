/*
 * Hands the whole run to runProgram; a normal return gives exit status 0.
 */
#include "app/program_driver.h"

int main() { quorin::runProgram(); }
