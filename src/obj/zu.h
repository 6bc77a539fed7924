// Experiment switches and the core's start-up initialiser.
#pragma once

#include <string_view>

namespace obj {

extern int Fieldtrack_enabled;
extern int Framepointer_enabled;

// Enables the named experiment; an unknown name ends the process (status 2).
void addexp(std::string_view name);
// Applies the compiled-in experiment list. Runs once; later calls return.
void init();
// Applies a list as the initialiser does (exposed for tests).
void applyExperiments(std::string_view list);

}  // namespace obj
