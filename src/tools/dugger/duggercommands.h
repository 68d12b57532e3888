#pragma once
// The interface debugger's command texts and the limits of its controls. Pure.

#include "iox/serialcommands.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace tessary::dugger {

// "DO" + the byte of the eight check boxes (bit n = Dn) + CR: D0 and D3 give "DO9\r".
QByteArray digitalOutputs(const std::array<bool, 8>& lines);
// "O" + n + value text + CR ("O2-5\r"); nothing below -2048.
std::optional<QByteArray> analogueOutput(int n, int value);
QByteArray readAnalogue(int n);  // "I" + n + CR
QByteArray readFrequency(int n); // "C" + n + CR
QByteArray setFilter(int value); // "F" + value + CR
// The highest scope input for the wiring: 15 single-ended, 7 differential.
int scopeInputMax(TIOXInputMode mode);
// A scope input value after the wiring changed: above the highest one it becomes 0.
int scopeInputFor(int value, TIOXInputMode mode);

// An interface card's answer to "COR\r" (payload, type byte 0x9D, CR), perhaps after line
// noise: the identification ("FW3.20:IOX7:0;"), or nothing for anything else.
std::optional<QString> cardIdentification(const QByteArray& received);

} // namespace tessary::dugger
