// The suite's map for small keyed collections handed between components (for
// example parameter values keyed by parameter). A plain ordered map serves.
#pragma once

#include <map>

template <typename K, typename V, typename Compare = std::less<K>>
using HSTSmartMap = std::map<K, V, Compare>;
