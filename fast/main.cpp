/*
 * Starts the shared window code with the fast program's settings and returns its result.
 */
#include "fast/worker.h"
#include "window/startup.h"

int main(int argc, char** argv) {
    return kringelei::window::RunProgram(argc, argv, kringelei::fast::Program());
}
