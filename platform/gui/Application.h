#pragma once
// The application object's few duties: ending the program and running the message loop
// from inside a wait.
namespace Application {

// Asks the application to end: the main loop returns once control gets back to it.
void Terminate();
bool Terminated();
// Runs pending events, timers and hand-overs once, without waiting.
void ProcessMessages();
// Tests: start afresh after a Terminate.
void ResetTerminated();

} // namespace Application
