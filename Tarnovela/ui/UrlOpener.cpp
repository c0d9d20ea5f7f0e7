#include "ui/UrlOpener.h"

#include "ui/Alert.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QProperty>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

QWidget *windowFor(QWidget *context)
{
    if (context)
        return context->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The address the alert's field shows, owned by the alert.
class ShownAddress : public QObject
{
public:
    ShownAddress(const QString &address, QObject *owner)
        : QObject(owner)
        , text(address)
    {}
    QProperty<QString> text;
};

// Tells that the address could not be opened, and lets it be copied.
void tellNotOpened(const QUrl &url, QWidget *window)
{
    auto *alert = new Alert(u"No se pudo abrir el enlace"_s, window);
    alert->setMessage(u"Este equipo no tiene una aplicación para abrirlo. Puedes copiar la "
                      u"dirección:"_s);
    auto *address = new ShownAddress(url.toDisplayString(), alert);
    QLineEdit *field = alert->addTextField(QString(), QBindable<QString>(&address->text));
    field->setReadOnly(true);
    field->setAccessibleName(u"Dirección"_s);
    field->setCursorPosition(0);
    alert->addButton(u"Copiar"_s, Alert::Default,
                     [text = url.toString()] { QGuiApplication::clipboard()->setText(text); });
    alert->addButton(u"Cerrar"_s, Alert::Cancel);
    QObject::connect(alert, &Alert::presentedChanged, alert, [alert](bool presented) {
        if (!presented)
            alert->deleteLater();
    });
    alert->setPresented(true);
    field->selectAll();
}

} // namespace

namespace UrlOpener {

bool open(const QUrl &url, QWidget *context)
{
    if (!url.isValid() || url.isRelative())
        return false;
    if (QDesktopServices::openUrl(url))
        return true;
    if (QWidget *window = windowFor(context))
        tellNotOpened(url, window);
    return true;
}

} // namespace UrlOpener
