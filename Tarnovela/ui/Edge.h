// Padding per edge, as QMargins (left, top, right, bottom); combine with +:
//     Edge::horizontal(16) + Edge::vertical(12)
#pragma once

#include <QMargins>

namespace Edge {

constexpr QMargins all(int n)
{
    return {n, n, n, n};
}
constexpr QMargins top(int n)
{
    return {0, n, 0, 0};
}
constexpr QMargins bottom(int n)
{
    return {0, 0, 0, n};
}
constexpr QMargins leading(int n)
{
    return {n, 0, 0, 0};
}
constexpr QMargins trailing(int n)
{
    return {0, 0, n, 0};
}
constexpr QMargins horizontal(int n)
{
    return {n, 0, n, 0};
}
constexpr QMargins vertical(int n)
{
    return {0, n, 0, n};
}

} // namespace Edge
