// The package and quote histories against a loopback service: rows in reply order, the
// fallback of every field, the empty states, and failed reloads, which keep the lists.
#include "ServedSession.h"
#include "core/DashboardLoader.h"
#include "views/dashboard/CotizacionListModel.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/MisCotizacionesView.h"
#include "views/dashboard/MisPaquetesView.h"
#include "views/dashboard/PaqueteListModel.h"

#include "views/dashboard/HistoryRowDelegate.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Reply = ServedSession::Reply;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The texts of one role, row by row.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, 0).data(role).toString());
    return texts;
}

// A package list of count rows, shown at the phone's size; every third row has texts too long
// for one line.
struct ShownList
{
    explicit ShownList(int count, QSize size = {390, 844})
    {
        QList<DashboardResponse::Paquete> paquetes(count);
        for (int i = 0; i < count; ++i) {
            paquetes[i].tracking
                = i % 3 ? u"TRK-%1"_s.arg(i) : u"1ZA10123456784%1"_s.arg(i, 8, 10, QChar(u'0'));
            paquetes[i].descripcion
                = i % 3 ? u"Caja %1"_s.arg(i)
                        : u"Caja %1: dos pares de zapatos deportivos, una chaqueta impermeable y "
                          u"un juego de cargadores"_s.arg(i);
            paquetes[i].estado = u"en tránsito"_s;
        }
        view.resize(size);
        view.show();
        view.setPaquetes(paquetes);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    HistoryList *list() const { return view.list(); }
    QScrollBar *bar() const { return list()->verticalScrollBar(); }
    int viewHeight() const { return list()->viewport()->height(); }
    QRect row(int r) const { return list()->visualRect(view.model()->index(r, 0)); }

    MisPaquetesView view;
};

} // namespace

class TestHistoryViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_served.start()); }
    void init() { m_served.newUser(); }

    void packagesAreListedInReplyOrder()
    {
        QJsonArray paquetes;
        QStringList expected;
        for (int i = 1; i <= 12; ++i) {
            paquetes.append(QJsonObject{{u"tracking"_s, u"TRK-%1"_s.arg(i)},
                                        {u"descripcion"_s, u"Caja %1"_s.arg(i)},
                                        {u"estado"_s, u"recibido"_s}});
            expected.append(u"Tracking: TRK-%1"_s.arg(i));
        }
        m_served.serve({200, json({{u"status"_s, u"success"_s}, {u"paquetes"_s, paquetes}})});

        MisPaquetesView view;
        view.load();
        QTRY_COMPARE(view.model()->rowCount(), 12);
        QCOMPARE(column(*view.model(), PaqueteListModel::TrackingRole), expected);
        QCOMPARE(view.list()->model(), view.model());
        QCOMPARE(m_served.requests().at(0).path,
                 "/api_paquetes.php?user_id=" + QByteArray::number(m_served.userId()));
    }

    void quotesAreListedInReplyOrder()
    {
        QJsonArray cotizaciones;
        QStringList expected;
        for (int i = 1; i <= 7; ++i) {
            // Two quotes with identical fields are both listed.
            const QString descripcion = i == 4 ? u"Cotización 3"_s : u"Cotización %1"_s.arg(i);
            cotizaciones.append(QJsonObject{{u"origen"_s, u"Miami, USA"_s},
                                            {u"descripcion"_s, descripcion},
                                            {u"estado"_s, u"pendiente"_s}});
            expected.append(descripcion);
        }
        m_served.serve({200, json({{u"cotizaciones"_s, cotizaciones}})});

        MisCotizacionesView view;
        view.load();
        QTRY_COMPARE(view.cotizaciones().size(), 7);
        QCOMPARE(view.model()->rowCount(), 7);
        QCOMPARE(column(*view.model(), CotizacionListModel::DescripcionRole), expected);
        QCOMPARE(column(*view.model(), CotizacionListModel::IsEmptyRowRole),
                 QStringList(7, u"false"_s));
    }

    void packageFields_data()
    {
        QTest::addColumn<QJsonObject>("paquete");
        QTest::addColumn<QString>("tracking");
        QTest::addColumn<QString>("descripcion");
        QTest::addColumn<QString>("estado");

        QTest::newRow("all present") << QJsonObject{{u"tracking"_s, u"1Z999"_s},
                                                    {u"descripcion"_s, u"Zapatos"_s},
                                                    {u"estado"_s, u"en tránsito"_s}}
                                     << u"Tracking: 1Z999"_s << u"Zapatos"_s << u"EN TRÁNSITO"_s;
        QTest::newRow("all absent")
            << QJsonObject{} << u"Tracking: N/A"_s << u"Sin descripción"_s << u"RECIBIDO"_s;
        QTest::newRow("all null") << QJsonObject{{u"tracking"_s, QJsonValue::Null},
                                                 {u"descripcion"_s, QJsonValue::Null},
                                                 {u"estado"_s, QJsonValue::Null}}
                                  << u"Tracking: N/A"_s << u"Sin descripción"_s << u"RECIBIDO"_s;
        QTest::newRow("all empty")
            << QJsonObject{{u"tracking"_s, u""_s}, {u"descripcion"_s, u""_s}, {u"estado"_s, u""_s}}
            << u"Tracking: "_s << QString() << QString();
        QTest::newRow("full upper-case mapping")
            << QJsonObject{{u"estado"_s, u"aduana straße ñ"_s}} << u"Tracking: N/A"_s
            << u"Sin descripción"_s << u"ADUANA STRASSE Ñ"_s;
    }
    void packageFields()
    {
        QFETCH(QJsonObject, paquete);
        m_served.serve({200, json({{u"paquetes"_s, QJsonArray{paquete}}})});

        MisPaquetesView view;
        view.load();
        QTRY_COMPARE(view.model()->rowCount(), 1);
        const QModelIndex row = view.model()->index(0, 0);
        QTEST(row.data(PaqueteListModel::TrackingRole).toString(), "tracking");
        QTEST(row.data(PaqueteListModel::DescripcionRole).toString(), "descripcion");
        QTEST(row.data(PaqueteListModel::EstadoRole).toString(), "estado");
    }

    void quoteFields_data()
    {
        QTest::addColumn<QJsonObject>("cotizacion");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("origen");
        QTest::addColumn<QString>("estado");

        QTest::newRow("all present") << QJsonObject{{u"origen"_s, u"Miami, USA"_s},
                                                    {u"descripcion"_s, u"Laptop"_s},
                                                    {u"estado"_s, u"aprobada"_s}}
                                     << u"Laptop"_s << u"Origen: Miami, USA"_s << u"APROBADA"_s;
        QTest::newRow("all absent")
            << QJsonObject{} << u"Cotización"_s << u"Origen: N/A"_s << u"PENDIENTE"_s;
        QTest::newRow("all empty")
            << QJsonObject{{u"origen"_s, u""_s}, {u"descripcion"_s, u""_s}, {u"estado"_s, u""_s}}
            << QString() << u"Origen: "_s << QString();
    }
    void quoteFields()
    {
        QFETCH(QJsonObject, cotizacion);
        m_served.serve({200, json({{u"cotizaciones"_s, QJsonArray{cotizacion}}})});

        MisCotizacionesView view;
        view.load();
        QTRY_COMPARE(view.cotizaciones().size(), 1);
        const QModelIndex row = view.model()->index(0, 0);
        QCOMPARE(row.data(CotizacionListModel::IsEmptyRowRole).toBool(), false);
        QTEST(row.data(CotizacionListModel::DescripcionRole).toString(), "titulo");
        QTEST(row.data(CotizacionListModel::OrigenRole).toString(), "origen");
        QTEST(row.data(CotizacionListModel::EstadoRole).toString(), "estado");
    }

    void emptyReplies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("no arrays") << Reply{200, R"({"status":"success"})"};
        QTest::newRow("empty arrays") << Reply{200, R"({"paquetes":[],"cotizaciones":[]})"};
        QTest::newRow("an error's body") << Reply{403, R"({"status":"error"})"};
    }
    void emptyReplies()
    {
        QFETCH(Reply, reply);
        m_served.serve(reply);
        m_served.serve(reply);

        MisPaquetesView paquetes;
        MisCotizacionesView cotizaciones;
        // Something on screen beforehand, so that the reply visibly empties it.
        paquetes.setPaquetes({DashboardResponse::Paquete{}});
        cotizaciones.setCotizaciones({DashboardResponse::Cotizacion{}});
        paquetes.load();
        cotizaciones.load();
        QTRY_COMPARE(paquetes.model()->rowCount(), 0);
        QTRY_VERIFY(cotizaciones.cotizaciones().isEmpty());

        // The quote list keeps a single row with its text; the package list shows nothing.
        QCOMPARE(cotizaciones.model()->rowCount(), 1);
        const QModelIndex only = cotizaciones.model()->index(0, 0);
        QCOMPARE(only.data(CotizacionListModel::IsEmptyRowRole).toBool(), true);
        QCOMPARE(only.data().toString(), u"No tienes cotizaciones registradas."_s);
    }

    void quoteListShowsItsTextBeforeTheFirstReply()
    {
        MisCotizacionesView view;
        QCOMPARE(view.model()->rowCount(), 1);
        QCOMPARE(view.model()->index(0, 0).data().toString(),
                 u"No tienes cotizaciones registradas."_s);
    }

    void failedReloadKeepsTheLists_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("not JSON") << Reply{200, "<html>"};
        QTest::newRow("no body") << Reply{404, {}};
        QTest::newRow("server error") << Reply{500, R"({"status":"error","paquetes":[]})"};
        QTest::newRow("busy") << Reply{503, R"({"status":"error"})"};
        QTest::newRow("dropped") << Reply::drop();
    }
    void failedReloadKeepsTheLists()
    {
        QFETCH(Reply, reply);
        const QByteArray good
            = json({{u"paquetes"_s, QJsonArray{QJsonObject{{u"tracking"_s, u"A"_s}}}},
                    {u"cotizaciones"_s, QJsonArray{QJsonObject{{u"origen"_s, u"B"_s}}}}});
        m_served.serve({200, good});
        m_served.serve({200, good});

        MisPaquetesView paquetes;
        MisCotizacionesView cotizaciones;
        paquetes.load();
        cotizaciones.load();
        QTRY_COMPARE(paquetes.paquetes().size(), 1);
        QTRY_COMPARE(cotizaciones.cotizaciones().size(), 1);

        // What the reloads get is no list: the lists stay as they were.
        m_served.serve(reply);
        m_served.serve(reply);
        paquetes.load();
        cotizaciones.load();
        const auto *paquetesLoader = paquetes.findChild<DashboardLoader *>();
        const auto *cotizacionesLoader = cotizaciones.findChild<DashboardLoader *>();
        QVERIFY(paquetesLoader && cotizacionesLoader);
        QTRY_VERIFY(!paquetesLoader->isLoading() && !cotizacionesLoader->isLoading());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(paquetes.paquetes().size(), 1);
        QCOMPARE(cotizaciones.cotizaciones().size(), 1);
    }

    void replacingAlongListKeepsWhatOthersHold()
    {
        QList<DashboardResponse::Paquete> many(25'000);
        for (qsizetype i = 0; i < many.size(); ++i)
            many[i].tracking = QString::number(i);
        MisPaquetesView view;
        view.setPaquetes(many);
        QCOMPARE(view.model()->rowCount(), 25'000);
        // The old rows are freed a slice at a time after the replacement.
        view.setPaquetes(QList<DashboardResponse::Paquete>(3));
        QTest::qWait(300);
        QCOMPARE(view.model()->rowCount(), 3);
        QCOMPARE(view.model()->index(2, 0).data().toString(), u"Tracking: N/A"_s);
        QCOMPARE(many.size(), 25'000);
        QCOMPARE(many.last().tracking, u"24999"_s);

        // A list nobody else holds is freed too, and the view lives on.
        view.setPaquetes(QList<DashboardResponse::Paquete>(25'000));
        view.setPaquetes({});
        QTest::qWait(300);
        QCOMPARE(view.model()->rowCount(), 0);
    }

    void rowsTakeTheHeightOfTheirWrappedTexts()
    {
        ShownList shown(6);
        auto *delegate = static_cast<HistoryRowDelegate *>(shown.list()->itemDelegate());
        const int oneLine = delegate->oneLineRowHeight();
        // The long tracking number and description wrap; the short ones take one line each.
        QVERIFY2(shown.row(0).height() >= oneLine + 2 * QFontMetrics(Theme::font()).height(),
                 qPrintable(QString::number(shown.row(0).height())));
        QCOMPARE(shown.row(1).height(), oneLine);
        QCOMPARE(shown.row(1).top(), shown.row(0).bottom() + 1);

        // Wide enough, every text fits on its line; back at the phone's width, the same heights.
        const int narrow = shown.row(0).height();
        shown.view.resize(1600, 844);
        QCOMPARE(shown.row(0).height(), oneLine);
        shown.view.resize(390, 844);
        QCOMPARE(shown.row(0).height(), narrow);
    }

    void aLongListMeasuresOnlyTheRowsInView()
    {
        ShownList shown(100'000);
        const QList<int> first = shown.list()->rowsInView();
        QCOMPARE(first.first(), 0);
        QCOMPARE(shown.list()->measuredRows(), first.size());
        QVERIFY(first.size() < 30);

        shown.bar()->setValue(shown.bar()->maximum() / 2);
        const QList<int> middle = shown.list()->rowsInView();
        QVERIFY2(middle.first() > 30'000 && middle.first() < 70'000,
                 qPrintable(QString::number(middle.first())));
        QVERIFY(shown.list()->measuredRows() <= first.size() + middle.size() + 1);
        QCOMPARE(shown.list()->indexAt(QPoint(50, shown.row(middle.first()).top() + 1)).row(),
                 middle.first());
    }

    void scrollingMovesTheRowsByExactlyTheStep_data()
    {
        QTest::addColumn<int>("start");
        QTest::newRow("from the top") << 0;
        // After a jump the rows above are not measured yet: they are as they come into view.
        QTest::newRow("upward after a jump") << 50'000;
    }
    void scrollingMovesTheRowsByExactlyTheStep()
    {
        QFETCH(int, start);
        ShownList shown(100'000);
        if (start)
            shown.bar()->setValue(shown.bar()->maximum() / 2);
        const int direction = start ? -1 : 1;
        for (int step = 0; step < 40; ++step) {
            const int top = shown.list()->rowsInView().at(1);
            const int before = shown.row(top).top();
            shown.bar()->setValue(shown.bar()->value() + direction * 25);
            QCOMPARE(shown.row(top).top(), before - direction * 25);
        }
    }

    void rowsScrollToTheBottomEdge()
    {
        ShownList shown(60);
        // The list reaches the screen's bottom edge; no margin band cuts the rows there.
        QCOMPARE(shown.list()
                     ->mapTo(&shown.view, QPoint(0, shown.list()->viewport()->geometry().bottom()))
                     .y(),
                 shown.view.height() - 1);
        const QList<int> inView = shown.list()->rowsInView();
        QVERIFY(shown.row(inView.last()).bottom() >= shown.viewHeight() - 1);

        // At the end, the last row ends a margin above the bottom and the first row at the top
        // sits under the top edge.
        shown.bar()->setValue(shown.bar()->maximum());
        QCOMPARE(shown.row(59).bottom(), shown.viewHeight() - 1 - HistoryRowDelegate::blockMargin);
        QVERIFY(shown.row(shown.list()->rowsInView().first()).top() <= 0);
        // Back at the top, the first row is a margin below the top.
        shown.bar()->setValue(0);
        QCOMPARE(shown.row(0).top(), HistoryRowDelegate::blockMargin);
    }

    void keysMoveTheCurrentRowIntoView()
    {
        ShownList shown(500);
        shown.list()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(shown.list(), Qt::Key_End);
        QCOMPARE(shown.list()->currentIndex().row(), 499);
        QCOMPARE(shown.row(499).bottom(), shown.viewHeight() - 1 - HistoryRowDelegate::blockMargin);
        QTest::keyClick(shown.list(), Qt::Key_Up);
        QCOMPARE(shown.list()->currentIndex().row(), 498);
        QTest::keyClick(shown.list(), Qt::Key_Home);
        QCOMPARE(shown.list()->currentIndex().row(), 0);
        QCOMPARE(shown.row(0).top(), HistoryRowDelegate::blockMargin);
    }

    void keysWorkWithoutATabFirst()
    {
        ShownList shown(500);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        // Page Down, End and Home reach the list as soon as the screen shows.
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(shown.list()->currentIndex().row(), 499);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(shown.list()->currentIndex().row(), 0);
    }

    void replyAfterTheScreenClosedDoesNoHarm()
    {
        m_served.serve(Reply{200, R"({"paquetes":[{}],"cotizaciones":[{}]})"}.after(
            std::chrono::milliseconds(100)));
        m_served.serve(Reply{200, R"({"paquetes":[{}],"cotizaciones":[{}]})"}.after(
            std::chrono::milliseconds(100)));
        {
            MisPaquetesView paquetes;
            MisCotizacionesView cotizaciones;
            paquetes.load();
            cotizaciones.load();
            QTRY_COMPARE(m_served.requests().size(), 2);
        }
        QTest::qWait(400);
    }

private:
    ServedSession m_served;
};

QTEST_MAIN(TestHistoryViews)
#include "tst_historyviews.moc"
