/*
 * Defines the global terminal port, which stays null until a port is installed.
 */
#include "tools/ToolPort.h"

IToolPort* TerminalPort = nullptr;
