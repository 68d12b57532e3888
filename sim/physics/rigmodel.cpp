#include "sim/physics/rigmodel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessary::sim {

namespace {

constexpr double LevelSwitchFraction = 1.0 / 3.0;
constexpr int MuxEnableLine = 4; // low selects the multiplexer; lines 0..3 carry its address
constexpr int MultiplexedBase = 16;
constexpr double FlowSwitchLpm = 0.2;
constexpr double LevelHighFraction = 2.0 / 3.0;
constexpr int HeaterTopStep = 255;
constexpr double HeaterStepPercent = 100.0 / 256.0;
constexpr int DacBits = 12;
constexpr double VesselDrainLps = 0.5;
constexpr double ConductivityAt25C = 450.0; // mains water, microsiemens per cm
constexpr double SecondHeaterShare = 0.5;

template <typename Wires, typename Key>
auto findWire(const Wires& wires, Key Wires::value_type::*member, Key key) {
    return std::find_if(wires.begin(), wires.end(),
                        [&](const auto& w) { return w.*member == key; });
}

} // namespace

RigModel::RigModel(RigWiring wiring, const HeatExchangerParams& params, std::uint64_t seed)
    : m_wiring(std::move(wiring)), m_physics(params), m_rng(seed),
      m_tankL(m_wiring.measuringTankLitres) {
    applyOutputs();
}

RigModel::RigModel(const RigSetup& setup, std::uint64_t seed)
    : RigModel(setup.wiring, setup.params, seed) {
    m_inverter = setup.inverter;
    if (setup.column)
        m_column.emplace(*setup.column, seed);
    applyOutputs();
}

double RigModel::pumpSpeedRpm() const {
    const double full = m_physics.params().hotFlowMaxLpm;
    return full > 0.0 ? m_physics.hotFlowLpm() / full * m_wiring.pumpFullSpeedRpm : 0.0;
}

int RigModel::outputIndex(int channel) {
    if (channel >= 0 && channel <= 3)
        return channel;
    if (channel >= 100 && channel <= 103)
        return channel - 96;
    return -1;
}

void RigModel::step(double dtS) {
    if (!(dtS > 0.0))
        return;
    applyOutputs();
    m_physics.step(dtS);
    if (m_column)
        m_column->step(dtS);
    // The vessel fills from the test pipe while its dump valve is shut, up to its overflow.
    m_vesselL = collecting() ? std::min(m_vesselL + m_physics.hotFlowLpm() / 60.0 * dtS,
                                        m_wiring.vesselLitres)
                             : std::max(m_vesselL - VesselDrainLps * dtS, 0.0);
    // The pump draws from the measuring tank; the delivery returns to it unless diverted.
    const auto divert = findWire(m_wiring.digitalOutputs, &DigitalOutputWire::function,
                                 OutputFunction::DivertValve);
    const bool diverted =
        divert != m_wiring.digitalOutputs.end() && m_do[std::size_t(divert->line)];
    if (diverted)
        m_tankL = std::max(m_tankL - m_physics.hotFlowLpm() / 60.0 * dtS, 0.0);
    else
        m_tankL =
            std::min(m_tankL + m_physics.hotFlowLpm() / 60.0 * dtS, m_wiring.measuringTankLitres);
    m_shaftPulses += pumpSpeedRpm() / 60.0 * m_wiring.pulsesPerRev * dtS;
    const double perSecond = m_wiring.pulsesPerLitre / 60.0 * dtS;
    m_hotPulses += m_physics.hotFlowLpm() * perSecond;
    m_coldPulses += m_physics.coldFlowLpm() * perSecond;
}

bool RigModel::watchdogTripped() const {
    return m_lastWatchdogChangeS >= 0.0 && timeS() - m_lastWatchdogChangeS > WatchdogTimeoutS;
}

void RigModel::applyOutputs() {
    const auto& ao = m_wiring.analogueOutputs;
    const auto& dout = m_wiring.digitalOutputs;
    // A drive runs at its analogue output's level while its line is on; without an analogue
    // output it runs at full power, without a line it is always on. A rig with neither
    // has no such drive.
    const auto drive = [&](Actuator a, OutputFunction f) -> double {
        const auto level = findWire(ao, &AnalogueOutputWire::actuator, a);
        const auto line = findWire(dout, &DigitalOutputWire::function, f);
        if ((level == ao.end() && line == dout.end()) ||
            (line != dout.end() && !m_do[std::size_t(line->line)]))
            return 0.0;
        return level == ao.end()
                   ? 1.0
                   : m_aoVolts[std::size_t(outputIndex(level->channel))] / FullScaleVolts;
    };
    const auto supply = findWire(dout, &DigitalOutputWire::function, OutputFunction::ColdSupply);

    HeatExchangerInputs& in = m_physics.inputs();
    in.heaterDemand = m_wiring.heaterRaiseLine >= 0
                          ? double(m_heaterSteps) / HeaterTopStep
                          : drive(Actuator::HeaterPower, OutputFunction::HeaterOn);
    const auto second = findWire(dout, &DigitalOutputWire::function, OutputFunction::SecondHeater);
    if (second != dout.end() && m_do[std::size_t(second->line)])
        in.heaterDemand = std::min(1.0, in.heaterDemand + SecondHeaterShare);
    in.heaterEnabled = m_level >= LevelSwitchFraction && !watchdogTripped();
    double speed = drive(Actuator::PumpSpeed, OutputFunction::PumpOn);
    const auto reference =
        findWire(ao, &AnalogueOutputWire::actuator, Actuator::PumpSpeedReference);
    if (reference != ao.end() && speed > 0.0) {
        const double volts = m_aoVolts[std::size_t(outputIndex(reference->channel))];
        if (volts > 0.0)
            speed = volts / FullScaleVolts;
    }
    in.hotPumpSpeed = speed * m_valve;
    // Mains water reaches the exchanger only through its solenoid valve.
    if (m_column) {
        ColumnInputs& c = m_column->inputs();
        c.heaterDemand = in.heaterDemand;
        c.heaterEnabled = in.heaterEnabled;
        const auto splitter =
            findWire(dout, &DigitalOutputWire::function, OutputFunction::RefluxSplitter);
        c.reflux = splitter != dout.end() && m_do[std::size_t(splitter->line)];
    }
    in.coldValve = supply != dout.end() && m_do[std::size_t(supply->line)] ? m_handValve : 0.0;
    const auto co = findWire(dout, &DigitalOutputWire::function, OutputFunction::CoCurrent);
    in.arrangement = co != dout.end() && m_do[std::size_t(co->line)]
                         ? FlowArrangement::CoCurrent
                         : FlowArrangement::CounterCurrent;
}

double RigModel::sensorValue(Sensor sensor) const {
    const HeatExchanger& p = m_physics;
    switch (sensor) {
    case Sensor::HotAtA:
        return p.hot()[0];
    case Sensor::HotAtThird:
        return p.hot()[1];
    case Sensor::HotAtTwoThirds:
        return p.hot()[2];
    case Sensor::HotAtB:
        return p.hot()[3];
    case Sensor::ColdAtA:
        return p.cold()[0];
    case Sensor::ColdAtThird:
        return p.cold()[1];
    case Sensor::ColdAtTwoThirds:
        return p.cold()[2];
    case Sensor::ColdAtB:
        return p.cold()[3];
    case Sensor::LoopTemperature:
        return p.loopC();
    case Sensor::Ambient:
        return p.params().ambientC;
    case Sensor::HotFlow:
        return p.hotFlowLpm();
    case Sensor::ColdFlow:
        return p.coldFlowLpm();
    case Sensor::PipePressureDrop:
        return pipePressureDropMbar();
    case Sensor::HeaterSetting:
        return m_heaterSteps * HeaterStepPercent;
    case Sensor::Conductivity:
        return ConductivityAt25C * (1.0 + 0.02 * (p.loopC() - 25.0));
    case Sensor::CollectedVolume:
        return m_vesselL;
    case Sensor::ColumnJacket:
        return m_column ? m_column->jacketSensorC() : 0.0;
    case Sensor::ColumnReboiler:
        return m_column ? m_column->reboilerC() : 0.0;
    case Sensor::ColumnTray:
        return m_column ? m_column->trayC() : 0.0;
    case Sensor::ColumnTop:
        return m_column ? m_column->topC() : 0.0;
    case Sensor::ColumnDistillate:
        return m_column ? m_column->distillateL() : 0.0;
    case Sensor::PumpHead: {
        // Affinity laws: shut-off head with the square of the speed, less the pipework's
        // losses with the square of the flow.
        const double n = pumpSpeedRpm() / m_wiring.pumpFullSpeedRpm;
        const double q = p.hotFlowLpm() / p.params().hotFlowMaxLpm;
        return std::max(m_wiring.shutOffHeadBar * (n * n - 0.6 * q * q), 0.0);
    }
    }
    return 0.0;
}

bool RigModel::collecting() const {
    const auto& ao = m_wiring.analogueOutputs;
    const auto valve = findWire(ao, &AnalogueOutputWire::actuator, Actuator::CollectValve);
    return valve != ao.end() &&
           m_aoVolts[std::size_t(outputIndex(valve->channel))] > FullScaleVolts / 2;
}

// Edges on the lines that carry pulse trains or a serial DAC.
void RigModel::lineChanged(int line, bool on) {
    const RigWiring& w = m_wiring;
    // Every change of a heater line is one step; switching both lines on together cancels.
    if (line == w.heaterRaiseLine)
        m_heaterSteps = std::min(m_heaterSteps + 1, HeaterTopStep);
    else if (line == w.heaterLowerLine)
        m_heaterSteps = std::max(m_heaterSteps - 1, 0);
    if (w.valveDacClockLine < 0 || !on)
        return;
    if (line == w.valveDacClockLine && line + 1 < DigitalLines) {
        m_dacShift = (m_dacShift << 1) | (m_do[std::size_t(line + 1)] ? 1U : 0U);
    } else if (line == w.valveDacClockLine + 2) {
        // Fail-open: the valve closes in proportion to the value.
        const std::uint32_t first = m_dacShift & ((1U << DacBits) - 1);
        m_valve = 1.0 - double(first) / double((1U << DacBits) - 1);
    }
}

double RigModel::pipePressureDropMbar() const {
    const double d = m_wiring.testPipeBoreMm / 1000.0;
    if (d <= 0.0)
        return 0.0;
    const double tempC = m_physics.loopC();
    const double density = 1000.0 - 0.0036 * (tempC - 4.0) * (tempC - 4.0);       // kg/m^3
    const double viscosity = 2.414e-5 * std::pow(10.0, 247.8 / (tempC + 133.15)); // Pa s
    const double area = std::numbers::pi * d * d / 4.0;
    const double velocity = m_physics.hotFlowLpm() / 60000.0 / area;
    const double re = density * velocity * d / viscosity;
    if (re <= 0.0)
        return 0.0;
    // Laminar below Re 2000, smooth-pipe turbulent (Blasius) above 4000, a straight blend
    // across the transition.
    const double laminar = 64.0 / re;
    const double turbulent = 0.316 * std::pow(re, -0.25);
    const double blend = std::clamp((re - 2000.0) / 2000.0, 0.0, 1.0);
    const double friction = laminar + blend * (turbulent - laminar);
    const double pa = friction * m_wiring.testPipeLengthM / d * density * velocity * velocity / 2.0;
    return pa / 100.0;
}

double RigModel::analogueInputVolts(int channel) {
    if (m_wiring.multiplexer && channel == 0 && !m_do[MuxEnableLine]) {
        int address = 0;
        for (int line = 0; line < 4; ++line)
            address |= m_do[std::size_t(line)] ? 1 << line : 0;
        channel = MultiplexedBase + address;
    }
    const auto& ai = m_wiring.analogueInputs;
    const auto w = findWire(ai, &AnalogueInputWire::channel, channel);
    if (w == ai.end() || w->curve.size() < 2)
        return 0.0;
    const SensorCurve& c = w->curve;
    const double v = sensorValue(w->sensor);
    // The segment holding v; the end segments extend beyond the curve.
    std::size_t k = 1;
    while (k + 1 < c.size() && v > c[k].first)
        ++k;
    const auto [v0, u0] = c[k - 1];
    const auto [v1, u1] = c[k];
    const double volts = u0 + (v - v0) * (u1 - u0) / (v1 - v0);
    return std::clamp(volts + m_wiring.noiseVolts * m_rng.gaussian(), 0.0, FullScaleVolts);
}

void RigModel::setAnalogueOutputVolts(int channel, double volts) {
    const int i = outputIndex(channel);
    if (i < 0)
        return;
    m_aoVolts[std::size_t(i)] = volts;
    applyOutputs();
}

double RigModel::analogueOutputVolts(int channel) const {
    const int i = outputIndex(channel);
    return i < 0 ? 0.0 : m_aoVolts[std::size_t(i)];
}

void RigModel::setDigitalOutput(int line, bool on) {
    if (line < 0 || line >= DigitalLines)
        return;
    const auto& dout = m_wiring.digitalOutputs;
    const auto watchdog = findWire(dout, &DigitalOutputWire::function, OutputFunction::Watchdog);
    const bool changed = m_do[std::size_t(line)] != on;
    if (watchdog != dout.end() && watchdog->line == line && changed)
        m_lastWatchdogChangeS = timeS();
    m_do[std::size_t(line)] = on;
    if (changed)
        lineChanged(line, on);
    applyOutputs();
}

bool RigModel::digitalOutput(int line) const {
    return line >= 0 && line < DigitalLines && m_do[std::size_t(line)];
}

double RigModel::pulseCount(int line) const {
    const auto& di = m_wiring.digitalInputs;
    const auto w = findWire(di, &DigitalInputWire::line, line);
    if (w == di.end())
        return 0.0;
    if (w->function == InputFunction::HotFlowPulse)
        return m_hotPulses;
    if (w->function == InputFunction::ColdFlowPulse)
        return m_coldPulses;
    if (w->function == InputFunction::ShaftPulse)
        return m_shaftPulses;
    return 0.0;
}

bool RigModel::digitalInput(int line) const {
    const auto& di = m_wiring.digitalInputs;
    const auto w = findWire(di, &DigitalInputWire::line, line);
    if (w == di.end())
        return false;
    switch (w->function) {
    case InputFunction::LevelOk:
        return m_level >= LevelSwitchFraction;
    case InputFunction::LevelHigh:
        return m_level >= LevelHighFraction;
    case InputFunction::VesselIdle:
        return !collecting() || m_vesselL >= m_wiring.vesselLitres;
    case InputFunction::ColdFlowSwitch:
        return m_physics.coldFlowLpm() >= FlowSwitchLpm;
    case InputFunction::IdentityLink:
        return true;
    case InputFunction::TankFull:
        return m_tankL >= TankUpperMarkFraction * m_wiring.measuringTankLitres;
    case InputFunction::TankNotEmpty:
        return m_tankL > TankLowerMarkFraction * m_wiring.measuringTankLitres;
    case InputFunction::HotFlowPulse:
    case InputFunction::ColdFlowPulse:
    case InputFunction::ShaftPulse: {
        const double pulses = pulseCount(line);
        return pulses - std::floor(pulses) < 0.5; // square wave, high in the first half
    }
    }
    return false;
}

void RigModel::setLoopLevel(double fraction) {
    m_level = std::clamp(fraction, 0.0, 1.0);
    applyOutputs();
}

void RigModel::setHandValve(double fraction) {
    m_handValve = std::clamp(fraction, 0.0, 1.0);
    applyOutputs();
}

} // namespace tessary::sim
