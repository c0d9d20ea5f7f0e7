// Finding a screen's controls as a user would: a button by the name assistive technology reads
// or the text it shows, among the ones on screen; and whether the app has a request out.
//
//     QTest::mouseClick(UserView::button(view, u"Quitar factura"_s), Qt::LeftButton);
//     QVERIFY(!UserView::requestInFlight());   // nothing was sent
#pragma once

#include "core/NetworkSession.h"

#include <QAbstractButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QWidget>

namespace UserView {

// The button shown in screen that is named or labelled name, or null.
inline QAbstractButton *button(QWidget *screen, const QString &name)
{
    for (QAbstractButton *candidate : screen->findChildren<QAbstractButton *>()) {
        if (candidate->isVisibleTo(screen)
            && (candidate->accessibleName() == name || candidate->text() == name))
            return candidate;
    }
    return nullptr;
}

// Whether a request of the app is on its way: the shared manager's replies exist from the
// moment one is sent until it ends.
inline bool requestInFlight()
{
    return !NetworkSession::manager().findChildren<QNetworkReply *>().isEmpty();
}

} // namespace UserView
