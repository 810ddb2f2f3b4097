#pragma once
// TJovedit: the terminal's one-line send editor. Its content stands for bytes of any value.
//
// Text mode: bytes 32 to 255 show as blue characters (through the cp1252 table), the control
// bytes 0 to 31 as magenta mnemonics "<NUL>" to "<US>", which the user types with control keys
// and which move, delete and click as one unit. The colour marks a mnemonic, not the text: a
// blue "<CR>" is four characters. Hex mode: every byte is two upper-case hex digits, pairs
// separated by one blank, typed as digits only.
//
// Keyboard: each key event is split the way the line's rules expect, into a key-down with a
// virtual-key code (the keys right of 0, the circumflex key and the minus key of a German
// keyboard are known by their physical position) and then the character the key gives, with
// Ctrl+letter giving 1 to 26. Characters outside the code page are refused, as are pastes with
// such characters, and pastes of anything but hex digits and blanks in hex mode.
#include <QColor>
#include <QTextEdit>

#include <cstdint>
#include <string>
#include <vector>

#include "components/Controls.h"
#include "platform/gui/Component.h"

class QMimeData;

class TJovedit : public QTextEdit, public TComponent {
    Q_OBJECT
public:
    explicit TJovedit(QWidget* parent = nullptr);

    static const char* const MnemonicTable[32];

    // Shared by every edit line of the program.
    static bool BackspaceHandled; // a Backspace was carried out on key-down; drop its character
    static bool AltGrSeen;        // Alt went down while only Ctrl was held (the AltGr key)

    bool HexMode() const { return FHexMode; }
    void SetHexMode(bool Value);
    bool EnableCntV() const { return FEnableCntV; }
    void SetCntV(bool Value);
    bool CrTrans = true; // Enter gives "<CR>" (text mode) or nothing (hex mode); False: to the owner
    int HexDigitCount() const { return FHexDigitCount; }

    void Clear();
    // The content as bytes; returns their count. The string keeps a 0 behind them.
    int GetText(std::string& Buffer);
    void SetText(int Length, const char* Buffer);
    void PutChar(unsigned char Value);

    QColor Color() const; // background

    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;

protected:
    virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);

    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct Cell {
        QChar ch;
        bool magenta;
    };
    std::vector<Cell> Cells() const;
    int Length() const;
    int SelStart() const;
    int SelLength() const;
    void SetCaret(int pos);
    void Collapse();
    void DeleteRange(int from, int to);
    void Insert(const QString& s, bool magenta);
    void InsertMnemonic(std::uint8_t b);
    void InsertByteAsText(std::uint8_t b);
    void InsertBytesAsText(const std::string& bytes);
    void InsertByteAsHex(std::uint8_t b);
    void WriteHexPairs(const std::string& bytes);
    void SetBackground();
    void TakeFocus();
    void DeliverChar(std::uint8_t b);
    void ContentChanged();

    std::string ReadTextContent() const;
    std::string ReadHexContent() const;

    bool FHexMode = false;
    bool FEnableCntV = false;
    int FHexDigitCount = 0;
    bool entered_ = false;
};

// Turns text-mode content (characters with their mnemonic marks) into bytes, and hex text into
// bytes: only hex digits count, in groups of at most two; anything else separates groups.
std::string JoveditHexToBytes(const QString& text);
