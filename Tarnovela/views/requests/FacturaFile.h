// The invoice of a pre-alert: a file chosen with the desktop's own file chooser (through the
// desktop portal where there is one), then read and checked on a worker thread. An invoice is a
// PDF, JPEG or PNG file of at most 10 MiB; what it is comes from its content, by the shared MIME
// database, never from its name, so a renamed program is no invoice.
//
//     FacturaFile::choose(button, [view = QPointer(this)](const QString &path) { ... });
//     QFuture<FacturaFile::Read> read = FacturaFile::read(path);
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// An invoice read and ready to send.
struct Factura
{
    QString nombre; // the file's name, without its folder
    QString tipo;   // "application/pdf", "image/jpeg" or "image/png"
    QString base64; // the bytes, standard Base64 with padding
    qint64 bytes = 0;

    bool operator==(const Factura &) const = default;
};

namespace FacturaFile {

inline constexpr qint64 maximumBytes = 10 * 1024 * 1024;

enum class Problem {
    None,
    TooLarge,   // over maximumBytes: not read at all
    WrongKind,  // not a PDF, JPEG or PNG by its content
    Unreadable, // missing, not a regular file, empty, or unreadable
};

struct Read
{
    std::optional<Factura> factura;
    Problem problem = Problem::None;
};

// Opens the chooser over parent without blocking; picked gets the chosen file's path on the UI
// thread, and is not called when the chooser is cancelled or parent is destroyed.
void choose(QWidget *parent, std::function<void(const QString &path)> picked);

// Reads and checks the file on a worker thread. Only a regular file is opened, so a pipe or a
// device cannot keep the read waiting.
QFuture<Read> read(const QString &path);

// The chooser's filter: the three kinds, in both letter cases.
QString nameFilter();

} // namespace FacturaFile
