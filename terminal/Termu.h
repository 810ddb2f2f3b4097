#pragma once
// The main window: the terminal.
#include <QMainWindow>

class TFormComPort : public QMainWindow {
public:
    explicit TFormComPort(QWidget* parent = nullptr);

    int Tag = 0;

    // The client area: fixed, the window is not resizable.
    static constexpr int kClientWidth = 681;
    static constexpr int kClientHeight = 563;
};

extern TFormComPort* FormComPort;
