#pragma once

#include "command_line.h"

namespace vantrel::qorvane {

// "qorvane simulate": runs simulated workstations, one for each workstation settings file of the folder
// (the room's workstations/NAME.conf, in name order, from the first asked for, as many as asked), each with
// its own connection to the broker, until a signal ends it (without a goodbye: the broker then tells the room
// they are offline, as for workstations that die).
int Simulate(const SimulateOptions& options, char** argv);

}  // namespace vantrel::qorvane
