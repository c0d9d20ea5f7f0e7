#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnovela"));
    QApplication::setOrganizationName(QStringLiteral("Tarnovela"));
    QLabel placeholder(QStringLiteral("Tarnovela"));
    placeholder.show();
    return app.exec();
}
