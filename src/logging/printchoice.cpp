#include "logging/printchoice.h"

#include <QPrintDialog>
#include <QPrinter>

namespace tessary {

bool choosePrinter(QPrinter& printer, const PrinterChoice& ask, QWidget* parent) {
    if (ask)
        return ask(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tessary
