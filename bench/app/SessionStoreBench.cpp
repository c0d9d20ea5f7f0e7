// Writing a text key of the session store, as the profile's name box does on every keystroke:
// 1,000 writes with a 5 MiB avatar stored against 1,000 with none, interleaved so that both see
// the same machine. The avatar must not make a write dearer (goal: at most 1.5 times), and no
// write may hold up typing (goal: the slowest under one 16 ms frame on an idle machine).
#include "BenchSupport.h"
#include "core/SessionStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir bare;
    QTemporaryDir withAvatar;
    if (!bare.isValid() || !withAvatar.isValid())
        return 1;
    SessionStore plain(bare.filePath(QStringLiteral("session.json")));
    SessionStore pictured(withAvatar.filePath(QStringLiteral("session.json")));
    plain.setUserId(42);
    pictured.setUserId(42);
    if (!pictured.setUserAvatar(QByteArray(5 * 1024 * 1024, '\x5a'))) {
        std::fprintf(stderr, "the avatar was not stored\n");
        return 1;
    }

    const int writes = 1000;
    QList<double> plainMs, picturedMs;
    QString nombre = QStringLiteral("Ana");
    for (int i = 0; i < writes; ++i) {
        nombre += QLatin1Char(char('a' + i % 26));
        if (nombre.size() > 40)
            nombre.truncate(3);
        bool written = true;
        plainMs.append(BenchSupport::timeMs([&] { written &= plain.setUserNombre(nombre); }));
        picturedMs.append(BenchSupport::timeMs([&] { written &= pictured.setUserNombre(nombre); }));
        if (!written) {
            std::fprintf(stderr, "a write did not reach the file\n");
            return 1;
        }
    }
    const double plainMedian = BenchSupport::median(plainMs);
    const double picturedMedian = BenchSupport::median(picturedMs);
    const double plainSlowest = *std::max_element(plainMs.cbegin(), plainMs.cend());
    const double picturedSlowest = *std::max_element(picturedMs.cbegin(), picturedMs.cend());

    std::printf("Session store, one text-key write, %d writes each\n", writes);
    BenchSupport::printRow("median, no avatar stored", plainMedian, "ms", "");
    BenchSupport::printRow("median, 5 MiB avatar stored", picturedMedian, "ms", "");
    BenchSupport::printRow("slowest, no avatar stored", plainSlowest, "ms", "");
    BenchSupport::printRow("slowest, 5 MiB avatar stored", picturedSlowest, "ms", "(< 16 ms)");
    BenchSupport::printRow("median with avatar / median without", picturedMedian / plainMedian, "x",
                           "(<= 1.5)");
    BenchSupport::printRow("slowest with avatar / slowest without", picturedSlowest / plainSlowest,
                           "x", "(<= 1.5)");
    return 0;
}
