#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace quillo::platform {

// Opens the web page and a new e-mail in the desktop's default programs.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    explicit LinkOpener(QObject* parent = nullptr);

    QString Url;     // the web page
    QString Email;   // the e-mail address
    QString Subject; // the subject of a new e-mail

    // Raises PlatformError when the desktop has no program for the link.
    void GoToWeb();
    // "mailto:" + Email + "?subject=" + Subject.
    void SendMail();
    QUrl mailLink() const;

    // Replaces the desktop call (tests); it answers whether the link could be opened.
    void setOpener(std::function<bool(const QUrl&)> opener) { FOpener = std::move(opener); }

private:
    void open(const QUrl& link);
    std::function<bool(const QUrl&)> FOpener;
};

} // namespace quillo::platform
