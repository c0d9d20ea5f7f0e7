// A reply body produced piece by piece while the client reads it, so a big reply never sits
// whole in memory. The server pulls from it on the thread that serves the connection, one
// piece at a time and only when the client has taken the previous one.
#pragma once

#include <QtGlobal>

class HttpBodySource
{
public:
    virtual ~HttpBodySource() = default;

    // Writes up to max bytes into buffer: the count written, 0 at the end of the body, or -1
    // when the body cannot be finished (the connection is then closed, so the client sees a
    // truncated reply rather than a wrong one).
    virtual qsizetype read(char *buffer, qsizetype max) = 0;
};
