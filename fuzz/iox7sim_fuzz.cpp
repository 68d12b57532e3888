// The card simulator takes any bytes: whatever arrives, in whatever pieces, it never
// crashes, and everything it sends back is framed as replies (payload, type byte, CR).

#include "sim/iox7sim/iox7card.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessary::sim;

void checkFramed(const QByteArray& replies) {
    qsizetype start = 0;
    while (start < replies.size()) {
        const qsizetype cr = replies.indexOf('\r', start);
        if (cr < start + 1)
            std::abort(); // bytes after the last CR, or a CR without a type byte
        const auto type = static_cast<unsigned char>(replies[cr - 1]);
        if (type < 0x80 || type > 0xA0)
            std::abort();
        start = cr + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the model, the card and the size of the pieces.
    const int piece = 1 + (data[0] & 0x1F);
    Iox7CardConfig config;
    config.model = data[0] & 0x80 ? Iox7Model::IOX5 : Iox7Model::IOX7;
    config.cardNumber = (data[0] >> 6) & 1;
    config.watchdogLine = 7;
    RigModel rig;
    rig.inverter().type = InverterType::VXSM;
    Iox7Card card(rig, config);
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    for (qsizetype at = 0; at < length; at += piece) {
        checkFramed(
            card.receive(QByteArrayView(bytes + at, std::min<qsizetype>(piece, length - at))));
        rig.step(0.05);
        checkFramed(card.poll());
    }
    return 0;
}
