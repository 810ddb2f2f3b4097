#pragma once
// The program's windows: each created once at start-up, in a fixed order, and kept until the
// program ends; and the program main's handling of an exception that reaches it.
#include <QWidget>

#include <functional>
#include <vector>

// Creates every window in start-up order and sets its global instance. The first one is the
// main window.
void CreateForms();
// Frees the windows in reverse order and clears their global instances.
void DestroyForms();
// The windows in creation order; empty before CreateForms and after DestroyForms.
const std::vector<QWidget*>& Forms();

// Runs the program's body: an exception that leaves it is shown in a stop box (the silent abort
// shows nothing). Returns 0 in every case.
int RunGuardedMain(const std::function<void()>& body);

int WinMain();
