#pragma once

namespace vantrel::qorvane {

// "qorvane simulate FOLDER [--first K] [--count N] [--verbose]": runs simulated workstations, one for each
// workstation settings file of FOLDER (the room's workstations/NAME.conf, in name order, from the Kth, N of
// them), each with its own connection to the broker, until a signal ends it (without a goodbye: the broker
// then tells the room they are offline, as for workstations that die).
int Simulate(int argc, char** argv);

}  // namespace vantrel::qorvane
