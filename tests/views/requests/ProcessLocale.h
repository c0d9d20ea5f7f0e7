// Runs the process in named C library locales for a test ("de_DE.UTF-8"). prepare() makes the
// locales available: when the system has not got one of them installed, all of them are
// generated with localedef into a folder of this process, found through LOCPATH. use() tells
// whether the process now runs in the locale.
//
//     void initTestCase() { ProcessLocale::prepare({"de_DE.UTF-8", "es_PA.UTF-8"}); }
//     if (!ProcessLocale::use("de_DE.UTF-8"))
//         QSKIP("de_DE.UTF-8 cannot be made here");
//     ...
//     ProcessLocale::restore();
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <clocale>

#include <locale.h>

namespace ProcessLocale {

inline bool isInstalled(const QByteArray &name)
{
    const locale_t locale = newlocale(LC_ALL_MASK, name.constData(), locale_t(nullptr));
    if (locale)
        freelocale(locale);
    return locale != locale_t(nullptr);
}

// The C library remembers a locale it did not find under a path, so everything is generated
// before the first look under LOCPATH, and LOCPATH is set once.
inline void prepare(const QList<QByteArray> &names)
{
    bool missing = false;
    for (const QByteArray &name : names)
        missing = missing || !isInstalled(name);
    if (!missing)
        return;
    static QTemporaryDir folder;
    if (!folder.isValid())
        return;
    for (const QByteArray &name : names) {
        const qsizetype dot = name.indexOf('.');
        if (dot < 0)
            continue;
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QString::fromLatin1(name.left(dot)),
                         QStringLiteral("-f"), QString::fromLatin1(name.mid(dot + 1)),
                         folder.filePath(QString::fromLatin1(name))});
        localedef.waitForFinished(60000);
    }
    qputenv("LOCPATH", folder.path().toLocal8Bit());
}

inline bool use(const QByteArray &name)
{
    return std::setlocale(LC_ALL, name.constData()) != nullptr;
}

inline void restore()
{
    std::setlocale(LC_ALL, "C");
}

} // namespace ProcessLocale
