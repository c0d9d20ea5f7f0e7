#include "http/SharedReply.h"

#include <atomic>

namespace {

std::atomic<qsizetype> heldBytes{0};

struct Held
{
    explicit Held(QByteArray text)
        : bytes(std::move(text))
    {
        heldBytes += bytes.size();
    }
    ~Held() { heldBytes -= bytes.size(); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

    const QByteArray bytes;
};

} // namespace

bool SharedReply::fits(qsizetype size)
{
    return heldBytes.load() + size <= budget;
}

std::shared_ptr<const QByteArray> SharedReply::make(QByteArray bytes)
{
    auto held = std::make_shared<const Held>(std::move(bytes));
    return std::shared_ptr<const QByteArray>(held, &held->bytes);
}
