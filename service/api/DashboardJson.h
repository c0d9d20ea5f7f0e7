// The dashboard reply written straight to JSON text, field by field from the reply records'
// own key lists, without building a document first: for a customer with thousands of
// packages the document classes cost most of the reply's time. The text decodes as the
// app's DashboardResponse; the customer's photo is not part of it (no screen reads it there).
//
//     QByteArray out = DashboardJson::begin();
//     for each quote, as the store's UTF-8 text:
//         DashboardJson::appendQuote(out, origen, descripcion, estado, first);
//     DashboardJson::endQuotes(out);
//     for each package, as the store's UTF-8 text, or its literals as the store keeps them:
//         DashboardJson::appendPackage(out, tracking, descripcion, estado, fecha, first);
//         DashboardJson::appendPackageLiterals(out, tracking, descripcion, estado, fecha, first);
//     DashboardJson::end(out);
#pragma once

#include "models/Responses.h"

#include <QByteArray>

namespace DashboardJson {

// Everything up to the first quote: the status and the opening of the quote list.
QByteArray begin();
// One quote from its fields as UTF-8 text; first tells whether it is the first of the list.
void appendQuote(QByteArray &out, QByteArrayView origen, QByteArrayView descripcion,
                 QByteArrayView estado, bool first);
// The end of the quote list and the opening of the package list.
void endQuotes(QByteArray &out);
// One package from its fields as UTF-8 text; first tells whether it is the first of the list.
void appendPackage(QByteArray &out, QByteArrayView tracking, QByteArrayView descripcion,
                   QByteArrayView estado, QByteArrayView fecha, bool first);
// The same from its fields written already as JSON string literals, as appendString() writes
// them: they go in as they are.
void appendPackageLiterals(QByteArray &out, QByteArrayView tracking, QByteArrayView descripcion,
                           QByteArrayView estado, QByteArrayView fecha, bool first);
void end(QByteArray &out);

// A JSON string literal of the text, quotes included.
void appendString(QByteArray &out, const QString &text);
void appendString(QByteArray &out, QByteArrayView utf8);

} // namespace DashboardJson
