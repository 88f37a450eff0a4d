// Every figure the benchmark reports is a median, which one slow frame or start on a busy machine
// hardly moves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) {
    throw std::runtime_error("no values to take a median of");
  }
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The median of one figure over several runs or starts.
template <typename Item, typename Field>
double MedianOf(const std::vector<Item>& items, Field field) {
  std::vector<double> values;
  values.reserve(items.size());
  for (const Item& item : items) {
    values.push_back(field(item));
  }
  return Median(values);
}

}  // namespace bench
