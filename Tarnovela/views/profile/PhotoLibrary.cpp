#include "views/profile/PhotoLibrary.h"

#include "ui/ImageDecoder.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

PhotoLibrary::Chooser &chooserOverride()
{
    static PhotoLibrary::Chooser chooser;
    return chooser;
}

PhotoLibrary::Loader &loaderOverride()
{
    static PhotoLibrary::Loader loader;
    return loader;
}

std::optional<QByteArray> readPhoto(const QString &path)
{
    // Only a regular file: opening a pipe could wait forever, and a device could never end.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > PhotoLibrary::maximumFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes;
    constexpr qint64 chunk = 1024 * 1024;
    for (;;) {
        const QByteArray part = file.read(chunk);
        if (part.isEmpty())
            break;
        bytes += part;
        if (bytes.size() > PhotoLibrary::maximumFileBytes)
            return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

void PhotoLibrary::choose(QWidget *parent, Picked picked)
{
    if (const Chooser &chooser = chooserOverride()) {
        chooser(parent, std::move(picked));
        return;
    }
    // Not the static helpers: they block in an event loop of their own. The dialog is a child
    // of parent, so it goes with it; native (the portal's) wherever the platform has one.
    auto *dialog = new QFileDialog(parent, u"Elegir foto"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(imageNameFilter());
    const QStringList pictures
        = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        dialog->setDirectory(pictures.constFirst());
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked = std::move(picked)](const QString &file) {
                         if (!file.isEmpty())
                             picked(QUrl::fromLocalFile(file));
                     });
    dialog->open();
}

QFuture<std::optional<QByteArray>> PhotoLibrary::load(const QUrl &item)
{
    if (const Loader &loader = loaderOverride())
        return loader(item);
    return QtConcurrent::run(
        [](const QString &path) -> std::optional<QByteArray> {
            std::optional<QByteArray> bytes = readPhoto(path);
            if (!bytes)
                return bytes;
            // A camera's photo is far larger than the service takes; bytes that are no image
            // at all are kept as they are and show the placeholder.
            return ImageDecoder::uploadable(*bytes, uploadLongSide, serviceMaxBytes)
                .value_or(*bytes);
        },
        item.isLocalFile() ? item.toLocalFile() : QString());
}

QString PhotoLibrary::imageNameFilter()
{
    QStringList patterns;
    // Both cases: cameras name their files "IMG_0001.JPG", and not every chooser ignores case.
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format).toLower();
        patterns.append(u"*."_s + suffix);
        patterns.append(u"*."_s + suffix.toUpper());
    }
    std::sort(patterns.begin(), patterns.end());
    return u"Imágenes (%1)"_s.arg(patterns.join(u' '));
}

void PhotoLibrary::setChooserOverride(Chooser chooser)
{
    chooserOverride() = std::move(chooser);
}

void PhotoLibrary::setLoaderOverride(Loader loader)
{
    loaderOverride() = std::move(loader);
}
