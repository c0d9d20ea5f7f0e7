// A process that writes the session store as told on standard input, one command a line, and
// answers "ok" once each write has returned. The durability test kills it right after an answer.
//   id <n> | nombre <text> | email <text> | avatar <size> <fill character>
#include "core/SessionStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SessionStore store(QString::fromLocal8Bit(argv[1]));
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    while (true) {
        const QByteArray line = in.readLine();
        if (line.isEmpty())
            return 0;
        const QByteArray command = line.trimmed();
        const qsizetype space = command.indexOf(' ');
        const QByteArray key = command.left(space);
        const QByteArray value = space < 0 ? QByteArray() : command.mid(space + 1);
        bool written = false;
        if (key == "id")
            written = store.setUserId(value.toLongLong());
        else if (key == "nombre")
            written = store.setUserNombre(QString::fromUtf8(value));
        else if (key == "email")
            written = store.setUserEmail(QString::fromUtf8(value));
        else if (key == "avatar")
            written = store.setUserAvatar(
                QByteArray(value.split(' ').value(0).toLongLong(), value.back()));
        std::fputs(written ? "ok\n" : "failed\n", stdout);
        std::fflush(stdout);
    }
}
