#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace quillo::test {

// The program's log lines of the quillo.* categories, debug ones included, as "category: text",
// for the life of the object. Logging is the process's own, so one capture at a time.
class LogCapture {
public:
    LogCapture() {
        current() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("quillo.*.debug=true"));
        FPrevious = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(FPrevious);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines of one category.
    QStringList of(const char* category) const {
        QStringList found;
        const QString prefix = QLatin1String(category) + QStringLiteral(": ");
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        return found;
    }

    QStringList lines;

private:
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (LogCapture* capture = current();
            capture && context.category &&
            QLatin1String(context.category).startsWith(QLatin1String("quillo.")))
            capture->lines << QLatin1String(context.category) + QStringLiteral(": ") + message;
    }

    QtMessageHandler FPrevious = nullptr;
};

} // namespace quillo::test
