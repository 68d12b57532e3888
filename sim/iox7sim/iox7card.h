#pragma once
// One IOX7 (or IOX5) card on its virtual COM port, as the program sees it: text commands
// in, replies out. A reply is its payload, one type byte and CR; several may come back
// from one call. The card reads and drives the shared rig model with the same volts to
// counts conversion as the legacy cards, but delivers signed values (count - 2048), so a
// rig's calibration reads the same on both paths. Pure state: time moves only when the
// owner steps the rig; poll() then hands out replies that fell due (the end of a scan).

#include "sim/physics/rigmodel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <vector>

namespace tessary::sim {

enum class Iox7Model { IOX7, IOX5 };

struct Iox7CardConfig {
    Iox7Model model = Iox7Model::IOX7;
    int cardNumber = 0; // 0 master (rig channels 0.., lines 0..), 1 slave (100.., lines 8..)
    int apparatus = 0;  // apparatus identity on an IOX7 master's inputs 2..5 (0..15)
    // Rig line of the card's watchdog relay (output byte 1, bit 7); -1: the plain line 15.
    int watchdogLine = -1;
};

// The rig line the wiring uses for the watchdog, or -1 when it has none.
int watchdogLineOf(const RigWiring& wiring);

class Iox7Card {
public:
    // Reply type bytes.
    static constexpr char AnalogueOutputAck = char(0x80); // + output number
    static constexpr char DigitalOutputAck = char(0x84);
    static constexpr char DigitalInputs = char(0x85);
    static constexpr char AnalogueRecord = char(0x86);
    static constexpr char SingleInput = char(0x87); // + input number
    static constexpr char InputModeAck = char(0x97);
    static constexpr char FrequencyCount = char(0x98);
    static constexpr char FilterAck = char(0x99);
    static constexpr char ScanStarted = char(0x9A);
    static constexpr char ScanFinished = char(0x9B);
    static constexpr char Identification = char(0x9D);
    static constexpr char InverterReply = char(0x9E);
    static constexpr char SecondInputByte = char(0x9F);
    static constexpr char OutputByte1Ack = char(0xA0);

    static constexpr int InputCount = 16;
    static constexpr int MaxScanSamples = 8192;
    // Samples a scan with an analogue trigger keeps from before the trigger.
    static constexpr int PreTriggerSamples = 1000;
    // A command longer than this without its CR is garbage: it is dropped.
    static constexpr qsizetype MaxCommandLength = 256;

    Iox7Card(RigModel& rig, Iox7CardConfig config);

    // Bytes from the program (any split); the replies to every command completed by them.
    QByteArray receive(QByteArrayView bytes);
    // Replies that fell due by the rig's time.
    QByteArray poll();
    // USB power lost: the card's lines and outputs let go, every setting is back to its
    // power-on state and a running scan is gone.
    void powerDown();

    // The identification payload: printable text with the model tag at 1-based positions
    // length - 6 .. length - 3 and the card number at length - 1.
    static QByteArray identification(Iox7Model model, int cardNumber);

    const Iox7CardConfig& config() const { return m_config; }
    bool singleEnded() const { return m_singleEnded; }
    int filter() const { return m_filter; }
    bool scanning() const { return m_scanEndS >= 0.0; }
    // Commands answered with nothing because they were unknown, malformed or out of range
    // (a tally for the simulator's user: it survives powerDown()).
    int ignoredCommands() const { return m_ignored; }

private:
    QByteArray execute(QByteArrayView command);
    QByteArray ignore();
    QByteArray analogueRecords();
    QByteArray frequencyCount(int line);
    QByteArray setAnalogueOutput(int output, QByteArrayView value);
    QByteArray setOutputByte(int byteIndex, int value, char ack);
    QByteArray startScan(QByteArrayView kind, QByteArrayView arguments);
    QByteArray transfer(int start, int count);
    QByteArray inverter(QByteArrayView frame);

    bool isIox7() const { return m_config.model == Iox7Model::IOX7; }
    int rigChannel(int input) const { return (m_config.cardNumber == 0 ? 0 : 100) + input; }
    int rigLine(int line) const { return (m_config.cardNumber == 0 ? 0 : 8) + line; }
    double inputVolts(int input, bool singleEnded);
    int inputByte(int byteIndex) const;

    RigModel* m_rig; // never null
    Iox7CardConfig m_config;
    QByteArray m_pending;
    bool m_singleEnded = true; // until told otherwise by IM1
    int m_filter = 0;
    int m_ignored = 0;
    std::vector<double> m_countBase; // pulses already reported per input line

    // The last scan: readings alternate its first and second input.
    std::vector<int> m_scan;
    std::array<int, 2> m_scanInputs{};
    int m_scanEnd = 0;        // end position reported with the finish reply
    double m_scanEndS = -1.0; // rig time the running scan finishes; -1: none running
};

} // namespace tessary::sim
