#pragma once
// The heat-exchanger rig as an interface device sees it: sensors that turn the physics
// into volts on analogue inputs, switches and flow-meter pulses on digital inputs, and
// actuators driven by analogue outputs and digital lines. Channels use the program's
// numbering: analogue inputs 0..15 (main), 16..31 (external multiplexer on input 0),
// 100..131 (expansion); analogue outputs 0..3 and 100..103; digital lines 0..7 (main)
// and 8..15 (expansion). Pure state: time advances only through step(); card backends
// (legacy cards, the IOX7 simulator) read and drive it and add their own conversions.

#include "sim/physics/column.h"
#include "sim/physics/heatexchanger.h"
#include "sim/physics/inverter.h"
#include "sim/physics/rng.h"

#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tessary::sim {

enum class Sensor {
    // Water temperatures (degrees C) at the exchanger's stations: end A where the hot
    // stream enters, a third and two thirds along, end B.
    HotAtA,
    HotAtThird,
    HotAtTwoThirds,
    HotAtB,
    ColdAtA,
    ColdAtThird,
    ColdAtTwoThirds,
    ColdAtB,
    LoopTemperature,  // heated tank (or the bench's sump), degrees C
    Ambient,          // room, degrees C
    HotFlow,          // pumped loop, litres per minute
    ColdFlow,         // mains water, litres per minute
    PipePressureDrop, // friction bench: mbar across the test pipe's tappings
    HeaterSetting,    // stepped heater controller's setting, percent
    Conductivity,     // loop water, microsiemens per cm (rises 2 % per kelvin)
    CollectedVolume,  // measuring vessel, litres
    // Distillation column (degrees C; litres): 0 on a rig without one.
    ColumnJacket,
    ColumnReboiler,
    ColumnTray,
    ColumnTop,
    ColumnDistillate,
    PumpHead, // pump test set: delivery pressure, bar
};

enum class Actuator {
    HeaterPower,        // 0 V = 0, 5 V = full
    PumpSpeed,          // 0 V = 0, 5 V = full
    CollectValve,       // measuring vessel: above half scale its dump valve shuts and it fills
    PumpSpeedReference, // the pump inverter's remote speed set point: above 0 V it sets the
                        // speed instead of the pump speed output
};

enum class OutputFunction {
    PumpOn,         // pump supply; the speed comes from its analogue output
    HeaterOn,       // heater contactor; the power comes from its analogue output
    ColdSupply,     // mains solenoid valve ahead of the hand valve
    CoCurrent,      // changeover valves: on = cold enters at end A, off = at end B
    Watchdog,       // toggled by the program; once seen, the heater drops out when it stops
    DrainValve,     // opens the loop to the drain; no effect on the readings
    SecondHeater,   // a second element of half the heater's power, switched on and off
    RefluxSplitter, // distillation column: on = condensate back to the column
    DivertValve,    // pump test set: delivery to the sump, so the measuring tank drains
};

enum class InputFunction {
    LevelOk,        // tank level switch: closed while the tank holds enough water
    ColdFlowSwitch, // closed while cold water flows
    HotFlowPulse,   // flow meters' pulse trains
    ColdFlowPulse,
    LevelHigh,    // tank level switch: closed while the tank is two thirds full or more
    VesselIdle,   // measuring vessel: open only while it fills
    ShaftPulse,   // pump shaft tachometer: pulsesPerRev pulses a revolution
    TankFull,     // measuring tank: closed above its upper mark
    TankNotEmpty, // measuring tank: closed above its lower mark
    IdentityLink, // a wire link that is always closed (the apparatus identity inputs)
};

// A sensor's characteristic: (sensor value, volts) points in ascending order, straight
// lines between them and beyond the ends; the output saturates at 0 and 5 V.
using SensorCurve = std::vector<std::pair<double, double>>;

struct AnalogueInputWire {
    int channel = 0;
    Sensor sensor = Sensor::HotAtA;
    SensorCurve curve;
};
struct AnalogueOutputWire {
    int channel = 0;
    Actuator actuator = Actuator::HeaterPower;
};
struct DigitalOutputWire {
    int line = 0;
    OutputFunction function = OutputFunction::PumpOn;
};
struct DigitalInputWire {
    int line = 0;
    InputFunction function = InputFunction::LevelOk;
};

struct RigWiring {
    std::vector<AnalogueInputWire> analogueInputs;
    std::vector<AnalogueOutputWire> analogueOutputs;
    std::vector<DigitalOutputWire> digitalOutputs;
    std::vector<DigitalInputWire> digitalInputs;
    bool multiplexer = false;     // external multiplexer on input 0, addressed by lines 0..4
    double noiseVolts = 0.002;    // standard deviation of every sensor's noise
    double pulsesPerLitre = 4500; // flow meters
    double testPipeBoreMm = 0.0;  // friction bench: test pipe in the pumped loop
    double testPipeLengthM = 0.0; // between the pressure tappings
    // A heater whose power setting (256 steps) moves one step up on each change of the raise
    // line and one step down on each change of the lower line; -1: no such heater. It takes
    // precedence over a HeaterPower output.
    int heaterRaiseLine = -1;
    int heaterLowerLine = -1;
    // A 12-bit serial DAC clocked on this line, data on the next, latched on the one after;
    // the first DAC's value (the last 12 bits clocked in) closes the control valve in the
    // pumped loop in proportion. The valve is open until a value is latched. -1: no valve.
    int valveDacClockLine = -1;
    double vesselLitres = 2.0; // measuring vessel's capacity
    // Pump test set: the pump's speed at full flow (its speed follows the flow), tachometer
    // pulses a revolution, the measuring tank the pump draws from (0: none) and the pump's
    // shut-off head at full speed.
    double pumpFullSpeedRpm = 2900.0;
    int pulsesPerRev = 1;
    double measuringTankLitres = 0.0;
    double shutOffHeadBar = 2.0;
};

// Marks of the pump test set's measuring tank, as fractions of its capacity.
inline constexpr double TankUpperMarkFraction = 0.9;
inline constexpr double TankLowerMarkFraction = 0.1;

// The heat exchanger's wiring (rigs/heatex): the same channels as its data-source sheet.
RigWiring heatexWiring();

struct RigSetup {
    RigWiring wiring;
    HeatExchangerParams params;
    // A distillation column heated by the rig's heater (its power output and contactor).
    std::optional<ColumnParams> column;
    InverterModel inverter; // none unless the rig has one
};
// The sample rig of that folder name ("heatex", "flowbench", "column", "pumptest"); any other
// rig gets the heat exchanger, so the program runs on it with plausible values.
RigSetup rigSetupFor(QStringView rigName);

class RigModel {
public:
    static constexpr int DigitalLines = 16;
    static constexpr double FullScaleVolts = 5.0;

    explicit RigModel(RigWiring wiring = heatexWiring(), const HeatExchangerParams& params = {},
                      std::uint64_t seed = 1);
    explicit RigModel(const RigSetup& setup, std::uint64_t seed = 1);

    void step(double dtS);
    double timeS() const { return m_physics.timeS(); }

    HeatExchanger& physics() { return m_physics; }
    const HeatExchanger& physics() const { return m_physics; }
    // The column of a rig that has one, else null.
    const DistillationColumn* column() const { return m_column ? &*m_column : nullptr; }
    InverterModel& inverter() { return m_inverter; }

    // Volts at an analogue input now, with fresh noise; 0 V on an unwired channel.
    double analogueInputVolts(int channel);
    // What a sensor of that kind reads without noise, in its engineering units.
    double sensorValue(Sensor sensor) const;

    void setAnalogueOutputVolts(int channel, double volts);
    double analogueOutputVolts(int channel) const;

    void setDigitalOutput(int line, bool on);
    bool digitalOutput(int line) const;
    bool digitalInput(int line) const;
    // Pulses seen so far on a digital input (fractional); 0 on lines without pulses.
    double pulseCount(int line) const;

    // The level in the loop tank (0..1); the level switch opens below a third and takes
    // the heater off, as on the real rig.
    void setLoopLevel(double fraction);
    // The hand valve in the cold mains line (0..1).
    void setHandValve(double fraction);
    // The program's watchdog line has not changed for this long: the heater drops out.
    static constexpr double WatchdogTimeoutS = 5.0;
    bool watchdogTripped() const;
    // The measuring tank's contents, litres.
    double tankLitres() const { return m_tankL; }
    // The pump's shaft speed, rev/min.
    double pumpSpeedRpm() const;
    // The stepped heater's setting (0..255) and the control valve's opening (0..1).
    int heaterSteps() const { return m_heaterSteps; }
    double valveOpening() const { return m_valve; }

private:
    void applyOutputs();
    void lineChanged(int line, bool on);
    bool collecting() const;
    double pipePressureDropMbar() const;
    static int outputIndex(int channel); // 0..7, or -1 for a channel that is not an output

    RigWiring m_wiring;
    HeatExchanger m_physics;
    std::optional<DistillationColumn> m_column;
    InverterModel m_inverter;
    Rng m_rng;
    std::array<double, 8> m_aoVolts{};
    std::array<bool, DigitalLines> m_do{};
    double m_level = 1.0;
    double m_handValve = 0.5;
    double m_lastWatchdogChangeS = -1.0; // never seen
    double m_hotPulses = 0.0;
    double m_coldPulses = 0.0;
    int m_heaterSteps = 0;
    double m_valve = 1.0;
    std::uint32_t m_dacShift = 0;
    double m_vesselL = 0.0;
    double m_shaftPulses = 0.0;
    double m_tankL = -1.0; // measuring tank; starts full
};

} // namespace tessary::sim
