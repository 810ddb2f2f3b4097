#pragma once
// The about box: the program's version strings, a mail link to the maker, and the maker's
// picture that leads to the second box.
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <memory>

#include "components/URLButton.h"
#include "components/VersInfo.h"
#include "platform/gui/Form.h"

// The maker's picture in both boxes, drawn here rather than loaded from a file.
QPixmap MakerPicture(int size);

class TJovAboutBox : public TForm {
public:
    explicit TJovAboutBox(QWidget* parent = nullptr);
    ~TJovAboutBox() override;

    void Image1Click();

    QFrame* Panel1;
    QLabel* Label6;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QFrame* Panel2;
    QLabel* Image1;
    QFrame* Panel3;
    QLabel* Label2;
    QLabel* Label5;
    TURLButton* URLButton1;
    QPushButton* BitBtn1;
    std::unique_ptr<TVersInfo> VersInfo1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TJovAboutBox* JovAboutBox;
