#include "components/Jovedit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/gui/Exceptions.h"
#include "platform/gui/Text.h"

namespace {

const QColor kBlue(0, 0, 255);
const QColor kMagenta(255, 0, 255);

bool IsMagenta(const QTextCharFormat& f)
{
    return f.foreground().style() != Qt::NoBrush && f.foreground().color().rgb() == kMagenta.rgb();
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= '9')
        return u - '0';
    if (u <= 'F')
        return u - 'A' + 10;
    return u - 'a' + 10;
}

QString HexPair(std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    QString s;
    s.append(QLatin1Char(digits[b >> 4]));
    s.append(QLatin1Char(digits[b & 15]));
    return s;
}

// Virtual-key code of a key event. The keys whose codes differ between layouts are taken by
// their physical position (X keycodes, which are the evdev codes plus 8), so the Ctrl table
// works the same on every layout; without a scan code they are taken by their German labels.
std::uint16_t VirtualKey(const QKeyEvent& e)
{
    switch (e.nativeScanCode()) {
    case 20: return VK::Oem4;     // right of 0 (German ß)
    case 49: return VK::Oem5;     // left of 1 (German circumflex)
    case 61: return VK::OemMinus; // left of right Shift (German minus)
    case 19: return '0';
    default:
        if (e.nativeScanCode() >= 10 && e.nativeScanCode() <= 18)
            return static_cast<std::uint16_t>('1' + (e.nativeScanCode() - 10));
        break;
    }
    const int k = e.key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<std::uint16_t>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<std::uint16_t>('A' + (k - Qt::Key_A));
    switch (k) {
    case Qt::Key_Backspace: return VK::Back;
    case Qt::Key_Tab: return VK::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK::Return;
    case Qt::Key_Shift: return VK::Shift;
    case Qt::Key_Control: return VK::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK::Menu;
    case Qt::Key_Escape: return VK::Escape;
    case Qt::Key_Space: return VK::Space;
    case Qt::Key_End: return VK::End;
    case Qt::Key_Home: return VK::Home;
    case Qt::Key_Left: return VK::Left;
    case Qt::Key_Up: return VK::Up;
    case Qt::Key_Right: return VK::Right;
    case Qt::Key_Down: return VK::Down;
    case Qt::Key_Insert: return VK::Insert;
    case Qt::Key_Delete: return VK::Delete;
    case Qt::Key_ssharp:
    case Qt::Key_Question: return VK::Oem4;
    case Qt::Key_AsciiCircum:
    case Qt::Key_Dead_Circumflex:
    case Qt::Key_degree: return VK::Oem5;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK::OemMinus;
    default: return VK::Other;
    }
}

// Shift state as key-down reports it: Ctrl counts as held when the Ctrl key itself goes down,
// Alt does not when the Alt key goes down; the AltGr key goes down as Alt with only Ctrl held.
TShiftState KeyShift(const QKeyEvent& e)
{
    TShiftState s = ShiftOf(e.modifiers());
    if (e.key() == Qt::Key_Control)
        s |= ssCtrl;
    if (e.key() == Qt::Key_Alt)
        s &= ~ssAlt;
    if (e.key() == Qt::Key_AltGr)
        s = (s & ~ssAlt) | ssCtrl;
    return s;
}

bool IsCtrlTableKey(std::uint16_t vk)
{
    return vk == '1' || vk == '8' || vk == '9' || vk == VK::Oem4 || vk == VK::Oem5 || vk == VK::OemMinus;
}

// The characters a key gives after its key-down, as bytes of the code page. Empty when it
// gives none or when one of its characters is outside the code page.
std::vector<std::uint8_t> KeyChars(const QKeyEvent& e, std::uint16_t vk)
{
    const bool ctrl = e.modifiers() & Qt::ControlModifier;
    const bool alt = e.modifiers() & Qt::AltModifier;
    switch (e.key()) {
    case Qt::Key_Backspace: return {static_cast<std::uint8_t>(ctrl ? 0x7F : 8)};
    case Qt::Key_Return:
    case Qt::Key_Enter: return {static_cast<std::uint8_t>(ctrl ? 10 : 13)};
    case Qt::Key_Escape: return {27};
    default: break;
    }
    if (ctrl && !alt) {
        // A Ctrl key that the key-down table turned into a mnemonic gives nothing more.
        if (IsCtrlTableKey(vk))
            return {};
        if (vk >= 'A' && vk <= 'Z')
            return {static_cast<std::uint8_t>(vk - 'A' + 1)};
        switch (e.key()) {
        case Qt::Key_At: return {0};
        case Qt::Key_BracketLeft: return {27};
        case Qt::Key_Backslash: return {28};
        case Qt::Key_BracketRight: return {29};
        case Qt::Key_AsciiCircum: return {30};
        case Qt::Key_Underscore: return {31};
        default: return {};
        }
    }
    if (alt && !ctrl)
        return {}; // menu keys
    std::vector<std::uint8_t> out;
    for (QChar c : e.text()) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        auto b = Text::ByteOfChar(c);
        if (!b)
            return {};
        out.push_back(*b);
    }
    return out;
}

// A key that gives a printable character does nothing on key-down; the character is handled
// on its own. Every other key (movement, deletion, clipboard) is the editor's own.
bool IsCharacterKey(const QKeyEvent& e)
{
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QString t = e.text();
    return !t.isEmpty() && t.at(0).unicode() >= 0x20 && t.at(0).unicode() != 0x7F;
}

} // namespace

const char* const TJovedit::MnemonicTable[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<XON>", "<DC2>", "<XOFF>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",
};

bool TJovedit::BackspaceHandled = false;
bool TJovedit::AltGrSeen = false;

std::string JoveditHexToBytes(const QString& text)
{
    std::string out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (!IsHexDigit(text[i])) {
            ++i;
            continue;
        }
        int v = HexValue(text[i]);
        if (i + 1 < n && IsHexDigit(text[i + 1])) {
            v = v * 16 + HexValue(text[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        out.push_back(static_cast<char>(v));
    }
    return out;
}

TJovedit::TJovedit(QWidget* parent) : QTextEdit(parent), TComponent(nullptr)
{
    setFixedHeight(37);
    setAcceptRichText(false);
    setReadOnly(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft);
    // Undo could bring back content of the other mode or half mnemonics.
    setUndoRedoEnabled(false);
    // The right button belongs to the owner's mouse handler.
    setContextMenuPolicy(Qt::PreventContextMenu);
    CrTrans = true;
    FHexDigitCount = 0;
    BackspaceHandled = false;
    AltGrSeen = false;
    SetBackground();
    connect(this, &QTextEdit::textChanged, this, [this] { ContentChanged(); });
}

// --- content helpers ---------------------------------------------------------------------

std::vector<TJovedit::Cell> TJovedit::Cells() const
{
    std::vector<Cell> cells;
    const QTextDocument* doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin())
            cells.push_back({QChar(QChar::ParagraphSeparator), false});
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const bool magenta = IsMagenta(f.charFormat());
            for (QChar c : f.text())
                cells.push_back({c, magenta});
        }
    }
    return cells;
}

int TJovedit::Length() const
{
    return document()->characterCount() - 1;
}

int TJovedit::SelStart() const
{
    return textCursor().selectionStart();
}

int TJovedit::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TJovedit::SetCaret(int pos)
{
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(pos, 0, Length()));
    setTextCursor(c);
}

void TJovedit::Collapse()
{
    SetCaret(SelStart());
}

void TJovedit::DeleteRange(int from, int to)
{
    QTextCursor c = textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    setTextCursor(c);
}

// Replaces the selection by s; the caret ends behind it.
void TJovedit::Insert(const QString& s, bool magenta)
{
    QTextCursor c = textCursor();
    QTextCharFormat f;
    f.setForeground(magenta ? kMagenta : kBlue);
    c.insertText(s, f);
    setTextCursor(c);
}

void TJovedit::InsertMnemonic(std::uint8_t b)
{
    Insert(QString::fromLatin1(MnemonicTable[b & 31]), true);
}

void TJovedit::InsertByteAsText(std::uint8_t b)
{
    if (b < 32)
        InsertMnemonic(b);
    else
        Insert(QString(Text::ByteToChar(b)), false);
}

void TJovedit::InsertBytesAsText(const std::string& bytes)
{
    // Runs of characters go in as one piece; mnemonics one by one.
    QString run;
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 32) {
            if (!run.isEmpty()) {
                Insert(run, false);
                run.clear();
            }
            InsertMnemonic(b);
        } else {
            run.append(Text::ByteToChar(b));
        }
    }
    if (!run.isEmpty())
        Insert(run, false);
}

// Digit pairs separated by single blanks, at the caret; the pair before the caret is then full.
void TJovedit::WriteHexPairs(const std::string& bytes)
{
    if (bytes.empty())
        return;
    QString text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char(' '));
        text.append(HexPair(static_cast<std::uint8_t>(bytes[i])));
    }
    Insert(text, false);
    FHexDigitCount = 2;
}

// The byte's two digits at the caret as a pair of their own. The digits already in the line
// keep their values: a caret inside a pair goes behind it first, and a lone digit before the
// caret (a half-typed pair) is completed with a leading 0, so "4" stays the byte 04 instead of
// taking the new byte's first digit.
void TJovedit::InsertByteAsHex(std::uint8_t b)
{
    if (SelLength() > 0)
        DeleteRange(SelStart(), SelStart() + SelLength());
    const std::vector<Cell> cells = Cells();
    const int n = static_cast<int>(cells.size());
    auto digitAt = [&](int i) { return i >= 0 && i < n && IsHexDigit(cells[i].ch); };
    int pos = SelStart();
    int start = pos;
    while (digitAt(start - 1))
        --start;
    if (pos > start)
        while (digitAt(pos))
            ++pos;
    if (pos - start == 1) {
        SetCaret(start);
        Insert(QStringLiteral("0"), false);
        ++pos;
    }
    SetCaret(pos);
    const QString pair = HexPair(b);
    if (pos > start) {
        Insert(QLatin1Char(' ') + pair, false);
        FHexDigitCount = 2;
    } else if (digitAt(pos)) {
        Insert(pair + QLatin1Char(' '), false);
        FHexDigitCount = 0;
    } else {
        Insert(pair, false);
        FHexDigitCount = 2;
    }
}

std::string TJovedit::ReadTextContent() const
{
    const std::vector<Cell> cells = Cells();
    const size_t n = cells.size();
    std::string out;
    auto own = [&](size_t i) {
        if (auto b = Text::ByteOfChar(cells[i].ch))
            out.push_back(static_cast<char>(*b));
    };
    for (size_t i = 0; i < n;) {
        if (!cells[i].magenta) {
            own(i++);
            continue;
        }
        // A magenta run: up to and including the next '>', at most 6 characters.
        QString run;
        size_t j = i;
        while (j < n && cells[j].magenta && run.size() < 6) {
            run.append(cells[j].ch);
            ++j;
            if (run.back() == QLatin1Char('>'))
                break;
        }
        int index = -1;
        for (int m = 0; m < 32; ++m)
            if (run == QLatin1String(MnemonicTable[m]))
                index = m;
        if (index >= 0) {
            out.push_back(static_cast<char>(index));
            i = j;
        } else {
            own(i++);
        }
    }
    return out;
}

std::string TJovedit::ReadHexContent() const
{
    return JoveditHexToBytes(document()->toRawText());
}

void TJovedit::SetBackground()
{
    QColor c(255, 255, 255);
    if (FHexMode && FEnableCntV)
        c = QColor(120, 255, 255);
    else if (FEnableCntV)
        c = QColor(225, 225, 225);
    else if (FHexMode)
        c = QColor(255, 255, 0);
    QPalette p = palette();
    p.setColor(QPalette::Base, c);
    setPalette(p);
}

QColor TJovedit::Color() const
{
    return palette().color(QPalette::Base);
}

void TJovedit::TakeFocus()
{
    setFocus(Qt::OtherFocusReason);
}

// Every way of emptying the line starts the hex pairs afresh.
void TJovedit::ContentChanged()
{
    if (Length() == 0)
        FHexDigitCount = 0;
    if (OnChange)
        Guarded([this] { OnChange(this); });
}

// --- operations --------------------------------------------------------------------------

void TJovedit::Clear()
{
    clear();
    FHexDigitCount = 0;
    BackspaceHandled = false;
    AltGrSeen = false;
}

void TJovedit::SetCntV(bool Value)
{
    FEnableCntV = Value;
    SetBackground();
}

int TJovedit::GetText(std::string& Buffer)
{
    if (Length() == 0)
        Buffer.clear();
    else
        Buffer = FHexMode ? ReadHexContent() : ReadTextContent();
    SetCaret(Length());
    return static_cast<int>(Buffer.size());
}

void TJovedit::SetText(int Length, const char* Buffer)
{
    Clear();
    TakeFocus();
    const std::string bytes(Buffer, Buffer && Length > 0 ? static_cast<size_t>(Length) : 0);
    if (FHexMode) {
        WriteHexPairs(bytes);
    } else {
        InsertBytesAsText(bytes);
    }
    TakeFocus();
}

void TJovedit::PutChar(unsigned char Value)
{
    TakeFocus();
    if (FHexMode)
        InsertByteAsHex(Value);
    else
        InsertByteAsText(Value);
    TakeFocus();
}

void TJovedit::SetHexMode(bool Value)
{
    if (Value == FHexMode) {
        SetBackground();
        return;
    }
    FHexMode = Value;
    SetBackground();
    if (Value) {
        if (Length() == 0) {
            FHexDigitCount = 0;
            return;
        }
        const std::string bytes = ReadTextContent();
        Clear();
        WriteHexPairs(bytes);
    } else {
        FHexDigitCount = 0;
        if (Length() == 0)
            return;
        // The same reading as GetText, so the line shows what would have been sent.
        const std::string bytes = ReadHexContent();
        Clear();
        InsertBytesAsText(bytes);
    }
}

// --- keyboard and mouse ------------------------------------------------------------------

void TJovedit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    if (!CrTrans && Key == VK::Return)
        return;

    if (FHexMode) {
        if (!(Shift & ssShift)) {
            const int pos = SelStart();
            if (Key == VK::Left && pos > 0)
                FHexDigitCount = FHexDigitCount == 0 ? 2 : FHexDigitCount - 1;
            else if (Key == VK::Right && pos < Length())
                FHexDigitCount = FHexDigitCount == 2 ? 1 : FHexDigitCount + 1;
        }
        return;
    }

    if (Key == VK::Back) {
        BackspaceHandled = true;
        Key = 0;
        if (SelLength() > 0) {
            // A selection goes as a whole, like any editor's Backspace.
            DeleteRange(SelStart(), SelStart() + SelLength());
            return;
        }
        const int pos = SelStart();
        if (pos == 0)
            return;
        const std::vector<Cell> cells = Cells();
        int from = pos - 1;
        if (cells[from].magenta) {
            QChar last = cells[from].ch;
            while (from > 0 && cells[from - 1].magenta && last != QLatin1Char('<')) {
                --from;
                last = cells[from].ch;
            }
        }
        DeleteRange(from, pos);
        return;
    }
    BackspaceHandled = false;

    const bool ctrl = Shift & ssCtrl;
    const bool alt = Shift & ssAlt;
    if (ctrl && alt) {
        if (Key == 'V') {
            SetCntV(!FEnableCntV);
            Key = 0;
        }
        return;
    }
    if (ctrl) {
        switch (Key) {
        case '1': InsertMnemonic(0); break;
        case '8': if (!AltGrSeen) InsertMnemonic(27); break;
        case '9': if (!AltGrSeen) InsertMnemonic(29); break;
        case VK::Oem4: if (!AltGrSeen) InsertMnemonic(28); break;
        case VK::Oem5: InsertMnemonic(30); break;
        case VK::OemMinus: InsertMnemonic(31); break;
        case 'V':
            if (FEnableCntV)
                return; // the editor pastes
            break;
        case VK::Control: AltGrSeen = false; break;
        case VK::Menu: AltGrSeen = true; break;
        default: break;
        }
        Key = 0;
        return;
    }

    if (Shift & ssShift)
        return;
    if (Key != VK::Left && Key != VK::Right && Key != VK::Delete)
        return;
    Collapse();
    const std::vector<Cell> cells = Cells();
    const int n = static_cast<int>(cells.size());
    const int pos = SelStart();
    // End of the mnemonic that starts at p: behind its '>', or at the end of the magenta run.
    auto mnemonicEnd = [&](int p) {
        while (p < n && cells[p].magenta) {
            const QChar c = cells[p++].ch;
            if (c == QLatin1Char('>'))
                break;
        }
        return p;
    };
    if (Key == VK::Left) {
        if (pos > 0 && cells[pos - 1].magenta) {
            int p = pos;
            while (p > 0 && cells[p - 1].magenta) {
                --p;
                if (cells[p].ch == QLatin1Char('<'))
                    break;
            }
            SetCaret(p);
            Key = 0;
        }
    } else if (Key == VK::Right) {
        if (pos < n && cells[pos].magenta) {
            SetCaret(mnemonicEnd(pos));
            Key = 0;
        }
    } else if (pos < n && cells[pos].magenta) {
        Key = 0;
        DeleteRange(pos, mnemonicEnd(pos));
    }
}

void TJovedit::KeyPress(char& Key)
{
    auto u = static_cast<std::uint8_t>(Key);
    if (!CrTrans && u == 13)
        return;

    if (FHexMode) {
        if (u >= 65 && u <= 127)
            u &= static_cast<std::uint8_t>(~0x20);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F')) {
            if (FHexDigitCount == 2) {
                Insert(QStringLiteral(" "), false);
                FHexDigitCount = 0;
            }
            Insert(QString(QChar(u)), false);
            ++FHexDigitCount;
        } else if (u == 8) {
            // The editor has removed one digit on key-down.
            if (FHexDigitCount > 0)
                --FHexDigitCount;
            if (FHexDigitCount == 0 && Length() > 0) {
                const int pos = SelStart();
                if (pos > 0)
                    DeleteRange(pos - 1, pos);
                FHexDigitCount = 2;
            }
        }
        Key = 0;
        return;
    }

    if (BackspaceHandled) {
        BackspaceHandled = false;
        Key = 0;
        return;
    }
    if (u < 32) {
        if (FEnableCntV && u == 22)
            return;
        InsertMnemonic(u);
        Key = 0;
    }
    // 32 to 255 pass on: the editor inserts them in blue.
}

void TJovedit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const std::vector<Cell> cells = Cells();
    const int n = static_cast<int>(cells.size());
    int p = SelStart();
    // A click inside a mnemonic puts the caret behind it.
    while (p < n && cells[p].magenta && cells[p].ch != QLatin1Char('<'))
        ++p;
    SetCaret(p);
}

// Hands a character to KeyPress, then to the owner, then inserts what is left of it.
void TJovedit::DeliverChar(std::uint8_t b)
{
    char key = static_cast<char>(b);
    KeyPress(key);
    if (key == 0)
        return;
    if (OnKeyPress)
        OnKeyPress(this, key);
    const auto u = static_cast<std::uint8_t>(key);
    // Control characters that pass on insert nothing: the line has a single row.
    if (u >= 32)
        Insert(QString(Text::ByteToChar(u)), false);
}

void TJovedit::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    Guarded([&] {
        const std::uint16_t vk = VirtualKey(*e);
        std::uint16_t key = vk;
        KeyDown(key, KeyShift(*e));
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (key != 0 && !enter && !IsCharacterKey(*e)) {
            // The editor's own action, without the key's text: characters come below.
            QKeyEvent bare(e->type(), e->key(), e->modifiers(), QString(), e->isAutoRepeat(), e->count());
            QTextEdit::keyPressEvent(&bare);
        }
        for (std::uint8_t b : KeyChars(*e, vk))
            DeliverChar(b);
    });
}

void TJovedit::inputMethodEvent(QInputMethodEvent* e)
{
    e->accept();
    Guarded([&] {
        std::string bytes;
        if (!Text::TryToCp1252(e->commitString(), bytes)) {
            QApplication::beep();
            return;
        }
        for (char ch : bytes)
            if (static_cast<std::uint8_t>(ch) >= 32)
                DeliverChar(static_cast<std::uint8_t>(ch));
    });
}

void TJovedit::mousePressEvent(QMouseEvent* e)
{
    QTextEdit::mousePressEvent(e);
    Guarded([&] {
        TMouseButton button = mbLeft;
        if (e->button() == Qt::RightButton)
            button = mbRight;
        else if (e->button() == Qt::MiddleButton)
            button = mbMiddle;
        const QPoint p = e->position().toPoint();
        MouseDown(button, ShiftOf(*e), p.x(), p.y());
    });
}

// Entered when the focus comes to the line, also when its window opens with the focus on it;
// switching between windows neither leaves nor enters it.
void TJovedit::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    if (!entered_) {
        entered_ = true;
        if (OnEnter)
            Guarded([this] { OnEnter(this); });
    }
}

void TJovedit::focusOutEvent(QFocusEvent* e)
{
    QTextEdit::focusOutEvent(e);
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        entered_ = false;
}

void TJovedit::hideEvent(QHideEvent* e)
{
    QTextEdit::hideEvent(e);
    entered_ = false;
}

bool TJovedit::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

// Pasted and dropped text goes in as the bytes it stands for, or not at all.
void TJovedit::insertFromMimeData(const QMimeData* source)
{
    Guarded([&] {
        if (!source || !source->hasText())
            return;
        const QString text = source->text();
        std::string bytes;
        if (FHexMode) {
            for (QChar c : text)
                if (!IsHexDigit(c) && c != QLatin1Char(' ') && c != QLatin1Char('\t') &&
                    c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
                    QApplication::beep();
                    return;
                }
            bytes = JoveditHexToBytes(text);
        } else if (!Text::TryToCp1252(text, bytes)) {
            QApplication::beep();
            return;
        }
        if (bytes.empty())
            return;
        if (SelLength() > 0)
            DeleteRange(SelStart(), SelStart() + SelLength());
        if (FHexMode)
            for (char ch : bytes)
                InsertByteAsHex(static_cast<std::uint8_t>(ch));
        else
            InsertBytesAsText(bytes);
    });
}
