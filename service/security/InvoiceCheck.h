// What the service accepts as a shop's invoice: a PDF, JPEG or PNG file of at most 10 MiB that
// is what its stated type says. A PDF must begin with its header and parse as a whole with qpdf,
// strictly (no repair of a damaged file), with at least one page, unencrypted, and with no
// script, launch action or embedded file in it, as the courier's staff open it; an image must
// pass the profile photo's check and be of the stated format.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace InvoiceCheck {

inline constexpr qint64 maxBytes = 10 * 1024 * 1024;

inline constexpr QLatin1StringView pdfType{"application/pdf"};
inline constexpr QLatin1StringView jpegType{"image/jpeg"};
inline constexpr QLatin1StringView pngType{"image/png"};

struct Refusal
{
    int status = 0; // 413 for a file too big, 400 otherwise
    QString message;
};

// Whether the type is one that is accepted at all.
bool knownType(const QString &tipo);

// Why the bytes are not accepted as an invoice of that type; nothing when they are.
std::optional<Refusal> refusal(const QByteArray &bytes, const QString &tipo);

// Only the PDF's part: why qpdf refuses it; nothing when it is a sound PDF.
std::optional<QString> pdfProblem(const QByteArray &bytes);

} // namespace InvoiceCheck
