#pragma once
// Shared by both paths' output code: bit setting in the shadow output words and the pause
// between the commands of a reset sequence.

#include <QtGlobal>

namespace tessary::iox {

inline constexpr int ResetPauseMs = 5;

inline quint16 withBit(quint16 word, int bit, bool on) {
    const auto mask = quint16(1u << bit);
    return on ? quint16(word | mask) : quint16(word & ~mask);
}

} // namespace tessary::iox
