#pragma once
// The main window for the command tests, with the modal dialogs answered the way a user would:
// when the dialog is up, set its controls and close it with a result.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "platform/comm/SimDevice.h"
#include "tests/support/Pty.h"
#include "tests/terminal/TermuFixture.h"

class TermuCommandsFixture : public TermuFixture {
public:
    // Answers the next modal run of dialog: once it is up, act sets its controls and returns
    // the result it closes with.
    static void Answer(QDialog* dialog, std::function<int()> act)
    {
        auto* poll = new QTimer();
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, dialog, act] {
            if (!dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            dialog->done(act());
        });
        poll->start();
    }

protected:
    // Starts the window with these settings.
    void Start(const std::string& settings)
    {
        WriteSettings(settings);
        ShowWindow();
    }
    static std::string EditBytes()
    {
        std::string bytes;
        const int n = FormComPort->Edit->GetText(bytes);
        return bytes.substr(0, size_t(n));
    }
    // The focus to the edit line or to the receive window, as a click of the user gives it.
    static void FocusEdit()
    {
        QApplication::setActiveWindow(FormComPort);
        FormComPort->Edit->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    static void FocusMemo()
    {
        QApplication::setActiveWindow(FormComPort);
        FormComPort->Memo->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
};

// The main window on a simulated device "cmd".
class SimCommandsTest : public TermuCommandsFixture {
protected:
    void SetUp() override
    {
        TermuCommandsFixture::SetUp();
        device_ = comm::SimDevice::Create("cmd");
    }
    void TearDown() override
    {
        TermuCommandsFixture::TearDown();
        comm::SimDevice::Remove("cmd");
    }
    static std::string Link() { return "[Verbindung]\nCOM=sim:cmd\n"; }

    std::shared_ptr<comm::SimDevice> device_;
};
