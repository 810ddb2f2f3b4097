/*
 * Checks the TJovedit line editor as a user and its owner meet it. The editor turns bytes into
 * text: blue characters and magenta mnemonics in text mode, or blank-separated pairs of hex digits
 * in hex mode. GetText turns the text back into bytes. Each test gets a shown, active window that
 * holds the editor and a second line edit, which the focus test needs. Key events are built by
 * hand and sent straight to the editor. Show reads the colours back from the document's fragments,
 * so each check covers both the text and how it is coloured.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "components/Jovedit.h"

namespace {

// Each int is cut to a char, so the zero byte and bytes above 127 can be written. A string literal
// would end at the zero byte.
std::string B(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s.push_back(static_cast<char>(b));
    return s;
}

// The 256 values in order, zero byte included, so only the string's length marks its end.
std::string AllBytes()
{
    std::string s;
    for (int b = 0; b < 256; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

// Compares bytes as text such as "02 41 " for {2, 65}, so a failing check prints readable values.
std::string Hex(const std::string& s)
{
    std::string out;
    char buf[4];
    for (char c : s) {
        // The buffer holds exactly two digits, the blank and the terminator. The cast stops bytes
        // above 127 from sign-extending into longer output.
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
        out += buf;
    }
    return out;
}

// The line as it shows: its characters and, per character, M for magenta, B for blue.
struct Shown {
    QString text, mask;
};

// A fragment is a run of one character format, so each character gets the letter of its run's
// foreground. Any colour other than pure magenta or pure blue becomes '?', and then the mask check
// fails.
Shown Show(const TJovedit* e)
{
    Shown s;
    for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QColor c = f.charFormat().foreground().color();
            const QChar m = c == QColor(255, 0, 255) ? 'M' : c == QColor(0, 0, 255) ? 'B' : '?';
            s.text += f.text();
            s.mask += QString(f.text().size(), m);
        }
    return s;
}

QString Mask(const char* m) { return QString::fromLatin1(m); }

class JoveditTest : public ::testing::Test {
public:
    // Activation and focus matter because the focus test moves focus between the two edits. The
    // ASSERT ends the test if the window never becomes active.
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        e = new TJovedit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(e);
        layout->addWidget(other);
        window.resize(400, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        e->setFocus();
    }

    // Checks GetText's contract on every call: the returned count equals the string size, and a
    // terminator follows the last byte.
    std::string Bytes()
    {
        std::string b;
        const int n = e->GetText(b);
        EXPECT_EQ(n, static_cast<int>(b.size()));
        EXPECT_EQ(b.c_str()[n], '\0');
        return b;
    }
    // SetText takes a count and a pointer, so zero bytes inside the data are kept.
    void Set(const std::string& bytes) { e->SetText(static_cast<int>(bytes.size()), bytes.data()); }
    int Caret() const { return e->textCursor().position(); }

    // One press event with a chosen key code, modifiers, text and native scan code. No release
    // follows, so the editor has to act on the press alone.
    void Key(int key, Qt::KeyboardModifiers m = {}, const QString& text = {}, quint32 scan = 0)
    {
        QKeyEvent ev(QEvent::KeyPress, key, m, scan, 0, 0, text);
        QApplication::sendEvent(e, &ev);
    }
    // Key codes are the uppercase letters, as Qt's letter keys are, and the event text keeps the
    // case as typed: 'a' goes as Key_A with the text "a".
    void Type(const QString& s)
    {
        for (QChar c : s)
            Key(c.toUpper().unicode(), {}, QString(c));
    }

    QWidget window;
    TJovedit* e = nullptr;
    QLineEdit* other = nullptr;
};

// --- bytes in and out --------------------------------------------------------------------

TEST_F(JoveditTest, SetTextShowsBytesAsMnemonicsCharactersOrHexPairs)
{
    // In text mode a control byte shows as a magenta mnemonic and any other byte as a blue
    // character: 0xB1 shows as ± and 0x80 as €. In hex mode each byte shows as two blue digits.
    struct Case { bool hex; std::string bytes; const char* text; const char* mask; } cases[] = {
        {false, B({2, 65, 3}), "<STX>A<ETX>", "MMMMMBMMMMM"},
        {false, B({17, 19}), "<XON><XOFF>", "MMMMMMMMMMM"},
        {false, B({0x29, 0xB1, 0x80}), ")\u00b1\u20ac", "BBB"},
        {true, B({2, 65, 3}), "02 41 03", "BBBBBBBB"},
        {true, B({0xFF}), "FF", "BB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        e->SetHexMode(c.hex);
        Set(c.bytes);
        const Shown s = Show(e);
        EXPECT_EQ(s.text, QString::fromUtf8(c.text));
        EXPECT_EQ(s.mask, Mask(c.mask));
        EXPECT_EQ(Hex(Bytes()), Hex(c.bytes));
        if (c.hex) {
            // After a complete pair the count of digits in the last pair is 2.
            EXPECT_EQ(e->HexDigitCount(), 2);
        }
    }
}

TEST_F(JoveditTest, EveryByteComesBackUnchanged)
{
    const std::string all = AllBytes();
    for (bool hex : {false, true}) {
        SCOPED_TRACE(hex);
        e->SetHexMode(hex);
        Set(all);
        EXPECT_EQ(Hex(Bytes()), Hex(all));
        e->Clear();
        // The byte-by-byte input path must build the same content as SetText.
        for (char c : all)
            e->PutChar(static_cast<unsigned char>(c));
        EXPECT_EQ(Hex(Bytes()), Hex(all));
        // Through the other mode and back.
        e->SetHexMode(!hex);
        EXPECT_EQ(Hex(Bytes()), Hex(all));
        e->SetHexMode(hex);
        EXPECT_EQ(Hex(Bytes()), Hex(all));
    }
    // The loop ends in hex mode, so 256 × 2 digits + 255 blanks = 767 characters.
    EXPECT_EQ(Show(e).text.size(), 767); // 256 pairs and 255 blanks
}

TEST_F(JoveditTest, EmptyLineGivesNoBytes)
{
    for (bool hex : {false, true}) {
        e->SetHexMode(hex);
        e->Clear();
        EXPECT_EQ(Bytes(), "");
    }
}

// Content written with chosen colours, read back as bytes: only magenta runs that are whole
// table entries are control bytes.
TEST_F(JoveditTest, ReadingTakesOnlyWholeMagentaMnemonics)
{
    struct Piece { const char* text; bool magenta; };
    // Traces: "<FOO>" is no table entry and "<ABCDEFG" never closes, so both stay characters. A
    // blue "<CR>" stays literal, and so does "<CR" whose ">" is blue. In "<<CR>" the first '<' is
    // a character and "<CR>" is byte 13.
    struct Case { std::vector<Piece> pieces; std::string bytes; } cases[] = {
        {{{"<STX><ETX>", true}}, B({2, 3})},
        {{{"<FOO>", true}}, "<FOO>"},
        {{{"<ABCDEFG", true}}, "<ABCDEFG"},
        {{{"<CR>", false}}, "<CR>"},
        {{{"X>", true}}, "X>"},
        {{{"<CR", true}, {">", false}}, "<CR>"},
        {{{"<<CR>", true}}, B({'<', 13})},
        {{{"A", false}, {"<XOFF>", true}, {"B", false}}, B({'A', 19, 'B'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        e->Clear();
        // Inserting through a plain QTextCursor bypasses the editor's own input handling, so the
        // colours come only from the pieces.
        QTextCursor cur(e->document());
        for (const Piece& p : c.pieces) {
            QTextCharFormat f;
            f.setForeground(p.magenta ? QColor(255, 0, 255) : QColor(0, 0, 255));
            cur.insertText(QString::fromLatin1(p.text), f);
        }
        // The caret starts at the beginning, so the check below shows that GetText moved it.
        e->moveCursor(QTextCursor::Start);
        EXPECT_EQ(Hex(Bytes()), Hex(c.bytes));
        EXPECT_EQ(Caret(), Show(e).text.size()); // GetText leaves the caret at the end
    }
}

// --- modes -------------------------------------------------------------------------------

TEST_F(JoveditTest, SwitchingModesConvertsTheContent)
{
    Set(B({13}));
    e->SetHexMode(true);
    EXPECT_EQ(Show(e).text, "0D");
    e->SetHexMode(true); // again: content untouched
    EXPECT_EQ(Show(e).text, "0D");
    // A third digit starts a new half pair, which goes in behind a blank.
    Type("4");
    EXPECT_EQ(Show(e).text, "0D 4");
    // The half pair "4" is read as byte 0x04, shown as <EOT>. Text mode has no pending digits, so
    // the count is 0.
    e->SetHexMode(false);
    EXPECT_EQ(Show(e).text, "<CR><EOT>");
    EXPECT_EQ(Show(e).mask, Mask("MMMMMMMMM"));
    EXPECT_EQ(e->HexDigitCount(), 0);
}

TEST_F(JoveditTest, BackgroundFollowsHexModeAndPasteKey)
{
    // Each of the four combinations of hex mode and the Ctrl+V flag has its own background colour.
    struct Case { bool hex, cntv; QColor colour; } cases[] = {
        {false, false, QColor(255, 255, 255)},
        {false, true, QColor(225, 225, 225)},
        {true, false, QColor(255, 255, 0)},
        {true, true, QColor(120, 255, 255)},
    };
    for (const Case& c : cases) {
        e->SetHexMode(c.hex);
        e->SetCntV(c.cntv);
        EXPECT_EQ(e->Color(), c.colour);
    }
}

// Blank runs left by editing in hex mode: the switch to text reads them as GetText does.
TEST_F(JoveditTest, HexToTextReadsWhatWouldBeSent)
{
    // Home and three Rights put the caret behind "41 ". Two Deletes remove "42", which leaves "41
    // 43". Five Deletes remove "42 43", which leaves "41 ".
    struct Case { int deletes; std::string bytes; } cases[] = {
        {2, B({0x41, 0x43})}, // "41  43": two blanks in a row
        {5, B({0x41})},       // "41 ": a blank at the end
    };
    for (const Case& c : cases) {
        e->SetHexMode(true);
        Set(B({0x41, 0x42, 0x43}));
        Key(Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            Key(Qt::Key_Right);
        for (int i = 0; i < c.deletes; ++i)
            Key(Qt::Key_Delete);
        const std::string sent = Bytes();
        EXPECT_EQ(Hex(sent), Hex(c.bytes));
        e->SetHexMode(false);
        // After the switch, text mode must hold exactly the bytes that GetText read in hex mode.
        EXPECT_EQ(Hex(Bytes()), Hex(sent));
    }
}

// --- typing in hex mode -----------------------------------------------------------------

TEST_F(JoveditTest, HexModeTakesDigitsOnly)
{
    e->SetHexMode(true);
    // The blank goes in before the third digit, so "414" shows as "41 4" with one digit pending.
    Type("414");
    EXPECT_EQ(Show(e).text, "41 4");
    EXPECT_EQ(e->HexDigitCount(), 1);
    // Backspace takes the lone digit and its blank, so the last pair is whole again.
    Key(Qt::Key_Backspace, {}, "\b");
    EXPECT_EQ(Show(e).text, "41");
    EXPECT_EQ(e->HexDigitCount(), 2);
    // Only 'a' and 'f' are hex digits, and they show in uppercase. The other characters and the
    // Return below add nothing.
    Type("ag+ Z.f");
    Key(Qt::Key_Return, {}, "\r");
    EXPECT_EQ(Show(e).text, "41 AF");
    // PutChar appends the byte as a new pair of its own.
    e->PutChar(0x4F);
    EXPECT_EQ(Show(e).text, "41 AF 4F");
    EXPECT_EQ(Hex(Bytes()), Hex(B({0x41, 0xAF, 0x4F})));
}

TEST_F(JoveditTest, ByteTypedInFromOutsideKeepsTheBytesAroundIt)
{
    // Wherever the caret stands, the byte goes in as a pair of its own and the digits already in
    // the line keep their values: a half-typed pair counts as the byte of its one digit.
    struct Case {
        // Characters typed before the byte is put in; they may end on a half pair.
        const char* typed;
        // How many Left presses come before PutChar.
        int lefts;
        // The expected text once PutChar has put in 0x4F.
        const char* shown;
        std::string bytes;
    } cases[] = {
        {"414", 0, "41 04 4F", B({0x41, 0x04, 0x4F})},  // behind a half pair
        {"41", 1, "41 4F", B({0x41, 0x4F})},             // caret inside a pair
        {"4142", 2, "41 4F 42", B({0x41, 0x4F, 0x42})},  // caret before a pair
        {"4142", 3, "41 4F 42", B({0x41, 0x4F, 0x42})},  // caret behind the blank's pair
        {"4142", 5, "4F 41 42", B({0x4F, 0x41, 0x42})},  // caret at the start
        {"", 0, "4F", B({0x4F})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" lefts ") + std::to_string(c.lefts));
        // Hex mode is set and the line cleared for every case, so no half pair carries over from
        // the case before.
        e->SetHexMode(true);
        e->Clear();
        Type(c.typed);
        for (int i = 0; i < c.lefts; ++i)
            Key(Qt::Key_Left);
        e->PutChar(0x4F);
        EXPECT_EQ(Show(e).text.toStdString(), c.shown);
        EXPECT_EQ(Hex(Bytes()), Hex(c.bytes));
    }
}

TEST_F(JoveditTest, PastedHexAfterAHalfPairKeepsItsBytes)
{
    e->SetHexMode(true);
    // The half pair that the paste must complete as 0x04 rather than absorb into its own pairs.
    Type("4");
    QApplication::clipboard()->setText(QStringLiteral("01 02"));
    // Shift+Insert pastes from the clipboard.
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Show(e).text.toStdString(), "04 01 02");
    EXPECT_EQ(Hex(Bytes()), Hex(B({0x04, 0x01, 0x02})));
}

TEST_F(JoveditTest, EmptyingTheLineStartsTheHexPairsAfresh)
{
    // After any way of emptying, bytes typed in from outside come out as they went in.
    struct Case { const char* how; std::function<void(JoveditTest&)> empty; } cases[] = {
        {"Clear", [](JoveditTest& t) { t.e->Clear(); }},
        {"clear", [](JoveditTest& t) { t.e->clear(); }},
        {"plain text", [](JoveditTest& t) { t.e->setPlainText(QString()); }},
        {"Backspace", [](JoveditTest& t) { t.Key(Qt::Key_Backspace, {}, "\b"); }},
        {"select and delete", [](JoveditTest& t) {
             // Shift+Home selects from the caret to the start, and Delete removes the selection.
             t.Key(Qt::Key_Home, Qt::ShiftModifier);
             t.Key(Qt::Key_Delete);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        e->SetHexMode(true);
        e->Clear();
        Type("4");
        // Each way of emptying starts from a pending digit, so the checks below show that none of
        // them leaves that digit count behind.
        ASSERT_EQ(e->HexDigitCount(), 1);
        c.empty(*this);
        ASSERT_EQ(Show(e).text, "");
        e->PutChar(0xCC);
        e->PutChar(0x02);
        EXPECT_EQ(Show(e).text, "CC 02");
        EXPECT_EQ(Hex(Bytes()), Hex(B({0xCC, 0x02})));
    }
}

// --- typing in text mode ----------------------------------------------------------------

TEST_F(JoveditTest, KeysGiveCharactersAndMnemonics)
{
    // Key events as a German layout delivers them; scan codes are X keycodes.
    struct Case {
        // The label SCOPED_TRACE shows when a case fails.
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        // The native scan code. In the cases "Ctrl+minus" on scan 20 gives 28, the same as
        // Ctrl+sz, so for these keys the scan code picks the byte.
        quint32 scan;
        // Expected bytes. Empty means the key puts in nothing, as for Ctrl+2, Alt+A and Ω, which
        // is outside the code page.
        std::string bytes;
    } cases[] = {
        {"a", Qt::Key_A, {}, "a", 38, "a"},
        {"umlaut", Qt::Key_Adiaeresis, {}, "\u00e4", 48, B({0xE4})},
        {"AltGr+E", 0x20ac, {}, "\u20ac", 26, B({0x80})},
        {"AltGr+8", Qt::Key_BracketLeft, {}, "[", 17, "["},
        {"AltGr+9", Qt::Key_BracketRight, {}, "]", 18, "]"},
        {"AltGr+sz", Qt::Key_Backslash, {}, "\\", 20, "\\"},
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, "1", 10, B({0})},
        {"Ctrl+8", Qt::Key_8, Qt::ControlModifier, "8", 17, B({27})},
        {"Ctrl+9", Qt::Key_9, Qt::ControlModifier, "9", 18, B({29})},
        {"Ctrl+sz", Qt::Key_ssharp, Qt::ControlModifier, "\u00df", 20, B({28})},
        {"Ctrl+circumflex", Qt::Key_Dead_Circumflex, Qt::ControlModifier, "", 49, B({30})},
        {"Ctrl+minus", Qt::Key_Minus, Qt::ControlModifier, "-", 61, B({31})},
        {"Ctrl+minus of a US layout", Qt::Key_Minus, Qt::ControlModifier, "-", 20, B({28})},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, "2", 11, ""},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "\x01", 38, B({1})},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03", 54, B({3})},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "\x1a", 29, B({26})},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "\x16", 55, B({22})},
        {"Enter", Qt::Key_Return, {}, "\r", 36, B({13})},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, "\r", 36, B({10})},
        {"Escape", Qt::Key_Escape, {}, "\x1b", 9, B({27})},
        {"Alt+A", Qt::Key_A, Qt::AltModifier, "a", 38, ""},
        {"outside the code page", Qt::Key_unknown, {}, "\u03a9", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e->Clear();
        Key(c.key, c.mods, QString::fromUtf8(c.text), c.scan);
        EXPECT_EQ(Hex(Bytes()), Hex(c.bytes));
        const Shown s = Show(e);
        // A control byte must show wholly magenta and anything else wholly blue. An empty line
        // gives an empty mask either way.
        const bool control = !c.bytes.empty() && static_cast<unsigned char>(c.bytes[0]) < 32;
        EXPECT_EQ(s.mask, QString(s.text.size(), control ? 'M' : 'B'));
    }
}

TEST_F(JoveditTest, AltGoingDownUnderCtrlSuppressesTheAltGrRows)
{
    // Ctrl, then Alt while Ctrl is held: the rows 8, 9 and the key right of 0 insert nothing.
    for (auto [key, scan] : {std::pair{Qt::Key_8, 17u}, {Qt::Key_9, 18u}, {Qt::Key_ssharp, 20u}}) {
        e->Clear();
        // Ctrl goes down first, then Alt with both modifiers held, which is the order the
        // suppression looks for.
        Key(Qt::Key_Control, Qt::ControlModifier);
        Key(Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        Key(key, Qt::ControlModifier, {}, scan);
        EXPECT_EQ(Bytes(), "");
    }
    // The other rows still act; Ctrl going down alone ends it.
    Key(Qt::Key_1, Qt::ControlModifier, {}, 10);
    EXPECT_EQ(Hex(Bytes()), Hex(B({0})));
    // A Ctrl press without Alt ends the suppression, so Ctrl+8 gives 27 again.
    Key(Qt::Key_Control, Qt::ControlModifier);
    Key(Qt::Key_8, Qt::ControlModifier, {}, 17);
    EXPECT_EQ(Hex(Bytes()), Hex(B({0, 27})));
    // The AltGr key of a Linux keyboard counts the same.
    Key(Qt::Key_AltGr);
    Key(Qt::Key_9, Qt::ControlModifier, {}, 18);
    EXPECT_EQ(Hex(Bytes()), Hex(B({0, 27})));
}

TEST_F(JoveditTest, MnemonicsMoveAndDeleteAsOneUnit)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> keys; // after the caret is put at the end
        std::string after;
        // The expected caret position in characters. For "A<ETX>B", A covers 0–1, <ETX> 1–6 and B
        // 6–7.
        int caret;
    } cases[] = {
        {"Backspace", B({'A', 3}), {Qt::Key_Backspace}, "A", 1},
        {"Backspace twice", B({2, 3}), {Qt::Key_Backspace, Qt::Key_Backspace}, "", 0},
        {"Backspace after a character", B({3, 'B'}), {Qt::Key_Backspace}, B({3}), 5},
        {"Left", B({'A', 3, 'B'}), {Qt::Key_Left, Qt::Key_Left}, B({'A', 3, 'B'}), 1},
        {"Left, Right", B({'A', 3, 'B'}), {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}, B({'A', 3, 'B'}), 6},
        {"Home, Delete", B({3, 'A'}), {Qt::Key_Home, Qt::Key_Delete}, "A", 0},
        {"Home, Right, Delete", B({'A', 19, 'B'}), {Qt::Key_Home, Qt::Key_Right, Qt::Key_Delete}, "AB", 1},
        {"Home, Delete on a character", B({'A', 2}), {Qt::Key_Home, Qt::Key_Delete}, B({2}), 0},
        {"Left over the second of two", B({2, 3}), {Qt::Key_Left}, B({2, 3}), 5},
        {"Right over the first of two", B({2, 3}), {Qt::Key_Home, Qt::Key_Right}, B({2, 3}), 5},
        {"Delete the first of two", B({2, 3}), {Qt::Key_Home, Qt::Key_Delete}, B({3}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(c.bytes);
        e->moveCursor(QTextCursor::End);
        // Backspace carries "\b" as its text, as a real keyboard sends it; the other keys carry no
        // text.
        for (int k : c.keys)
            Key(k, {}, k == Qt::Key_Backspace ? "\b" : "");
        EXPECT_EQ(Caret(), c.caret);
        EXPECT_EQ(Hex(Bytes()), Hex(c.after));
    }
}

TEST_F(JoveditTest, BackspaceRemovesASelectionAndIsNotTypedTwice)
{
    Set("ABC");
    // Two Shift+Left presses select "BC".
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Backspace, {}, "\b");
    Type("x");
    // "Ax" shows that Backspace removed only the selection and was not also handled as a typed
    // character.
    EXPECT_EQ(Bytes(), "Ax");
}

TEST_F(JoveditTest, EnterGoesToTheOwnerWithoutCrTrans)
{
    std::vector<int> seen;
    bool swallow = false;
    // The key arrives by reference, and setting it to 0 takes it away from the editor.
    e->OnKeyPress = TKeyPressEvent::Function(this, [&](TObject* sender, char& key) {
        EXPECT_EQ(sender, static_cast<TObject*>(e));
        seen.push_back(static_cast<unsigned char>(key));
        if (swallow)
            key = 0;
    });
    // With CrTrans at its default, Enter becomes the <CR> mnemonic and the handler is never
    // called.
    Key(Qt::Key_Return, {}, "\r");
    EXPECT_EQ(Hex(Bytes()), Hex(B({13})));
    EXPECT_TRUE(seen.empty()); // the mnemonic was the line's own
    e->Clear();
    // With CrTrans off, Enter goes to the owner and nothing lands in the line.
    e->CrTrans = false;
    Key(Qt::Key_Return, {}, "\r");
    EXPECT_EQ(seen, std::vector<int>{13});
    EXPECT_EQ(Bytes(), "");
    // Printable characters reach the owner too, which may take them away.
    swallow = true;
    Type("q");
    EXPECT_EQ(seen, (std::vector<int>{13, 'q'}));
    EXPECT_EQ(Bytes(), "");
    // In hex mode nothing but Enter reaches the owner.
    e->SetHexMode(true);
    // '4' goes in without the owner hearing of it, and 'z' is not a hex digit, so it is dropped.
    Type("4z");
    Key(Qt::Key_Return, {}, "\r");
    EXPECT_EQ(seen, (std::vector<int>{13, 'q', 13}));
    EXPECT_EQ(Show(e).text, "4");
}

// --- clipboard ---------------------------------------------------------------------------

TEST_F(JoveditTest, PasteTakesOnlyWhatTheLineCanHold)
{
    // A tab pastes as byte 9. In hex mode "414" pastes as 41 plus the half pair 04. A refused
    // paste leaves the line unchanged.
    struct Case { bool hex; const char* clip; std::string bytes; } cases[] = {
        {false, "AB\tC", B({'A', 'B', 9, 'C'})},
        {false, "\u00e4\u20ac\u0081", B({0xE4, 0x80, 0x81})},
        {false, "x\u03a9", "-"},  // refused
        {true, "0a 1B\nff", B({0x0A, 0x1B, 0xFF})},
        {true, "414", B({0x41, 0x04})},
        {true, "41 4G", "-"},      // refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        e->SetHexMode(c.hex);
        // The selected "-" is replaced by a successful paste and stays after a refused one, so "-"
        // marks a refusal.
        Set("-");
        e->moveCursor(QTextCursor::Start);
        e->moveCursor(QTextCursor::End, QTextCursor::KeepAnchor); // the paste replaces it
        QApplication::clipboard()->setText(QString::fromUtf8(c.clip));
        Key(Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(Hex(Bytes()), Hex(c.bytes));
        // "2D" is the "-" shown in hex mode, that is, a refused paste. Otherwise the blanks show
        // that the pasted hex was regrouped into pairs with single blanks.
        if (c.hex && Show(e).text != "2D") {
            EXPECT_EQ(Show(e).text.count(' ') + 1, static_cast<int>(c.bytes.size()));
        }
    }
}

TEST_F(JoveditTest, CtrlVPastesOnlyWhenAllowed)
{
    // Without permission Ctrl+V is only a key and puts in byte 22, <SYN>.
    QApplication::clipboard()->setText("pq");
    Key(Qt::Key_V, Qt::ControlModifier, "\x16", 55);
    EXPECT_EQ(Hex(Bytes()), Hex(B({22})));
    // Ctrl+Alt+V allows it (and shows it in the background colour).
    Key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, "", 55);
    EXPECT_TRUE(e->EnableCntV());
    EXPECT_EQ(e->Color(), QColor(225, 225, 225));
    Key(Qt::Key_V, Qt::ControlModifier, "\x16", 55);
    EXPECT_EQ(Hex(Bytes()), Hex(B({22, 'p', 'q'})));
    EXPECT_EQ(Show(e).mask, Mask("MMMMMBB"));
    // A second Ctrl+Alt+V withdraws the permission, and the background returns to white.
    Key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, "", 55);
    EXPECT_FALSE(e->EnableCntV());
    EXPECT_EQ(e->Color(), QColor(255, 255, 255));
}

// --- mouse -------------------------------------------------------------------------------

TEST_F(JoveditTest, ClickInsideAMnemonicPutsTheCaretBehindIt)
{
    // Traces: <ETX> covers 0–5, so a click at 2 moves the caret to 5. A click at 3 in "<STX><ETX>"
    // lands in the first mnemonic and also gives 5. Clicks at 1 and 6 are on mnemonic edges and
    // stay.
    struct Case { std::string bytes; int at; int caret; } cases[] = {
        {B({3}), 2, 5},
        {B({2, 3}), 3, 5},
        {B({'A', 3, 'B'}), 1, 1},
        {B({'A', 3, 'B'}), 6, 6},
    };
    int rightClicks = 0;
    // Counts right clicks only. The click at the end must reach the owner once.
    e->OnMouseDown = TMouseEvent::Function(this, [&](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbRight)
            ++rightClicks;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Set(c.bytes);
        QTextCursor at(e->document());
        at.setPosition(c.at);
        // The centre of the caret rectangle for that position is the point to click.
        const QPoint p = e->cursorRect(at).center();
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, p);
        EXPECT_EQ(Caret(), c.caret);
    }
    QTest::mouseClick(e->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(rightClicks, 1);
}

// --- owner events and the code page --------------------------------------------------------

TEST_F(JoveditTest, OwnerHearsOfChangesAndFocus)
{
    int changes = 0, enters = 0;
    e->OnChange = TNotifyEvent::Function(this, [&](TObject*) { ++changes; });
    e->OnEnter = TNotifyEvent::Function(this, [&](TObject*) { ++enters; });
    e->PutChar('x');
    // The test does not pin how many change events PutChar raises, only that at least one comes.
    EXPECT_GT(changes, 0);
    // Focus goes to the other edit and back by Tab, which gives exactly one OnEnter.
    other->setFocus(Qt::TabFocusReason);
    e->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(enters, 1);
}

} // namespace
