#pragma once
// The real main window, offscreen, with settings in a temporary configuration folder, message
// boxes answered by a script and the modal dialogs answered the way a user would: when the
// dialog is up, set its controls and close it with a result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "platform/comm/SimDevice.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "terminal/Forms.h"
#include "terminal/Termu.h"
#include "tests/support/Pty.h"

class TermuCommandsFixture : public ::testing::Test {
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
    void SetUp() override
    {
        ASSERT_TRUE(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        Application::ResetTerminated();
        CreateForms();
    }
    void TearDown() override
    {
        DestroyForms();
        Application::ResetTerminated();
        qunsetenv("XDG_CONFIG_HOME");
    }

    std::string SettingsFile() const
    {
        return config_.path().toStdString() + "/Jov/" + Paths::ProgramFileName() + ".INI";
    }
    void WriteSettings(const std::string& text)
    {
        QDir().mkpath(config_.path() + "/Jov");
        std::ofstream(SettingsFile()) << text;
    }
    std::string ReadSettingsFile() const
    {
        std::ifstream in(SettingsFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Starts the window with these settings.
    void Start(const std::string& settings)
    {
        WriteSettings(settings);
        FormComPort->show();
        FormComPort->FormShow(nullptr);
    }
    static void Press(QWidget* w, Qt::MouseButton button)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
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

    QTemporaryDir config_;
    Dialogs::ScriptedResponder boxes_;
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
