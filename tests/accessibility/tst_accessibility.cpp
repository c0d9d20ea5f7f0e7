// What assistive technology sees: on every screen in every state of the screenshot tour, each
// control that can take the focus or a click has a role and a name, and the rows of the history
// lists are named by what they show; and a screen reader meets the login screen's texts and
// controls in the order of the layout.
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/Alert.h"
#include "ui/AvatarView.h"
#include "ui/Theme.h"
#include "views/account/LoginView.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/PaqueteListModel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString describe(const QWidget *widget)
{
    return u"%1 at %2,%3 %4x%5"_s.arg(QString::fromLatin1(widget->metaObject()->className()))
        .arg(widget->mapTo(widget->window(), QPoint()).x())
        .arg(widget->mapTo(widget->window(), QPoint()).y())
        .arg(widget->width())
        .arg(widget->height());
}

bool takesInput(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton *>(widget);
}

// The controls of window that assistive technology could not tell a user about.
QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || !takesInput(widget))
            continue;
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
        if (!control) {
            unnamed.append(describe(widget) + u": no interface"_s);
            continue;
        }
        const QAccessible::Role role = control->role();
        if (role == QAccessible::NoRole || role == QAccessible::Client)
            unnamed.append(describe(widget) + u": no role"_s);
        if (control->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(describe(widget) + u": no name"_s);
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            for (int i = 0; i < control->childCount(); ++i) {
                QAccessibleInterface *row = control->child(i);
                if (row && row->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed.append(describe(view) + u": row %1 has no name"_s.arg(i));
            }
        }
    }
    return unnamed;
}

// The names a screen reader meets walking the tree, depth first, of what is shown.
void read(QAccessibleInterface *node, QStringList &names)
{
    if (!node || node->state().invisible)
        return;
    switch (node->role()) {
    case QAccessible::StaticText:
    case QAccessible::EditableText:
    case QAccessible::Button:
    case QAccessible::Link:
        if (const QString name = node->text(QAccessible::Name); !name.isEmpty())
            names.append(name);
        return; // what a control holds is read as the control
    default:
        break;
    }
    for (int i = 0; i < node->childCount(); ++i)
        read(node->child(i), names);
}

void runState(TourContext &tour, const QString &name)
{
    for (const TourRegistry::State &registered : TourRegistry::states()) {
        if (registered.name == name)
            registered.setup(tour);
    }
    tour.settle();
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Theme::install(*qApp);
        QVERIFY(!TourRegistry::states().isEmpty());
    }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("state");
        for (const TourRegistry::State &state : TourRegistry::states())
            QTest::newRow(qPrintable(state.name)) << state.name;
    }
    void everyControlIsNamed()
    {
        QFETCH(QString, state);
        TourContext tour;
        runState(tour, state);
        const QStringList unnamed = unnamedControls(&tour.window());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u"\n"_s)));
    }

    void namesSayWhatEachControlIs()
    {
        TourContext tour;
        runState(tour, u"dashboard-2-five-packages"_s);
        auto *dashboard = qobject_cast<DashboardView *>(tour.window().root());
        QVERIFY(dashboard);
        QCOMPARE(accessible(dashboard->avatar())->role(), QAccessible::Graphic);
        QCOMPARE(accessible(dashboard->avatar())->text(QAccessible::Name),
                 u"Foto de "_s + SessionStore::instance().userNombre());
        QCOMPARE(accessible(dashboard->logoutButton())->role(), QAccessible::Button);
        QCOMPARE(accessible(dashboard->logoutButton())->text(QAccessible::Name),
                 u"Cerrar sesión"_s);
        QStringList tiles;
        for (DashboardBtn *tile : dashboard->tiles())
            tiles.append(accessible(tile)->text(QAccessible::Name));
        QCOMPARE(tiles, QStringList({u"Casillero"_s, u"Prealertar"_s, u"Cotizar"_s, u"Autos"_s,
                                     u"Perfil"_s, u"Dev"_s}));
        // A link over a count says the count with its word, as shown.
        QCOMPARE(accessible(dashboard->paquetesLink())->text(QAccessible::Name), u"5, Paquetes"_s);
        QCOMPARE(accessible(dashboard->trackingField())->text(QAccessible::Name),
                 u"Número de tracking"_s);
    }

    void listRowsAreNamedByWhatTheyShow()
    {
        TourContext tour;
        runState(tour, u"paquetes-1-rows"_s);
        auto *list = tour.window().findChild<HistoryList *>();
        QVERIFY(list && list->model()->rowCount() > 3);
        QAccessibleInterface *rows = accessible(list);
        QCOMPARE(rows->role(), QAccessible::List);
        QCOMPARE(rows->text(QAccessible::Name), u"Mis Paquetes"_s);
        QCOMPARE(rows->childCount(), list->model()->rowCount());
        const QModelIndex first = list->model()->index(0, 0);
        QCOMPARE(rows->child(0)->role(), QAccessible::ListItem);
        QCOMPARE(rows->child(0)->text(QAccessible::Name),
                 first.data().toString() + u", "_s
                     + first.data(PaqueteListModel::EstadoRole).toString() + u", "_s
                     + first.data(PaqueteListModel::DescripcionRole).toString());
        QCOMPARE(rows->indexOfChild(rows->child(3)), 3);
    }

    void theAlertIsADialogWithItsTitle()
    {
        TourContext tour;
        runState(tour, u"login-4-recovery"_s);
        auto *alert = tour.window().findChild<Alert *>();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(accessible(alert)->role(), QAccessible::Dialog);
        QCOMPARE(accessible(alert)->text(QAccessible::Name), u"Recuperar Contraseña"_s);
        QVERIFY(accessible(alert)->text(QAccessible::Description).startsWith(u"Se enviará"_s));
    }

    void loginIsReadInLayoutOrder()
    {
        TourContext tour;
        tour.show(new LoginView);
        QStringList names;
        read(QAccessible::queryAccessibleInterface(&tour.window()), names);
        const QStringList expected{u"Ingresa a tu panel logístico"_s,
                                   u"Correo Electrónico"_s,
                                   u"Contraseña"_s,
                                   u"¿Olvidaste tu contraseña?"_s,
                                   u"Iniciar Sesión"_s,
                                   u"¿No tienes cuenta? Regístrate aquí"_s};
        QCOMPARE(names, expected);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
