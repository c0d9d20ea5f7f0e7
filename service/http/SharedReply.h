// A reply body held in memory and shared, without copies, by the requests that send it and
// the cache that keeps it for the next load (see ReplyCache). All such
// bodies together stay within a budget, so that many clients that do not read cannot pile up
// big replies: past it, a big reply is streamed a page at a time instead.
#pragma once

#include <QByteArray>

#include <memory>

namespace SharedReply {

inline constexpr qsizetype budget = 64 * 1024 * 1024;

// Whether a body of up to size bytes more fits in the budget now.
bool fits(qsizetype size);
// The bytes, counted against the budget for as long as anyone holds them.
std::shared_ptr<const QByteArray> make(QByteArray bytes);

} // namespace SharedReply
