#pragma once
// The dialog service: message boxes, MessageDlg, ShowMessage and the open and save dialogs,
// with the class library's result values. Tests install a responder that answers in order and
// records every text instead of showing a window.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button set of MessageDlg (bit per button).
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Win32-style MessageBox flags and results, for code that asks that way.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4;
constexpr unsigned MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                   MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

namespace Dialogs {

enum class Kind { Message, MessageDlg, MessageBox, StopBox, OpenFile, SaveFile };

struct Request {
    Kind kind;
    QString text;     // message text
    QString caption;  // caption or dialog title
    int type = 0;     // TMsgDlgType, or MessageBox flags
    unsigned buttons = 0;
    QString filter;   // file dialogs
    QString initialDir;
    QString fileName; // file dialogs: the proposed name
};

struct Answer {
    int result = mrOk;    // modal result (mr*) or ID* for MessageBox
    QString fileName;     // file dialogs: the chosen file; empty with mrCancel
};

using Responder = std::function<Answer(const Request&)>;

// Installs a responder (tests). An empty one restores the real dialogs.
void SetResponder(Responder r);
bool HasResponder();

void ShowMessage(const QString& text);
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
int MessageBox(const QString& text, const QString& caption, unsigned flags);
void ShowStopBox(const QString& text);

// Returns the chosen path or an empty string when cancelled.
QString OpenFileDialog(const QString& title, const QString& filter, const QString& initialDir = {},
                       const QString& fileName = {});
QString SaveFileDialog(const QString& title, const QString& filter, const QString& initialDir = {},
                       const QString& fileName = {});

// A responder for tests: answers from a list in order (mrOk once the list is empty) and records
// every request.
class ScriptedResponder {
public:
    ScriptedResponder();
    ~ScriptedResponder();
    ScriptedResponder& Then(int result, const QString& fileName = {});
    const std::vector<Request>& Requests() const { return requests_; }
    QStringList Texts() const;
    void Clear() { requests_.clear(); }

private:
    std::vector<Answer> answers_;
    size_t next_ = 0;
    std::vector<Request> requests_;
};

} // namespace Dialogs
