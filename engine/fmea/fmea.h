// The DFMEA generation stage as one include: generate_dfmea and the stage
// entry points it is built from (map_structure, analyze_failure_effect,
// estimate_risk, lookup_action_priority). Each header states its own contract.
#pragma once

#include "engine/fmea/effect_analyzer/effect_analyzer.h"
#include "engine/fmea/generator.h"
#include "engine/fmea/risk_analyzer.h"
#include "engine/fmea/structure_mapper.h"
