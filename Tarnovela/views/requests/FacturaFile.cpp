#include "views/requests/FacturaFile.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::array acceptedTypes{QLatin1StringView("application/pdf"),
                                   QLatin1StringView("image/jpeg"), QLatin1StringView("image/png")};

FacturaFile::Read refused(FacturaFile::Problem problem)
{
    return {std::nullopt, problem};
}

FacturaFile::Read readFactura(const QString &path)
{
    using FacturaFile::Problem;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return refused(Problem::Unreadable);
    if (info.size() > FacturaFile::maximumBytes)
        return refused(Problem::TooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(Problem::Unreadable);
    // One byte past the limit tells a file that grew since it was looked at.
    const QByteArray bytes = file.read(FacturaFile::maximumBytes + 1);
    if (bytes.size() > FacturaFile::maximumBytes)
        return refused(Problem::TooLarge);
    if (file.error() != QFileDevice::NoError || bytes.isEmpty())
        return refused(Problem::Unreadable);
    const QString type = QMimeDatabase().mimeTypeForData(bytes).name();
    if (std::find(acceptedTypes.begin(), acceptedTypes.end(), type) == acceptedTypes.end())
        return refused(Problem::WrongKind);
    return {Factura{info.fileName(), type, QString::fromLatin1(bytes.toBase64()), bytes.size()},
            Problem::None};
}

} // namespace

namespace FacturaFile {

void choose(QWidget *parent, std::function<void(const QString &path)> picked)
{
    // Not the static helpers: they block in an event loop of their own. The dialog is a child
    // of parent, so it goes with it.
    auto *dialog = new QFileDialog(parent, u"Elegir factura"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter());
    for (const auto location :
         {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QStringList folders = QStandardPaths::standardLocations(location);
        if (!folders.isEmpty() && QFileInfo(folders.constFirst()).isDir()) {
            dialog->setDirectory(folders.constFirst());
            break;
        }
    }
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked = std::move(picked)](const QString &file) {
                         if (!file.isEmpty())
                             picked(file);
                     });
    dialog->open();
}

QFuture<Read> read(const QString &path)
{
    return QtConcurrent::run(readFactura, path);
}

QString nameFilter()
{
    QStringList patterns;
    for (const QString &suffix : {u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s}) {
        patterns.append(u"*."_s + suffix);
        patterns.append(u"*."_s + suffix.toUpper());
    }
    return u"Facturas (%1)"_s.arg(patterns.join(u' '));
}

} // namespace FacturaFile
