// Where the profile's photos come from: the desktop's own file chooser (through the desktop
// portal where there is one), offering only images, one at a time; and the chosen file's bytes,
// read off the UI thread exactly as they are on disk.
//
//     PhotoLibrary::choose(picker, [view = QPointer(this)](const QUrl &item) { ... });
//     QFuture<std::optional<QByteArray>> data = PhotoLibrary::load(item);
//
// A photo larger than uploadLongSide pixels on its long side, or past the service's limits, is
// delivered as an upright JPEG copy of that size instead of the file's own bytes.
//
// Tests stand in for the chooser and for the reading with the two overrides.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

class PhotoLibrary
{
public:
    using Picked = std::function<void(const QUrl &item)>;
    using Chooser = std::function<void(QWidget *parent, Picked picked)>;
    using Loader = std::function<QFuture<std::optional<QByteArray>>(const QUrl &item)>;

    // A larger file is not read at all: it could never be sent, and reading it could exhaust
    // memory.
    static constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;
    // The long side of the copy sent in place of a larger photo, and the most bytes the service
    // takes of a photo.
    static constexpr int uploadLongSide = 1024;
    static constexpr qint64 serviceMaxBytes = 5 * 1024 * 1024;

    // Opens the chooser over parent, without blocking. picked is called once with the chosen
    // file, on the UI thread; not at all when the chooser is cancelled or parent is destroyed.
    static void choose(QWidget *parent, Picked picked);

    // The photo's bytes as they are sent (the file's own, or the copy above), read and scaled on
    // a worker thread. Nothing when the file cannot be read, is not a regular file, is empty or
    // is larger than maximumFileBytes.
    static QFuture<std::optional<QByteArray>> load(const QUrl &item);

    // The name filter of the chooser: every format the image decoder reads.
    static QString imageNameFilter();

    static void setChooserOverride(Chooser chooser);
    static void setLoaderOverride(Loader loader);
};
