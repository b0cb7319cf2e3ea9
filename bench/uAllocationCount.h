#pragma once

// Every allocation of the process is counted (uAllocationCount.cpp replaces the global operator
// new), so that a benchmark shows what its work costs in them.
long long AllocationsSoFar();
