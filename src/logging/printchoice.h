#pragma once
// The printer choice of the windows that print: a hook when one is set (a test, a
// preselected printer such as a PDF file), otherwise the platform's print dialog.

#include <functional>

class QPrinter;
class QWidget;

namespace tessary {

// Sets up `printer`; false: do not print.
using PrinterChoice = std::function<bool(QPrinter& printer)>;

bool choosePrinter(QPrinter& printer, const PrinterChoice& ask, QWidget* parent);

} // namespace tessary
