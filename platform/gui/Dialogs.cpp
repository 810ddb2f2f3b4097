/*
 * Every dialog call first checks for an installed responder: if there is one it gets a Request
 * describing the dialog and its Answer is returned, otherwise a modal QMessageBox or QFileDialog
 * is shown over the active window. RunBox maps the clicked standard button back to the caller's
 * result value. ScriptedResponder installs itself in its constructor and clears the responder in
 * its destructor, so a later one replaces an earlier one.
 */
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <mutex>

namespace Dialogs {
namespace {

// A function-local static, built on first use, holds the single responder shared by all calls.
Responder& TheResponder()
{
    static Responder r;
    return r;
}

// This is null when no window of the application is active, and the dialog then has no parent.
QWidget* Parent() { return QApplication::activeWindow(); }

QMessageBox::Icon IconOf(TMsgDlgType t)
{
    switch (t) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

// The four known types get fixed German captions; mtCustom and other values use the application
// name.
QString CaptionOf(TMsgDlgType t)
{
    switch (t) {
    case mtWarning: return QStringLiteral("Warnung");
    case mtError: return QStringLiteral("Fehler");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Bestätigung");
    default: return QApplication::applicationName();
    }
}

// Each button pairs a Qt standard button with the value to return when it is clicked.
int RunBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
           const std::vector<std::pair<QMessageBox::StandardButton, int>>& buttons)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, Parent());
    for (auto& b : buttons)
        box.addButton(b.first);
    box.exec();
    auto* clicked = box.clickedButton();
    QMessageBox::StandardButton sb = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (auto& b : buttons)
        if (b.first == sb)
            return b.second;
    // Closed by Escape or the title bar: Cancel if offered, else No, else the only button.
    for (auto& b : buttons)
        if (b.second == mrCancel)
            return mrCancel;
    // These checks compare result values, which also catches MessageBox's IDCANCEL and IDNO
    // because they equal mrCancel and mrNo; e.g. a Yes/No box closed by Escape returns mrNo or
    // IDNO.
    for (auto& b : buttons)
        if (b.second == mrNo)
            return mrNo;
    return buttons.empty() ? mrOk : buttons.front().second;
}

} // namespace

void SetResponder(Responder r) { TheResponder() = std::move(r); }
bool HasResponder() { return static_cast<bool>(TheResponder()); }

void ShowMessage(const QString& text)
{
    if (HasResponder()) {
        // The answer is ignored; the request only reports the text.
        TheResponder()(Request{Kind::Message, text, {}, 0, mbOK, {}, {}, {}});
        return;
    }
    RunBox(QMessageBox::NoIcon, QApplication::applicationName(), text, {{QMessageBox::Ok, mrOk}});
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    if (HasResponder())
        return TheResponder()(Request{Kind::MessageDlg, text, CaptionOf(type), type, buttons, {}, {}, {}}).result;
    std::vector<std::pair<QMessageBox::StandardButton, int>> bs;
    if (buttons & mbYes) bs.push_back({QMessageBox::Yes, mrYes});
    if (buttons & mbNo) bs.push_back({QMessageBox::No, mrNo});
    if (buttons & mbOK) bs.push_back({QMessageBox::Ok, mrOk});
    if (buttons & mbCancel) bs.push_back({QMessageBox::Cancel, mrCancel});
    if (buttons & mbAbort) bs.push_back({QMessageBox::Abort, mrAbort});
    if (buttons & mbRetry) bs.push_back({QMessageBox::Retry, mrRetry});
    if (buttons & mbIgnore) bs.push_back({QMessageBox::Ignore, mrIgnore});
    // An empty button set falls back to a single Ok that returns mrOk.
    if (bs.empty()) bs.push_back({QMessageBox::Ok, mrOk});
    return RunBox(IconOf(type), CaptionOf(type), text, bs);
}

int MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    if (HasResponder())
        return TheResponder()(Request{Kind::MessageBox, text, caption, static_cast<int>(flags), 0, {}, {}, {}}).result;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The high nibble picks the icon and the low one the button set; e.g. 0x24 (MB_YESNO |
    // MB_ICONQUESTION) gives a question box returning IDYES or IDNO, and an unlisted set such as
    // 0x2 shows only Ok.
    switch (flags & 0xF0) {
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    }
    switch (flags & 0xF) {
    case MB_OKCANCEL: return RunBox(icon, caption, text, {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}});
    case MB_YESNOCANCEL:
        return RunBox(icon, caption, text,
                      {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}});
    case MB_YESNO: return RunBox(icon, caption, text, {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}});
    default: return RunBox(icon, caption, text, {{QMessageBox::Ok, IDOK}});
    }
}

void ShowStopBox(const QString& text)
{
    if (HasResponder()) {
        TheResponder()(Request{Kind::StopBox, text, QApplication::applicationName(), mtError, mbOK, {}, {}, {}});
        return;
    }
    RunBox(QMessageBox::Critical, QApplication::applicationName(), text, {{QMessageBox::Ok, mrOk}});
}

QString OpenFileDialog(const QString& title, const QString& filter, const QString& initialDir,
                       const QString& fileName)
{
    if (HasResponder()) {
        Answer a = TheResponder()({Kind::OpenFile, {}, title, 0, 0, filter, initialDir, fileName});
        // Any result other than mrOk counts as cancelled, so the scripted file name is returned
        // only with mrOk.
        return a.result == mrOk ? a.fileName : QString();
    }
    // Joins folder and name with a slash, e.g. "/tmp" and "a.txt" give "/tmp/a.txt"; either one
    // alone is used as it is.
    QString start = fileName.isEmpty() ? initialDir : (initialDir.isEmpty() ? fileName : initialDir + "/" + fileName);
    return QFileDialog::getOpenFileName(Parent(), title, start, filter);
}

QString SaveFileDialog(const QString& title, const QString& filter, const QString& initialDir,
                       const QString& fileName)
{
    if (HasResponder()) {
        Answer a = TheResponder()({Kind::SaveFile, {}, title, 0, 0, filter, initialDir, fileName});
        return a.result == mrOk ? a.fileName : QString();
    }
    QString start = fileName.isEmpty() ? initialDir : (initialDir.isEmpty() ? fileName : initialDir + "/" + fileName);
    return QFileDialog::getSaveFileName(Parent(), title, start, filter);
}

ScriptedResponder::ScriptedResponder()
{
    // The lambda captures this, so the responder stays valid only while this object lives; the
    // destructor removes it.
    SetResponder([this](const Request& r) {
        requests_.push_back(r);
        if (next_ < answers_.size())
            return answers_[next_++];
        Answer a;
        // Once the script runs out, MessageBox requests get IDOK and all others get mrOk; both are
        // 1.
        a.result = r.kind == Kind::MessageBox ? IDOK : mrOk;
        return a;
    });
}

ScriptedResponder::~ScriptedResponder() { SetResponder({}); }

ScriptedResponder& ScriptedResponder::Then(int result, const QString& fileName)
{
    answers_.push_back({result, fileName});
    return *this;
}

QStringList ScriptedResponder::Texts() const
{
    QStringList l;
    // File dialog requests add empty texts, since their Request carries no text.
    for (auto& r : requests_)
        l << r.text;
    return l;
}

} // namespace Dialogs
