// The suite's growable array. A plain std::vector serves.
#pragma once

#include <vector>

template <typename T>
using HSTVector = std::vector<T>;
