#include "security/InvoiceCheck.h"

#include "security/PhotoCheck.h"

// qpdf's own smart pointer is on its way out; the headers use std::shared_ptr only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QElapsedTimer>
#include <QStringList>

#include <csignal>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Present only in a process that runs under AddressSanitizer.
extern "C" void __asan_init() __attribute__((weak));

namespace {

const QString notPdf = u"La factura no es un PDF válido"_s;
const QString tooComplex = u"La factura PDF es demasiado compleja para revisarla"_s;

// What a child process can say with its exit status: an index into these, 0 for a sound file.
const QStringList &childAnswers()
{
    static const QStringList answers = {
        QString(),
        notPdf,
        u"La factura PDF está protegida con contraseña"_s,
        u"La factura PDF no tiene páginas"_s,
        u"La factura PDF contiene código o archivos adjuntos, que no se admiten"_s,
        tooComplex,
    };
    return answers;
}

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

// The bytes of address space this process has mapped, read the way a child just forked may:
// by plain system calls on /proc/self/statm, whose first field counts pages.
qint64 addressSpaceInUse()
{
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[64] = {};
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    qint64 pages = 0;
    for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + (text[i] - '0');
    return pages * ::sysconf(_SC_PAGESIZE);
}

} // namespace

namespace InvoiceCheck {

bool memoryBounded()
{
    // An address sanitizer reserves terabytes of address space up front, which a cap on it
    // would leave no room beyond; there the processor limit and the deadline alone bound the
    // parse.
    return &__asan_init == nullptr;
}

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
    } catch (const std::bad_alloc &) {
        return tooComplex;
    } catch (const std::exception &) {
        return notPdf;
    }
    return std::nullopt;
}

std::optional<QString> pdfProblemIsolated(const QByteArray &bytes, const Limits &limits)
{
    // The answers are made before the fork: the child only parses and exits.
    const QStringList &answers = childAnswers();
    // The bytes are in the child's copy of memory; it touches nothing else of this process's
    // and leaves with _exit, so no handler or buffer of the parent runs twice.
    const pid_t child = ::fork();
    if (child < 0)
        return tooComplex;
    if (child == 0) {
        const rlim_t cpu = rlim_t(limits.cpuSeconds);
        const rlimit cpuLimit{cpu, cpu + 1};
        ::setrlimit(RLIMIT_CPU, &cpuLimit);
        // qpdf turns a failed allocation into a complaint about the file; the child says
        // what it was before qpdf can.
        static int outOfMemory = 0;
        outOfMemory = int(answers.indexOf(tooComplex));
        std::set_new_handler([] { ::_exit(outOfMemory); });
        if (memoryBounded()) {
            const rlim_t cap = rlim_t(addressSpaceInUse() + limits.memoryBytes);
            const rlimit memory{cap, cap};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        const std::optional<QString> problem = pdfProblem(bytes);
        const qsizetype answer = problem ? answers.indexOf(*problem) : 0;
        ::_exit(answer < 0 ? 1 : int(answer));
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0
           && waited.elapsed() < limits.deadlineMs)
        ::usleep(2000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return tooComplex;
    }
    if (ended < 0 || !WIFEXITED(status))
        return tooComplex; // stopped at a limit, or crashed
    const int answer = WEXITSTATUS(status);
    if (answer == 0)
        return std::nullopt;
    return answer < answers.size() ? answers.at(answer) : tooComplex;
}

std::optional<Refusal> refusal(const QByteArray &bytes, const QString &tipo, const Limits &limits)
{
    if (!knownType(tipo))
        return Refusal{400, u"La factura debe ser un PDF, JPEG o PNG"_s};
    if (bytes.size() > maxBytes)
        return Refusal{413, u"La factura pesa más de 10 MB"_s};
    if (bytes.isEmpty())
        return Refusal{400, u"La factura está vacía"_s};
    if (tipo == pdfType) {
        if (const auto problem = pdfProblemIsolated(bytes, limits))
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
