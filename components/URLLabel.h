#pragma once
// TURLLabel: a label that looks like a hyperlink and opens its address with the desktop's
// handler when clicked; it turns purple once visited.
#include <QLabel>
#include <QString>

#include <functional>

enum class tLink { linkHTTP, linkMail };

// The address the desktop is asked to open: "mailto:" or "http://" before the address.
QString LinkTarget(const QString& url, bool mail);

class TURLLabel : public QLabel {
public:
    explicit TURLLabel(QWidget* parent = nullptr);

    QString URL = QStringLiteral("www.jov.de");
    tLink Link = tLink::linkHTTP;
    std::function<void()> OnClick;

    // Opens the link, marks the label visited, then raises OnClick.
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
