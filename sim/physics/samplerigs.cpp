#include "sim/physics/rigmodel.h"

namespace tessary::sim {

// Channels as on the rigs' data-source sheets (rigs/<name>/config); the curves are its calibration
// sheet's, so the program shows the model's temperatures and flows (plus noise). In counter-current
// the cold water enters at end B: channel 2 is the cold sensor there, channel 3 the one at
// end A. The shell sensors sit a third and two thirds along from end A.
RigWiring heatexWiring() {
    RigWiring w;
    w.analogueInputs = {
        {0,
         Sensor::HotAtA,
         {{0, 0.004}, {25, 1.003}, {50, 2.001}, {75, 2.998}, {100, 3.996}, {125, 4.995}}},
        {1,
         Sensor::HotAtB,
         {{0, 0}, {25, 0.998}, {50, 1.999}, {75, 3.001}, {100, 4.002}, {125, 5}}},
        {2,
         Sensor::ColdAtB,
         {{0, 0.006}, {25, 1.005}, {50, 2.004}, {75, 3.002}, {100, 4.001}, {125, 5}}},
        {3,
         Sensor::ColdAtA,
         {{0, -0.003}, {25, 0.996}, {50, 1.996}, {75, 2.997}, {100, 3.997}, {125, 4.998}}},
        {4,
         Sensor::ColdAtThird,
         {{0, 0.002}, {25, 1.001}, {50, 2}, {75, 3}, {100, 3.999}, {125, 4.998}}},
        {5,
         Sensor::ColdAtTwoThirds,
         {{0, 0.001}, {25, 1}, {50, 2.002}, {75, 3.003}, {100, 4.003}, {125, 4.999}}},
        {6, Sensor::LoopTemperature, {{0, 0}, {25, 1}, {50, 2}, {75, 3}, {100, 4}, {125, 5}}},
        {7, Sensor::Ambient, {{0, 0}, {10, 1.002}, {20, 2.001}, {30, 3}, {40, 3.999}, {50, 4.998}}},
        {8,
         Sensor::HotFlow,
         {{0, 0.15}, {0.5, 0.66}, {1, 1.16}, {2, 2.165}, {3, 3.17}, {4, 4.172}, {4.8, 4.975}}},
        {9,
         Sensor::ColdFlow,
         {{0, 0.12}, {0.5, 0.63}, {1, 1.135}, {2, 2.14}, {3, 3.15}, {4, 4.155}, {4.8, 4.96}}},
    };
    w.analogueOutputs = {{0, Actuator::HeaterPower}, {1, Actuator::PumpSpeed}};
    w.digitalOutputs = {
        {0, OutputFunction::PumpOn},       {1, OutputFunction::HeaterOn},
        {2, OutputFunction::ColdSupply},   {3, OutputFunction::CoCurrent},
        {4, OutputFunction::SecondHeater}, {7, OutputFunction::Watchdog},
    };
    // Lines 6 and 7 carry the turbine meters' own pulses for frequency readings.
    w.digitalInputs = {
        {0, InputFunction::LevelOk},
        {1, InputFunction::ColdFlowSwitch},
        {6, InputFunction::HotFlowPulse},
        {7, InputFunction::ColdFlowPulse},
    };
    return w;
}

// The pipe friction bench: the pumped loop through a 3 mm test pipe with a differential
// pressure cell across tappings 0.4 m apart; no cold stream. A control valve set by a
// serial DAC on lines 2..4 throttles the loop; a sump heater is stepped by pulses on lines
// 6 (raise) and 7 (lower) and reads its setting back on input 2; a measuring vessel
// collects the test pipe's water while output 1 shuts its dump valve (input 0 opens while
// it fills); two level switches watch the sump; a conductivity cell sits in the sump.
RigSetup flowbenchSetup() {
    RigSetup s;
    s.params.hotFlowMaxLpm = 2.0;
    s.params.loopMassKg = 30.0; // the sump: the heater warms it by about 1 K a minute
    RigWiring& w = s.wiring;
    w.analogueInputs = {
        {0, Sensor::HotFlow, {{0, 0.1}, {0.5, 1.35}, {1, 2.6}, {1.5, 3.85}, {2, 5}}},
        {1, Sensor::PipePressureDrop, {{0, 0}, {100, 1}, {250, 2.5}, {500, 5}}},
        {2, Sensor::HeaterSetting, {{0, 0}, {100, 5}}},
        {3, Sensor::LoopTemperature, {{0, 0}, {25, 2.5}, {50, 5}}},
        {4, Sensor::Conductivity, {{0, 0}, {2000, 5}}},
        {5, Sensor::CollectedVolume, {{0, 0}, {2.5, 5}}},
    };
    // Output 3 is the pump inverter's remote speed set point (the flow set point row).
    w.analogueOutputs = {
        {0, Actuator::PumpSpeed}, {1, Actuator::CollectValve}, {3, Actuator::PumpSpeedReference}};
    w.digitalOutputs = {{0, OutputFunction::PumpOn}, {5, OutputFunction::DrainValve}};
    w.digitalInputs = {
        {0, InputFunction::VesselIdle},
        {1, InputFunction::LevelOk},
        {2, InputFunction::LevelHigh},
    };
    w.heaterRaiseLine = 6;
    w.heaterLowerLine = 7;
    w.valveDacClockLine = 2;
    w.testPipeBoreMm = 3.0;
    w.testPipeLengthM = 0.4;
    return s;
}

// The distillation column trainer: the heater warms the reboiler's water jacket (power on
// output 0, contactor on line 0); output 1 carries the jacket temperature set point to the
// chart recorder and drives nothing; line 1 is the reflux splitter; the level switch watches
// the reboiler. Thermocouples 0..125 degrees C over 0..5 V.
RigSetup columnSetup() {
    RigSetup s;
    s.column = ColumnParams{};
    RigWiring& w = s.wiring;
    const SensorCurve column{{0, 0}, {125, 5}};
    w.analogueInputs = {
        {0, Sensor::ColumnJacket, column},
        {1, Sensor::ColumnReboiler, column},
        {2, Sensor::ColumnTray, column},
        {3, Sensor::ColumnTop, column},
        {4, Sensor::ColumnDistillate, {{0, 0}, {2.5, 5}}},
    };
    w.analogueOutputs = {{0, Actuator::HeaterPower}};
    w.digitalOutputs = {{0, OutputFunction::HeaterOn}, {1, OutputFunction::RefluxSplitter}};
    w.digitalInputs = {{0, InputFunction::LevelOk}};
    return s;
}

// The centrifugal pump test set: an inverter-driven pump draws from a measuring tank and
// delivers through a turbine flow meter and a delivery valve back into it; the divert valve
// sends the delivery to the sump instead, so the tank drains at the pump's flow between its
// two float switches. A tachometer on the shaft gives one pulse a revolution; a pressure
// transmitter reads the delivery head. The transmitters are wired single-ended to inputs 8
// and 9; the IOX7's digital inputs 2..5 carry the apparatus identity.
RigSetup pumptestSetup() {
    RigSetup s;
    s.params.hotFlowMaxLpm = 60.0;
    s.params.flowTauS = 1.5;
    RigWiring& w = s.wiring;
    w.analogueInputs = {
        {8, Sensor::PumpHead, {{0, 0}, {2.5, 5}}},
        {9, Sensor::HotFlow, {{0, 0}, {75, 5}}},
    };
    w.analogueOutputs = {{0, Actuator::PumpSpeed}};
    w.digitalOutputs = {{0, OutputFunction::PumpOn}, {1, OutputFunction::DivertValve}};
    // Links on inputs 2 and 3 give the apparatus identity 3 (an IOX7 reports its own there).
    w.digitalInputs = {
        {0, InputFunction::TankNotEmpty}, {1, InputFunction::TankFull},
        {2, InputFunction::IdentityLink}, {3, InputFunction::IdentityLink},
        {6, InputFunction::ShaftPulse},   {7, InputFunction::HotFlowPulse},
    };
    w.pulsesPerLitre = 100.0; // the turbine meter's K-factor
    w.measuringTankLitres = 12.5;
    // The inverter holds the program written for this apparatus.
    s.inverter.type = InverterType::VXSM;
    s.inverter.program = 3;
    return s;
}

RigSetup rigSetupFor(QStringView rigName) {
    if (rigName.compare(u"flowbench", Qt::CaseInsensitive) == 0)
        return flowbenchSetup();
    if (rigName.compare(u"column", Qt::CaseInsensitive) == 0)
        return columnSetup();
    if (rigName.compare(u"pumptest", Qt::CaseInsensitive) == 0)
        return pumptestSetup();
    return {heatexWiring(), {}};
}

} // namespace tessary::sim
