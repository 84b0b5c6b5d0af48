/*
 * Program entry that passes the command line to engine::EngineMain.
 */
#include "engine/startup.h"

// Falling off the end of main returns 0.
int main(int argc, char** argv) { engine::EngineMain(argc, argv); }
