// The DOS calls that the conformance suite covers, made in a row on an empty
// current directory that holds only RETURN.COM (the harness's program that
// ends with the code its tail spells), with what each answered as one line
// of the log: the same function runs on DOS (PROBE.COM, in DOSBox) and on
// the simulated machine, and the tests compare the two logs.
#ifndef TESTS_DOS_PROBE_PROBE_H_
#define TESTS_DOS_PROBE_PROBE_H_

#include <string>

#include "platform/dos_services.h"

namespace dos_probe {

// One line per call: "<step>: <answer>", the answer "ok" and what came back,
// "error N" (decimal) or "critical N".
std::string RunProbe(platform::DosServices& dos);

}  // namespace dos_probe

#endif  // TESTS_DOS_PROBE_PROBE_H_
