#pragma once
// TURLButton: a button that shows its address while the mouse is over it and opens the address
// with the desktop's handler when pressed with any mouse button.
#include <QColor>
#include <QPushButton>
#include <QString>

enum class TLink { linkHTTP, linkMAIL };

// Font styles as a set of bits.
enum TFontStyle : unsigned { fsBold = 1u, fsItalic = 2u, fsUnderline = 4u, fsStrikeOut = 8u };
using TFontStyles = unsigned;

class TURLButton : public QPushButton {
public:
    explicit TURLButton(QWidget* parent = nullptr);

    QString URL = QStringLiteral("info@jov.de");
    QColor URLColorUp = QColor(0, 128, 0);
    TFontStyles URLStyleUp = 0;
    TLink Link = TLink::linkMAIL;

    QColor FontColor() const;
    void SetFontColor(const QColor& c);
    TFontStyles FontStyle() const;
    void SetFontStyle(TFontStyles s);

    void CMMouseEnter();
    void CMMouseLeave();
    void OpenLink();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QString savedCaption_;
    QColor savedColor_;
    TFontStyles savedStyle_ = 0;
};
