// The inverter's frames: request bytes and checksums, replies checked and read, program
// numbers by inverter kind.

#include "iox/inverterframes.h"

#include <gtest/gtest.h>

namespace tessary::test {
namespace {

using inverter::Kind;

struct RequestCase {
    const char* name;
    const char* functionCode;
    const char* checksum;
};

class InverterRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(InverterRequest, EndsWithTheChecksumOfStationThroughEtx) {
    const QByteArray f = inverter::readRequest(GetParam().functionCode);
    ASSERT_EQ(f.size(), inverter::RequestLength);
    EXPECT_EQ(f.right(2), QByteArray(GetParam().checksum));
}

INSTANTIATE_TEST_SUITE_P(Queries, InverterRequest,
                         ::testing::Values(RequestCase{"Presence", "J01", "46"},
                                           RequestCase{"Type", "H10", "44"},
                                           RequestCase{"Program", "A05", "41"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(InverterRequest, PresenceQueryBytes) {
    // The characters from the station number through the ETX add up to 582 (0x246).
    EXPECT_EQ(inverter::readRequest("J01"), QByteArray("\x01"
                                                       "01\x05"
                                                       "RJ01 0000\x03"
                                                       "46"));
    EXPECT_EQ(inverter::checksum(QByteArray("01\x05RJ01 0000\x03")), QByteArray("46"));
}

// A reply as an inverter sends it: SOH, station, ACK/NAK, command, blank, data, ETX, sum.
QByteArray reply(char ackNak, QByteArrayView command, QByteArrayView data) {
    QByteArray body("01");
    body += ackNak;
    body += command;
    body += ' ';
    body += data;
    body += inverter::ETX;
    return QByteArray(1, inverter::SOH) + body + inverter::checksum(body);
}

struct ReplyCase {
    const char* name;
    QByteArray text;
    bool parsed;
    bool checksumGood;
    bool accepted;
    const char* command;
    const char* data;
};

class InverterReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(InverterReply, IsCheckedAndRead) {
    const ReplyCase& c = GetParam();
    const auto r = inverter::parseReply(c.text);
    ASSERT_EQ(r.has_value(), c.parsed);
    if (!r)
        return;
    EXPECT_EQ(r->checksumGood, c.checksumGood);
    EXPECT_EQ(r->accepted, c.accepted);
    EXPECT_EQ(r->command, QByteArray(c.command));
    EXPECT_EQ(r->data, QByteArray(c.data));
}

QByteArray damaged(QByteArray text) {
    text[text.size() - 1] = text.back() == '0' ? '1' : '0';
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, InverterReply,
    ::testing::Values(ReplyCase{"Accepted", reply(inverter::ACK, "RA05", "0034"), true, true, true,
                                "RA05", "0034"},
                      ReplyCase{"Refused", reply(inverter::NAK, "RH10", "0000"), true, true, false,
                                "RH10", "0000"},
                      ReplyCase{"WrongChecksum", damaged(reply(inverter::ACK, "RJ01", "0001")),
                                true, false, false, "RJ01", "0001"},
                      // Noise in front of the frame does not matter: the last 15 characters count.
                      ReplyCase{"NoiseInFront", "xx" + reply(inverter::ACK, "RJ01", "0001"), true,
                                true, true, "RJ01", "0001"},
                      ReplyCase{"Short", QByteArray("01\x06RJ01"), false, false, false, "", ""},
                      ReplyCase{"Garbled", QByteArray("#######@@@@@@@@"), true, false, false,
                                "####", "@@@@"}),
    [](const auto& p) { return std::string(p.param.name); });

struct ProgramCase {
    const char* name;
    Kind kind;
    const char* data;
    std::optional<int> program;
};

class InverterProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(InverterProgram, FollowsTheKind) {
    EXPECT_EQ(inverter::programNumber(GetParam().kind, GetParam().data), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(Programs, InverterProgram,
                         ::testing::Values(ProgramCase{"Vxsm", Kind::VXSM, "0034", 52},
                                           ProgramCase{"Vxr", Kind::VXR, "0034", 5},
                                           ProgramCase{"VxrTiesToEven", Kind::VXR, "0019", 2},
                                           ProgramCase{"UnknownKind", Kind::Unknown, "0034", 0},
                                           ProgramCase{"LowerCaseHex", Kind::VXSM, "00ff", 255},
                                           ProgramCase{"NotHex", Kind::VXSM, "00G1", std::nullopt},
                                           ProgramCase{"TooShort", Kind::VXSM, "34", std::nullopt}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(InverterProgramName, NamesTheApparatusOrTheNumber) {
    EXPECT_EQ(inverter::programName(3), QStringLiteral("QH22"));
    EXPECT_EQ(inverter::programName(0), QStringLiteral("nothing"));
    EXPECT_EQ(inverter::programName(13), QStringLiteral("spare"));
    EXPECT_EQ(inverter::programName(52), QStringLiteral("program 52"));
}

} // namespace
} // namespace tessary::test
