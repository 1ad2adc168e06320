// The suite's ordered map. A plain std::map serves.
#pragma once

#include <map>

template <typename K, typename V, typename Compare = std::less<K>>
using HSTMap = std::map<K, V, Compare>;
