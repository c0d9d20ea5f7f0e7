// What a notification says for each kind of change, however the courier wrote the state.
#include "core/NovedadText.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_NovedadText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body_data();
    void body();
};

void tst_NovedadText::body_data()
{
    QTest::addColumn<std::optional<QString>>("tracking");
    QTest::addColumn<std::optional<qint64>>("quote");
    QTest::addColumn<std::optional<QString>>("descripcion");
    QTest::addColumn<std::optional<QString>>("estado");
    QTest::addColumn<QString>("expected");

    const std::optional<QString> ups = u"1Z999AA10123456784"_s;
    const std::optional<QString> none;
    const std::optional<qint64> noQuote;
    const auto text = [](const char16_t *value) {
        return std::optional<QString>(QString::fromUtf16(value));
    };
    QTest::newRow("received") << ups << noQuote << text(u"Zapatos") << text(u"recibido")
                              << u"Tu paquete 1Z999AA10123456784 llegó a nuestra bodega en Miami"_s;
    QTest::newRow("in transit, as typed") << ups << noQuote << none << text(u"En_Tránsito ")
                                          << u"Tu paquete 1Z999AA10123456784 está EN TRÁNSITO "
                                             u"hacia Panamá"_s;
    QTest::newRow("in transit, no accent")
        << ups << noQuote << none << text(u"en transito")
        << u"Tu paquete 1Z999AA10123456784 está EN TRÁNSITO hacia Panamá"_s;
    QTest::newRow("in Panama") << ups << noQuote << none << text(u"En Panamá")
                               << u"Tu paquete 1Z999AA10123456784 llegó a Panamá"_s;
    QTest::newRow("customs") << ups << noQuote << none << text(u"en aduana")
                             << u"Tu paquete 1Z999AA10123456784 llegó a Panamá y está en aduana"_s;
    QTest::newRow("ready") << ups << noQuote << none << text(u"listo para retirar")
                           << u"Tu paquete 1Z999AA10123456784 llegó a Panamá y está listo para "
                              u"retirar"_s;
    QTest::newRow("delivered") << ups << noQuote << none << text(u"ENTREGADO")
                               << u"Tu paquete 1Z999AA10123456784 fue entregado"_s;
    QTest::newRow("other state") << ups << noQuote << none << text(u"retenido por daño")
                                 << u"Tu paquete 1Z999AA10123456784 está RETENIDO POR DAÑO"_s;
    QTest::newRow("no state") << ups << noQuote << none << none
                              << u"Tu paquete 1Z999AA10123456784 cambió de estado"_s;
    QTest::newRow("no tracking") << none << noQuote << text(u"Libros") << text(u"entregado")
                                 << u"Tu paquete «Libros» fue entregado"_s;
    QTest::newRow("quote answered")
        << none << std::optional<qint64>(7) << text(u"Muebles de jardín") << text(u"Cotizada")
        << u"Tu cotización «Muebles de jardín» ya tiene respuesta"_s;
    QTest::newRow("quote other state")
        << none << std::optional<qint64>(7) << text(u"Vehículo: Toyota Corolla 2019")
        << text(u"en revisión")
        << u"Tu cotización «Vehículo: Toyota Corolla 2019» está EN "
           u"REVISIÓN"_s;
    QTest::newRow("quote without description")
        << none << std::optional<qint64>(7) << none << text(u"cotizada")
        << u"Tu cotización #7 ya tiene respuesta"_s;
}

void tst_NovedadText::body()
{
    QFETCH(std::optional<QString>, tracking);
    QFETCH(std::optional<qint64>, quote);
    QFETCH(std::optional<QString>, descripcion);
    QFETCH(std::optional<QString>, estado);
    QFETCH(QString, expected);
    NovedadesResponse::Novedad novedad;
    novedad.id = 1;
    novedad.tracking = tracking;
    novedad.cotizacion_id = quote;
    novedad.descripcion = descripcion;
    novedad.estado = estado;
    QCOMPARE(NovedadText::body(novedad), expected);
}

QTEST_APPLESS_MAIN(tst_NovedadText)
#include "tst_novedadtext.moc"
