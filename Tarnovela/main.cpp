#include "LoginView.h"
#include "PhoneWindow.h"
#include "Theme.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Tarnovela"_s);
    QApplication::setOrganizationName(u"Tarnovela"_s);
    Theme::install(app);

    PhoneWindow window;
    window.setRoot(new LoginView);
    window.show();
    return app.exec();
}
