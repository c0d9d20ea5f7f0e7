// PDF files for tests, written out object by object with a correct cross-reference table, so
// that what a test changes is only what it means to change.
#pragma once

#include <QByteArray>
#include <QList>

namespace TestDocuments {

// A PDF of these objects, numbered from 1; the first is the catalog. extraTrailer goes into the
// trailer's dictionary as it is.
inline QByteArray pdf(const QList<QByteArray> &objects, const QByteArray &extraTrailer = {})
{
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R "
           + extraTrailer + ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A one-page invoice; catalogExtra goes into the catalog's dictionary.
inline QByteArray onePage(const QByteArray &catalogExtra = {},
                          const QList<QByteArray> &moreObjects = {})
{
    const QByteArray text = "BT /F1 12 Tf 72 720 Td (Factura 0001) Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + ">>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    objects += moreObjects;
    return pdf(objects);
}

// The first bytes of a Linux program (ELF, x86-64) and of a Windows one (MZ), as a renamed
// executable would begin, followed by filler.
inline QByteArray linuxProgram()
{
    return QByteArray("\x7F"
                      "ELF\x02\x01\x01\x00",
                      8)
           + QByteArray(1024, '\0');
}

inline QByteArray windowsProgram()
{
    return QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(1024, '\0');
}

} // namespace TestDocuments
