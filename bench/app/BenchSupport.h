// Small helpers shared by the app's benchmarks.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace BenchSupport {

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

// Milliseconds that one call of work takes.
template <typename Work>
double timeMs(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The peak resident set size of this process, in KiB, from /proc; 0 when unknown.
inline qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A dashboard reply as the service writes it, with the given numbers of packages and quotes;
// packages and quotes are numbered from first on.
inline QByteArray dashboardJson(int paquetes, int cotizaciones, int first = 0)
{
    QByteArray json;
    json.reserve(qsizetype(paquetes) * 140 + qsizetype(cotizaciones) * 100 + 64);
    json += R"({"status":"success","avatar":null,"paquetes":[)";
    for (int i = first; i < first + paquetes; ++i) {
        if (i != first)
            json += ',';
        json += R"({"tracking":"TRK)" + QByteArray::number(100000000 + i)
                + R"(","descripcion":"Paquete número )" + QByteArray::number(i)
                + R"( de la tienda","estado":")" + (i % 3 ? "en tránsito" : "recibido")
                + R"(","fecha_recibido":"2026-03-14 10:22:00"})";
    }
    json += R"(],"cotizaciones":[)";
    for (int i = first; i < first + cotizaciones; ++i) {
        if (i != first)
            json += ',';
        json += R"({"origen":"Miami, USA","descripcion":"Cotización )" + QByteArray::number(i)
                + R"(","estado":"pendiente"})";
    }
    json += "]}";
    return json;
}

inline void printRow(const char *what, double value, const char *unit, const char *goal)
{
    std::printf("%-58s %10.2f %-4s %s\n", what, value, unit, goal);
    std::fflush(stdout);
}

} // namespace BenchSupport
