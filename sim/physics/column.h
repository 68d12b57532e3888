#pragma once
// Physics of a small batch distillation column as a process-control trainer: an electric
// heater warms a hot-water jacket round the reboiler; once the charge (methanol and water)
// boils, the boil-up
// rises through the trays to a total condenser, whose condensate a solenoid splitter returns
// to the column (reflux) or sends to the distillate receiver. Temperatures in degrees C,
// powers in W, time in seconds. The trays and the head follow the boil-up and the reflux
// with dead time and lag, and the boil-up fluctuates, so a controller has something to tune.
// Pure state: time advances only through step().

#include "sim/physics/rng.h"

#include <cstdint>
#include <deque>

namespace tessary::sim {

struct ColumnParams {
    double heaterMaxW = 2000.0;
    double jacketJPerK = 12500.0; // water in the jacket
    double jacketToReboilerWPerK = 80.0;
    double jacketLossWPerK = 3.0;
    double reboilerJPerK = 8000.0; // the charge, about 2 kg
    double reboilerLossWPerK = 2.0;
    double bubblePointC = 75.0; // of the charge
    double lightC = 64.7;       // boiling point of the light product, methanol
    double ambientC = 20.0;
    double vapourRefW = 800.0; // boil-up that lifts the tray half-way to the bubble point
    double wetW = 100.0;       // boil-up below which the trays are not yet wet
    double trayDeadS = 15.0, trayTauS = 30.0;
    double topDeadS = 8.0, topTauS = 25.0;
    double dryTauS = 600.0;   // dry trays cool to the room
    double holdupTauS = 20.0; // the trays' liquid smooths the splitter's switching
    double jacketSensorTauS = 4.0;
    double boilNoise = 0.04; // relative fluctuation of the boil-up
    double boilNoiseTauS = 3.0;
    double latentJPerKg = 900e3;
    double distillateKgPerL = 0.8;
};

struct ColumnInputs {
    double heaterDemand = 0.0; // 0..1
    bool heaterEnabled = true;
    bool reflux = false; // splitter returns the condensate to the column
};

class DistillationColumn {
public:
    explicit DistillationColumn(const ColumnParams& params = {}, std::uint64_t seed = 7);

    ColumnInputs& inputs() { return m_in; }
    void step(double dtS);

    double jacketC() const { return m_jacketC; }
    double jacketSensorC() const { return m_jacketSensorC; }
    double reboilerC() const { return m_reboilerC; }
    double trayC() const { return m_trayC; }
    double topC() const { return m_topC; }
    double boilUpW() const { return m_boilUpW; }
    double refluxShare() const { return m_reflux; }
    double distillateL() const { return m_distillateL; }

private:
    void substep(double h);
    // The value pushed `deadS` ago (the oldest one until then).
    static double delayed(std::deque<std::pair<double, double>>& line, double now, double deadS,
                          double value);

    ColumnParams m_p;
    ColumnInputs m_in;
    Rng m_rng;
    double m_time = 0.0;
    double m_jacketC, m_jacketSensorC, m_reboilerC, m_trayC, m_topC;
    double m_boilUpW = 0.0;
    double m_noise = 0.0;
    double m_reflux = 1.0; // starts at total reflux, the splitter's rest state
    double m_distillateL = 0.0;
    std::deque<std::pair<double, double>> m_trayLine, m_topLine;
};

} // namespace tessary::sim
