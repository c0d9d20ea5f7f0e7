// The package and quote histories against a loopback service: rows in reply order, the
// fallback of every field, the empty states, and a failed reload.
#include "ServedSession.h"
#include "views/dashboard/CotizacionListModel.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/MisCotizacionesView.h"
#include "views/dashboard/MisPaquetesView.h"
#include "views/dashboard/PaqueteListModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
        QTest::newRow("not JSON") << Reply{200, "<html>"};
        QTest::newRow("server error") << Reply{500, {}};
        QTest::newRow("dropped") << Reply::drop();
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

    void failedReloadEmptiesTheLists()
    {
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

        m_served.serve(Reply::drop());
        m_served.serve(Reply{404, {}});
        paquetes.load();
        cotizaciones.load();
        QTRY_VERIFY(paquetes.paquetes().isEmpty());
        QTRY_VERIFY(cotizaciones.cotizaciones().isEmpty());
        QCOMPARE(paquetes.model()->rowCount(), 0);
        QCOMPARE(cotizaciones.model()->index(0, 0).data().toString(),
                 u"No tienes cotizaciones registradas."_s);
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
