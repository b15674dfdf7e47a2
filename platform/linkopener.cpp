/*
 * Builds links from the public strings at the moment of each call and passes them through one
 * replaceable function, whose false answer becomes a PlatformError.
 */
#include "platform/linkopener.h"

#include "platform/errors.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace quillo::platform {

LinkOpener::LinkOpener(QObject* parent) : QObject(parent), FOpener(&QDesktopServices::openUrl) {}

void LinkOpener::GoToWeb() {
    open(QUrl(Url));
}

void LinkOpener::SendMail() {
    open(mailLink());
}

QUrl LinkOpener::mailLink() const {
    QUrl link(QStringLiteral("mailto:") + Email);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), Subject);
    link.setQuery(query);
    return link;
}

void LinkOpener::open(const QUrl& link) {
    // The error text shows the whole link, for a mail link including its subject.
    if (!FOpener(link))
        throw PlatformError(QStringLiteral("No program is set up to open %1").arg(link.toString()));
}

} // namespace quillo::platform
