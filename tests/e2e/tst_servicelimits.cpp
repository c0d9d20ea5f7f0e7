// The real service at the edge of its resources: with more connections than its file
// descriptors allow it neither spins nor fails its database, and makes room by closing the
// connections idle longest.
#include "RawClient.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::post;

namespace {

// CPU time the process has used so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong())
           / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

class tst_ServiceLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void descriptorLimitDegradesGracefully();
    void stopsPromptlyWithHashesWaiting();
};

void tst_ServiceLimits::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_ServiceLimits::init()
{
    ServiceCalls::forgetSession();
}

void tst_ServiceLimits::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

void tst_ServiceLimits::descriptorLimitDegradesGracefully()
{
    ServiceProcess service;
    service.setFileLimit(256);
    QVERIFY2(service.start(), service.failure());
    ApiClient::setBaseUrlOverride(service.baseUrl());

    // Far more connections than the descriptors allow; the kernel accepts them all.
    std::vector<RawClient> held = RawClient::many(service.port(), 500, 2);
    QTest::qWait(500);
    const double before = cpuSeconds(service.processId());
    QTest::qWait(1'000);
    const double after = cpuSeconds(service.processId());
    QVERIFY(before >= 0 && after >= 0);
    // An accept loop that spins at the limit burns the whole second.
    QVERIFY2(after - before < 0.5, QByteArray::number(after - before).constData());

    // Those beyond the cap wait to be accepted, and as they are, the ones idle longest are
    // closed to make room: each connection is either served or closed without a word, and the
    // newest are served. The service kept descriptors for its database, which each answer
    // here reads.
    const QByteArray request = "GET /api_paquetes.php?user_id=1 HTTP/1.1\r\nHost: x\r\n"
                               "Cookie: tnv_sesion="
                               + QByteArray(43, 'A') + "\r\nConnection: close\r\n\r\n";
    int served = 0;
    for (RawClient &client : held) {
        client.send(request); // fails on a connection already closed
        const QByteArray answer = client.readUntilClosed(10'000);
        if (answer.startsWith("HTTP/1.1 401 "))
            ++served;
        else
            QVERIFY2(answer.isEmpty(), answer.left(80).constData());
    }
    QVERIFY2(served >= 32, QByteArray::number(served).constData());

    // With them gone, a customer gets through.
    held.clear();
    std::optional<LoginResponse> registered;
    QVERIFY(post(u"api_registro.php"_s,
                 RegistroRequest{u"Vera Solís"_s, u"vera@example.com"_s, u"Clave-Segura-1"_s,
                                 u"Calle 5"_s, u"Colón"_s},
                 registered));
    QVERIFY(isSuccess(registered));
}

void tst_ServiceLimits::stopsPromptlyWithHashesWaiting()
{
    ServiceProcess service;
    QVERIFY2(service.start(), service.failure());
    // As many logins as the hash queue takes, from four addresses, waiting for their hashes.
    std::vector<RawClient> logins = RawClient::many(service.port(), 64, 4);
    for (std::size_t i = 0; i < logins.size(); ++i) {
        const QByteArray body = R"({"email":"n)" + QByteArray::number(qulonglong(i))
                                + R"(@example.com","password":"Clave-Segura-1"})";
        QVERIFY(logins[i].send("POST /api_login.php HTTP/1.1\r\nHost: x\r\nContent-Length: "
                               + QByteArray::number(body.size()) + "\r\n\r\n" + body));
    }
    QTest::qWait(200);
    QElapsedTimer stopping;
    stopping.start();
    service.stop();
    QVERIFY(service.stoppedCleanly());
    QVERIFY2(stopping.elapsed() < 5'000, QByteArray::number(stopping.elapsed()).constData());
    for (RawClient &login : logins)
        QVERIFY(login.closedWithin(1'000));
}

QTEST_MAIN(tst_ServiceLimits)
#include "tst_servicelimits.moc"
