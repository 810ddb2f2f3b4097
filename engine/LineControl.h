#pragma once
// The modem lines of the serial link, as the engine asks for them. The main window implements
// it over its serial port; tests record the calls.
class ILineControl {
public:
    virtual ~ILineControl() = default;
    virtual void SetRTS() = 0;
    virtual void ClearRTS() = 0;
    virtual void SetDTR() = 0;
    virtual void ClearDTR() = 0;
};
