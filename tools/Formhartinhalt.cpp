#include "tools/Formhartinhalt.h"

#include <QMouseEvent>
#include <QScrollBar>

#include "ui_Formhartinhalt.h"

THARTinhalt* HARTinhalt = nullptr;

THARTinhalt::THARTinhalt(QWidget* parent)
    : TForm(QStringLiteral("HART-Inhalt"), parent), ui(std::make_unique<Ui::THARTinhalt>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    btClose = ui->btClose;
    Label6 = ui->Label6;
    Memo = ui->Memo;
    Memo->viewport()->installEventFilter(this);
    ConnectGuarded(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });
}

THARTinhalt::~THARTinhalt() = default;

void THARTinhalt::AddLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        Memo->appendPlainText(QString::fromStdString(line));
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

void THARTinhalt::btCloseClick() { close(); }

void THARTinhalt::MemoMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        Memo->clear();
}

bool THARTinhalt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo->viewport() && event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        Guarded([&] { MemoMouseDown(button); });
        return button == Qt::RightButton;
    }
    return TForm::eventFilter(watched, event);
}
