#include "security/InvoiceCheck.h"

#include "security/PhotoCheck.h"

// qpdf's own smart pointer is on its way out; the headers use std::shared_ptr only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString notPdf = u"La factura no es un PDF válido"_s;

// Names that run something or carry another file: JavaScript, launch actions and embedded
// files have no place in a shop's invoice, and staff open invoices in their viewers.
bool activeName(const std::string &name)
{
    return name == "/JavaScript" || name == "/JS" || name == "/Launch" || name == "/EmbeddedFile"
           || name == "/EmbeddedFiles";
}

// Looks through an object's direct parts (indirect ones are visited on their own) for a key or
// name of activeName(). Nesting beyond a sane depth counts as one.
bool holdsActiveContent(QPDFObjectHandle object, int depth)
{
    if (depth > 64)
        return true;
    if (object.isName())
        return activeName(object.getName());
    if (object.isStream())
        object = object.getDict();
    if (object.isDictionary()) {
        for (const std::string &key : object.getKeys()) {
            if (activeName(key))
                return true;
            QPDFObjectHandle value = object.getKey(key);
            if (!value.isIndirect() && holdsActiveContent(value, depth + 1))
                return true;
        }
        return false;
    }
    if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems(); ++i) {
            QPDFObjectHandle item = object.getArrayItem(i);
            if (!item.isIndirect() && holdsActiveContent(item, depth + 1))
                return true;
        }
    }
    return false;
}

bool startsWith(const QByteArray &bytes, QByteArrayView prefix)
{
    return bytes.startsWith(prefix);
}

} // namespace

namespace InvoiceCheck {

bool knownType(const QString &tipo)
{
    return tipo == pdfType || tipo == jpegType || tipo == pngType;
}

std::optional<QString> pdfProblem(const QByteArray &bytes)
{
    // The header first: "%PDF-" and a version, where readers look for it.
    if (!startsWith(bytes, "%PDF-1.") && !startsWith(bytes, "%PDF-2."))
        return notPdf;
    try {
        QPDF pdf;
        // Nothing of a customer's file reaches the service's output.
        auto logger = QPDFLogger::create();
        logger->setInfo(logger->discard());
        logger->setWarn(logger->discard());
        logger->setError(logger->discard());
        pdf.setLogger(logger);
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile("factura.pdf", bytes.constData(), std::size_t(bytes.size()));
        if (pdf.isEncrypted())
            return u"La factura PDF está protegida con contraseña"_s;
        if (pdf.getAllPages().empty())
            return u"La factura PDF no tiene páginas"_s;
        if (holdsActiveContent(pdf.getTrailer(), 0))
            return u"La factura PDF contiene código o archivos adjuntos, que no se admiten"_s;
        for (QPDFObjectHandle &object : pdf.getAllObjects()) {
            if (holdsActiveContent(object, 0))
                return u"La factura PDF contiene código o archivos adjuntos, que no se admiten"_s;
        }
    } catch (const std::exception &) {
        return notPdf;
    }
    return std::nullopt;
}

std::optional<Refusal> refusal(const QByteArray &bytes, const QString &tipo)
{
    if (!knownType(tipo))
        return Refusal{400, u"La factura debe ser un PDF, JPEG o PNG"_s};
    if (bytes.size() > maxBytes)
        return Refusal{413, u"La factura pesa más de 10 MB"_s};
    if (bytes.isEmpty())
        return Refusal{400, u"La factura está vacía"_s};
    if (tipo == pdfType) {
        if (const auto problem = pdfProblem(bytes))
            return Refusal{400, *problem};
        return std::nullopt;
    }
    // An image is held to the profile photo's limits, a photo of the invoice being one.
    if (bytes.size() > PhotoCheck::maxBytes)
        return Refusal{413, u"La imagen de la factura pesa más de 5 MB"_s};
    const bool jpeg = tipo == jpegType;
    const bool formatMatches
        = jpeg ? startsWith(bytes, "\xFF\xD8\xFF") : startsWith(bytes, "\x89PNG\r\n\x1A\n");
    if (!formatMatches || !PhotoCheck::headerAcceptable(bytes) || !PhotoCheck::decodes(bytes)) {
        return Refusal{400, jpeg ? u"La factura no es una imagen JPEG válida"_s
                                 : u"La factura no es una imagen PNG válida"_s};
    }
    return std::nullopt;
}

} // namespace InvoiceCheck
