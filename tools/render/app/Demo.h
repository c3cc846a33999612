#pragma once

#include "CommandLine.h"

namespace brakvel::render
{
// --demo: the built-in phrase through five contrasting spaces, one WAV each,
// plus an overview picture, into options.demoFolder.
void renderDemo (const Options& options);
} // namespace brakvel::render
