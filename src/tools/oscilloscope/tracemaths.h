#pragma once
// The maths of the oscilloscope's trace view: sample times, counts to volts, the two
// cursors' readings, min/max reduction to pixel columns and the CSV export. Pure.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace tessary {

// Signed counts to volts: 2048 counts are 5 V.
double countsToVolts(int counts);
// Time of sample `index` in milliseconds.
double sampleTimeMs(int index, int intervalUs);
// The sample nearest to `ms`, within 0..count-1 (0 when there is none).
int sampleAt(double ms, int intervalUs, int count);

struct CursorReadout {
    double dtMs = 0.0;                 // cursor 2 - cursor 1
    std::optional<double> dv1, dv2;    // trace value at cursor 2 - at cursor 1, volts
    std::optional<double> frequencyHz; // 1 / |Δt|; none when Δt is 0
};
CursorReadout cursorReadout(const std::vector<int>& one, const std::vector<int>& two,
                            int intervalUs, double cursor1Ms, double cursor2Ms);
// "Δt = 2.000 ms   ΔV1 = 0.012 V   ΔV2 = -1.250 V   1/Δt = 500.0 Hz"; a missing trace or
// frequency reads "-".
QString cursorText(const CursorReadout& r);

// Each of `columns` pixel columns gets the lowest and highest count of the samples it
// covers, so a narrow view still shows every peak. Empty for no samples or columns.
std::vector<std::pair<int, int>> minMaxColumns(const std::vector<int>& values, int columns);

// "time [ms],<name one> [V],<name two> [V]" and one line per sample; a missing trace
// leaves its column out.
QString scopeCsv(const std::vector<int>& one, const std::vector<int>& two, int intervalUs,
                 const QString& nameOne, const QString& nameTwo);

} // namespace tessary
