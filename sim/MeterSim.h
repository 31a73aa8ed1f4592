// The simulated meter: the meter itself and every link to it.
#pragma once

#include "InProcess.h"
#include "Meter.h"
#include "Servers.h"
