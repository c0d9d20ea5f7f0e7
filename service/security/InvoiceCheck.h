// What the service accepts as a shop's invoice: a PDF, JPEG or PNG file of at most 10 MiB that
// is what its stated type says. A PDF must begin with its header and parse as a whole with qpdf,
// strictly (no repair of a damaged file), with at least one page, unencrypted, and with no
// script, launch action or embedded file in it, as the courier's staff open it; an image must
// pass the profile photo's check and be of the stated format.
//
// Parsing a PDF inflates its compressed object streams, and a few megabytes of them may inflate
// to gigabytes, which qpdf does not bound. So the parse runs in a child process of its own, with
// caps on its memory and processor time and a deadline: a file past them is refused, and
// whatever it does to qpdf stays in the child.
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

// What the child process that parses a PDF may use: memory beyond what the service had mapped
// when it forked, processor time, and time in all.
struct Limits
{
    qint64 memoryBytes = 512LL * 1024 * 1024;
    int cpuSeconds = 10;
    int deadlineMs = 20'000;
};

// Whether the type is one that is accepted at all.
bool knownType(const QString &tipo);

// Why the bytes are not accepted as an invoice of that type; nothing when they are.
std::optional<Refusal> refusal(const QByteArray &bytes, const QString &tipo,
                               const Limits &limits = {});

// Only the PDF's part, in this process: why qpdf refuses it; nothing when it is a sound PDF.
std::optional<QString> pdfProblem(const QByteArray &bytes);

// Whether the child's memory cap applies (not under an address sanitizer, whose reserved
// address space leaves no room below any cap).
bool memoryBounded();

// The same in a child process, within the limits.
std::optional<QString> pdfProblemIsolated(const QByteArray &bytes, const Limits &limits);

} // namespace InvoiceCheck
