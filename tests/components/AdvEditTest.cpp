/*
 * Tests TAdvEdit by driving real widgets. The Form helper builds an active window of three boxes
 * in tab order. Each test sets the boxes' switches, sends keys or focus changes through QTest,
 * then reads which box has the focus, a box's colour, or its grabbed pixels. Focus moves are
 * queued, so every key press and focus change is followed by processing events before anything is
 * checked.
 */
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include "components/AdvEdit.h"

namespace {

// A window with three boxes in tab order, shown and active.
struct Form {
    // A given window, such as a QDialog, is adopted; otherwise a plain QWidget is made. The
    // destructor deletes it, and with it every box it parents.
    explicit Form(QWidget* w = nullptr) : window(w ? w : new QWidget)
    {
        auto* layout = new QVBoxLayout(window);
        for (auto*& e : box) {
            e = new TAdvEdit(window);
            layout->addWidget(e);
        }
        window->resize(200, 120);
        window->show();
        // The focus checks need an active window; EXPECT_TRUE only records a timeout and lets the
        // test go on.
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    ~Form() { delete window; }
    void Focus(int i)
    {
        box[i]->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    // Index of the box holding the focus, or -1 when none does, for example while a button has it.
    int Focused() const
    {
        for (int i = 0; i < 3; ++i)
            if (box[i]->hasFocus())
                return i;
        return -1;
    }
    QWidget* window;
    TAdvEdit* box[3]{};
};

void Press(QWidget* w, Qt::Key k)
{
    QTest::keyClick(w, k);
    QApplication::processEvents(); // the focus move is queued
}

TEST(AdvEditTest, AlignmentPlacesTheTextAndCanBeChangedAtRunTime)
{
    Form f;
    TAdvEdit* e = f.box[0];
    e->setText("88");
    e->clearFocus();
    const int w = e->width();
    // Middle of the columns where the digits are drawn.
    auto caretX = [&] {
        // Scans the grab, skipping a 3-pixel frame, for pixels with a gray below 100 as the
        // digits. It returns the middle of the leftmost and rightmost such columns, or -1 when
        // nothing dark is drawn.
        const QImage img = e->grab().toImage();
        int lo = img.width(), hi = -1;
        for (int x = 3; x < img.width() - 3; ++x)
            for (int y = 3; y < img.height() - 3; ++y)
                if (qGray(img.pixel(x, y)) < 100) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return hi < 0 ? -1 : (lo + hi) / 2;
    };
    EXPECT_EQ(e->TextAlignment(), taLeftJustify);
    EXPECT_LT(caretX(), w / 3);
    // Each case must put the text in its third of the width. The last case repeats right justify
    // after centre, so switching back at run time is checked too.
    struct Case { TAlignment a; int lo, hi; } cases[] = {
        {taRightJustify, 2 * w / 3, w},
        {taLeftJustify, 0, w / 3},
        {taCenter, w / 3, 2 * w / 3},
        {taRightJustify, 2 * w / 3, w},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.a));
        e->SetTextAlignment(c.a);
        EXPECT_EQ(e->GetTextAlignment(), c.a);
        EXPECT_GE(caretX(), c.lo);
        EXPECT_LE(caretX(), c.hi);
    }
}

TEST(AdvEditTest, FocusColourWhileFocusedOnly)
{
    // The colour a box shows while focused when FoucusColor is set.
    const QColor orange(255, 223, 191);
    for (bool use : {true, false}) {
        SCOPED_TRACE(use);
        Form f;
        TAdvEdit* e = f.box[1];
        e->FoucusColor = use;
        e->SetColor(QColor(10, 20, 30));
        f.Focus(1);
        EXPECT_EQ(e->Color(), use ? orange : QColor(10, 20, 30));
        f.Focus(2);
        EXPECT_EQ(e->Color(), QColor(10, 20, 30));
        // Boxes 0 and 2 were never given a colour, so both must still show the same default.
        EXPECT_EQ(f.box[2]->Color(), f.box[0]->Color()); // others keep theirs
    }
}

TEST(AdvEditTest, FocusColourWhenTheWindowOpensWithTheFocusOnTheBox)
{
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    auto* first = new TAdvEdit(w);
    auto* second = new TAdvEdit(w);
    layout->addWidget(first);
    layout->addWidget(second);
    const QColor before = first->Color();
    first->FoucusColor = true;
    first->setFocus();
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(first->Color(), QColor(255, 223, 191));
    w->hide(); // the window closes: the box is left
    EXPECT_EQ(first->Color(), before);
    delete w;
}

TEST(AdvEditTest, EnterAndEscapeMoveTheFocus)
{
    // expected is the box focused after the key, starting from box 1: 2 for a forward move, 0 for
    // a backward one, 1 when the switch is off. The text check shows the key is not typed into the
    // box.
    struct Case { bool enterAsTab, escapeAsShiftTab; Qt::Key key; int expected; } cases[] = {
        {true, true, Qt::Key_Return, 2},
        {true, true, Qt::Key_Enter, 2},
        {true, true, Qt::Key_Escape, 0},
        {false, true, Qt::Key_Return, 1},
        {true, false, Qt::Key_Escape, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Form f;
        for (TAdvEdit* e : f.box) {
            e->EnterAsTab = c.enterAsTab;
            e->EscapeAsShiftTab = c.escapeAsShiftTab;
        }
        f.Focus(1);
        QTest::keyClicks(f.box[1], "12");
        Press(f.box[1], c.key);
        EXPECT_EQ(f.Focused(), c.expected);
        EXPECT_EQ(f.box[1]->text(), "12");
    }
}

TEST(AdvEditTest, EscapeInADialogWithoutCancelButtonMovesTheFocusInsteadOfClosing)
{
    auto* dlg = new QDialog;
    // The Form takes the dialog as its window and deletes it at the end.
    Form f(dlg);
    f.Focus(2);
    Press(f.box[2], Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(f.Focused(), 1);
}

TEST(AdvEditTest, DefaultAndCancelButtonsTakeTheirKeysFirst)
{
    Form f;
    auto* ok = new QPushButton("OK", f.window);
    auto* cancel = new QPushButton("Abbrechen", f.window);
    f.window->layout()->addWidget(ok);
    f.window->layout()->addWidget(cancel);
    ok->setDefault(true);
    // The boolean property named Cancel marks the button that Escape clicks.
    cancel->setProperty("Cancel", true);
    int oks = 0, cancels = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    f.Focus(1);
    Press(f.box[1], Qt::Key_Return);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(f.Focused(), 1);
    Press(f.box[1], Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(f.Focused(), 1);
    // A hidden or disabled button takes nothing.
    ok->setEnabled(false);
    cancel->hide();
    // With neither button able to take its key, Return moves forward from box 1 to box 2, and
    // Escape then moves back to box 1.
    Press(f.box[1], Qt::Key_Return);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(f.Focused(), 2);
    Press(f.box[2], Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(f.Focused(), 1);
}

} // namespace
