// WholeNumber: how numbers typed by hand (data file fields, stored settings) are read.
#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace memvela {

// Blanks around, a sign, digits with at most one point, an exponent; converted to the nearest whole
// number, a half to the even one. Nothing when it is no number or lies outside [lo, hi].
std::optional<int64_t> WholeNumber(QStringView text, int64_t lo, int64_t hi);

} // namespace memvela
