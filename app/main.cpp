/*
 * Hands the command line to RunVelmorant, whose result becomes the exit status.
 */
#include "app/Startup.h"

int main(int argc, char** argv) {
    return velmorant::RunVelmorant(argc, argv);
}
